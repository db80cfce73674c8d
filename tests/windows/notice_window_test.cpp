// What the user sees and can do while a notice is up.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "module_fixture.h"
#include "notice_probe_win32.h"

namespace tovrel::testing {
namespace {

// A top-level window of the test host on the calling thread.
class HostWindow {
 public:
  HostWindow(bool visible = true) {
    static const ATOM window_class = [] {
      WNDCLASSA description{};
      description.lpfnWndProc = &Procedure;
      description.hInstance = ::GetModuleHandleA(nullptr);
      description.lpszClassName = "TovrelTestHost";
      return ::RegisterClassA(&description);
    }();
    window_.reset(::CreateWindowExA(0, MAKEINTATOM(window_class), "host",
                                    WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 10, 10, 300,
                                    200, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr));
    if (visible) {
      ::SetForegroundWindow(window_.get());
      ::SetActiveWindow(window_.get());
    }
  }
  HWND get() const { return window_.get(); }
  static inline int cancel_modes = 0;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CANCELMODE) ++cancel_modes;
    return ::DefWindowProcA(window, message, wparam, lparam);
  }
  struct Destroyer {
    void operator()(HWND window) const {
      if (::IsWindow(window)) ::DestroyWindow(window);
    }
  };
  std::unique_ptr<std::remove_pointer_t<HWND>, Destroyer> window_;
};

int Width(const RECT& r) {
  return r.right - r.left;
}
int Height(const RECT& r) {
  return r.bottom - r.top;
}

using NoticeWindowTest = ModuleTest;

TEST_F(NoticeWindowTest, LooksLikeANoticeAndIsCentredOnTheScreen) {
  NoticeDriver driver;
  calls().initialize(1, 0, 0);
  ASSERT_EQ(driver.seen.size(), 1u);
  const SeenNotice& notice = driver.seen[0];
  EXPECT_EQ(notice.style & (WS_CAPTION | WS_SYSMENU | WS_POPUP),
            WS_CAPTION | WS_SYSMENU | WS_POPUP);
  EXPECT_EQ(notice.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME | WS_CHILD), 0);
  EXPECT_TRUE(notice.ex_style & WS_EX_DLGMODALFRAME);
  EXPECT_FALSE(notice.has_icon);
  EXPECT_EQ(notice.owner, nullptr);
  EXPECT_EQ(notice.button_text, "OK");
  EXPECT_EQ(notice.button_style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(notice.button_focused);
  EXPECT_TRUE(notice.active);

  const int screen_width = ::GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = ::GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(notice.rect.left, (screen_width - Width(notice.rect)) / 2);
  EXPECT_EQ(notice.rect.top, (screen_height - Height(notice.rect)) / 2);
  // The message at the top left, the button centred below it.
  EXPECT_LT(notice.message_rect.bottom, notice.button_rect.top);
  EXPECT_LT(notice.message_rect.left - notice.rect.left, 30);
  const int button_centre = (notice.button_rect.left + notice.button_rect.right) / 2;
  EXPECT_NEAR(button_centre, (notice.rect.left + notice.rect.right) / 2, 2);
}

std::wstring WideWindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring WindowClass(HWND window) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// The notice's child that is not its OK button, whatever its class.
HWND MessageControl(HWND notice) {
  const HWND ok = host::NoticeOkButton(notice);
  HWND message = nullptr;
  for (HWND child = ::GetWindow(notice, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (child != ok) message = child;
  }
  return message;
}

// What a screen reader reads of a dialog: its window text as the title, a
// Static control's window text as the message, the default push button's
// text. They hold the host's text as characters, whatever the code page.
TEST_F(NoticeWindowTest, AScreenReaderReadsTheTitleTheTextAndTheButton) {
  const std::string texts[] = {"plain",
                               "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80 &Save",
                               "\xe9t\xe9 \x82\xa0 \xb1"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::wstring title;
    std::wstring message;
    std::wstring button;
    std::wstring message_class;
    std::wstring button_class;
    LONG_PTR button_style = 0;
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      title = WideWindowText(notice.window);
      const HWND ok = host::NoticeOkButton(notice.window);
      const HWND message_control = MessageControl(notice.window);
      message = WideWindowText(message_control);
      message_class = WindowClass(message_control);
      button = WideWindowText(ok);
      button_class = WindowClass(ok);
      button_style = ::GetWindowLongPtrW(ok, GWL_STYLE);
      host::PressOk(notice.window);
      return true;
    });
    calls().receive_notify(0, text.c_str(), 0, 0);
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_TRUE(title == FromAnsi(ProgramTitle()));
    EXPECT_TRUE(message == FromAnsi("ReceiveNotify Event. Text: " + text));
    EXPECT_EQ(::CompareStringOrdinal(message_class.c_str(), -1, L"Static", -1, TRUE), CSTR_EQUAL);
    EXPECT_TRUE(button == L"OK");
    EXPECT_EQ(::CompareStringOrdinal(button_class.c_str(), -1, L"Button", -1, TRUE), CSTR_EQUAL);
    EXPECT_EQ(button_style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  }
}

