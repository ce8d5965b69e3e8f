// Opening a DOS path on the host: the DOS error numbers of what the host
// refuses, the components matched without regard to case, the case a new
// file takes, drive C: at the start folder, CON and NUL in any folder, the
// locks by which runs share files, and a reset that lets go of the root.
#include "platform/host_opens.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_locks.h"
#include "support/real_files.h"

namespace vexa::test {
namespace {

// The descriptors open in the process (the listing's own among them).
size_t open_descriptors() {
  std::filesystem::directory_iterator listing("/proc/self/fd");
  return static_cast<size_t>(std::distance(begin(listing), end(listing)));
}

// How an open or a create is asked for.
enum class Open { Read, Write, ReadWrite, Create };

// The DOS error of the open; a handle it gives is closed again.
uint16_t open_error(Open how, const std::string& dos_path) {
  OpenResult r = how == Open::Create  ? os().create_file(dos_path)
                 : how == Open::Read  ? os().open_file(dos_path, Access::Read)
                 : how == Open::Write ? os().open_file(dos_path, Access::Write)
                                      : os().open_file(dos_path, Access::ReadWrite);
  if (r.error == kDosOk) os().close(r.handle);
  return r.error;
}

// What the host refuses, as the platform answers it. File modes bind a user
// without privileges only, so those cases run as one.
TEST_F(PosixPlatform, RefusalsOfTheHost) {
  std::string folder = fresh_subfolder();
  std::string host = temp_folder() + "/" + folder;
  make_host_folder(folder + "/dir");
  write_host_file(folder + "/file.txt", "x");
  write_host_file(folder + "/secret.txt", "hidden");
  ASSERT_EQ(chmod((host + "/secret.txt").c_str(), 0), 0);
  write_host_file(folder + "/readonly.txt", "kept");
  ASSERT_EQ(chmod((host + "/readonly.txt").c_str(), 0444), 0);
  ASSERT_EQ(symlink("loop", (host + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("/", (host + "/out").c_str()), 0);  // leads out of the start folder
  const std::string too_long(300, 'N');
  const struct {
    Open how;
    std::string path;
    uint16_t error;
    bool unprivileged;
  } cases[] = {
      {Open::Read, "missing.txt", kDosFileNotFound, false},
      {Open::Write, "missing.txt", kDosFileNotFound, false},
      {Open::Read, "nodir/x.txt", kDosPathNotFound, false},
      {Open::Create, "nodir/x.txt", kDosPathNotFound, false},
      {Open::Read, "file.txt/x.txt", kDosPathNotFound, false},  // a file is no folder
      {Open::Read, "loop", kDosPathNotFound, false},            // a link to itself
      {Open::Write, "loop", kDosPathNotFound, false},
      {Open::Create, too_long + ".TXT", kDosPathNotFound, false},
      {Open::Read, "dir", kDosAccessDenied, false},
      {Open::Write, "dir", kDosAccessDenied, false},
      {Open::ReadWrite, "dir", kDosAccessDenied, false},
      {Open::Create, "dir", kDosAccessDenied, false},
      {Open::Write, "out", kDosAccessDenied, false},
      {Open::Create, "out", kDosAccessDenied, false},
      {Open::Read, "secret.txt", kDosAccessDenied, true},
      {Open::Read, "readonly.txt", kDosOk, true},
      {Open::Write, "readonly.txt", kDosAccessDenied, true},
      {Open::ReadWrite, "readonly.txt", kDosAccessDenied, true},
      {Open::Create, "readonly.txt", kDosAccessDenied, true},
      {Open::Create, "new.txt", kDosAccessDenied, true},  // the folder takes no new entry
  };
  for (const auto& c : cases) {
    std::string path = dos(folder + "/" + c.path);
    SCOPED_TRACE(path);
    Open how = c.how;
    if (c.unprivileged) {
      int error = run_unprivileged([&] { return static_cast<int>(open_error(how, path)); });
      EXPECT_EQ(error, c.error);
    } else {
      EXPECT_EQ(open_error(how, path), c.error);
    }
  }
  EXPECT_EQ(open_error(Open::Read, "C:\\"), kDosAccessDenied);  // the root itself
  EXPECT_EQ(host_entries(folder),
            (Names{"dir", "file.txt", "loop", "out", "readonly.txt", "secret.txt"}));
  EXPECT_EQ(read_host_file(folder + "/readonly.txt"), "kept");
}

// With every descriptor taken, the host has none left for the open.
TEST_F(PosixPlatform, NoFreeHandle) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/there.txt", "x");
  for (Open how : {Open::Read, Open::Write, Open::Create}) {
    std::string path = dos(folder + (how == Open::Create ? "/new.txt" : "/there.txt"));
    SCOPED_TRACE(path);
    int code = run_with_no_free_descriptor([&] { return static_cast<int>(open_error(how, path)); });
    EXPECT_EQ(code, kDosNoFreeHandle);
  }
  EXPECT_EQ(host_entries(folder), Names{"there.txt"});
}

TEST_F(PosixPlatform, ComponentsMatchWithoutRegardToCase) {
  std::string folder = fresh_subfolder();
  make_host_folder(folder + "/Sub/Deeper");
  write_host_file(folder + "/Sub/Deeper/File.Txt", "found");
  write_host_file(folder + "/same.txt", "lower");
  write_host_file(folder + "/SAME.TXT", "upper");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/SUB/DEEPER/FILE.TXT"), Access::Read), 512), "found");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/sub/deeper/file.txt"), Access::Read), 512), "found");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/same.txt"), Access::Read), 512), "lower");
  EXPECT_EQ(read_all(open_ok(dos(folder + "/SAME.TXT"), Access::Read), 512), "upper");
}

