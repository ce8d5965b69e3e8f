// Temporary folders for the tests that touch the host's files.
//
// A TempFolder is a fresh, empty folder under the system's temporary folder,
// removed with everything in it when the object goes: the end-to-end tests
// run the built program in one each.
//
// The POSIX platform takes the current directory as the root of drive C:
// the first time it is used and keeps that root for the rest of the
// process. A test program that opens files in its own process therefore
// makes one TempFolder current before any test runs (use_temp_folder, which
// support/real_files.h calls for every program that includes it), and each
// test works in a subfolder of its own, so that the tests of one program
// cannot see each other's files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexa::test {

// The names of a folder's entries, as entries() and host_entries() list them.
using Names = std::vector<std::string>;

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute host path, and that of an entry by a path
  // relative to the folder.
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Entries by a path relative to the folder. A file that cannot be
  // written is a test failure; one that cannot be read reads as empty.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // Whether the entry is there; a link is there whatever it leads to.
  bool exists(const std::string& name) const;
  void make_folder(const std::string& name) const;
  // The names in a folder, sorted, without "." and "..".
  Names entries(const std::string& name) const;

  // The bytes of any host file, by its host path.
  static std::string read_file(const std::string& path);

 private:
  std::string path_;
};

// Registers the environment that makes a TempFolder and makes it current
// before the first test, and removes it after the last one; once, however
// often it is called. Returns true, so that it can initialize a
// namespace-scope variable.
bool use_temp_folder();

// That folder's absolute host path.
const std::string& temp_folder();

// Creates a new, empty subfolder of it and returns its name (at most 8
// characters, upper case, so that it is also its own DOS name).
std::string fresh_subfolder();

// Its entries, by a path relative to it: TempFolder's operations, on the
// folder the test program runs in.
void write_host_file(const std::string& path, const std::string& bytes);
std::string read_host_file(const std::string& path);  // a failure when it cannot be read
bool host_file_exists(const std::string& path);
void make_host_folder(const std::string& path);
Names host_entries(const std::string& path);

// Runs `check` in a child process and returns the child's exit code, or -1
// when the child did not end normally: for conditions (such as a lowered
// limit of open files) that the test process itself must not keep.
int run_in_child(const std::function<int()>& check);

// Runs `check` as run_in_child does, in a child with no file descriptor
// left: the platform in use first, as it is from the start of a run, then
// the limit of open files lowered to the descriptors open. The child ends
// with 250 or 251 when the limit cannot be lowered.
int run_with_no_free_descriptor(const std::function<int()>& check);

// Runs `check` as run_in_child does, in a child whose files cannot grow
// beyond `bytes`; a write past it falls short (SIGXFSZ ignored). The child
// ends with 251 when the limit cannot be set.
int run_with_file_size_limit(long bytes, const std::function<int()>& check);

// Runs `check` in a child process under an unprivileged user id (a root
// process drops to the user "nobody" there), where file modes bind, and
// returns the child's exit code, or -1 when the child did not end
// normally. The temporary folder is opened to every user for reading
// first; the modes that a check relies on are the caller's to set.
int run_unprivileged(const std::function<int()>& check);

}  // namespace vexa::test
