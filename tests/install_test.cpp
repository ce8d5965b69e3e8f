// Installing vexa: the install into a staging folder, the manual page and
// the Debian package, which lintian must pass without an error or a warning.
// The installed program must convert the sample batch under examples/
// exactly as the built one does. Each check that needs a tool the machine
// lacks (groff, dpkg-deb) is skipped, and says so; man and lintian are used
// where they are installed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace vexa::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VEXA_SOURCE_DIR;
const fs::path kManualPage = kSource / "doc" / "vexa.1";
const fs::path kExamples = kSource / "examples";

struct CommandResult {
  int exit_code = -1;  // -1 when a signal ended it
  std::string output;
  std::string errors;
};

// Runs a command in `folder` with extra NAME=value settings in its
// environment; its standard input is the null device.
CommandResult run_command(const std::vector<std::string>& command, const std::string& folder,
                          const std::vector<std::string>& environment = {}) {
  TempFolder capture;
  std::string output_file = capture.file("output");
  std::string errors_file = capture.file("errors");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "r", stdin) || !freopen(output_file.c_str(), "w", stdout) ||
        !freopen(errors_file.c_str(), "w", stderr)) {
      _exit(126);
    }
    exec_command(command, environment);
  }
  CommandResult result;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = capture.read("output");
  result.errors = capture.read("errors");
  return result;
}

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path == nullptr ? "" : path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && access((fs::path(folder) / tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Every entry under `root`, as paths relative to it, folders included.
std::set<std::string> entries_under(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    entries.insert(fs::relative(entry.path(), root).string());
  }
  return entries;
}

// Installs the build into a staging folder, as a packager would.
void install_into(const std::string& destdir) {
  CommandResult r =
      run_command({VEXA_CMAKE_COMMAND, "--install", VEXA_BUILD_DIR, "--prefix", "/usr/local"},
                  VEXA_BUILD_DIR, {"DESTDIR=" + destdir});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
}

bool examples_present() {
  return fs::exists(kExamples / "jobs.txt") && fs::exists(kExamples / "expected" / "screen.txt");
}

// Runs `program` on a copy of the samples, the batch file's name given on
// standard input, and compares the screen and every output file with the
// expected ones.
void expect_converts_examples(const std::string& program) {
  fs::path expected = kExamples / "expected";
  TempFolder folder;
  for (const auto& entry : fs::directory_iterator(kExamples)) {
    std::string name = entry.path().filename().string();
    // An output left in examples/ by a run by hand must not stand in for
    // the one this run writes.
    if (entry.is_regular_file() && !fs::exists(expected / name)) {
      folder.write(name, TempFolder::read_file(entry.path().string()));
    }
  }
  RunResult r = run_program(program, folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.screen, TempFolder::read_file((expected / "screen.txt").string()));
  for (const auto& entry : fs::directory_iterator(expected)) {
    std::string name = entry.path().filename().string();
    if (name == "screen.txt") continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(folder.exists(name));
    EXPECT_EQ(folder.read(name), TempFolder::read_file(entry.path().string()));
  }
}

std::string no_examples() {
  return "no sample batch in " + kExamples.string() + ": nothing to convert";
}

TEST(Install, StagesExactlyTheProgramItsManualPageCopyrightAndChangelog) {
  TempFolder destdir;
  ASSERT_NO_FATAL_FAILURE(install_into(destdir.path()));
  EXPECT_EQ(entries_under(destdir.path()),
            (std::set<std::string>{"usr",
                                   "usr/local",
                                   "usr/local/bin",
                                   "usr/local/bin/vexa",
                                   "usr/local/share",
                                   "usr/local/share/man",
                                   "usr/local/share/man/man1",
                                   "usr/local/share/man/man1/vexa.1",
                                   "usr/local/share/doc",
                                   "usr/local/share/doc/vexa",
                                   "usr/local/share/doc/vexa/copyright",
                                   "usr/local/share/doc/vexa/changelog",
                                   "usr/local/share/bash-completion",
                                   "usr/local/share/bash-completion/completions",
                                   "usr/local/share/bash-completion/completions/vexa",
                                   "usr/local/share/doc/vexa/examples",
                                   "usr/local/share/doc/vexa/examples/a.dxf",
                                   "usr/local/share/doc/vexa/examples/b.dxf",
                                   "usr/local/share/doc/vexa/examples/jobs.txt",
                                   "usr/local/share/doc/vexa/examples/expected",
                                   "usr/local/share/doc/vexa/examples/expected/a2.dxf",
                                   "usr/local/share/doc/vexa/examples/expected/b2.dxf",
                                   "usr/local/share/doc/vexa/examples/expected/screen.txt"}));
  fs::perms program = fs::status(destdir.file("usr/local/bin/vexa")).permissions();
  EXPECT_NE(program & fs::perms::others_exec, fs::perms::none);
  EXPECT_EQ(destdir.read("usr/local/share/man/man1/vexa.1"),
            TempFolder::read_file(kManualPage.string()));
}

TEST(Install, TheInstalledProgramConvertsTheExamples) {
  if (!examples_present()) GTEST_SKIP() << no_examples();
  TempFolder destdir;
  ASSERT_NO_FATAL_FAILURE(install_into(destdir.path()));
  expect_converts_examples(destdir.file("usr/local/bin/vexa"));
}

TEST(ManualPage, FormatsWithoutAWarning) {
  if (!on_path("groff")) GTEST_SKIP() << "groff is not installed: the manual page is not checked";
  CommandResult r =
      run_command({"groff", "-ww", "-mandoc", "-z", kManualPage.string()}, kSource.string());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
}

// The session under EXAMPLES is the screen of the sample batch, line for
// line (the page marks what the user types in bold).
TEST(ManualPage, TheExampleSessionIsTheRealScreen) {
  if (!examples_present()) GTEST_SKIP() << no_examples();
  std::stringstream page(TempFolder::read_file(kManualPage.string()));
  std::string line;
  while (std::getline(page, line) && line != "$ \\fBvexa\\fP") {
  }
  std::string session;
  while (std::getline(page, line) && line != ".EE") {
    for (const char* font : {"\\fB", "\\fP"}) {
      for (size_t at; (at = line.find(font)) != std::string::npos;) line.erase(at, 3);
    }
    session += line + "\r\n";
  }
  EXPECT_EQ(session, TempFolder::read_file((kExamples / "expected" / "screen.txt").string()));
}

// What the lines of `text` that match `pattern` capture, each line's groups
// joined by a space.
std::set<std::string> captured(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  std::stringstream lines(text);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, m, pattern)) continue;
    std::string groups;
    for (size_t g = 1; g < m.size(); ++g) {
      if (g > 1) groups += ' ';
      groups += m[g].str();
    }
    found.insert(groups);
  }
  return found;
}

