// The window's pixels in memory shared with a local X server, shown without a round trip.
#pragma once

#include <memory>

struct SDL_Surface;
struct SDL_Window;
struct SDL_Rect;

// SDL's own window surface waits for the X server to finish each update (XSync), which
// costs the drawing thread a sleep and a wake-up per picture. This image is handed over
// with a completion event instead, and waited for only if that has not come by the time
// the image is written again (a picture later it always has).
class SharedImage {
 public:
  // Null when the window is not on a local X server with 32-bit true-colour pixels and MIT-SHM.
  static std::unique_ptr<SharedImage> Open(SDL_Window* window);
  ~SharedImage();
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  // A width x height surface over the image (made again when the size changes) that the
  // server has finished reading, ready to draw into; null on failure.
  SDL_Surface* Surface(int width, int height);
  // Has the server copy area of the image into the window; returns at once.
  void Show(const SDL_Rect& area);

 private:
  struct X;
  explicit SharedImage(std::unique_ptr<X> x);
  void Release();
  void WaitUntilRead();

  std::unique_ptr<X> x_;
};
