// Bad input never harms the host, end to end. No name in a batch file
// reaches outside the folder the program was started in, whether it is
// written as ".." or an absolute path, names a device, is very long or holds
// control bytes; and no byte of a file name or of a DXF field reaches a
// terminal to be obeyed: the display shows control bytes as glyphs, and a
// redirected standard output gets the bytes as the print rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/snapshot.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

const std::string kDxf = lines_of("0 SECTION 2 ENTITIES 0 LINE 8 L 10 1.0 0 ENDSEC 0 EOF");

// A folder "start", where the program runs, inside a folder that holds a
// file the batch must never reach: victim.dxf, a DXF that would convert.
struct NestedFolders {
  TempFolder outer;
  std::string start = outer.file("start");
  NestedFolders() {
    fs::create_directory(start);
    fs::create_directory(start + "/sub");
    outer.write("victim.dxf", kDxf);
    outer.write("start/a.dxf", kDxf);
  }
  std::map<std::string, std::string> outside() const {
    std::map<std::string, std::string> all = snapshot(outer.path());
    std::erase_if(all, [](const auto& entry) { return entry.first.rfind("start", 0) == 0; });
    return all;
  }
};

// Runs the program in the start folder on the batch, and checks that the
// run changed nothing inside the start folder or outside it.
RunResult run_changing_nothing(const NestedFolders& f, const std::string& batch) {
  f.outer.write("start/jobs.txt", batch);
  std::map<std::string, std::string> outside = f.outside();
  std::map<std::string, std::string> inside = snapshot(f.start);
  RunResult r = run_program(program_path(), f.start, RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(f.outside(), outside);
  EXPECT_EQ(snapshot(f.start), inside);
  return r;
}

// Names that would reach past the start folder, or a device, if taken as a
// host path. None of them is a file inside the start folder.
std::vector<std::string> names_reaching_out(const NestedFolders& f) {
  return {"../victim.dxf", "..\\victim.dxf", "sub/../../victim.dxf", "C:\\..\\victim.dxf",
          "C:..\\victim.dxf", "\\..\\victim.dxf", f.outer.file("victim.dxf"),
          "\\\\host\\share\\victim.dxf", "D:victim.dxf", "Z:\\victim.dxf", "/etc/passwd",
          "/dev/zero", "/dev/tty", "/proc/self/environ",
          // Device names, as files and as the named devices.
          "CON", "con.dxf", "AUX", "PRN", "LPT1", "COM1", "LPT1:", "COM1:", "PIPE:", "KYBD:",
          // Long, and with control bytes.
          std::string(200, 'a') + "/" + std::string(200, 'b'),
          std::string(40, 'd') + std::string(1, '\\') + std::string(30, 'e') + "/" +
              std::string(60, 'f') + "/" + std::string(30, 'g'),
          "a\x1b[2J.dxf", "tab\tname.dxf", "bell\x07.dxf", "\x7f\x1b]0;title\x07",
          "up\x08\x08.dxf"};
}

// A refused name is told in one line on standard error, which begins with
// the line of the batch file that holds it; no byte of the name that would
// act on a terminal is written as it is.
void expect_one_safe_line(const std::string& errors, const std::string& start) {
  EXPECT_EQ(errors.rfind(start, 0), 0u) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_TRUE(std::none_of(errors.begin(), errors.end() - 1, [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  })) << errors;
}

TEST(HostSafety, NoOutputNameReachesOutsideTheStartFolder) {
  NestedFolders f;
  for (const std::string& name : names_reaching_out(f)) {
    SCOPED_TRACE(name);
    RunResult r = run_changing_nothing(f, "4\r\na.dxf\r\n\"" + name + "\"\r\n");
    expect_one_safe_line(r.errors, "vexa: error: jobs.txt:3: ");
    EXPECT_EQ(r.exit_code, 1) << r.screen;
  }
}

TEST(HostSafety, NoInputNameReachesOutsideTheStartFolder) {
  NestedFolders f;
  for (const std::string& name : names_reaching_out(f)) {
    SCOPED_TRACE(name);
    RunResult r = run_changing_nothing(f, "4\r\n\"" + name + "\"\r\nout.dxf\r\n");
    expect_one_safe_line(r.errors, "vexa: error: jobs.txt:2: ");
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_EQ(r.screen.find("converted"), std::string::npos) << r.screen;
  }
}

// Names that do name something inside the start folder: a long name is cut
// to 8.3, and NUL is the null device.
TEST(HostSafety, NamesThatStayInsideDoWhatTheySay) {
  struct Case {
    std::string output_name;
    std::string made;  // the entry the run makes in the start folder, "" for none
  };
  const std::vector<Case> cases = {
      {std::string(300, 'a'), "aaaaaaaa.aaa"},
      {"sub/" + std::string(12, 'b'), "sub/bbbbbbbb.bbb"},
      {"sub/" + std::string(130, 'c'), "sub/cccccccc.ccc"},
      {"sub/./../sub/x.dxf", "sub/x.dxf"},
      {"//x.dxf", "x.dxf"},  // an empty component names nothing
      {"NUL", ""},
      {"nul.dxf", ""},
  };
  NestedFolders f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output_name);
    f.outer.write("start/jobs.txt", "4\r\na.dxf\r\n" + c.output_name + "\r\n");
    std::map<std::string, std::string> outside = f.outside();
    std::map<std::string, std::string> inside = snapshot(f.start);
    RunResult r = run_program(program_path(), f.start, RunOptions{"jobs.txt\r", -1, 0});
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_EQ(f.outside(), outside);
    std::map<std::string, std::string> after = snapshot(f.start);
    if (!c.made.empty()) {
      ASSERT_TRUE(after.count(c.made)) << "no " << c.made;
      EXPECT_EQ(after[c.made].rfind("0\r\nSECTION\r\n", 0), 0u);
      after.erase(c.made);
      fs::remove(f.start + "/" + c.made);
    }
    EXPECT_EQ(after, inside);
  }
}