// The page documents the options and the exit statuses that --help lists,
// and no others.
TEST(ManualPage, ListsTheOptionsAndExitStatusesOfTheHelp) {
  CommandResult help = run_command({VEXA_PROGRAM, "--help"}, kSource.string());
  ASSERT_EQ(help.exit_code, 0);
  std::string page = TempFolder::read_file(kManualPage.string());
  std::set<std::string> options = captured(help.output, std::regex("  (-\\w), (--[a-z-]+)  .*"));
  EXPECT_EQ(options.size(), 6u) << help.output;
  // The page writes "-l, --lf" as .BR \-l ", " \-\-lf
  std::set<std::string> page_options;
  for (std::string option : captured(page, std::regex(R"(\.BR (\\-\w) ", " (\\-\\-[a-z-]+))"))) {
    for (size_t at; (at = option.find("\\-")) != std::string::npos;) option.erase(at, 1);
    page_options.insert(option);
  }
  EXPECT_EQ(page_options, options);

  std::set<std::string> statuses = captured(help.output, std::regex("  ([0-9]+) +.*"));
  EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "130", "255"}));
  std::string exit_section = page.substr(page.find(".SH \"EXIT STATUS\""));
  exit_section = exit_section.substr(0, exit_section.find(".SH ", 1));
  EXPECT_EQ(captured(exit_section, std::regex(R"(\.B ([0-9]+))")), statuses);
}

