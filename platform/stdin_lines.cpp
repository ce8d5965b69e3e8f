#include "platform/stdin_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/platform_state.h"
#include "platform/standard_files.h"

namespace vexa {
namespace {

constexpr uint8_t kLineEndCR = 0x0D;
constexpr uint8_t kLineEndLF = 0x0A;

bool stdin_is_regular() {
  const StandardFile& in = standard_file(STDIN_FILENO);
  return in.known && S_ISREG(in.mode);
}

// One read, as many bytes as it gives up to `size`; 0 at the end or on a
// refusal.
ssize_t read_stdin(uint8_t* bytes, size_t size) {
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : n;
  }
}

}  // namespace

int take_stdin_byte() {
  StdinAhead& a = platform_state.stdin_ahead;
  if (a.at == a.count) {
    if (!stdin_is_regular()) {
      uint8_t byte;
      return read_stdin(&byte, 1) == 1 ? byte : kKeyEnd;
    }
    ssize_t n = read_stdin(a.bytes, sizeof a.bytes);
    if (n == 0) return kKeyEnd;
    a.count = static_cast<uint32_t>(n);
    a.at = 0;
  }
  uint8_t byte = a.bytes[a.at++];
  // Either may end a line; one that does not (an LF within a line) only
  // costs a read more.
  if (byte == kLineEndCR || byte == kLineEndLF) give_back_stdin_bytes();
  return byte;
}

void give_back_stdin_bytes() {
  StdinAhead& a = platform_state.stdin_ahead;
  if (a.at < a.count) (void)lseek(STDIN_FILENO, -static_cast<off_t>(a.count - a.at), SEEK_CUR);
  a.at = 0;
  a.count = 0;
}

}  // namespace vexa
