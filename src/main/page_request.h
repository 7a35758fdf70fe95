// What the page's address asks for, in the terms of the programs' command line.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/options.h"

// The effect a page runs and its choices, as the arguments its program would be given.
struct PageRequest {
  std::string effect;                  // "plasma" or "trails"
  std::vector<std::string> arguments;  // e.g. {"--seed=42", "--display=none"}
};

// The address's query ("?effect=trails&seed=42&steps=10&display=none", %XX and + decoded)
// as a request, or one line saying what is wrong: effect is required, each parameter
// becomes the option of the same name, and only the page's parameters are taken.
std::variant<PageRequest, std::string> ParsePageQuery(std::string_view query);

// The command line's one-line complaint about bad input, worded for the address: the
// options become parameters ("--seed" reads "seed") and the hint to --help is dropped.
std::string AsPageComplaint(std::string_view commandLineError);

// What the page runs: the program it stands for and its options.
struct PageRun {
  const ProgramInfo* program;
  Options options;
};

// The run the address's query asks for among programs (each effect's by its name), or the
// one line the page shows instead, as the command line does for bad input ("trails: seed:
// 'x' is not a whole number ...").
std::variant<PageRun, std::string> ReadPageAddress(std::string_view query,
                                                   const std::vector<const ProgramInfo*>& programs);
