// Nothing lost, end to end: a run that fails half way through a batch keeps
// the outputs of the pairs before complete and byte-exact, leaves in the
// failing pair's output exactly the bytes that reached it before the
// failure, makes no output for an input it cannot open, overwrites no open
// file under another name or through a link, never touches a pair it did
// not reach, and never changes an input.
//
// Every case runs the batch
//     4 / a.dxf a2.dxf / b.dxf b2.dxf / <the failing pair> / d.dxf d2.dxf
// in a folder of its own, with d2.dxf there from before, and compares every
// entry of the folder before and after the run.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "support/program_run.h"
#include "support/snapshot.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

// What dxf_with_lines(lines) becomes with skip_count 4: the layer is
// dropped after each LINE.
std::string converted_lines(int lines) {
  std::string out = dxf_head();
  for (int i = 0; i < lines; ++i) out += lines_of("3DFACE 10 1.0 11 2.0 0");
  return out + dxf_trailer();
}

const std::string kOldD2 = "d2.dxf from before the run\r\n";

struct FailingPair {
  const char* name;
  const char* message;                             // the run-time error it ends with
  std::string pair;                                // batch lines of the failing pair
  std::function<void(const TempFolder&)> prepare;  // its files
  long file_size_limit = -1;                       // RLIMIT_FSIZE of the run
  // What the run leaves at the failing pair's output name: nothing, what
  // was there before, or a new file with these bytes.
  std::string output_name = "c2.dxf";
  enum { Nothing, AsBefore, NewFile } output_kind = Nothing;
  std::string output_bytes;
  bool as_other_user = false;  // so that file permissions bind even for root
  std::string batch = "jobs.txt";
};

void PrintTo(const FailingPair& c, std::ostream* out) { *out << c.name; }

// What each case says on standard error after its report: the failing
// pair's file by the line of the batch file that names it (6 the input, 7
// the output; "jobs" the batch file where it is named so), the cause, and
// the size of an output that the failure left part-written.
const std::map<std::string, std::string> kExplained = {
    {"TheInputEndsEarly",
     "vexa: error: jobs.txt:6: c.dxf: the drawing ends before ENDSEC\n"
     "vexa: note: c2.dxf is incomplete (56 bytes)\n"},
    {"TheDiskFillsInsideABlock",
     "vexa: error: jobs.txt:7: c2.dxf: the file has reached the size limit\n"
     "vexa: note: c2.dxf is incomplete (1000 bytes)\n"},
    {"TheDiskFillsAtABlockEdge",
     "vexa: error: jobs.txt:7: c2.dxf: the file has reached the size limit\n"
     "vexa: note: c2.dxf is incomplete (1024 bytes)\n"},
    {"TheDiskFillsAtTheClose",
     "vexa: error: jobs.txt:7: c2.dxf: the file has reached the size limit\n"
     "vexa: note: c2.dxf is incomplete (5967 bytes)\n"},
    {"TheOutputDeviceFails", "vexa: error: jobs.txt:7: c2.dxf: the device takes no more bytes\n"},
    {"TheInputIsMissing", "vexa: error: jobs.txt:6: c.dxf: no such file\n"},
    {"TheInputIsMissingAndTheOutputExists", "vexa: error: jobs.txt:6: c.dxf: no such file\n"},
    {"TheOutputFolderIsMissing", "vexa: error: jobs.txt:7: nodir/c2.dxf: no such folder\n"},
    {"TheOutputNameIsEmpty", "vexa: error: jobs.txt:7: the output's name is empty\n"},
    {"TheOutputIsTheInput",
     "vexa: error: jobs.txt:7: C.DXF: it is this pair's input, which is open\n"},
    {"TheOutputIsTheInputWithAFinalPoint",
     "vexa: error: jobs.txt:7: C.: it reaches a file that is open (the batch file or this pair's "
     "input)\n"},
    {"TheOutputIsTheInputThroughAFolderWithAFinalPoint",
     "vexa: error: jobs.txt:7: SUB./C.DXF: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsAHardLinkToTheInput",
     "vexa: error: jobs.txt:7: h.dxf: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsASymbolicLinkToTheInput",
     "vexa: error: jobs.txt:7: s.dxf: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsTheInputThroughALinkedFolder",
     "vexa: error: jobs.txt:7: link/c.dxf: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsTheBatchFileWithAFinalPoint",
     "vexa: error: jobs:7: JOBS.: it reaches a file that is open (the batch file or this pair's "
     "input)\n"},
    {"TheOutputIsAHardLinkToTheBatchFile",
     "vexa: error: jobs.txt:7: j.dxf: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsASymbolicLinkToTheBatchFile",
     "vexa: error: jobs.txt:7: j.dxf: it reaches a file that is open (the batch file or this "
     "pair's input)\n"},
    {"TheOutputIsAFolder", "vexa: error: jobs.txt:7: c2.dxf: it is a folder\n"},
    {"TheOutputIsReadOnly", "vexa: error: jobs.txt:7: c2.dxf: permission denied\n"},
};

