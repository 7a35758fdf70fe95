// The few calls between the program and its page (page.js), where the browser's event
// loop, canvas and clock are.
#pragma once

#include <cstdint>

extern "C" {
// Milliseconds on the page's clock (performance.now()).
double page_now_ms();
// Gives the thread back to the page for about ms milliseconds (Asyncify): events and frames
// run. It may return sooner (when the page is shown again after being hidden).
void page_wait(double ms);
// Gives the thread back to the page for one turn of its event loop when the program has
// kept it for a while without waiting, so that keys and frames still get their turn.
void page_yield_if_busy();
// The picture to show at the next animation frame: 320 x 200 RGBA bytes, kept until the next
// call, of which the box x, y, width, height changed since the one before (the page reads
// them at the frame, from where they lie then: the memory may have grown).
void page_show(const uint8_t* rgba, int x, int y, int width, int height);
// True when the page scales the 320 x 200 pictures itself (WebGL, the nearest filter); else
// the program scales them to the canvas (page_show_painted).
int page_scales_pictures();
// A picture waits in screen (a PageScreen): at its next animation frame, and whenever its
// canvas is drawn again, the page has it painted at the canvas's size (page_paint) and puts
// the box drawn. screen must outlive the page's drawing.
void page_show_painted(const void* screen);
// True when a keystroke, click or tap arrived since the last call.
int page_take_keystroke();
// False while the page cannot be seen (a hidden tab).
int page_visible();
// The display is handed back: the page stops showing pictures.
void page_close();
// The run's closing line, or the one line that says why nothing starts.
void page_show_line(const char* text, int isError);
// The final picture of a run without a display, as text (the page's picture hook).
void page_show_picture_text(const char* text);
// The loop's progress against the adapter's clock: passes done by that adapter time.
void page_note_pace(double passes, double adapterSeconds);
}
