#include "outputs/open_recorder.h"

#include "outputs/gif_recorder.h"
#include "outputs/scaled_frame.h"
#ifdef VGA_VIDEO_RECORDINGS
#include "outputs/background_recorder.h"
#include "outputs/video_recorder.h"
#include "outputs/webp_recorder.h"
#endif

// A build without the libraries has the GIF alone, which takes neither a scale nor an error.
std::unique_ptr<Recorder> OpenRecorder(RecordingFormat format, [[maybe_unused]] int scale, int64_t skip,
                                       OutputFile& file, [[maybe_unused]] std::string* error) {
  std::unique_ptr<Recorder> encoder;
  switch (format) {
#ifdef VGA_VIDEO_RECORDINGS
    case RecordingFormat::Webm: encoder = VideoRecorder::Open(VideoCodec::Vp9, scale, skip, file, error); break;
    case RecordingFormat::Mp4: encoder = VideoRecorder::Open(VideoCodec::H264, scale, skip, file, error); break;
    case RecordingFormat::Webp: encoder = WebpRecorder::Open(scale, skip, file, error); break;
#endif
    // The GIF keeps up by itself, on the effect's thread.
    default: return std::make_unique<GifRecorder>(file, skip);
  }
#ifdef VGA_VIDEO_RECORDINGS
  // The others encode on a thread of their own, with as many pictures waiting as the output
  // queue holds bytes.
  if (encoder != nullptr) return std::make_unique<BackgroundRecorder>(std::move(encoder), kOutputQueueBound / kScreenPixels);
#endif
  return encoder;
}
