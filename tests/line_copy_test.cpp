// copy_fields_as_lines against the steps it stands for.
//
// The copy moves most lines of a drawing from the input buffer to the
// output buffer in one piece. Whatever it moves so, the run must be that of
// print_line(first), then read_field_view and print_line field by field up
// to a stop field: the same stop fields returned, the same error at the
// same place, the same bytes in the file after every failure. Both ways
// convert the same seeded random drawings, read through reads of many sizes
// (so that lines meet the end of the channel buffer everywhere) onto disks
// of many sizes (so that the disk fills up at every place), and are
// compared. The drawings are biased toward what the copy must leave to the
// steps: leading quotes and tabs, trailing spaces, commas, lone CRs and LFs,
// NUL, 1Ah, long fields and long runs of spaces. They are read as the
// rewrite reads a drawing, by whole lines, and as fields that commas
// separate, where a comma and a leading quote are more lines left to the
// steps.
//
// The copy runs each way it can find the lines of a 64-byte block (the
// processor's best, AVX-512 and AVX2 where the processor has them, SSE2,
// byte by byte) and without blocks at all; and with
// replacements, where the steps at a replacement field are those of the
// rewrite: the line printed in its place, the dropped fields read, and the
// field after them taken as the next copy's first.
#include "channels/line_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "channels/block_copy_internal.h"
#include "channels/channel_table_internal.h"
#include "channels/held_back_internal.h"
#include "channels/print.h"
#include "console/console.h"
#include "support/channel_calls.h"
#include "support/fake_platform.h"
#include "support/random_lines.h"
#include "support/sanitized.h"

namespace vexa::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Outcome {
  std::vector<std::string> stops;  // the stop fields, in order
  int64_t replaced = 0;            // the fields replaced
  int code = 0;                    // the error that ended the run
  uint32_t site_line = 0;          // where it was reported from
  size_t size_at_error = 0;        // the output's size when it was raised
  bool output_open = false;        // whether the output was still open then
  std::string file;                // the output after the close

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "{" << o.stops.size() << " stops, " << o.replaced << " replaced, code " << o.code
      << " at line " << o.site_line << ", size " << o.size_at_error
      << (o.output_open ? ", open" : ", given up") << ", file of " << o.file.size() << " bytes}";
  return out;
}

struct Drawing {
  std::string bytes;
  uint32_t read_limit;
  uint32_t capacity;
  const StopFields* stops;
  FieldRule rule;
  const Replacements* replacements = nullptr;  // its line_site and made are the run's own
  // Off, every output block is written as it fills: a full disk stops the
  // copy where it is, not at the write of the blocks held back.
  bool held_back = true;
};

// The steps one after the other, or the copy with a way of finding lines.
struct Way {
  bool by_copy;
  BlockScan scan;
  const char* name;
};
constexpr Way kSteps{false, BlockScan::Off, "the steps"};
constexpr Way kCopies[] = {{true, BlockScan::Off, "the copy without blocks"},
                           {true, BlockScan::Best, "the best block scan"},
                           {true, BlockScan::Avx512, "the AVX-512 block scan"},
                           {true, BlockScan::Avx2, "the AVX2 block scan"},
                           {true, BlockScan::Sse2, "the SSE2 block scan"},
                           {true, BlockScan::Bytewise, "the bytewise block scan"}};

// The copy as its steps, one after the other.
std::string_view step_by_step(std::string_view first, const StopFields& stops, CallSite site) {
  print_line(3, first, site);
  for (;;) {
    std::string_view field = read_field_view(2, site);
    for (size_t i = 0; i < stops.count; ++i) {
      if (field == stops.fields[i]) return field;
    }
    print_line(3, field, site);
  }
}

const Replacement* replacement_of(const Replacements* r, std::string_view field) {
  for (size_t i = 0; r != nullptr && i < r->count; ++i) {
    if (r->entries[i].field == field) return &r->entries[i];
  }
  return nullptr;
}

bool is_stop(const StopFields& stops, std::string_view field) {
  for (size_t i = 0; i < stops.count; ++i) {
    if (field == stops.fields[i]) return true;
  }
  return false;
}

