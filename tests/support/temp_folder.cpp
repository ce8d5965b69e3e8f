/*
 * Gives tests folders to work in and child processes in which to run checks under special limits.
 * use_temp_folder registers an environment that makes one folder before the first test, makes it
 * current and removes it after the last; the host file functions reach it through a shared
 * pointer, so they work only between those two points. The run functions fork, change limits or
 * the user in the child alone, and hand back the check's result as its exit code.
 */
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/platform.h"

namespace vexa::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "vexa-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the Xs in the string itself, so the path is taken from
  // there afterwards.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << name;
}

std::string TempFolder::read(const std::string& name) const { return read_file(file(name)); }

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string TempFolder::read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;  // read in blocks: the files of some tests are large
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

bool TempFolder::exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  return lstat(file(name).c_str(), &st) == 0;
}

void TempFolder::make_folder(const std::string& name) const {
  std::error_code error;
  fs::create_directories(file(name), error);
  if (error) ADD_FAILURE() << "cannot create " << name << ": " << error.message();
}

Names TempFolder::entries(const std::string& name) const {
  Names names;
  for (const fs::directory_entry& entry : fs::directory_iterator(file(name))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

constexpr uid_t kNobody = 65534;

// The test program's folder, from before the first test to after the last.
TempFolder* folder = nullptr;
int subfolder_count = 0;

class TempFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder = new TempFolder;
    ASSERT_EQ(chdir(folder->path().c_str()), 0);
  }

  void TearDown() override {
    delete folder;
    folder = nullptr;
  }
};

}  // namespace

bool use_temp_folder() {
  // Once for the program, however many of its files ask: a second folder
  // would take the place of the first and leave it behind.
  static const bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new TempFolderEnvironment);
    // Returning a value lets a global such as kInTempFolder be initialised by this call, which
    // registers the environment before the tests start.
    return true;
  }();
  return registered;
}

const std::string& temp_folder() { return folder->path(); }

std::string fresh_subfolder() {
  char name[16];
  std::snprintf(name, sizeof name, "T%d", ++subfolder_count);
  make_host_folder(name);
  return name;
}

void write_host_file(const std::string& path, const std::string& bytes) {
  folder->write(path, bytes);
}

std::string read_host_file(const std::string& path) {
  // The read below cannot tell a missing file from an empty one, so the file is opened here first
  // to report it.
  if (!std::ifstream(folder->file(path), std::ios::binary)) ADD_FAILURE() << "cannot read " << path;
  return folder->read(path);
}

bool host_file_exists(const std::string& path) { return folder->exists(path); }

void make_host_folder(const std::string& path) { folder->make_folder(path); }

Names host_entries(const std::string& path) { return folder->entries(path); }

namespace {

int run_child(const std::function<int()>& check, bool unprivileged) {
  // Text still in the stdio buffers would be copied into the child and could come out twice.
  std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would fail.
    if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(254);
    // Only the low 8 bits of the result reach the parent, and a gtest failure raised in the child
    // does not count there, so the check must report through its return value.
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int run_in_child(const std::function<int()>& check) { return run_child(check, false); }

int run_with_no_free_descriptor(const std::function<int()>& check) {
  return run_in_child([&] {
    platform().current_drive();  // in use, as it is from the start of a run
    // dup gives the lowest free descriptor: with 0 to 4 open that is 5, and a limit of 5 then
    // leaves no number for a new file.
    int next_fd = dup(0);
    if (next_fd < 0) return 250;
    close(next_fd);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(next_fd);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 251;
    return check();
  });
}

int run_with_file_size_limit(long bytes, const std::function<int()>& check) {
  return run_in_child([&] {
    // By default this signal would kill the child at the limit; ignored, the write fails with an
    // error that the check can see.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 251;
    return check();
  });
}

int run_unprivileged(const std::function<int()>& check) {
  // The user must be able to reach the folder; the subfolders are made
  // with the usual modes, open to every user for reading.
  chmod(temp_folder().c_str(), 0755);
  return run_child(check, true);
}

}  // namespace vexa::test
