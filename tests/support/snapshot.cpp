/*
 * Flattens a folder tree into a map of strings, so that two states can be compared with a plain
 * ==.
 */
#include "support/snapshot.h"

#include <sys/stat.h>

#include <filesystem>

#include "support/temp_folder.h"

namespace vexa::test {

namespace fs = std::filesystem;

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    std::string name = e.path().lexically_relative(folder).string();
    // The entry's own status, not its target's; otherwise a link would never reach the first
    // branch.
    fs::file_status st = e.symlink_status();
    std::string mode = " mode " + std::to_string(static_cast<int>(st.permissions()));
    if (fs::is_symlink(st)) {
      entries[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (fs::is_character_file(st)) {
      entries[name] = "<device>" + mode;
    } else if (fs::is_directory(st)) {
      entries[name] = "<folder>" + mode;
    } else {
      entries[name] = TempFolder::read_file(e.path().string()) + mode;
    }
  }
  return entries;
}

std::string made_file(const std::string& bytes) {
  // umask can be read only by setting it, so it is put back at once. A mask of 022 gives 0644,
  // written in decimal as 420.
  mode_t mask = umask(0);
  umask(mask);
  return bytes + " mode " + std::to_string(0666 & ~mask);
}

}  // namespace vexa::test
