/*
 * Counts wrapped lines in time-bounded slices and records a mark at every 64th line: where it
 * starts and its first visible character. Lookups jump to the nearest mark and re-break at most 63
 * lines, so no lookup walks from the text's start.
 */
#include "notice_helper/wrapped_text.h"

#include <limits>

#include "base/monotonic_clock_posix.h"

namespace tovrel::helper {

Status WrappedText::CountMore(long until) {
  for (std::size_t done = 0; !counted_; ++done) {
    // The clock is checked only every 64 lines, so each call counts at least 64 lines unless the
    // text ends first.
    if (done % kLinesPerMark == 0 && done > 0 && NowMs() >= until) break;
    if (lines_ % kLinesPerMark == 0) {
      if (auto marked = marks_.Append({counting_at_, characters_}); !marked.ok()) return marked;
    }
    const Line line = breaker_.LineAt(counting_at_);
    ++lines_;
    characters_ += line.characters;
    if (line.width > widest_) widest_ = line.width;
    counting_at_ = line.next;
    counted_ = line.last;
  }
  return Status::Done();
}

Status WrappedText::CountAll() {
  return CountMore(std::numeric_limits<long>::max());
}

WrappedText::Line WrappedText::Nth(std::size_t n) {
  std::size_t at = marks_[n / kLinesPerMark].at;
  for (std::size_t skip = n % kLinesPerMark; skip > 0; --skip) at = breaker_.LineAt(at).next;
  return breaker_.LineAt(at);
}

WrappedText::Line WrappedText::LineOfCharacter(std::size_t character, std::size_t& first) {
  std::size_t low = 0;
  std::size_t high = marks_.size();
  while (high - low > 1) {
    // Finds the last mark whose first character is at or before `character`: with marks at
    // characters 0, 900 and 1800, character 1000 ends on mark 1.
    const std::size_t middle = (low + high) / 2;
    (marks_[middle].character <= character ? low : high) = middle;
  }
  first = marks_[low].character;
  Line line = breaker_.LineAt(marks_[low].at);
  while (!line.last && first + line.characters <= character) {
    first += line.characters;
    line = breaker_.LineAt(line.next);
  }
  return line;
}

Status WrappedText::AppendCharacters(std::size_t from, std::size_t count, OwnedText& out) {
  std::size_t first = 0;
  const Line line = LineOfCharacter(from, first);
  return breaker_.AppendCharacters(line.start, from - first, count, out);
}

}  // namespace tovrel::helper
