#include "prereqlib/platform/text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, PadNumber) {
  struct Case {
    long long value;
    int width;
    const wchar_t* expected;
  } const cases[] = {
      {7, 4, L"0007"}, {2011, 4, L"2011"}, {12345, 4, L"12345"}, {0, 2, L"00"}, {9, 2, L"09"}, {5, 0, L"5"},
      {-5, 3, L"-05"},  // the sign counts towards the width, as with "%03d"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
    EXPECT_EQ(c.expected, PadNumber(c.value, c.width));
  }
}

TEST(TextFormat, FillInserts) {
  EXPECT_EQ(L"Cannot find a in b.", FillInserts(L"Cannot find %1 in %2.", {L"a", L"b"}));
  EXPECT_EQ(L"b then a, a again", FillInserts(L"%2 then %1, %1 again", {L"a", L"b"}));
  // Inserts go in as they are: a "%2" inside the first is not filled again.
  EXPECT_EQ(L"%2", FillInserts(L"%1", {L"%2", L"x"}));
  // Percent signs that are no insert sequence, or have no insert, stay.
  EXPECT_EQ(L"%s is 100% done", FillInserts(L"%s is 100% done", {L"a"}));
  EXPECT_EQ(L"a %0 %3 %", FillInserts(L"%1 %0 %3 %", {L"a", L"b"}));
  EXPECT_EQ(L"%1", FillInserts(L"%1", {}));
  EXPECT_EQ(L"", FillInserts(L"", {L"a"}));
}

TEST(TextFormat, CutToBuffer) {
  struct Case {
    const wchar_t* text;
    std::size_t capacity;
    const wchar_t* expected;
  } const cases[] = {
      {L"abc", 10, L"abc"}, {L"abc", 4, L"abc"}, {L"abcd", 4, L"abc"}, {L"abc", 1, L""},
      {L"abc", 0, L""},     {L"", 5, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " into " << c.capacity);
    EXPECT_EQ(c.expected, CutToBuffer(c.text, c.capacity));
  }
}

TEST(TextFormat, ReplaceAll) {
  EXPECT_EQ(L"bb", ReplaceAll(L"abab", L"ab", L"b"));
  EXPECT_EQ(L"aaaaaa", ReplaceAll(L"aaa", L"a", L"aa"));  // replacements are not searched again
  EXPECT_EQ(L"x", ReplaceAll(L"x", L"", L"y"));
  EXPECT_EQ(L"C:\\a", ReplaceAll(L"[DIR]\\a", L"[DIR]", L"C:"));
}

}  // namespace
