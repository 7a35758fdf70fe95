// Placing and scaling the 320 x 200 picture in a window of any size.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/backend.h"

// The largest 4:3 rectangle centred in a width x height area (black bars fill the rest).
Rect FitFourByThree(int width, int height);

// Draws the picture into dest (32-bit pixels, pitch in pixels) at rect, nearest neighbour,
// each palette index shown as colours[index].
void ScaleNearest(const Picture& picture, const uint32_t (&colours)[256], uint32_t* dest, int pitch, Rect rect);
