// Reads short of memory. A field whose text cannot have the memory it
// needs: every read that stores a field's text raises 14 "Out of string
// space", whichever way the field is read. A file whose large blocks cannot
// be had: it is read in small ones, to the same fields. This test program
// replaces the allocation functions, so that a case can make every
// allocation from a size up fail.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "channels/channel_table_internal.h"
#include "channels/channels.h"
#include "support/raised.h"
#include "support/real_files.h"

namespace {

size_t failing_from = SIZE_MAX;  // allocations of this size and more fail

// Every form of the allocation functions but the aligned ones, which
// nothing here uses: all of them come from malloc, which the sanitizers
// watch, so that no pair of them mixes this program's forms with theirs.
void* allocate(std::size_t size) {
  if (size >= failing_from) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* allocate_or_null(std::size_t size) noexcept {
  if (size >= failing_from) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vexa::test {
namespace {

using ShortOfMemory = ChannelFileTest;

// Far longer than the texts allowed to grow: the channel's own buffers are
// made before the limit is set.
constexpr size_t kLimit = 1000;
const std::string kLong(5000, '7');

// Allocations from `size` up fail while it lives.
struct FailingFrom {
  explicit FailingFrom(size_t size) { failing_from = size; }
  ~FailingFrom() { failing_from = SIZE_MAX; }
};

int raised_short_of_memory(void (*read)()) {
  FailingFrom short_of_memory(kLimit);
  return raised_code(read);
}

TEST_F(ShortOfMemory, AFieldWithoutMemoryForItsTextIsOutOfStringSpace) {
  const struct {
    const char* what;
    std::string bytes;
    void (*read)();
  } cases[] = {
      // Whole in the buffer, the field is copied into the caller's text.
      {"a plain field, read into a text", kLong + "\r\n", [] { next_field(); }},
      // Quoted, it is scanned into the channel's own text as it grows.
      {"a quoted field, read into a text", "\"" + kLong + "\"\r\n", [] { next_field(); }},
      {"a quoted field, looked at where it is", "\"" + kLong + "\"\r\n",
       [] { read_field_view(1); }},
      {"a number", kLong + "\r\n", [] { read_int16_field(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    open_bytes(c.bytes);
    EXPECT_EQ(raised_short_of_memory(c.read), kOutOfStringSpace);
    close_channel({1});
  }
}

// Neither the channel's 64 KiB input block nor the platform's read-ahead:
// the file comes in the channel's 512 bytes at a time, each read a read of
// the file.
TEST_F(ShortOfMemory, AFileWithoutMemoryForItsLargeBlocksReadsTheSame) {
  std::string bytes;
  std::vector<std::string> fields;
  for (int i = 0; i < 20000; ++i) {
    fields.push_back("field " + std::to_string(i));
    bytes += fields.back() + "\r\n";
  }
  FailingFrom short_of_memory(16 * 1024);
  open_bytes(bytes);
  for (const std::string& field : fields) ASSERT_EQ(next_field(), field);
  EXPECT_EQ(raised_code([] { next_field(); }), kInputPastEnd);
}

}  // namespace
}  // namespace vexa::test
