// One notice on the screen: what the window's pieces share.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "base/owned_text.h"
#include "notice_helper/character_widths.h"
#include "notice_helper/wrapped_text.h"

namespace tovrel::helper {

// The paragraph that the last line drawn belongs to, and the direction it
// reads in.
struct Paragraph {
  std::size_t start = 1;  // empty until a line is drawn
  std::size_t end = 0;
  PangoDirection direction = PANGO_DIRECTION_LTR;
};

struct Notice {
  OwnedText title;        // in its visible form
  std::string_view text;  // as the host gave it
  CharacterWidths widths;
  WrappedText lines;
  PangoLayout* measuring = nullptr;  // measures characters
  PangoLayout* drawing = nullptr;    // draws a line
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;  // where the lines are drawn
  GtkWidget* scroll_bar = nullptr;
  GtkAdjustment* scrolled = nullptr;
  Paragraph paragraph;
  int line_height = 1;
  int report = -1;  // the channel to the module
  bool reported = false;
  bool acknowledged = false;
  bool failed = false;

  Notice() = default;
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;
  ~Notice() {
    if (measuring != nullptr) g_object_unref(measuring);
    if (drawing != nullptr) g_object_unref(drawing);
  }
};

}  // namespace tovrel::helper
