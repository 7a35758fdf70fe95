// The recorder that --record's file name and size call for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "outputs/output_file.h"
#include "outputs/recorder.h"
#include "outputs/recording_format.h"

// The recorder for a format at a scale RecordingProblem accepts, leaving out the first `skip`
// frames; null, with *error set, when its encoder cannot be set up.
std::unique_ptr<Recorder> OpenRecorder(RecordingFormat format, int scale, int64_t skip, OutputFile& file,
                                       std::string* error);