// What the notice's message control shows on the screen, with its size.
struct DrawnPixels {
  LONG width = 0;
  LONG height = 0;
  std::vector<unsigned char> rows;
  bool operator==(const DrawnPixels&) const = default;
};

DrawnPixels DrawnMessage(HWND notice) {
  ::RedrawWindow(notice, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  const HWND message = MessageControl(notice);
  RECT client{};
  ::GetClientRect(message, &client);
  const auto release = [message](HDC dc) { ::ReleaseDC(message, dc); };
  const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(release)> dc{::GetDC(message),
                                                                          release};
  return {client.right, client.bottom, host::ReadPixels(dc.get(), client)};
}

// U+001E and U+001F are drawn as the control characters they are, as U+0001
// is, and so is every character after them, the message as wide as what is
// drawn. (DrawText takes them for markers of its own when it measures: left
// to it, the message would be measured short and its end cut off.) "&" stays
// a marker beside them.
TEST_F(NoticeWindowTest, EveryControlCharacterIsDrawnAndHidesNothing) {
  const auto drawn = [&](const std::string& text) {
    DrawnPixels pixels;
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      pixels = DrawnMessage(notice.window);
      host::PressOk(notice.window);
      return true;
    });
    calls().receive_notify(0, text.c_str(), 0, 0);
    return pixels;
  };
  const struct {
    const char* text;
    const char* as_drawn;
  } cases[] = {
      {"W\x1fi\x1ex", "W\x01i\x01x"},
      {"\x1f\x1f\x1e&x\x1e", "\x01\x01\x01&x\x01"},
      {"a\tb\x1f\tc", "a\tb\x01\tc"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(each.text)));
    const DrawnPixels shown = drawn(each.text);
    const DrawnPixels expected = drawn(each.as_drawn);
    ASSERT_FALSE(shown.rows.empty());
    EXPECT_TRUE(shown == expected);
  }
}

// The pixels of a picture read with ReadPixels (rows bottom-up, three bytes
// a pixel, each row padded to four bytes) in `height` rows from row `top`
// down and `width` columns from column `left` on.
std::vector<unsigned char> Part(const DrawnPixels& picture, LONG top, LONG height, LONG left,
                                LONG width) {
  const std::size_t stride = (static_cast<std::size_t>(picture.width) * 3 + 3) & ~std::size_t{3};
  std::vector<unsigned char> part;
  for (LONG row = top; row < top + height; ++row) {
    const auto* first = picture.rows.data() +
                        stride * static_cast<std::size_t>(picture.height - 1 - row) + 3 * left;
    part.insert(part.end(), first, first + 3 * width);
  }
  return part;
}

// A device context of a notice's message control, with the control's font.
class MessageControlDc {
 public:
  explicit MessageControlDc(HWND message) : message_(message), dc_(::GetDC(message)) {
    font_before_ =
        ::SelectObject(dc_, reinterpret_cast<HFONT>(::SendMessageW(message, WM_GETFONT, 0, 0)));
  }
  ~MessageControlDc() {
    ::SelectObject(dc_, font_before_);
    ::ReleaseDC(message_, dc_);
  }
  MessageControlDc(const MessageControlDc&) = delete;
  MessageControlDc& operator=(const MessageControlDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND message_;
  HDC dc_;
  HGDIOBJ font_before_ = nullptr;
};

// How a run of letters may be drawn: as the system draws a run, or each
// letter alone where the extent of the letters before it ends.
enum class Placing { kAsARun, kWhereMeasured };

// `count` letters placed so from column `left` on, in `message`'s font and
// the dialog's colours, `size` pixels.
DrawnPixels Letters(HWND message, wchar_t letter, int count, Placing placing, int left, SIZE size) {
  const MessageControlDc screen(message);
  const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&::DeleteDC)> dc{
      ::CreateCompatibleDC(screen.get()), &::DeleteDC};
  const std::unique_ptr<std::remove_pointer_t<HBITMAP>, decltype(&::DeleteObject)> bitmap{
      ::CreateCompatibleBitmap(screen.get(), size.cx, size.cy), &::DeleteObject};
  const HGDIOBJ previous_bitmap = ::SelectObject(dc.get(), bitmap.get());
  const HGDIOBJ previous_font =
      ::SelectObject(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(message, WM_GETFONT, 0, 0)));
  const RECT all{0, 0, size.cx, size.cy};
  ::FillRect(dc.get(), &all, ::GetSysColorBrush(COLOR_3DFACE));
  ::SetBkMode(dc.get(), TRANSPARENT);
  ::SetTextColor(dc.get(), ::GetSysColor(COLOR_WINDOWTEXT));
  const std::wstring letters(static_cast<std::size_t>(count), letter);
  if (placing == Placing::kAsARun) ::TextOutW(dc.get(), left, 0, letters.data(), count);
  for (int i = 0; placing == Placing::kWhereMeasured && i < count; ++i) {
    SIZE before{};
    ::GetTextExtentPoint32W(dc.get(), letters.data(), i, &before);
    ::TextOutW(dc.get(), left + before.cx, 0, &letter, 1);
  }
  DrawnPixels drawn{size.cx, size.cy, host::ReadPixels(dc.get(), all)};
  ::SelectObject(dc.get(), previous_font);
  ::SelectObject(dc.get(), previous_bitmap);
  return drawn;
}

