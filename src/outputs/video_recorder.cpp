/*
 * Encodes timeline frames into a video file built in memory. Add feeds the timeline, whose
 * callback EncodeFrame converts the pixels and passes them to Send; Send drains the encoder's
 * packets into the muxer, which writes to bytes_ through WriteBytes and Seek. Finish ends the
 * timeline, the encoder and the container in that order, then hands bytes_ to the sink. The first
 * error sets failed_, after which frames are ignored and Finish returns false.
 */
#include "outputs/video_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "adapter/monitor_fit.h"
#include "outputs/scaled_frame.h"

namespace {

constexpr AVRational kMilliseconds{1, 1000};
constexpr int kIoBufferSize = 64 << 10;

// The encoder and container of each codec, and its private options for the settings.
struct CodecSetup {
  const char* encoder;
  const char* container;
  std::vector<std::pair<const char*, std::string>> options;
};

// The effort string becomes cpu-used for VP9 but preset for H.264, so settings made for one codec
// do not fit the other.
CodecSetup SetupFor(VideoCodec codec, const VideoSettings& settings) {
  const std::string crf = std::to_string(settings.crf);
  if (codec == VideoCodec::Vp9) {
    return {"libvpx-vp9", "webm", {{"crf", crf}, {"deadline", "good"}, {"cpu-used", settings.effort}, {"row-mt", "0"}}};
  }
  return {"libx264", "mp4", {{"crf", crf}, {"preset", settings.effort}}};
}

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

VideoSettings DefaultVideoSettings(VideoCodec codec) {
  return codec == VideoCodec::Vp9 ? VideoSettings{40, "5"} : VideoSettings{30, "medium"};
}

// The callback captures this, so the recorder has to stay at the address where it was built.
VideoRecorder::VideoRecorder(int scale, int64_t skip, ByteSink& file)
    : scale_(scale), file_(file), timeline_([this](const TimedFrame& frame) { EncodeFrame(frame); }, skip) {}

std::unique_ptr<VideoRecorder> VideoRecorder::Open(VideoCodec codec, int scale, int64_t skip, ByteSink& file,
                                                   std::string* error, const VideoSettings& settings) {
  std::unique_ptr<VideoRecorder> recorder(new VideoRecorder(scale, skip, file));
  // When Setup fails, the destructor releases whatever had been created by then.
  if (!recorder->Setup(codec, settings, error)) return nullptr;
  return recorder;
}

// The order matters: the encoder is opened before the stream copies its parameters, since opening
// fills in the codec headers, and the I/O context is attached before the container header is
// written through it.
bool VideoRecorder::Setup(VideoCodec codec, const VideoSettings& videoSettings, std::string* error) {
  // The libraries' own messages would interleave with the program's; failures are reported here.
  av_log_set_level(AV_LOG_QUIET);
  const CodecSetup settings = SetupFor(codec, videoSettings);
  const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder);
  if (encoder == nullptr) {
    *error = std::string("this system's FFmpeg libraries have no ") + settings.encoder + " encoder";
    return false;
  }
  encoder_ = avcodec_alloc_context3(encoder);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (encoder_ == nullptr || frame_ == nullptr || packet_ == nullptr ||
      avformat_alloc_output_context2(&muxer_, nullptr, settings.container, nullptr) < 0) {
    *error = "out of memory";
    return false;
  }
  encoder_->width = kScreenWidth * scale_;
  encoder_->height = kRecordingHeight * scale_;
  encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder_->time_base = kMilliseconds;
  encoder_->bit_rate = 0;  // constant quality
  encoder_->gop_size = 600;  // frames between key frames: a plasma cycle needs only the first
  encoder_->thread_count = 1;
  encoder_->flags |= AV_CODEC_FLAG_BITEXACT;
  encoder_->color_range = AVCOL_RANGE_MPEG;
  encoder_->colorspace = AVCOL_SPC_SMPTE170M;
  encoder_->color_primaries = AVCOL_PRI_BT709;
  encoder_->color_trc = AVCOL_TRC_IEC61966_2_1;
  // Some containers, MP4 among them, store the codec headers once for the whole file instead of
  // with the key frames. The encoder has to know before it is opened.
  if ((muxer_->oformat->flags & AVFMT_GLOBALHEADER) != 0) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  for (const auto& [name, value] : settings.options) av_opt_set(encoder_->priv_data, name, value.c_str(), 0);
  if (const int code = avcodec_open2(encoder_, encoder, nullptr); code < 0) {
    *error = std::string("cannot start the ") + settings.encoder + " encoder: " + AvError(code);
    return false;
  }
  // av_frame_get_buffer sizes the planes from these three fields, so they come first.
  frame_->format = encoder_->pix_fmt;
  frame_->width = encoder_->width;
  frame_->height = encoder_->height;
  if (av_frame_get_buffer(frame_, 0) < 0) {
    *error = "out of memory";
    return false;
  }

