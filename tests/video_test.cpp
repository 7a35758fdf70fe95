// WebM, MP4 and WebP recordings read back with decoders other than their encoders: FFmpeg's
// own VP9 and H.264 decoders and libwebp's animation decoder, against the GIF of the same run.
#include <gtest/gtest.h>

#include <webp/demux.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "outputs/gif_recorder.h"
#include "outputs/open_recorder.h"
#include "plasma/plasma.h"
#include "main/programs.h"
#include "shell/options.h"
#include "support/adapter.h"
#include "support/gif_reader.h"
#include "support/video_decoder.h"
#include "trails/trails.h"

namespace {

// One effect with the limits of its main loop; the tests replay it through PicturesOfRun and hand
// the same pictures to several recorders.
struct EffectRun {
  std::string name;
  LoopControl loop;
  std::function<void(Vga&)> effect;
};

// Plasma: a new palette every frame; trails: changed rectangles, then a second picture.
const EffectRun kRuns[] = {{"plasma", {.steps = 12}, [](Vga& vga) { RunPlasma(vga); }},
                     {"trails", {.steps = 2000, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 99); }}};

std::vector<uint8_t> Bytes(const std::string& path) {
  // Binary mode and istreambuf_iterator keep the bytes as they are, whitespace included. A file
  // that can't be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class VideoTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so the files don't pile up. A path that was handed out
  // but not written makes remove fail, which is ignored.
  void TearDown() override {
    for (const std::string& path : written_) std::remove(path.c_str());
  }

  // A file for this test with the given ending; removed at the end.
  std::string Path(const std::string& ending) {
    // The process id keeps parallel test processes apart, and the count of earlier paths keeps two
    // files with the same ending apart within one test: the first name ends in _0, the next in _1.
    written_.push_back(testing::TempDir() + "video_test_" + std::to_string(getpid()) + "_" +
                       testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                       std::to_string(written_.size()) + ending);
    return written_.back();
  }

  // Records the pictures into path in the format its name says, at scale, leaving out the first
  // skip frames.
  static void Record(const std::vector<ShownPicture>& shown, const std::string& path, int scale, int64_t skip = 0) {
    // An ASSERT that fails in here leaves this function alone, and the calling test goes on with
    // whatever file there is. The list of pictures must not be empty, since its last entry sets
    // the end time.
    std::string error;
    auto file = OutputFile::Open(path, &error);
    ASSERT_NE(file, nullptr) << error;
    const RecordingFormat format = RecordingFormatOf(path);
    ASSERT_EQ(RecordingProblem(format, scale), "");
    auto recorder = OpenRecorder(format, scale, skip, *file, &error, VIDEO_MODULE);
    ASSERT_NE(recorder, nullptr) << error;
    for (const ShownPicture& picture : shown) recorder->Add(picture.time, picture.AsPicture());
    // The last picture has no successor to end it, so the end is set three frame gaps after its
    // start. TimelineFrames uses the same end; with another one the two could differ in their last
    // frames.
    ASSERT_TRUE(recorder->Finish(shown.back().time + 3 * kMinFrameGap));
  }

  std::vector<std::string> written_;
};

// The start of each GIF frame in ms, and the end of the last.
std::vector<int64_t> FrameStarts(const Decoded& gif) {
  // GIF delays are in hundredths of a second, hence the factor 10. Delays of 3 and 5 give 0, 30,
  // 80: one entry more than there are frames, with the end of frame i at i + 1.
  std::vector<int64_t> starts{0};
  for (const DecodedFrame& frame : gif.frames) starts.push_back(starts.back() + frame.delay * 10);
  return starts;
}

// The GIF's frames of the run as exact pictures, to measure the video against.
std::vector<StoredPicture> TimelineFrames(const std::vector<ShownPicture>& shown) {
  std::vector<StoredPicture> frames;
  // The timeline hands over its frames through this callback during Add and Finish, so the vector
  // is complete only after Finish.
  FrameTimeline timeline([&frames](const TimedFrame& frame) { frames.push_back(frame.picture); });
  for (const ShownPicture& picture : shown) timeline.Add(picture.time, picture.AsPicture());
  timeline.Finish(shown.back().time + 3 * kMinFrameGap);
  return frames;
}

