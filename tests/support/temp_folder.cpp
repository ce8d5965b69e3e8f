#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vexa::test_support {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string folder;
int subfolder_count = 0;

class TempFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vexa-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot create a temporary folder";
    folder = pattern;
    ASSERT_EQ(chdir(folder.c_str()), 0);
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

fs::path host_path(const std::string& path) { return fs::path(folder) / path; }

}  // namespace

bool use_temp_folder() {
  ::testing::AddGlobalTestEnvironment(new TempFolderEnvironment);
  return true;
}

const std::string& temp_folder() { return folder; }

std::string fresh_subfolder() {
  char name[16];
  std::snprintf(name, sizeof name, "T%d", ++subfolder_count);
  make_host_folder(name);
  return name;
}

void write_host_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(host_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_host_file(const std::string& path) {
  std::ifstream in(host_path(path), std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool host_file_exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(host_path(path), ignored);
}

void make_host_folder(const std::string& path) {
  std::error_code error;
  fs::create_directories(host_path(path), error);
  if (error) ADD_FAILURE() << "cannot create " << path << ": " << error.message();
}

std::vector<std::string> host_entries(const std::string& path) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(host_path(path))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

int run_child(const std::function<int()>& check, bool unprivileged) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(254);
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_in_child(const std::function<int()>& check) { return run_child(check, false); }

int run_unprivileged(const std::function<int()>& check) {
  // The user must be able to reach the folder; the subfolders are made
  // with the usual modes, open to every user for reading.
  chmod(folder.c_str(), 0755);
  return run_child(check, true);
}

}  // namespace vexa::test_support