  // libavformat may replace this buffer with another, so it must come from av_malloc, and the
  // destructor frees io_->buffer rather than this pointer.
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  io_ = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &VideoRecorder::WriteBytes, &VideoRecorder::Seek);
  if (io_ == nullptr) {
    av_free(buffer);
    *error = "out of memory";
    return false;
  }
  muxer_->pb = io_;
  // CUSTOM_IO marks pb as the caller's to release.
  muxer_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  AVStream* stream = avformat_new_stream(muxer_, nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder_) < 0) {
    *error = "out of memory";
    return false;
  }
  stream->time_base = kMilliseconds;
  if (const int code = avformat_write_header(muxer_, nullptr); code < 0) {
    *error = std::string("cannot start the ") + settings.container + " file: " + AvError(code);
    return false;
  }
  return true;
}

// Also runs after a Setup that stopped halfway: the pointers start as null, which the FFmpeg free
// functions accept. The I/O buffer goes first because avio_context_free does not release it.
VideoRecorder::~VideoRecorder() {
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  avformat_free_context(muxer_);
  avcodec_free_context(&encoder_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

void VideoRecorder::Add(Ticks t, const Picture& picture) { timeline_.Add(t, picture); }

void VideoRecorder::EncodeFrame(const TimedFrame& frame) {
  if (failed_) return;
  // The encoder may still hold a reference to the previous picture's buffers; this gives the frame
  // fresh ones in that case, so that drawing does not alter a queued picture.
  if (av_frame_make_writable(frame_) < 0) {
    failed_ = true;
    return;
  }
  ScaledYuv420(frame.picture, scale_,
               {frame_->data[0], frame_->linesize[0], frame_->data[1], frame_->data[2], frame_->linesize[1]});
  // Centiseconds to milliseconds: a start of 250 becomes 2500.
  frame_->pts = int64_t{frame.start} * 10;
  // A frame cannot last no time at all: a recording of one frame under 1 cs lasts 1 ms.
  lengths_[frame_->pts] = std::max<int64_t>(1, int64_t{frame.length} * 10);
  failed_ = !Send(frame_);
}

bool VideoRecorder::Send(const AVFrame* frame) {
  if (avcodec_send_frame(encoder_, frame) < 0) return false;
  AVStream* stream = muxer_->streams[0];
  for (;;) {
    const int code = avcodec_receive_packet(encoder_, packet_);
    // Neither code is an error: EAGAIN means the encoder wants another frame first, EOF that it is
    // fully drained after the null frame.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return false;
    // Packets can come out later than their frames and in another order, so the length is looked
    // up by presentation time. Erasing it keeps the map down to frames still in the encoder.
    if (const auto length = lengths_.find(packet_->pts); length != lengths_.end()) {
      packet_->duration = length->second;
      lengths_.erase(length);
    }
    packet_->stream_index = 0;
    // The muxer may have changed the stream's time base while writing the header, so milliseconds
    // cannot be assumed here.
    av_packet_rescale_ts(packet_, encoder_->time_base, stream->time_base);
    // This call takes over the packet's data and leaves packet_ blank for the next round.
    if (av_interleaved_write_frame(muxer_, packet_) < 0) return false;
  }
}

bool VideoRecorder::Finish(Ticks end) {
  // Comes before the null frame below, after which the encoder takes no more pictures.
  if (!timeline_.Finish(end)) return false;
  if (!failed_) failed_ = !Send(nullptr) || av_write_trailer(muxer_) < 0;
  // Bytes still waiting in the I/O buffer must reach bytes_ before it is written out.
  if (!failed_) avio_flush(io_);
  if (failed_) return false;
  return file_.Write(bytes_) && file_.Commit();
}

// Overwrites from position_ and grows the file only past its end: with 100 bytes held, 20 bytes at
// position 90 make it 110 long, while 20 at position 10 leave it at 100. After a seek beyond the
// end, resize fills the gap with zeros.
int VideoRecorder::WriteBytes(void* self, uint8_t* bytes, int size) {
  auto& recorder = *static_cast<VideoRecorder*>(self);
  std::vector<uint8_t>& file = recorder.bytes_;
  const size_t end = recorder.position_ + static_cast<size_t>(size);
  if (end > file.size()) file.resize(end);
  std::memcpy(file.data() + recorder.position_, bytes, static_cast<size_t>(size));
  recorder.position_ = end;
  return size;
}

// AVSEEK_SIZE asks for the length and moves nothing. AVSEEK_FORCE is a hint that makes no
// difference in memory, so it is masked off. A position past the end is accepted, a negative one
// refused.
int64_t VideoRecorder::Seek(void* self, int64_t offset, int whence) {
  auto& recorder = *static_cast<VideoRecorder*>(self);
  const auto size = static_cast<int64_t>(recorder.bytes_.size());
  int64_t position = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: position += static_cast<int64_t>(recorder.position_); break;
    case SEEK_END: position += size; break;
    default: return AVERROR(EINVAL);
  }
  if (position < 0) return AVERROR(EINVAL);
  recorder.position_ = static_cast<size_t>(position);
  return position;
}
