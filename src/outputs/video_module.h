// The WebM, MP4 and WebP encoders live in a module of their own, linked against the video
// libraries, which a program loads only when it records one of those formats: every other
// run starts without mapping them.
#pragma once

#include <cstdint>
#include <string>

#include "outputs/byte_sink.h"
#include "outputs/recorder.h"
#include "outputs/recording_format.h"

// The one symbol the module exports.
inline constexpr char kVideoModuleEntry[] = "OpenVideoRecorder";

// A new recorder (the caller owns it) for a WebM, MP4 or WebP recording at a scale
// RecordingProblem accepts, leaving out the first `skip` frames and encoding on the calling
// thread; null, with *error set, when its encoder cannot be set up.
extern "C" Recorder* OpenVideoRecorder(RecordingFormat format, int scale, int64_t skip, ByteSink* file,
                                       std::string* error);
using OpenVideoRecorderFunction = decltype(&OpenVideoRecorder);
