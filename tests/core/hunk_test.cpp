// The hunk: block sizes at both ends, names, zero-filling, marks, the temporary
// block, the soft failure of the high end and the fatal paths.
#include <cstring>
#include <string>

#include "core/hunk.h"
#include "core/memory.h"
#include "tests/support/fatal.h"
#include "tests/support/memory_support.h"

namespace {

constexpr int kMemory = 1 << 20;

// Steps back one header from a data pointer that an allocator returned. The tests rely on each
// block's data starting exactly sizeof(hunk_header) bytes after its header.
const hunk_header* HeaderOf(const void* data) {
  return reinterpret_cast<const hunk_header*>(static_cast<const byte*>(data) - sizeof(hunk_header));
}

// Bytes left between the two ends. Both ends count their used bytes from their own edge of the
// same region.
int FreeSpace() { return memory_state.size - memory_state.low_used - memory_state.high_used; }

// One allocation request and the block size, header included, that it must take.
struct SizeCase {
  int size;
  int block;
};
// Block size is the request plus the 16-byte header, rounded up to 16. So 0 gives 16, and 1 and 15
// give 32. 16 also gives 32, because the header alone fills the first 16 bytes. 100 + 16 = 116,
// which rounds to 128.
const SizeCase kBlockSizes[] = {{0, 16}, {1, 32}, {15, 32}, {16, 32}, {17, 48}, {100, 128}};

TEST(Hunk, BlockSizesAtBothEnds) {
  TestMemory_Start(kMemory);
  for (const SizeCase& c : kBlockSizes) {
    SCOPED_TRACE(c.size);
    int low = Hunk_GetLowMark();
    // Low blocks grow upward from base, so the data sits one header past the old low mark.
    void* data = Hunk_Alloc(c.size, "low");
    EXPECT_EQ(Hunk_GetLowMark() - low, c.block);
    EXPECT_EQ(static_cast<byte*>(data), memory_state.base + low + 16);
    EXPECT_EQ(HeaderOf(data)->size, c.block);
    EXPECT_EQ(HeaderOf(data)->sentinel, HUNK_SENTINEL);

    int high = Hunk_GetHighMark();
    // High blocks grow down from the top. With high mark h and block b, the header starts at size
    // - h - b and the data 16 bytes later.
    data = Hunk_HighAllocName(c.size, "high");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Hunk_GetHighMark() - high, c.block);
    EXPECT_EQ(static_cast<byte*>(data), memory_state.base + memory_state.size - high - c.block + 16);
    EXPECT_EQ(HeaderOf(data)->size, c.block);
  }
  // Checks the headers written by the loop. The death test below shows it stops on a bad sentinel
  // or a bad size.
  Hunk_Check();
}

TEST(Hunk, NamesKeepAtMostEightCharacters) {
  TestMemory_Start(kMemory);
  // Eleven characters are given, but only eight fit. The field has no room for a terminator, so it
  // is read with an explicit length.
  const hunk_header* longer = HeaderOf(Hunk_Alloc(4, "abcdefghijk"));
  EXPECT_EQ(std::string(longer->name, 8), "abcdefgh");  // no terminator inside the header
  EXPECT_EQ(longer->size, 32);
  const hunk_header* eight = HeaderOf(Hunk_HighAllocName(4, "12345678"));
  EXPECT_EQ(std::string(eight->name, 8), "12345678");
  // Unnamed blocks are labelled "unknown", which is short enough for the field to hold a
  // terminator.
  const hunk_header* unnamed = HeaderOf(Hunk_AllocUnnamed(4));
  EXPECT_STREQ(unnamed->name, "unknown");
  // Shorter names are padded with zeros across all eight bytes.
  const hunk_header* shorter = HeaderOf(Hunk_Alloc(4, "ab"));
  EXPECT_EQ(std::memcmp(shorter->name, "ab\0\0\0\0\0\0", 8), 0);
}

TEST(Hunk, BlocksAreZeroFilledAfterReuse) {
  TestMemory_Start(kMemory);
  int low = Hunk_GetLowMark();
  // 200 bytes plus the header make a 224-byte block. It is filled with a pattern so that any
  // leftover byte would show.
  std::memset(Hunk_Alloc(200, "dirty"), 0xAB, 200);
  Hunk_FreeToLowMark(low);
  // Freeing clears the 216 bytes of header and data just used, so the space reads zero even before
  // the next block is handed out.
  for (int i = 0; i < 216; i++) ASSERT_EQ(memory_state.base[low + i], 0) << i;
  byte* again = static_cast<byte*>(Hunk_Alloc(100, "again"));
  for (int i = 0; i < 100; i++) ASSERT_EQ(again[i], 0) << i;

  int high = Hunk_GetHighMark();
  // Same check at the high end, but seen only through the new block's contents.
  std::memset(Hunk_HighAllocName(200, "dirty"), 0xCD, 200);
  Hunk_FreeToHighMark(high);
  byte* top = static_cast<byte*>(Hunk_HighAllocName(200, "clean"));
  for (int i = 0; i < 200; i++) ASSERT_EQ(top[i], 0) << i;
}

