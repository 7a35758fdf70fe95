// SDL2, loaded only when a window needs it (the GPU path, Wayland with a seat): an X11
// window drawn from memory never maps it, nor the libraries it brings.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#define VGA_SDL_ENTRY_POINTS(F)                                                                                    \
  F(SDL_Init) F(SDL_Quit) F(SDL_SetHint) F(SDL_GetError) F(SDL_LogSetOutputFunction) F(SDL_Delay)                 \
  F(SDL_GetTicks64) F(SDL_PumpEvents) F(SDL_PollEvent) F(SDL_PeepEvents) F(SDL_GetDesktopDisplayMode)             \
  F(SDL_GetDisplayUsableBounds) F(SDL_CreateWindow) F(SDL_DestroyWindow) F(SDL_GetWindowFlags)                    \
  F(SDL_GetWindowSize) F(SDL_SetWindowSize) F(SDL_SetWindowPosition) F(SDL_GetWindowBordersSize)                  \
  F(SDL_SetWindowFullscreen) F(SDL_SetWindowIcon) F(SDL_ShowCursor) F(SDL_GetWindowSurface)                       \
  F(SDL_UpdateWindowSurfaceRects) F(SDL_CreateRGBSurfaceWithFormat) F(SDL_FreeSurface) F(SDL_LockSurface)         \
  F(SDL_UnlockSurface) F(SDL_UpperBlit) F(SDL_CreateRenderer) F(SDL_DestroyRenderer) F(SDL_GetRendererInfo)       \
  F(SDL_GL_GetCurrentContext) F(SDL_GL_GetProcAddress) F(SDL_GL_CreateContext) F(SDL_GL_DeleteContext)            \
  F(SDL_GL_SetSwapInterval) F(SDL_GL_GetDrawableSize) F(SDL_GL_SwapWindow) F(SDL_TLSCleanup)

// The entry points the window uses, by their SDL names, and the library they come from.
// One is made by LoadSdl where a window is opened and lent by reference to what calls SDL.
struct SdlLibrary {
#define VGA_SDL_POINTER(name) decltype(&::name) name = nullptr;
  VGA_SDL_ENTRY_POINTS(VGA_SDL_POINTER)
#undef VGA_SDL_POINTER
  // Never dlclose'd: threads and exit handlers of what SDL loads (GL, libdecor, D-Bus) may outlive SDL_Quit.
  void* handle = nullptr;
};

// Loads libSDL2 with its log kept off standard error; null with *error set when it cannot
// be loaded or lacks an entry point.
std::unique_ptr<const SdlLibrary> LoadSdl(std::string* error);

// Whether an SDL window is hidden or minimised, when nothing drawn in it can be seen.
inline bool HiddenOrMinimised(const SdlLibrary& sdl, SDL_Window* window) {
  return (sdl.SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}