TEST_F(VideoTest, VideosHaveTheGifsFramesAndTimesAndKeepTheirLuma) {
  const struct {
    const char* ending;
    const char* decoder;
  } formats[] = {{".webm", "vp9"}, {".mp4", "h264"}};
  for (const EffectRun& run : kRuns) {
    // The effect runs once and its pictures feed all three recordings, so a difference between
    // them comes from the recording and not from the run.
    const std::vector<ShownPicture> shown = PicturesOfRun(run.loop, run.effect);
    const std::string gifPath = Path(".gif");
    Record(shown, gifPath, 1);
    const Decoded gif = Decode(gifPath);
    const std::vector<int64_t> starts = FrameStarts(gif);
    const std::vector<StoredPicture> exact = TimelineFrames(shown);
    // From here on, index i means the same frame in the GIF, in the exact pictures and in the
    // video.
    ASSERT_EQ(exact.size(), gif.frames.size());
    for (const auto& format : formats) {
      SCOPED_TRACE(run.name + ", " + format.ending);
      const std::string path = Path(format.ending);
      // Scale 3 turns 320x240 into the 960x720 expected below.
      Record(shown, path, 3);
      const DecodedVideo video = DecodeVideo(path);
      EXPECT_EQ(video.codec, format.decoder);
      EXPECT_EQ(video.width, 960);
      EXPECT_EQ(video.height, 720);
      EXPECT_EQ(video.duration, starts.back());
      // This has to stop the test on a mismatch, because the loop indexes starts and exact by the
      // video's frame number.
      ASSERT_EQ(video.frames.size(), gif.frames.size());
      for (size_t i = 0; i < video.frames.size(); ++i) {
        EXPECT_EQ(video.frames[i].start, starts[i]) << "frame " << i;
        // The decoded video need not match pixel for pixel, so its brightness is measured against
        // the exact picture enlarged by the same scale; 38 dB is the lowest ratio accepted.
        EXPECT_GE(LumaPsnr(video.frames[i].luma, ExactLuma(exact[i], 3)), 38.0) << "frame " << i;
      }
    }
  }
}

// A WebP animation as libwebp's decoder shows it: each frame's canvas and when it ends (ms).
struct DecodedWebp {
  // The -1 stands for a file that was not decoded, since 0 is a real loop count in WebP and means
  // endless repetition.
  int width = 0, height = 0, loops = -1;
  std::vector<std::vector<uint8_t>> canvases;  // RGBA
  std::vector<int> ends;
};

DecodedWebp DecodeWebp(const std::vector<uint8_t>& bytes) {
  DecodedWebp decoded;
  // This only points at the caller's bytes, which must stay alive until the decoder is deleted.
  const WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  // The result then has no frames and a size of 0, which the caller's checks report.
  if (decoder == nullptr) return decoded;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  decoded.width = static_cast<int>(info.canvas_width);
  decoded.height = static_cast<int>(info.canvas_height);
  decoded.loops = static_cast<int>(info.loop_count);
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    uint8_t* canvas = nullptr;
    int end = 0;
    // A frame that fails to decode ends the list early, and the caller notices from the number of
    // frames.
    if (!WebPAnimDecoderGetNext(decoder, &canvas, &end)) break;
    // The canvas belongs to the decoder and is overwritten by the next frame, so its pixels are
    // copied, four bytes for each.
    decoded.canvases.emplace_back(canvas, canvas + 4 * decoded.width * decoded.height);
    decoded.ends.push_back(end);
  }
  WebPAnimDecoderDelete(decoder);
  return decoded;
}

