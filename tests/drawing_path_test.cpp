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

TEST(ChooseDrawing, GpuOnlyOnHardwareAndVsyncOnlyWhereTheDisplayReportsItsRate) {
  struct Case {
    bool hardware;
    int refreshHz;
    bool vsync;
    DrawingChoice expected;
  };
  constexpr DrawingChoice kSurface{DrawingPath::WindowSurface, Pacing::Timer};
  const Case cases[] = {
      {false, 0, true, kSurface},  // Xvfb: llvmpipe, which claims vsync, and a rate of 0
      {false, 60, true, kSurface},
      {false, 60, false, kSurface},
      {true, 60, true, {DrawingPath::GpuTexture, Pacing::DisplayVsync}},
      {true, 144, true, {DrawingPath::GpuTexture, Pacing::DisplayVsync}},
      {true, 0, true, {DrawingPath::GpuTexture, Pacing::Timer}},
      {true, 60, false, {DrawingPath::GpuTexture, Pacing::Timer}},
      {true, 0, false, {DrawingPath::GpuTexture, Pacing::Timer}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseDrawing(c.hardware, c.refreshHz, c.vsync), c.expected)
        << c.hardware << " " << c.refreshHz << " Hz " << c.vsync;
  }
}

// The renderer is probed (a child process, some 0.1 s) only where it could be a hardware one.
TEST(MayHaveHardwareRenderer, OnlyALocalXServerWithDirectRenderingOrAnotherDriver) {
  struct Case {
    const char* driver;
    const char* display;
    bool directRendering, expected;
  };
  const Case cases[] = {
      {"x11", ":0", true, true},           // a desktop with a GPU
      {"x11", ":99", false, false},        // Xvfb: GLX and Present, no DRI
      {"x11", "unix:1.0", true, true},
      {"x11", "localhost:10.0", true, false},  // forwarded over ssh: no direct rendering there
      {"x11", "otherhost:0", true, false},
      {"wayland", "", false, true},        // cannot tell without trying
      {"kmsdrm", "", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayHaveHardwareRenderer(c.driver, c.display, c.directRendering), c.expected) << c.driver << " " << c.display;
  }
}

}  // namespace