// Converts as the rewrite does: a field, then the copy from it; after each
// stop field the field after it starts the next copy. A replacement field
// is replaced, its dropped fields read, and the field after them starts
// the next copy unless it is a stop field.
Outcome convert(const Drawing& d, Way way) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  start_console(true, 0);
  fake.add_file("C:\\IN.DXF", d.bytes);
  fake.behaviour("C:\\IN.DXF").read_limit = d.read_limit;
  fake.add_file("C:\\OUT.DXF", "old content");
  fake.behaviour("C:\\OUT.DXF").capacity = d.capacity;
  channel_state.block_scan = way.scan;
  set_output_held_back(d.held_back);
  Outcome o;
  Replacements replacements;
  const Replacements* given = nullptr;
  if (d.replacements != nullptr) {
    replacements = *d.replacements;
    replacements.line_site = CallSite::here();
    replacements.made = &o.replaced;
    given = &replacements;
  }
  const CallSite drop_site = CallSite::here();
  const CallSite read_site = CallSite::here();
  try {
    open_channel("IN.DXF", 2, -1, ChannelMode::Input);
    set_field_rule(2, d.rule);
    open_channel("OUT.DXF", 3, -1, ChannelMode::Output);
    CallSite site = CallSite::here();
    std::string_view field = read_field_view(2, read_site);
    for (;;) {
      if (const Replacement* r = replacement_of(given, field)) {
        ++o.replaced;
        print_line(3, r->line, replacements.line_site);
        for (int32_t i = 0; i < r->dropped; ++i) read_field_view(2, drop_site);
        field = read_field_view(2, read_site);
        if (replacement_of(given, field) != nullptr || !is_stop(*d.stops, field)) continue;
      } else {
        field = way.by_copy ? copy_fields_as_lines(2, 3, field, *d.stops, given, site)
                            : step_by_step(field, *d.stops, site);
        if (replacement_of(given, field) != nullptr) continue;
      }
      o.stops.emplace_back(field);
      field = read_field_view(2, read_site);
    }
  } catch (const RunTimeError& e) {
    o.code = e.code;
    o.site_line = last_call_site().line;
  }
  o.size_at_error = fake.file("C:\\OUT.DXF").size();
  o.output_open = find_channel(3) != nullptr;
  close_every_channel();
  channel_state.block_scan = BlockScan::Best;
  set_output_held_back(true);
  o.file = fake.file("C:\\OUT.DXF");
  return o;
}

// The drawing converted by the steps and by the copy each way, the same.
testing::AssertionResult same_every_way(const Drawing& d) {
  Outcome expected = convert(d, kSteps);
  for (const Way& way : kCopies) {
    if (!block_scan_runs_here(way.scan)) {
      static bool told[static_cast<int>(BlockScan::Off) + 1] = {};
      if (!std::exchange(told[static_cast<int>(way.scan)], true))
        std::printf("%s is left out: this processor lacks what it uses\n", way.name);
      continue;
    }
    Outcome got = convert(d, way);
    if (!(got == expected)) {
      return testing::AssertionFailure()
             << "by " << way.name << ": " << got << ", by " << kSteps.name << ": " << expected;
    }
  }
  return testing::AssertionSuccess();
}

// A random field's text: mostly what drawings hold, sometimes what the
// copy must not take.
std::string random_field(std::mt19937& random) {
  static const std::string kCommon[] = {
      "0",           "8",      "10",     "20",       "30",       "62",
      "LINE",        "3DFACE", "ENDSEC", "SECTION",  "0.500000", "-12.250000",
      "1234.567890", "WALLS",  "",       "AcDbLine", "ENTITIES"};
  static const std::string kOdd[] = {"\"quoted, text\"",
                                     "\"open",
                                     "\ttab",
                                     "a,b",
                                     "x ",
                                     "tail  ",
                                     "a\nb",
                                     "c\r",
                                     "n\0ul"s,
                                     "z\x1a",
                                     "LINE ",
                                     " 3DFACE",
                                     "fourteen bytes",
                                     "fifteen bytes!!",
                                     "a field of far more than sixteen bytes",
                                     "a\"b",
                                     "in side",
                                     "caf\xe9"};
  std::uniform_int_distribution<int> pick(0, 99);
  if (pick(random) < 85) return kCommon[pick(random) % std::size(kCommon)];
  return kOdd[pick(random) % std::size(kOdd)];
}

// Lines that end mostly with CR LF, or (lf_ends) mostly with LF, LF CR and
// CR LF mixed.
std::string random_drawing(std::mt19937& random, size_t lines, bool lf_ends) {
  std::uniform_int_distribution<int> pick(0, 99);
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    int spaces = pick(random);
    out.append(spaces < 50 ? 0 : spaces < 90 ? spaces % 3 + 1 : spaces < 97 ? 15 : 17, ' ');
    out += random_field(random);
    int end = pick(random);
    if (lf_ends) {
      out += end < 60   ? "\n"
             : end < 75 ? "\n\r"
             : end < 94 ? "\r\n"
             : end < 96 ? "\r"
             : end < 98 ? "\n\n"
                        : ",";
    } else {
      out += end < 94 ? "\r\n" : end < 96 ? "\r" : end < 98 ? "\n" : ",";
    }
  }
  if (pick(random) < 10) out += "\x1a trailing junk\r\n";
  return out;
}