TEST_F(PosixPlatform, CreateTakesTheCaseAsWrittenOrTheExistingFile) {
  std::string folder = fresh_subfolder();
  make_host_folder(folder + "/Sub");
  write_host_file(folder + "/old.txt", "old content");
  write_ok(create_ok(dos(folder + "/SUB/New.Txt")), "new");
  write_ok(create_ok(dos(folder + "/OLD.TXT")), "replaced");
  write_ok(create_ok(dos(folder + "/Dot.")), "no extension");  // "DOT." is "DOT"
  EXPECT_EQ(host_entries(folder), (Names{"Dot", "Sub", "old.txt"}));
  EXPECT_EQ(host_entries(folder + "/Sub"), (Names{"New.Txt"}));
  close_handles();
  EXPECT_EQ(read_host_file(folder + "/Sub/New.Txt"), "new");
  EXPECT_EQ(read_host_file(folder + "/old.txt"), "replaced");
}

// The root is the folder current at the first use; it stays so when the
// process changes its current directory.
TEST_F(PosixPlatform, RootStaysWhereItWasFound) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/here.txt", "here");
  os().current_drive();
  ASSERT_EQ(chdir("/"), 0);
  OpenResult r = os().open_file(dos(folder + "/here.txt"), Access::Read);
  ASSERT_EQ(chdir(temp_folder().c_str()), 0);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(read_all(r.handle, 512), "here");
  os().close(r.handle);
}

