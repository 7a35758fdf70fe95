// How long a program takes from exec to its window being mapped (the MapNotify event) and
// to the first picture that is not black in it, measured by an X client of its own.
// usage: startup PROGRAM [ARGS...]  (prints "MAPPED_MS PICTURE_MS"; PICTURE_MS -1 if none in 3 s)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// True when any of a grid of the window's pixels is not black.
static int ShowsSomething(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return 0;
  for (int gy = 1; gy < 8; ++gy) {
    for (int gx = 1; gx < 8; ++gx) {
      XImage* image = XGetImage(display, window, attributes.width * gx / 8, attributes.height * gy / 8, 1, 1,
                                AllPlanes, ZPixmap);
      if (image == NULL) continue;
      const unsigned long pixel = XGetPixel(image, 0, 0);
      XDestroyImage(image);
      if ((pixel & 0xFFFFFF) != 0) return 1;
    }
  }
  return 0;
}

static int IgnoreErrors(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    freopen("/dev/null", "w", stdout);  // the closing line is not a figure
    execv(argv[1], argv + 1);
    _exit(127);
  }
  double mapped = -1, picture = -1;
  Window window = 0;
  while (mapped < 0 && NowMs() - start < 10000) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && !event.xmap.override_redirect) {
      mapped = NowMs() - start;
      window = event.xmap.window;
    }
  }
  while (window != 0 && picture < 0 && NowMs() - start < mapped + 3000) {
    if (ShowsSomething(display, window)) picture = NowMs() - start;
    else usleep(2000);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  printf("%.1f %.1f\n", mapped, picture);
  return 0;
}
