#include "notice_helper/message_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "notice_text/visible_text.h"

namespace tovrel::helper {
namespace {

constexpr char kNoticeKey[] = "tovrel-notice";

// The notice of the message `text` reads, its lines all counted first.
Notice* NoticeOf(AtkText* text) {
  GtkWidget* area = gtk_accessible_get_widget(GTK_ACCESSIBLE(text));
  if (area == nullptr) return nullptr;
  auto* notice = static_cast<Notice*>(g_object_get_data(G_OBJECT(area), kNoticeKey));
  if (notice != nullptr && !notice->lines.counted() && !notice->lines.CountAll().ok()) {
    return nullptr;
  }
  return notice;
}

// Offsets are ints: a text of more characters reads as far as they reach.
gint CharacterCount(AtkText* text) {
  const Notice* notice = NoticeOf(text);
  if (notice == nullptr) return 0;
  return static_cast<gint>(
      std::min<std::size_t>(notice->lines.characters(), std::numeric_limits<gint>::max()));
}

// The visible characters from `start` to `end` (-1: to the end).
gchar* TextBetween(AtkText* text, gint start, gint end) {
  Notice* notice = NoticeOf(text);
  if (notice == nullptr) return g_strdup("");
  const gint count = CharacterCount(text);
  if (end < 0 || end > count) end = count;
  if (start < 0) start = 0;
  if (start >= end) return g_strdup("");
  OwnedText out;
  if (!notice->lines
           .AppendCharacters(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start),
                             out)
           .ok()) {
    return g_strdup("");
  }
  return g_strndup(out.c_str(), out.size());
}

gunichar CharacterAt(AtkText* text, gint offset) {
  gchar* character = TextBetween(text, offset, offset + 1);
  const gunichar found = *character != '\0' ? g_utf8_get_char(character) : 0;
  g_free(character);
  return found;
}

gint CaretOffset(AtkText*) {
  return 0;
}

// A character, or the line it is drawn in (for every coarser granularity).
gchar* StringAt(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                gint* end) {
  Notice* notice = NoticeOf(text);
  *start = *end = offset;
  if (notice == nullptr || offset < 0 ||
      static_cast<std::size_t>(offset) >= notice->lines.characters()) {
    return g_strdup("");
  }
  if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
    *end = offset + 1;
  } else {
    std::size_t first = 0;
    const WrappedText::Line line =
        notice->lines.LineOfCharacter(static_cast<std::size_t>(offset), first);
    *start = static_cast<gint>(first);
    *end = static_cast<gint>(first + line.characters);
  }
  return TextBetween(text, *start, *end);
}

void ImplementText(gpointer interface, gpointer) {
  auto* text = static_cast<AtkTextIface*>(interface);
  text->get_text = TextBetween;
  text->get_character_at_offset = CharacterAt;
  text->get_caret_offset = CaretOffset;
  text->get_character_count = CharacterCount;
  text->get_string_at_offset = StringAt;
}

// The accessible of the message: a widget's, with the text interface.
GType MessageAccessibleType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(GTK_TYPE_WIDGET_ACCESSIBLE, "TovrelMessageAccessible",
                                         sizeof(GtkWidgetAccessibleClass), nullptr,
                                         sizeof(GtkWidgetAccessible), nullptr, GTypeFlags{});
    const GInterfaceInfo text{ImplementText, nullptr, nullptr};
    g_type_add_interface_static(type, ATK_TYPE_TEXT, &text);
  }
  return type;
}

void InitMessageClass(gpointer type_class, gpointer) {
  auto* widget_class = static_cast<GtkWidgetClass*>(type_class);
  gtk_widget_class_set_accessible_type(widget_class, MessageAccessibleType());
  gtk_widget_class_set_accessible_role(widget_class, ATK_ROLE_TEXT);
}

}  // namespace

GType MessageType() {
  static GType type = 0;
  if (type == 0) {
    type = g_type_register_static_simple(GTK_TYPE_DRAWING_AREA, "TovrelMessage",
                                         sizeof(GtkDrawingAreaClass), InitMessageClass,
                                         sizeof(GtkDrawingArea), nullptr, GTypeFlags{});
  }
  return type;
}

void AttachNotice(GtkWidget* area, Notice& notice) {
  g_object_set_data(G_OBJECT(area), kNoticeKey, &notice);
}

// A screen reader announces an alert with its name and description when it
// appears: the title, and the text (a long one up to a bound, cut at a
// character and ended by an ellipsis, so that the listener knows there is
// more), which the message itself gives whole.
void DescribeForAssistiveTechnologies(Notice& notice) {
  AtkObject* alert = gtk_widget_get_accessible(notice.window);
  AtkObject* message = gtk_widget_get_accessible(notice.area);
  atk_object_set_role(alert, ATK_ROLE_ALERT);
  constexpr std::string_view kMore = "\xE2\x80\xA6";  // U+2026
  char description[4096 + 4];
  std::string_view text = notice.text;
  std::size_t length = WriteVisibleText(text, Charset::kUtf8, description, 4096);
  if (!text.empty()) {
    std::memcpy(description + length, kMore.data(), kMore.size());
    length += kMore.size();
  }
  description[length] = '\0';
  atk_object_set_description(alert, description);
  atk_object_add_relationship(alert, ATK_RELATION_DESCRIBED_BY, message);
  atk_object_add_relationship(message, ATK_RELATION_DESCRIPTION_FOR, alert);
}

}  // namespace tovrel::helper
