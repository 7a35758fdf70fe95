// The page's program: both effects, chosen by the page's address.
#include <emscripten.h>

#include <optional>

#include "adapter/adapter.h"
#include "displays/none/none_backend.h"
#include "displays/page/browser_backend.h"
#include "displays/page/browser_clock.h"
#include "displays/page/headless_page_clock.h"
#include "displays/page/page_bridge.h"
#include "displays/page/page_screen.h"
#include "main/page_request.h"
#include "displays/page/picture_text.h"
#include "displays/window_drawing/scaler.h"
#include "main/programs.h"
#include "numeric/numeric.h"

extern "C" {

// Where the page draws the picture in a canvas of width x height pixels, by the rule of
// the window: fields 0-3 are x, y, width and height of the 4:3 rectangle, 4 and 5 the sharp
// filter's whole multiples across and down.
EMSCRIPTEN_KEEPALIVE int page_layout(int width, int height, int field) {
  const Rect rect = FitFourByThree(width, height);
  const int fields[6] = {rect.x, rect.y, rect.width, rect.height, SharpFactor(kScreenWidth, rect.width),
                        SharpFactor(kScreenHeight, rect.height)};
  return field >= 0 && field < 6 ? fields[field] : 0;
}

// Paints the canvas's width x height pixels of screen (a PageScreen handed to the page by
// page_show_painted), as PageScreen::Paint; the page reads the box drawn and the pixels.
EMSCRIPTEN_KEEPALIVE const PageScreen::Painted* page_paint(PageScreen* screen, int width, int height, int whole,
                                                           int newest) {
  return &screen->Paint(width, height, whole != 0, newest != 0);
}

}  // extern "C"

// argv[1] is the page's query string.
int main(int argc, char** argv) {
  const ProgramTable programs = BothPrograms();
  const auto address = ReadPageAddress(argc > 1 ? argv[1] : "", programs.Infos());
  if (const auto* complaint = std::get_if<std::string>(&address)) {
    page_show_line(complaint->c_str(), 1);
    return 0;
  }
  const auto& [info, options] = std::get<PageRun>(address);
  const Program& program = *programs.Find(info->name);
  StartNumericEnvironment();

  // The loop's progress, noted whenever the program gives the page its turn after a pass.
  const RefreshLoop* running = nullptr;
  uint64_t notedPasses = 0;
  std::optional<BrowserClock> browserClock;
  const auto notePace = [&] {
    if (running == nullptr || running->Passes() == notedPasses) return;
    notedPasses = running->Passes();
    page_note_pace(static_cast<double>(notedPasses), static_cast<double>(browserClock->Now()) / kTicksPerSecond);
  };
  const bool headless = options.display.kind == DisplayKind::Headless;
  HeadlessPageClock simulatedClock;
  NoneBackend none;
  std::optional<BrowserBackend> page;
  Clock& clock = headless ? static_cast<Clock&>(simulatedClock) : browserClock.emplace(notePace);
  Backend& backend = headless ? static_cast<Backend&>(none) : page.emplace(notePace, options.display.filter);
  Adapter adapter(clock, backend, {options.steps, info->PassesPerSecond(options)},
                  headless ? &simulatedClock : nullptr);
  Vga& vga = adapter.vga;
  running = &adapter.loop;
  try {
    program.run(vga, options);
  } catch (const SignedOff& end) {
    if (headless) {
      // The final picture: shown on the canvas and given to the picture hook.
      // Kept after main returns: the page draws the final picture from it, again on a resize.
      static PageScreen finalScreen(options.display.filter);
      finalScreen.Show(vga.CurrentPicture());
      page_show_picture_text(PictureText(vga).c_str());
    }
    vga.SetVideoMode(kTextMode);
    page_show_line(end.text.c_str(), 0);
  } catch (const Real6Overflow& overflow) {
    backend.Close();
    page_show_line((info->name + ": " + overflow.what()).c_str(), 1);
  }
  return 0;
}