// A long run of one letter is drawn whole: each line is some of the letters,
// as the system draws them in a run or each where the system measures it,
// from where every line starts, none reaching past the message's edges, and
// the lines hold them all. (Wine
// draws a font with bitmaps built in at the bitmaps' advances and measures
// it at the outlines': "x" takes 6 pixels drawn and 5 measured, and a line
// that fitted as measured ran a fifth past the message, its end never
// shown.)
TEST_F(NoticeWindowTest, ARunOfOneLetterIsDrawnWhole) {
  constexpr LONG kBeyond = 32;  // columns past either edge that must stay empty
  // A word after the run, too long to share a line with any of it: in the
  // UTF-8 run a Hebrew one, which the system measures rather than the
  // font's widths.
  std::string hebrew_word = " ";
  for (int i = 0; i < 40; ++i) hebrew_word += "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
  const struct {
    char letter;
    int count;
    const char* after;
  } cases[] = {{'x', 300, ""}, {'y', 300, ""},
               {'W', 300, ""}, {'i', 300, ""},
               {'0', 300, ""}, {'j', 300, ""},
               {'A', 300, ""}, {'x', 40, ""},
               {'i', 60, ""},  {'y', 120, hebrew_word.c_str()}};
  for (const auto& [letter, length, after] : cases) {
    SCOPED_TRACE(::testing::Message() << length << " of " << letter << " then \""
                                      << std::string(after).substr(0, 9) << "...\"");
    std::vector<int> letters_on_lines;
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      const DrawnPixels drawn = DrawnMessage(notice.window);
      const HWND message = MessageControl(notice.window);
      const MessageControlDc dc(message);
      TEXTMETRICW metrics{};
      ::GetTextMetricsW(dc.get(), &metrics);
      const LONG line_height = metrics.tmHeight;
      const std::wstring letters(static_cast<std::size_t>(length), static_cast<wchar_t>(letter));
      int fitting = 0;
      SIZE extent{};
      ::GetTextExtentExPointW(dc.get(), letters.data(), length, drawn.width, &fitting, nullptr,
                              &extent);
      const SIZE band{kBeyond + drawn.width + kBeyond, line_height};
      const auto empty = Letters(message, letters[0], 0, Placing::kAsARun, 0, band);
      const auto outside = [&](const DrawnPixels& pixels) {
        return std::pair{Part(pixels, 0, line_height, 0, kBeyond),
                         Part(pixels, 0, line_height, kBeyond + drawn.width, kBeyond)};
      };
      // Where the lines start, found on the first: a few pixels of margin.
      std::vector<int> line_starts{0, 1, 2, 3};
      // The first line is the event's name; the letters start on the next.
      int left = length;
      for (LONG top = line_height; left > 0 && top + line_height <= drawn.height;
           top += line_height) {
        const auto shown = Part(drawn, top, line_height, 0, drawn.width);
        int on_line = 0;
        for (const int start : line_starts) {
          for (const Placing placing : {Placing::kAsARun, Placing::kWhereMeasured}) {
            for (const int count : {left, fitting, fitting - 1, fitting - 2, fitting - 3}) {
              if (on_line > 0 || count <= 0 || count > left) continue;
              const auto expected =
                  Letters(message, letters[0], count, placing, kBeyond + start, band);
              if (Part(expected, 0, line_height, kBeyond, drawn.width) == shown &&
                  outside(expected) == outside(empty)) {
                on_line = count;
                line_starts = {start};
              }
            }
          }
        }
        letters_on_lines.push_back(on_line);
        if (on_line == 0) break;
        left -= on_line;
      }
      host::PressOk(notice.window);
      return true;
    });
    calls().receive_notify(
        0, ("\n" + std::string(static_cast<std::size_t>(length), letter) + after).c_str(), 0, 0);
    ASSERT_FALSE(letters_on_lines.empty());
    int total = 0;
    for (const int count : letters_on_lines) {
      EXPECT_GT(count, 0) << "a line is not its letters, drawn whole";
      total += count;
    }
    EXPECT_EQ(total, length);
  }
}