// The failing pair's input when its output fills the disk: 200 LINEs give
// an output of 5,977 bytes, 11 full blocks of 512 and 345 bytes at close.
const std::string kLongOutput = converted_lines(200);

class NothingLost : public ::testing::TestWithParam<FailingPair> {};

TEST_P(NothingLost, WhenAPairFails) {
  const FailingPair& c = GetParam();
  TempFolder folder;
  folder.write("a.dxf", dxf_with_lines(1));
  folder.write("b.dxf", dxf_with_lines(2));
  folder.write("d.dxf", dxf_with_lines(3));
  folder.write("d2.dxf", kOldD2);
  folder.write(c.batch, dos_lines({"4", "a.dxf", "a2.dxf", "b.dxf", "b2.dxf"}) + c.pair +
                            dos_lines({"d.dxf", "d2.dxf"}));
  if (c.prepare) c.prepare(folder);
  if (IsSkipped()) return;
  RunOptions options{c.batch + "\r", c.file_size_limit, 0};
  if (c.as_other_user && geteuid() == 0) {
    options.user = 65534;
    chmod(folder.path().c_str(), 0777);
  }
  std::map<std::string, std::string> before = snapshot(folder.path());

  RunResult r = run_program(program_path(), folder.path(), options);

  EXPECT_EQ(r.exit_code, 1) << r.screen;
  // The pairs before are reported; the failing one and the summary are not.
  EXPECT_NE(r.screen.find("converted b.dxf to b2.dxf...  2  polygons found.\r\n"),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(r.screen.find("converted c"), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find("all done!"), std::string::npos) << r.screen;
  // The report is the last line; redirected, no prompt follows it.
  std::string report = "\r\n\r\n" + std::string(c.message) + " in module VEXA13   at address ";
  size_t at = r.screen.rfind(report);
  ASSERT_NE(at, std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.size(), at + report.size() + std::string("0000:0000\r\n").size()) << r.screen;
  EXPECT_EQ(r.errors, kExplained.at(c.name));

  // Every entry is as it was, but for the outputs of the pairs that ran.
  std::map<std::string, std::string> expected = before;
  expected["a2.dxf"] = made_file(converted_lines(1));
  expected["b2.dxf"] = made_file(converted_lines(2));
  if (c.output_kind == FailingPair::Nothing) expected.erase(c.output_name);
  if (c.output_kind == FailingPair::NewFile) expected[c.output_name] = made_file(c.output_bytes);
  std::map<std::string, std::string> after = snapshot(folder.path());
  umount2(folder.file(c.output_name).c_str(), MNT_DETACH);  // a device bound over the output name
  for (const auto& [name, content] : expected) {
    auto found = after.find(name);
    if (found == after.end()) {
      ADD_FAILURE() << name << " is missing after the run";
    } else if (found->second != content) {
      ADD_FAILURE() << name << " holds " << found->second.size() << " bytes, expected "
                    << content.size() << ":\n"
                    << found->second.substr(0, 400) << "\nexpected:\n"
                    << content.substr(0, 400);
    }
  }
  for (const auto& [name, content] : after) {
    EXPECT_TRUE(expected.count(name)) << name << " was made by the run";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Batch, NothingLost,
    ::testing::Values(
        // The second LINE's dropped fields run past the end of the input.
        FailingPair{"TheInputEndsEarly", "Input past end of file", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", lines_of("0 SECTION 2 ENTITIES 0 LINE 8 L 10 1.0 0 LINE 8"));
                    },
                    -1, "c2.dxf", FailingPair::NewFile,
                    dxf_head() + lines_of("3DFACE 10 1.0 0 3DFACE")},
        // The disk takes 1,000 bytes: the first block whole, 488 bytes of
        // the second, the rest of the output refused.
        FailingPair{"TheDiskFillsInsideABlock", "Disk full", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(200)); }, 1000,
                    "c2.dxf", FailingPair::NewFile, kLongOutput.substr(0, 1000)},
        // The disk takes exactly two blocks; the third is refused whole.
        FailingPair{"TheDiskFillsAtABlockEdge", "Disk full", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(200)); }, 1024,
                    "c2.dxf", FailingPair::NewFile, kLongOutput.substr(0, 1024)},
        // Every full block fits; the last, written at the close after the
        // trailer was printed, does not fit whole.
        FailingPair{"TheDiskFillsAtTheClose", "Disk full", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(200)); },
                    static_cast<long>(kLongOutput.size()) - 10, "c2.dxf", FailingPair::NewFile,
                    kLongOutput.substr(0, kLongOutput.size() - 10)},
        // The output is a device that refuses every byte; it stays what it was.
        FailingPair{"TheOutputDeviceFails", "Device I/O error", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      if (!bind_full_device(f.file("c2.dxf")))
                        GTEST_SKIP() << "no device can be mounted here";
                    },
                    -1, "c2.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheInputIsMissing", "File not found", dos_lines({"c.dxf", "c2.dxf"}), nullptr,
                    -1, "c2.dxf", FailingPair::Nothing, ""},
        FailingPair{"TheInputIsMissingAndTheOutputExists", "File not found",
                    dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) { f.write("c2.dxf", "old c2\r\n"); }, -1, "c2.dxf",
                    FailingPair::AsBefore, ""},
        FailingPair{"TheOutputFolderIsMissing", "Path not found",
                    dos_lines({"c.dxf", "nodir/c2.dxf"}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(5)); }, -1, "nodir",
                    FailingPair::Nothing, ""},
        FailingPair{"TheOutputNameIsEmpty", "Bad file name or number", dos_lines({"c.dxf", ""}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(5)); }, -1, "c2.dxf",
                    FailingPair::Nothing, ""},
        // The same path in other letters: refused before anything is cut.
        FailingPair{"TheOutputIsTheInput", "File already open", dos_lines({"c.dxf", "C.DXF"}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(5)); }, -1, "c.dxf",
                    FailingPair::AsBefore, ""},
        // Other names of an open file, by spelling or by link: refused by
        // the file they reach, before anything is cut.
        FailingPair{"TheOutputIsTheInputWithAFinalPoint", "File already open",
                    dos_lines({"c", "C."}),
                    [](const TempFolder& f) { f.write("c", dxf_with_lines(5)); }, -1, "c",
                    FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsTheInputThroughAFolderWithAFinalPoint", "File already open",
                    dos_lines({"sub/c.dxf", "SUB./C.DXF"}),
                    [](const TempFolder& f) {
                      fs::create_directory(f.file("sub"));
                      f.write("sub/c.dxf", dxf_with_lines(5));
                    },
                    -1, "sub", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsAHardLinkToTheInput", "File already open",
                    dos_lines({"c.dxf", "h.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      fs::create_hard_link(f.file("c.dxf"), f.file("h.dxf"));
                    },
                    -1, "h.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsASymbolicLinkToTheInput", "File already open",
                    dos_lines({"c.dxf", "s.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      fs::create_symlink("c.dxf", f.file("s.dxf"));
                    },
                    -1, "s.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsTheInputThroughALinkedFolder", "File already open",
                    dos_lines({"sub/c.dxf", "link/c.dxf"}),
                    [](const TempFolder& f) {
                      fs::create_directory(f.file("sub"));
                      f.write("sub/c.dxf", dxf_with_lines(5));
                      fs::create_directory_symlink("sub", f.file("link"));
                    },
                    -1, "sub", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsTheBatchFileWithAFinalPoint", "File already open",
                    dos_lines({"c.dxf", "JOBS."}),
                    [](const TempFolder& f) { f.write("c.dxf", dxf_with_lines(5)); }, -1, "jobs",
                    FailingPair::AsBefore, "", false, "jobs"},
        FailingPair{"TheOutputIsAHardLinkToTheBatchFile", "File already open",
                    dos_lines({"c.dxf", "j.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      fs::create_hard_link(f.file("jobs.txt"), f.file("j.dxf"));
                    },
                    -1, "j.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsASymbolicLinkToTheBatchFile", "File already open",
                    dos_lines({"c.dxf", "j.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      fs::create_symlink("jobs.txt", f.file("j.dxf"));
                    },
                    -1, "j.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsAFolder", "Path/File access error", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      fs::create_directory(f.file("c2.dxf"));
                    },
                    -1, "c2.dxf", FailingPair::AsBefore, ""},
        FailingPair{"TheOutputIsReadOnly", "Path/File access error", dos_lines({"c.dxf", "c2.dxf"}),
                    [](const TempFolder& f) {
                      f.write("c.dxf", dxf_with_lines(5));
                      f.write("c2.dxf", "read-only c2\r\n");
                      chmod(f.file("c2.dxf").c_str(), 0444);
                    },
                    -1, "c2.dxf", FailingPair::AsBefore, "", true}),
    [](const ::testing::TestParamInfo<FailingPair>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexa::test
