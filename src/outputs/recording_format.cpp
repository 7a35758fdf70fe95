/*
 * Answers three questions about a recording: which format its path names, what scale that format
 * gets by default, and whether this build can make it at a given scale. Choosing a format cannot
 * fail, since an unknown ending falls through to GIF. A refusal comes from RecordingProblem, as a
 * non-empty message.
 */
#include "outputs/recording_format.h"

#include <algorithm>
#include <cctype>

#include "outputs/scaled_frame.h"

namespace {

// The path's characters are lowered but the ending's are not, so endings must be passed in lower
// case: "A.WebM" matches ".webm". The size check keeps the iterator from stepping before the
// path's start.
bool EndsWith(const std::string& path, const std::string& ending) {
  if (path.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), path.end() - static_cast<ptrdiff_t>(ending.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

RecordingFormat RecordingFormatOf(const std::string& path) {
  if (EndsWith(path, ".webm")) return RecordingFormat::Webm;
  if (EndsWith(path, ".mp4")) return RecordingFormat::Mp4;
  if (EndsWith(path, ".webp")) return RecordingFormat::Webp;
  return RecordingFormat::Gif;
}

int DefaultRecordingScale(RecordingFormat format) {
  return format == RecordingFormat::Webm || format == RecordingFormat::Mp4 ? 3 : 1;
}

std::string RecordingProblem(RecordingFormat format, int scale) {
  if (format == RecordingFormat::Gif) {
    return scale == 1 ? "" : "a GIF recording is 320x240 only; .webm, .mp4 and .webp take larger sizes";
  }
#ifndef VGA_VIDEO_RECORDINGS
  return "this build records GIF only: WebM, MP4 and WebP need it built with libavcodec, libavformat and "
         "libwebp (scripts/deps.sh build)";
#else
  if (scale < 1 || scale > kMaxRecordingScale) return "the size is not a multiple of 320x240 from 1 to 6";
  return "";
#endif
}
