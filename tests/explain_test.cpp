// The words that explain a run: the causes of failures, the rules of DOS
// names (against the names the channels refuse), names shown safely.
#include "supervision/explain.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/fake_run.h"

namespace vexa::test {
namespace {

// One row of the table below: what is put into a Failure, and the exact text that cause_in_words
// must give for it. A change of wording there needs the same change here.
struct Cause {
  uint8_t code;
  // An errno value, or 0 where the host gave none. It splits one DOS code into several causes:
  // kPathNotFound reads "no such folder" with ENOENT but "a folder of the name is a file" with
  // ENOTDIR.
  int host_error;
  // What was being read when the run failed. It decides the words for kInputPastEnd, where
  // host_error is 0 in each row; a row with Reading::None is a failure that no read explains.
  Reading reading;
  const char* name;
  // Turns the words for a device used the wrong way: kBadFileMode gives "cannot be read" for scrn:
  // with false and "cannot be written" for kybd: with true.
  bool writing;
  const char* words;
};

// Rows that share a code stand together and differ in errno, reading, name or direction, so a
// branch that looks at the wrong one of these shows up as a neighbour's words. The causes that
// need a field's text or the way a file is open have no column in the table and follow after the
// loop.
TEST(CauseInWords, TellTheCauseFromTheCodeTheHostAndTheReading) {
  // Device names are given in lower case and expected in upper case. The printer row also pins the
  // shift in numbering: "lpt2:" must name /dev/lp1, since the host counts its printers from 0.
  const Cause kCauses[] = {
      {kFileNotFound, ENOENT, Reading::None, "a.dxf", false, "no such file"},
      {kFileNotFound, 0, Reading::None, "a.dxf", false, "no such file"},
      {kPathNotFound, ENOENT, Reading::None, "x/a.dxf", false, "no such folder"},
      {kPathNotFound, ENOTDIR, Reading::None, "f/a.dxf", false, "a folder of the name is a file"},
      {kPathNotFound, EACCES, Reading::None, "x/a.dxf", false,
       "a folder of the name cannot be entered (permission denied)"},
      {kPathFileAccessError, EACCES, Reading::None, "a.dxf", true, "permission denied"},
      {kPathFileAccessError, EISDIR, Reading::None, "sub", false, "it is a folder"},
      {kPathFileAccessError, EXDEV, Reading::None, "out.dxf", true,
       "it leads out of the start folder (through a link)"},
      // A refusal recorded before the one that failed does not lend its words.
      {kPathFileAccessError, ENOENT, Reading::None, "a.dxf", true, "access denied"},
      {kPermissionDenied, 0, Reading::None, "a.dxf", true, "the file is locked by another run"},
      {kPermissionDenied, EROFS, Reading::None, "a.dxf", true, "the file system is read-only"},
      {kPermissionDenied, EAGAIN, Reading::None, "a.dxf", false,
       "the file is locked by another run"},
      {kOutOfMemory, 0, Reading::BeforeEndsec, "a.dxf", false, "out of memory"},
      {kOutOfStringSpace, 0, Reading::BeforeEndsec, "a.dxf", false,
       "out of memory for a field's text"},
      {kDiskFull, ENOSPC, Reading::None, "a.dxf", true, "the disk is full"},
      {kDiskFull, EFBIG, Reading::None, "a.dxf", true, "the file has reached the size limit"},
      {kDiskFull, EDQUOT, Reading::None, "a.dxf", true, "the disk quota is used up"},
      {kDiskFull, 0, Reading::None, "a.dxf", true, "the disk is full"},
      {kTooManyFiles, EMFILE, Reading::None, "a.dxf", true, "too many open files"},
      {kTooManyFiles, ENOSPC, Reading::None, "a.dxf", true,
       "no room for a new file (the disk is full)"},
      {kInputPastEnd, 0, Reading::NoHeader, "a.dxf", false, "the drawing has no LINE or 3DFACE"},
      {kInputPastEnd, 0, Reading::NoEntities, "a.dxf", false,
       "the drawing has no LINE or 3DFACE in its ENTITIES section"},
      {kInputPastEnd, 0, Reading::BeforeEndsec, "a.dxf", false, "the drawing ends before ENDSEC"},
      {kInputPastEnd, 0, Reading::SkipCount, "jobs.txt", false,
       "the batch file holds no skip count"},
      {kInputPastEnd, 0, Reading::BatchName, "jobs.txt", false,
       "its last line holds only blanks and no line end"},
      {kInputPastEnd, 0, Reading::Answer, "standard input", false,
       "it ended before the CR that ends the answer"},
      {kIllegalFunctionCall, 0, Reading::BeforeEndsec, "a.dxf", false,
       "a line longer than 32,767 bytes"},
      {kIllegalFunctionCall, 0, Reading::SkipCount, "kybd:", false,
       "KYBD: cannot be read as a file of fields"},
      {kBadFileName, 0, Reading::None, "bracket-rev3.dxf", false,
       "a bad name: more than 8 letters before the dot"},
      {kBadFileMode, 0, Reading::None, "scrn:", false, "SCRN: cannot be read"},
      {kBadFileMode, 0, Reading::None, "kybd:", true, "KYBD: cannot be written"},
      {kDeviceUnavailable, 0, Reading::None, "D:a.dxf", false,
       "there is no drive D: (the start folder is C:)"},
      {kDeviceUnavailable, 0, Reading::None, "sub/prn.txt", false,
       "PRN is a device that vexa does not use"},
      {kDeviceUnavailable, ENXIO, Reading::None, "con", false,
       "CON is the terminal, and the run has none"},
      {kDeviceUnavailable, 0, Reading::None, "kybd:", false, "KYBD: needs a terminal"},
      {kDeviceUnavailable, 0, Reading::None, "lpt2:", true,
       "the printer /dev/lp1 cannot be opened"},
      {kDeviceIoError, EIO, Reading::None, "a.dxf", false, "an input/output error"},
      {kDeviceIoError, ENOSPC, Reading::None, "full", true, "the device takes no more bytes"},
      {kDiskNotReady, ENOMEDIUM, Reading::None, "a.dxf", false, "no medium in the drive"},
      {kOverflow, 0, Reading::SkipCount, "jobs.txt", false,
       "the skip count is outside -32768 to 32767"},
      // A code no operation of the program raises: its message.
      {11, 0, Reading::None, "a.dxf", false, "division by zero"},
  };
  for (const Cause& c : kCauses) {
    SCOPED_TRACE(c.words);
    // A new Failure for each row, so nothing carries over from the row before; members that the
    // table has no column for, such as field and open_as, keep their defaults.
    Failure f;
    f.code = c.code;
    f.host_error = c.host_error;
    f.reading = c.reading;
    f.name = c.name;
    f.writing = c.writing;
    EXPECT_EQ(cause_in_words(f), c.words);
  }
  // With the field's text known, the words quote it: 40000 is above 32767, so it cannot be a skip
  // count. The kOverflow row of the table leaves field unset and expects the same sentence without
  // the number.
  Failure overflow;
  overflow.code = kOverflow;
  overflow.field = "40000";
  EXPECT_EQ(cause_in_words(overflow), "the skip count 40000 is outside -32768 to 32767");
  // One Failure serves all three cases, as only open_as changes between them. Unknown must name
  // both files that could be meant.
  Failure open;
  open.code = kFileAlreadyOpen;
  for (auto [as, words] : {std::pair{OpenAs::BatchFile, "it is the batch file, which is open"},
                           std::pair{OpenAs::PairInput, "it is this pair's input, which is open"},
                           std::pair{OpenAs::Unknown,
                                     "it reaches a file that is open (the batch file or this "
                                     "pair's input)"}}) {
    open.open_as = as;
    EXPECT_EQ(cause_in_words(open), words);
  }
}

TEST(BadNameRule, NamesTheRuleANameBreaks) {
  // An empty rule means that the name is not a bad one. Length counts only in some places:
  // "bracket-rev3" has 12 characters before its dot and breaks the rule, while "abcdefghijk", 11
  // characters with no dot, and the four-letter ending of "notes.text" do not. BIN after a
  // printer's colon may be in lower case with blanks around it.
  const std::pair<std::string, std::string> kRules[] = {
      {"bracket-rev3.dxf", "more than 8 letters before the dot"},
      {"abcdefghij.dxf", "more than 8 letters before the dot"},
      {"sub/bracket-rev3.dxf", "more than 8 letters before the dot"},
      {"longfoldername/a.dxf", ""},  // cut to LONGFOLD.ERN
      {"a.b.dxf", "more than one dot"},
      {".profile", "it begins with a dot"},
      {"../a.dxf", "\"..\" would go above the start folder"},
      {"a;b.dxf", "the character ';'"},
      {"a\x1b.dxf", "a control character (\\x1B)"},
      {"x*.dxf", "the wildcards * and ?"},
      {"lpt1:x", "only BIN may follow a printer's colon"},
      {"lpt1: bin ", ""},
      {"abcdefgh.dxf", ""},
      {"abcdefghijk", ""},
      {"notes.text", ""},
  };
  for (const auto& [name, rule] : kRules) EXPECT_EQ(bad_name_rule(name), rule) << name;
}

// The rule is found for exactly the names that the channels refuse as a bad
// name, however the name breaks one.
using BadNameRuleOnTheDouble = FakeRunTest;

// Opens each name for real and checks the rule against the outcome, so that bad_name_rule and the
// channels cannot drift apart. When either changes what it accepts, the other has to follow.
TEST_F(BadNameRuleOnTheDouble, IsFoundForTheNamesTheChannelsRefuse) {
  // Gives the names that begin with sub a folder that exists, so that the part after it is put to
  // the test as well.
  fake.add_directory("C:\\SUB");
  // Fifteen folders of nine characters with their slash, and "a.dxf", make 140 characters. Each
  // part is short enough by itself, which leaves the length of the whole as the thing tried;
  // substr(9) in the list drops one folder and gives 131.
  const std::string long_path = [] {
    std::string p;
    for (int i = 0; i < 15; ++i) p += "abcdefgh/";
    return p + "a.dxf";
  }();
  const std::vector<std::string> kNames = {"bracket-rev3.dxf",
                                           "abcdefghij.dxf",
                                           "abcdefgh.dxf",
                                           "abcdefghijk",
                                           "abcdefghi.j.k",
                                           "a.b.c",
                                           "a.",
                                           "a..",
                                           ".a",
                                           "..",
                                           "sub/..",
                                           "sub/../..",
                                           "sub\\..\\a",
                                           "./a",
                                           "a/./b",
                                           "sub/a;b",
                                           "a+b",
                                           "a\"b",
                                           "a<b",
                                           "a=b",
                                           "a[b]",
                                           "a|b",
                                           "a:b",
                                           "a,b",
                                           "tab\tname",
                                           "x*.dxf",
                                           "sub/x?",
                                           "su*b/x",
                                           "lpt1:",
                                           "lpt1:bin",
                                           "lpt1:x",
                                           "lpt2: bin ",
                                           "D:a.dxf",
                                           "c:a.dxf",
                                           "C:\\sub\\a",
                                           long_path,
                                           long_path.substr(9),
                                           "a b.dxf",
                                           "\xe9t\xe9.dxf"};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    // Stays 0 when the name opens. Any other error also counts as "not a bad name", and the rule
    // must then be empty.
    uint8_t code = 0;
    try {
      // Opened for output, so that a name does not have to exist beforehand.
      open_channel(name, 3, -1, ChannelMode::Output);
      // Frees channel 3 for the next name. A refused open throws past this line.
      close_channel({3});
    } catch (const RunTimeError& e) {
      code = e.code;
    }
    // Compares two truth values, so it fails both for a refusal without a rule and for a rule
    // without a refusal. The message prints int{code} because a uint8_t would come out as a
    // character.
    EXPECT_EQ(bad_name_rule(name) != "", code == kBadFileName)
        << "raised " << int{code} << ", rule '" << bad_name_rule(name) << "'";
  }
}

TEST(ShownName, WritesControlBytesAsEscapes) {
  EXPECT_EQ(shown_name("a.dxf"), "a.dxf");
  // ESC [2J would clear many terminals if printed raw. Only the control bytes 1Bh, 07h and 7Fh
  // become \x and two upper-case digits; the "[2J" after the ESC stays as it is.
  EXPECT_EQ(shown_name("a\x1b[2J\x07\x7f.dxf"), "a\\x1B[2J\\x07\\x7F.dxf");
  // Bytes from 80h up are not control bytes here: E9h passes unchanged, so names with accented
  // letters stay as they were given.
  EXPECT_EQ(shown_name("\xe9t\xe9"), "\xe9t\xe9");
}

}  // namespace
}  // namespace vexa::test