// Links in the start folder that lead out of it: no output is created, cut
// or written through them.
void make_links_out(const NestedFolders& f) {
  fs::create_symlink("../victim.dxf", f.start + "/o.dxf");
  fs::create_symlink("../made.dxf", f.start + "/new.dxf");  // names no file yet
  fs::create_symlink(f.outer.file("victim.dxf"), f.start + "/abs.dxf");
  fs::create_directory_symlink("..", f.start + "/up");
  fs::create_directory_symlink("../..", f.start + "/sub/up2");
}

TEST(HostSafety, NoOutputGoesThroughALinkThatLeadsOut) {
  NestedFolders f;
  make_links_out(f);
  for (const char* name : {"o.dxf", "O.DXF", "new.dxf", "abs.dxf", "up\\victim.dxf",
                           "UP/VICTIM.DXF", "up\\made.dxf", "sub\\up2\\victim.dxf"}) {
    SCOPED_TRACE(name);
    RunResult r = run_changing_nothing(f, "4\r\na.dxf\r\n" + std::string(name) + "\r\n");
    EXPECT_EQ(r.exit_code, 1) << r.screen;
    EXPECT_NE(r.screen.find("\r\nPath/File access error in module"), std::string::npos) << r.screen;
  }
}

// The user's own links still serve: an input is read wherever its link
// leads, and an output goes through a link that stays inside.
TEST(HostSafety, LinksTheUserMadeStillServe) {
  NestedFolders f;
  make_links_out(f);
  fs::create_symlink("sub/x.dxf", f.start + "/inside.dxf");
  f.outer.write("start/jobs.txt", "4\r\no.dxf\r\ninside.dxf\r\nup/victim.dxf\r\nsub/y.dxf\r\n");
  std::map<std::string, std::string> outside = f.outside();
  RunResult r = run_program(program_path(), f.start, RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("converted o.dxf to inside.dxf...  1  polygons found."),
            std::string::npos)
      << r.screen;
  EXPECT_EQ(f.outside(), outside);
  std::string converted = f.outer.read("start/sub/x.dxf");
  EXPECT_EQ(converted.rfind("0\r\nSECTION\r\n", 0), 0u) << converted;
  EXPECT_EQ(f.outer.read("start/sub/y.dxf"), converted);
}

// --- bytes on the terminal -------------------------------------------------

// Field bytes a terminal would obey: ESC sequences, the 8-bit CSI, BS, FF,
// VT, TAB, DEL; and their glyphs on the display: <-[2J, cent sign, 31m,
// inverse bullet, female and male signs, circle, house.
const std::string kControlField =
    "\x1b[2J\x9b"
    "31m\x08\x0c\x0b\t\x7f";
const std::string kControlGlyphs =
    "\xe2\x86\x90[2J\xc2\xa2"
    "31m\xe2\x97\x98\xe2\x99\x80\xe2\x99\x82\xe2\x97\x8b\xe2\x8c\x82";