// The WebP's frames are the GIF's, frame for frame: the same pixels (scaled up by whole
// squares) and the same ends.
TEST_F(VideoTest, WebpFramesAreTheGifsPixelsAndTimes) {
  for (const EffectRun& run : kRuns) {
    const std::vector<ShownPicture> shown = PicturesOfRun(run.loop, run.effect);
    const std::string gifPath = Path(".gif");
    Record(shown, gifPath, 1);
    const std::vector<std::vector<Rgb8>> gifFrames = ShownFrames(gifPath);
    const std::vector<int64_t> starts = FrameStarts(Decode(gifPath));
    for (const int scale : {1, 2}) {
      SCOPED_TRACE(run.name + " at " + std::to_string(scale) + "x");
      const std::string path = Path(".webp");
      Record(shown, path, scale);
      const DecodedWebp webp = DecodeWebp(Bytes(path));
      EXPECT_EQ(webp.width, 320 * scale);
      EXPECT_EQ(webp.height, 240 * scale);
      EXPECT_EQ(webp.loops, 0);
      ASSERT_EQ(webp.ends.size(), gifFrames.size());
      // Skipping the first start leaves the frame ends: starts of 0, 30, 80 are compared as 30,
      // 80.
      EXPECT_TRUE(std::equal(webp.ends.begin(), webp.ends.end(), starts.begin() + 1));
      for (size_t i = 0; i < gifFrames.size(); ++i) {
        int wrong = 0;
        for (int y = 0; y < webp.height; ++y) {
          for (int x = 0; x < webp.width; ++x) {
            // Whole-number division leads each enlarged pixel back to its source: at scale 2,
            // columns 6 and 7 both come from column 3.
            const Rgb8 want = gifFrames[i][(y / scale) * kScreenWidth + x / scale];
            const uint8_t* got = &webp.canvases[i][4 * (y * webp.width + x)];
            // Counting the wrong pixels gives one message per frame instead of up to 307200 at
            // scale 2. Alpha has to be 255, so the picture is opaque throughout.
            wrong += got[0] != want.red || got[1] != want.green || got[2] != want.blue || got[3] != 255;
          }
        }
        EXPECT_EQ(wrong, 0) << "frame " << i;
      }
    }
  }
}

// Leaving out the first frames (plasma's lead-in) leaves the others as they were, from 0 on.
TEST_F(VideoTest, FramesLeftOutLeaveTheOthersAsTheyWere) {
  const std::vector<ShownPicture> shown = PicturesOfRun(kRuns[0].loop, kRuns[0].effect);
  const std::string gifPath = Path(".gif"), cutGifPath = Path(".gif");
  Record(shown, gifPath, 1);
  Record(shown, cutGifPath, 1, 2);
  const std::vector<std::vector<Rgb8>> frames = ShownFrames(gifPath), cutFrames = ShownFrames(cutGifPath);
  // Also guards the comparison below, which reads frames from the third one on.
  ASSERT_EQ(cutFrames.size() + 2, frames.size());
  EXPECT_TRUE(std::equal(cutFrames.begin(), cutFrames.end(), frames.begin() + 2));
  const std::vector<int64_t> starts = FrameStarts(Decode(gifPath)), cutStarts = FrameStarts(Decode(cutGifPath));
  // The times move so that the first kept frame starts at 0: with starts of 0, 30, 80, 120,
  // leaving out two gives 0, 40. The final entry is the end of the recording, so the length is
  // checked too.
  for (size_t i = 0; i < cutStarts.size(); ++i) EXPECT_EQ(cutStarts[i], starts[i + 2] - starts[2]) << "frame " << i;
  const std::string webm = Path(".webm");
  Record(shown, webm, 1, 2);
  const DecodedVideo video = DecodeVideo(webm);
  ASSERT_EQ(video.frames.size(), cutFrames.size());
  for (size_t i = 0; i < video.frames.size(); ++i) EXPECT_EQ(video.frames[i].start, cutStarts[i]) << "frame " << i;
  EXPECT_EQ(video.duration, cutStarts.back());
}