TEST(Hunk, FreeToLowMarkAtTheCurrentMarkChangesNothing) {
  TestMemory_Start(kMemory);
  // Freeing to the mark the low end already sits at leaves the block below it, and its contents,
  // untouched.
  byte* data = static_cast<byte*>(Hunk_Alloc(16, "keep"));
  data[0] = 7;
  int low = Hunk_GetLowMark();
  Hunk_FreeToLowMark(low);
  EXPECT_EQ(Hunk_GetLowMark(), low);
  EXPECT_EQ(data[0], 7);
}

TEST(Hunk, ExactFitSucceedsAtBothEnds) {
  TestMemory_Start(kMemory);
  // With the request plus its header equal to FreeSpace() - 64, the low block leaves 64 bytes. A
  // 48-byte high request rounds to 48 + 16 = 64 and fills that gap exactly, provided free space is
  // a multiple of 16, as the final check expects.
  Hunk_Alloc(FreeSpace() - 16 - 64, "most");
  ASSERT_NE(Hunk_HighAllocName(48, "rest"), nullptr);
  EXPECT_EQ(FreeSpace(), 0);
  Hunk_Check();
}

TEST(Hunk, FailedHighAllocationPrintsAndKeepsTheMark) {
  TestMemory_Start(kMemory);
  // This earlier high block means the failure is checked with a high mark that is not zero.
  Hunk_HighAllocName(1000, "video");
  int high = Hunk_GetHighMark();
  int low = Hunk_GetLowMark();
  // The block would need FreeSpace() + 16 bytes, one header more than is left.
  int request = FreeSpace();  // one header too many
  testing::internal::CaptureStdout();
  void* data = Hunk_HighAllocName(request, "big");
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(data, nullptr);
  EXPECT_THAT(printed,
              testing::HasSubstr("Hunk_HighAlloc: failed on " + std::to_string(request + 16) + " bytes\n"));
  // A failed high allocation returns null instead of stopping the program, and neither mark moves.
  EXPECT_EQ(Hunk_GetHighMark(), high);
  EXPECT_EQ(Hunk_GetLowMark(), low);
}

TEST(Hunk, SecondTemporaryBlockReleasesTheFirst) {
  TestMemory_Start(kMemory);
  int high = Hunk_GetHighMark();
  byte* first = static_cast<byte*>(Hunk_AllocTemporary(1000));
  ASSERT_NE(first, nullptr);
  // 1000 rounds up to 1008 and the header adds 16, so the temporary block takes 1024 bytes above
  // the mark.
  EXPECT_EQ(memory_state.high_used, high + 1008 + 16);
  // A nonzero byte here lets the zero check on the second block show that the reused space was
  // cleared.
  first[0] = 0x55;
  byte* second = static_cast<byte*>(Hunk_AllocTemporary(10));
  // Taken from the mark the first one was freed to, not below it.
  EXPECT_EQ(memory_state.high_used, high + 32);
  // With the first block released, the 10-byte request takes a 32-byte block starting right at the
  // old mark (10 + 16 = 26, rounded to 32).
  EXPECT_EQ(second, memory_state.base + memory_state.size - high - 32 + 16);
  EXPECT_EQ(second[0], 0);
  EXPECT_STREQ(HeaderOf(second)->name, "temp");
}

TEST(Hunk, HighEndOperationsDiscardTheTemporaryBlock) {
  TestMemory_Start(kMemory);
  int high = memory_state.high_used;
  Hunk_AllocTemporary(5000);
  EXPECT_EQ(Hunk_GetHighMark(), high);  // the query itself discards it
  EXPECT_EQ(memory_state.temporary_active, 0);

  Hunk_AllocTemporary(5000);
  // An ordinary high allocation also drops the temporary block. So the video block lands on the
  // old mark and takes 128 bytes (100 + 16, rounded up).
  byte* video = static_cast<byte*>(Hunk_HighAllocName(100, "video"));
  EXPECT_EQ(video, memory_state.base + memory_state.size - high - 128 + 16);
  EXPECT_EQ(memory_state.high_used, high + 128);

  Hunk_AllocTemporary(5000);
  // Freeing to a high mark drops the temporary block too, and clears the flag.
  Hunk_FreeToHighMark(high);
  EXPECT_EQ(memory_state.high_used, high);
  EXPECT_EQ(memory_state.temporary_active, 0);
}

