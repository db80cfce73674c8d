// The module's owned texts and arrays: what they hold after each operation,
// the zero byte after every text, and moves that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/array.h"
#include "base/owned_text.h"

namespace tovrel {
namespace {

// Every seventh piece carries a zero byte inside it, so the comparison goes by size and not up to
// the first zero; i=0 appends "0\0x" and i=1 appends "1,".
TEST(OwnedText, HoldsWhatWasAppendedWithAZeroByteAfterIt) {
  OwnedText text;
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
  std::string expected;
  for (int i = 0; i < 2000; ++i) {  // through many growths
    const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string("\0x", 2) : ",");
    ASSERT_TRUE(text.Append(piece).ok());
    expected += piece;
  }
  EXPECT_EQ(text.view(), expected);
  EXPECT_EQ(text.c_str()[text.size()], '\0');
  ASSERT_TRUE(text.Append("").ok());
  EXPECT_EQ(text.size(), expected.size());
}

// Regrowing after a cut gives zero bytes, not the "ll" written there before.
TEST(OwnedText, ResizeAddsZeroBytesOrCutsAndKeepsTheZeroByte) {
  OwnedText text;
  ASSERT_TRUE(text.Resize(5).ok());
  EXPECT_EQ(text.view(), std::string_view("\0\0\0\0\0", 5));
  std::copy_n("hello", 5, text.data());
  ASSERT_TRUE(text.Resize(2).ok());
  EXPECT_EQ(text.view(), "he");
  EXPECT_STREQ(text.c_str(), "he");
  ASSERT_TRUE(text.Resize(4).ok());
  EXPECT_EQ(text.view(), std::string_view("he\0\0", 4));
}

// An empty piece adds nothing to the joined text; a moved-from text is empty and still gives ""
// from c_str.
TEST(OwnedText, CopyJoinAndMoveLeaveOneOwner) {
  auto joined = JoinedText({"Parse Tag Event. Tag: ", "", "abc"});
  ASSERT_TRUE(joined.ok());
  EXPECT_EQ(joined->view(), "Parse Tag Event. Tag: abc");

  OwnedText moved = std::move(*joined);
  EXPECT_EQ(moved.view(), "Parse Tag Event. Tag: abc");
  EXPECT_TRUE(joined->empty());
  EXPECT_STREQ(joined->c_str(), "");

  auto short_text = OwnedText::Copy("test");  // held inside the object
  ASSERT_TRUE(short_text.ok());
  OwnedText moved_short = std::move(*short_text);
  EXPECT_EQ(moved_short.view(), "test");
  EXPECT_STREQ(short_text->c_str(), "");
  moved_short = std::move(moved);
  EXPECT_EQ(moved_short.view(), "Parse Tag Event. Tag: abc");
  // Moves the long text back so that `moved` owns it again for the copy below.
  moved = std::move(moved_short);

  auto copy = OwnedText::Copy(moved.view());
  ASSERT_TRUE(copy.ok());
  std::swap(*copy, *joined);
  EXPECT_EQ(joined->view(), moved.view());
  // The pointers differ, so Copy made bytes of its own rather than sharing them with `moved`.
  EXPECT_NE(joined->c_str(), moved.c_str());
}

// A request of SIZE_MAX fails and leaves the text as it was. SIZE_MAX/4 eight-byte elements need
// more bytes than size_t can count, so that fails too.
TEST(OwnedText, SizesPastTheAddressSpaceFailInsteadOfWrapping) {
  OwnedText text;
  ASSERT_TRUE(text.Append("x").ok());
  EXPECT_FALSE(text.Reserve(SIZE_MAX).ok());
  EXPECT_FALSE(text.Resize(SIZE_MAX).ok());
  EXPECT_EQ(text.view(), "x");
  Array<std::uint64_t> wide;
  EXPECT_FALSE(wide.Reserve(SIZE_MAX / 4).ok());
  EXPECT_TRUE(wide.empty());
}

// Holds i*3, so the last of 1000 is 999*3 = 2997; Clear leaves an array that can be appended to
// again.
TEST(Array, AppendsThroughGrowthAndMovesWhole) {
  Array<std::uint32_t> numbers;
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_TRUE(numbers.Append(i * 3).ok());
  ASSERT_EQ(numbers.size(), 1000u);
  std::uint32_t expected = 0;
  for (std::uint32_t n : numbers) {
    EXPECT_EQ(n, expected);
    expected += 3;
  }
  Array<std::uint32_t> moved;
  moved = std::move(numbers);
  EXPECT_TRUE(numbers.empty());
  EXPECT_EQ(moved.size(), 1000u);
  EXPECT_EQ(moved[999], 2997u);
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  ASSERT_TRUE(moved.Append(7).ok());
  EXPECT_EQ(moved[0], 7u);
}

TEST(Result, CarriesAValueOrTheReasonItFailed) {
  const Result<int> value = 42;
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 42);
  const Result<int> failed = Status::Failed("no window");
  EXPECT_FALSE(failed.ok());
  EXPECT_STREQ(failed.status().reason(), "no window");
  EXPECT_STREQ(OutOfMemory().reason(), "out of memory");
  EXPECT_TRUE(Status::Done().ok());
}

// A system text read into a room that is too small grows until it fits,
// whatever length the system gives: exactly the room (truncated), less, none.
TEST(ReadWholeText, ReadsTextsOfAnyLengthWhole) {
  // The lengths sit around the first room of 16 and around 256, so a read can fill the room
  // exactly, fall one short, or run one over.
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(length);
    std::string source(length, 'p');
    for (std::size_t i = 0; i < length; ++i) source[i] = static_cast<char>('a' + i % 26);
    int calls = 0;
    // Returns min(room, length), so a text as long as the room or longer comes back as exactly the
    // room, the case a read treats as cut short.
    const auto text = ReadWholeText(16, [&](char* buffer, std::size_t room) {
      ++calls;
      const std::size_t written = std::min(room, source.size());
      std::memcpy(buffer, source.data(), written);
      return static_cast<long>(written);
    });
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->view(), source);
    EXPECT_EQ(text->c_str()[text->size()], '\0');
    EXPECT_LE(calls, 10);
  }
  // A read that returns -1 gives an empty text, not a failure.
  const auto failed = ReadWholeText(16, [](char*, std::size_t) { return -1L; });
  ASSERT_TRUE(failed.ok());
  EXPECT_TRUE(failed->empty());
}

}  // namespace
}  // namespace tovrel
