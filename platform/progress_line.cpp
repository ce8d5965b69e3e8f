#include "platform/progress_line.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform_state.h"

namespace vexa {
namespace {

constexpr long kFirstShowUs = 500 * 1000;
constexpr long kRedrawUs = 200 * 1000;
constexpr char kClear[] = "\r\x1b[K";

// Appends to a line buffer, signal-safely: no allocation, no locale.
struct Line {
  char bytes[kProgressLineBytes];
  size_t size = 0;

  void put(const char* text, size_t length) {
    if (length > sizeof bytes - size) length = sizeof bytes - size;
    std::memcpy(bytes + size, text, length);
    size += length;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put_number(uint64_t value) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) put(&digits[--n], 1);
  }
};

ProgressState& progress = platform_state.progress;

void write_all(const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDERR_FILENO, bytes, size);
    if (n <= 0) return;  // interrupted or refused: the line is a courtesy
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// The name as it may be shown in `room` columns: its end, the bytes that
// would move the cursor or change the terminal shown as '?'.
void put_name(Line& line, const char* name, size_t room) {
  size_t length = std::strlen(name);
  size_t from = 0;
  if (length > room) {
    from = length - room + 3;
    // Not inside a character of several bytes.
    while (from < length && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
    line.put("...");
  }
  for (size_t i = from; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    char shown = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    line.put(&shown, 1);
  }
}

void draw(int) {
  if (!progress.on || progress.held) return;
  int saved_errno = errno;
  Line line;
  line.put("\rvexa: ");
  line.put_number(progress.done);
  line.put(" of ");
  line.put_number(progress.total);
  line.put(" drawings done");
  int64_t size = progress.size;
  int fd = progress.input_fd;
  char percent[8] = "";
  if (size > 0 && fd >= 0) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      int64_t p = static_cast<int64_t>(at) * 100 / size;
      if (p > 100) p = 100;
      Line digits;
      digits.put(", ");
      digits.put_number(static_cast<uint64_t>(p));
      digits.put("%");
      std::memcpy(percent, digits.bytes, digits.size < 7 ? digits.size : 7);
      percent[digits.size < 7 ? digits.size : 7] = '\0';
    }
  }
  // "\r" is no column; the line stays within the width, so that it never
  // wraps to a second one that \r could not reach.
  size_t used = line.size - 1 + 2 + std::strlen(percent);
  size_t width = static_cast<size_t>(progress.width) - 1;
  if (used + 8 < width) {
    line.put(": ");
    put_name(line, progress.name, width - used);
  }
  line.put(percent);
  line.put("\x1b[K");
  // Written again only when it has changed.
  if (!progress.shown || line.size != progress.last_size ||
      std::memcmp(line.bytes, progress.last, line.size) != 0) {
    write_all(line.bytes, line.size);
    std::memcpy(progress.last, line.bytes, line.size);
    progress.last_size = line.size;
    progress.shown = 1;
  }
  errno = saved_errno;
}

void clear_if_shown() {
  if (!progress.shown) return;
  write_all(kClear, sizeof kClear - 1);
  progress.shown = 0;
}

void set_timer(long first_us, long every_us) {
  itimerval timer{};
  timer.it_value.tv_sec = first_us / 1000000;
  timer.it_value.tv_usec = first_us % 1000000;
  timer.it_interval.tv_sec = every_us / 1000000;
  timer.it_interval.tv_usec = every_us % 1000000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

void start_progress(size_t total) {
  if (!isatty(STDERR_FILENO)) return;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
    progress.width = size.ws_col;
  progress.total = total;
  struct sigaction act {};
  act.sa_handler = draw;
  act.sa_flags = SA_RESTART;  // the run's reads and writes go on after a tick
  sigemptyset(&act.sa_mask);
  sigaction(SIGALRM, &act, &progress.found_alarm);
  progress.on = 1;
  set_timer(kFirstShowUs, kRedrawUs);
}

bool progress_wanted() { return progress.on != 0; }

void progress_drawing(size_t done, const char* name, int input_fd, int64_t size) {
  progress.input_fd = -1;
  progress.done = done;
  progress.name = name;
  progress.size = size;
  progress.input_fd = input_fd;
}

void hold_progress(bool held) {
  if (!progress.on) return;
  progress.held = 1;
  if (held) {
    clear_if_shown();
  } else {
    progress.held = 0;
  }
}

void end_progress() {
  if (!progress.on) return;
  set_timer(0, 0);
  progress.on = 0;
  sigaction(SIGALRM, &progress.found_alarm, nullptr);
  clear_if_shown();
}

void clear_progress_from_signal() {
  if (progress.on && progress.shown) write_all(kClear, sizeof kClear - 1);
}

}  // namespace vexa
