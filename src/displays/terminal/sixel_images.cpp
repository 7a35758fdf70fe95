#include "displays/terminal/sixel_images.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>
#include <utility>

namespace {

// The most bytes PutNumber and PutRun write: '!', ten digits and the sixel.
constexpr size_t kLongestRun = 12;

// Writes n's digits (n >= 0) at `at`; returns their end.
char* PutNumber(char* at, int n) {
  if (n < 10) {
    *at = static_cast<char>('0' + n);
    return at + 1;
  }
  if (n < 100) {
    at[0] = static_cast<char>('0' + n / 10);
    at[1] = static_cast<char>('0' + n % 10);
    return at + 2;
  }
  return std::to_chars(at, at + 10, n).ptr;
}

// Appends n's digits (n >= 0).
void AppendNumber(std::string& out, int n) {
  char digits[10];
  out.append(digits, PutNumber(digits, n));
}

// Moves the cursor to cell (column, row), both from 0.
void AppendMove(std::string& out, int column, int row) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, column + 1);
  out += 'H';
}

void AppendDefinition(std::string& out, int reg, SixelColour colour) {
  out += '#';
  AppendNumber(out, reg);
  out += ";2;";
  AppendNumber(out, colour.red);
  out += ';';
  AppendNumber(out, colour.green);
  out += ';';
  AppendNumber(out, colour.blue);
}

// A run of one sixel character written at `at`, repeated as is up to 3 times, else as !count;
// returns its end.
char* PutRun(char* at, char sixel, int count) {
  if (count <= 3) {
    at[0] = at[1] = at[2] = sixel;
    return at + count;
  }
  *at = '!';
  at = PutNumber(at + 1, count);
  *at = sixel;
  return at + 1;
}

// The start of a sixel image whose pixels left unset keep what the screen shows (P2 = 1), with
// square pixels (aspect 1:1) and its size.
void AppendImageStart(std::string& out, int width, int height) {
  out += "\x1bP0;1;0q\"1;1;";
  AppendNumber(out, width);
  out += ';';
  AppendNumber(out, height);
}

constexpr char kEnd[] = "\x1b\\";
// How many cell rows an image of changed pixels may start above them, for bands on picture rows.
constexpr int kTopChoices = 8;

}  // namespace

SixelColour ToSixelColour(Rgb8 colour) {
  const auto percent = [](uint8_t value) { return static_cast<uint8_t>((value * 100 + 127) / 255); };
  return {percent(colour.red), percent(colour.green), percent(colour.blue)};
}

void FirstOfColour(const std::array<SixelColour, 256>& colours, std::array<uint16_t, 256>& first) {
  for (int n = 0; n < 256; ++n) {
    int f = 0;
    while (!(colours[f] == colours[n])) ++f;
    first[n] = static_cast<uint16_t>(f);
  }
}

RegisterChoice ChooseRegisters(const Picture& picture, Rect area, int registers) {
  RegisterChoice choice;
  std::iota(choice.registerOf.begin(), choice.registerOf.end(), 0);
  if (registers >= 256) {
    choice.owner.resize(256);
    std::iota(choice.owner.begin(), choice.owner.end(), 0);
    return choice;
  }
  std::array<int64_t, 256> uses{};
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) ++uses[picture.pixels[y * kScreenWidth + x]];
  }
  const auto distance = [&](int a, int b) {
    const Rgb8 p = picture.palette[a], q = picture.palette[b];
    const int dr = p.red - q.red, dg = p.green - q.green, db = p.blue - q.blue;
    return int64_t{dr * dr + dg * dg + db * db};
  };
  // The most used index first; then, while registers last, the index whose pixels are worst
  // served by the registers so far (its uses times its squared distance to the nearest), so
  // the registers spread over the picture's colours and do not crowd where the most used are.
  const int own = std::max(1, registers);
  std::array<int64_t, 256> nearest;
  nearest.fill(std::numeric_limits<int64_t>::max());
  int next = static_cast<int>(std::max_element(uses.begin(), uses.end()) - uses.begin());
  for (int rank = 0; rank < own; ++rank) {
    choice.owner.push_back(static_cast<uint8_t>(next));
    for (int n = 0; n < 256; ++n) {
      const int64_t d = distance(n, next);
      if (d < nearest[n]) nearest[n] = d, choice.registerOf[n] = static_cast<uint16_t>(rank);
    }
    int64_t worst = 0;
    for (int n = 0; n < 256; ++n) {
      if (uses[n] * nearest[n] > worst) worst = uses[n] * nearest[n], next = n;
    }
    if (worst == 0) break;  // every colour the area shows has a register
  }
  return choice;
}

