// The table of a folder's names: what it says of a name must follow the
// names added and taken out, case variants and the growing table included,
// and it must never say "no" for a name it holds.
#include "platform/name_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vexa::test {
namespace {

std::string upper(std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// The names a folder holds, as the table should know them.
struct Model {
  std::set<std::string> names;
  std::map<std::string, int> spellings;  // by the name in upper case
  void add(const std::string& name) {
    names.insert(name);
    ++spellings[upper(name)];
  }
  void remove(const std::string& name) {
    names.erase(name);
    if (--spellings[upper(name)] == 0) spellings.erase(upper(name));
  }
  bool holds_any_case(const std::string& name) const { return spellings.count(upper(name)) != 0; }
};

bool table_may_hold(const NameTable& table, const std::string& name) {
  return may_hold(table, upper_case_digest(name.c_str()));
}

// Names in three spellings of one upper case, so that case variants come
// and go beside each other.
std::vector<std::string> pool(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[32];
    for (const char* pattern : {"n%d.dxf", "N%d.DXF", "n%d.DXF"}) {
      std::snprintf(name, sizeof name, pattern, i);
      names.push_back(name);
    }
  }
  return names;
}

TEST(NameTable, FollowsAddsAndRemovalsOfCaseVariants) {
  // 3,000 upper-case names and more live at once than the first table holds,
  // so that it grows and removals shift clusters that wrap around its end.
  std::vector<std::string> names = pool(3000);
  std::mt19937 random(17);
  NameTable table;
  Model model;
  for (int step = 0; step < 60000; ++step) {
    const std::string& name = names[random() % names.size()];
    if (model.names.count(name) != 0) {
      remove_name(table, name_key(name.c_str()));
      model.remove(name);
    } else {
      ASSERT_TRUE(add_name(table, name_key(name.c_str())));
      model.add(name);
    }
    if (step % 997 == 0) {
      for (const std::string& asked : names) {
        ASSERT_EQ(table_may_hold(table, asked), model.holds_any_case(asked))
            << asked << " at step " << step;
      }
    }
  }
  EXPECT_EQ(table.count, model.names.size());
}

// A name added twice may be two entries that cannot be told apart: it stays.
TEST(NameTable, ANameAddedTwiceIsNeverTakenOut) {
  NameTable table;
  ASSERT_TRUE(add_name(table, name_key("twice.dxf")));
  ASSERT_TRUE(add_name(table, name_key("twice.dxf")));
  ASSERT_TRUE(add_name(table, name_key("once.dxf")));
  remove_name(table, name_key("twice.dxf"));
  remove_name(table, name_key("once.dxf"));
  remove_name(table, name_key("never.dxf"));
  EXPECT_TRUE(table_may_hold(table, "TWICE.DXF"));
  EXPECT_FALSE(table_may_hold(table, "ONCE.DXF"));
  EXPECT_FALSE(table_may_hold(NameTable{}, "ONCE.DXF"));
}

// 380,000 names: the table grows through sizes whose old slots are given
// back in parts while their keys move, and past 2^18 slots, where it once
// stopped. Every name stays found, taken out or not.
TEST(NameTable, GrowsPastAQuarterMillionNamesAndKeepsEveryOne) {
  constexpr uint32_t kNames = 380000;
  auto name_of = [](const char* prefix, uint32_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%u.dxf", prefix, i);
    return std::string(name);
  };
  NameTable table;
  for (uint32_t i = 0; i < kNames; ++i)
    ASSERT_TRUE(add_name(table, name_key(name_of("f", i).c_str())));
  EXPECT_EQ(table.count, kNames);
  EXPECT_EQ(table.capacity, uint32_t{1} << 19);
  for (uint32_t i = 0; i < kNames; ++i) {
    ASSERT_TRUE(table_may_hold(table, upper(name_of("f", i)))) << i;
  }
  // Names never added: a "maybe" only where 32-bit digests meet.
  int maybes = 0;
  for (uint32_t i = 0; i < kNames; ++i) maybes += table_may_hold(table, name_of("G", i)) ? 1 : 0;
  EXPECT_LT(maybes, 200);

  for (uint32_t i = 1; i < kNames; i += 2) remove_name(table, name_key(name_of("f", i).c_str()));
  EXPECT_EQ(table.count, kNames / 2);
  maybes = 0;
  for (uint32_t i = 0; i < kNames; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(table_may_hold(table, name_of("F", i))) << i;
    } else {
      maybes += table_may_hold(table, name_of("F", i)) ? 1 : 0;
    }
  }
  EXPECT_LT(maybes, 200);
}

// The exact digests of one upper case tell its spellings in the table apart.
TEST(NameTable, TellsTheSpellingsOfOneUpperCase) {
  NameTable table;
  for (const char* name : {"a.dxf", "A.DXF", "b.dxf"}) ASSERT_TRUE(add_name(table, name_key(name)));
  ASSERT_TRUE(add_name(table, name_key("A.DXF")));  // marked: still the same spelling
  uint32_t exact[4] = {};
  ASSERT_EQ(exact_digests(table, upper_case_digest("A.Dxf"), exact, 4), 2);
  std::set<uint32_t> told(exact, exact + 2);
  EXPECT_EQ(told, (std::set<uint32_t>{exact_digest("a.dxf"), exact_digest("A.DXF")}));
  EXPECT_EQ(exact_digests(table, upper_case_digest("C.DXF"), exact, 4), 0);
  EXPECT_EQ(exact_digests(table, upper_case_digest("b.DXF"), exact, 0), 1);  // counted, not told
  remove_name(table, name_key("a.dxf"));
  ASSERT_EQ(exact_digests(table, upper_case_digest("a.dxf"), exact, 4), 1);
  EXPECT_EQ(exact[0], exact_digest("A.DXF"));
}

}  // namespace
}  // namespace vexa::test
