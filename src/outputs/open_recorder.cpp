#include "outputs/open_recorder.h"

#include "outputs/gif_recorder.h"
#include "outputs/scaled_frame.h"
#ifdef VGA_VIDEO_RECORDINGS
#include <cerrno>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

#include "outputs/background_recorder.h"
#include "outputs/video_module.h"
#endif

#ifdef VGA_VIDEO_RECORDINGS
namespace {

// The module's entry point, loaded (once: the loader counts later opens) and kept for the
// rest of the process, since the recorders it makes run its code; null, with *error naming
// the file and the loader's reason, when it cannot be.
OpenVideoRecorderFunction LoadVideoModule(const std::string& path, std::string* error) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? dlsym(module, kVideoModuleEntry) : nullptr;
  if (entry != nullptr) return reinterpret_cast<OpenVideoRecorderFunction>(entry);
  const char* reason = dlerror();
  std::string why = reason != nullptr ? reason : "no entry point";
  // The loader's messages usually start with the file's name already.
  *error = why.starts_with(path) ? why : path + ": " + why;
  return nullptr;
}

}  // namespace

std::string VideoModulePath(std::string* error) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    *error = std::string("/proc/self/exe: ") + std::strerror(errno) + " (the video encoders are found beside the program)";
    return {};
  }
  const std::string program(self, static_cast<size_t>(length));
  const std::string folder = program.substr(0, program.rfind('/') + 1);
  const std::string beside = folder + VGA_VIDEO_MODULE_FILE;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return std::filesystem::path(folder + VGA_VIDEO_MODULE_INSTALLED "/" VGA_VIDEO_MODULE_FILE).lexically_normal();
}
#else
std::string VideoModulePath(std::string* error) {
  *error = "this build records GIF only";
  return {};
}
#endif

// A build without the libraries has the GIF alone, which takes neither a scale nor an error.
std::unique_ptr<Recorder> OpenRecorder(RecordingFormat format, [[maybe_unused]] int scale, int64_t skip,
                                       OutputFile& file, [[maybe_unused]] std::string* error,
                                       [[maybe_unused]] const std::string& videoModule) {
  // The GIF keeps up by itself, on the effect's thread.
  if (format == RecordingFormat::Gif) return std::make_unique<GifRecorder>(file, skip);
#ifdef VGA_VIDEO_RECORDINGS
  const std::string path = videoModule.empty() ? VideoModulePath(error) : videoModule;
  if (path.empty()) return nullptr;
  const OpenVideoRecorderFunction open = LoadVideoModule(path, error);
  if (open == nullptr) return nullptr;
  std::unique_ptr<Recorder> encoder(open(format, scale, skip, &file, error));
  // The others encode on a thread of their own, with as many pictures waiting as the output
  // queue holds bytes.
  if (encoder != nullptr) return std::make_unique<BackgroundRecorder>(std::move(encoder), kOutputQueueBound / kScreenPixels);
  return nullptr;
#else
  return std::make_unique<GifRecorder>(file, skip);
#endif
}