TEST(DebianPackage, HoldsTheProgramAndThePageAndDescribesThem) {
  if (!on_path("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed: the package is not checked";
  TempFolder out;
  CommandResult made = run_command({VEXA_CPACK_COMMAND, "-G", "DEB", "-B", out.path(), "--config",
                                    std::string(VEXA_BUILD_DIR) + "/CPackConfig.cmake"},
                                   VEXA_BUILD_DIR);
  ASSERT_EQ(made.exit_code, 0) << made.output << made.errors;
  std::string deb;
  for (const std::string& entry : entries_under(out.path())) {
    if (entry.ends_with(".deb") && entry.find('/') == std::string::npos) deb = out.file(entry);
  }
  ASSERT_NE(deb, "") << made.output;

  for (const char* field : {"Maintainer", "Section", "Depends", "Description"}) {
    SCOPED_TRACE(field);
    CommandResult value = run_command({"dpkg-deb", "-f", deb, field}, out.path());
    EXPECT_EQ(value.exit_code, 0);
    EXPECT_GT(value.output.size(), 1u);
  }
  EXPECT_EQ(run_command({"dpkg-deb", "-f", deb, "Package"}, out.path()).output, "vexa\n");
  EXPECT_NE(run_command({"dpkg-deb", "-f", deb, "Depends"}, out.path()).output.find("libc6"),
            std::string::npos);

  TempFolder root;
  ASSERT_EQ(run_command({"dpkg-deb", "-x", deb, root.path()}, out.path()).exit_code, 0);
  std::set<std::string> files;
  for (const std::string& entry : entries_under(root.path())) {
    if (!fs::is_directory(root.file(entry))) files.insert(entry);
  }
  EXPECT_EQ(
      files,
      (std::set<std::string>{
          "usr/bin/vexa", "usr/share/man/man1/vexa.1.gz", "usr/share/doc/vexa/copyright",
          "usr/share/doc/vexa/changelog.gz", "usr/share/bash-completion/completions/vexa",
          "usr/share/doc/vexa/examples/a.dxf", "usr/share/doc/vexa/examples/b.dxf",
          "usr/share/doc/vexa/examples/jobs.txt", "usr/share/doc/vexa/examples/expected/a2.dxf",
          "usr/share/doc/vexa/examples/expected/b2.dxf",
          "usr/share/doc/vexa/examples/expected/screen.txt"}));
  CommandResult page =
      run_command({"gzip", "-dc", root.file("usr/share/man/man1/vexa.1.gz")}, out.path());
  EXPECT_EQ(page.output, TempFolder::read_file(kManualPage.string()));
  CommandResult changelog =
      run_command({"gzip", "-dc", root.file("usr/share/doc/vexa/changelog.gz")}, out.path());
  EXPECT_EQ(changelog.output.rfind("vexa (1.3.0) ", 0), 0u) << changelog.output;

  // `man vexa` finds the page where the package puts it.
  if (on_path("man")) {
    CommandResult found =
        run_command({"man", "-w", "-M", root.file("usr/share/man"), "vexa"}, out.path());
    EXPECT_EQ(found.output, root.file("usr/share/man/man1/vexa.1.gz") + "\n") << found.errors;
  }
  // Debian's checker finds nothing to complain of: no error, no warning.
  if (on_path("lintian")) {
    CommandResult checked = run_command({"lintian", deb}, out.path());
    std::stringstream tags(checked.output);
    for (std::string tag; std::getline(tags, tag);) {
      EXPECT_FALSE(tag.starts_with("E: ") || tag.starts_with("W: ")) << tag;
    }
  }

  if (!examples_present()) GTEST_SKIP() << no_examples();
  expect_converts_examples(root.file("usr/bin/vexa"));
}

}  // namespace
}  // namespace vexa::test
