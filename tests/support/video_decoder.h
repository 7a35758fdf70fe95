// Reads a recorded video back with FFmpeg's own demuxers and decoders (not the encoders that
// made it): each frame's start, its luma plane, and the container's duration.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "adapter/monitor_fit.h"
#include "outputs/frame_timeline.h"

struct DecodedVideoFrame {
  int64_t start = 0;  // ms
  std::vector<uint8_t> luma;
};

struct DecodedVideo {
  std::string codec;
  int width = 0, height = 0;
  int64_t duration = 0;  // the container's, in ms
  std::vector<DecodedVideoFrame> frames;
};

// The video in path; empty (no frames) when it cannot be read.
inline DecodedVideo DecodeVideo(const std::string& path) {
  DecodedVideo video;
  AVFormatContext* input = nullptr;
  if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return video;
  avformat_find_stream_info(input, nullptr);
  const AVStream* stream = input->streams[0];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->thread_count = 1;
  avcodec_open2(decoder, codec, nullptr);
  video.codec = codec->name;
  video.width = stream->codecpar->width;
  video.height = stream->codecpar->height;
  video.duration = av_rescale_q(input->duration, AV_TIME_BASE_Q, {1, 1000});
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      DecodedVideoFrame decoded;
      decoded.start = av_rescale_q(frame->best_effort_timestamp, stream->time_base, {1, 1000});
      for (int y = 0; y < frame->height; ++y)
        decoded.luma.insert(decoded.luma.end(), frame->data[0] + y * frame->linesize[0],
                            frame->data[0] + y * frame->linesize[0] + frame->width);
      video.frames.push_back(std::move(decoded));
    }
  };
  while (av_read_frame(input, packet) >= 0) {
    if (packet->stream_index == 0) avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    receive();
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&input);
  return video;
}

// The luma that a frame's exact colours have in BT.601's limited range, at scale times
// 320 x 240, computed in floating point.
inline std::vector<double> ExactLuma(const StoredPicture& picture, int scale) {
  std::vector<double> luma;
  for (int row = 0; row < kRecordingHeight * scale; ++row) {
    for (int x = 0; x < kScreenWidth * scale; ++x) {
      const Rgb8 c = picture.palette[picture.pixels[SourceRow(row / scale) * kScreenWidth + x / scale]];
      luma.push_back(16 + (65.481 * c.red + 128.553 * c.green + 24.966 * c.blue) / 255);
    }
  }
  return luma;
}

// The PSNR in dB of decoded luma against the exact one (infinite when equal).
inline double LumaPsnr(const std::vector<uint8_t>& decoded, const std::vector<double>& exact) {
  double squares = 0;
  for (size_t i = 0; i < exact.size(); ++i) squares += (decoded[i] - exact[i]) * (decoded[i] - exact[i]);
  const double mean = squares / static_cast<double>(exact.size());
  return 10 * std::log10(255.0 * 255.0 / mean);
}
