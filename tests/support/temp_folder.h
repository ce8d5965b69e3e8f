// A fresh temporary folder for the test programs that open files.
//
// The POSIX platform takes the current directory as the root of drive C:
// the first time it is used and keeps that root for the rest of the
// process. A test program that opens files therefore makes its folder
// current before any test runs (use_temp_folder, from a namespace-scope
// initializer), and each test works in a subfolder of its own, so that the
// tests of one program cannot see each other's files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vexa::test_support {

// Registers the environment that creates the folder and makes it current
// before the first test, and removes it after the last one. Returns true,
// so that it can initialize a namespace-scope variable.
bool use_temp_folder();

// The folder's absolute host path.
const std::string& temp_folder();

// Creates a new, empty subfolder of the temporary folder and returns its
// name (at most 8 characters, upper case, so that it is also its own DOS
// name).
std::string fresh_subfolder();

// Host files, by a path relative to the temporary folder.
void write_host_file(const std::string& path, const std::string& bytes);
std::string read_host_file(const std::string& path);
bool host_file_exists(const std::string& path);
void make_host_folder(const std::string& path);
// The names in a host folder, sorted, without "." and "..".
std::vector<std::string> host_entries(const std::string& path);

// Runs `check` in a child process and returns the child's exit code, or -1
// when the child did not end normally: for conditions (such as a lowered
// limit of open files) that the test process itself must not keep.
int run_in_child(const std::function<int()>& check);

// Runs `check` in a child process under an unprivileged user id (a root
// process drops to the user "nobody" there), where file modes bind, and
// returns the child's exit code, or -1 when the child did not end
// normally. The temporary folder is opened to every user for reading
// first; the modes that a check relies on are the caller's to set.
int run_unprivileged(const std::function<int()>& check);

}  // namespace vexa::test_support