// With keyboard cues on, a marked character is underlined where it stands,
// the marker taking no room and "&&" showing one "&": the message differs
// from the same text without markers only under the marked character.
TEST_F(NoticeWindowTest, AMarkedCharacterIsUnderlinedInItsPlace) {
  const auto drawn = [&](const char* text, LONG& marked_width) {
    DrawnPixels pixels;
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      ::SendMessageW(notice.window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEACCEL), 0);
      pixels = DrawnMessage(notice.window);
      const HWND message = MessageControl(notice.window);
      const MessageControlDc dc(message);
      SIZE size{};
      ::GetTextExtentPoint32W(dc.get(), L"S", 1, &size);
      marked_width = size.cx;
      host::PressOk(notice.window);
      return true;
    });
    calls().receive_notify(0, text, 0, 0);
    return pixels;
  };
  LONG marked_width = 0;
  const DrawnPixels marked = drawn("\n&Save &&x", marked_width);
  const DrawnPixels plain = drawn("\nSave &&x", marked_width);
  ASSERT_EQ(marked.width, plain.width);
  ASSERT_EQ(marked.height, plain.height);
  // The marked "S" starts the second line: every pixel that differs lies in
  // its column span (and a pixel of overhang) on the lower half.
  bool underlined = false;
  for (LONG row = 0; row < marked.height; ++row) {
    for (LONG column = 0; column < marked.width; ++column) {
      if (Part(marked, row, 1, column, 1) == Part(plain, row, 1, column, 1)) continue;
      underlined = true;
      EXPECT_TRUE(row >= marked.height / 2 && column <= marked_width)
          << "differs at " << column << "," << row;
    }
  }
  EXPECT_TRUE(underlined);
}

