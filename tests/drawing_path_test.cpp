#include <gtest/gtest.h>

#include "displays/sdl/drawing_path.h"

namespace {

TEST(IsSoftwareRasteriser, KnowsTheSoftwareRenderersThatClaimAcceleration) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool software;
  };
  const Case cases[] = {
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},  // Xvfb, virtual machines, remote X
      {"opengl", "softpipe", true},
      {"opengl", "Software Rasterizer", true},
      {"opengles2", "Mesa X11 swrast", true},
      {"opengl", "SWR (LLVM 11.0.0, AVX2)", true},
      {"opengl", "GDI Generic", true},
      {"opengl", "Apple Software Renderer", true},
      {"opengl", "", true},  // no context to ask: not known to be hardware
      {"software", "", true},
      {"opengl", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengles2", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"opengl", "virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},  // a guest drawing on its host's llvmpipe
  };
  for (const auto& c : cases) EXPECT_EQ(IsSoftwareRasteriser(c.renderer, c.gl), c.software) << c.renderer << " " << c.gl;
}

}  // namespace
