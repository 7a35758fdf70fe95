/*
 * Opens SDL2 at run time and looks up each entry point the header lists, so that a caller gets
 * either a table with every pointer set or null with a message in *error.
 */
#include "displays/sdl/sdl_library.h"

#include <dlfcn.h>

namespace {

void DropLogMessage(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

std::unique_ptr<const SdlLibrary> LoadSdl(std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here, not at some later call.
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = std::string("cannot load SDL2: ") + (why != nullptr ? why : "libSDL2-2.0.so.0 not found");
    return nullptr;
  }
  auto library = std::make_unique<SdlLibrary>();
  library->handle = handle;
  // The lookups go on after a failure, so *error names the last entry point missing, not the
  // first.
  bool complete = true;
#define VGA_SDL_RESOLVE(name)                                                              \
  library->name = reinterpret_cast<decltype(library->name)>(dlsym(handle, #name));        \
  if (library->name == nullptr) {                                                          \
    *error = "SDL2 has no " #name;                                                         \
    complete = false;                                                                      \
  }
  VGA_SDL_ENTRY_POINTS(VGA_SDL_RESOLVE)
#undef VGA_SDL_RESOLVE
  if (!complete) {
    dlclose(handle);  // nothing of it has run yet
    return nullptr;
  }
  // Standard error carries only the program's lines.
  library->SDL_LogSetOutputFunction(DropLogMessage, nullptr);
  return library;
}