SixelImages::SixelImages(int registers, bool shared, std::string repaint)
    : registers_(registers), shared_(shared && registers >= 256), repaint_(std::move(repaint)) {}

void SixelImages::Reset(const PixelPlacement& placement) {
  placement_ = placement;
  whole_ = true;
  wholeBodyCurrent_ = false;
}

Rect SixelImages::ImageArea(Rect changed) const {
  const int scale = placement_.scale, cw = placement_.cellWidth, ch = placement_.cellHeight;
  const int left = changed.x * scale / cw * cw;
  const int right = std::min(placement_.Width(), ((changed.x + changed.width) * scale + cw - 1) / cw * cw);
  const int changedTop = FirstRecordingRow(changed.y) * scale;
  const int bottom = std::min(placement_.Height(), FirstRecordingRow(changed.y + changed.height) * scale);
  // A picture row cut by a band's edge is written in both bands: of the cell rows up to
  // kTopChoices above the change, the image starts on the one whose bands cut the fewest (an
  // empty band costs one byte).
  const auto rowStarts = [scale](int y) { return y % scale == 0 && SourceRow(y / scale) != SourceRow(y / scale - 1); };
  int top = changedTop / ch * ch, fewestCuts = 1 << 30;
  for (int cellTop = changedTop / ch * ch, tried = 0; cellTop >= 0 && tried < kTopChoices; cellTop -= ch, ++tried) {
    int cuts = 0;
    for (int edge = cellTop + (changedTop - cellTop + 5) / 6 * 6; edge < bottom; edge += 6) cuts += edge > 0 && !rowStarts(edge);
    if (cuts < fewestCuts) fewestCuts = cuts, top = cellTop;
  }
  return {left, top, right - left, bottom - top};
}

void SixelImages::LoadPalette(const Picture& picture) {
  for (int n = 0; n < 256; ++n) loaded_[n] = ToSixelColour(picture.palette[n]);
  sameColourCurrent_ = false;
  if (!shared_) return;
  // The registers of the palette's distinct colours first, from 0: changed pixels are drawn
  // with those, and small numbers are short.
  std::array<uint16_t, 256> firsts;
  FirstOfColour(loaded_, firsts);
  std::array<uint16_t, 256> registerOfIndex;
  uint16_t next = 0;
  for (int n = 0; n < 256; ++n) {
    if (firsts[n] == n) registerOfIndex[n] = next++;
  }
  for (int n = 0; n < 256; ++n) {
    if (firsts[n] != n) registerOfIndex[n] = next++;
  }
  if (registerOfIndex != registerOfIndex_) wholeBodyCurrent_ = false;
  registerOfIndex_ = registerOfIndex;
}

void SixelImages::Encode(const Picture& picture, std::string& out) {
  const Rect all{0, 0, placement_.Width(), placement_.Height()};
  if (!picture.changedPixels.Empty()) wholeBodyCurrent_ = false;
  if (whole_) {
    whole_ = false;
    drawnMerged_ = false;
    out += kClearToBlack;
    if (shared_) out += kShareColourRegisters;
    LoadPalette(picture);
    AppendImage(picture, all, true, false, out);
    return;
  }
  // Pixels drawn with another index's register of the same colour take a new colour correctly
  // only while the two stay alike: a palette change after them draws the whole picture again.
  if (picture.paletteChanged && (!shared_ || drawnMerged_)) {
    LoadPalette(picture);
    drawnMerged_ = false;
    AppendImage(picture, all, true, false, out);
    return;
  }
  if (picture.paletteChanged) {
    // The registers' new colours alone: every pixel drawn with them takes the new colour.
    std::string definitions;
    for (int n = 0; n < 256; ++n) {
      const SixelColour colour = ToSixelColour(picture.palette[n]);
      if (colour == loaded_[n]) continue;
      loaded_[n] = colour;
      sameColourCurrent_ = false;
      AppendDefinition(definitions, registerOfIndex_[n], colour);
    }
    if (!definitions.empty()) {
      AppendMove(out, placement_.column, placement_.row);
      out += "\x1bP0;1;0q";
      out += definitions;
      out += kEnd;
      out += repaint_;
    }
  }
  if (picture.changedPixels.Empty()) return;
  const Rect redrawn = RedrawnPixels(picture);
  if (!redrawn.Empty()) AppendImage(picture, ImageArea(redrawn), !shared_, true, out);
}

