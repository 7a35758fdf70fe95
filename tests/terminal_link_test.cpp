// The terminal display's input (keys against answers) and its pacing by the answers.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "displays/terminal/link_pacing.h"
#include "displays/terminal/terminal_input.h"

namespace {

using Clock = TerminalInput::Clock;
using std::chrono::milliseconds;

// Input in pieces, each read at a time in ms; what the reader makes of it.
struct InputCase {
  const char* name;
  std::vector<std::pair<int, std::string>> reads;
  int expireAt;  // ms, when Expire is called last
  bool key;
  int statusAnswers, paletteAnswered;
  bool paletteComplete;
};

TEST(TerminalInput, TellsKeysFromAnswers) {
  const std::string reply = "\x1b]4;1;rgb:0000/0000/d3d3\x1b\\";
  const InputCase cases[] = {
      {"a key", {{0, "x"}}, 0, true, 0, 0, false},
      {"status answers are no key", {{0, "\x1b[0n\x1b[0n"}}, 0, false, 2, 0, false},
      {"an answer split across reads", {{0, "\x1b["}, {10, "0"}, {20, "n"}}, 20, false, 1, 0, false},
      {"a palette reply and DA1", {{0, reply + "\x1b[?62;22c"}}, 0, false, 0, 1, true},
      {"a late palette reply and DA1 are dropped", {{0, "\x1b[?62c"}, {900, reply + "\x1b[?62c"}}, 900, false, 0, 0, true},
      {"a reply cut short, then a key", {{0, reply.substr(0, 12)}, {50, "x"}}, 50, true, 0, 0, false},
      {"a reply cut short, then an answer", {{0, reply.substr(0, 12)}, {50, "\x1b[0n"}}, 50, false, 1, 0, false},
      {"a reply cut short, dropped at the timeout", {{0, reply.substr(0, 12)}}, 600, false, 0, 0, false},
      {"a key after a reply that timed out", {{0, reply.substr(0, 12)}, {600, "5"}}, 600, true, 0, 0, false},
      {"a lone Escape waits for the rest", {{0, "\x1b"}}, 100, false, 0, 0, false},
      {"a lone Escape is a key after the timeout", {{0, "\x1b"}}, 500, true, 0, 0, false},
      {"a lone Escape waits from its own arrival", {{0, "\x1b["}, {400, "0n\x1b"}}, 500, false, 1, 0, false},
      {"an arrow key", {{0, "\x1b[A"}}, 0, true, 0, 0, false},
      {"Alt and a key", {{0, "\x1bx"}}, 0, true, 0, 0, false},
      {"another status report is a key", {{0, "\x1b[3n"}}, 0, true, 0, 0, false},
      {"the text area's size and DA1", {{0, "\x1b[4;688;996t\x1b[?62c"}}, 0, false, 0, 0, true},
      {"a late text area's size is dropped", {{0, "\x1b[?62c"}, {900, "\x1b[4;688;996t"}}, 900, false, 0, 0, true},
  };
  for (const InputCase& c : cases) {
    PaletteReplies replies;
    TerminalInput input(replies);
    const Clock::time_point start{};
    for (const auto& [at, bytes] : c.reads) {
      input.Expire(start + milliseconds(at));
      input.Feed(bytes, start + milliseconds(at));
    }
    input.Expire(start + milliseconds(c.expireAt));
    EXPECT_EQ(input.KeyPressed(), c.key) << c.name;
    EXPECT_EQ(input.TakeStatusAnswers(), c.statusAnswers) << c.name;
    EXPECT_EQ(input.TakeStatusAnswers(), 0) << c.name;
    EXPECT_EQ(replies.Answered(), c.paletteAnswered) << c.name;
    EXPECT_EQ(replies.Complete(), c.paletteComplete) << c.name;
  }
}

// Each query's answers go to its own replies: the palette's, then a later query's.
TEST(TerminalInput, AnswersGoToTheQueryAsked) {
  PaletteReplies palette, size;
  TerminalInput input(palette);
  const Clock::time_point now{};
  input.Feed("\x1b]4;1;rgb:0000/0000/d3d3\x1b\\\x1b[?62c", now);
  input.AnswersGoTo(size);
  input.Feed("\x1b[4;688;996t\x1b[?62c", now);
  EXPECT_EQ(palette.Answered(), 1);
  EXPECT_EQ(size.TextAreaWidth(), 996);
  EXPECT_EQ(size.TextAreaHeight(), 688);
  EXPECT_TRUE(size.Complete());
  EXPECT_FALSE(input.KeyPressed());
}

TEST(LinkPacing, SlicesEndBetweenSequencesAndCharacters) {
  const std::string begin = "\x1b[?2026h", palette = "\x1b]4;1;rgb:00/00/d3\x1b\\", move = "\x1b[2;3H";
  const std::string frame = begin + palette + move + "\u2580\u2580 \x1b[?2026l";
  const size_t osc = begin.size(), cup = osc + palette.size(), glyphs = cup + move.size(), space = glyphs + 6;
  struct Case {
    size_t from, limit, end;
  } const cases[] = {
      {0, 0, osc},             // the first sequence even when past the limit
      {0, osc + 5, osc},       // not inside the OSC
      {0, cup + 3, cup},       // nor inside CUP
      {0, glyphs + 4, glyphs + 3},  // between glyphs, not inside one
      {0, space + 1, space + 1},
      {osc, frame.size() + 9, frame.size()},
      {space + 1, space + 2, frame.size()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SliceEnd(frame, c.from, c.limit), c.end) << c.from << " to " << c.limit;
  }
  // An OSC may end at BEL; a DCS (an image) only at ST; an unfinished one runs to the end.
  const std::string bellOsc = "\x1b]4;2;rgb:ff/00/00\a", sixel = "\x1bPq#1\a!3~\x1b\\", apc = "\x1b_Gi=1;AAAA\x1b";
  const std::string strings = bellOsc + sixel + apc;
  EXPECT_EQ(SliceEnd(strings, 0, 0), bellOsc.size());
  EXPECT_EQ(SliceEnd(strings, bellOsc.size(), 0), bellOsc.size() + sixel.size());
  EXPECT_EQ(SliceEnd(strings, bellOsc.size() + sixel.size(), 0), strings.size());
}

TEST(LinkPacing, RequestsFallOutsideTheFramesSynchronizedUpdateWhereAnswersWait) {
  const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l", request = "\x1b[5n";
  const std::string frame = begin + "\x1b]4;1;rgb:00/00/d3\x1b\\" + "\x1b[2;3H\u2580\u2580 " + end;
  for (bool answersWait : {true, false}) {
    for (size_t limit : {size_t{0}, size_t{9}, size_t{20}, frame.size()}) {
      const std::string where = (answersWait ? "answers wait, slices of " : "slices of ") + std::to_string(limit);
      std::string sent, slice;
      for (size_t from = 0; from < frame.size();) {
        const size_t to = SliceEnd(frame, from, from + limit);
        MakeSlice(frame, from, to, true, answersWait, slice);
        sent += slice;
        from = to;
      }
      // Where answers wait, every request is answered at once: outside an update or as its
      // last sequence. Each update is ended, and the frame's end has the request just before
      // it, so that the ends between slices (end, request, start) are told from a frame's end
      // followed by the next frame.
      int open = 0, requests = 0;
      for (size_t at = 0; at < sent.size(); ++at) {
        if (sent.compare(at, begin.size(), begin) == 0) { EXPECT_EQ(open++, 0) << where; }
        if (sent.compare(at, end.size(), end) == 0) { EXPECT_EQ(--open, 0) << where; }
        if (sent.compare(at, request.size(), request) == 0) {
          ++requests;
          if (answersWait) {
            EXPECT_TRUE(open == 0 || sent.compare(at + request.size(), end.size(), end) == 0) << "request inside, " << where;
          }
        }
      }
      EXPECT_EQ(open, 0) << where;
      EXPECT_GT(requests, 0) << where;
      EXPECT_TRUE(sent.ends_with(request + end)) << where;
      // Without the requests and the updates' ends and starts between slices, the frame itself.
      std::string shown = sent;
      for (const std::string& extra : {end + request + begin, request}) {
        for (size_t at; (at = shown.find(extra)) != std::string::npos;) shown.erase(at, extra.size());
      }
      EXPECT_EQ(shown, frame) << where;
      if (!answersWait) { EXPECT_EQ(sent.find(end + request + begin), std::string::npos) << where; }
    }
  }
  std::string slice;
  MakeSlice("plain", 0, 2, true, true, slice);  // output that is no synchronized frame
  EXPECT_EQ(slice, "pl" + request);
  MakeSlice(frame, 0, 9, false, true, slice);
  EXPECT_EQ(slice, frame.substr(0, 9));
  EXPECT_TRUE(AnswersWaitForUpdateEnd("xterm-kitty"));
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", ""}) EXPECT_FALSE(AnswersWaitForUpdateEnd(term)) << term;
  EXPECT_FALSE(AnswersWaitForUpdateEnd(nullptr));
}

TEST(LinkPacing, AnUpdateCutShortIsOpenAsItsBytesSay) {
  const std::string begin = "\x1b[?2026h", end = "\x1b[?2026l", request = "\x1b[5n";
  struct Case {
    std::string written;
    bool openBefore, open;
  } const cases[] = {
      {"", false, false},
      {"", true, true},
      {begin + "\x1b[2;3H", false, true},
      {begin.substr(0, 5), false, false},           // cut inside the start: not begun
      {"\x1b[2;3H" + end + request, true, false},  // cut between the end and the start again
      {"\x1b[2;3H" + end + request + begin, true, true},
      {begin + "ab" + end, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(UpdateOpenAfter(c.written, c.openBefore), c.open) << c.written.size();
}

TEST(LinkPacing, BoundsBytesInFlightByRateAndRoundTrip) {
  const LinkPacing::Clock::time_point start{};
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  LinkPacing pacing;
  EXPECT_EQ(pacing.Room(at(0)), LinkPacing::kLeastBound);
  pacing.Sent(3000, true, at(0));
  pacing.Sent(3000, true, at(0));
  EXPECT_EQ(pacing.Room(at(10)), LinkPacing::kLeastBound - 6000);
  // 100 ms each, 30 KB a second: the bound stays the least one.
  EXPECT_TRUE(pacing.Answered(at(100)));
  EXPECT_TRUE(pacing.Answered(at(200)));
  EXPECT_EQ(pacing.Room(at(200)), LinkPacing::kLeastBound);
  EXPECT_DOUBLE_EQ(pacing.RoundTrip(), 0.1);
  // 100 KB in 100 ms after the last answer: a megabyte a second x (0.1 s + 0.01 s) x 1.25.
  pacing.Sent(100000, true, at(200));
  pacing.Answered(at(300));
  EXPECT_EQ(pacing.Bound(), 137500u);
  EXPECT_EQ(pacing.Unanswered(), 0u);
  EXPECT_FALSE(pacing.Answered(at(400)));  // none waiting
  // Requests forgotten count as answered for.
  pacing.Sent(5000, true, at(400));
  pacing.ForgetRequests();
  EXPECT_EQ(pacing.Unanswered(), 0u);
  EXPECT_EQ(pacing.Room(at(400)), 137500u);
}

TEST(LinkPacing, ImagesHaveALargerLeastBound) {
  const LinkPacing::Clock::time_point start{};
  LinkPacing pacing;
  pacing.Seed(0.1, 30000, start);  // 30 KB a second: 4.1 KB by the rate
  pacing.SetLeastBound(LinkPacing::kLeastImageBound);
  EXPECT_EQ(pacing.Bound(), LinkPacing::kLeastImageBound);
  pacing.Sent(5000, true, start);
  EXPECT_EQ(pacing.Room(start), LinkPacing::kLeastImageBound - 5000);
  pacing.SetLeastBound(LinkPacing::kLeastBound);
  EXPECT_EQ(pacing.Room(start), LinkPacing::kLeastBound - 5000);
  // A fast link's own bound is above both.
  pacing.Seed(0.1, 1e6, start);
  pacing.SetLeastBound(LinkPacing::kLeastImageBound);
  EXPECT_EQ(pacing.Bound(), 137500u);
}

TEST(LinkPacing, TheBestOfEachWindowCounts) {
  const LinkPacing::Clock::time_point start{};
  const auto at = [&](int ms) { return start + milliseconds(ms); };
  LinkPacing pacing;
  pacing.Seed(0.05, 4e5, at(0));
  pacing.Seed(0.20, 1e5, at(1000));
  pacing.Seed(0.10, 2e5, at(1500));
  pacing.Seed(0.30, 5e4, at(1600));
  EXPECT_DOUBLE_EQ(pacing.RoundTrip(), 0.05);
  EXPECT_DOUBLE_EQ(pacing.Rate(), 4e5);
  // Past its 2 s, the first rate no longer counts: the best one after it does.
  pacing.Sent(1000, true, at(2500));
  pacing.Answered(at(2600));  // 0.1 s, 10 KB a second
  EXPECT_DOUBLE_EQ(pacing.Rate(), 2e5);
  EXPECT_DOUBLE_EQ(pacing.RoundTrip(), 0.05);
  // Past its 10 s, the first round trip no longer counts; of those left 0.1 s is the shortest.
  pacing.Sent(1000, true, at(10400));
  pacing.Answered(at(10550));  // 0.15 s
  EXPECT_DOUBLE_EQ(pacing.RoundTrip(), 0.1);
  EXPECT_DOUBLE_EQ(pacing.Rate(), 1000 / 7.95);  // the rates before have all left their window
}

TEST(LinkPacing, PaletteAnswersSeedTheBound) {
  LinkPacing pacing;
  pacing.Seed(0.3, 1e6, LinkPacing::Clock::time_point{});
  EXPECT_EQ(pacing.Bound(), 387500u);  // 1.25 x 1 MB a second x (0.3 s + 0.01 s)
}

TEST(LinkPacing, UnpacedWhileTheTerminalDoesNotAnswer) {
  const LinkPacing::Clock::time_point start{};
  const size_t unbounded = std::numeric_limits<size_t>::max();
  struct Case {
    bool answeredOnce;
    int silentMs;
    bool paced;
  } const cases[] = {{false, 999, true}, {false, 1000, false}, {true, 4999, true}, {true, 5000, false}};
  for (const Case& c : cases) {
    LinkPacing pacing;
    if (c.answeredOnce) {
      pacing.Sent(10, true, start);
      pacing.Answered(start);
    }
    pacing.Sent(9000, true, start);
    const auto now = start + milliseconds(c.silentMs);
    EXPECT_EQ(pacing.Paced(now), c.paced) << c.silentMs;
    EXPECT_EQ(pacing.Room(now) == unbounded, !c.paced) << c.silentMs;
  }
  // A terminal that left the palette query unanswered is unpaced until it answers.
  LinkPacing late;
  late.UnpacedUntilAnswered();
  late.Sent(9000, true, start);
  EXPECT_EQ(late.Room(start), unbounded);
  late.Answered(start + milliseconds(600));
  EXPECT_EQ(late.Room(start + milliseconds(600)), 11437u);  // 9 KB in 0.6 s x 0.61 s x 1.25
  // Unpaced, requests stop being counted after a while.
  LinkPacing silent;
  for (int i = 0; i < 100; ++i) {
    if (silent.WantsRequest(start + std::chrono::seconds(2))) silent.Sent(10, true, start);
  }
  EXPECT_EQ(silent.Unanswered(), 64u);
}

}  // namespace
