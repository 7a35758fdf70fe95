// Which way the window draws, and what paces its presents.
#pragma once

#include <string_view>

enum class DrawingPath { GpuTexture, WindowSurface };
enum class Pacing { DisplayVsync, Timer };

struct DrawingChoice {
  DrawingPath path;
  Pacing pacing;
  bool operator==(const DrawingChoice&) const = default;
};

// True when an SDL renderer is drawn by the CPU after all: SDL's own "software" renderer,
// or an OpenGL one whose GL_RENDERER names a software rasteriser (or is unknown). SDL
// calls both kinds accelerated.
bool IsSoftwareRasteriser(std::string_view rendererName, std::string_view glRenderer);

// The GPU texture only on a hardware renderer; vsync only there, when the display reports
// its refresh rate (Hz, 0: unknown) and the renderer offers vsync. Otherwise the layer's timer.
DrawingChoice ChooseDrawing(bool hardwareRenderer, int refreshHz, bool vsyncOffered);

// Whether a renderer here could be a hardware one, from what the display says without
// loading OpenGL: on X11 only a local server that offers direct rendering (DRI2 or DRI3)
// can have one (Xvfb, VNC and remote displays offer only a software rasteriser); other
// drivers cannot tell, so their renderer is probed.
bool MayHaveHardwareRenderer(std::string_view driver, std::string_view displayName, bool directRendering);
