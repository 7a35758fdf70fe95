/* Opens a plain X11 window for a program to draw into, prints its id and keeps it open
   until killed, as a screensaver daemon does: xwindow WIDTH HEIGHT [input-only] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && strcmp(argv[3], "input-only") == 0)) {
    fprintf(stderr, "usage: xwindow WIDTH HEIGHT [input-only]\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "xwindow: cannot open the display\n");
    return 1;
  }
  /* No background: what was drawn stays after the drawing program has gone. */
  XSetWindowAttributes attributes = {0};
  attributes.background_pixmap = None;
  const int inputOnly = argc == 4;
  Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, (unsigned)atoi(argv[1]),
                                (unsigned)atoi(argv[2]), 0, inputOnly ? 0 : CopyFromParent,
                                inputOnly ? InputOnly : InputOutput, CopyFromParent,
                                inputOnly ? 0 : CWBackPixmap, &attributes);
  XStoreName(display, window, "xwindow");
  XMapWindow(display, window);
  XSync(display, False);
  printf("%lu\n", (unsigned long)window);
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
