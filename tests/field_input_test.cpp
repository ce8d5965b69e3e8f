// Fields of files: how bytes become texts and numbers, and what a read
// refuses. Every case reads a real file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "support/fake_platform.h"
#include "support/raised.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

using namespace std::string_literals;

using FieldInput = ChannelFileTest;

// One input file and the fields it must give. Both the comma table and the whole-line table use
// it; the test that walks a table decides which rule reads the bytes.
struct TextCase {
  const char* what;
  // A string and not a char pointer, so that a case can hold a NUL: such cases are written with
  // the s suffix, which keeps the bytes after the NUL.
  std::string bytes;
  // In reading order. The number of entries is the number of reads made, and an empty string
  // stands for a field that is there but empty: "x,,y" gives three entries.
  std::vector<std::string> fields;
};

// Each file holds the one case: after its fields the data has ended.
const TextCase kTextCases[] = {
    {"leading spaces", "  0\r\n", {"0"}},
    {"a comma ends a field", "1,2\r\n", {"1", "2"}},
    {"an inner space is kept", "a b\r\n", {"a b"}},
    {"trailing spaces go", "abc   \r\n", {"abc"}},
    {"a leading tab goes", "\tabc\r\n", {"abc"}},
    {"a trailing tab stays", "abc\t\r\n", {"abc\t"}},
    {"quotes protect a comma", "\"a,b\" , c\r\n", {"a,b", "c"}},
    {"text after a closing quote is the next field", "\"abc\"def\r\n", {"abc", "def"}},
    {"quotes protect spaces", "  \" x \"\r\n", {" x "}},
    {"a comma before the line end", "abc,\r\n", {"abc", ""}},
    {"an empty line", "\r\n", {""}},
    {"a line of spaces", "   \r\n", {""}},
    {"a line end inside quotes", "\"ab\r\ncd", {"ab\r\ncd"}},
    {"300 bytes", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
    {"a lone LF never ends a field", "ab\ncd\n", {"abcd"}},
    {"NUL is dropped", "a\0b\r\n"s, {"ab"}},
    {"a CR right after an LF is dropped", "ab\n\rcd\r\n", {"abcd"}},
    {"a CR after several LFs is dropped", "ab\n\n\rcd\r\n", {"abcd"}},
    {"a CR alone ends a field", "ab\rcd\r\n", {"ab", "cd"}},
    {"NUL is dropped inside quotes", "\"a\0b\"\r\n"s, {"ab"}},
    {"an LF is kept inside quotes", "\"a\nb\"\r\n", {"a\nb"}},
    {"a quote inside a field is kept", "a\"b\r\n", {"a\"b"}},
    {"spaces and a comma after a closing quote", "\"abc\"   ,x\r\n", {"abc", "x"}},
    {"spaces and a line end after a closing quote", "\"abc\"  \r\nx\r\n", {"abc", "x"}},
    {"tabs then a quote", "\t\"q\" x\r\n", {"q"}},
    {"two commas", "x,,y\r\n", {"x", "", "y"}},
    {"an unclosed quote at the end of the file", "\"abc", {"abc"}},
    {"several lines", "one\r\ntwo, three\r\n", {"one", "two", "three"}},
    {"a field without a line end", "abc", {"abc"}},
};

// Reads just as many fields as the case lists, then asks for the end of the data, so a field too
// many fails as surely as a wrong one. Channel 1 is closed after each case because the next case
// opens it again.
TEST_F(FieldInput, TextFields) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.what);
    open_bytes(c.bytes);
    for (const std::string& expected : c.fields) EXPECT_EQ(next_field(), expected);
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
}

// A drawing's fields: whole lines, where commas and quotes are bytes like
// any other and every other rule stays.
const TextCase kWholeLineCases[] = {
    {"a comma is kept", "  1\r\nHello, world\r\n", {"1", "Hello, world"}},
    {"quotes are kept", "\"quoted\" text\r\n", {"\"quoted\" text"}},
    {"a quoted comma and what follows", "  \"a,b\" , c\r\n", {"\"a,b\" , c"}},
    {"blanks at the start, spaces at the end go", " \t x, y \t  \r\n", {"x, y \t"}},
    {"a line of commas", ",,\r\n,\r\n", {",,", ","}},
    {"a CR alone ends a line", "a,b\rc\r\n", {"a,b", "c"}},
    {"LF, NUL and a CR after an LF are dropped", "a\n\r,\0b\r\n"s, {"a,b"}},
    {"a line end inside quotes ends the line", "\"ab\r\ncd\"", {"\"ab", "cd\""}},
    {"1Ah ends the data", "x, y\x1a, z\r\n", {"x, y"}},
    {"300 bytes", std::string(300, ',') + "\r\n", {std::string(300, ',')}},
};

