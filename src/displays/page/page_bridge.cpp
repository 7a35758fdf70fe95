/*
 * Passes the program's calls on to the JavaScript object Module.page, and reads the clock and the
 * page's visibility straight from the browser. Apart from the two waits, the calls return without
 * suspending the program. The waits unwind it through Asyncify and leave a callback with the page,
 * which calls resumed() and then wakeUp().
 */
#include "displays/page/page_bridge.h"

#include <emscripten.h>

// Module.page is set up by page.js before the program starts.

EM_JS(double, page_now_ms, (), { return performance.now(); });

EM_JS(void, page_wait, (double ms), {
  Asyncify.handleSleep(function(wakeUp) {
    // resumed() must come first: wakeUp() starts the program running again from where it waited.
    Module.page.waitFor(ms, function() {
      Module.page.resumed();
      wakeUp();
    });
  });
});

EM_JS(void, page_yield_if_busy, (), {
  // When the program resumes, the call is made again and must hand the resumption back.
  if (Asyncify.state !== Asyncify.State.Rewinding && !Module.page.busy()) return;
  Asyncify.handleSleep(function(wakeUp) {
    Module.page.nextTurn(function() {
      Module.page.resumed();
      wakeUp();
    });
  });
});

EM_JS(void, page_show, (const uint8_t* rgba, int x, int y, int width, int height), {
  Module.page.show(rgba, {x: x, y: y, width: width, height: height});
});

EM_JS(int, page_scales_pictures, (), { return Module.page.scalesPictures ? 1 : 0; });

EM_JS(void, page_show_painted, (const void* screen), { Module.page.showPainted(screen); });

EM_JS(int, page_take_keystroke, (), { return Module.page.takeKeystroke() ? 1 : 0; });

EM_JS(int, page_visible, (), { return document.hidden ? 0 : 1; });

EM_JS(void, page_close, (), { Module.page.close(); });

// UTF8ToString makes a JavaScript string of the text first, so the pointer is needed only during
// the call.
EM_JS(void, page_show_line, (const char* text, int isError), { Module.page.showLine(UTF8ToString(text), isError != 0); });

EM_JS(void, page_show_picture_text, (const char* text), { Module.page.showPictureText(UTF8ToString(text)); });

EM_JS(void, page_note_pace, (double passes, double adapterSeconds), { Module.page.notePace(passes, adapterSeconds); });
