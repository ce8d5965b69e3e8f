// Held-back output against the block-by-block writes.
//
// The same seeded run goes twice through the program's end (run_program):
// once with every 512-byte block written as it fills, once held back and
// written in large blocks, some of its lines put straight into a held
// window where the held-back run opens one. On disks that fill up at random
// places, on writes and closes that are refused, with a later failure of
// another kind, the two must leave the same bytes in the file and show the
// same console, the reports with their call sites included; and at every
// moment the console is written, the file must hold the same number of
// bytes. Then the same on real files in a child process whose file size
// limit makes a write fall short (SIGXFSZ ignored: the write gives EFBIG).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "channels/held_back_internal.h"
#include "channels/print.h"
#include "console/console.h"
#include "supervision/device_error.h"
#include "supervision/run_state.h"
#include "supervision/termination.h"
#include "support/fake_platform.h"
#include "support/plain_writes.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

// The call sites a run prints from: each block's write names one of them.
CallSite site_number(int k) {
  return CallSite{"held_back_test.cpp", static_cast<uint32_t>(0x100 + k)};
}

struct RunPlan {
  unsigned seed = 0;
  bool append = false;  // the file exists and is opened for Append
  int statements = 0;
  int later_failure = -1;  // the statement before which Type mismatch is raised
  // IN.DXF open for Input beside the output, its fields read now and then,
  // closed just before the output, as a conversion does; with a lone LF in it
  // now and then, which the notes at the end of a failed run name.
  bool input = false;
};

std::string random_line(std::mt19937& random) {
  std::uniform_int_distribution<int> kind(0, 29);
  std::uniform_int_distribution<size_t> short_size(0, 16);
  std::uniform_int_distribution<size_t> long_size(17, 900);
  std::uniform_int_distribution<int> letter('A', 'z');
  size_t size = kind(random) == 0 ? long_size(random) : short_size(random);
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>(letter(random));
  return text;
}

// Lines put straight into a held window of OUT.DXF, as the line copy puts
// them, from two call sites: the block that a line put the first byte
// after is marked as that line's when the line is from the second. Printed
// as usual where no window opens (the plain writes) and once a line does not
// fit in the window's room.
void put_lines_in_window(std::mt19937& random) {
  Channel* ch = find_channel(3);
  HeldWindow window{};
  bool wide = open_held_window(*ch, window);
  size_t size = ch->position;
  uint64_t marked[kWindowMarkWords] = {};
  for (int i = 0, n = 1 + static_cast<int>(random() % 60); i < n; ++i) {
    std::string text = random_line(random).substr(0, 100);
    // Often a line that ends a block, so that the window's size is at a
    // block's end: the block waits there for the byte after it.
    const size_t to_edge = kChannelBufferSize - 1 - (size + 1) % kChannelBufferSize;
    if (random() % 2 == 0 && to_edge < 100) text = std::string(to_edge, 'e');
    const bool second = random() % 3 == 0;
    const size_t length = text.size() + 2;
    if (wide && size + length <= window.room) {
      std::memcpy(window.bytes + size, (text + "\r\n").data(), length);
      if (second) mark_block_ended(marked, size, length);
      size += length;
      continue;
    }
    if (wide) {
      close_held_window(*ch, size, site_number(1), site_number(2), marked);
      wide = false;
    }
    print_line(3, text, site_number(second ? 2 : 1));
    size = ch->position;  // as far into its block as the window would be
  }
  if (wide) close_held_window(*ch, size, site_number(1), site_number(2), marked);
}

// Lines to OUT.DXF from four call sites, a number now and then, now and
// then a line on the console, lines put through a held window, perhaps a
// failure of another kind; then the close and the normal end.
void print_the_run(const RunPlan& run) {
  std::mt19937 random(run.seed);
  std::uniform_int_distribution<int> pick(0, 399);
  open_channel("OUT.DXF", 3, -1, run.append ? ChannelMode::Append : ChannelMode::Output,
               site_number(0));
  if (run.input) open_channel("IN.DXF", 2, -1, ChannelMode::Input, site_number(0));
  Text field;
  for (int statement = 0; statement < run.statements; ++statement) {
    if (statement == run.later_failure) {
      note_call_site(site_number(9));
      raise_error(kTypeMismatch);
    }
    int what = pick(random);
    if (run.input && what % 10 == 9 && !at_end(2, site_number(8)))
      read_field(2, field, site_number(8));
    CallSite site = site_number(1 + what % 4);
    if (what == 0) {
      print_text("on the console", PrintSep::EndLine, site);
    } else if (what < 20) {
      select_print_channel(3, site);
      print_int16(static_cast<int16_t>(what * 977), PrintSep::Semicolon, site);
      print_text(random_line(random), PrintSep::EndLine, site);
    } else if (what < 30) {
      // Now and then after a number that leaves the column past 0, and
      // before a text that the column places: the lines leave it at 0.
      const bool in_statement = what % 2 == 0;
      if (in_statement) {
        select_print_channel(3, site);
        print_int16(static_cast<int16_t>(what), PrintSep::Semicolon, site);
      }
      put_lines_in_window(random);
      if (in_statement) {
        select_print_channel(3, site);
        print_text("zoned", PrintSep::Comma, site);
        print_text("", PrintSep::EndLine, site);
      }
    } else {
      print_line(3, random_line(random), site);
    }
  }
  if (run.input) close_channel({2}, site_number(8));
  close_channel({3}, site_number(5));
  print_text("all done", PrintSep::EndLine, site_number(6));
  end_program(kExitNormal, site_number(7));
}