// The calling thread per-monitor DPI aware, as the default of current GUI
// toolkits makes their hosts, for the life of this object.
class PerMonitorAwareThread {
 public:
  PerMonitorAwareThread() {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    set_ = reinterpret_cast<Set>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    if (set_ != nullptr) previous_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (set_ != nullptr && previous_ == nullptr) {
      previous_ = set_(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    }
  }
  ~PerMonitorAwareThread() {
    if (previous_ != nullptr) set_(previous_);
  }
  PerMonitorAwareThread(const PerMonitorAwareThread&) = delete;
  PerMonitorAwareThread& operator=(const PerMonitorAwareThread&) = delete;
  bool ok() const { return previous_ != nullptr; }

 private:
  using Set = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
  Set set_ = nullptr;
  DPI_AWARENESS_CONTEXT previous_ = nullptr;
};

// What a notice's window is made of, in its client coordinates.
struct NoticeSizes {
  LONG font_height = 0;
  RECT client{};
  RECT message{};
  RECT button{};
};

RECT ChildRect(HWND parent, HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

NoticeSizes SizesOf(HWND notice) {
  NoticeSizes sizes;
  const HWND ok = host::NoticeOkButton(notice);
  const HWND message = MessageControl(notice);
  ::GetClientRect(notice, &sizes.client);
  sizes.message = ChildRect(notice, message);
  sizes.button = ChildRect(notice, ok);
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(message, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  ::GetObjectW(font, sizeof description, &description);
  sizes.font_height = std::abs(description.lfHeight);
  return sizes;
}

// The message and the button lie inside the window's client area, the button
// below the message. (That each line of the message fits the message's width,
// as the system measures it drawn, the layout tests show at each DPI.)
void ExpectNothingClipped(const NoticeSizes& sizes) {
  EXPECT_LE(sizes.message.bottom, sizes.button.top);
  for (const RECT& part : {sizes.message, sizes.button}) {
    EXPECT_GE(part.left, sizes.client.left);
    EXPECT_GE(part.top, sizes.client.top);
    EXPECT_LE(part.right, sizes.client.right);
    EXPECT_LE(part.bottom, sizes.client.bottom);
  }
}

std::string LongMessage() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "a message of words that wraps ";
  return text;
}

// A per-monitor-aware host's notice that moves to a monitor of 144 DPI (half
// as many pixels again to the inch) is laid out again for it: its font, its
// button and its margins grow by half, and its message still shows whole.
TEST_F(NoticeWindowTest, APerMonitorAwareHostsNoticeIsLaidOutAgainForANewDpi) {
  const PerMonitorAwareThread aware;
  ASSERT_TRUE(aware.ok());
  NoticeSizes before;
  NoticeSizes after;
  NoticeDriver driver([&](const SeenNotice& notice, int) {
    before = SizesOf(notice.window);
    RECT suggested = notice.rect;
    ::SendMessageW(notice.window, WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    after = SizesOf(notice.window);
    host::PressOk(notice.window);
    return true;
  });
  calls().receive_notify(0, LongMessage().c_str(), 0, 0);
  ASSERT_EQ(driver.seen.size(), 1u);
  SCOPED_TRACE(::testing::Message()
               << "font " << before.font_height << " -> " << after.font_height << ", button height "
               << Height(before.button) << " -> " << Height(after.button));
  // Fonts come in whole pixels, and the sizes follow the font's metrics.
  const auto grown = [](double now, double was) { return now / was; };
  EXPECT_NEAR(grown(after.font_height, before.font_height), 1.5, 0.1);
  EXPECT_NEAR(grown(Height(after.button), Height(before.button)), 1.55, 0.25);
  EXPECT_NEAR(grown(Width(after.button), Width(before.button)), 1.55, 0.25);
  EXPECT_NEAR(grown(after.message.left, before.message.left), 1.55, 0.25);
  ExpectNothingClipped(before);
  ExpectNothingClipped(after);
}

// Where the test below has the sizes of its child's notice written: a file
// named by this variable.
constexpr char kSizesFileVariable[] = "TOVREL_NOTICE_SIZES_FILE";

// A per-monitor-aware host's notice at whatever DPI the system has: the
// message shows whole. Its sizes go to the file the test below names, which
// runs it at two DPIs.
TEST_F(NoticeWindowTest, APerMonitorAwareHostsNoticeShowsWholeAtTheSystemDpi) {
  const PerMonitorAwareThread aware;
  ASSERT_TRUE(aware.ok());
  NoticeSizes sizes;
  NoticeDriver driver([&](const SeenNotice& notice, int) {
    sizes = SizesOf(notice.window);
    host::PressOk(notice.window);
    return true;
  });
  calls().receive_notify(0, LongMessage().c_str(), 0, 0);
  ASSERT_EQ(driver.seen.size(), 1u);
  ExpectNothingClipped(sizes);
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  RecordProperty("dpi", dpi);
  RecordProperty("font_height", static_cast<int>(sizes.font_height));
  RecordProperty("button_width", static_cast<int>(Width(sizes.button)));
  RecordProperty("button_height", static_cast<int>(Height(sizes.button)));
  RecordProperty("margin", static_cast<int>(sizes.message.left));
  if (const char* path = std::getenv(kSizesFileVariable)) {
    std::ofstream file(path);
    file << dpi << ' ' << sizes.font_height << ' ' << Width(sizes.button) << ' '
         << Height(sizes.button) << ' ' << sizes.message.left << '\n';
    ASSERT_TRUE(file.flush()) << path;
  }
}

// The system's DPI for programs started from now on (the prefix's
// LogPixels under Wine), given back as it was when this object goes.
class SystemDpi {
 public:
  explicit SystemDpi(DWORD dpi) {
    DWORD size = sizeof previous_;
    had_ = ::RegGetValueW(HKEY_LOCAL_MACHINE, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr,
                          &previous_, &size) == ERROR_SUCCESS;
    set_ = ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi) ==
           ERROR_SUCCESS;
  }
  ~SystemDpi() {
    if (had_) {
      ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"LogPixels", REG_DWORD, &previous_,
                        sizeof previous_);
    } else {
      ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, L"LogPixels");
    }
  }
  SystemDpi(const SystemDpi&) = delete;
  SystemDpi& operator=(const SystemDpi&) = delete;
  bool set() const { return set_; }

 private:
  static constexpr const wchar_t* kKey =
      L"System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts";
  DWORD previous_ = 96;
  bool had_ = false;
  bool set_ = false;
};