TEST_F(FieldInput, WholeLineFields) {
  for (const TextCase& c : kWholeLineCases) {
    SCOPED_TRACE(c.what);
    open_bytes(c.bytes);
    // Comes after the open: the rule belongs to an open channel, and setting it on a number that
    // is not open raises kBadFileNameOrNumber.
    set_field_rule(1, kWholeLines);
    for (const std::string& expected : c.fields) EXPECT_EQ(next_field(), expected);
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
}

TEST_F(FieldInput, WholeLinesKeepTheLimitsOfAField) {
  // Commas make the length count only under the whole-line rule: under the comma rule each of them
  // would end an empty field and no field would come near the limit. The first line is 32,767
  // bytes and passes, the second is one byte longer and is refused.
  open_bytes(std::string(32767, ',') + "\r\n" + std::string(32768, ',') + "\r\n");
  set_field_rule(1, kWholeLines);
  EXPECT_EQ(next_field(), std::string(32767, ','));
  EXPECT_EQ(raised_code([] { next_field(); }), kIllegalFunctionCall);
  close_channel({1});
  open_bytes("x\r\n");
  set_field_rule(1, kWholeLines);
  EXPECT_EQ(next_field(), "x");
  // The only line has been read, so a further read raises an error and does not give an empty
  // field.
  EXPECT_EQ(raised_code([] { next_field(); }), kInputPastEnd);
}

// Where an LF alone ends a line (--lf): an LF outside quotes ends the field
// as a CR does, CR LF and LF CR are one line end each, and the rest of
// each rule stays.
struct LfCase {
  const char* what;
  // The rule without the lone LF part, which the test adds through with_lone_lf; so the table
  // names only kCommaFields or kWholeLines.
  FieldRule rule;
  std::string bytes;
  std::vector<std::string> fields;
};

// Line ends pair up from the left. In "a\n\r\nb\n" the first LF takes the CR after it, the LF that
// is left then ends an empty line, and the fields are "a", "" and "b".
const LfCase kLoneLfCases[] = {
    {"LF lines", kCommaFields, "ab\ncd\n", {"ab", "cd"}},
    {"LF CR is one line end", kCommaFields, "ab\n\rcd\n\r", {"ab", "cd"}},
    {"CR LF is one line end", kCommaFields, "ab\r\ncd\r\n", {"ab", "cd"}},
    {"mixed line ends, line by line",
     kCommaFields,
     "a\r\nb\nc\n\rd\re\n",
     {"a", "b", "c", "d", "e"}},
    {"an empty LF line", kCommaFields, "a\n\nb\n", {"a", "", "b"}},
    {"LF CR LF: an empty line after", kCommaFields, "a\n\r\nb\n", {"a", "", "b"}},
    {"commas still separate", kCommaFields, "1,a\nb\n", {"1", "a", "b"}},
    {"an LF is kept inside quotes", kCommaFields, "\"a\nb\"\nc\n", {"a\nb", "c"}},
    {"an LF after a closing quote ends the line", kCommaFields, "\"a b\"  \n\rc\n", {"a b", "c"}},
    {"trailing spaces before an LF go", kCommaFields, "abc  \n", {"abc"}},
    {"a drawing's line keeps commas and quotes",
     kWholeLines,
     "\"a,b\" c\n,\n\r0\n",
     {"\"a,b\" c", ",", "0"}},
    {"a drawing's LF lines", kWholeLines, "  0\nLINE\n\r8\r\nA", {"0", "LINE", "8", "A"}},
};

TEST_F(FieldInput, LoneLfEndsALine) {
  for (const LfCase& c : kLoneLfCases) {
    SCOPED_TRACE(c.what);
    open_bytes(c.bytes);
    set_field_rule(1, with_lone_lf(c.rule, true));
    for (const std::string& expected : c.fields) EXPECT_EQ(next_field(), expected);
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
}

TEST_F(FieldInput, NumbersEndAtALoneLfWhereItEndsALine) {
  // The first number ends at an LF, the second at LF CR, the third at a space whose LF must not
  // leave an empty field behind. Under the plain comma rule "12\n34" is one number, 1234.
  open_bytes("12\n34\n\r-5 \n7");
  set_field_rule(1, with_lone_lf(kCommaFields, true));
  EXPECT_EQ(read_int16_field(1), 12);
  EXPECT_EQ(read_int16_field(1), 34);
  EXPECT_EQ(read_int16_field(1), -5);
  EXPECT_EQ(next_field(), "7");
}

// A lone LF (not right after a CR) is noticed, for the note at the end of a
// failed run; the LF of CR LF is not, in a field or in quotes.
TEST_F(FieldInput, ALoneLfIsNoticed) {
  // An LF counts as lone by the byte just before it: in "a\r\r\n" that is the second CR, so
  // nothing is noticed, while an LF as the very first byte of the file is.
  const struct {
    std::string bytes;
    bool lone;
  } kCases[] = {
      {"a\r\nb\r\n\"c\r\nd\"\r\n", false},
      {"a\r\nb\n", true},
      {"\"c\nd\"\r\n", true},
      {"12\n34\r\n", true},
      {"\n\r\n", true},
      {"a\r\r\n", false},
  };
  for (const auto& c : kCases) {
    // Printed through gtest so that line ends show as escapes in a failure message.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    open_bytes(c.bytes);
    while (!at_end(1)) next_field();
    // The flag is kept by the channel and not by a field, so it is checked once all fields are
    // read and before the channel is closed.
    EXPECT_EQ(find_channel(1)->met_lone_lf, c.lone);
    close_channel({1});
  }
}

// A number field runs over lone LFs; it is told when it ran into bytes that
// would have been a value had the LF ended the line, not over blanks alone.
TEST_F(FieldInput, ANumberThatRanOverALoneLfIntoAValueIsTold) {
  // What ended the number decides. In "4\n\n\tb\n" the LFs and the tab are passed over and the b
  // then counts as a value; in "4\r\na\n" the CR, and in "4 \na\n" the space, has ended the number
  // before the a. The case with a NUL gives its length, since a char pointer alone would stop
  // there.
  const struct {
    std::string bytes;
    bool lone_lf_ends_line;
    bool ran_over;
  } kCases[] = {
      {"4\n", false, false},
      {"4\n\n\t\n\r\n", false, false},
      {std::string("4\n\0\n", 4), false, false},
      {"4\na.dxf\nb.dxf\n", false, true},
      {"4\n\n\tb\n", false, true},
      {"4\n5\n", false, true},
      {"4\r\na\n", false, false},
      {"4 \na\n", false, false},
      {"4\na\n", true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    open_bytes(c.bytes);
    set_field_rule(1, with_lone_lf(kCommaFields, c.lone_lf_ends_line));
    read_int16_field(1);
    EXPECT_EQ(number_ran_over_lone_lf(1), c.ran_over);
    close_channel({1});
  }
  // The loop has closed channel 1; asking about it then gives false and raises nothing.
  EXPECT_FALSE(number_ran_over_lone_lf(1));
  // Each number tells of itself.
  open_bytes("4\na,7\r\n");
  // This field runs over the LF and takes the a, up to the comma. The 7 meets no LF, so the second
  // read must clear the answer the first one left.
  read_int16_field(1);
  EXPECT_TRUE(number_ran_over_lone_lf(1));
  read_int16_field(1);
  EXPECT_FALSE(number_ran_over_lone_lf(1));
}

TEST_F(FieldInput, TheRuleIsSetOnAnOpenChannel) {
  EXPECT_EQ(raised_code([] { set_field_rule(7, kWholeLines); }), kBadFileNameOrNumber);
}

// The values are what read_int16_field gives in turn until the data has ended.
struct NumberCase {
  const char* bytes;
  std::vector<int> values;
};

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4, and 32766.5 gives 32766 and so
// still fits. &HFFFF is taken as a 16-bit pattern, hence -1, and & without H is octal: &17 is 8 +
// 7 = 15. Unlike in a text field, an inner space ends the field, so "a b" is two fields, each 0.
const NumberCase kNumberCases[] = {
    {"  0\r\n", {0}},
    {"1,2\r\n", {1, 2}},
    {"12 34\r\n", {12, 34}},
    {"a b\r\n", {0, 0}},
    {"12\n34\n", {1234}},
    {"1\n2\r\n3\r\n", {12, 3}},  // a CR after the bytes after an LF ends the number
    {"2.5\r\n", {2}},
    {"3.5\r\n", {4}},
    {"-2.5\r\n", {-2}},
    {"32766.5\r\n", {32766}},
    {"1E3\r\n", {1000}},
    {"1.5E1\r\n", {15}},
    {"&H10\r\n", {16}},
    {"&HFFFF\r\n", {-1}},
    {"&17\r\n", {15}},
    {"-32768\r\n", {-32768}},
    {"12abc\r\n", {12}},
    {"abc\r\n", {0}},
    {"\r\n", {0}},
    {"7%\r\n", {7}},
    {"12 , 34\r\n", {12, 34}},
    {"12   \r\n34\r\n", {12, 34}},
    {"1\r\n2\r\n3", {1, 2, 3}},
};

TEST_F(FieldInput, NumberFields) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(c.bytes);
    open_bytes(c.bytes);
    for (int expected : c.values) EXPECT_EQ(read_int16_field(1), expected);
    EXPECT_TRUE(at_end(1));
    close_channel({1});
  }
}

TEST_F(FieldInput, NumberFieldsThatFail) {
  // 32767.5 rounds to the even 32768, one more than an int16_t holds. With a % suffix the number
  // must already be a whole one in range, so 1.5% and 70000% are a type mismatch and not an
  // overflow, while 7% is read as 7.
  const struct {
    const char* bytes;
    int code;
  } cases[] = {
      {"32767.5\r\n", kOverflow},  {"40000\r\n", kOverflow},      {"&H10000\r\n", kOverflow},
      {"1.5%\r\n", kTypeMismatch}, {"70000%\r\n", kTypeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    open_bytes(c.bytes);
    EXPECT_EQ(raised_code([] { read_int16_field(1); }), c.code);
    close_channel({1});
  }
}

// A field that is no plain run of the buffer is kept by its channel: its
// view outlives the reads and the close of another channel.
TEST_F(FieldInput, AViewOutlivesTheReadsOfAnotherChannel) {
  open_bytes("\"a, b\"\r\n", 1);
  open_bytes("\"c, d\"\r\n\tplain\r\n", 2);
  // Held as a view and not copied into a string, so the last check looks at the bytes channel 1
  // keeps. Channel 1 therefore stays open to the end; only channel 2 is closed.
  std::string_view first = read_field_view(1);
  EXPECT_EQ(read_field_view(2), "c, d");
  EXPECT_EQ(read_field_view(2), "plain");
  close_channel({2});
  EXPECT_EQ(first, "a, b");
}

// A file much larger than any buffer of the reader, with fields of many
// lengths, reads back field by field.
TEST_F(FieldInput, LargeFileReadsBackExactly) {
  std::vector<std::string> expected;
  std::string bytes;
  for (int i = 0; bytes.size() < 300 * 1024; ++i) {
    // The index in front makes each value unique and never empty, so a lost, doubled or split
    // field shows. The tail runs from 0 to 1,499 letters: i = 40 gives "40" and 1,480 letters, i =
    // 41 gives "41" and only 17.
    std::string value =
        std::to_string(i) + std::string(static_cast<size_t>(i * 37 % 1500), 'a' + i % 26);
    expected.push_back(value);
    bytes += value;
    bytes += i % 3 == 0 ? "," : "\r\n";
  }
  open_bytes(bytes);
  std::vector<std::string> fields;
  while (!at_end(1)) fields.push_back(next_field());
  // Comparing the whole lists checks the number of fields as well as their bytes.
  EXPECT_EQ(fields, expected);
}

TEST_F(FieldInput, FieldLengthLimit) {
  const std::string longest(kMaxTextLength, 'x');
  {
    SCOPED_TRACE("32,767 bytes");
    // The short field behind the longest one shows that reading goes on at the right byte
    // afterwards.
    open_bytes(longest + "\r\n" + "next\r\n");
    EXPECT_EQ(next_field(), longest);
    EXPECT_EQ(next_field(), "next");
    close_channel({1});
  }
  {
    SCOPED_TRACE("32,767 bytes at the end of the file");
    open_bytes(longest);
    EXPECT_EQ(next_field(), longest);
    close_channel({1});
  }
  {
    SCOPED_TRACE("32,768 bytes");
    open_bytes(longest + "x\r\n");
    EXPECT_EQ(raised_code([] { next_field(); }), kIllegalFunctionCall);
    close_channel({1});
  }
  {
    SCOPED_TRACE("a quoted field: the opening quote is part of the raw field");
    std::string bytes;
    // The first content has 32,766 bytes, which with the opening quote makes 32,767 and passes;
    // the closing quote does not count. The second has 32,767, so its raw field is one byte too
    // long.
    for (const std::string& content : {longest.substr(1), longest})
      bytes.append("\"").append(content).append("\"\r\n");
    open_bytes(bytes);
    EXPECT_EQ(next_field(), longest.substr(1));
    EXPECT_EQ(raised_code([] { next_field(); }), kIllegalFunctionCall);
    close_channel({1});
  }
  {
    SCOPED_TRACE("32,768 bytes in a number field");
    // All zeros, so the value itself would fit: the error can come only from the length.
    open_bytes(std::string(kMaxTextLength + 1, '0') + "\r\n");
    EXPECT_EQ(raised_code([] { read_int16_field(1); }), kIllegalFunctionCall);
    close_channel({1});
  }
  {
    SCOPED_TRACE("dropped bytes do not count");
    std::string bytes;
    // Each step adds one x, and every hundredth puts an LF and a NUL before it. That is 328 pairs,
    // so 33,423 bytes are read for a field of 32,767.
    for (size_t i = 0; i < kMaxTextLength; ++i) bytes += i % 100 == 0 ? "\n\0x"s : "x"s;
    open_bytes(bytes + "\r\n");
    EXPECT_EQ(next_field(), longest);
    close_channel({1});
  }
}

TEST_F(FieldInput, ReadsThatAreRefused) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/data.txt", "1,2\r\n");
  open_channel(folder + "\\OUT.TXT", 3, -1, ChannelMode::Output);
  open_channel(folder + "\\DATA.TXT", 4, -1, ChannelMode::Bytes);
  // Channel 2 was never opened, 3 is open for output and 4 for bytes. The file behind channel 4
  // does hold fields, so that refusal comes from its mode and not from a lack of data.
  const struct {
    int16_t number;
    int code;
  } cases[] = {
      {2, kBadFileNameOrNumber},  {0, kBadFileNameOrNumber}, {256, kBadFileNameOrNumber},
      {-1, kBadFileNameOrNumber}, {3, kInputPastEnd},        {4, kBadFileMode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    int16_t number = c.number;
    EXPECT_EQ(raised_code([number] { next_field(number); }), c.code);
    // Asked right after the refused text read: the number read must fail with the same code.
    EXPECT_EQ(raised_code([number] { read_int16_field(number); }), c.code);
  }
}

// The value of a text item from raw bytes, as a typed line gives them too.
TEST(ExtractText, ValueAndEnd) {
  const struct {
    std::string bytes;
    std::string value;
    // The offset at which the item stops, with its separator not taken. Spaces that trail a plain
    // item are included, as in "  abc  " with 7, but after a quoted item the end is just past the
    // closing quote: in "  \" x \" ,y" it is 7, before the space and the comma.
    size_t end;
    FieldRule rule = kCommaFields;
  } cases[] = {
      {"", "", 0},
      {",", "", 0},
      {"  abc  ", "abc", 7},
      {"\t\n abc, def", "abc", 6},
      {"a\tb \t", "a\tb \t", 5},
      {"\"a,b\"rest", "a,b", 5},
      {"  \" x \" ,y", " x ", 7},
      {"\"abc", "abc", 4},
      {"\t\"q\" x", "q", 4},
      {"AbC", "AbC", 3},
      // A drawing's line: commas and quotes are bytes like any other.
      {"\t\n abc, def  ", "abc, def", 13, kWholeLines},
      {"  \"a,b\"rest", "\"a,b\"rest", 11, kWholeLines},
      {"a\tb \t ", "a\tb \t", 6, kWholeLines},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Starts with other text, so the cases with an empty value show that the old contents are
    // replaced.
    Text value = "old";
    size_t end = extract_text(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                              value, c.rule);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
}  // namespace vexa::test
