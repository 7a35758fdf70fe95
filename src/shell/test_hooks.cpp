#include "shell/test_hooks.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>

#include "numeric/numeric.h"

class RunHooks::OverflowAfterPictures final : public ForwardingBackend {
 public:
  OverflowAfterPictures(Backend& next, long pictures) : ForwardingBackend(next), left_(pictures) {}
  void Present(const Picture& picture) override {
    ForwardingBackend::Present(picture);
    if (--left_ == 0) Real6{ExtendedConstant(16383 + 200, uint64_t{1} << 63)};  // 2^200
  }

 private:
  long left_;
};

void RaiseForTest(const char* stage) {
  const char* hook = std::getenv("VGA_EFFECTS_TEST_RAISE");
  if (hook == nullptr) return;
  const std::string wanted = hook;
  const auto colon = wanted.find(':');
  if (colon == std::string::npos || wanted.substr(0, colon) != stage) return;
  const std::string name = wanted.substr(colon + 1);
#if defined(SIGHUP)
  for (const auto& [signalName, signal] : {std::pair{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}}) {
#else  // Windows has no hang-up signal
  for (const auto& [signalName, signal] : {std::pair{"INT", SIGINT}, {"TERM", SIGTERM}}) {
#endif
    if (name == signalName) std::raise(signal);
  }
}

std::vector<std::string> SaverOptionsForTest() {
  const char* hook = std::getenv("VGA_EFFECTS_TEST_SAVER_OPTIONS");
  std::vector<std::string> options;
  const std::string text = hook != nullptr ? hook : "";
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) options.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return options;
}

bool GpuPathForcedForTest() { return std::getenv("VGA_EFFECTS_TEST_GPU_PATH") != nullptr; }

Backend& RunHooks::AroundDisplay(Backend& backend) {
  const char* pictures = std::getenv("VGA_EFFECTS_TEST_OVERFLOW");
  if (pictures == nullptr) return backend;
  overflow_ = std::make_unique<OverflowAfterPictures>(backend, std::atol(pictures));
  return *overflow_;
}

void RunHooks::LogLateDeadlines(RefreshLoop& loop) {
  const char* path = std::getenv("VGA_EFFECTS_TEST_LATE_LOG");
  if (path == nullptr) return;
  lateLog_.reset(std::fopen(path, "w"));
  if (std::FILE* log = lateLog_.get()) {
    loop.OnLate([log](Ticks due, Ticks now) {
      std::fprintf(log, "late: due at tick %lld, clock at tick %lld\n", static_cast<long long>(due),
                   static_cast<long long>(now));
      std::fflush(log);
    });
  }
}
