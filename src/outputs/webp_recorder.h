// Recordings as animated, lossless WebP, through libwebp's animation encoder.
#pragma once

#include <memory>
#include <string>

#include "outputs/frame_timeline.h"
#include "outputs/byte_sink.h"
#include "outputs/recorder.h"

struct WebPAnimEncoder;
struct WebPPicture;

// Frames on the frame timeline at 320 x 240 times scale, looping forever, each shown for its
// length in milliseconds: they decode to exactly the GIF's frames. One thread and fixed
// settings: the same frames give the same bytes. The encoder keeps the frames until the end,
// when the file is put together and written.
class WebpRecorder final : public Recorder {
 public:
  // Leaves out the first `skip` frames; null, with *error set, when the encoder cannot be set up.
  static std::unique_ptr<WebpRecorder> Open(int scale, int64_t skip, ByteSink& file, std::string* error);
  ~WebpRecorder() override;
  WebpRecorder(const WebpRecorder&) = delete;
  WebpRecorder& operator=(const WebpRecorder&) = delete;

  void Add(Ticks t, const Picture& picture) override;
  bool Finish(Ticks end) override;

 private:
  WebpRecorder(int scale, int64_t skip, ByteSink& file);
  void EncodeFrame(const TimedFrame& frame);

  int scale_;
  ByteSink& file_;
  FrameTimeline timeline_;
  bool failed_ = false;
  WebPAnimEncoder* encoder_ = nullptr;
  std::unique_ptr<WebPPicture> picture_;
  int end_ = 0;  // where the frames so far end, in ms
};
