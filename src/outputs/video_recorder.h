// Recordings as video: VP9 in WebM or H.264 in MP4, through FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outputs/frame_timeline.h"
#include "outputs/byte_sink.h"
#include "outputs/recorder.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

enum class VideoCodec { Vp9, H264 };

// How hard the encoder works and at what quality.
struct VideoSettings {
  int crf;             // constant quality: lower is better and larger
  std::string effort;  // VP9's cpu-used (0 slowest to 8), H.264's preset name
};

// The settings recordings are made with, chosen by measuring size, luma PSNR and encoding time
// on both effects (bench/recording_bench.cpp).
VideoSettings DefaultVideoSettings(VideoCodec codec);

// Frames on the frame timeline at 320 x 240 times scale, 4:2:0: each presented at its
// start in milliseconds and lasting its length, so the file plays exactly as long as the GIF.
// One thread, fixed settings and no clock stamps: the same frames give the same bytes. The
// file is put together in memory, where the muxer can go back to fill in its index and
// duration, and written out at the end.
class VideoRecorder final : public Recorder {
 public:
  // Leaves out the first `skip` frames; null, with *error set, when the encoder or the
  // container cannot be set up.
  static std::unique_ptr<VideoRecorder> Open(VideoCodec codec, int scale, int64_t skip, ByteSink& file,
                                             std::string* error, const VideoSettings& settings);
  static std::unique_ptr<VideoRecorder> Open(VideoCodec codec, int scale, int64_t skip, ByteSink& file,
                                             std::string* error) {
    return Open(codec, scale, skip, file, error, DefaultVideoSettings(codec));
  }
  ~VideoRecorder() override;
  VideoRecorder(const VideoRecorder&) = delete;
  VideoRecorder& operator=(const VideoRecorder&) = delete;

  void Add(Ticks t, const Picture& picture) override;
  bool Finish(Ticks end) override;

 private:
  VideoRecorder(int scale, int64_t skip, ByteSink& file);
  bool Setup(VideoCodec codec, const VideoSettings& settings, std::string* error);
  void EncodeFrame(const TimedFrame& frame);
  // Sends a frame to the encoder (null: the end) and muxes every packet it gives back.
  bool Send(const AVFrame* frame);
  static int WriteBytes(void* self, uint8_t* bytes, int size);
  static int64_t Seek(void* self, int64_t offset, int whence);

  int scale_;
  ByteSink& file_;
  FrameTimeline timeline_;
  bool failed_ = false;
  AVCodecContext* encoder_ = nullptr;
  AVFormatContext* muxer_ = nullptr;
  AVIOContext* io_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::map<int64_t, int64_t> lengths_;  // each frame's length by its start, both in ms
  std::vector<uint8_t> bytes_;          // the file so far
  size_t position_ = 0;                 // where the muxer writes next
};
