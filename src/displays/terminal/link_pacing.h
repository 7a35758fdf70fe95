// Keeping the terminal's output no further ahead than the link carries: a status request after
// each slice of output, answered by the terminal once it has read all before it, bounds the
// bytes in flight by what the answers measure; and where a slice of a frame may end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The device status request (DSR 5), which every terminal and multiplexer answers with
// kStatusAnswer after the output before it, and that answer.
constexpr std::string_view kStatusRequest = "\x1b[5n", kStatusAnswer = "\x1b[0n";

// The end of the slice of bytes[from, ...) that ends at a sequence's or character's boundary
// and is the longest not past `limit`; the first boundary after `from` when even that is past
// it. `from` must be a boundary.
size_t SliceEnd(std::string_view bytes, size_t from, size_t limit);

// Sets `slice` to frame[from, end), with a status request when `request`: after it; in a frame
// in a synchronized update, just before the frame's end in its last slice, and, where the
// terminal answers only once an update ends (`answersWaitForUpdate`), between the update's end
// and a new start in the slices before. Splitting the update costs terminals that redraw at
// each end (tmux), so it is done only where answers wait.
void MakeSlice(std::string_view frame, size_t from, size_t end, bool request, bool answersWaitForUpdate,
               std::string& slice);
// Whether a synchronized update is open once `written` has gone out, when it was open before
// (`openBefore`) or not: as the last start or end of an update in it says, else as before.
bool UpdateOpenAfter(std::string_view written, bool openBefore);
// Whether the terminal named by TERM holds its answers to requests inside a synchronized update
// until the update ends (kitty: up to 2 s).
bool AnswersWaitForUpdateEnd(const char* term);

// The bytes in flight to the terminal and the bound on them: max(least bound, 1.25 x rate x
// (round trip + 10 ms)), the rate the most delivered lately and the round trip the shortest lately, both
// from the answers to the requests (and to the palette query, when there was one). A terminal
// that has not answered its first request within kFirstAnswer, or any for kLateAnswer, is not
// paced until it answers again; nor, from the start, one that left the palette query unanswered.
class LinkPacing {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr size_t kLeastBound = 8192;
  // The least bound for images: three of kitty's chunks (4 KB of base64 each, a sequence the
  // slices cannot cut), so that their answers come one by one and keep the link full; with
  // room for two, both went out at once and the link idled while they were answered.
  static constexpr size_t kLeastImageBound = 3 * 4352;
  static constexpr auto kFirstAnswer = std::chrono::seconds(1), kLateAnswer = std::chrono::seconds(5);

  // What the palette query's answers measured: the round trip to the first, and the rate
  // they came at.
  void Seed(double roundTrip, double rate, Clock::time_point now);
  // Not paced until the first answer: the terminal left a query unanswered.
  void UnpacedUntilAnswered() { unpacedUntilAnswered_ = true; }
  // `bytes` of output went out, ending with a request when `request` (then counted in bytes).
  void Sent(size_t bytes, bool request, Clock::time_point now);
  // Whether the next slice should end with a request: while paced, and a few more after,
  // so that a terminal that answers late is paced again, without keeping count for ever.
  bool WantsRequest(Clock::time_point now) { return Paced(now) || requests_.size() < 64; }
  // The oldest unanswered request was answered; false when none was waiting (an answer to a
  // request forgotten).
  bool Answered(Clock::time_point now);
  // The bytes that may go out now: the bound less those in flight; SIZE_MAX when not paced.
  size_t Room(Clock::time_point now);
  size_t Bound() const;
  // The least bound from now on: kLeastBound, or kLeastImageBound while images go out.
  void SetLeastBound(size_t least) { leastBound_ = least; }
  // Forgets the requests not answered yet (their answers were read elsewhere), not what the
  // answers measured.
  void ForgetRequests();
  // Requests not answered yet.
  size_t Unanswered() const { return requests_.size(); }
  // Whether output is paced by the answers (false: the terminal does not answer).
  bool Paced(Clock::time_point now);
  // The shortest round trip lately, in seconds (0 before the first answer).
  double RoundTrip() const;
  // The most bytes a second delivered lately (0 before the answers measured any).
  double Rate() const;

  // One measure from one answer.
  struct Sample {
    Clock::time_point at;
    double value;
  };

 private:
  struct Request {
    uint64_t sentTotal, confirmedAtSend;
    Clock::time_point sent, lastAnswerAtSend;
  };

  std::deque<Request> requests_;
  // Of the round trips (seconds) and rates (bytes a second) within their windows, only those
  // that may yet be the best: in time order, the shortest round trip and the highest rate first.
  std::deque<Sample> roundTrips_, rates_;
  uint64_t sentTotal_ = 0, confirmedTotal_ = 0;
  Clock::time_point lastAnswer_{};
  bool answered_ = false, unpacedUntilAnswered_ = false;
  size_t leastBound_ = kLeastBound;
};
