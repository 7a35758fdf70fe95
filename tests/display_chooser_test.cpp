/*
 * Tests how a display is chosen and how long its answer is waited for. The choosers are called
 * with plain values in tables, so the cases need no real display, daemon or GPU. The smaller
 * decisions come first (driver, target window, drawing path, whether a renderer is worth probing),
 * then ChooseDisplay, which takes such results as facts and returns a question, a list of windows
 * to try or a refusal. The last test polls real socket pairs.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "displays/window_drawing/answer_wait.h"
#include "shell/display_chooser.h"

// The cases name only the facts they set; the others keep their defaults, which GCC 12 warns of.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A forced driver wins over both displays, and X11 wins over Wayland when both are set. An empty
// variable counts as unset, and an empty result means no graphical driver. Forcing offscreen or
// dummy gives that empty result even with :0 set.
TEST(GraphicalDriver, ChoosesWhatTheEnvironmentNames) {
  struct Case {
    const char *forced, *display, *wayland, *expected;
  };
  const Case cases[] = {
      {nullptr, ":0", nullptr, "x11"},
      {nullptr, ":0", "wayland-0", "x11"},
      {nullptr, nullptr, "wayland-0", "wayland"},
      {nullptr, "", "", ""},
      {nullptr, nullptr, nullptr, ""},
      {"kmsdrm", nullptr, nullptr, "kmsdrm"},
      {"wayland", ":0", nullptr, "wayland"},
      {"offscreen", ":0", nullptr, ""},
      {"dummy", ":0", nullptr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GraphicalDriver(c.forced, c.display, c.wayland), c.expected) << c.expected;
  }
}

// --window-id, then the daemon's window (what --root means under a daemon), then the real root.
TEST(WindowTarget, FollowsTheCommandLineThenTheDaemon) {
  // A windowId of 0 stands for no --window-id, and an expected nullopt for a saver window value
  // that is not a usable id.
  struct Case {
    uint64_t windowId;
    bool root;
    const char* saverWindow;
    std::optional<WindowTarget> expected;
  };
  // A bad saver value matters only where it would be used: "bogus" gives nullopt on its own but is
  // ignored beside --window-id 0x2a00007. Hexadecimal and decimal are both read, 4194305 being
  // 0x400001. Zero, a bare 0x and a leading space are refused, while an empty string counts as
  // unset.
  const Case cases[] = {
      {0, false, nullptr, WindowTarget{0, false}},
      {0, false, "", WindowTarget{0, false}},
      {0, true, nullptr, WindowTarget{0, true}},
      {0, true, "", WindowTarget{0, true}},
      {0, true, "0x400001", WindowTarget{0x400001, false}},
      {0, false, "0x400001", WindowTarget{0x400001, false}},
      {0, true, "4194305", WindowTarget{4194305, false}},
      {0x2a00007, false, "0x400001", WindowTarget{0x2a00007, false}},
      {0x2a00007, true, nullptr, WindowTarget{0x2a00007, false}},
      {0x2a00007, false, "bogus", WindowTarget{0x2a00007, false}},
      {0, true, "bogus", std::nullopt},
      {0, false, "0", std::nullopt},
      {0, true, "0x", std::nullopt},
      {0, true, " 0x400001", std::nullopt},
  };
  for (const auto& c : cases) {
    // A null saverWindow is replaced by text because streaming a null char pointer is undefined.
    EXPECT_EQ(ChooseWindowTarget(c.windowId, c.root, c.saverWindow), c.expected)
        << c.windowId << ' ' << c.root << ' ' << (c.saverWindow ? c.saverWindow : "(unset)");
  }
}

// Hardware alone decides the drawing path. Vsync pacing needs hardware, a vsync claim and a
// nonzero rate together; with any of them missing, the timer paces.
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
    // The argument takes vsync before the rate, the reverse of the order in Case.
    EXPECT_EQ(ChooseDrawing({c.hardware, c.vsync, c.refreshHz}), c.expected)
        << c.hardware << " " << c.refreshHz << " Hz " << c.vsync;
  }
}

// The renderer is probed (a child process, some 0.1 s) only where it could be a hardware one.
TEST(MayHaveHardwareRenderer, OnlyALocalXServerWithDirectRenderingOrAnotherDriver) {
  // The display name and direct rendering matter only for x11; the wayland and kmsdrm cases expect
  // true with both empty or false.
  struct Case {
    const char* driver;
    const char* display;
    bool directRendering, expected;
  };
  // For x11 both conditions must hold. ":0" and "unix:1.0" count as local, but a host name before
  // the colon does not, not even localhost with direct rendering reported.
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

constexpr DrawingChoice kSurface{DrawingPath::WindowSurface, Pacing::Timer};
constexpr DrawingChoice kGpuVsync{DrawingPath::GpuTexture, Pacing::DisplayVsync};
// Claims vsync but reports no hardware and a rate of 0, so it leads to kSurface, as in the Xvfb
// case of ChooseDrawing.
constexpr RendererProbe kLlvmpipe{false, true, 0};
// Hardware, vsync and a nonzero rate: the combination that leads to kGpuVsync.
constexpr RendererProbe kGpuAt60{true, true, 60};

// This and the next two helpers each build one kind of expected result. What they do not set keeps
// its default, so a case that expects a question lists no windows and no refusal.
DisplayChoice Asks(Question question) {
  DisplayChoice choice;
  choice.ask = question;
  return choice;
}

// Cases that name no drawing expect kSurface, those that open only a terminal or run headless
// included.
DisplayChoice Tries(std::vector<Opening> tries, DrawingChoice drawing = kSurface) {
  DisplayChoice choice;
  choice.tries = std::move(tries);
  choice.drawing = drawing;
  return choice;
}

DisplayChoice Refuses(Refusal refusal) {
  DisplayChoice choice;
  choice.refusal = refusal;
  return choice;
}

// Each question is asked only when the answer matters, in the order a run asks them; the
// windows are tried in turn, auto's terminal last.
TEST(ChooseDisplay, AsksOnlyWhatItNeedsThenNamesWhatToOpenInTurn) {
  using enum Opening;
  constexpr auto kAuto = DisplayKind::Auto, kWindow = DisplayKind::Window;
  // The targets as ChooseWindowTarget gives them: a window of the program's own, the real root,
  // and a daemon's window by its id.
  constexpr WindowTarget kOwn{0, false}, kRoot{0, true}, kSaver{0x400001, false};
  // A fact left out of a case is one not yet asked, which differs from a negative answer: without
  // displayAnswers the x11 case asks DisplayAnswers, while with false it falls back to the
  // terminal or refuses.
  struct Case {
    const char* what;
    DisplayFacts facts;
    DisplayChoice expected;
  };
  // The local x11 cases can be read as one run, each adding the answer to the last question:
  // DisplayAnswers, then DirectRendering, then Renderer, and at last SdlWindow, X11Window and
  // Terminal to try. The terminal is added only for auto when usable, and not for --root. A
  // default RendererProbe{} counts as probed without hardware, so SdlWindow is still tried,
  // drawing by surface.
  const Case cases[] = {
      {"headless", {.kind = DisplayKind::Headless, .target = std::nullopt}, Tries({Headless})},
      {"terminal", {.kind = DisplayKind::Terminal, .driver = "x11"}, Tries({Terminal})},
      {"bad saver window", {.kind = kAuto, .target = std::nullopt, .driver = "x11", .terminalUsable = true},
       Refuses(Refusal::NotAWindowId)},
      {"no display, a terminal", {.kind = kAuto, .terminalUsable = true}, Tries({Terminal})},
      {"no display", {.kind = kAuto}, Refuses(Refusal::NoGraphicalDisplay)},
      {"window, no display", {.kind = kWindow, .terminalUsable = true}, Refuses(Refusal::NoGraphicalDisplay)},
      {"x11, not asked yet", {.kind = kAuto, .driver = "x11", .x11Display = ":0"}, Asks(Question::DisplayAnswers)},
      {"x11 refuses, a terminal",
       {.kind = kAuto, .driver = "x11", .terminalUsable = true, .displayAnswers = false}, Tries({Terminal})},
      {"window, x11 refuses", {.kind = kWindow, .driver = "x11", .terminalUsable = true, .displayAnswers = false},
       Refuses(Refusal::DisplayDoesNotAnswer)},
      {"--root on x11",
       {.kind = kAuto, .target = kRoot, .driver = "x11", .x11Display = ":0", .terminalUsable = true,
        .displayAnswers = true},
       Tries({X11Window})},
      {"saver window on x11", {.kind = kAuto, .target = kSaver, .driver = "x11", .displayAnswers = true},
       Tries({X11Window})},
      {"--root on wayland: the background layer, no seat asked, no terminal",
       {.kind = kAuto, .target = kRoot, .driver = "wayland", .terminalUsable = true, .displayAnswers = true},
       Tries({WaylandBackgroundLayer})},
      {"saver window on wayland", {.kind = kAuto, .target = kSaver, .driver = "wayland", .displayAnswers = true},
       Refuses(Refusal::ExistingWindowNeedsX11)},
      {"--root on another driver", {.kind = kAuto, .target = kRoot, .driver = "kmsdrm", .displayAnswers = true},
       Refuses(Refusal::ExistingWindowNeedsX11)},
      {"wayland, seat not asked", {.kind = kAuto, .target = kOwn, .driver = "wayland", .displayAnswers = true},
       Asks(Question::WaylandSeat)},
      {"wayland without a seat",
       {.kind = kAuto, .driver = "wayland", .terminalUsable = true, .displayAnswers = true, .waylandSeat = false},
       Tries({SeatlessWaylandWindow, Terminal})},
      {"wayland with a seat, renderer not probed",
       {.kind = kAuto, .driver = "wayland", .displayAnswers = true, .waylandSeat = true}, Asks(Question::Renderer)},
      {"wayland with a seat, llvmpipe",
       {.kind = kAuto, .driver = "wayland", .displayAnswers = true, .waylandSeat = true, .renderer = kLlvmpipe},
       Tries({SdlWindow})},
      {"wayland with a seat, a GPU",
       {.kind = kWindow, .driver = "wayland", .terminalUsable = true, .displayAnswers = true, .waylandSeat = true,
        .renderer = kGpuAt60},
       Tries({SdlWindow}, kGpuVsync)},
      {"x11, direct rendering not asked", {.kind = kAuto, .driver = "x11", .x11Display = ":0", .displayAnswers = true},
       Asks(Question::DirectRendering)},
      {"Xvfb",
       {.kind = kAuto, .driver = "x11", .x11Display = ":99", .terminalUsable = true, .displayAnswers = true,
        .directRendering = false},
       Tries({X11Window, Terminal})},
      {"x11 over ssh",
       {.kind = kAuto, .driver = "x11", .x11Display = "localhost:10.0", .displayAnswers = true,
        .directRendering = true},
       Tries({X11Window})},
      {"local x11 with DRI, renderer not probed",
       {.kind = kAuto, .driver = "x11", .x11Display = ":0", .displayAnswers = true, .directRendering = true},
       Asks(Question::Renderer)},
      {"local x11 with DRI, llvmpipe",
       {.kind = kAuto, .driver = "x11", .x11Display = ":0", .displayAnswers = true, .directRendering = true,
        .renderer = kLlvmpipe},
       Tries({X11Window})},
      {"local x11 with a GPU",
       {.kind = kAuto, .driver = "x11", .x11Display = ":0", .terminalUsable = true, .displayAnswers = true,
        .directRendering = true, .renderer = kGpuAt60},
       Tries({SdlWindow, X11Window, Terminal}, kGpuVsync)},
      {"a forced driver", {.kind = kAuto, .driver = "kmsdrm", .displayAnswers = true}, Asks(Question::Renderer)},
      {"a forced driver, no renderer",
       {.kind = kWindow, .driver = "kmsdrm", .displayAnswers = true, .renderer = RendererProbe{}},
       Tries({SdlWindow})},
  };
  // All cases run in one test, so c.what is needed to tell which one failed.
  for (const auto& c : cases) EXPECT_EQ(ChooseDisplay(c.facts), c.expected) << c.what;
}

// Its answer is set before the wait begins and stays the same during it, so the stop cases need no
// second thread or timing.
struct FixedStop final : StopRequest {
  bool requested = false;
  bool Requested() const override { return requested; }
};

// A display's socket is waited for until it is ready, the stop request comes (which wins over a
// ready socket), or the patience runs out.
TEST(AnswerWait, ReadyStoppedOrNoAnswer) {
  using enum AnswerWait::Outcome;
  using std::chrono::milliseconds;
  // The long patience belongs to cases that should end at once through readiness or a stop;
  // reaching it would mean a failure. The NoAnswer case uses 0 so that the test does not have to
  // sit out a wait.
  struct Case {
    bool answered;  // the other end has written
    short events;
    bool stopped;
    milliseconds patience;
    AnswerWait::Outcome expected;
  } cases[] = {
      {true, POLLIN, false, milliseconds(5000), Ready},
      {false, POLLOUT, false, milliseconds(5000), Ready},  // a connection made
      {false, POLLIN, true, milliseconds(5000), Stopped},
      {true, POLLIN, true, milliseconds(5000), Stopped},
      {false, POLLIN, false, milliseconds(0), NoAnswer},
  };
  for (const Case& c : cases) {
    int ends[2];
    // Fatal on failure, as the rest of the case would use descriptors that were never set.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The byte is written before the wait and stays in the socket's buffer, so ends[0] is already
    // readable when polled. The POLLOUT case needs no byte, because a new socket has room to
    // write.
    if (c.answered) {
      ASSERT_EQ(write(ends[1], "x", 1), 1);
    }
    FixedStop stop;
    stop.requested = c.stopped;
    EXPECT_EQ(AnswerWait(stop, c.patience).ForDescriptor(ends[0], c.events), c.expected)
        << c.answered << " " << c.events << " " << c.stopped << " " << c.patience.count();
    // Both ends stay open until the wait is over: closing ends[1] earlier would make ends[0]
    // report a hang-up, and the cases without an answer would no longer test silence.
    close(ends[0]);
    close(ends[1]);
  }
  // The function is given only the display's name, so the 5 s in the line does not come from any
  // patience in the table above.
  EXPECT_EQ(NoAnswerLine("127.0.0.1:7"), "no answer from the display 127.0.0.1:7 within 5 s");
}

}  // namespace
