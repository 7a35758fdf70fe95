/*
 * Records timeline frames as an animated lossless WebP. Add feeds the timeline, whose callback
 * EncodeFrame draws each frame into the one reused picture and adds it to the animation encoder
 * with its start time. Finish closes the animation, assembles it in memory and passes it to the
 * sink. An encoding error sets failed_, which stops further frames and makes Finish return false.
 */
#include "outputs/webp_recorder.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>

#include "adapter/monitor_fit.h"
#include "outputs/scaled_frame.h"

namespace {

// Lossless at a middling effort: chosen by measuring size and encoding time on both effects
// (bench/recording_bench.cpp).
WebPConfig FrameConfig() {
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  config.method = 4;
  // With lossless set, this governs compression effort, not fidelity.
  config.quality = 75;
  config.exact = 1;
  config.thread_level = 0;
  return config;
}

}  // namespace

WebpRecorder::WebpRecorder(int scale, int64_t skip, ByteSink& file)
    : scale_(scale), file_(file), timeline_([this](const TimedFrame& frame) { EncodeFrame(frame); }, skip) {}

std::unique_ptr<WebpRecorder> WebpRecorder::Open(int scale, int64_t skip, ByteSink& file, std::string* error) {
  std::unique_ptr<WebpRecorder> recorder(new WebpRecorder(scale, skip, file));
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  options.anim_params.loop_count = 0;  // forever
  options.allow_mixed = 0;             // every frame lossless
  const int width = kScreenWidth * scale, height = kRecordingHeight * scale;
  recorder->encoder_ = WebPAnimEncoderNew(width, height, &options);
  recorder->picture_ = std::make_unique<WebPPicture>();
  WebPPicture& picture = *recorder->picture_;
  WebPPictureInit(&picture);
  // WebPPictureAlloc reads this flag and the size to decide which buffer to make, so they are set
  // before it.
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  if (recorder->encoder_ == nullptr || !WebPPictureAlloc(&picture)) {
    *error = "cannot start the WebP encoder";
    return nullptr;
  }
  return recorder;
}

// WebPPictureFree releases the pixel buffer but not the struct, which the smart pointer owns. The
// encoder may be null here after a failed Open.
WebpRecorder::~WebpRecorder() {
  if (picture_) WebPPictureFree(picture_.get());
  WebPAnimEncoderDelete(encoder_);
}

void WebpRecorder::Add(Ticks t, const Picture& picture) { timeline_.Add(t, picture); }

void WebpRecorder::EncodeFrame(const TimedFrame& frame) {
  if (failed_) return;
  ScaledArgb(frame.picture, scale_, picture_->argb, picture_->argb_stride);
  const WebPConfig config = FrameConfig();
  // The encoder takes only a start time; a frame lasts until the next one's.
  failed_ = !WebPAnimEncoderAdd(encoder_, picture_.get(), frame.start * 10, &config);
  // Kept for Finish: a frame at 120 cs lasting 5 cs gives 1250 ms.
  end_ = frame.start * 10 + std::max(frame.length * 10, 1);  // a lone frame under 1 cs lasts 1 ms
}

bool WebpRecorder::Finish(Ticks end) {
  // The timeline is ended first, so that failed_ also covers any frame it hands over while
  // finishing.
  if (!timeline_.Finish(end) || failed_) return false;
  WebPData data;
  WebPDataInit(&data);
  // The null frame at end_ gives the last picture its duration and has to precede assembly.
  bool written = WebPAnimEncoderAdd(encoder_, nullptr, end_, nullptr) && WebPAnimEncoderAssemble(encoder_, &data);
  written = written && file_.Write({data.bytes, data.size});
  // Reached on failure too; WebPDataInit made clearing valid even if nothing was assembled.
  WebPDataClear(&data);
  return written && file_.Commit();
}
