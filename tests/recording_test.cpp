#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>

#include <unistd.h>

#include "plasma/plasma.h"
#include "trails/trails.h"
#include "outputs/gif_recorder.h"
#include "support/adapter.h"
#include "support/gif_reader.h"

namespace {

class RecordingTest : public ::testing::Test {
 protected:
  // ctest runs each case as a process of its own, side by side: one file each.
  void SetUp() override {
    // The process id keeps apart the suites (release, sanitizer, software) run side by side.
    path_ = testing::TempDir() + "recording_test_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".gif";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Records pictures shown at the given times (ms), each changing one pixel (or the
  // palette where asked), and ends at endMs.
  Decoded Record(const std::vector<std::pair<double, bool>>& shows, double endMs) {
    std::string error;
    auto file = OutputFile::Open(path_, &error);
    GifRecorder recorder(*file);
    std::vector<uint8_t> pixels(kScreenPixels);
    Picture picture{pixels.data(), {}, kWholeScreen, true};
    picture.palette[5] = {255, 255, 255};  // the changed pixels show
    for (size_t i = 0; i < shows.size(); ++i) {
      pixels[100 * 320 + i] = 5;
      if (shows[i].second) picture.palette[0].red = static_cast<uint8_t>(i + 1);
      if (i > 0) picture.changedPixels = {static_cast<int>(i), 100, 1, 1};
      picture.paletteChanged = i == 0 || shows[i].second;
      recorder.Add(static_cast<Ticks>(shows[i].first * kTicksPerMs), picture);
    }
    EXPECT_TRUE(recorder.Finish(static_cast<Ticks>(endMs * kTicksPerMs)));
    return Decode(path_);
  }

  // Runs the effect with its pictures recorded into path_; *shown gets what it showed.
  void RecordRun(LoopControl loop, const std::function<void(Vga&)>& effect, std::vector<ShownPicture>* shown = nullptr) {
    std::string error;
    auto file = OutputFile::Open(path_, &error);
    GifRecorder recorder(*file);
    SimulatedClock clock;
    TestAdapter adapter(clock, loop, nullptr, &recorder);
    adapter.Run(effect);
    ASSERT_TRUE(recorder.Finish(clock.Now()));
    if (shown != nullptr) *shown = std::move(adapter.backend.shown);
  }

  std::string path_;
};

TEST_F(RecordingTest, DelaysAddUpToTheCoveredTimeAndShortChangesWait) {
  // Shown at 0, 10 (too soon: waits), 30, 45 (waits), 100; ends at 1000.
  const Decoded gif = Record({{0, false}, {10, false}, {30, false}, {45, false}, {100, false}}, 1000);
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 240);
  EXPECT_TRUE(gif.loopsForever);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[0].delay, 3);   // 0 to 30 ms
  EXPECT_EQ(gif.frames[1].delay, 7);   // 30 to 100 ms
  EXPECT_EQ(gif.frames[2].delay, 90);  // 100 ms to the end
  EXPECT_EQ(gif.TotalDelay(), 100);
  // Unchanged palette: only the changed pixels, rows stretched 5 to 6.
  EXPECT_EQ(gif.frames[0].rect, (Rect{0, 0, 320, 240}));
  EXPECT_EQ(gif.frames[1].rect, (Rect{1, 120, 2, 2}));  // pixels 1 and 2 of row 100, which rows 120 and 121 repeat
  EXPECT_EQ(gif.frames[2].rect, (Rect{3, 120, 2, 2}));
}

TEST_F(RecordingTest, RoundsHalfUpFromTheStartAndDropsAShortLastFrame) {
  // 25 ms rounds half up to 3 cs; the last frame, 60 to 69.9 ms, lasts 1 cs and is dropped.
  const Decoded gif = Record({{0, false}, {25, false}, {60, false}}, 69.9);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_EQ(gif.frames[0].delay, 3);
  EXPECT_EQ(gif.frames[1].delay, 3);  // 25 ms (3 cs) to 60 ms (6 cs)
}

