// Message buffers: allocation on the hunk, the reservation and overflow rules, and
// appending strings (joining, and starting afresh after an overflow).
#include "core/sizebuf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/hunk.h"
#include "tests/support/fatal.h"
#include "tests/support/memory_support.h"

namespace {

// A buffer over caller storage, so most cases need no memory manager.
sizebuf Over(byte* storage, int capacity, int allowoverflow) {
  sizebuf buffer{};
  buffer.allowoverflow = allowoverflow;
  buffer.data = storage;
  buffer.capacity = capacity;
  return buffer;
}

std::string Contents(const sizebuf& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.length));
}

TEST(SizeBuf, AllocateTakesNamedHunkStorageOfAtLeast256Bytes) {
  TestMemory_Start(1 << 20);
  struct Case {
    int size, capacity;
  } cases[] = {{0, 256}, {10, 256}, {256, 256}, {1000, 1000}};
  for (const Case& c : cases) {
    sizebuf buffer{};
    buffer.allowoverflow = 1;
    buffer.length = 7;
    SZ_Allocate(&buffer, c.size);
    EXPECT_EQ(buffer.capacity, c.capacity);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.allowoverflow, 1);  // the owner's flags stay
    ASSERT_NE(buffer.data, nullptr);
    hunk_header header;
    std::memcpy(&header, buffer.data - sizeof(hunk_header), sizeof header);
    EXPECT_EQ(std::string(header.name, strnlen(header.name, HUNK_NAME_LENGTH)), "sizebuf");
    EXPECT_GE(header.size, c.capacity + static_cast<int>(sizeof(hunk_header)));
  }
}

TEST(SizeBuf, ReservationsFillTheBufferExactly) {
  byte storage[256];
  sizebuf buffer = Over(storage, 256, 0);
  for (int i = 0; i < 256; i++) *SZ_GetSpace(&buffer, 1) = static_cast<byte>(i);
  EXPECT_EQ(buffer.length, 256);
  EXPECT_EQ(storage[255], 255);
  EXPECT_EQ(buffer.overflowed, 0);

  SZ_Clear(&buffer);
  EXPECT_EQ(buffer.length, 0);
  EXPECT_EQ(SZ_GetSpace(&buffer, 256), storage);  // one reservation of the whole buffer
  EXPECT_EQ(SZ_GetSpace(&buffer, 0), storage + 256);
}

TEST(SizeBufDeathTest, OverflowWithoutAllowOverflowIsFatal) {
  byte storage[256];
  sizebuf buffer = Over(storage, 256, 0);
  for (int i = 0; i < 256; i++) SZ_GetSpace(&buffer, 1);
  EXPECT_SYS_ERROR(SZ_GetSpace(&buffer, 1), "SZ_GetSpace: overflow without allowoverflow set");
  sizebuf empty = Over(storage, 256, 0);
  EXPECT_SYS_ERROR(SZ_GetSpace(&empty, 257), "SZ_GetSpace: overflow without allowoverflow set");
  // A count so large that length + count would wrap still counts as an overflow.
  EXPECT_SYS_ERROR(SZ_GetSpace(&buffer, 0x7FFFFFFF), "SZ_GetSpace: overflow without allowoverflow set");
}

TEST(SizeBufDeathTest, AReservationBeyondTheWholeBufferIsFatalEvenWithAllowOverflow) {
  byte storage[256];
  sizebuf buffer = Over(storage, 256, 1);
  EXPECT_SYS_ERROR(SZ_GetSpace(&buffer, 257), "SZ_GetSpace: 257 is > full buffer size");
  EXPECT_SYS_ERROR(SZ_GetSpace(&buffer, 0x7FFFFFFF), "SZ_GetSpace: 2147483647 is > full buffer size");
}

TEST(SizeBuf, OverflowWithAllowOverflowEmptiesFlagsAndPrints) {
  byte storage[256];
  sizebuf buffer = Over(storage, 256, 1);
  for (int i = 0; i < 256; i++) *SZ_GetSpace(&buffer, 1) = 'a';

  ::testing::internal::CaptureStdout();
  byte* space = SZ_GetSpace(&buffer, 1);
  std::fflush(stdout);
  const std::string printed = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(printed, "SZ_GetSpace: overflow");  // no line end
  EXPECT_EQ(space, storage);
  EXPECT_EQ(buffer.length, 1);  // only the byte that overflowed
  EXPECT_EQ(buffer.overflowed, 1);

  SZ_Clear(&buffer);
  EXPECT_EQ(buffer.overflowed, 1);  // only the owner clears it
}

