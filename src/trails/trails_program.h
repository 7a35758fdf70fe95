// The trails program: its name and summary, and the options of its own, for the command line,
// and its effect.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/program_info.h"
#include "trails/trails.h"

struct TrailsOptions {
  std::optional<uint32_t> seed;     // --seed; unset: seeded from the clock
  uint32_t passesPerSecond = 2500;  // --speed; 0 runs unpaced (max)
  PathArithmetic arithmetic = PathArithmetic::Double;  // --exact-path
};

Program TrailsProgram();

// trails' options as the command line gives them; UsageError for a bad value.
TrailsOptions ReadTrailsOptions(const Options& options);