// A new output is opened, created, closed and opened again: what the last
// open gives is the file just made, in the case it was made in, whatever
// comes between; a file kept open for that goes at a reset.
TEST_F(PosixPlatform, TheOpenAfterACreateGivesTheFileJustMade) {
  std::string folder = fresh_subfolder();
  struct Case {
    const char* created;
    const char* then_opened;
    Access access;
    const char* written;
  };
  const Case cases[] = {
      {"Made.txt", "Made.txt", Access::Write, "written"},
      {"Again.txt", "AGAIN.TXT", Access::Write, "other spelling"},
      {"Both.txt", "Both.txt", Access::ReadWrite, "read and written"},
      {"Read.txt", "Read.txt", Access::Read, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.then_opened);
    std::string name = dos(folder + "/" + c.created);
    EXPECT_EQ(os().open_file(name, Access::Write).error, kDosFileNotFound);
    OpenResult made = os().create_file(name);
    ASSERT_EQ(made.error, kDosOk);
    ASSERT_EQ(os().close(made.handle), kDosOk);
    Handle h = open_ok(dos(folder + "/" + c.then_opened), c.access);
    EXPECT_FALSE(os().device_info(h).char_device);
    if (*c.written != '\0') write_ok(h, c.written);
    close_handles();
    EXPECT_EQ(read_host_file(folder + "/" + c.created), c.written);
  }
  EXPECT_EQ(host_entries(folder), (Names{"Again.txt", "Both.txt", "Made.txt", "Read.txt"}));

  // Removed between the close and the open: the open finds no file.
  std::string gone = dos(folder + "/gone.txt");
  OpenResult made = os().create_file(gone);
  ASSERT_EQ(made.error, kDosOk);
  ASSERT_EQ(os().close(made.handle), kDosOk);
  ASSERT_EQ(unlink((folder + "/gone.txt").c_str()), 0);
  EXPECT_EQ(os().open_file(dos(folder + "/other.txt"), Access::Read).error, kDosFileNotFound);
  EXPECT_EQ(os().open_file(gone, Access::Write).error, kDosFileNotFound);

  // Kept open at a reset: it goes with the rest.
  reset_platform();
  size_t before = open_descriptors();
  made = os().create_file(dos(folder + "/kept.txt"));
  ASSERT_EQ(made.error, kDosOk);
  ASSERT_EQ(os().close(made.handle), kDosOk);
  reset_platform();
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(read_host_file(folder + "/kept.txt"), "");
}

// The create that follows an open that found no file takes the name as
// written, also in a folder searched without regard to case.
TEST_F(PosixPlatform, TheCreateAfterAFailedOpenKeepsTheCaseWritten) {
  std::string folder = fresh_subfolder();
  make_host_folder(folder + "/Sub");
  std::string name = dos(folder + "/SUB/Out.Dxf");
  EXPECT_EQ(os().open_file(name, Access::Write).error, kDosFileNotFound);
  write_ok(create_ok(name), "new");
  // Another name's failed open does not stand for this one's.
  write_host_file(folder + "/Sub/there.dxf", "old");
  EXPECT_EQ(os().open_file(dos(folder + "/SUB/other.dxf"), Access::Write).error, kDosFileNotFound);
  write_ok(create_ok(dos(folder + "/SUB/THERE.DXF")), "replaced");
  close_handles();
  EXPECT_EQ(host_entries(folder + "/Sub"), (Names{"Out.Dxf", "there.dxf"}));
  EXPECT_EQ(read_host_file(folder + "/Sub/there.dxf"), "replaced");
}

const char* name_of(Open how) {
  switch (how) {
    case Open::Read: return "read";
    case Open::Write: return "write";
    case Open::ReadWrite: return "read and write";
    case Open::Create: return "create";
  }
  return "";
}

// Another run's lock, held by another process: a file another run writes
// is refused to every open, one it reads to every open but a read. The
// refusal is a sharing violation and leaves the file as it was: a create
// cuts nothing.
TEST_F(PosixPlatform, AnotherRunsLockRefusesTheOpen) {
  std::string folder = fresh_subfolder();
  std::string host = temp_folder() + "/" + folder + "/held.txt";
  const struct {
    bool exclusive;  // held as a file written, else as a file read
    Open how;
    bool refused;
  } cases[] = {
      {true, Open::Read, true},       {true, Open::Write, true},   {true, Open::ReadWrite, true},
      {true, Open::Create, true},     {false, Open::Read, false},  {false, Open::Write, true},
      {false, Open::ReadWrite, true}, {false, Open::Create, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.exclusive ? "written" : "read") + " by another run, " +
                 name_of(c.how));
    write_host_file(folder + "/held.txt", "another run's bytes");
    LockHolder other(host, c.exclusive);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(open_error(c.how, dos(folder + "/HELD.TXT")), c.refused ? kDosAccessDenied : kDosOk);
    if (c.refused) {
      EXPECT_EQ(os().extended_error(), kExtSharingViolation);
    }
    EXPECT_EQ(read_host_file(folder + "/held.txt"), "another run's bytes");
  }
  // Once the other run has let go, the file is the program's.
  write_ok(create_ok(dos(folder + "/held.txt")), "mine");
  close_handles();
  EXPECT_EQ(read_host_file(folder + "/held.txt"), "mine");
}

