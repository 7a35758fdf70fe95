// Which kind of file --record writes, chosen by the name's ending, and at what size.
#pragma once

#include <string>

enum class RecordingFormat { Gif, Webm, Mp4, Webp };

// .webm, .mp4 and .webp (in any case) name those formats; any other name is a GIF.
RecordingFormat RecordingFormatOf(const std::string& path);

// What a format is made at when no size is asked for, as a multiple of 320 x 240: the videos
// large enough that players' scaling and 4:2:0 chroma do not blur the pixels, the others at
// the picture's own size.
int DefaultRecordingScale(RecordingFormat format);

// Why a format cannot be recorded at scale times 320 x 240 in this build, or empty when it can.
std::string RecordingProblem(RecordingFormat format, int scale);
