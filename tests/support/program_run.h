// Runs the built program in a folder of its own, as a user would from a
// shell: the batch file's name typed on standard input, the screen captured
// from standard output.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace vexa::test {

// A fresh, empty folder under the system's temporary folder; removed with
// everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  static std::string read_file(const std::string& path);

 private:
  std::string path_;
};

struct RunOptions {
  std::string input;             // bytes on standard input
  long file_size_limit = -1;     // RLIMIT_FSIZE for the program, -1: none
  uid_t user = 0;                // run as this user when not 0 (needs root)
  std::vector<std::string> args = {};  // the command line after the program's name
};

struct RunResult {
  int exit_code = -1;    // -1 when ended by a signal
  int signal = 0;
  std::string screen;    // everything written to standard output
  std::string errors;    // everything written to standard error: nothing, ever
};

// Runs the program at `program` with the folder as its working directory.
RunResult run_program(const std::string& program, const std::string& folder, const RunOptions& options);

// The program under test and the lines of a DOS text file.
std::string program_path();
std::string dos_lines(std::initializer_list<std::string> lines);
// A text of space-separated fields as CR LF lines: "0 LINE" is "0\r\nLINE\r\n".
std::string lines_of(const std::string& fields);
// The lines every complete output ends with: the dummy 3DFACE, its 25 zero
// lines, ENDSEC, 0 and EOF.
std::string dxf_trailer();

// What the program shows first, before its question.
const std::string kBanner = "vexa dxf cleaner version 1.3\r\n\r\ninput name of batchfile\r\n";

// Makes `path`, a new file in a test's folder, the full device, which takes
// no byte: /dev/full bound over it in a mount namespace of the test's own
// process, which the program run from the test shares. False where no such
// mount can be made. The caller unmounts it (umount2 with MNT_DETACH)
// before the folder goes.
bool bind_full_device(const std::string& path);

// A DXF whose entities section holds the given number of LINE entities.
std::string dxf_with_lines(int lines);

}  // namespace vexa::test