void SixelImages::FollowSameColours() {
  if (!sameColourCurrent_) {
    FirstOfColour(loaded_, sameColour_);
    sameColourShares_ = false;
    for (int n = 0; n < 256; ++n) sameColourShares_ = sameColourShares_ || sameColour_[n] != n;
    sameColourCurrent_ = true;
  }
  // Pixels left as they were or drawn with another index's register now show their colour
  // through a register that is not their index's.
  if (shared_) drawnMerged_ = drawnMerged_ || sameColourShares_;
}

Rect SixelImages::RedrawnPixels(const Picture& picture) {
  const bool merge = registers_ >= 256;
  if (merge) FollowSameColours();
  const Rect& changed = picture.changedPixels;
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1;
  for (int y = changed.y; y < changed.y + changed.height; ++y) {
    const uint8_t* row = picture.pixels + y * kScreenWidth;
    const uint8_t* shownRow = shown_.data() + y * kScreenWidth;
    for (int x = changed.x; x < changed.x + changed.width; ++x) {
      if (row[x] == shownRow[x] || !Redrawn(merge, row[x], shownRow[x])) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = y;
    }
  }
  return right < 0 ? Rect{} : Rect{left, top, right - left + 1, bottom - top + 1};
}

void SixelImages::AppendImage(const Picture& picture, Rect area, bool define, bool changedOnly, std::string& out) {
  if (area.Empty()) return;
  const int scale = placement_.scale;
  // The picture's pixels under the image area, for the register choice.
  const int sourceLeft = area.x / scale, sourceRight = (area.x + area.width - 1) / scale + 1;
  const int sourceTop = ImageSourceRow(area.y, scale), sourceBottom = ImageSourceRow(area.y + area.height - 1, scale) + 1;
  // Changed pixels are drawn with the register of the first index that has their colour
  // (trails' ramp repeats its colours: fewer colour switches), and only where the screen shows
  // another colour. The screen's colours are loaded_'s: shared registers hold them, and with
  // private ones the palette has not changed since the whole picture was drawn.
  const bool merge = changedOnly && registers_ >= 256;
  if (merge) FollowSameColours();
  // Calls visit(x) for each pixel drawn in [from, to) of a picture row, left to right.
  const auto forEachDrawn = [&](int y, int from, int to, auto&& visit) {
    const uint8_t* row = picture.pixels + y * kScreenWidth;
    const uint8_t* shownRow = shown_.data() + y * kScreenWidth;
    for (int x = from; x < to; ++x) {
      if (changedOnly && (row[x] == shownRow[x] || !Redrawn(merge, row[x], shownRow[x]))) continue;
      visit(x);
    }
  };
  // Each index's register, and the colour of each register the image defines.
  std::array<uint16_t, 256> registerOf;
  std::vector<SixelColour> colourOf;
  std::vector<bool> used;  // with private registers, which of them the drawn pixels use, once known
  if (shared_) {
    for (int n = 0; n < 256; ++n) registerOf[n] = registerOfIndex_[merge ? sameColour_[n] : n];
    colourOf.resize(256);
    for (int n = 0; n < 256; ++n) colourOf[registerOfIndex_[n]] = loaded_[n];
  } else if (merge) {
    // Private registers numbered from 0 by how many drawn pixels use them: short introducers.
    std::array<int, 256> uses{};
    for (int y = sourceTop; y < sourceBottom; ++y) {
      forEachDrawn(y, sourceLeft, sourceRight, [&](int x) { ++uses[sameColour_[picture.pixels[y * kScreenWidth + x]]]; });
    }
    // By uses, most first, the indices of equal uses in order: those used sorted, then the rest.
    std::array<uint16_t, 256> byUse;
    int usedCount = 0;
    for (int n = 0; n < 256; ++n) {
      if (uses[n] > 0) byUse[usedCount++] = static_cast<uint16_t>(n);
    }
    for (int n = 0, unused = usedCount; n < 256; ++n) {
      if (uses[n] == 0) byUse[unused++] = static_cast<uint16_t>(n);
    }
    std::stable_sort(byUse.begin(), byUse.begin() + usedCount, [&](int a, int b) { return uses[a] > uses[b]; });
    used.assign(256, false);
    std::fill_n(used.begin(), usedCount, true);
    std::array<uint16_t, 256> rank{};
    for (int r = 0; r < 256; ++r) rank[byUse[r]] = static_cast<uint16_t>(r);
    for (int n = 0; n < 256; ++n) registerOf[n] = rank[sameColour_[n]];
    colourOf.resize(256);
    for (int r = 0; r < 256; ++r) colourOf[r] = loaded_[byUse[r]];
  } else {
    const RegisterChoice choice =
        ChooseRegisters(picture, {sourceLeft, sourceTop, sourceRight - sourceLeft, sourceBottom - sourceTop}, registers_);
    registerOf = choice.registerOf;
    for (const uint8_t owner : choice.owner) colourOf.push_back(ToSixelColour(picture.palette[owner]));
  }
  AppendMove(out, placement_.column + area.x / placement_.cellWidth, placement_.row + area.y / placement_.cellHeight);
  AppendImageStart(out, area.width, area.height);
  if (define) {
    // With shared registers all of them; else those the drawn pixels use, each once.
    if (used.empty()) {
      used.assign(colourOf.size(), shared_);
      for (int y = sourceTop; y < sourceBottom && !shared_; ++y) {
        forEachDrawn(y, sourceLeft, sourceRight, [&](int x) { used[registerOf[picture.pixels[y * kScreenWidth + x]]] = true; });
      }
    }
    for (size_t reg = 0; reg < colourOf.size(); ++reg) {
      if (used[reg]) AppendDefinition(out, static_cast<int>(reg), colourOf[reg]);
    }
  }
  // The whole picture's sixels depend on its pixels alone where each index has its register:
  // while they stay, a palette change sends the new definitions before the same sixels.
  const bool whole = !changedOnly && area == Rect{0, 0, placement_.Width(), placement_.Height()} && registers_ >= 256;
  if (whole && wholeBodyCurrent_) {
    out += wholeBody_;
    return;
  }
  const size_t bodyStart = out.size();
  const int width = area.width;
  const int regs = static_cast<int>(colourOf.size());
  // A picture pixel's image columns all take its sixels: the band is built per picture column,
  // each starting at its first image column in the area.
  const int columns = sourceRight - sourceLeft;
  columnStart_.resize(static_cast<size_t>(columns) + 1);
  for (int k = 0; k < columns; ++k) columnStart_[k] = std::max((sourceLeft + k) * scale, area.x) - area.x;
  columnStart_[columns] = width;
  // Zero throughout: each band's bits are cleared as they are written out.
  const size_t needed = static_cast<size_t>(regs) * static_cast<size_t>(columns);
  if (bits_.size() < needed) bits_.assign(needed, 0);
  for (int band = 0; band < area.height; band += 6) {
    runs_.clear();
    const int bandRows = std::min(6, area.height - band);
    // The band's rows by the picture row they show: each picture pixel's bits set once, and the
    // spans of equal registers noted as they come.
    for (int i = 0; i < bandRows;) {
      const int sourceRow = ImageSourceRow(area.y + band + i, scale);
      uint8_t mask = 0;
      for (; i < bandRows && ImageSourceRow(area.y + band + i, scale) == sourceRow; ++i) mask = static_cast<uint8_t>(mask | 1 << i);
      const uint8_t* row = picture.pixels + sourceRow * kScreenWidth + sourceLeft;
      forEachDrawn(sourceRow, sourceLeft, sourceRight, [&](int x) {
        const int column = x - sourceLeft;
        const int reg = registerOf[row[column]];
        uint8_t& bits = bits_[static_cast<size_t>(reg) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
        bits = static_cast<uint8_t>(bits | mask);
        if (!runs_.empty() && runs_.back().reg == reg && runs_.back().end == column) {
          runs_.back().end = column + 1;
        } else {
          runs_.push_back({column, column + 1, reg});
        }
      });
    }
    if (band > 0) out += '-';
    AppendBand(columns, regs, out);
  }
  out += kEnd;
  if (whole) {
    wholeBody_.assign(out, bodyStart);
    wholeBodyCurrent_ = true;
  }
  for (int y = sourceTop; y < sourceBottom; ++y) {
    std::copy_n(picture.pixels + y * kScreenWidth + sourceLeft, sourceRight - sourceLeft, shown_.data() + y * kScreenWidth + sourceLeft);
  }
}

void SixelImages::AppendBand(int columns, int registers, std::string& out) {
  // Each register's spans joined where they overlap or touch: its runs of columns, by register
  // and start. The spans are grouped by register in the order they came (each picture row's
  // left to right), then each group sorted by start and joined.
  if (spanCount_.size() < static_cast<size_t>(registers)) spanCount_.resize(static_cast<size_t>(registers), 0);
  usedRegisters_.clear();
  for (const ColumnRun& run : runs_) {
    if (spanCount_[run.reg]++ == 0) usedRegisters_.push_back(run.reg);
  }
  std::sort(usedRegisters_.begin(), usedRegisters_.end());
  int next = 0;
  for (const int reg : usedRegisters_) next += std::exchange(spanCount_[reg], next);
  byRegister_.resize(runs_.size());
  for (const ColumnRun& run : runs_) byRegister_[spanCount_[run.reg]++] = run;
  size_t kept = 0, groupStart = 0;
  for (const int reg : usedRegisters_) {
    const size_t groupEnd = static_cast<size_t>(spanCount_[reg]);
    spanCount_[reg] = 0;
    for (size_t i = groupStart + 1; i < groupEnd; ++i) {
      const ColumnRun run = byRegister_[i];
      size_t j = i;
      for (; j > groupStart && byRegister_[j - 1].start > run.start; --j) byRegister_[j] = byRegister_[j - 1];
      byRegister_[j] = run;
    }
    for (size_t i = groupStart; i < groupEnd; ++i) {
      if (i > groupStart && byRegister_[i].start <= runs_[kept - 1].end) {
        runs_[kept - 1].end = std::max(runs_[kept - 1].end, byRegister_[i].end);
      } else {
        runs_[kept++] = byRegister_[i];
      }
    }
    groupStart = groupEnd;
  }
  runs_.resize(kept);
  std::sort(runs_.begin(), runs_.end(), [](const ColumnRun& a, const ColumnRun& b) { return a.start < b.start; });
  runDrawn_.assign(runs_.size(), 0);
  // The pixels each column has in runs not drawn yet, which a later pass draws over.
  pending_.assign(static_cast<size_t>(columns), 0);
  size_t spanned = 0;
  for (const ColumnRun& run : runs_) {
    const uint8_t* bits = bits_.data() + static_cast<size_t>(run.reg) * static_cast<size_t>(columns);
    for (int column = run.start; column < run.end; ++column) pending_[column] = static_cast<uint8_t>(pending_[column] | bits[column]);
    spanned += static_cast<size_t>(run.end - run.start);
  }
  // The band's bytes at most: for each run a carriage return, an introducer, a blank run and
  // three repeats flushed, and a repeat for each column it covers.
  const size_t most = (runs_.size() * 6 + spanned + 1) * kLongestRun;
  if (bandBytes_.size() < most) bandBytes_.resize(most);
  char* const start = bandBytes_.data();
  char* end = start;
  size_t left = runs_.size();
  for (bool firstPass = true; left > 0; firstPass = false) {
    if (!firstPass) *end++ = '$';
    int x = 0, colour = -1;
    char repeated = 0;  // the last sixel, `count` times, not written yet
    int count = 0;
    const auto flush = [&] {
      if (count > 0) end = PutRun(end, repeated, count);
      count = 0;
    };
    for (size_t i = 0; i < runs_.size(); ++i) {
      if (runDrawn_[i] || runs_[i].start < x) continue;
      // Of the runs that start here, the current colour's: no introducer.
      size_t take = i;
      for (size_t j = i; j < runs_.size() && runs_[j].start == runs_[i].start; ++j) {
        if (!runDrawn_[j] && runs_[j].reg == colour) take = j;
      }
      const ColumnRun run = runs_[take];
      runDrawn_[take] = 1;
      --left;
      // The columns up to the run take the last sixel again where it covers only pixels a
      // later pass draws: its repeat grows instead of a blank run following it.
      const int gap = columnStart_[run.start] - columnStart_[x];
      bool filled = gap > 0 && count > 0;
      for (int column = x; column < run.start && filled; ++column) filled = ((repeated - 63) & ~pending_[column]) == 0;
      if (filled) count += gap;
      if (run.reg != colour) {
        flush();
        colour = run.reg;
        *end++ = '#';
        end = PutNumber(end, colour);
      }
      if (gap > 0 && !filled) {
        flush();
        end = PutRun(end, '?', gap);
      }
      uint8_t* bits = bits_.data() + static_cast<size_t>(run.reg) * static_cast<size_t>(columns);
      for (int column = run.start; column < run.end; ++column) {
        const char sixel = static_cast<char>(63 + bits[column]);
        const int span = columnStart_[column + 1] - columnStart_[column];
        pending_[column] = static_cast<uint8_t>(pending_[column] & ~bits[column]);
        bits[column] = 0;
        if (sixel == repeated) {
          count += span;
          continue;
        }
        flush();
        repeated = sixel;
        count = span;
      }
      x = run.end;
      if (take != i) --i;  // the run at i is still to be drawn
    }
    flush();
  }
  out.append(start, end);
}
