// The seek of a drawing's first header against its steps.
//
// The pass over the fields before the first header takes the plain SECTION
// and ENDSEC lines it meets itself, with the "2" and the name after a
// SECTION, where they wait in one 64-byte block with a plain line after
// them; the seek's own steps take every other. Whatever the pass takes, the
// seek must end as its steps alone end it, reading field by field: the same
// header, section and count of headers passed over, the input at the same
// field, the same error. Both ways seek in the same seeded random drawings,
// read through reads of many sizes, with and without --entities.
#include "conversion/entities_seek.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "console/console.h"
#include "support/channel_calls.h"
#include "support/fake_platform.h"
#include "support/random_lines.h"

namespace vexa::test {
namespace {

using namespace std::string_literals;

struct Sought {
  FirstHeader header;
  std::string field;               // the field the seek ended at
  std::vector<std::string> after;  // the fields after it, up to the end or an error
  int code = 0;                    // the error that ended the reads
  uint32_t site_line = 0;          // where it was reported from

  bool operator==(const Sought& o) const {
    const FirstHeader& a = header;
    const FirstHeader& b = o.header;
    return a.found == b.found && a.binary == b.binary && a.in_section == b.in_section &&
           a.named == b.named && a.section == b.section && a.passed_over == b.passed_over &&
           field == o.field && after == o.after && code == o.code && site_line == o.site_line;
  }
};

std::ostream& operator<<(std::ostream& out, const Sought& s) {
  out << "{" << (s.header.found ? "found " : "not found ") << "\"" << s.field << "\""
      << (s.header.in_section ? " in section" : " outside sections")
      << (s.header.named ? " \"" + s.header.section + "\"" : " unnamed") << ", "
      << s.header.passed_over << " passed over, " << s.after.size() << " fields after, code "
      << s.code << " at line " << s.site_line << "}";
  return out;
}

Sought seek(const std::string& bytes, uint32_t read_limit, bool entities_only, BlockScan scan) {
  FakePlatform fake;
  ScopedPlatform use(fake);
  start_console(true, 0);
  fake.add_file("C:\\IN.DXF", bytes);
  fake.behaviour("C:\\IN.DXF").read_limit = read_limit;
  channel_state.block_scan = scan;
  Sought s;
  try {
    open_channel("IN.DXF", 2, -1, ChannelMode::Input);
    set_field_rule(2, kWholeLines);
    Text field;
    s.header = seek_first_header(2, field, entities_only, CallSite::here());
    s.field = field;
    const CallSite after_site = CallSite::here();
    while (!at_end(2, after_site)) s.after.emplace_back(read_field_view(2, after_site));
  } catch (const RunTimeError& e) {
    s.code = e.code;
    s.site_line = last_call_site().line;
  }
  close_every_channel();
  channel_state.block_scan = BlockScan::Best;
  return s;
}

// Sections as drawings hold them, among lines of every kind: SECTION with
// its "2" and a name (one the pass takes, one too long for it, one that is
// a stop field, a missing "2"), ENDSEC, headers.
std::string random_sections(std::mt19937& random, uint32_t read_limit) {
  static const std::vector<std::string> kNames = {"HEADER",
                                                  "ENTITIES",
                                                  "BLOCKS",
                                                  "TABLES",
                                                  "ENTITIESX",
                                                  "THUMBNAILIMAGE",
                                                  "A SECTION NAME OF MORE THAN SIXTEEN BYTES",
                                                  "LINE",
                                                  "SECTION",
                                                  "ENDSEC",
                                                  ""};
  std::uniform_int_distribution<int> pick(0, 99);
  std::string out;
  const int sections = 1 + pick(random) % 6;
  for (int i = 0; i < sections; ++i) {
    out += header_line(random, "0") + header_line(random, "SECTION");
    if (pick(random) < 90) out += header_line(random, pick(random) < 95 ? "2" : "20");
    if (pick(random) < 95) out += header_line(random, kNames[pick(random) % kNames.size()]);
    out += random_drawing_with_stops(random, pick(random) % 40, read_limit,
                                     {"0", "ENDSEC", "SECTION", "LINE", "3DFACE"});
    if (pick(random) < 80) out += header_line(random, "0") + header_line(random, "ENDSEC");
  }
  if (pick(random) < 70) out += header_line(random, "0") + header_line(random, "LINE");
  out += random_drawing_with_stops(random, pick(random) % 20, read_limit, {"LINE", "3DFACE"});
  return out;
}

TEST(EntitiesSeek, ThePassTakesSectionsAsTheStepsWouldRead) {
  const uint32_t kReadLimits[] = {65536, 4096, 512, 300, 97, 64, 16, 1};
  constexpr BlockScan kScans[] = {BlockScan::Best, BlockScan::Sse2, BlockScan::Bytewise};
  std::mt19937 random(27);
  for (int round = 0; round < 300; ++round) {
    const uint32_t read_limit = kReadLimits[round % std::size(kReadLimits)];
    const std::string bytes = random_sections(random, read_limit);
    for (bool entities_only : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (entities_only ? ", --entities" : ""));
      const Sought expected = seek(bytes, read_limit, entities_only, BlockScan::Off);
      for (BlockScan scan : kScans) {
        ASSERT_EQ(seek(bytes, read_limit, entities_only, scan), expected)
            << "block scan " << static_cast<int>(scan);
      }
    }
  }
}

// The cases the pass must leave to the steps, each in a drawing of its own
// whose first header stands where only a right reading of them tells. Short
// plain lines follow each, so that the pass could take it in one block.
TEST(EntitiesSeek, SectionLinesThePassLeavesAreReadAsBefore) {
  const std::string kPad = "8\r\nA\r\n8\r\nB\r\n8\r\nC\r\n8\r\nD\r\n";
  const std::string kTail = kPad + "0\r\nLINE\r\n" + kPad + kPad;
  struct Case {
    const char* what;
    std::string bytes;
    const char* field;  // the header found
    bool in_section;
    const char* section;
  };
  const Case kCases[] = {
      {"a section", "0\r\nSECTION\r\n2\r\nBLOCKS\r\n" + kTail, "LINE", true, "BLOCKS"},
      {"a name longer than the pass keeps", "0\r\nSECTION\r\n2\r\nA NAME OF SEVENTEEN\r\n" + kTail,
       "LINE", true, "A NAME OF SEVENTEEN"},
      {"a name that is a header", "0\r\nSECTION\r\n2\r\nLINE\r\n" + kTail, "LINE", true, "LINE"},
      {"a name that ends the section", "0\r\nSECTION\r\n2\r\nENDSEC\r\n" + kTail, "LINE", false,
       ""},
      {"a SECTION without its 2", "0\r\nSECTION\r\n5\r\nBLOCKS\r\n" + kTail, "LINE", true, ""},
      {"a name with a trailing space", "0\r\nSECTION\r\n2\r\nBLOCKS \r\n" + kTail, "LINE", true,
       "BLOCKS"},
      {"a name with a NUL in it", "0\r\nSECTION\r\n2\r\nBLO\0CKS\r\n"s + kTail, "LINE", true,
       "BLOCKS"},
      {"an ENDSEC with a NUL in it", "0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nEND\0SEC\r\n"s + kTail,
       "LINE", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (uint32_t read_limit : {65536u, 20u}) {
      const Sought steps = seek(c.bytes, read_limit, false, BlockScan::Off);
      EXPECT_TRUE(steps.header.found);
      EXPECT_EQ(steps.field, c.field);
      EXPECT_EQ(steps.header.in_section, c.in_section);
      EXPECT_EQ(steps.header.section, c.section);
      EXPECT_EQ(seek(c.bytes, read_limit, false, BlockScan::Best), steps);
    }
  }
}

}  // namespace
}  // namespace vexa::test
