// Runs trails on the fast and the extended path side by side and stops at the first
// iteration where they differ: brush position, phases, and at every finished picture the
// frame buffer. The last line ends with a digest of every brush position and finished picture,
// the same in every build that computes the same pictures.
// usage: trails_whole_run SEED FIRST COUNT
// Iterations FIRST to FIRST + COUNT - 1 are compared; the ones before are run on the fast path
// alone, which is the extended path's state there as far as earlier ranges were compared.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/adapter.h"
#include "trails/fast_path.h"

namespace {

// Trails on an adapter of its own.
struct Run : TestAdapter {
  Trails trails;
};

bool SameState(const Trails& a, const Trails& b) {
  return a.BrushX == b.BrushX && a.BrushY == b.BrushY && a.Phase1.bytes() == b.Phase1.bytes() &&
         a.Phase2.bytes() == b.Phase2.bytes() && a.Phase3.bytes() == b.Phase3.bytes() &&
         a.Phase4.bytes() == b.Phase4.bytes() && a.FrameCount == b.FrameCount &&
         a.random.RandSeed == b.random.RandSeed;
}

// FNV-1a over the bytes given.
void Digest(uint64_t& digest, const void* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    digest = (digest ^ static_cast<const uint8_t*>(bytes)[i]) * 0x100000001B3u;
  }
}

bool SamePicture(const Vga& a, const Vga& b) {
  return std::memcmp(a.FrameBuffer.data(), b.FrameBuffer.data(), 64000) == 0 && a.Dac() == b.Dac();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SEED FIRST COUNT\n", argv[0]);
    return 2;
  }
  const auto seed = static_cast<uint32_t>(std::stoul(argv[1]));
  const uint64_t first = std::stoull(argv[2]), count = std::stoull(argv[3]);
  StartNumericEnvironment();
  Run fast, extended;
  StartTrails(fast.trails, fast.vga, seed);
  StartTrails(extended.trails, extended.vga, seed);
  FastIteration fastIteration(fast.trails);
  for (uint64_t i = 0; i < first; ++i) fastIteration(fast.trails, fast.vga);
  fastIteration.StorePhases(fast.trails);
  if (first > 0) {
    extended.trails = fast.trails;
    extended.vga.FrameBuffer = fast.vga.FrameBuffer;
    for (int i = 0; i < 256; ++i) {
      const DacEntry entry = fast.vga.Dac()[i];
      extended.vga.SetDacEntry(static_cast<uint8_t>(i), entry.red, entry.green, entry.blue);
    }
  }
  const uint64_t fallbacksBefore = fastIteration.Fallbacks();
  uint64_t digest = 0xCBF29CE484222325u;
  for (uint64_t i = first; i < first + count; ++i) {
    fastIteration(fast.trails, fast.vga);
    fastIteration.StorePhases(fast.trails);
    TrailsIteration(extended.trails, extended.vga);
    const bool pictureDone = fast.trails.FrameCount == 10000.0 || i + 1 == first + count;
    if (!SameState(fast.trails, extended.trails) || (pictureDone && !SamePicture(fast.vga, extended.vga))) {
      std::printf("seed %u: iteration %llu differs: fast (%d, %d), extended (%d, %d)\n", seed,
                  static_cast<unsigned long long>(i), fast.trails.BrushX, fast.trails.BrushY, extended.trails.BrushX,
                  extended.trails.BrushY);
      return 1;
    }
    const int16_t position[2] = {fast.trails.BrushX, fast.trails.BrushY};
    Digest(digest, position, sizeof position);
    if (pictureDone) Digest(digest, fast.vga.FrameBuffer.data(), 64000);
  }
  const uint64_t fallbacks = fastIteration.Fallbacks() - fallbacksBefore;
  std::printf("seed %u: iterations %llu to %llu identical; %llu coordinates fell back (%.3g per iteration); digest %016llx\n",
              seed, static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + count - 1),
              static_cast<unsigned long long>(fallbacks), static_cast<double>(fallbacks) / static_cast<double>(count),
              static_cast<unsigned long long>(digest));
  return 0;
}
