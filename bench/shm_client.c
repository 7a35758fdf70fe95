// The least an X client can do to show a moving picture: a window the size of the screen
// and a WIDTH x HEIGHT picture centred in it, written anew and put with XShmPutImage 17.5
// times a second, each put waited for (its completion event) only before the image is written
// again. The anchor for what a full-screen window costs its program and the X server.
// With REPEAT, each REPEAT rows show one row written once, and every row is put by a request
// of its own (the server repeats the row): what that costs the server beside one put. With
// REPEAT tile, the row is put once and the server fills the rest of its REPEAT rows with it
// as a tile read from the shared memory (a one-row shared pixmap), a one-pixel put last to
// tell when the server is done. With REPEAT wide, the picture is written into an image as wide
// as the screen and put from there as part of its rows (what a window's whole buffer does).
// With REPEAT render, a 320 x 200 picture is written into a shared pixmap and the server scales
// it to WIDTH x HEIGHT (RENDER, nearest), one composite and a one-pixel put a picture.
// usage: shm_client WIDTH HEIGHT [REPEAT [tile|wide|render]]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static volatile sig_atomic_t stopping = 0;
static void Stop(int signal_number) {
  (void)signal_number;
  stopping = 1;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: shm_client WIDTH HEIGHT [REPEAT [tile|wide|render]]\n");
    return 2;
  }
  const int tiled = argc == 5 && strcmp(argv[4], "tile") == 0;
  const int wide = argc == 5 && strcmp(argv[4], "wide") == 0;
  const int rendered = argc == 5 && strcmp(argv[4], "render") == 0;
  const int width = atoi(argv[1]), height = atoi(argv[2]);
  const int repeat = argc >= 4 ? atoi(argv[3]) : 0;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL || width <= 0 || height <= 0 || !XShmQueryExtension(display)) {
    fprintf(stderr, "shm_client: no X display with MIT-SHM, or no size\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int screenWidth = DisplayWidth(display, screen), screenHeight = DisplayHeight(display, screen);
  XSetWindowAttributes attributes = {0};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.override_redirect = True;
  const Window window =
      XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned)screenWidth, (unsigned)screenHeight, 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  XStoreName(display, window, "shm_client");
  XMapWindow(display, window);
  const GC gc = XCreateGC(display, window, 0, NULL);

  // The image: the picture, or the whole screen holding it, or the small picture RENDER scales.
  const int imageWidth = wide ? screenWidth : rendered ? 320 : width;
  const int imageHeight = wide ? screenHeight : rendered ? 200 : height;
  XShmSegmentInfo segment = {0};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                                  ZPixmap, NULL, &segment, (unsigned)imageWidth, (unsigned)imageHeight);
  segment.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)imageHeight, IPC_CREAT | 0600);
  segment.shmaddr = image->data = shmat(segment.shmid, NULL, 0);
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, NULL);
  const int completion = XShmGetEventBase(display) + ShmCompletion;
  // For tiles: each written row as a pixmap of its own in the shared memory, with its GC.
  GC* rowTiles = calloc((size_t)height, sizeof(GC));
  if (tiled && repeat > 1) {
    for (int row = 0; row < height; row += repeat) {
      const Pixmap tile = XShmCreatePixmap(display, window, image->data + (size_t)row * (size_t)image->bytes_per_line,
                                           &segment, (unsigned)width, 1, (unsigned)DefaultDepth(display, screen));
      XGCValues values = {0};
      values.fill_style = FillTiled;
      values.tile = tile;
      values.ts_x_origin = (screenWidth - width) / 2;
      rowTiles[row] = XCreateGC(display, window, GCFillStyle | GCTile | GCTileStipXOrigin, &values);
    }
  }

  const int x = (screenWidth - width) / 2, y = (screenHeight - height) / 2;
  // For render: the shared pixmap as a picture, sampled nearest through a scaling transform.
  Picture source = None, windowPicture = None;
  if (rendered) {
    int eventBase = 0, errorBase = 0;
    if (!XRenderQueryExtension(display, &eventBase, &errorBase)) {
      fprintf(stderr, "shm_client: no RENDER extension\n");
      return 1;
    }
    XRenderPictFormat* format = XRenderFindVisualFormat(display, DefaultVisual(display, screen));
    const Pixmap pixmap = XShmCreatePixmap(display, window, image->data, &segment, 320, 200,
                                           (unsigned)DefaultDepth(display, screen));
    source = XRenderCreatePicture(display, pixmap, format, 0, NULL);
    windowPicture = XRenderCreatePicture(display, window, format, 0, NULL);
    XTransform scale = {{{XDoubleToFixed(320.0 / width), 0, 0},
                         {0, XDoubleToFixed(200.0 / height), 0},
                         {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(display, source, &scale);
    XRenderSetPictureFilter(display, source, FilterNearest, NULL, 0);
  }

  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  const long periodNs = 1000000000L * 2 / 35;  // 17.5 a second
  struct timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  int pending = 0;
  for (uint32_t frame = 0; !stopping; ++frame) {
    // The last put must be read before the pixels change under it.
    while (pending) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == completion) pending = 0;
    }
    // A picture of its own each time: every row one colour, the colours moving down.
    const int left = wide ? x : 0, top = wide ? y : 0;
    for (int row = 0; row < (rendered ? 200 : height); row += repeat > 1 && !rendered ? repeat : 1) {
      uint32_t* pixels = (uint32_t*)(image->data + (size_t)(top + row) * (size_t)image->bytes_per_line) + left;
      const uint32_t colour = ((uint32_t)row + frame) * 0x010203u & 0xFFFFFFu;
      for (int column = 0; column < (rendered ? 320 : width); ++column) pixels[column] = colour;
    }
    if (rendered) {
      XRenderComposite(display, PictOpSrc, source, None, windowPicture, 0, 0, 0, 0, x, y, (unsigned)width,
                       (unsigned)height);
      XShmPutImage(display, window, gc, image, 0, 0, x, y, 1, 1, True);
    } else if (wide) {
      XShmPutImage(display, window, gc, image, x, y, x, y, (unsigned)width, (unsigned)height, True);
    } else if (repeat == 0) {
      XShmPutImage(display, window, gc, image, 0, 0, x, y, (unsigned)width, (unsigned)height, True);
    } else if (tiled) {
      for (int row = 0; row < height; row += repeat) {
        const int rows = row + repeat <= height ? repeat : height - row;
        XShmPutImage(display, window, gc, image, 0, row, x, y + row, (unsigned)width, 1, False);
        if (rows > 1) XFillRectangle(display, window, rowTiles[row], x, y + row + 1, (unsigned)width, (unsigned)rows - 1);
      }
      XShmPutImage(display, window, gc, image, 0, 0, x, y, 1, 1, True);
    } else {
      for (int row = 0; row < height; ++row) {
        XShmPutImage(display, window, gc, image, 0, row - row % repeat, x, y + row, (unsigned)width, 1,
                     row == height - 1);
      }
    }
    XFlush(display);
    pending = 1;
    next.tv_nsec += periodNs;
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
  }
  XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  XCloseDisplay(display);
  return 0;
}
