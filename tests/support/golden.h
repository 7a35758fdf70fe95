// Reference files: compared byte for byte, rewritten only when UPDATE_GOLDEN=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Compares a test's bytes with the reference file of that name under GOLDEN_DIR. When
// UPDATE_GOLDEN is exactly 1 it writes them there first and then reads the file back, so the
// comparison still runs. A file that cannot be opened ends this function, not the calling test.
inline void ExpectGolden(const std::string& name, const std::vector<uint8_t>& actual) {
  const std::string path = std::string(GOLDEN_DIR) + "/" + name;
  if (const char* update = std::getenv("UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(actual.data()),
                                                static_cast<std::streamsize>(actual.size()));
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path << " is missing; make it with UPDATE_GOLDEN=1 and look at it";
  const std::vector<uint8_t> expected{std::istreambuf_iterator<char>(in), {}};
  EXPECT_TRUE(expected == actual) << name << " differs from the reference picture";
}
