/*
 * Loads SDL2 at run time and keeps its functions in one table of pointers. LoadSdl must have
 * succeeded before the pointers from Sdl() are called, as Sdl() checks nothing. A success is
 * remembered; after a failure the next call tries again.
 */
#include "screen/window/sdl_library.h"

#include <dlfcn.h>

namespace {

SdlLibrary library;
bool loaded = false;

void DropLogMessage(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

const SdlLibrary* LoadSdl(std::string* error) {
  if (loaded) return &library;
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = std::string("cannot load SDL2: ") + (why != nullptr ? why : "libSDL2-2.0.so.0 not found");
    return nullptr;
  }
  // Filled aside, so a library that lacks a function leaves the shared table untouched.
  SdlLibrary entries;
  bool complete = true;
// Lookup goes on after a missing name, so the error names the last one missing.
#define VGA_SDL_RESOLVE(name)                                                          \
  entries.name = reinterpret_cast<decltype(entries.name)>(dlsym(handle, #name)); \
  if (entries.name == nullptr) {                                                       \
    *error = "SDL2 has no " #name;                                                     \
    complete = false;                                                                  \
  }
  VGA_SDL_ENTRY_POINTS(VGA_SDL_RESOLVE)
#undef VGA_SDL_RESOLVE
  if (!complete) {
    dlclose(handle);
    return nullptr;
  }
  // The handle stays open from here on, because closing it could unmap the code these pointers
  // lead to.
  library = entries;
  loaded = true;
  // Standard error carries only the program's lines.
  library.SDL_LogSetOutputFunction(DropLogMessage, nullptr);
  return &library;
}

const SdlLibrary& Sdl() { return library; }