TEST(Hunk, FailedTemporaryAllocationChangesNothingLater) {
  TestMemory_Start(kMemory);
  int high = Hunk_GetHighMark();
  testing::internal::CaptureStdout();
  // A request larger than the whole heap fails with null. Its printed message is captured to keep
  // it out of the test output.
  EXPECT_EQ(Hunk_AllocTemporary(2 * kMemory), nullptr);
  testing::internal::GetCapturedStdout();
  // The flag stays set after the failure. Even so, the next high-end query finds nothing to
  // release, and a later small temporary request succeeds.
  EXPECT_EQ(memory_state.temporary_active, 1);
  EXPECT_EQ(Hunk_GetHighMark(), high);
  EXPECT_NE(Hunk_AllocTemporary(64), nullptr);
}

// One call that must end in a fatal error, and the exact message it must print.
struct FatalCase {
  const char* label;
  void (*action)();
  const char* message;
};

const FatalCase kFatal[] = {
    {"negative low size", [] { Hunk_Alloc(-1, "x"); }, "Hunk_Alloc: bad size: -1"},
    {"low end full", [] { Hunk_Alloc(kMemory, "x"); }, "Hunk_Alloc: failed on 1048592 bytes"},
    {"negative high size", [] { Hunk_HighAllocName(-16, "x"); }, "Hunk_HighAllocName: bad size: -16"},
    {"low mark below", [] { Hunk_FreeToLowMark(-1); }, "Hunk_FreeToLowMark: bad mark -1"},
    {"high mark above", [] { Hunk_FreeToHighMark(1); }, "Hunk_FreeToHighMark: bad mark 1"},
    {"high mark below", [] { Hunk_FreeToHighMark(-3); }, "Hunk_FreeToHighMark: bad mark -3"},
    // The temporary block is gone before the mark is checked against the high end.
    {"mark of a discarded temporary",
     [] {
       // 100 + 16 rounds up to 128, so the argument read here is 128. The call then drops the
       // temporary block first, putting the high end back at 0, and 128 lies above that.
       Hunk_AllocTemporary(100);
       Hunk_FreeToHighMark(memory_state.high_used);
     },
     "Hunk_FreeToHighMark: bad mark 128"},
    // Rounded up to 16 bytes, these would pass the int limit or go negative.
    {"temporary near the int limit", [] { Hunk_AllocTemporary(2147483647); },
     "Hunk_AllocTemporary: bad size: 2147483647"},
    {"temporary of a negative size", [] { Hunk_AllocTemporary(-5); }, "Hunk_AllocTemporary: bad size: -5"},
};

// The heap is started inside each checked block, so no case sees what an earlier one did.
TEST(HunkDeathTest, FatalMessages) {
  for (const FatalCase& c : kFatal) {
    SCOPED_TRACE(c.label);
    EXPECT_SYS_ERROR(
        {
          TestMemory_Start(kMemory);
          c.action();
        },
        c.message);
  }
}

TEST(HunkDeathTest, LowMarkAboveNamesTheMark) {
  TestMemory_Start(kMemory);
  // One byte above the current low mark, past anything allocated.
  int mark = Hunk_GetLowMark() + 1;
  EXPECT_SYS_ERROR(Hunk_FreeToLowMark(mark), "Hunk_FreeToLowMark: bad mark " + std::to_string(mark));
}

TEST(HunkDeathTest, CheckFindsDamagedHeaders) {
  TestMemory_Start(kMemory);
  // The first block's header lies at the low mark taken before either allocation.
  int low = Hunk_GetLowMark();
  Hunk_Alloc(100, "level");
  Hunk_Alloc(100, "level2");
  // The intact headers pass before any damage is made.
  Hunk_Check();
  hunk_header* damaged = reinterpret_cast<hunk_header*>(memory_state.base + low);

  EXPECT_SYS_ERROR(
      {
        damaged->sentinel = 0;
        Hunk_Check();
      },
      "Hunk_Check: trahsed sentinal");
  // Two sizes are rejected: one smaller than a header alone, and one larger than the whole heap.
  EXPECT_SYS_ERROR(
      {
        damaged->size = 8;
        Hunk_Check();
      },
      "Hunk_Check: bad size");
  EXPECT_SYS_ERROR(
      {
        damaged->size = memory_state.size;
        Hunk_Check();
      },
      "Hunk_Check: bad size");
}

}  // namespace