TEST_F(RecordingTest, APaletteChangeStoresTheWholePictureWithItsColours) {
  const Decoded gif = Record({{0, false}, {50, true}, {100, false}}, 200);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_FALSE(gif.frames[0].localColours);  // the first palette is the global one
  EXPECT_TRUE(gif.frames[1].localColours);
  EXPECT_EQ(gif.frames[1].rect, (Rect{0, 0, 320, 240}));
  EXPECT_TRUE(gif.frames[2].localColours);  // still not the global palette
  EXPECT_EQ(gif.frames[2].rect, (Rect{2, 120, 1, 2}));
}

// A palette change in a picture that waited for the next frame is that frame's, though the
// picture that begins the frame changed only pixels.
TEST_F(RecordingTest, APaletteChangeThatWaitedIsStoredWithTheNextFrame) {
  const Decoded gif = Record({{0, false}, {50, false}, {60, true}, {100, false}}, 200);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[1].rect, (Rect{1, 120, 1, 2}));
  EXPECT_TRUE(gif.frames[2].localColours);
  EXPECT_EQ(gif.frames[2].rect, (Rect{0, 0, 320, 240}));
  const std::vector<std::vector<Rgb8>> shown = ShownFrames(path_);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2][0], (Rgb8{3, 0, 0}));  // palette entry 0 as the picture at 60 ms left it
}

// A palette written and written back between two frames leaves the next frame's colours as
// they were: it stores only the pixels that changed.
TEST_F(RecordingTest, APaletteWrittenBackBetweenFramesStoresOnlyTheChanges) {
  std::string error;
  auto file = OutputFile::Open(path_, &error);
  GifRecorder recorder(*file);
  std::vector<uint8_t> pixels(kScreenPixels);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  picture.palette[5] = {255, 255, 255};
  recorder.Add(0, picture);
  picture.changedPixels = {};
  picture.palette[0] = {9, 9, 9};
  recorder.Add(10 * kTicksPerMs, picture);  // waits for the next frame
  picture.palette[0] = {};
  recorder.Add(15 * kTicksPerMs, picture);  // written back: waits too
  pixels[100 * kScreenWidth + 7] = 5;
  picture.changedPixels = {7, 100, 1, 1};
  picture.paletteChanged = false;
  recorder.Add(50 * kTicksPerMs, picture);
  ASSERT_TRUE(recorder.Finish(100 * kTicksPerMs));
  const Decoded gif = Decode(path_);
  ASSERT_EQ(gif.frames.size(), 2u);
  EXPECT_FALSE(gif.frames[1].localColours);
  EXPECT_EQ(gif.frames[1].rect, (Rect{7, 120, 1, 2}));
}

