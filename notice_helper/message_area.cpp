#include "notice_helper/message_area.h"

#include <algorithm>

#include "base/monotonic_clock_posix.h"
#include "notice_helper/message_accessible.h"
#include "notice_text/visible_text.h"

namespace tovrel::helper {
namespace {

// Sets the scroll range from the lines counted so far.
void UpdateScrollRange(Notice& notice) {
  const double page = std::max(1, gtk_widget_get_allocated_height(notice.area));
  const double whole = static_cast<double>(notice.lines.lines()) * notice.line_height;
  gtk_adjustment_configure(notice.scrolled, gtk_adjustment_get_value(notice.scrolled), 0,
                           std::max(whole, page), notice.line_height,
                           std::max<double>(notice.line_height, page - notice.line_height), page);
}

// Memory ran out: the notice cannot be shown whole.
void Fail(Notice& notice) {
  notice.failed = true;
  gtk_main_quit();
}

// Counts the lines past the first screenful, a few milliseconds at a time,
// while the window is up.
gboolean CountMoreLines(gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  if (!notice.lines.CountMore(NowMs() + 8).ok()) {
    Fail(notice);
    return G_SOURCE_REMOVE;
  }
  UpdateScrollRange(notice);
  return notice.lines.counted() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// How many bytes of a paragraph are searched for the character that sets
// its direction.
constexpr std::size_t kDirectionSearch = 65536;

// The direction the paragraph around `at` reads in, from its first strong
// character, as any text view takes it: every line of the paragraph is laid
// out in it, not in the direction of the line's own first strong character
// (which would turn a line of a left-to-right paragraph that starts with a
// Hebrew word around). Paragraphs are looked up afresh only when a line of
// another one is drawn.
PangoDirection ParagraphDirection(Notice& notice, std::size_t at) {
  Paragraph& paragraph = notice.paragraph;
  if (at >= paragraph.start && at <= paragraph.end) return paragraph.direction;
  const std::string_view text = notice.text;
  const std::size_t before = text.rfind('\n', at == 0 ? 0 : at - 1);
  paragraph.start = before == std::string_view::npos || at == 0 ? 0 : before + 1;
  const std::size_t after = text.find('\n', at);
  paragraph.end = after == std::string_view::npos ? text.size() : after;
  const std::size_t length = std::min(paragraph.end - paragraph.start, kDirectionSearch);
  const gchar* valid_end = nullptr;
  g_utf8_validate(text.data() + paragraph.start, static_cast<gssize>(length), &valid_end);
  // Deprecated without a replacement in Pango itself; it is what a text
  // view of this toolkit still uses for the same question.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const PangoDirection found = pango_find_base_dir(
      text.data() + paragraph.start, static_cast<gint>(valid_end - text.data() - paragraph.start));
  G_GNUC_END_IGNORE_DEPRECATIONS
  paragraph.direction = found == PANGO_DIRECTION_RTL ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR;
  return paragraph.direction;
}

// Draws the lines in view, and only those.
gboolean OnDraw(GtkWidget* area, cairo_t* cairo, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const double value = gtk_adjustment_get_value(notice.scrolled);
  const auto first = static_cast<std::size_t>(value / notice.line_height);
  if (first >= notice.lines.lines()) return TRUE;
  const int height = gtk_widget_get_allocated_height(area);
  const int width = gtk_widget_get_allocated_width(area);
  GtkStyleContext* style = gtk_widget_get_style_context(area);
  PangoContext* context = pango_layout_get_context(notice.drawing);
  double y = static_cast<double>(first) * notice.line_height - value;
  WrappedText::Line line = notice.lines.Nth(first);
  for (std::size_t n = first; n < notice.lines.lines() && y < height; ++n) {
    char visible[LineBreaker::kMostUnits * kLongestVisibleForm];
    const std::size_t length = notice.lines.Visible(line.start, line.end, visible, sizeof visible);
    const PangoDirection direction = ParagraphDirection(notice, line.start);
    if (pango_context_get_base_dir(context) != direction) {
      pango_context_set_base_dir(context, direction);
      pango_layout_context_changed(notice.drawing);
    }
    pango_layout_set_text(notice.drawing, visible, static_cast<int>(length));
    // A right-to-left paragraph's lines start at the right.
    int x = 0;
    if (direction == PANGO_DIRECTION_RTL) {
      int drawn = 0;
      pango_layout_get_pixel_size(notice.drawing, &drawn, nullptr);
      x = std::max(0, width - drawn);
    }
    gtk_render_layout(style, cairo, x, y, notice.drawing);
    if (line.last) break;
    y += notice.line_height;
    line = notice.lines.LineAt(line.next);
  }
  return TRUE;
}

void OnAreaResized(GtkWidget*, GdkRectangle*, gpointer data) {
  UpdateScrollRange(*static_cast<Notice*>(data));
}

void OnScrolled(GtkAdjustment*, gpointer data) {
  gtk_widget_queue_draw(static_cast<Notice*>(data)->area);
}

void ScrollBy(Notice& notice, double pixels) {
  const double top =
      gtk_adjustment_get_upper(notice.scrolled) - gtk_adjustment_get_page_size(notice.scrolled);
  gtk_adjustment_set_value(
      notice.scrolled,
      std::clamp(gtk_adjustment_get_value(notice.scrolled) + pixels, 0.0, std::max(0.0, top)));
}

gboolean OnWheel(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& notice = *static_cast<Notice*>(data);
  const double step = 3.0 * notice.line_height;
  double dx = 0;
  double dy = 0;
  if (event->direction == GDK_SCROLL_UP) {
    ScrollBy(notice, -step);
  } else if (event->direction == GDK_SCROLL_DOWN) {
    ScrollBy(notice, step);
  } else if (gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy)) {
    ScrollBy(notice, dy * step);
  }
  return TRUE;
}

}  // namespace