// A file name of its own in the temporary folder, the file deleted when this
// object goes.
class TemporaryFile {
 public:
  TemporaryFile() {
    char folder[MAX_PATH];
    char name[MAX_PATH];
    if (::GetTempPathA(MAX_PATH, folder) != 0 && ::GetTempFileNameA(folder, "tvr", 0, name) != 0) {
      path_ = name;
    }
  }
  ~TemporaryFile() {
    if (!path_.empty()) ::DeleteFileA(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An environment variable of this process (and so of the programs it
// starts), given back as it was when this object goes.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    ::SetEnvironmentVariableA(name, value.c_str());
  }
  ~EnvironmentVariable() { ::SetEnvironmentVariableA(name_, nullptr); }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
};

// Runs this test program with `arguments`.
ProgramRun RunThisProgram(const std::string& arguments) {
  wchar_t program[MAX_PATH];
  ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  return RunProgram(program, L"\"" + std::wstring(program) + L"\" " + FromAnsi(arguments));
}

// A per-monitor-aware host on a system of 96 and of 144 DPI: the notice's
// font, button and margins grow with the DPI, and its message lays out
// soundly in the font of either.
TEST(NoticeDpi, FontButtonAndMarginsFollowTheSystemDpi) {
  struct Sizes {
    long dpi = 0;
    long font = 0;
    long button_width = 0;
    long button_height = 0;
    long margin = 0;
  };
  Sizes at[2];
  const DWORD dpis[] = {96, 144};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(dpis[i]);
    const SystemDpi system{dpis[i]};
    ASSERT_TRUE(system.set());
    const TemporaryFile sizes_file;
    ASSERT_FALSE(sizes_file.path().empty());
    const EnvironmentVariable sizes_variable{kSizesFileVariable, sizes_file.path()};
    // With the layout tests, which lay texts out in the message font of
    // this DPI and check every line against the system's measure.
    const ProgramRun run = RunThisProgram(
        "--gtest_filter=NoticeWindowTest.APerMonitorAwareHostsNoticeShowsWholeAtTheSystemDpi:"
        "MessageLayout.*");
    EXPECT_EQ(run.exit_code, 0u) << run.output;
    std::ifstream file(sizes_file.path());
    ASSERT_TRUE(file >> at[i].dpi >> at[i].font >> at[i].button_width >> at[i].button_height >>
                at[i].margin)
        << "the notice's sizes were not written\n"
        << run.output;
    EXPECT_EQ(at[i].dpi, static_cast<long>(dpis[i]));
  }
  const auto grown = [](long now, long was) { return static_cast<double>(now) / was; };
  EXPECT_NEAR(grown(at[1].font, at[0].font), 1.5, 0.1);
  EXPECT_NEAR(grown(at[1].button_width, at[0].button_width), 1.55, 0.25);
  EXPECT_NEAR(grown(at[1].button_height, at[0].button_height), 1.55, 0.25);
  EXPECT_NEAR(grown(at[1].margin, at[0].margin), 1.55, 0.25);
}

TEST_F(NoticeWindowTest, MessageWrapsWithinHalfTheScreenWidth) {
  const auto message_rect = [&](const std::string& text) {
    NoticeDriver driver;
    calls().receive_notify(0, text.c_str(), 0, 0);
    return driver.seen.at(0).message_rect;
  };
  const int half = ::GetSystemMetrics(SM_CXSCREEN) / 2;
  const int line = Height(message_rect("one line"));

  std::string words;
  for (int i = 0; i < 300; ++i) words += "word" + std::to_string(i) + " ";
  const RECT wrapped = message_rect(words);
  EXPECT_LE(Width(wrapped), half);
  EXPECT_GT(Width(wrapped), half * 3 / 4);
  EXPECT_GT(Height(wrapped), 5 * line);

  // A word wider than the whole width is broken rather than cut off.
  const RECT long_word = message_rect(std::string(2000, 'W'));
  EXPECT_LE(Width(long_word), half);
  EXPECT_GT(Height(long_word), 3 * line);

  // "\r\n", "\n" and "\r" each start a new line; an empty line keeps its height.
  EXPECT_EQ(Height(message_rect("a\r\nb\nc\rd\n\ne")), 6 * line);
}

TEST_F(NoticeWindowTest, TallerThanTheScreenSitsAtTheTopAndEnterStillDismisses) {
  const std::string text(3000, '\n');
  NoticeDriver driver([](const SeenNotice&, int) {
    TypeKey(VK_RETURN);
    return true;
  });
  calls().receive_notify(0, text.c_str(), 0, 0);
  ASSERT_EQ(driver.seen.size(), 1u);
  EXPECT_EQ(driver.seen[0].rect.top, 0);
  EXPECT_GT(driver.seen[0].rect.bottom, ::GetSystemMetrics(SM_CYSCREEN));
}

// A window of the test host over `area` of the screen, made on the calling
// thread or on a thread of its own, and topmost (as kiosks, presentations
// and "always on top" tools make theirs) or not.
class CoveringWindow {
 public:
  CoveringWindow(RECT area, bool topmost, bool own_thread) {
    if (!own_thread) {
      window_ = Make(area, topmost);
      return;
    }
    HANDLE made = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, area, topmost, made] {
      window_ = Make(area, topmost);
      thread_id_ = ::GetCurrentThreadId();
      ::SetEvent(made);
      MSG message;
      while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
      ::DestroyWindow(window_);
    });
    ::WaitForSingleObject(made, INFINITE);
    ::CloseHandle(made);
  }
  ~CoveringWindow() {
    if (thread_.joinable()) {
      ::PostThreadMessageA(thread_id_, WM_QUIT, 0, 0);
      thread_.join();
    } else {
      ::DestroyWindow(window_);
    }
  }
  CoveringWindow(const CoveringWindow&) = delete;
  CoveringWindow& operator=(const CoveringWindow&) = delete;
  HWND get() const { return window_; }

 private:
  static HWND Make(RECT area, bool topmost) {
    static const ATOM window_class = [] {
      WNDCLASSA description{};
      description.lpfnWndProc = &::DefWindowProcA;
      description.hInstance = ::GetModuleHandleA(nullptr);
      description.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
      description.lpszClassName = "TovrelTestCovering";
      return ::RegisterClassA(&description);
    }();
    return ::CreateWindowExA(topmost ? WS_EX_TOPMOST : 0, MAKEINTATOM(window_class), "host",
                             WS_POPUP | WS_VISIBLE, area.left, area.top, Width(area), Height(area),
                             nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  }
  HWND window_ = nullptr;
  DWORD thread_id_ = 0;
  std::thread thread_;
};