TEST_F(RecordingTest, AFrameStoresOnlyTheColoursThatChanged) {
  std::string error;
  auto file = OutputFile::Open(path_, &error);
  GifRecorder recorder(*file);
  std::vector<uint8_t> pixels(kScreenPixels);
  Picture picture{pixels.data(), {}, kWholeScreen, true};
  // Three colours: black (0 and most others), white (5 and 7), red (6).
  picture.palette[5] = picture.palette[7] = {255, 255, 255};
  picture.palette[6] = {255, 0, 0};
  uint8_t* row = pixels.data() + 100 * kScreenWidth;  // shown in recording rows 120 and 121
  recorder.Add(0, picture);
  picture.paletteChanged = false;  // from here on only pixels of row 100 change
  picture.changedPixels = {0, 100, kScreenWidth, 1};
  std::fill(row + 10, row + 31, 5);
  recorder.Add(50 * kTicksPerMs, picture);
  row[10] = row[20] = 6;
  row[30] = 7;  // white for white: no change a viewer sees
  recorder.Add(100 * kTicksPerMs, picture);
  row[12] = 7;  // white for white again, and nothing else
  recorder.Add(150 * kTicksPerMs, picture);
  ASSERT_TRUE(recorder.Finish(200 * kTicksPerMs));

  const Decoded gif = Decode(path_);
  EXPECT_EQ(gif.globalColours, 4);  // the smallest table for the three colours
  ASSERT_EQ(gif.frames.size(), 4u);
  EXPECT_EQ(gif.frames[0].transparent, -1);  // the first frame covers the screen
  EXPECT_EQ(gif.frames[1].rect, (Rect{10, 120, 21, 2}));
  // Red where it changed, the rest transparent: the codes of one colour and of nothing.
  const DecodedFrame& changed = gif.frames[2];
  EXPECT_EQ(changed.rect, (Rect{10, 120, 11, 2}));
  ASSERT_NE(changed.transparent, -1);
  ASSERT_EQ(changed.indices.size(), 22u);
  for (size_t i = 0; i < changed.indices.size(); ++i) {
    const bool red = i % 11 == 0 || i % 11 == 10;
    EXPECT_EQ(changed.indices[i] == changed.transparent, !red) << i;
  }
  EXPECT_NE(changed.indices[0], changed.transparent);
  // Nothing a viewer sees changed: one transparent pixel carries the delay.
  EXPECT_EQ(gif.frames[3].rect, (Rect{0, 0, 1, 2}));
  EXPECT_EQ(gif.frames[3].indices, std::vector<uint8_t>(2, static_cast<uint8_t>(gif.frames[3].transparent)));
  const std::vector<std::vector<Rgb8>> shown = ShownFrames(path_);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[3] == shown[2]);
  EXPECT_EQ(shown[2][120 * kScreenWidth + 10], (Rgb8{255, 0, 0}));
  EXPECT_EQ(shown[2][121 * kScreenWidth + 15], (Rgb8{255, 255, 255}));
  EXPECT_EQ(shown[2][120 * kScreenWidth + 30], (Rgb8{255, 255, 255}));
}

TEST_F(RecordingTest, PlasmaCycleHasOneFramePerPaletteAtItsPace) {
  RecordRun({.steps = 128}, [](Vga& vga) { RunPlasma(vga); });
  const Decoded gif = Decode(path_);
  EXPECT_EQ(gif.frames.size(), 128u);  // the dark field, then palettes 0 to 126
  EXPECT_EQ(gif.TotalDelay(), 731);
  EXPECT_LT(std::filesystem::file_size(path_), 4u << 20);
}

TEST_F(RecordingTest, TrailsFramesStoreLittleMoreThanTheChangedPixels) {
  RecordRun({.steps = 10001, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 1); });
  // 140 frames; the whole changed rectangles with their own codes took 288 905 bytes.
  EXPECT_LT(std::filesystem::file_size(path_), 149'000u);
}

TEST_F(RecordingTest, EveryFrameShowsThePictureOfItsTimeExactly) {
  struct Run {
    std::string name;
    LoopControl loop;
    std::function<void(Vga&)> effect;
  };
  // Plasma: a whole picture with colours of its own each frame; trails: changed rectangles
  // under the first palette, presented faster than frames are taken, then a new picture
  // whose changed rectangles carry colours of their own.
  const Run runs[] = {{"plasma", {.steps = 6}, [](Vga& vga) { RunPlasma(vga); }},
                      {"trails", {.steps = 500, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 99); }},
                      {"trails, a second picture", {.steps = 10400, .passesPerSecond = 2500},
                       [](Vga& vga) { RunTrails(vga, 99); }}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<ShownPicture> shown;
    RecordRun(run.loop, run.effect, &shown);
    // A frame starts with each picture shown at least 20 ms after the last frame began.
    std::vector<const ShownPicture*> framed;
    for (const ShownPicture& picture : shown)
      if (framed.empty() || picture.time - framed.back()->time >= kMinFrameGap) framed.push_back(&picture);
    const std::vector<std::vector<Rgb8>> frames = ShownFrames(path_);
    ASSERT_GE(frames.size(), 5u);
    ASSERT_LE(frames.size(), framed.size() + 1);  // the last picture may make a frame at the end
    for (size_t i = 0; i < frames.size(); ++i) {
      const ShownPicture& expected = i < framed.size() ? *framed[i] : shown.back();
      EXPECT_TRUE(frames[i] == AsRecorded(expected)) << "frame " << i;
    }
  }
}

}  // namespace
