// Where the notice's lines break, decided without a screen: the text is made
// visible by the terminal's rule for a screen that reads UTF-8 and wrapped
// within a width, measured by a CharacterMeasure. Lines break after blanks,
// and within a run without one between two characters (never inside a
// character or a visible form, never before a character of no width), with
// nothing drawn at the break; a line break in the text starts a new line.
//
// Only the host's text is kept: the visible form of a line is made again
// whenever it is drawn or read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/owned_text.h"
#include "notice_helper/character_measure.h"
#include "notice_text/visible_text.h"

namespace tovrel::helper {

class LineBreaker {
 public:
  struct Line {
    std::size_t start = 0;       // in the host's text
    std::size_t end = 0;         // where its drawn part ends
    std::size_t next = 0;        // where the next line starts
    std::size_t characters = 0;  // of the visible form from start to next
    long width = 0;              // in the measure's units
    bool last = false;
  };

  // At most this many bytes or characters of the text make one line,
  // whatever their width: what one line's drawing takes stays bounded.
  static constexpr std::size_t kMostUnits = 1024;

  // `measure` (kept, not owned) measures characters; lines are at most
  // `width` of its units wide. Tab stops are eight blanks apart.
  void Start(std::string_view text, CharacterMeasure& measure, long width);

  long tab_width() const { return tab_; }
  std::size_t text_size() const { return text_.size(); }

  // The line that starts at `start`, a line's start.
  Line LineAt(std::size_t start);

  // The visible form of the text from `start` (a unit's start) to `end`, at
  // most `room` bytes of it (whole characters), into `out`; its length.
  std::size_t Visible(std::size_t start, std::size_t end, char* out, std::size_t room) const;

  // Appends visible characters from `skip` characters after the line start
  // `start` on, `count` of them at most, to `out`.
  Status AppendCharacters(std::size_t start, std::size_t skip, std::size_t count,
                          OwnedText& out) const;

 private:
  // One byte of the text, or one character of it, and its visible form.
  struct Unit {
    std::size_t length;
    char visible[kLongestVisibleForm];
    std::size_t visible_length;
    std::size_t characters;  // in the visible form
  };

  Unit UnitAt(std::size_t at) const;
  long Width(const Unit& unit);

  std::string_view text_;
  CharacterMeasure* measure_ = nullptr;
  long width_ = 0;
  long tab_ = 1;
};

}  // namespace tovrel::helper