// Two recordings of one list of pictures must agree byte for byte, so nothing that varies between
// recordings, such as the time of day, may get into the file.
TEST_F(VideoTest, TheSameRunGivesTheSameBytes) {
  const std::vector<ShownPicture> shown = PicturesOfRun(kRuns[0].loop, kRuns[0].effect);
  for (const char* ending : {".webm", ".mp4", ".webp"}) {
    SCOPED_TRACE(ending);
    const std::string first = Path(ending), second = Path(ending);
    Record(shown, first, 3);
    Record(shown, second, 3);
    // Two empty files would be equal as well, so a minimum size is required first.
    EXPECT_GT(std::filesystem::file_size(first), 1000u);
    EXPECT_TRUE(Bytes(first) == Bytes(second));
  }
}

// The format by the name's ending, the size by --record-size, and what each refuses.
TEST(RecordingOptions, FormatAndSizeAsGiven) {
  // Without --record-size the scale depends on the format: 3 for WebM and MP4, 1 for WebP and GIF.
  // The last ending decides, in either letter case. A given size is divided by 320x240: 1920x1440
  // gives 6, 2240x1680 gives 7 and is out of range, and 1000x750 has the right shape but gives
  // 3.125.
  const struct {
    std::vector<const char*> args;
    int scale;           // 0: refused
    const char* reason;  // in the refusal
  } cases[] = {
      {{"--record=a.webm"}, 3, ""},
      {{"--record=A.MP4"}, 3, ""},
      {{"--record=a.webp"}, 1, ""},
      {{"--record=a.gif"}, 1, ""},
      {{"--record=-"}, 1, ""},
      {{"--record=a.webm.gif"}, 1, ""},
      {{"--record=a.mp4", "--record-size=640x480"}, 2, ""},
      {{"--record=a.webp", "--record-size=1920x1440"}, 6, ""},
      {{"--record=a.webm", "--record-size=320x240"}, 1, ""},
      {{"--record=a.gif", "--record-size=640x480"}, 0, "a GIF recording is 320x240 only"},
      {{"--record=a.gif", "--record-size=320x240"}, 1, ""},
      {{"--record=a.webm", "--record-size=2240x1680"}, 0, "from 1 to 6"},
      {{"--record=a.webm", "--record-size=960x721"}, 0, "is not 320x240 times a whole number"},
      {{"--record=a.webm", "--record-size=1000x750"}, 0, "is not 320x240 times a whole number"},
      {{"--record=a.webm", "--record-size=0x0"}, 0, "is not 320x240 times a whole number"},
      {{"--record=a.webm", "--record-size=960x720x"}, 0, "is not 320x240 times a whole number"},
      {{"--record-size=960x720"}, 0, "--record-size needs --record=FILE"},
      {{"--record-skip=1"}, 0, "--record-skip needs --record=FILE"},
      {{"--record=a.webm", "--record-skip=-1"}, 0, "--record-skip: '-1' is not a whole number"},
  };
  const ProgramTable programs = BothPrograms();
  for (const auto& c : cases) {
    // The fixed arguments come first, with the program name in place 0, and those of the case
    // follow.
    std::vector<const char*> argv{"plasma", "--display=none", "--steps=1"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    const auto parsed = ParseCommandLine(programs.Find("plasma")->info, static_cast<int>(argv.size()), argv.data(), out, err);
    SCOPED_TRACE(c.args.back());
    if (c.scale == 0) {
      // A refusal comes back as an int, the exit status 2, in place of Options, with the reason
      // written to err. The type is asserted first because std::get throws on the wrong
      // alternative.
      ASSERT_TRUE(std::holds_alternative<int>(parsed));
      EXPECT_EQ(std::get<int>(parsed), 2);
      EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
    } else {
      ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << err.str();
      EXPECT_EQ(std::get<Options>(parsed).recordScale, c.scale);
    }
  }
}

}  // namespace
