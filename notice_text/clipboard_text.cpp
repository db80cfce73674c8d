/*
 * Joins the title and text between fixed rule lines, with a button line, into one text whose lines
 * end in CR LF.
 */
#include "notice_text/clipboard_text.h"

namespace tovrel {

Result<OwnedText> NoticeClipboardText(std::string_view title, std::string_view text) {
  constexpr std::string_view kRule = "---------------------------\r\n";
  constexpr std::string_view kLineEnd = "\r\n";
  constexpr std::string_view kButton = "OK   \r\n";
  return JoinedText({kRule, title, kLineEnd, kRule, text, kLineEnd, kRule, kButton, kRule});
}

}  // namespace tovrel
