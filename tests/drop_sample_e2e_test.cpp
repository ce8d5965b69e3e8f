// The watch on what the skip count drops, where the block loop takes the
// headers of its sample itself: a header whose dropped fields hold a group
// code that a note names must still be noted, and counted, wherever its
// lines fall among the loop's 64-byte blocks (in the header's block, across
// into the next, line by line where no whole block follows). Each drawing
// moves one doubtful header through every place in a block and is
// converted in one batch; its notes and its output are the rewrite's rules
// (support/rewrite_model.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dxf_text.h"
#include "support/program_run.h"
#include "support/rewrite_model.h"
#include "support/temp_folder.h"

namespace vexa::test {
namespace {

constexpr int kSkip = 4;  // drops 4 fields after a 3DFACE, 2 after a LINE

const std::string kSoundFace = lines_of("0 3DFACE 8 A 62 1 10 1 20 2 30 3");
const std::string kSoundLine = lines_of("0 LINE 8 B 10 4 20 5");

// `sound` headers of both kinds, an entity whose layer's name of `shift`
// letters moves what follows through a block, the `doubtful` lines, then
// `after` more sound headers.
std::string drawing(int sound, int shift, const std::string& doubtful, int after) {
  std::string dxf = lines_of("0 SECTION 2 ENTITIES");
  for (int i = 0; i < sound; ++i) dxf += i % 2 == 0 ? kSoundFace : kSoundLine;
  dxf += lines_of("0 POINT 8 L" + std::string(static_cast<size_t>(shift), 'P'));
  dxf += doubtful;
  for (int i = 0; i < after; ++i) dxf += i % 2 == 0 ? kSoundFace : kSoundLine;
  return dxf + lines_of("0 ENDSEC 0 EOF");
}

std::string pair_name(char side, size_t n) {
  std::string digits = std::to_string(n);
  return side + std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits + ".dxf";
}

struct Converted {
  RunResult run;
  std::vector<std::string> outputs;
};

// The drawings converted in one batch, in their order.
Converted convert_all(const std::vector<std::string>& drawings) {
  TempFolder folder;
  std::vector<std::string> jobs = {std::to_string(kSkip)};
  for (size_t n = 0; n < drawings.size(); ++n) {
    folder.write(pair_name('i', n), drawings[n]);
    jobs.push_back(pair_name('i', n));
    jobs.push_back(pair_name('o', n));
  }
  folder.write("jobs.txt", dos_lines(jobs));
  Converted c;
  c.run = run_program(program_path(), folder.path(), RunOptions{"jobs.txt\r", -1, 0});
  for (size_t n = 0; n < drawings.size(); ++n) c.outputs.push_back(folder.read(pair_name('o', n)));
  return c;
}

// The place a pair's notes name: its input's line in the batch file.
std::string place(size_t n) {
  return "jobs.txt:" + std::to_string(2 + 2 * n) + ": " + pair_name('i', n) + ": ";
}

struct DoubtfulCase {
  const char* what;
  std::string lines;  // the doubtful entity as it stands in the drawing
  bool noted;         // whether the run notes it
};

TEST(DropSample, ADoubtfulHeaderIsNotedWhereverItsLinesFallInABlock) {
  const DoubtfulCase kCases[] = {
      {"a corner's X after the layer", lines_of("0 3DFACE 8 A 10 1 20 2 30 3"), true},
      {"a corner's X first", lines_of("0 3DFACE 10 1 20 2 30 3 11 4"), true},
      // The drop takes the entity's end and the next header with it.
      {"an entity's end", lines_of("0 3DFACE 8 A 0 LINE 8 B 10 4 20 5"), true},
      {"a LINE's thickness", lines_of("0 LINE 39 5 10 4 20 5"), true},
      {"a LINE's end point's Z", lines_of("0 LINE 31 5 10 4 20 5"), true},
      {"a code of four digits", lines_of("0 3DFACE 8 A 0010 1 20 2 30 3"), true},
      {"a right-aligned code", "  0\r\n3DFACE\r\n  8\r\nA\r\n 20\r\n1\r\n 30\r\n2\r\n", true},
      // Lines that are no plain lines, which the block loop leaves alone.
      {"a code with a space after it", lines_of("0 3DFACE 8 A") + "10 \r\n1\r\n", true},
      {"a code after a tab", lines_of("0 3DFACE 8 A") + "\t30\r\n1\r\n", true},
      // Codes that no note names, near ones that it does.
      {"a code of 40", lines_of("0 3DFACE 8 A 40 1 10 1 20 2"), false},
      {"a code of 9", lines_of("0 3DFACE 8 A 9 1 10 1 20 2"), false},
      {"five digits", lines_of("0 3DFACE 8 A 00010 1 10 1 20 2"), false},
      // The code at an odd place is a value, and no code.
      {"a value of 10", lines_of("0 3DFACE 8 10 62 1 10 1 20 2"), false},
  };
  for (const DoubtfulCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // Through every place in a block; with sound headers after it, and
    // last, where no whole block follows it.
    std::vector<std::string> drawings;
    for (int after : {6, 0}) {
      for (int shift = 0; shift < 64; ++shift)
        drawings.push_back(drawing(5, shift, c.lines, after));
    }
    Converted got = convert_all(drawings);
    std::string notes;
    for (size_t n = 0; n < drawings.size(); ++n) {
      const Conversion model = model_rewrite(drawing_fields(drawings[n], false), kSkip, false);
      ASSERT_TRUE(got.outputs[n] == model.output) << "the output of " << pair_name('i', n);
      notes += expected_notes(drawings[n], model, kSkip, false, place(n));
    }
    EXPECT_EQ(got.run.exit_code, 0);
    EXPECT_EQ(got.run.errors, notes);
    EXPECT_EQ(notes.empty(), !c.noted) << notes;
  }
}

// The sample is the first 64 headers of a kind, whoever looks at them: a
// doubtful 3DFACE as the 64th is noted, and every 3DFACE after it counted;
// as the 65th, after a sound sample, it is the copy's and goes unnoted.
TEST(DropSample, TheSampleEndsAfterItsSixtyFourthHeader) {
  const std::string doubtful = lines_of("0 3DFACE 8 A 10 1 20 2 30 3");
  for (int sound_faces : {63, 64}) {
    SCOPED_TRACE(std::to_string(sound_faces) + " sound 3DFACEs before it");
    std::vector<std::string> drawings;
    for (int shift = 0; shift < 64; shift += 3)
      drawings.push_back(drawing(2 * sound_faces, shift, doubtful, 7));
    Converted got = convert_all(drawings);
    std::string notes;
    for (size_t n = 0; n < drawings.size(); ++n) {
      const Conversion model = model_rewrite(drawing_fields(drawings[n], false), kSkip, false);
      ASSERT_TRUE(got.outputs[n] == model.output) << "the output of " << pair_name('i', n);
      if (sound_faces < 64) notes += expected_notes(drawings[n], model, kSkip, false, place(n));
    }
    EXPECT_EQ(got.run.exit_code, 0);
    EXPECT_EQ(got.run.errors, notes);
    if (sound_faces < 64) {
      EXPECT_NE(notes.find("after 1 of 68 3DFACEs"), std::string::npos) << notes;
    }
  }
}

}  // namespace
}  // namespace vexa::test
