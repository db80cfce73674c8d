// The notice's text as the lines the window shows, counted in slices while
// the window is up. The start of every 64th line is kept, so that memory
// grows with the text's bytes, not with its lines or with what showing them
// takes: a megabyte of line breaks is a million lines. Every line has the
// same height, so the scroll range is a product.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/array.h"
#include "base/owned_text.h"
#include "notice_helper/line_breaker.h"

namespace tovrel::helper {

class WrappedText {
 public:
  using Line = LineBreaker::Line;

  // `measure` (kept, not owned) measures characters; lines are at most
  // `width` of its units wide.
  void Start(std::string_view text, CharacterMeasure& measure, long width) {
    breaker_.Start(text, measure, width);
  }

  long tab_width() const { return breaker_.tab_width(); }

  // Counts lines until all are counted or it is `until` (milliseconds of
  // the monotonic clock).
  Status CountMore(long until);
  // Counts the lines not counted yet, all of them.
  Status CountAll();

  bool counted() const { return counted_; }
  std::size_t lines() const { return lines_; }            // counted so far
  std::size_t characters() const { return characters_; }  // counted so far
  long widest() const { return widest_; }                 // of those counted

  // The line that starts at `start`, a line's start.
  Line LineAt(std::size_t start) { return breaker_.LineAt(start); }

  // Line `n`, one of those counted.
  Line Nth(std::size_t n);

  // The line that holds visible character `character` (of those counted),
  // and in `first` the offset of that line's first character.
  Line LineOfCharacter(std::size_t character, std::size_t& first);

  std::size_t Visible(std::size_t start, std::size_t end, char* out, std::size_t room) const {
    return breaker_.Visible(start, end, out, room);
  }

  // Appends visible characters `from` to `from + count` (of those counted)
  // to `out`.
  Status AppendCharacters(std::size_t from, std::size_t count, OwnedText& out);

 private:
  static constexpr std::size_t kLinesPerMark = 64;

  struct Mark {
    std::size_t at;         // where line 64 k starts in the text
    std::size_t character;  // its first visible character
  };

  LineBreaker breaker_;
  Array<Mark> marks_;
  std::size_t lines_ = 0;
  std::size_t characters_ = 0;
  std::size_t counting_at_ = 0;
  long widest_ = 0;
  bool counted_ = false;
};

}  // namespace tovrel::helper