enum class Failure {
  None,
  DiskFull,
  RefusedWrite,
  CriticalWrite,
  RefusedClose,
  RefusedInputClose,
  CriticalInputClose
};

struct Outcome {
  int exit_code = -1;
  std::string console;
  std::string errors;
  std::string file;
  std::vector<std::string> events;
  std::vector<size_t> file_size_at_console;  // at each console write
};

Outcome run_once(const RunPlan& run, Failure failure, uint32_t capacity, bool held) {
  PlainWrites writes(!held);
  FakePlatform fake;
  ScopedPlatform use(fake);
  fake.redirect_stdin();
  fake.redirect_stdout();
  run_state = RunState{};
  run_state.input_redirected = true;
  run_state.output_redirected = true;
  note_call_site(CallSite{});
  start_console(true, 0);
  fake.set_critical_error_handler(device_error);
  if (run.append) fake.add_file("C:\\OUT.DXF", std::string(run.seed % 1500, 'o'));
  FileBehaviour& b = fake.behaviour("C:\\OUT.DXF");
  b.capacity = capacity;
  if (failure == Failure::RefusedWrite) b.refuse_write = kDosAccessDenied;
  if (failure == Failure::CriticalWrite) b.critical_on_write = CriticalError{true, kCritWriteFault};
  if (failure == Failure::RefusedClose) b.refuse_close = kDosAccessDenied;
  if (run.input) {
    std::string lines;
    for (unsigned i = 0; i < 400; ++i) lines += "field " + std::to_string(i) + "\r\n";
    if (run.seed % 3 == 0) lines.insert(lines.size() / 8, "a lone\n");
    fake.add_file("C:\\IN.DXF", lines);
    FileBehaviour& in = fake.behaviour("C:\\IN.DXF");
    if (failure == Failure::RefusedInputClose) in.refuse_close = kDosAccessDenied;
    if (failure == Failure::CriticalInputClose)
      in.critical_on_close = CriticalError{true, kCritGeneralFailure};
  }

  Outcome out;
  try {
    run_program([&run] { print_the_run(run); });
  } catch (const ProcessExit& end) {
    out.exit_code = end.code;
  }
  out.console = fake.console;
  out.errors = fake.errors;
  out.file = fake.file("C:\\OUT.DXF");
  out.events = fake.events;
  size_t size = run.append ? run.seed % 1500 : 0;
  for (const std::string& w : fake.writes) {
    if (w == "console") out.file_size_at_console.push_back(size);
    if (w.rfind("cut ", 0) == 0) size = 0;  // every cut here is at the start
    if (w.rfind("write ", 0) == 0) size += std::stoul(w.substr(w.rfind(' ') + 1));
  }
  return out;
}

void expect_the_same(const RunPlan& run, Failure failure, uint32_t capacity) {
  Outcome plain = run_once(run, failure, capacity, false);
  Outcome held = run_once(run, failure, capacity, true);
  std::string where = "seed " + std::to_string(run.seed) + ", failure " +
                      std::to_string(static_cast<int>(failure)) + ", capacity " +
                      std::to_string(capacity);
  EXPECT_EQ(held.exit_code, plain.exit_code) << where;
  EXPECT_EQ(held.console, plain.console) << where;
  EXPECT_TRUE(held.file == plain.file)
      << where << ": " << held.file.size() << " bytes against " << plain.file.size();
  EXPECT_EQ(held.errors, plain.errors) << where;
  if (run.input) {
    // The input's close may come before the output's failing write, which
    // the block-by-block writes met before it: the order in which two
    // handles are closed shows nothing.
    std::sort(held.events.begin(), held.events.end());
    std::sort(plain.events.begin(), plain.events.end());
  }
  EXPECT_EQ(held.events, plain.events) << where;
  EXPECT_EQ(held.file_size_at_console, plain.file_size_at_console) << where;
}

TEST(HeldBack, RunsOnDisksThatFillUpAtRandomPlaces) {
  std::mt19937 random(17);
  for (unsigned seed = 1; seed <= 160; ++seed) {
    RunPlan run{seed, seed % 4 == 1, static_cast<int>(random() % 36000),
                seed % 5 == 2 ? static_cast<int>(random() % 36000) : -1};
    // Sizes of the runs' outputs are up to about 1 MB: random places
    // across several large blocks, and the block edges near them.
    uint32_t capacity = static_cast<uint32_t>(random() % 800000);
    if (seed % 7 == 3) capacity = static_cast<uint32_t>(capacity / 512 * 512);
    if (seed % 7 == 4) capacity = static_cast<uint32_t>(kHeldBackSize * (1 + seed % 3) + seed % 2);
    expect_the_same(run, Failure::DiskFull, capacity);
    if (seed % 4 == 0) expect_the_same(run, Failure::None, UINT32_MAX);
    if (HasFailure()) return;
  }
}

