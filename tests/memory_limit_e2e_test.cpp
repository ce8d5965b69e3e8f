// Short of memory, end to end: the built program run under a limit of its
// address space (RLIMIT_AS), the limit walked up in small steps from below
// the least the program needs to load to the least that lets the batch
// succeed. At each step the run ends in one of its own ways and never by a
// signal or std::terminate: the loader refuses the program (exit 127,
// nothing shown), the start fails as a system failure (exit 255), the run
// fails with a report of 7 "Out of memory" or 14 "Out of string space"
// (exit 1) and keeps what it wrote before, or the batch succeeds. On a
// terminal, each of those ends leaves it as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/pty_session.h"
#include "support/sanitized.h"

namespace vexa::test {
namespace {

const char kSanitizedSkip[] =
    "the sanitizers reserve far more address space than the program needs, so no limit near "
    "its size lets the sanitized build start";

constexpr long kKiB = 1024;
constexpr long kStep = 16 * kKiB;
// How far below the least limit that succeeds the walk begins: farther
// than the start's own needs, into the limits the loader refuses.
constexpr long kWalkDepth = 1024 * kKiB;

struct Pair {
  std::string in;
  std::string out;
};

// The big drawing is larger than the blocks the program reads, holds back
// and writes, so that each of its buffers is asked for; the long one holds
// fields far longer than a short text, named in another case than its
// file's, so that its folder is read for it.
const std::vector<Pair> kPairs = {
    {"big.dxf", "big2.dxf"}, {"LONG.DXF", "long2.dxf"}, {"b.dxf", "sub/b2.dxf"}};

std::string long_drawing() {
  return lines_of("0 SECTION 2 ENTITIES 999") + std::string(30000, 'x') + "\r\n" +
         lines_of("0 LINE 8 L 10 1.0 11 2.0 999") + std::string(20000, 'y') + "\r\n" +
         lines_of("0 ENDSEC 0 EOF");
}

void make_batch(const TempFolder& folder) {
  folder.write("big.dxf", dxf_with_lines(20000));
  folder.write("long.dxf", long_drawing());
  folder.write("b.dxf", dxf_with_lines(3));
  folder.make_folder("sub");
  std::vector<std::string> batch{"4"};
  for (const Pair& p : kPairs) batch.insert(batch.end(), {p.in, p.out});
  folder.write("jobs.txt", dos_lines(batch));
}

RunResult run_limited(const TempFolder& folder, long limit) {
  for (const Pair& p : kPairs) std::filesystem::remove(folder.file(p.out));
  RunOptions options{"jobs.txt\r"};
  options.memory_limit = limit;
  return run_program(program_path(), folder.path(), options);
}

struct Reference {
  std::string screen;
  std::vector<std::string> outputs;  // by pair
};

enum class Outcome { NotLoaded, StartFailed, RunFailed, Succeeded };

// Checks one run against the run without a limit; its outcome.
Outcome check_run(const TempFolder& folder, const RunResult& r, const Reference& ref) {
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.errors.find("terminate called"), std::string::npos) << r.errors;
  if (r.exit_code == 127) {
    EXPECT_EQ(r.screen, "");  // the loader's refusal: the program never ran
    return Outcome::NotLoaded;
  }
  if (r.exit_code == 255) {
    EXPECT_EQ(r.screen, "\r\nrun-time error R6009\r\n- not enough memory\r\n");
    EXPECT_EQ(r.errors, "");  // no run-time error, nothing to explain
    return Outcome::StartFailed;
  }
  if (r.exit_code == 0) {
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.screen, ref.screen);
    for (size_t i = 0; i < kPairs.size(); ++i)
      EXPECT_EQ(folder.read(kPairs[i].out), ref.outputs[i]) << kPairs[i].out;
    return Outcome::Succeeded;
  }
  EXPECT_EQ(r.exit_code, 1);
  // What the run without a limit shows, as far as it came, then the report.
  static const std::regex kReport(
      "\r\n(Out of memory|Out of string space) in module VEXA13   at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch report;
  EXPECT_TRUE(std::regex_search(r.screen, report, kReport)) << r.screen;
  std::string shown = r.screen.substr(0, r.screen.size() - report.length(0));
  // Beside it, the file it met and the cause; the output left part-written.
  static const std::regex kExplained(
      "vexa: error: (jobs\\.txt(:[0-9]+)?: [^:\n]+|standard input): out of memory( for a "
      "field's text)?\n(vexa: note: [^ \n]+ is incomplete \\([0-9]+ bytes\\)\n)?");
  EXPECT_TRUE(std::regex_match(r.errors, kExplained)) << r.errors;
  EXPECT_TRUE(ref.screen.starts_with(shown)) << r.screen;
  // A pair reported done has its whole output; any other, what it had of it.
  for (size_t i = 0; i < kPairs.size(); ++i) {
    const Pair& p = kPairs[i];
    std::string output = folder.read(p.out);
    if (shown.find("converted " + p.in + " to " + p.out + "...") != std::string::npos) {
      EXPECT_EQ(output, ref.outputs[i]) << p.out;
    } else {
      EXPECT_TRUE(ref.outputs[i].starts_with(output)) << p.out;
    }
  }
  return Outcome::RunFailed;
}

// The least limit, within a step, at which `succeeds_at` holds, found by
// halving: a limit above one that holds is taken to hold too.
long least_succeeding_limit(const std::function<bool(long)>& succeeds_at) {
  long fails = 0;
  long succeeds = 1024 * 1024 * kKiB;
  EXPECT_TRUE(succeeds_at(succeeds));
  while (succeeds - fails > kStep) {
    long middle = (fails + succeeds) / 2 / kStep * kStep;
    (succeeds_at(middle) ? succeeds : fails) = middle;
  }
  return succeeds;
}

TEST(MemoryLimit, EveryLimitEndsTheRunInOneOfItsOwnWays) {
  if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
  TempFolder folder;
  make_batch(folder);
  Reference ref;
  {
    RunResult r = run_limited(folder, -1);
    ASSERT_EQ(r.exit_code, 0) << r.screen;
    ref.screen = r.screen;
    for (const Pair& p : kPairs) ref.outputs.push_back(folder.read(p.out));
  }

  long succeeds = least_succeeding_limit(
      [&folder](long limit) { return run_limited(folder, limit).exit_code == 0; });

  // The walk, up from below it to the first limit that succeeds.
  std::vector<Outcome> seen;
  for (long limit = succeeds - kWalkDepth; limit <= succeeds; limit += kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit / kKiB) + " KiB");
    RunResult r = run_limited(folder, limit);
    Outcome outcome = check_run(folder, r, ref);
    // The loader needs what it needs: once the program has run, it loads.
    if (!seen.empty() && seen.back() != Outcome::NotLoaded) {
      EXPECT_NE(outcome, Outcome::NotLoaded);
    }
    seen.push_back(outcome);
    if (outcome == Outcome::Succeeded) break;
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), Outcome::Succeeded);
  // The walk went through the failures it is there for.
  for (Outcome wanted : {Outcome::NotLoaded, Outcome::StartFailed, Outcome::RunFailed}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), wanted), seen.end())
        << "no run ended as outcome " << static_cast<int>(wanted);
  }
}