TEST(SizeBuf, AppendBytesCopies) {
  byte storage[256];
  sizebuf buffer = Over(storage, 256, 0);
  SZ_AppendBytes(&buffer, "abc", 3);
  SZ_AppendBytes(&buffer, "de", 2);
  SZ_AppendBytes(&buffer, nullptr, 0);
  EXPECT_EQ(Contents(buffer), "abcde");
}

TEST(SizeBuf, AppendStringKeepsOneTerminatedString) {
  struct Case {
    const char* start;  // the buffer's bytes before, NUL included where meant
    int start_length;
    const char* first;
    const char* second;
    std::string expected;
  } cases[] = {
      {"", 0, "abc", nullptr, std::string("abc\0", 4)},   // empty: no NUL to overwrite
      {"", 0, "abc", "def", std::string("abcdef\0", 7)},  // joined, one NUL
      {"", 0, "", "", std::string("\0", 1)},
      {"xy", 2, "abc", nullptr, std::string("xyabc\0", 6)},    // no trailing NUL: appended
      {"xy\0", 3, "abc", nullptr, std::string("xyabc\0", 6)},  // trailing NUL overwritten
      {"xy\0", 3, "", nullptr, std::string("xy\0", 3)},
  };
  for (const Case& c : cases) {
    byte storage[64];
    std::memset(storage, 0xEE, sizeof storage);
    sizebuf buffer = Over(storage, 64, 0);
    SZ_AppendBytes(&buffer, c.start, c.start_length);
    SZ_AppendString(&buffer, c.first);
    if (c.second) SZ_AppendString(&buffer, c.second);
    EXPECT_EQ(Contents(buffer), c.expected) << c.first;
  }
}

// A buffer with room before it, to see any write outside it.
struct GuardedBuffer {
  byte bytes[4 + 16 + 4];
  sizebuf buffer;

  explicit GuardedBuffer(const char* start, int start_length) {
    std::memset(bytes, 0xEE, sizeof bytes);
    buffer = Over(bytes + 4, 16, 1);
    SZ_AppendBytes(&buffer, start, start_length);
  }
  bool GuardsIntact() const {
    for (int i : {0, 1, 2, 3, 20, 21, 22, 23})
      if (bytes[i] != 0xEE) return false;
    return true;
  }
};

TEST(SizeBuf, AppendStringAfterAnOverflowStartsTheBufferAfresh) {
  struct Case {
    const char* start;
    int start_length;
    const char* text;
    std::string expected;
  } cases[] = {
      {"0123456789\0", 11, "abcdefgh", std::string("abcdefgh\0", 9)},        // ended in a NUL
      {"0123456789ab", 12, "abcdefgh", std::string("abcdefgh\0", 9)},        // did not
      {"ab\0", 3, "0123456789abcde", std::string("0123456789abcde\0", 16)},  // exactly fills it
  };
  for (const Case& c : cases) {
    GuardedBuffer guarded(c.start, c.start_length);
    ::testing::internal::CaptureStdout();
    SZ_AppendString(&guarded.buffer, c.text);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "SZ_GetSpace: overflow");
    EXPECT_EQ(guarded.buffer.overflowed, 1);
    EXPECT_EQ(Contents(guarded.buffer), c.expected) << c.text;
    EXPECT_TRUE(guarded.GuardsIntact()) << c.text;
  }

  // A buffer already emptied by an earlier overflow takes the text at its start.
  GuardedBuffer guarded("0123456789abcdef", 16);
  ::testing::internal::CaptureStdout();
  SZ_GetSpace(&guarded.buffer, 1);
  ::testing::internal::GetCapturedStdout();
  SZ_Clear(&guarded.buffer);
  SZ_AppendString(&guarded.buffer, "hi");
  SZ_AppendString(&guarded.buffer, " there");
  EXPECT_EQ(Contents(guarded.buffer), std::string("hi there\0", 9));
  EXPECT_TRUE(guarded.GuardsIntact());
}

TEST(SizeBufDeathTest, AppendStringLongerThanTheBufferIsFatal) {
  GuardedBuffer guarded("ab\0", 3);
  EXPECT_SYS_ERROR(SZ_AppendString(&guarded.buffer, "0123456789abcdef"),
                   "SZ_GetSpace: 17 is > full buffer size");
}

}  // namespace