// What an open holds, as another run's open meets it: a file read may be
// read by other runs too, a file written by none, until its close. A new
// output holds it from its create on, through the open that follows; a
// device and a FIFO hold none.
TEST_F(PosixPlatform, AnOpenHoldsItsLockUntilItsClose) {
  std::string folder = fresh_subfolder();
  std::string host = temp_folder() + "/" + folder;
  for (Open how : {Open::Read, Open::Write, Open::ReadWrite, Open::Create}) {
    SCOPED_TRACE(name_of(how));
    write_host_file(folder + "/file.txt", "bytes");
    std::string path = dos(folder + "/FILE.TXT");
    OpenResult r =
        how == Open::Create ? os().create_file(path)
        : how == Open::Read
            ? os().open_file(path, Access::Read)
            : os().open_file(path, how == Open::Write ? Access::Write : Access::ReadWrite);
    ASSERT_EQ(r.error, kDosOk);
    EXPECT_EQ(another_process_could_lock(host + "/file.txt", false), how == Open::Read);
    EXPECT_FALSE(another_process_could_lock(host + "/file.txt", true));
    // (A file created and closed empty is kept open for the next open.)
    if (how == Open::Create) write_ok(r.handle, "new");
    EXPECT_EQ(os().close(r.handle), kDosOk);
    EXPECT_TRUE(another_process_could_lock(host + "/file.txt", true));
  }

  std::string made = dos(folder + "/made.txt");
  EXPECT_EQ(os().open_file(made, Access::Write).error, kDosFileNotFound);
  OpenResult created = os().create_file(made);
  ASSERT_EQ(created.error, kDosOk);
  EXPECT_FALSE(another_process_could_lock(host + "/made.txt", false));
  EXPECT_EQ(os().close(created.handle), kDosOk);
  Handle h = open_ok(made, Access::Write);
  EXPECT_FALSE(another_process_could_lock(host + "/made.txt", false));
  write_ok(h, "new");
  close_handles();
  EXPECT_TRUE(another_process_could_lock(host + "/made.txt", true));

  open_ok(dos(folder + "/NUL"), Access::Write);
  EXPECT_TRUE(another_process_could_lock("/dev/null", true));
  ASSERT_EQ(mkfifo((host + "/pipe").c_str(), 0600), 0);
  int reader = open((host + "/pipe").c_str(), O_RDWR);  // the open for writing does not wait
  ASSERT_GE(reader, 0);
  open_ok(dos(folder + "/PIPE"), Access::Write);
  EXPECT_TRUE(another_process_could_lock(host + "/pipe", true));
  close_handles();
  close(reader);
}

// The program's own handles on one file, by any name, do not refuse each
// other (the channels decide what may be open twice), and hold their
// locks against other runs all the same.
TEST_F(PosixPlatform, TheProgramsOwnLocksRefuseNothing) {
  std::string folder = fresh_subfolder();
  std::string host = temp_folder() + "/" + folder;
  write_host_file(folder + "/a.txt", "one file");
  ASSERT_EQ(link((host + "/a.txt").c_str(), (host + "/b.txt").c_str()), 0);
  Handle read = open_ok(dos(folder + "/a.txt"), Access::Read);
  open_ok(dos(folder + "/A.TXT"), Access::Read);
  open_ok(dos(folder + "/B.TXT"), Access::Write);
  open_ok(dos(folder + "/a.txt"), Access::ReadWrite);
  EXPECT_EQ(read_all(read, 512), "one file");
  EXPECT_FALSE(another_process_could_lock(host + "/a.txt", true));

  // A file made new, whose identity the platform has not asked for yet.
  EXPECT_EQ(os().open_file(dos(folder + "/new.txt"), Access::Write).error, kDosFileNotFound);
  create_ok(dos(folder + "/new.txt"));
  ASSERT_EQ(link((host + "/new.txt").c_str(), (host + "/alias.txt").c_str()), 0);
  open_ok(dos(folder + "/ALIAS.TXT"), Access::Read);
}