const std::string kControlDxf = "0\r\nLINE\r\n8\r\n" + kControlField + "\r\n0\r\nENDSEC\r\n";

// The code points of UTF-8 text; a byte that begins no whole sequence
// comes out as itself, with 0x110000 added so that it matches no glyph.
std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
    bool whole = n > 0 && i + n <= s.size();
    for (size_t k = 1; whole && k < n; ++k)
      whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(0x110000 + b);
      ++i;
      continue;
    }
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1F : b & 0x0F;
    for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// What a terminal is sent that it may obey, as a list of code points: the
// C0 controls but CR and LF, DEL, the C1 controls, and stray bytes.
std::string obeyed(const std::string& screen) {
  std::string found;
  for (uint32_t cp : code_points(screen)) {
    bool control =
        (cp < 0x20 && cp != '\r' && cp != '\n') || (cp >= 0x7F && cp < 0xA0) || cp >= 0x110000;
    if (!control) continue;
    found += ' ';
    found += std::to_string(cp);
  }
  return found;
}

struct TerminalRun {
  int exit_code;
  std::string screen;  // the bytes written to the terminal, less its question for the cursor
};

TerminalRun run_on_terminal(const TempFolder& folder) {
  PtySession session = start_on_terminal(program_path(), folder.path());
  EXPECT_TRUE(wait_for_text(session, "? ")) << session.shown;
  EXPECT_TRUE(wait_for_key_mode(session)) << session.shown;
  type_keys(session, "jobs.txt\r");
  EXPECT_TRUE(wait_for_end(session)) << session.shown;
  TerminalRun r{session.exit_code, written_bytes(session)};
  close_session(session);
  const std::string cursor_query = "\x1b[6n";
  for (size_t at; (at = r.screen.find(cursor_query)) != std::string::npos;)
    r.screen.erase(at, cursor_query.size());
  return r;
}

// On a terminal, the report line's file names and a DXF written to the
// screen devices show their bytes as glyphs.
TEST(HostSafety, NoByteDrivesTheTerminal) {
  struct Case {
    const char* what;
    std::string output_name;
    std::string shown;  // what the screen must hold
  };
  // 8-bit CSI, FFh, DEL, E9h: cent sign, no-break space, house, theta.
  const std::string name = "\x9b\xff\x7f\xe9.dxf";
  const std::vector<Case> cases = {
      {"a name in the report line", name, "a.dxf to \xc2\xa2\xc2\xa0\xe2\x8c\x82\xce\x98.dxf..."},
      {"a DXF on SCRN:", "SCRN:", "3DFACE\r\n8\r\n" + kControlGlyphs + "\r\n"},
      {"a DXF on CONS:", "CONS:", "3DFACE\r\n8\r\n" + kControlGlyphs + "\r\n"},
      {"a DXF on CON", "CON", "3DFACE\r\n8\r\n" + kControlGlyphs + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.write("a.dxf", kControlDxf);
    folder.write("jobs.txt", "2\r\na.dxf\r\n" + c.output_name + "\r\n");
    TerminalRun r = run_on_terminal(folder);
    EXPECT_EQ(r.exit_code, 0) << r.screen;
    EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
    EXPECT_EQ(obeyed(r.screen), "") << r.screen;
  }
}

// Redirected, the screen is a stream of bytes: names and fields come out as
// they are, but for the print rules (CR and LF as CR LF; NUL left out on the
// console, 255 left out on CONS:).
TEST(HostSafety, ARedirectedScreenGetsTheBytesAsTheRulesSay) {
  TempFolder folder;
  const std::string name = "\x9b\xff\x7f\xe9.dxf";
  folder.write("a.dxf", kControlDxf);
  folder.write("b.dxf", "0\r\nLINE\r\n8\r\nx\xffy\r\n0\r\nENDSEC\r\n");
  folder.write("jobs.txt", "2\r\na.dxf\r\n" + name + "\r\na.dxf\r\nCONS:\r\nb.dxf\r\nCONS:\r\n");
  RunResult r = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("converted a.dxf to " + name + "...  1  polygons found.\r\n"),
            std::string::npos);
  EXPECT_NE(r.screen.find("3DFACE\r\n8\r\n" + kControlField + "\r\n"), std::string::npos);
  EXPECT_NE(r.screen.find("3DFACE\r\n8\r\nxy\r\n"), std::string::npos);
  EXPECT_TRUE(folder.exists(name));
}

}  // namespace
}  // namespace vexa::test