// A click of the real mouse at `point` on the screen.
void ClickAt(POINT point) {
  ::SetCursorPos(point.x, point.y);
  INPUT inputs[2]{};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  ::SendInput(2, inputs, sizeof(INPUT));
}

// A host whose window stays above others: the notice comes up above it, so
// that its OK button is what the user sees and clicks there; and it is
// topmost only where the host has a topmost window.
TEST_F(NoticeWindowTest, AHostsTopmostWindowDoesNotCoverTheNotice) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  const struct {
    const char* what;
    RECT area;
    bool topmost;
    bool own_thread;
  } cases[] = {
      {"topmost, full screen", {0, 0, width, height}, true, false},
      {"topmost, small, over the centre",
       {width / 2 - 150, height / 2 - 80, width / 2 + 150, height / 2 + 80},
       true,
       false},
      {"topmost, full screen, another thread's", {0, 0, width, height}, true, true},
      {"not topmost, full screen", {0, 0, width, height}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CoveringWindow host{c.area, c.topmost, c.own_thread};
    ASSERT_NE(host.get(), nullptr);
    constexpr int kSettleTicks = 30;
    HWND at_button = nullptr;
    HWND button = nullptr;
    bool notice_topmost = false;
    bool dismissed_by_click = true;
    NoticeDriver driver([&](const SeenNotice& notice, int ticks) {
      if (ticks == 0) {
        button = host::NoticeOkButton(notice.window);
        const POINT centre{(notice.button_rect.left + notice.button_rect.right) / 2,
                           (notice.button_rect.top + notice.button_rect.bottom) / 2};
        at_button = ::WindowFromPoint(centre);
        notice_topmost = (::GetWindowLongPtrW(notice.window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        ClickAt(centre);
      }
      if (ticks < kSettleTicks) return false;
      // Still up after the click had time to arrive: close it for the test.
      dismissed_by_click = false;
      host::PressOk(notice.window);
      return true;
    });
    calls().receive_notify(0, "a notice over the host", 0, 0);
    ASSERT_EQ(driver.seen.size(), 1u);
    EXPECT_EQ(at_button, button);
    EXPECT_TRUE(dismissed_by_click);
    EXPECT_EQ(notice_topmost, c.topmost);
    EXPECT_EQ((::GetWindowLongPtrW(host.get(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, c.topmost);
  }
}

TEST_F(NoticeWindowTest, HostWindowsAreDisabledMeanwhileAndEnabledAndActiveAfter) {
  HostWindow host;
  HostWindow hidden{false};
  HostWindow already_disabled;
  ::EnableWindow(already_disabled.get(), FALSE);
  ::SetActiveWindow(host.get());
  ::SetCapture(host.get());
  HostWindow::cancel_modes = 0;
  bool host_enabled = true;
  bool hidden_enabled = false;
  HWND capture = host.get();
  NoticeDriver driver([&](const SeenNotice& notice, int) {
    host_enabled = ::IsWindowEnabled(host.get());
    hidden_enabled = ::IsWindowEnabled(hidden.get());
    capture = ::GetCapture();
    host::PressOk(notice.window);
    return true;
  });
  calls().initialize(1, 0, 0);
  EXPECT_FALSE(host_enabled);
  EXPECT_TRUE(hidden_enabled) << "a hidden window is left alone";
  EXPECT_EQ(capture, nullptr);
  EXPECT_GE(HostWindow::cancel_modes, 1) << "the capture holder is told to cancel its mode";
  EXPECT_TRUE(::IsWindowEnabled(host.get()));
  EXPECT_FALSE(::IsWindowEnabled(already_disabled.get()));
  EXPECT_EQ(::GetActiveWindow(), host.get());
}

TEST_F(NoticeWindowTest, HostWindowDestroyedWhileUpIsNotTouchedAfter) {
  auto host = std::make_unique<HostWindow>();
  NoticeDriver driver([&](const SeenNotice& notice, int) {
    host.reset();
    host::PressOk(notice.window);
    return true;
  });
  EXPECT_EQ(calls().initialize(1, 0, 0), 1);
}

TEST_F(NoticeWindowTest, NoticeDestroyedByTheHostEndsTheCall) {
  NoticeDriver driver([](const SeenNotice& notice, int) {
    ::DestroyWindow(notice.window);
    return true;
  });
  ResultBuffer buffer;
  EXPECT_EQ(calls().parse_tag("x", 0, buffer.data()), 1);
  EXPECT_EQ(buffer.Text(), "test");
}

// Keys reach the notice through the system's input queue, modifiers included.
TEST_F(NoticeWindowTest, EnterAndEscDismissOnlyWithoutModifiers) {
  struct KeyCase {
    const char* what;
    WORD key;
    std::initializer_list<WORD> modifiers;
    bool dismisses;
  };
  const KeyCase cases[] = {
      {"Enter", VK_RETURN, {}, true},
      {"Esc", VK_ESCAPE, {}, true},
      {"Shift+Enter", VK_RETURN, {VK_SHIFT}, false},
      {"Ctrl+Enter", VK_RETURN, {VK_CONTROL}, false},
      {"Shift+Esc", VK_ESCAPE, {VK_SHIFT}, false},
      {"Alt+F4", VK_F4, {VK_MENU}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr int kSettleTicks = 15;
    bool dismissed_by_key = true;
    NoticeDriver driver([&](const SeenNotice& notice, int ticks) {
      if (ticks == 0) TypeKey(c.key, c.modifiers);
      if (ticks < kSettleTicks) return false;
      // Still up after the key had time to arrive: close it for the test.
      dismissed_by_key = false;
      host::PressOk(notice.window);
      return true;
    });
    calls().initialize(1, 0, 0);
    EXPECT_EQ(dismissed_by_key, c.dismisses);
    ASSERT_EQ(driver.seen.size(), 1u);
  }
}

TEST_F(NoticeWindowTest, CloseBoxAndWindowMenuCloseDismiss) {
  for (const auto close : {+[](HWND w) { ::PostMessageA(w, WM_CLOSE, 0, 0); },
                           +[](HWND w) { ::PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0); }}) {
    NoticeDriver driver([&](const SeenNotice& notice, int) {
      close(notice.window);
      return true;
    });
    ResultBuffer buffer;
    EXPECT_EQ(calls().parse_tag("x", 0, buffer.data()), 1);
    EXPECT_EQ(buffer.Text(), "test");
  }
}

TEST_F(NoticeWindowTest, QuitRequestEndsTheNoticeAndReachesTheHost) {
  NoticeDriver driver([](const SeenNotice&, int) {
    ::PostQuitMessage(7);
    return true;
  });
  ResultBuffer buffer;
  EXPECT_EQ(calls().parse_tag("x", 0, buffer.data()), 1);
  EXPECT_EQ(buffer.Text(), "test");
  MSG message{};
  ASSERT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(NoticeWindowTest, QuitRequestInANestedNoticeEndsEveryNoticeOnce) {
  ResultBuffer outer;
  ResultBuffer inner;
  NoticeDriver driver([&](const SeenNotice& notice, int) {
    if (notice.message.starts_with("Parse Command")) {
      calls().parse_tag("inner", 0, inner.data());
    } else {
      ::PostQuitMessage(3);
    }
    return true;
  });
  EXPECT_EQ(calls().parse_command("outer", "", 0, outer.data()), 1);
  EXPECT_EQ(driver.seen.size(), 2u);
  EXPECT_EQ(outer.Text(), "test");
  MSG message{};
  ASSERT_TRUE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 3u);
  EXPECT_FALSE(::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
}  // namespace tovrel::testing