// A child process whose fcntl(F_OFD_SETLK) fails with `error_number`, as
// on a file system that keeps no locks; false where no such filter can be
// installed. (The command is the low half of the second argument.)
bool refuse_locks_with(int error_number) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (error_number & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where the file system keeps no locks, every open goes on as it would
// without them, and a create cuts its file.
TEST_F(PosixPlatform, WithoutLocksTheOpensGoOn) {
  std::string folder = fresh_subfolder();
  for (int error_number : {EINVAL, ENOLCK, EOPNOTSUPP}) {
    SCOPED_TRACE(error_number);
    write_host_file(folder + "/file.txt", "old bytes");
    int outcome = run_in_child([&] {
      if (!refuse_locks_with(error_number)) return 250;
      for (Open how : {Open::Read, Open::Write, Open::ReadWrite}) {
        if (open_error(how, dos(folder + "/file.txt")) != kDosOk) return 1;
      }
      OpenResult made = os().create_file(dos(folder + "/file.txt"));
      if (made.error != kDosOk) return 2;
      os().close(made.handle);
      return read_host_file(folder + "/file.txt").empty() ? 0 : 3;
    });
    if (outcome == 250) GTEST_SKIP() << "no system-call filter can be installed here";
    EXPECT_EQ(outcome, 0);
  }
}

std::vector<CriticalError> critical_errors;
void note_critical(const CriticalError& error) { critical_errors.push_back(error); }

TEST_F(PosixPlatform, DeviceNamesInAnyFolder) {
  std::string folder = fresh_subfolder();
  for (const char* name : {"NUL", "nul.dxf", "NODIR/Nul.Txt"}) {
    SCOPED_TRACE(name);
    Handle h = open_ok(dos(folder + "/" + std::string(name)), Access::Write);
    DeviceInfo info = os().device_info(h);
    EXPECT_TRUE(info.char_device);
    EXPECT_FALSE(info.console_output);
    write_ok(h, "discarded");
    uint8_t byte;
    Handle r = open_ok(dos(folder + "/" + std::string(name)), Access::Read);
    EXPECT_EQ(os().read(r, &byte, 1).count, 0u);
  }
  Handle nul = create_ok(dos(folder + "/NUL"));
  EXPECT_TRUE(os().device_info(nul).char_device);

  // The other DOS devices are an unknown unit, and no file.
  os().set_critical_error_handler(note_critical);
  for (const char* name : {"PRN", "aux.txt", "COM1", "LPT3.DXF"}) {
    SCOPED_TRACE(name);
    critical_errors.clear();
    EXPECT_NE(os().create_file(dos(folder + "/" + std::string(name))).error, kDosOk);
    ASSERT_EQ(critical_errors.size(), 1u);
    EXPECT_EQ(critical_errors[0].number, kCritUnknownUnit);
  }
  os().set_critical_error_handler(nullptr);
  EXPECT_EQ(host_entries(folder), Names{});
}

// A reset lets go of all the platform holds; the next use starts it again,
// with drive C: at the folder current then and no critical-error handler.
TEST_F(PosixPlatform, ResetLetsGoOfAllAndStartsAgain) {
  std::string folder = fresh_subfolder();
  write_host_file(folder + "/Here.txt", "here");
  reset_platform();
  size_t before = open_descriptors();
  // The root, the folder index and two handles, left open.
  OpenResult given = os().open_file(dos(folder + "/HERE.TXT"), Access::Read);
  ASSERT_EQ(given.error, kDosOk);
  ASSERT_EQ(os().create_file(dos(folder + "/new.txt")).error, kDosOk);
  os().set_critical_error_handler(note_critical);
  reset_platform();
  EXPECT_EQ(open_descriptors(), before);

  ASSERT_EQ(chdir(folder.c_str()), 0);
  uint8_t byte;
  EXPECT_EQ(os().read(given.handle, &byte, 1).error, kDosInvalidHandle);
  OpenResult r = os().open_file("C:\\HERE.TXT", Access::Read);
  ASSERT_EQ(chdir(temp_folder().c_str()), 0);
  ASSERT_EQ(r.error, kDosOk);
  EXPECT_EQ(read_all(r.handle, 512), "here");
  EXPECT_EQ(os().close(r.handle), kDosOk);
  critical_errors.clear();
  EXPECT_NE(os().create_file("C:\\PRN").error, kDosOk);
  EXPECT_TRUE(critical_errors.empty());
}

}  // namespace
}  // namespace vexa::test