TEST(LineCopy, RandomDrawingsAsTheStepsWouldConvertThem) {
  const uint32_t kReadLimits[] = {65536, 4096, 1000, 512, 512, 300, 97, 16, 1};
  static constexpr StopFields kRewriteStops{"LINE"sv, "3DFACE"sv, "ENDSEC"sv};
  static constexpr StopFields kOtherStops{""sv, "a field of far more than sixteen bytes"sv};
  const int kSeeds = rounds(600, 150);
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    Drawing d;
    bool lone_lf = seed % 2 == 0;
    d.bytes = random_drawing(random, 200 + random() % 1200, lone_lf);
    d.read_limit = kReadLimits[random() % std::size(kReadLimits)];
    // Most disks hold everything; the others fill up somewhere in the copy.
    d.capacity = random() % 3 == 0 ? static_cast<uint32_t>(random() % d.bytes.size()) : UINT32_MAX;
    d.stops = seed % 4 == 0 ? &kOtherStops : &kRewriteStops;
    d.rule = with_lone_lf(seed % 3 == 0 ? kCommaFields : kWholeLines, lone_lf);
    d.held_back = seed % 5 < 2;
    ASSERT_TRUE(same_every_way(d))
        << "seed " << seed << ", read limit " << d.read_limit << ", capacity " << d.capacity
        << (d.rule.commas_separate ? ", commas separate" : ", whole lines")
        << (lone_lf ? ", LF ends a line" : "");
  }
}

int32_t random_drop(std::mt19937& random) {
  static const int32_t kDrops[] = {-32768, -5, -1, 0, 1, 2, 3, 4, 40, 32767};
  if (random() % 3 == 0) return static_cast<int32_t>(random() % 70);
  return kDrops[random() % std::size(kDrops)];
}

// Replacements the copy takes itself when their fields wait in the buffer:
// the rewrite's headers, and fields of other lengths (none, and more than
// eight bytes) replaced by lines of other lengths.
TEST(LineCopy, ReplacementsAsTheStepsWouldMakeThem) {
  const uint32_t kReadLimits[] = {65536, 65536, 4096, 1000, 512, 97, 16};
  static constexpr StopFields kRewriteStops{"LINE"sv, "3DFACE"sv, "ENDSEC"sv};
  static constexpr StopFields kOtherStops{""sv, "ENDSEC"sv, "a stop field of thirty-two bytes"sv};
  const std::vector<std::string> kRewriteFields = {"LINE", "3DFACE", "ENDSEC", "LINE", "3DFACE"};
  const std::vector<std::string> kOtherFields = {"", "ENDSEC", "a stop field of thirty-two bytes"};
  const int kSeeds = rounds(300, 60);
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    bool rewrite = seed % 4 != 0;
    Replacements replacements;
    replacements.count = 2;
    if (rewrite) {
      replacements.entries[0] = {"LINE"sv, "3DFACE"sv, random_drop(random)};
      replacements.entries[1] = {"3DFACE"sv, "3DFACE"sv, random_drop(random)};
    } else {
      replacements.entries[0] = {""sv, "a replaced line of more than thirty-two bytes"sv,
                                 random_drop(random)};
      replacements.entries[1] = {"a stop field of thirty-two bytes"sv, ""sv, random_drop(random)};
    }
    Drawing d;
    d.read_limit = kReadLimits[random() % std::size(kReadLimits)];
    // Some drawings fill the 64 KiB input buffer more than once.
    size_t lines = seed % 10 == 0 ? 9000 + random() % 4000 : 100 + random() % 1500;
    d.bytes = random_drawing_with_stops(random, lines, d.read_limit,
                                        rewrite ? kRewriteFields : kOtherFields);
    d.stops = rewrite ? &kRewriteStops : &kOtherStops;
    d.rule = kWholeLines;
    d.replacements = &replacements;
    d.held_back = seed % 2 == 0;
    // Most disks fill up somewhere in the output: in a block, in a replaced
    // line, in a line that fills the output buffer.
    d.capacity = UINT32_MAX;
    if (random() % 4 != 0)
      d.capacity = static_cast<uint32_t>(random() % (convert(d, kSteps).file.size() + 1));
    ASSERT_TRUE(same_every_way(d))
        << "seed " << seed << ", read limit " << d.read_limit << ", capacity " << d.capacity
        << ", drops " << replacements.entries[0].dropped << " and "
        << replacements.entries[1].dropped;
  }
}