void CreateMessageArea(Notice& notice) {
  notice.area = GTK_WIDGET(g_object_new(MessageType(), nullptr));
  AttachNotice(notice.area, notice);
  gtk_widget_add_events(notice.area, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  notice.measuring = gtk_widget_create_pango_layout(notice.area, nullptr);
  notice.drawing = gtk_widget_create_pango_layout(notice.area, nullptr);
  // Each line is drawn in its paragraph's direction (ParagraphDirection).
  pango_layout_set_auto_dir(notice.drawing, FALSE);
  pango_layout_set_text(notice.measuring, "Ag", 2);
  pango_layout_get_pixel_size(notice.measuring, nullptr, &notice.line_height);
  notice.line_height = std::max(1, notice.line_height);
}

void StartScrolling(Notice& notice) {
  notice.scrolled = gtk_adjustment_new(0, 0, 1, 1, 1, 1);
  notice.scroll_bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, notice.scrolled);
  g_signal_connect(notice.area, "draw", G_CALLBACK(OnDraw), &notice);
  g_signal_connect(notice.area, "size-allocate", G_CALLBACK(OnAreaResized), &notice);
  g_signal_connect(notice.area, "scroll-event", G_CALLBACK(OnWheel), &notice);
  g_signal_connect(notice.scrolled, "value-changed", G_CALLBACK(OnScrolled), &notice);
  if (!notice.lines.counted()) g_idle_add(CountMoreLines, &notice);
}

// The keys scroll the text wherever the focus is: a notice has one button
// and nothing else to move to.
bool ScrollForKey(Notice& notice, const GdkEventKey& event) {
  const double page = gtk_adjustment_get_page_increment(notice.scrolled);
  switch (event.keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      ScrollBy(notice, -notice.line_height);
      return true;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      ScrollBy(notice, notice.line_height);
      return true;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      ScrollBy(notice, -page);
      return true;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      ScrollBy(notice, page);
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      ScrollBy(notice, -gtk_adjustment_get_upper(notice.scrolled));
      return true;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      // The end of the text, not of the lines counted so far.
      if (!notice.lines.counted()) {
        if (!notice.lines.CountAll().ok()) {
          Fail(notice);
          return true;
        }
        UpdateScrollRange(notice);
      }
      ScrollBy(notice, gtk_adjustment_get_upper(notice.scrolled));
      return true;
    default:
      return false;
  }
}

}  // namespace tovrel::helper
