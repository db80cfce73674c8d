/*
 * Splits the host's text into display lines by walking it one unit at a time: a printable ASCII
 * byte, tab or newline passes as itself, anything else as the visible form WriteVisibleText makes
 * of it. LineAt adds up each unit's measured width and breaks at the width limit, preferring just
 * after the last blank. Visible and AppendCharacters rebuild visible forms on demand. Start must
 * come first: it sets the text, measure and tab width every other call uses.
 */
#include "notice_helper/line_breaker.h"

namespace tovrel::helper {
namespace {

// The code point that starts `bytes`, valid UTF-8 of two bytes or more (a
// visible form passes only valid UTF-8 through).
std::uint32_t CodePointOf(const char* bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  // The lead byte gives the trailing count, and masking keeps its payload bits: for C3 A9, 0xC3 &
  // 0x1f = 3, then 3 << 6 | 0x29 = 0xE9.
  const int trailing = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
  std::uint32_t code_point = lead & (0x3fu >> trailing);
  for (int i = 1; i <= trailing; ++i) {
    code_point = code_point << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3fu);
  }
  return code_point;
}

}  // namespace

void LineBreaker::Start(std::string_view text, CharacterMeasure& measure, long width) {
  text_ = text;
  measure_ = &measure;
  width_ = width;
  tab_ = 8 * measure.WidthOf(' ');
  // At least 1, so that x % tab_ in LineAt never divides by zero.
  if (tab_ < 1) tab_ = 1;
}

LineBreaker::Line LineBreaker::LineAt(std::size_t start) {
  Line line;
  line.start = start;
  long x = 0;
  std::size_t characters = 0;
  std::size_t at = start;
  Line after_blank;  // the line as it would end after the last blank
  bool has_blank = false;
  for (std::size_t units = 0; at < text_.size() && units < kMostUnits; ++units) {
    const char byte = text_[at];
    if (byte == '\n') {
      line.end = at;
      line.next = at + 1;
      // The newline counts as one character of the line, but lies outside its drawn part.
      line.characters = characters + 1;
      line.width = x;
      return line;
    }
    const Unit unit = UnitAt(at);
    const bool blank = byte == ' ' || byte == '\t';
    // A tab reaches the next stop: with tab_ 64 at x 70 it is 58 wide and ends at 128.
    const long width = byte == '\t' ? tab_ - x % tab_ : Width(unit);
    // Only a non-blank breaks, and never as the first unit, so each line advances at least one
    // unit; blanks may run past the width.
    if (!blank && at > start && x + width > width_) {
      if (has_blank) return after_blank;
      line.end = line.next = at;
      line.characters = characters;
      line.width = x;
      return line;
    }
    x += width;
    at += unit.length;
    characters += unit.characters;
    if (blank) {
      has_blank = true;
      // Ends after the blank, which stays on this line.
      after_blank = {start, at, at, characters, x, false};
    }
  }
  line.end = line.next = at;
  line.characters = characters;
  line.width = x;
  // A line cut at kMostUnits is not last while text remains.
  line.last = at == text_.size();
  return line;
}

std::size_t LineBreaker::Visible(std::size_t start, std::size_t end, char* out,
                                 std::size_t room) const {
  std::string_view part(text_.data() + start, end - start);
  return WriteVisibleText(part, Charset::kUtf8, out, room);
}

Status LineBreaker::AppendCharacters(std::size_t start, std::size_t skip, std::size_t count,
                                     OwnedText& out) const {
  for (std::size_t at = start; at < text_.size() && count > 0;) {
    const Unit unit = UnitAt(at);
    at += unit.length;
    // Passed through as it is, a unit is one character; made visible, each
    // of its bytes is one.
    const std::size_t characters = unit.characters;
    const std::size_t bytes_each = characters == 1 ? unit.visible_length : 1;
    for (std::size_t i = 0; i < characters && count > 0; ++i) {
      if (skip > 0) {
        --skip;
        continue;
      }
      if (auto added = out.Append({unit.visible + i * bytes_each, bytes_each}); !added.ok()) {
        return added;
      }
      --count;
    }
  }
  return Status::Done();
}

LineBreaker::Unit LineBreaker::UnitAt(std::size_t at) const {
  Unit unit{};
  const auto byte = static_cast<unsigned char>(text_[at]);
  if ((byte >= 0x20 && byte < 0x7f) || byte == '\t' || byte == '\n') {
    unit.length = 1;
    unit.visible[0] = static_cast<char>(byte);
    unit.visible_length = 1;
    unit.characters = 1;
    return unit;
  }
  std::string_view rest(text_.data() + at, text_.size() - at);
  unit.visible_length = WriteVisibleText(rest, Charset::kUtf8, unit.visible, sizeof unit.visible);
  // WriteVisibleText advances `rest` past the bytes it consumed; the difference is the unit's
  // length.
  unit.length = text_.size() - at - rest.size();
  // Passed through as it is: one character; made visible: ASCII.
  unit.characters = static_cast<unsigned char>(unit.visible[0]) >= 0x80 ? 1 : unit.visible_length;
  return unit;
}

long LineBreaker::Width(const Unit& unit) {
  if (unit.characters == 1 && static_cast<unsigned char>(unit.visible[0]) >= 0x80) {
    return measure_->WidthOf(CodePointOf(unit.visible));
  }
  long width = 0;
  for (std::size_t i = 0; i < unit.visible_length; ++i) {
    width += measure_->WidthOf(static_cast<unsigned char>(unit.visible[i]));
  }
  return width;
}

}  // namespace tovrel::helper
