#include <gtest/gtest.h>

#include <cstdlib>

#include "adapter/monitor_fit.h"

namespace {

using FitRule = Rect (*)(int, int);

// The terminal's rule where it reports no pixel size: cells one wide and two tall.
Rect FitCells(int columns, int rows) { return FitFourByThreeCells(columns, rows); }

TEST(MonitorFit, WindowAndTerminalOnKnownSizes) {
  struct Case {
    const char* display;
    FitRule fit;
    int width, height;  // pixels of a window, cells of a terminal
    Rect expected;
  };
  const Case cases[] = {
      {"window", FitFourByThree, 960, 720, {0, 0, 960, 720}},
      {"window", FitFourByThree, 320, 240, {0, 0, 320, 240}},
      {"window", FitFourByThree, 1200, 600, {200, 0, 800, 600}},
      {"window", FitFourByThree, 1920, 1080, {240, 0, 1440, 1080}},
      {"window", FitFourByThree, 800, 1000, {0, 200, 800, 600}},
      {"window", FitFourByThree, 1001, 750, {0, 0, 1000, 750}},
      // a 960 x 720 point window on a display at 2 pixels a point
      {"window", FitFourByThree, 1920, 1440, {0, 0, 1920, 1440}},
      {"window", FitFourByThree, 3840, 2160, {480, 0, 2880, 2160}},
      {"window", FitFourByThree, 1, 1, {0, 0, 1, 1}},
      {"window", FitFourByThree, 0, 0, {0, 0, 0, 0}},  // minimised
      {"terminal", FitCells, 80, 24, {8, 0, 64, 24}},
      {"terminal", FitCells, 100, 40, {0, 1, 100, 38}},
      {"terminal", FitCells, 200, 60, {20, 0, 160, 60}},
      // the window's rule on 200 x 122 pixels gives 163 wide
      {"terminal", FitCells, 200, 61, {19, 0, 162, 61}},
      {"terminal", FitCells, 1, 1, {0, 0, 1, 0}},
      {"terminal", FitCells, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fit(c.width, c.height), c.expected) << c.display << " " << c.width << "x" << c.height;
  }
}

// Checks that every area up to maxWidth x maxHeight gets a centred fit for which
// good(width, height, fit) holds, and an empty area an empty one; reports the first ten that fail.
template <typename Good>
void ExpectEverySize(FitRule rule, int maxWidth, int maxHeight, Good good) {
  int failures = 0;
  for (int width = 0; width <= maxWidth && failures < 10; ++width) {
    for (int height = 0; height <= maxHeight && failures < 10; ++height) {
      const Rect fit = rule(width, height);
      const bool centred = fit.x == (width - fit.width) / 2 && fit.y == (height - fit.height) / 2;
      const bool empty = width == 0 || height == 0;
      if (empty ? fit.Empty() : centred && good(width, height, fit)) continue;
      ++failures;
      ADD_FAILURE() << width << "x" << height << " gives " << fit.x << "," << fit.y << " " << fit.width << "x"
                    << fit.height;
    }
  }
}

// Every window up to 2400 x 2400: one side filling the area, the other the nearest whole
// number to 4:3 of it (halves up), at least 1 and inside the area.
TEST(MonitorFit, EveryWindowIsTheNearestFourByThree) {
  ExpectEverySize(FitFourByThree, 2400, 2400, [](int width, int height, Rect fit) {
    if (fit.width > width || fit.height > height) return false;
    if (width * 3 > height * 4) {  // wider than 4:3: the height fills
      const int error = 3 * fit.width - 4 * height;  // 3 x (width - 4/3 height)
      return fit.height == height && (std::abs(error) <= 1 || fit.width == 1);
    }
    const int error = 4 * fit.height - 3 * width;  // 4 x (height - 3/4 width)
    return fit.width == width && ((error > -2 && error <= 2) || fit.height == 1);
  });
}

// Every terminal up to 1000 x 500 cells: the most columns within 8/3 of the rows, and the rows
// nearest to 3/8 of the columns (halves up) within the grid.
TEST(MonitorFit, EveryTerminalIsTheWidestWithinFourByThree) {
  ExpectEverySize(FitCells, 1000, 500, [](int columns, int rows, Rect fit) {
    const int error = 8 * fit.height - 3 * fit.width;  // 8 x (rows - 3/8 columns)
    return fit.width <= columns && 3 * fit.width <= 8 * rows &&
           (fit.width == columns || 3 * (fit.width + 1) > 8 * rows) && fit.height <= rows &&
           ((error > -4 && error <= 4) || (fit.height == rows && error < 0));
  });
}

// Where the terminal reports its size in pixels, the picture is 4:3 in pixels, within 3 % for
// a picture of 17 rows or more, whatever the cells' shape: a table of terminals as they report
// themselves, then grids of up to 300 rows and 400 columns in each of those cell shapes.
TEST(MonitorFit, TerminalPictureIsFourByThreeInPixels) {
  struct Case {
    const char* terminal;
    int columns, rows, pixelWidth, pixelHeight;
    Rect expected;
  };
  const Case cases[] = {
      {"Alacritty 166 x 43, cells 6 x 16", 166, 43, 996, 688, {7, 0, 152, 43}},
      {"kitty 200 x 60, cells 9 x 20", 200, 60, 1800, 1200, {11, 0, 177, 60}},
      {"square cells", 100, 60, 800, 480, {10, 0, 80, 60}},
      {"square cells, narrow", 60, 60, 480, 480, {0, 7, 60, 45}},
      {"1:2 cells as without pixels", 200, 60, 1200, 720, {20, 0, 160, 60}},
      {"pixels unknown", 200, 60, 0, 0, {20, 0, 160, 60}},
      {"one side unknown", 200, 60, 1200, 0, {20, 0, 160, 60}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitFourByThreeCells(c.columns, c.rows, c.pixelWidth, c.pixelHeight), c.expected) << c.terminal;
  }
  const std::pair<int, int> cellShapes[] = {{6, 16}, {9, 20}, {8, 8}, {7, 14}, {10, 17}, {12, 31}};
  int failures = 0;
  for (const auto& [cellWidth, cellHeight] : cellShapes) {
    for (int rows = 1; rows <= 300 && failures < 10; rows += 2) {
      for (int columns = 1; columns <= 400 && failures < 10; columns += 3) {
        const Rect fit = FitFourByThreeCells(columns, rows, columns * cellWidth, rows * cellHeight);
        const double ratio = double(fit.width * cellWidth) / (fit.height * cellHeight);
        // As wide as the grid, or as tall as it with one more column too wide for it.
        const bool fills = fit.width == columns || (fit.height == rows && 3 * (fit.width + 1) * cellWidth > 4 * rows * cellHeight);
        const bool fourByThree = fit.height < 17 || std::abs(ratio / (4.0 / 3) - 1) <= 0.03;
        if (fourByThree && fills && fit.width <= columns && fit.height <= rows) continue;
        ++failures;
        ADD_FAILURE() << cellWidth << "x" << cellHeight << " cells, " << columns << "x" << rows << ": " << fit.width
                      << "x" << fit.height << " ratio " << ratio;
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
