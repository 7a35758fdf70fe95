#include "displays/terminal/link_pacing.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "displays/terminal/escape_sequences.h"

namespace {

// The length of the sequence or character at bytes[at] (to the end when it is unfinished).
size_t TokenLength(std::string_view bytes, size_t at) {
  const size_t size = bytes.size();
  const unsigned char first = static_cast<unsigned char>(bytes[at]);
  if (first == 0x1b) {
    if (at + 1 >= size) return size - at;
    const char kind = bytes[at + 1];
    if (kind == '[') {
      for (size_t i = at + 2; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x40 && c <= 0x7e) return i + 1 - at;
      }
      return size - at;
    }
    if (kind == ']' || kind == '_' || kind == 'P') {
      // OSC ends at BEL or ST; APC and DCS (the images) at ST, and are never cut.
      const size_t terminator = bytes.find("\x1b\\", at + 2);
      const size_t end = terminator == std::string_view::npos ? size : terminator + 2;
      const size_t bell = kind == ']' ? bytes.substr(0, end).find('\a', at + 2) : std::string_view::npos;
      return (bell == std::string_view::npos ? end : bell + 1) - at;
    }
    return 2;
  }
  // UTF-8: the lead byte tells the length.
  const size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  return std::min(length, size - at);
}

// What the bound lets wait on the link, beyond a round trip: too short to notice as lag, and
// on a fast terminal room for whole frames, so a few requests a frame.
constexpr double kQueueAllowed = 0.01;  // seconds

// Samples older than this no longer count.
constexpr auto kRateWindow = std::chrono::seconds(2), kRoundTripWindow = std::chrono::seconds(10);

double Seconds(LinkPacing::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Appends a sample to samples kept in time order with the best first: the samples before it
// that it beats or equals (keeps(it, them)) can never be the best again, as they leave the
// window first, so they go. The best of the window is then always at the front.
template <typename Keeps>
void KeepSample(std::deque<LinkPacing::Sample>& samples, LinkPacing::Sample sample, Keeps keeps) {
  while (!samples.empty() && keeps(sample.value, samples.back().value)) samples.pop_back();
  samples.push_back(sample);
}

}  // namespace

void MakeSlice(std::string_view frame, size_t from, size_t end, bool request, bool answersWaitForUpdate,
               std::string& slice) {
  slice.assign(frame.substr(from, end - from));
  if (!request) return;
  if (!frame.starts_with(cell_encoding::kBeginFrame) || !frame.ends_with(cell_encoding::kEndFrame)) {
    slice += kStatusRequest;
  } else if (end == frame.size()) {
    // The frame's last slice: the request just before its end, answered as the update ends.
    slice.insert(slice.size() - cell_encoding::kEndFrame.size(), kStatusRequest);
  } else if (answersWaitForUpdate) {
    // More of the frame follows: its update ends before the request and starts again after it.
    slice.append(cell_encoding::kEndFrame).append(kStatusRequest).append(cell_encoding::kBeginFrame);
  } else {
    slice += kStatusRequest;
  }
}

bool UpdateOpenAfter(std::string_view written, bool openBefore) {
  const size_t begin = written.rfind(cell_encoding::kBeginFrame), end = written.rfind(cell_encoding::kEndFrame);
  if (begin == std::string_view::npos && end == std::string_view::npos) return openBefore;
  return end == std::string_view::npos || (begin != std::string_view::npos && begin > end);
}

bool AnswersWaitForUpdateEnd(const char* term) { return term != nullptr && std::string_view(term).starts_with("xterm-kitty"); }

size_t SliceEnd(std::string_view bytes, size_t from, size_t limit) {
  size_t end = from;
  while (end < bytes.size()) {
    const size_t next = end + TokenLength(bytes, end);
    if (next > limit && end > from) break;
    end = next;
  }
  return end;
}

void LinkPacing::Sent(size_t bytes, bool request, Clock::time_point now) {
  sentTotal_ += bytes;
  if (!request) return;
  requests_.push_back({sentTotal_, confirmedTotal_, now, answered_ ? lastAnswer_ : now});
}

bool LinkPacing::Answered(Clock::time_point now) {
  if (requests_.empty()) return false;
  const Request request = requests_.front();
  requests_.pop_front();
  confirmedTotal_ = request.sentTotal;
  const double took = Seconds(now - request.sent);
  const double since = Seconds(now - request.lastAnswerAtSend);
  KeepSample(roundTrips_, {now, took}, std::less_equal<>());
  if (since > 0) {
    KeepSample(rates_, {now, static_cast<double>(confirmedTotal_ - request.confirmedAtSend) / since},
               std::greater_equal<>());
  }
  while (!roundTrips_.empty() && now - roundTrips_.front().at > kRoundTripWindow) roundTrips_.pop_front();
  while (!rates_.empty() && now - rates_.front().at > kRateWindow) rates_.pop_front();
  lastAnswer_ = now;
  answered_ = true;
  return true;
}

void LinkPacing::Seed(double roundTrip, double rate, Clock::time_point now) {
  KeepSample(roundTrips_, {now, roundTrip}, std::less_equal<>());
  KeepSample(rates_, {now, rate}, std::greater_equal<>());
}

void LinkPacing::ForgetRequests() {
  requests_.clear();
  confirmedTotal_ = sentTotal_;
}

bool LinkPacing::Paced(Clock::time_point now) {
  if (unpacedUntilAnswered_ && !answered_) return false;
  if (requests_.empty()) return true;
  return now - requests_.front().sent < (answered_ ? kLateAnswer : kFirstAnswer);
}

size_t LinkPacing::Room(Clock::time_point now) {
  if (!Paced(now)) return std::numeric_limits<size_t>::max();
  const uint64_t inFlight = sentTotal_ - confirmedTotal_;
  const size_t bound = Bound();
  return inFlight >= bound ? 0 : bound - static_cast<size_t>(inFlight);
}

double LinkPacing::RoundTrip() const { return roundTrips_.empty() ? 0 : roundTrips_.front().value; }

double LinkPacing::Rate() const { return rates_.empty() ? 0 : rates_.front().value; }

size_t LinkPacing::Bound() const {
  return std::max(leastBound_, static_cast<size_t>(1.25 * Rate() * (RoundTrip() + kQueueAllowed)));
}
