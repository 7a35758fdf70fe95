#include "displays/sdl/drawing_path.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

bool IsSoftwareRasteriser(std::string_view rendererName, std::string_view glRenderer) {
  const std::string name = Lower(rendererName);
  if (name.find("opengl") == std::string::npos) return true;  // "software", or none we know
  const std::string gl = Lower(glRenderer);
  if (gl.empty()) return true;
  // Mesa's llvmpipe, softpipe and swrast ("Software Rasterizer") and Apple's and Windows'
  // generic fallbacks; Mesa's SWR names itself "SWR (LLVM ...)".
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "software", "gdi generic"}) {
    if (gl.find(software) != std::string::npos) return true;
  }
  return gl.rfind("swr", 0) == 0;
}
