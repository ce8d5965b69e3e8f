// The drawings the tests read: the samples in examples/, and the real
// drawings of ../shared/corpus beside the project's checkout (tests that
// use them skip, and say so, when the folder is absent). Header-only:
// VEXA_SOURCE_DIR is defined for each test program.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/temp_folder.h"

namespace vexa::test {

// The bytes of a sample of examples/.
inline std::string sample(const std::string& name) {
  return TempFolder::read_file(
      (std::filesystem::path(VEXA_SOURCE_DIR) / "examples" / name).string());
}

inline std::filesystem::path corpus_folder() {
  return std::filesystem::path(VEXA_SOURCE_DIR).parent_path() / "shared" / "corpus";
}

// The names of the corpus's .dxf files, sorted; none when it is absent.
inline std::vector<std::string> corpus_files() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_folder(), error)) {
    if (entry.path().extension() == ".dxf") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vexa::test
