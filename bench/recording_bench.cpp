// The recorders on real frames: plasma's whole pictures with a colour table each, and
// trails' changed rectangles, at the pace they were shown, each to a file whose size is
// reported (the counter bytes); the videos are read back to report the luma PSNR against the
// exact frames (psnr_y). CPU time is the encoding's: the pictures are made once, before.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "plasma/plasma.h"
#include "outputs/gif_recorder.h"
#include "support/adapter.h"
#include "trails/trails.h"
#ifdef VGA_VIDEO_RECORDINGS
#include "outputs/video_recorder.h"
#include "outputs/webp_recorder.h"
#include "support/video_decoder.h"
#endif

namespace {

// Plasma's cycle without the lead-in picture, as the README's seamless loop is.
const std::vector<ShownPicture>& PlasmaCycle() {
  static const auto shown = [] {
    auto pictures = PicturesOfRun({.steps = 129}, [](Vga& vga) { RunPlasma(vga); });
    pictures.erase(pictures.begin());
    pictures.front().changedPixels = kWholeScreen;
    pictures.front().paletteChanged = true;
    return pictures;
  }();
  return shown;
}

const std::vector<ShownPicture>& TrailsRun() {
  static const auto shown = PicturesOfRun({.steps = 10001, .passesPerSecond = 2500}, [](Vga& vga) { RunTrails(vga, 99); });
  return shown;
}

// Records all the pictures with the recorder made for each iteration; reports the time per
// picture shown.
template <typename MakeRecorder>
void RecordPictures(benchmark::State& state, const std::vector<ShownPicture>& shown, MakeRecorder make,
                    const std::string& path) {
  for (auto _ : state) {
    std::string error;
    auto file = OutputFile::Open(path, &error);
    auto recorder = make(*file);
    for (const ShownPicture& picture : shown) recorder->Add(picture.time, picture.AsPicture());
    // Ends as the last picture is shown, as a run signs off: that picture makes no frame.
    benchmark::DoNotOptimize(recorder->Finish(shown.back().time));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(shown.size()));
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

std::string BenchFile(const char* ending) {
  return std::filesystem::temp_directory_path() / ("recording_bench_" + std::to_string(getpid()) + ending);
}

void BM_RecordPlasma(benchmark::State& state) {
  const std::string path = BenchFile(".gif");
  RecordPictures(state, PlasmaCycle(), [](OutputFile& file) { return std::make_unique<GifRecorder>(file); }, path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordPlasma)->Unit(benchmark::kMillisecond);

void BM_RecordTrails(benchmark::State& state) {
  const std::string path = BenchFile(".gif");
  RecordPictures(state, TrailsRun(), [](OutputFile& file) { return std::make_unique<GifRecorder>(file); }, path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_RecordTrails)->Unit(benchmark::kMillisecond);

#ifdef VGA_VIDEO_RECORDINGS
// The frames of the pictures as a recording takes them.
std::vector<StoredPicture> Frames(const std::vector<ShownPicture>& shown) {
  std::vector<StoredPicture> frames;
  FrameTimeline timeline([&frames](const TimedFrame& frame) { frames.push_back(frame.picture); });
  for (const ShownPicture& picture : shown) timeline.Add(picture.time, picture.AsPicture());
  timeline.Finish(shown.back().time);
  return frames;
}

// state.range(0): the scale; range(1): the crf; range(2): VP9's cpu-used or an index into
// the H.264 presets.
void RecordVideo(benchmark::State& state, VideoCodec codec, const std::vector<ShownPicture>& shown) {
  static const char* const kPresets[] = {"veryfast", "faster", "fast", "medium", "slow", "slower"};
  const int scale = static_cast<int>(state.range(0));
  const VideoSettings settings{static_cast<int>(state.range(1)),
                               codec == VideoCodec::Vp9 ? std::to_string(state.range(2)) : kPresets[state.range(2)]};
  const std::string path = BenchFile(codec == VideoCodec::Vp9 ? ".webm" : ".mp4");
  RecordPictures(state, shown, [&](OutputFile& file) {
    std::string error;
    return VideoRecorder::Open(codec, scale, 0, file, &error, settings);
  }, path);
  const DecodedVideo video = DecodeVideo(path);
  const std::vector<StoredPicture> frames = Frames(shown);
  // The PSNR of the mean squared error over all frames (a frame without any error would make
  // a mean of the frames' PSNRs infinite).
  double squares = 0;
  size_t samples = 0;
  for (size_t i = 0; i < frames.size() && i < video.frames.size(); ++i) {
    const std::vector<double> exact = ExactLuma(frames[i], scale);
    for (size_t j = 0; j < exact.size(); ++j) squares += (video.frames[i].luma[j] - exact[j]) * (video.frames[i].luma[j] - exact[j]);
    samples += exact.size();
  }
  state.counters["psnr_y"] = 10 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squares);
  state.counters["frames"] = static_cast<double>(video.frames.size());
  std::filesystem::remove(path);
}

void BM_RecordPlasmaWebm(benchmark::State& state) { RecordVideo(state, VideoCodec::Vp9, PlasmaCycle()); }
void BM_RecordTrailsWebm(benchmark::State& state) { RecordVideo(state, VideoCodec::Vp9, TrailsRun()); }
void BM_RecordPlasmaMp4(benchmark::State& state) { RecordVideo(state, VideoCodec::H264, PlasmaCycle()); }
void BM_RecordTrailsMp4(benchmark::State& state) { RecordVideo(state, VideoCodec::H264, TrailsRun()); }
// The chosen settings (3x, VP9 crf 40 at cpu-used 5, H.264 crf 30 at preset medium) and their
// neighbours: the sizes, then crf, then effort.
BENCHMARK(BM_RecordPlasmaWebm)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{2, 3, 4}, {40}, {5}});
BENCHMARK(BM_RecordPlasmaWebm)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {36, 44}, {5}});
BENCHMARK(BM_RecordPlasmaWebm)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {40}, {3}});
BENCHMARK(BM_RecordTrailsWebm)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {40}, {5}});
BENCHMARK(BM_RecordPlasmaMp4)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{2, 3, 4}, {30}, {3}});
BENCHMARK(BM_RecordPlasmaMp4)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {26, 34}, {3}});
BENCHMARK(BM_RecordPlasmaMp4)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {30}, {0, 4}});
BENCHMARK(BM_RecordTrailsMp4)->Unit(benchmark::kMillisecond)->Iterations(1)->ArgsProduct({{3}, {30}, {3}});

void RecordWebp(benchmark::State& state, const std::vector<ShownPicture>& shown) {
  const std::string path = BenchFile(".webp");
  RecordPictures(state, shown, [](OutputFile& file) {
    std::string error;
    return WebpRecorder::Open(1, 0, file, &error);
  }, path);
  std::filesystem::remove(path);
}
void BM_RecordPlasmaWebp(benchmark::State& state) { RecordWebp(state, PlasmaCycle()); }
void BM_RecordTrailsWebp(benchmark::State& state) { RecordWebp(state, TrailsRun()); }
BENCHMARK(BM_RecordPlasmaWebp)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RecordTrailsWebp)->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

}  // namespace