// The program on a terminal, under a limit set by the shell that starts it
// (the batch named on its command line); a failure's exit prompt is
// answered with a key. The outcome, with the terminal's settings checked
// as found after the end.
Outcome run_on_terminal(const TempFolder& folder, long limit) {
  const std::string script = folder.file("limited.sh");
  folder.write("limited.sh", "#!/bin/sh\nulimit -v " + std::to_string(limit / kKiB) + "\nexec '" +
                                 program_path() + "' jobs.txt\n");
  chmod(script.c_str(), 0755);
  PtySession session = start_on_terminal(script, folder.path());
  const std::string prompt = "Hit any key to return to system";
  wait_until(session, [&session, &prompt] {
    return session.ended || session.shown.find(prompt) != std::string::npos;
  });
  if (!session.ended && wait_for_key_mode(session)) type_keys(session, "k");
  EXPECT_TRUE(wait_for_end(session));
  EXPECT_TRUE(same_settings(terminal_settings(session), session.initial));
  EXPECT_EQ(session.signal, 0);
  EXPECT_EQ(session.shown.find("terminate called"), std::string::npos) << session.shown;
  Outcome outcome = Outcome::NotLoaded;
  switch (session.exit_code) {
    case 0: outcome = Outcome::Succeeded; break;
    case 1:
      outcome = Outcome::RunFailed;
      EXPECT_NE(session.shown.find(prompt), std::string::npos) << session.shown;
      EXPECT_TRUE(session.shown.find("Out of memory in module") != std::string::npos ||
                  session.shown.find("Out of string space in module") != std::string::npos)
          << session.shown;
      break;
    case 255: outcome = Outcome::StartFailed; break;
    default: EXPECT_EQ(session.exit_code, 127) << session.shown;
  }
  close_session(session);
  return outcome;
}

// Down from the least limit that succeeds, through the failures of the run
// (whose end shows the exit prompt) to those of the start.
TEST(MemoryLimit, OnATerminalEveryEndPutsTheTerminalBack) {
  if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
  TempFolder folder;
  make_batch(folder);
  long succeeds = least_succeeding_limit(
      [&folder](long limit) { return run_on_terminal(folder, limit) == Outcome::Succeeded; });
  bool run_failed = false;
  for (long limit = succeeds - kStep; limit >= succeeds - kWalkDepth; limit -= kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit / kKiB) + " KiB");
    Outcome outcome = run_on_terminal(folder, limit);
    run_failed = run_failed || outcome == Outcome::RunFailed;
    if (outcome == Outcome::StartFailed || outcome == Outcome::NotLoaded) break;
  }
  EXPECT_TRUE(run_failed) << "no run failed after its start";
}

