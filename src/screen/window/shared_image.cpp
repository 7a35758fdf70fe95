/*
 * Shows pictures through a memory segment that this process and the X server both map, so the
 * pixels need not travel over the X connection. Open checks that the window suits this, Surface
 * hands out the memory to draw in, and Show asks the server to copy an area of it to the window.
 * Call Surface before drawing each picture: it waits until the server has read the previous one.
 */
#include "screen/window/shared_image.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

// File-wide because an Xlib error handler receives no pointer of the caller's own.
bool attachFailed = false;
int OnAttachError(Display*, XErrorEvent*) {
  attachFailed = true;
  return 0;
}

}  // namespace

struct SharedImage::X {
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  int completionEvent = 0;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  SDL_Surface* surface = nullptr;
  unsigned long shownRequest = 0;  // the request that last showed the image; 0: none pending
};

SharedImage::SharedImage(std::unique_ptr<X> x) : x_(std::move(x)) {}

// The display and window still belong to SDL; only the graphics context is created here, after
// every check that can return null.
std::unique_ptr<SharedImage> SharedImage::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads this version to learn the layout of the struct, so it must be set before the query.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  auto x = std::make_unique<X>();
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  // Remote displays cannot share memory; SDL's own check is the same.
  const char* name = DisplayString(x->display);
  if (name == nullptr || name[0] != ':' || !XShmQueryExtension(x->display)) return nullptr;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(x->display, x->window, &attributes) == 0) return nullptr;
  x->visual = attributes.visual;
  x->depth = attributes.depth;
  // SDL picks a DirectColor visual where there is one, with identity ramps: pixels as TrueColor.
  const bool direct = x->visual->c_class == TrueColor || x->visual->c_class == DirectColor;
  if (!direct || (x->depth != 24 && x->depth != 32)) return nullptr;
  x->gc = XCreateGC(x->display, x->window, 0, nullptr);
  // The server assigns extension event numbers at run time, hence base plus offset.
  x->completionEvent = XShmGetEventBase(x->display) + ShmCompletion;
  return std::unique_ptr<SharedImage>(new SharedImage(std::move(x)));
}

// Needs the display connection still open, so this object must go before SDL closes it.
SharedImage::~SharedImage() {
  Release();
  XFreeGC(x_->display, x_->gc);
}

void SharedImage::Release() {
  if (x_->image == nullptr) return;
  XSync(x_->display, False);  // the server reads it no more
  XShmDetach(x_->display, &x_->segment);
  XSync(x_->display, False);
  // The surface only borrows the segment's pixels, so it goes before they are unmapped.
  SDL_FreeSurface(x_->surface);
  x_->surface = nullptr;
  XDestroyImage(x_->image);  // frees the XImage only: data is the segment
  shmdt(x_->segment.shmaddr);
  x_->image = nullptr;
  x_->shownRequest = 0;
}

void SharedImage::WaitUntilRead() {
  if (x_->shownRequest == 0) return;
  // The completion event, read without blocking, tells that the server is past the request.
  XEvent event;
  while (XCheckTypedEvent(x_->display, x_->completionEvent, &event)) {
  }
  // Reading events also updates the last request known to be processed. If Show was request 120
  // and 118 is the last known, a round trip is needed; at 120 or later it is skipped.
  if (LastKnownRequestProcessed(x_->display) < x_->shownRequest) XSync(x_->display, False);
  x_->shownRequest = 0;
}

// The surface stays owned by this object and is valid until a call with another size or
// destruction. A new size starts with a fresh segment, so the whole picture must be drawn again.
// After a failure no image is held, and the next call tries anew.
SDL_Surface* SharedImage::Surface(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  if (x_->image != nullptr && x_->image->width == width && x_->image->height == height) {
    WaitUntilRead();
    return x_->surface;
  }
  Release();
  XImage* image = XShmCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, nullptr,
                                  &x_->segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return nullptr;
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return nullptr;
  }
  x_->segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
  if (x_->segment.shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  x_->segment.shmaddr = image->data = static_cast<char*>(shmat(x_->segment.shmid, nullptr, 0));
  x_->segment.readOnly = False;
  // An attach the server refuses is reported as an error, which must not end the process.
  attachFailed = false;
  // The handler applies to the whole process, so it is swapped only around the attach. XSync makes
  // the server's refusal arrive before the old handler returns.
  const XErrorHandler before = XSetErrorHandler(OnAttachError);
  const bool attached = image->data != reinterpret_cast<char*>(-1) && XShmAttach(x_->display, &x_->segment) &&
                        XSync(x_->display, False) != 0 && !attachFailed;
  XSetErrorHandler(before);
  // Done on success and failure alike, so the segment does not outlive the process.
  shmctl(x_->segment.shmid, IPC_RMID, nullptr);  // freed once both sides detach
  if (!attached) {
    if (image->data != reinterpret_cast<char*>(-1)) shmdt(image->data);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  // The masks come from the image, so drawing uses the window's own channel order; there is no
  // alpha.
  const Uint32 format = SDL_MasksToPixelFormatEnum(32, static_cast<Uint32>(image->red_mask),
                                                   static_cast<Uint32>(image->green_mask),
                                                   static_cast<Uint32>(image->blue_mask), 0);
  x_->surface = SDL_CreateRGBSurfaceWithFormatFrom(image->data, width, height, 32, image->bytes_per_line, format);
  // Set before the surface is checked, because Release does nothing without an image.
  x_->image = image;
  if (x_->surface == nullptr) Release();
  return x_->surface;
}

void SharedImage::Show(const SDL_Rect& area) {
  if (x_->image == nullptr) return;
  // Taken just before the put, this is the number that request will carry, which WaitUntilRead
  // compares against.
  x_->shownRequest = NextRequest(x_->display);
  // Source and target offsets are equal, so the image is laid out in window coordinates. True
  // requests the completion event.
  XShmPutImage(x_->display, x_->window, x_->gc, x_->image, area.x, area.y, area.x, area.y,
               static_cast<unsigned>(area.w), static_cast<unsigned>(area.h), True);
  XFlush(x_->display);
}
