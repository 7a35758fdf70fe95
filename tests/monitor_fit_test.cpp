#include <gtest/gtest.h>

#include <cstdlib>

#include "screen/monitor_fit.h"

namespace {

TEST(FitFourByThree, CentresTheLargestFourByThreeRectangle) {
  struct Case {
    int width, height;
    Rect expected;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},
      {320, 240, {0, 0, 320, 240}},
      {1200, 600, {200, 0, 800, 600}},
      {1920, 1080, {240, 0, 1440, 1080}},
      {800, 1000, {0, 200, 800, 600}},
      {1001, 750, {0, 0, 1000, 750}},
      {1920, 1440, {0, 0, 1920, 1440}},  // a 960 x 720 point window on a display at 2 pixels a point
      {3840, 2160, {480, 0, 2880, 2160}},
      {1, 1, {0, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},  // minimised
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFourByThree(c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
}

// Every window size up to 2400 x 2400: centred, one side filling the area, the other the
// nearest whole number to 4:3 of it (halves up), at least 1 and inside the area.
TEST(FitFourByThree, EverySizeIsTheNearestFourByThreeCentred) {
  int failures = 0;
  for (int width = 0; width <= 2400 && failures < 10; ++width) {
    for (int height = 0; height <= 2400 && failures < 10; ++height) {
      const Rect fit = FitFourByThree(width, height);
      bool good;
      if (width == 0 || height == 0) {
        if (fit == Rect{0, 0, 0, 0}) continue;
        good = false;
      } else if (width * 3 > height * 4) {  // wider than 4:3: the height fills
        const int error = 3 * fit.width - 4 * height;  // 3 x (width - 4/3 height)
        good = fit.height == height && (std::abs(error) <= 1 || fit.width == 1);
      } else {
        const int error = 4 * fit.height - 3 * width;  // 4 x (height - 3/4 width)
        good = fit.width == width && ((error > -2 && error <= 2) || fit.height == 1);
      }
      good = good && fit.width <= width && fit.height <= height && fit.x == (width - fit.width) / 2 &&
             fit.y == (height - fit.height) / 2;
      if (!good) {
        ++failures;
        ADD_FAILURE() << width << "x" << height << " gives " << fit.x << "," << fit.y << " " << fit.width << "x"
                      << fit.height;
      }
    }
  }
}

TEST(FitFourByThreeCells, CentresTheLargestFourByThreeAreaInWholeCells) {
  struct Case {
    int columns, rows;
    Rect expected;
  };
  const Case cases[] = {
      {80, 24, {8, 0, 64, 24}},
      {100, 40, {0, 1, 100, 38}},
      {200, 60, {20, 0, 160, 60}},
      {200, 61, {19, 0, 162, 61}},  // the window's rule on 200 x 122 pixels gives 163 wide
      {1, 1, {0, 0, 1, 0}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFourByThreeCells(c.columns, c.rows), c.expected) << c.columns << "x" << c.rows;
  }
}

// Every grid up to 1000 x 500 cells: centred, the most columns within 8/3 of the rows, and the
// rows nearest to 3/8 of the columns (halves up) within the grid.
TEST(FitFourByThreeCells, EveryGridIsTheWidestWithinFourByThreeCentred) {
  int failures = 0;
  for (int columns = 0; columns <= 1000 && failures < 10; ++columns) {
    for (int rows = 0; rows <= 500 && failures < 10; ++rows) {
      const Rect fit = FitFourByThreeCells(columns, rows);
      const int error = 8 * fit.height - 3 * fit.width;  // 8 x (rows - 3/8 columns)
      const bool good = fit.width <= columns && 3 * fit.width <= 8 * rows &&
                        (fit.width == columns || 3 * (fit.width + 1) > 8 * rows) && fit.height <= rows &&
                        ((error > -4 && error <= 4) || (fit.height == rows && error < 0)) &&
                        fit.x == (columns - fit.width) / 2 && fit.y == (rows - fit.height) / 2;
      if (!good) {
        ++failures;
        ADD_FAILURE() << columns << "x" << rows << " gives " << fit.x << "," << fit.y << " " << fit.width << "x"
                      << fit.height;
      }
    }
  }
}

TEST(RecordingRows, FiveRowsBecomeSix) {
  const int expected[] = {0, 0, 1, 2, 3, 4, 5, 5, 6};
  for (int row = 0; row < 9; ++row) EXPECT_EQ(SourceRow(row), expected[row]);
  EXPECT_EQ(SourceRow(239), 199);
  // Every picture row is shown by one or two recording rows in order, from FirstRecordingRow on.
  for (int row = 0; row < kScreenHeight; ++row) {
    const int first = FirstRecordingRow(row), next = FirstRecordingRow(row + 1);
    EXPECT_TRUE(next - first == 1 || next - first == 2) << row;
    for (int r = first; r < next; ++r) EXPECT_EQ(SourceRow(r), row) << r;
  }
  EXPECT_EQ(FirstRecordingRow(0), 0);
  EXPECT_EQ(FirstRecordingRow(kScreenHeight), kRecordingHeight);
}

}  // namespace
