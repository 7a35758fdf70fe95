// The recorder that --record's file name and size call for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "outputs/output_file.h"
#include "outputs/recorder.h"
#include "outputs/recording_format.h"

// The video encoders' module of a build that has one: beside the running program (in its
// build folder) when it is there, else at its installed place relative to the program; empty,
// with *error set, when the program cannot tell where it is itself.
std::string VideoModulePath(std::string* error);

// The recorder for a format at a scale RecordingProblem accepts, leaving out the first `skip`
// frames; null, with *error set, when its encoder cannot be set up or, for the formats of the
// video module, that module (videoModule, or VideoModulePath when empty) cannot be loaded.
std::unique_ptr<Recorder> OpenRecorder(RecordingFormat format, int scale, int64_t skip, OutputFile& file,
                                       std::string* error, const std::string& videoModule = {});
