// What every display shares about pictures: rectangles, the box of changed pixels, merging a
// picture that was skipped, and passing calls on to another display.
#include <gtest/gtest.h>

#include <vector>

#include "adapter/backend.h"
#include "support/recording_backend.h"

namespace {

TEST(Union, HoldsBothAndAnEmptyOneAddsNothing) {
  struct Case {
    Rect a, b, expected;
  };
  // An empty rectangle has to be recognised in either position: plain minimum and maximum edges
  // would stretch {5, 6, 7, 8} to {0, 0, 12, 14} by taking in the origin.
  const Case cases[] = {
      {{0, 0, 0, 0}, {5, 6, 7, 8}, {5, 6, 7, 8}},
      {{5, 6, 7, 8}, {0, 0, 0, 0}, {5, 6, 7, 8}},
      {{100, 100, 0, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}},  // no width: empty, wherever it is
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}},
      {{300, 190, 20, 10}, {0, 0, 1, 1}, {0, 0, 320, 200}},
      {{2, 3, 4, 5}, {2, 3, 4, 5}, {2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Union(c.a, c.b), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
  }
}

TEST(ChangedBox, BoundsThePixelsThatDiffer) {
  struct Case {
    const char* name;
    std::vector<int> changed;  // pixel offsets
    Rect expected;
  };
  // An offset is y * kScreenWidth + x, and both ends count: columns 10 to 20 of row 5 make a width
  // of 11. The two corners are top right and bottom left, so the box needs the extremes of x and y
  // separately, not just the first and last differing offset.
  const Case cases[] = {
      {"none", {}, {0, 0, 0, 0}},
      {"the first pixel", {0}, {0, 0, 1, 1}},
      {"the last pixel", {kScreenPixels - 1}, {319, 199, 1, 1}},
      {"two corners", {kScreenWidth - 1, (kScreenHeight - 1) * kScreenWidth}, kWholeScreen},
      {"one row", {5 * kScreenWidth + 10, 5 * kScreenWidth + 20}, {10, 5, 11, 1}},
  };
  for (const Case& c : cases) {
    // Both start as zeros for each case, so exactly the listed offsets differ.
    std::vector<uint8_t> before(kScreenPixels), now(kScreenPixels);
    for (int offset : c.changed) now[offset] = 1;
    EXPECT_EQ(ChangedBox(now.data(), before.data()), c.expected) << c.name;
  }
}

TEST(ChangedBox, PixelsThatShowTheSameAreNoChange) {
  std::vector<uint8_t> before(kScreenPixels), now(kScreenPixels);
  // Compared by index alone, this pixel would widen the box to {4, 3, 6, 5}.
  now[3 * kScreenWidth + 4] = 2;  // index 2 looks like 0
  now[7 * kScreenWidth + 9] = 1;
  const auto sameColour = [](uint8_t a, uint8_t b) { return a % 2 == b % 2; };
  EXPECT_EQ(ChangedBox(now.data(), before.data(), sameColour), (Rect{9, 7, 1, 1}));
  now[7 * kScreenWidth + 9] = 0;
  EXPECT_TRUE(ChangedBox(now.data(), before.data(), sameColour).Empty());
}

TEST(AfterSkipped, KeepsTheChangesOfBoth) {
  std::vector<uint8_t> pixels(kScreenPixels);
  Picture skipped{pixels.data(), {}, {1, 1, 2, 2}, true};
  Picture next{pixels.data(), {}, {10, 10, 1, 1}, false};
  next.palette[4] = {1, 2, 3};
  next.stamp = 99;
  const Picture merged = AfterSkipped(skipped, next);
  // The right and bottom edges are at 10 + 1 = 11, so from 1 the box spans 10 each way.
  EXPECT_EQ(merged.changedPixels, (Rect{1, 1, 10, 10}));
  EXPECT_TRUE(merged.paletteChanged);  // the skipped picture's palette change is not lost
  // Only the newer picture set this entry, so the merged palette must be the newer one.
  EXPECT_EQ(merged.palette[4], (Rgb8{1, 2, 3}));
  EXPECT_EQ(merged.stamp, 99);
  // With neither flag set the merged one must be clear too, which rules out a merge that always
  // reports a palette change.
  skipped.paletteChanged = false;
  EXPECT_FALSE(AfterSkipped(skipped, next).paletteChanged);
}

TEST(ForwardingBackend, PassesEveryCallOn) {
  SimulatedClock clock;
  RecordingBackend display(clock);
  ForwardingBackend forwarding(display);
  std::vector<uint8_t> pixels(kScreenPixels);
  forwarding.Present(Picture{pixels.data(), {}, kWholeScreen, true});
  display.keyFromPoll = 1;
  EXPECT_TRUE(forwarding.PollKeystroke());
  // Changed through the wrapped display, so the wrapper must ask it rather than answer by itself.
  display.showing = false;
  EXPECT_FALSE(forwarding.Showing());
  forwarding.Close();
  // Exact counts catch a call passed on twice as well as one dropped.
  EXPECT_EQ(display.shown.size(), 1u);
  EXPECT_EQ(display.polls, 1u);
  EXPECT_EQ(display.closes, 1);
}

}  // namespace
