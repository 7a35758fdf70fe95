/*
 * Maps a recording format to the recorder that makes it, behind one exported function with C
 * linkage so that it can be looked up by its plain name. A failed Open yields null, which
 * release() passes on; GIF lands in the default case. VideoRecorder keeps a reference to the sink,
 * so file must outlive it.
 */
#include "outputs/video_module.h"

#include "outputs/video_recorder.h"
#include "outputs/webp_recorder.h"

extern "C" __attribute__((visibility("default"))) Recorder* OpenVideoRecorder(RecordingFormat format, int scale,
                                                                               int64_t skip, ByteSink* file,
                                                                               std::string* error) {
  switch (format) {
    case RecordingFormat::Webm: return VideoRecorder::Open(VideoCodec::Vp9, scale, skip, *file, error).release();
    case RecordingFormat::Mp4: return VideoRecorder::Open(VideoCodec::H264, scale, skip, *file, error).release();
    case RecordingFormat::Webp: return WebpRecorder::Open(scale, skip, *file, error).release();
    default: *error = "not a format of the video encoders"; return nullptr;
  }
}