TEST(HeldBack, RefusedAndFailingWritesAndCloses) {
  for (Failure failure : {Failure::RefusedWrite, Failure::CriticalWrite, Failure::RefusedClose}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      RunPlan run{seed, seed % 3 == 0, static_cast<int>(seed * 700),
                  seed % 4 == 1 ? static_cast<int>(seed * 350) : -1};
      expect_the_same(run, failure, UINT32_MAX);
      if (HasFailure()) return;
    }
  }
}

// The close of an input shows nothing: the blocks held back wait past it,
// for the output's own close. When that close fails, they go out first, as
// they would have: their failure is the one raised, and the input's is
// reported at the end, where its file is closed. A file that met a lone LF
// is named by the notes of a run that fails while it is open: what was held
// goes out before its close.
TEST(HeldBack, AnInputClosedBeforeTheOutputOnFullDisksAndFailingCloses) {
  std::mt19937 random(29);
  for (Failure failure : {Failure::None, Failure::RefusedInputClose, Failure::CriticalInputClose}) {
    for (unsigned seed = 1; seed <= 30; ++seed) {
      RunPlan run{seed, seed % 4 == 1, static_cast<int>(random() % 24000),
                  seed % 5 == 2 ? static_cast<int>(random() % 24000) : -1, true};
      uint32_t capacity = seed % 5 == 0 ? UINT32_MAX : static_cast<uint32_t>(random() % 600000);
      expect_the_same(run, failure, capacity);
      if (HasFailure()) return;
    }
  }
}

// What was printed before a line on the console is in the file before it,
// and a failure of its write is reported in place of a later one.
TEST(HeldBack, TheFileHasItsBytesBeforeTheConsoleShowsAnything) {
  RunPlan run{3, false, 4000, -1};
  Outcome held = run_once(run, Failure::None, UINT32_MAX, true);
  ASSERT_FALSE(held.file_size_at_console.empty());
  EXPECT_GT(held.file_size_at_console.front(), 0u);
  EXPECT_EQ(held.file_size_at_console,
            run_once(run, Failure::None, UINT32_MAX, false).file_size_at_console);

  RunPlan failing{3, false, 4000, 1500};
  Outcome full = run_once(failing, Failure::DiskFull, 3000, true);
  EXPECT_NE(full.console.find("Disk full"), std::string::npos) << full.console;
  EXPECT_EQ(full.console.find("Type mismatch"), std::string::npos) << full.console;
  EXPECT_EQ(full.file.size(), 3000u);
}

// On a real file whose size limit stops a write: the file, the error and the
// call site of each way, from a child process.
struct RealOutcome {
  std::string file;
  std::string result;  // "code file:line" of the failure, "none" without one
};

RealOutcome write_real_file(const std::string& folder, unsigned seed, long limit, bool held) {
  std::string name = folder + "/out" + std::to_string(seed) + (held ? "h" : "p") + ".txt";
  std::string result_name = name + ".result";
  int code = run_with_file_size_limit(limit, [&] {
    PlainWrites writes(!held);
    std::mt19937 random(seed);
    std::string result = "none";
    try {
      open_channel(name, 3, -1, ChannelMode::Output, site_number(0));
      for (int i = 0; i < 24000; ++i)
        print_line(3, random_line(random), site_number(1 + static_cast<int>(random() % 4)));
      close_channel({3}, site_number(5));
    } catch (const RunTimeError& e) {
      result = std::to_string(e.code) + " " + last_call_site().file + ":" +
               std::to_string(last_call_site().line);
    }
    close_all_channels();
    FILE* f = std::fopen(result_name.c_str(), "w");
    if (f == nullptr) return 252;
    std::fputs(result.c_str(), f);
    std::fclose(f);
    return 0;
  });
  EXPECT_EQ(code, 0);
  return RealOutcome{read_host_file(name), read_host_file(result_name)};
}

TEST(HeldBack, RealFilesUnderAFileSizeLimit) {
  std::string folder = fresh_subfolder();
  std::mt19937 random(5);
  for (unsigned seed = 1; seed <= 24; ++seed) {
    long limit = static_cast<long>(random() % 600000);
    if (seed % 4 == 0) limit = limit / 512 * 512;
    if (seed % 6 == 1) limit = static_cast<long>(kHeldBackSize) + (seed % 3);
    RealOutcome plain = write_real_file(folder, seed, limit, false);
    RealOutcome held = write_real_file(folder, seed, limit, true);
    EXPECT_EQ(held.result, plain.result) << "seed " << seed << ", limit " << limit;
    EXPECT_TRUE(held.file == plain.file)
        << "seed " << seed << ", limit " << limit << ": " << held.file.size() << " bytes against "
        << plain.file.size();
    EXPECT_NE(plain.result, "none") << "limit " << limit;  // every limit is met
  }
}

}  // namespace
}  // namespace vexa::test
