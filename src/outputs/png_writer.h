// Screenshots: the adapter's picture as a 320 x 200 8-bit indexed PNG.
#pragma once

#include <cstdint>
#include <vector>

#include "adapter/backend.h"

// PNG bytes: pixel = palette index, PLTE = the 256 palette entries.
std::vector<uint8_t> EncodePng(const Picture& picture);
