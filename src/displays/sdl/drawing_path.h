// Which way an SDL window draws and what paces its presents, and what a renderer here would be.
#pragma once

#include <string>
#include <string_view>

enum class DrawingPath { GpuTexture, WindowSurface };
enum class Pacing { DisplayVsync, Timer };

struct DrawingChoice {
  DrawingPath path;
  Pacing pacing;
  bool operator==(const DrawingChoice&) const = default;
};

// What an SDL renderer on this display would be.
struct RendererProbe {
  bool hardware = false;  // accelerated, and not a software rasteriser
  bool vsync = false;     // it offers presents in step with the display
  int refreshHz = 0;      // the display's refresh rate; 0: it does not say
  bool operator==(const RendererProbe&) const = default;
};

// Tries one with SDL's video driver on a hidden window in a child process; call it before
// SDL_Init. All false and 0 when none could be made.
RendererProbe ProbeRenderer(const std::string& driver);

// True when an SDL renderer is drawn by the CPU after all: SDL's own "software" renderer,
// or an OpenGL one whose GL_RENDERER names a software rasteriser (or is unknown). SDL
// calls both kinds accelerated.
bool IsSoftwareRasteriser(std::string_view rendererName, std::string_view glRenderer);
