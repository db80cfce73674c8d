#include <gtest/gtest.h>

#include <string>

#include "module_values.h"
#include "notice_text/application_title.h"

namespace tovrel {
namespace {

// Paths of bytes, as the Linux module reads them: A..Z lower-cased, every
// other byte (those of UTF-8 sequences among them) kept.
TEST(ApplicationTitle, FollowsTheProgramFileName) {
  struct Case {
    const char* path;
    char separator;
    const char* title;
  };
  const Case cases[] = {
      {"C:\\Program Files\\Host\\HostApp.exe", '\\', "Hostapp"},
      {"D:\\MY.HOST.EXE", '\\', "My"},
      {"chat", '\\', "chat"},
      {"C:\\apps\\.hidden.exe", '\\', ""},
      {"C:\\dir.d\\Tool", '\\', "Tool"},
      {"C:\\apps\\", '\\', ""},
      {"", '\\', ""},
      {"/usr/bin/plugin-host", '/', "plugin-host"},
      {"/opt/Host/HostApp.bin", '/', "Hostapp"},
      {"/opt/a\\B.C/XY\xC9Z.run", '/', "Xy\xC9z"},
      {"C:\\a/B.exe", '\\', "a/b"},
      // UTF-8: "アプリ.bin", "ÉDITEUR.run", "ÄRGER", "表示ツール".
      {"/opt/\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA.bin", '/',
       "\xE3\x82\xA2\xE3\x83\x97\xE3\x83\xAA"},
      {"/opt/\xC3\x89"
       "DITEUR.run",
       '/',
       "\xC3\x89"
       "diteur"},
      {"/usr/bin/\xC3\x84RGER", '/', "\xC3\x84rger"},
      {"/opt/\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB", '/',
       "\xE8\xA1\xA8\xE7\xA4\xBA\xE3\x83\x84\xE3\x83\xBC\xE3\x83\xAB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(testing::Text(TitleFromProgramPath(c.path, c.separator)), c.title);
  }
}

// A rule by characters as the system's would be for these names: Latin-1's
// capitals lower-cased; and half of a surrogate pair, which no rule for
// characters may be handed alone, made U+FFFD where it is.
void LowerCaseLatin1(char16_t* characters, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    char16_t& c = characters[i];
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 0x20;
    if (c >= 0xD800 && c <= 0xDFFF && (i == 0 || i + 1 == length)) c = 0xFFFD;
  }
}

// Paths in UTF-16, as Windows names the program file: the rule works on
// characters. Under code page 932 the second byte of "ソ", "表" and "能" is
// 0x5C, the byte of "\"; the rule never sees those bytes.
TEST(ApplicationTitle, FollowsTheProgramFileNameByCharacters) {
  struct Case {
    std::u16string path;
    std::u16string title;
  };
  const Case cases[] = {
      {u"C:\\Program Files\\Host\\HostApp.exe", u"Hostapp"},
      {u"D:\\MY.HOST.EXE", u"My"},
      {u"chat", u"chat"},
      {u"C:\\apps\\.hidden.exe", u""},
      {u"C:\\dir.d\\Tool", u"Tool"},
      {u"C:\\apps\\", u""},
      {u"", u""},
      {u"C:\\a/B.exe", u"a/b"},
      {u"C:\\Apps\\XY\u00C9Z.exe", u"Xy\u00E9z"},
      {u"C:\\Apps\\アプリ.exe", u"アプリ"},
      {u"C:\\Apps\\ソフト.exe", u"ソフト"},
      {u"C:\\Apps\\表示ツール.exe", u"表示ツール"},
      {u"C:\\ソフト\\能力.exe", u"能力"},
      {u"C:\\Apps\\Éditeur.exe", u"Éditeur"},
      {u"C:\\Apps\\ÉDITEUR.EXE", u"Éditeur"},
      {u"C:\\Apps\\Ärger.exe", u"Ärger"},
      {u"C:\\Apps\\ÄRGER.exe", u"Ärger"},
      // A first character beyond 16 bits is one character: both its halves stay.
      {u"C:\\Apps\\\U0001D400BC.exe", u"\U0001D400bc"},
  };
  for (const auto& c : cases) {
    std::u16string path = c.path;
    const auto title = TitleInProgramPath(path.data(), path.size(), u'\\',
                                          LowerCaseUnits<char16_t>{LowerCaseLatin1});
    EXPECT_TRUE(std::u16string(title) == c.title) << "case " << &c - cases;
  }
}

}  // namespace
}  // namespace tovrel