// The lines the copy takes in one move, and the ones next to them that it
// must not: each drawing is a run of short lines with one odd line among
// them, placed at every offset of the channel buffer.
TEST(LineCopy, OneOddLineAmongShortOnes) {
  const std::string kOddLines[] = {"  \"q,x\"\r\n",
                                   "\"q\" x\r\n",
                                   ",\r\n",
                                   "\tx\r\n",
                                   "x \r\n",
                                   "a,b\r\n",
                                   "x\ry\r\n",
                                   "x\ny\r\n",
                                   "fifteen bytes!!\r\n",
                                   "  fourteen bytes\r\n",
                                   "\r\n",
                                   "    \r\n",
                                   "                 7\r\n",
                                   "LINE\r\n",
                                   "x\r\r\n",
                                   "n\0l\r\n"s,
                                   "\x1a\r\n",
                                   "x\n",
                                   "x\n\r",
                                   "\n",
                                   "x\n\n",
                                   "LINE\n",
                                   "x \n",
                                   "x\n\0\n"s,
                                   "x\n\x1a"};
  // With a stop field that holds a NUL, which "10" is not, though the bytes
  // before the NUL are the same.
  static constexpr StopFields kStops{"LINE"sv, "ENDSEC"sv, "10\0"sv};
  // Sanitized, a third of the places.
  const size_t kOffsetStep = static_cast<size_t>(rounds(1, 3));
  for (FieldRule rule : {kWholeLines, kCommaFields, with_lone_lf(kWholeLines, true),
                         with_lone_lf(kCommaFields, true)}) {
    // 11 bytes; where an LF alone ends a line, lines with LF ends around
    // the odd one.
    const std::string kPair = rule.lone_lf_ends_line ? "   10\n1.5\n\r" : "  10\r\n1.5\r\n";
    for (const std::string& odd : kOddLines) {
      for (size_t offset = 0; offset < 560; offset += kOffsetStep) {
        Drawing d;
        // Spaces before the first field shift every line after them.
        d.bytes = std::string(offset % kPair.size(), ' ');
        for (size_t i = 0; i < offset / kPair.size(); ++i) d.bytes += kPair;
        d.bytes += odd;
        for (int i = 0; i < 100; ++i) d.bytes += kPair;
        d.read_limit = 512;
        d.capacity = UINT32_MAX;
        d.stops = &kStops;
        d.rule = rule;
        ASSERT_TRUE(same_every_way(d))
            << "odd line " << testing::PrintToString(odd) << " at " << offset
            << (rule.commas_separate ? ", commas separate" : ", whole lines")
            << (rule.lone_lf_ends_line ? ", LF ends a line" : "");
      }
    }
  }
}

// A block is written out when the byte after it is put, and a failed write
// of it names the print that put that byte: the replaced header's, when
// its line crosses into the next block or starts it. The header at each
// place around the ends of the first blocks, replaced by the copy (its
// dropped field waits in the buffer) or by the rewrite after it (the copy
// stops at it: the buffer ends before its dropped fields do), the disk
// full in each of those blocks; the output held back, or written a block
// at a time as it fills.
TEST(LineCopy, AFullDiskNamesThePrintThatEndedTheBlock) {
  static constexpr StopFields kRewriteStops{"LINE"sv, "3DFACE"sv, "ENDSEC"sv};
  struct Case {
    int32_t dropped;
    uint32_t read_limit;
  };
  for (Case c : {Case{1, 65536}, Case{300, 1000}}) {
    Replacements replacements;
    replacements.count = 1;
    replacements.entries[0] = {"LINE"sv, "3DFACE"sv, c.dropped};
    for (size_t place = 490; place <= 1040; ++place) {
      if (place > 530 && place < 1010) continue;
      Drawing d;
      // A line of 5 to 7 bytes, then ones of 3, so that the header's line
      // starts at `place`.
      const size_t first = 3 + (place + 1) % 3;
      d.bytes = std::string(first, 'x') + "\r\n";
      for (size_t at = first + 2; at < place; at += 3) d.bytes += "1\r\n";
      d.bytes += "LINE\r\n";
      // More than is held back, whose write then fails in the copy.
      for (size_t i = 0; i < kHeldBackSize / 4 + 1000; ++i) d.bytes += "  20\r\n";
      d.read_limit = c.read_limit;
      d.stops = &kRewriteStops;
      d.rule = kWholeLines;
      d.replacements = &replacements;
      for (uint32_t capacity : {100u, 511u, 700u, 1023u}) {
        for (bool held_back : {true, false}) {
          d.capacity = capacity;
          d.held_back = held_back;
          ASSERT_TRUE(same_every_way(d))
              << "header at " << place << ", dropping " << c.dropped << ", capacity " << capacity
              << (held_back ? ", held back" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexa::test
