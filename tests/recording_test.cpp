#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdio>
#include <filesystem>
#include <numeric>

#include "plasma/plasma.h"
#include "screen/recording/gif_recorder.h"
#include "support/recording_backend.h"

namespace {

// A decoded recording: per frame its delay, rectangle and whether it has its own colours.
struct DecodedFrame {
  int delay;
  Rect rect;
  bool localColours;
};

struct Decoded {
  int width = 0, height = 0;
  bool loopsForever = false;
  std::vector<DecodedFrame> frames;
  int TotalDelay() const {
    return std::accumulate(frames.begin(), frames.end(), 0, [](int sum, const DecodedFrame& f) { return sum + f.delay; });
  }
};

Decoded Decode(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  Decoded decoded;
  if (gif == nullptr) return decoded;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  decoded.width = gif->SWidth;
  decoded.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    decoded.frames.push_back({control.DelayTime,
                              {image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width, image.ImageDesc.Height},
                              image.ImageDesc.ColorMap != nullptr});
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        decoded.loopsForever = image.ExtensionBlocks[e + 1].Bytes[1] == 0 && image.ExtensionBlocks[e + 1].Bytes[2] == 0;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return decoded;
}

class RecordingTest : public ::testing::Test {
 protected:
  // ctest runs each case as a process of its own, side by side: one file each.
  void SetUp() override {
    path_ = testing::TempDir() + "recording_test_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".gif";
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
    for (size_t i = 0; i < shows.size(); ++i) {
      pixels[100 * 320 + i] = 5;
      if (shows[i].second) picture.palette[0].red = static_cast<uint8_t>(i + 1);
      recorder.Add(static_cast<Ticks>(shows[i].first * kTicksPerMs), picture);
    }
    EXPECT_TRUE(recorder.Finish(static_cast<Ticks>(endMs * kTicksPerMs)));
    return Decode(path_);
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

TEST_F(RecordingTest, PlasmaCycleHasOneFramePerPaletteAtItsPace) {
  std::string error;
  auto file = OutputFile::Open(path_, &error);
  SimulatedClock clock;
  RecordingBackend display(clock);
  GifRecorder recorder(*file);
  RecordingTee tee(display, clock, recorder);
  Vga vga(clock, tee, {.steps = 128});
  try {
    RunPlasma(vga);
  } catch (const SignedOff&) {
  }
  ASSERT_TRUE(recorder.Finish(clock.Now()));
  const Decoded gif = Decode(path_);
  EXPECT_EQ(gif.frames.size(), 128u);  // the dark field, then palettes 0 to 126
  EXPECT_EQ(gif.TotalDelay(), 731);
  EXPECT_LT(std::filesystem::file_size(path_), 4u << 20);
}

TEST(RecordingRows, FiveRowsBecomeSix) {
  const int expected[] = {0, 0, 1, 2, 3, 4, 5, 5, 6};
  for (int row = 0; row < 9; ++row) EXPECT_EQ(SourceRow(row), expected[row]);
  EXPECT_EQ(SourceRow(239), 199);
}

}  // namespace
