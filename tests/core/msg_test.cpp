// Wire encoding: the exact bytes each writer produces, the readers (values, the
// string rules, and the bad-read rule past the end) and the byte-order routines.
#include "core/msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// One golden case: a label for failures, the writer call, and the exact bytes it must leave.
struct Golden {
  const char* what;
  std::function<void(sizebuf*)> write;
  std::vector<byte> bytes;
};

// Multi-byte values go out least significant byte first, and oversized integers keep only their
// low bytes: 0x1FF as a char gives FF, 0x12345 as a short gives 45 23. Coordinates are eighths in
// a short: 1.5 gives 12, -0.0625 truncates to 0, 4096 gives 32768, which wraps to 0x8000. Angles
// take whole degrees times 256/360: 90 gives 64 and -2 gives -1, stored as 255.
TEST(Msg, WritersProduceTheseBytes) {
  const Golden cases[] = {
      {"char -1", [](sizebuf* b) { MSG_WriteChar(b, -1); }, {0xFF}},
      {"char 0x1FF", [](sizebuf* b) { MSG_WriteChar(b, 0x1FF); }, {0xFF}},
      {"byte 200", [](sizebuf* b) { MSG_WriteByte(b, 200); }, {200}},
      {"byte 256", [](sizebuf* b) { MSG_WriteByte(b, 256); }, {0}},
      {"short 0x1234", [](sizebuf* b) { MSG_WriteShort(b, 0x1234); }, {0x34, 0x12}},
      {"short -2", [](sizebuf* b) { MSG_WriteShort(b, -2); }, {0xFE, 0xFF}},
      {"short 0x12345", [](sizebuf* b) { MSG_WriteShort(b, 0x12345); }, {0x45, 0x23}},
      {"long 0x12345678", [](sizebuf* b) { MSG_WriteLong(b, 0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"long -2", [](sizebuf* b) { MSG_WriteLong(b, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"float 1", [](sizebuf* b) { MSG_WriteFloat(b, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"float -2.5", [](sizebuf* b) { MSG_WriteFloat(b, -2.5f); }, {0x00, 0x00, 0x20, 0xC0}},
      {"string", [](sizebuf* b) { MSG_WriteString(b, "hi"); }, {'h', 'i', 0}},
      {"empty string", [](sizebuf* b) { MSG_WriteString(b, ""); }, {0}},
      {"null string", [](sizebuf* b) { MSG_WriteString(b, nullptr); }, {0}},
      {"coord 1.5", [](sizebuf* b) { MSG_WriteCoordinate(b, 1.5f); }, {12, 0}},
      {"coord -0.0625", [](sizebuf* b) { MSG_WriteCoordinate(b, -0.0625f); }, {0, 0}},
      {"coord -0.125", [](sizebuf* b) { MSG_WriteCoordinate(b, -0.125f); }, {0xFF, 0xFF}},
      {"coord 4095.875", [](sizebuf* b) { MSG_WriteCoordinate(b, 4095.875f); }, {0xFF, 0x7F}},
      {"coord 4096", [](sizebuf* b) { MSG_WriteCoordinate(b, 4096); }, {0x00, 0x80}},
      {"coord -4096", [](sizebuf* b) { MSG_WriteCoordinate(b, -4096); }, {0x00, 0x80}},
      {"coord 1e30", [](sizebuf* b) { MSG_WriteCoordinate(b, 1e30f); }, {0xFF, 0xFF}},  // saturates
      {"coord NaN", [](sizebuf* b) { MSG_WriteCoordinate(b, std::nanf("")); }, {0, 0}},
      {"angle 90", [](sizebuf* b) { MSG_WriteAngle(b, 90); }, {64}},
      {"angle -90", [](sizebuf* b) { MSG_WriteAngle(b, -90); }, {192}},
      {"angle 359.9", [](sizebuf* b) { MSG_WriteAngle(b, 359.9f); }, {255}},
      {"angle 2.9",
       [](sizebuf* b) { MSG_WriteAngle(b, 2.9f); },
       {1}},  // whole degrees first (2.9 would give 2)
      {"angle 360", [](sizebuf* b) { MSG_WriteAngle(b, 360); }, {0}},
      {"angle -1", [](sizebuf* b) { MSG_WriteAngle(b, -1); }, {0}},  // -256/360 truncates to 0
      {"angle -2", [](sizebuf* b) { MSG_WriteAngle(b, -2); }, {255}},
      {"angle 1e30", [](sizebuf* b) { MSG_WriteAngle(b, 1e30f); }, {((2147483647LL * 256 / 360) & 255)}},
  };
  for (const Golden& c : cases) {
    byte storage[16];
    sizebuf buffer{};
    buffer.data = storage;
    buffer.capacity = sizeof storage;
    c.write(&buffer);
    // Only the bytes up to the buffer's length are compared, so anything left in the unused
    // storage is ignored.
    EXPECT_EQ(std::vector<byte>(storage, storage + buffer.length), c.bytes) << c.what;
  }
}

// Places bytes in the network message and starts reading it.
class MsgRead : public ::testing::Test {
 protected:
  // Fixture-owned storage; SetUp points the global network message at it, so the message's data is
  // valid only for the life of one test.
  byte storage[NETWORK_MESSAGE_SIZE];

  void SetUp() override {
    // Resetting the whole struct drops the length and flags left by an earlier test before the
    // storage is attached.
    network_message = {};
    network_message.data = storage;
    network_message.capacity = NETWORK_MESSAGE_SIZE;
  }
  // Clears, copies the bytes in and restarts the read at position 0, so each case starts with the
  // bad-read flag down.
  void Load(const std::vector<byte>& bytes) {
    SZ_Clear(&network_message);
    SZ_AppendBytes(&network_message, bytes.data(), static_cast<int>(bytes.size()));
    MSG_StartReading();
  }
};

TEST_F(MsgRead, ReadersDecodeWhatTheWritersWrote) {
  // Writes straight into the message SetUp left empty, then reads back in the same order; -12.375
  // is exactly -99 eighths, so the coordinate returns unchanged.
  MSG_WriteChar(&network_message, -100);
  MSG_WriteByte(&network_message, 200);
  MSG_WriteShort(&network_message, -12345);
  MSG_WriteLong(&network_message, -123456789);
  MSG_WriteFloat(&network_message, 3.25f);
  MSG_WriteString(&network_message, "text");
  MSG_WriteCoordinate(&network_message, -12.375f);
  // 359 * 256 / 360 is 255.3, truncated to 255, which the reader takes as -1 step.
  MSG_WriteAngle(&network_message, 359);
  MSG_WriteAngle(&network_message, 90);
  MSG_StartReading();

  EXPECT_EQ(MSG_ReadChar(), -100);
  EXPECT_EQ(MSG_ReadByte(), 200);
  EXPECT_EQ(MSG_ReadShort(), -12345);
  EXPECT_EQ(MSG_ReadLong(), -123456789);
  EXPECT_EQ(MSG_ReadFloat(), 3.25f);
  EXPECT_STREQ(MSG_ReadString(), "text");
  EXPECT_EQ(MSG_ReadCoordinate(), -12.375f);
  EXPECT_EQ(MSG_ReadAngle(), -1.40625f);  // byte 255 read as a signed char
  EXPECT_EQ(MSG_ReadAngle(), 90.0f);
  // Every byte written has been consumed, no more and no less.
  EXPECT_EQ(message_read_position, network_message.length);
  EXPECT_EQ(message_bad_read, 0);
}

// Past the end each reader yields -1 in its own unit, so the coordinate gives -1/8 and the angle
// -1 * 360/256; the flag is raised but the position does not move.
TEST_F(MsgRead, EveryReaderPastTheEndGivesMinusOneAndKeepsThePosition) {
  struct Case {
    const char* what;
    int size;  // bytes the reader needs
    std::function<double()> read;
    double past_end;
  } cases[] = {
      {"char", 1, [] { return MSG_ReadChar(); }, -1},
      {"byte", 1, [] { return MSG_ReadByte(); }, -1},
      {"short", 2, [] { return MSG_ReadShort(); }, -1},
      {"long", 4, [] { return MSG_ReadLong(); }, -1},
      {"float", 4, [] { return MSG_ReadFloat(); }, -1},
      {"coordinate", 2, [] { return MSG_ReadCoordinate(); }, -0.125},
      {"angle", 1, [] { return MSG_ReadAngle(); }, -1.40625},
  };
  for (const Case& c : cases) {
    // One byte short of what the reader needs, after a byte already read.
    std::vector<byte> bytes(static_cast<std::size_t>(c.size), 7);
    // Filled with 7s, one byte is read first, leaving exactly one byte fewer than the reader
    // needs.
    Load(bytes);
    ASSERT_EQ(MSG_ReadByte(), 7);
    EXPECT_EQ(c.read(), c.past_end) << c.what;
    EXPECT_EQ(message_bad_read, 1) << c.what;
    EXPECT_EQ(message_read_position, 1) << c.what;
    // What is left can still be read by a smaller reader.
    if (c.size > 1) {
      EXPECT_EQ(MSG_ReadByte(), 7) << c.what;
    }
  }
}

TEST_F(MsgRead, StartReadingClearsTheBadReadFlag) {
  // An empty message makes the very first read fail; MSG_StartReading must reset both the flag and
  // the position.
  Load({});
  EXPECT_EQ(MSG_ReadByte(), -1);
  EXPECT_EQ(message_bad_read, 1);
  MSG_StartReading();
  EXPECT_EQ(message_bad_read, 0);
  EXPECT_EQ(message_read_position, 0);
}

// The position counts the terminator as consumed; running into the end of the message instead
// raises the bad-read flag.
TEST_F(MsgRead, StringsEndAtNulAt255OrAtTheEnd) {
  struct Case {
    std::vector<byte> bytes;
    const char* first;
    int position;  // after the first string
    int bad_read;
  } cases[] = {
      {{'a', 'b', 0, 'c', 0}, "ab", 3, 0},
      {{'a', 'b', 255, 'c'}, "ab", 3, 0},  // 255 reads as -1 and ends the string
      {{'a', 'b'}, "ab", 2, 1},            // the end of the message
      {{0}, "", 1, 0},
      {{}, "", 0, 1},
  };
  for (const Case& c : cases) {
    Load(c.bytes);
    EXPECT_STREQ(MSG_ReadString(), c.first);
    EXPECT_EQ(message_read_position, c.position) << c.first;
    EXPECT_EQ(message_bad_read, c.bad_read) << c.first;
  }
  SZ_Clear(&network_message);
  MSG_WriteString(&network_message, nullptr);  // a null text reads back as the empty text
  MSG_StartReading();
  EXPECT_STREQ(MSG_ReadString(), "");
  EXPECT_EQ(message_read_position, 1);
}

// The reader stops after 2047 characters without consuming anything further, so it ends at
// position 2047 and the next read starts at 'y'.
TEST_F(MsgRead, ALongStringIsCutAt2047CharactersAndTheRestIsTheNextData) {
  std::string text(2047, 'x');
  text += "yz";
  MSG_WriteString(&network_message, text.c_str());
  MSG_StartReading();
  EXPECT_EQ(std::string(MSG_ReadString()), std::string(2047, 'x'));
  EXPECT_EQ(message_read_position, 2047);
  EXPECT_STREQ(MSG_ReadString(), "yz");
  EXPECT_EQ(message_bad_read, 0);
}

TEST(Msg, ByteOrderRoutines) {
  // The swap routines reverse the bytes and sign-extend the result; the keep routines pass values
  // through, cut to their width.
  EXPECT_EQ(COM_SwapShort(0x1234), 0x3412);
  EXPECT_EQ(COM_SwapShort(0x00FF), -256);      // 0xFF00 sign-extended
  EXPECT_EQ(COM_SwapShort(0x7F0080), -32768);  // only the low two bytes count
  EXPECT_EQ(COM_KeepShort(0x18000), -32768);
  EXPECT_EQ(COM_KeepShort(0x7FFF), 0x7FFF);
  EXPECT_EQ(COM_SwapLong(0x12345678), 0x78563412);
  EXPECT_EQ(COM_SwapLong(0x000000FF), static_cast<int>(0xFF000000u));
  EXPECT_EQ(COM_KeepLong(-5), -5);
  const float swapped = COM_SwapFloat(1.0f);  // 0x3F800000 reversed is 0x0000803F
  int bits;
  std::memcpy(&bits, &swapped, sizeof bits);
  EXPECT_EQ(bits, 0x0000803F);
  EXPECT_EQ(COM_SwapFloat(swapped), 1.0f);
  EXPECT_EQ(COM_KeepFloat(-2.5f), -2.5f);

  // Chosen for a little-endian machine, which every target of ours is.
  COM_SelectByteOrder();
  // On a little-endian host the Little pointers keep and the Big pointers swap.
  EXPECT_EQ(COM_LittleShort, &COM_KeepShort);
  EXPECT_EQ(COM_BigShort, &COM_SwapShort);
  EXPECT_EQ(COM_LittleLong, &COM_KeepLong);
  EXPECT_EQ(COM_BigLong, &COM_SwapLong);
  EXPECT_EQ(COM_LittleFloat, &COM_KeepFloat);
  EXPECT_EQ(COM_BigFloat, &COM_SwapFloat);
  const byte file[4] = {0x12, 0x34, 0x56, 0x78};
  int word;
  // The file bytes 12 34 56 78 form 0x78563412 on this host; the little-endian reader keeps that,
  // and the big-endian one reads the bytes in file order as 0x12345678.
  std::memcpy(&word, file, sizeof word);
  EXPECT_EQ(COM_LittleLong(word), 0x78563412);
  EXPECT_EQ(COM_BigLong(word), 0x12345678);
}

}  // namespace

// The one little-endian pair: least significant byte first, any width from 1 to
// 8 bytes, at any address, no sign carried past the width.
TEST(Msg, LittleEndianPair) {
  struct Case {
    int count;
    std::uint64_t value;
    std::vector<byte> bytes;
  };
  // The widths 1, 2, 4 and 8 each set their top byte, so any sign carried past the width would
  // show.
  const Case cases[] = {
      {1, 0xfe, {0xfe}},
      {2, 0x8001, {0x01, 0x80}},
      {4, 0xdeadbeef, {0xef, 0xbe, 0xad, 0xde}},
      {8, 0x0102030405060788ull, {0x88, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // Every byte starts as 0x55, so a stray write before or after the field changes a guard byte.
    byte buffer[10] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    COM_PutLittle(buffer + 1, c.value, c.count);  // an odd address
    EXPECT_EQ(std::vector<byte>(buffer + 1, buffer + 1 + c.count), c.bytes);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(buffer[1 + c.count], 0x55);  // nothing written past the width
    // Reading the field back must return the same unsigned value with no sign extension.
    EXPECT_EQ(COM_GetLittle(buffer + 1, c.count), c.value);
  }
  const byte negative[4] = {0xfe, 0xff, 0xff, 0xff};
  // The fixed-width readers do sign-extend: FE FF FF FF is -2 as a long, its first two bytes are
  // -2 as a short, and 0xfffe read unsigned.
  EXPECT_EQ(COM_ReadLittleLong(negative), -2);
  EXPECT_EQ(COM_ReadLittleShort(negative), -2);
  EXPECT_EQ(COM_ReadLittleUnsignedShort(negative), 0xfffe);
}