// The direct form under the same walk: its drawings named on the command
// line, into a folder. A drawing that runs out of memory fails with its
// line, "out of memory", and the next one goes on; those converted are
// whole, the others leave nothing, not even a temporary name; the start's
// failure is the batch form's. Nothing ends by a signal or std::terminate.
const std::vector<std::string> kDrawings = {"big.dxf", "long.dxf", "b.dxf"};

RunResult run_direct_limited(const TempFolder& folder, long limit) {
  std::filesystem::remove_all(folder.file("out"));
  RunOptions options;
  options.args = {"-s", "4", "-d", "out"};
  options.args.insert(options.args.end(), kDrawings.begin(), kDrawings.end());
  options.memory_limit = limit;
  return run_program(program_path(), folder.path(), options);
}

std::vector<std::string> lines_of_text(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

Outcome check_direct_run(const TempFolder& folder, const RunResult& r, const Reference& ref) {
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.errors.find("terminate called"), std::string::npos) << r.errors;
  if (r.exit_code == 127) {
    EXPECT_EQ(r.screen, "");
    return Outcome::NotLoaded;
  }
  EXPECT_EQ(r.screen.find("vexa: "), std::string::npos) << r.screen;
  if (r.exit_code == 255) {
    EXPECT_EQ(r.screen, "\r\nrun-time error R6009\r\n- not enough memory\r\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(folder.exists("out"));
    return Outcome::StartFailed;
  }
  EXPECT_EQ(r.screen, "");
  if (r.exit_code == 0) {
    EXPECT_EQ(r.errors, ref.screen);
    for (size_t i = 0; i < kDrawings.size(); ++i)
      EXPECT_EQ(folder.read("out/" + kDrawings[i]), ref.outputs[i]) << kDrawings[i];
    return Outcome::Succeeded;
  }
  EXPECT_EQ(r.exit_code, 1);
  // Each line is the run's own line for a drawing converted, a drawing's
  // failure for want of memory, the summary, or the run's end for want of
  // memory between drawings.
  static const std::regex kSummary("[0-9]+ drawings? converted, [0-9]+ failed, [0-9]+ polygons?");
  const std::vector<std::string> ref_lines = lines_of_text(ref.screen);
  for (const std::string& line : lines_of_text(r.errors)) {
    bool known = line == "vexa: out of memory" || std::regex_match(line, kSummary) ||
                 std::find(ref_lines.begin(), ref_lines.end(), line) != ref_lines.end();
    for (const std::string& name : kDrawings)
      known = known || line == "vexa: " + name + ": out of memory" ||
              line == "vexa: " + name + ": out of memory for a field's text";
    EXPECT_TRUE(known) << line;
  }
  for (size_t i = 0; i < kDrawings.size(); ++i) {
    const std::string& name = kDrawings[i];
    if (r.errors.find(ref_lines[i] + "\n") != std::string::npos) {
      EXPECT_EQ(folder.read("out/" + name), ref.outputs[i]) << name;
    } else {
      EXPECT_FALSE(folder.exists("out/" + name)) << name;
    }
  }
  if (folder.exists("out")) {
    for (const std::string& entry : folder.entries("out"))
      EXPECT_NE(std::find(kDrawings.begin(), kDrawings.end(), entry), kDrawings.end()) << entry;
  }
  return Outcome::RunFailed;
}

TEST(MemoryLimit, TheDirectFormEndsEachDrawingInOneOfItsOwnWays) {
  if (kSanitized) GTEST_SKIP() << kSanitizedSkip;
  TempFolder folder;
  make_batch(folder);
  Reference ref;
  {
    RunResult r = run_direct_limited(folder, -1);
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    ref.screen = r.errors;
    for (const std::string& name : kDrawings) ref.outputs.push_back(folder.read("out/" + name));
  }
  long succeeds = least_succeeding_limit(
      [&folder](long limit) { return run_direct_limited(folder, limit).exit_code == 0; });
  std::vector<Outcome> seen;
  for (long limit = succeeds - kWalkDepth; limit <= succeeds; limit += kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit / kKiB) + " KiB");
    seen.push_back(check_direct_run(folder, run_direct_limited(folder, limit), ref));
    if (seen.back() == Outcome::Succeeded) break;
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), Outcome::Succeeded);
  for (Outcome wanted : {Outcome::NotLoaded, Outcome::StartFailed, Outcome::RunFailed}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), wanted), seen.end())
        << "no run ended as outcome " << static_cast<int>(wanted);
  }
}

}  // namespace
}  // namespace vexa::test
