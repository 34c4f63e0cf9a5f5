// Wire encoding: the value writers, the readers of the network message with their
// bad-read rule, and the byte-order conversions.
#include "core/msg.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/maths.h"

// Writers append little-endian values to any sizebuf through SZ_GetSpace; readers take values only
// from network_message, starting at message_read_position, which MSG_StartReading resets along
// with the bad-read flag before each message. Every reader goes through ReadLittle, so an overrun
// sets message_bad_read, returns -1 and leaves the position unchanged. The byte-order pointers
// start with the compile-time std::endian choice, and COM_SelectByteOrder may overwrite all six at
// run time.
sizebuf network_message;
int message_read_position;
int message_bad_read;

namespace {

// Holds the result of MSG_ReadString; callers must copy the text before the next string read.
char message_string[MESSAGE_STRING_SIZE];

// The little-endian bytes of the low count bytes of value.
void WriteLittle(sizebuf* buffer, std::uint32_t value, int count) {
  // Only the low count bytes are kept, so a byte write of 300 stores 44.
  COM_PutLittle(SZ_GetSpace(buffer, count), value, count);
}

// Takes count little-endian bytes from the network message into value; false,
// with the bad-read flag set and the position kept, when fewer remain.
bool ReadLittle(int count, std::uint32_t* value) {
  // Compares the remaining bytes with count: with length 10 and position 9, a two-byte read finds
  // 1 < 2 and fails.
  if (network_message.length - message_read_position < count) {
    message_bad_read = 1;
    return false;
  }
  *value = static_cast<std::uint32_t>(COM_GetLittle(network_message.data + message_read_position, count));
  message_read_position += count;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writers

void MSG_WriteChar(sizebuf* buffer, int value) { WriteLittle(buffer, static_cast<std::uint32_t>(value), 1); }

void MSG_WriteByte(sizebuf* buffer, int value) { WriteLittle(buffer, static_cast<std::uint32_t>(value), 1); }

void MSG_WriteShort(sizebuf* buffer, int value) { WriteLittle(buffer, static_cast<std::uint32_t>(value), 2); }

void MSG_WriteLong(sizebuf* buffer, int value) { WriteLittle(buffer, static_cast<std::uint32_t>(value), 4); }

void MSG_WriteFloat(sizebuf* buffer, float value) {
  WriteLittle(buffer, std::bit_cast<std::uint32_t>(value), 4);
}

void MSG_WriteString(sizebuf* buffer, const char* text) {
  if (text == nullptr) {
    SZ_AppendBytes(buffer, "", 1);
    return;
  }
  SZ_AppendBytes(buffer, text, static_cast<int>(std::strlen(text)) + 1);
}

// Eighths of a unit: 1.5 is sent as 12 and read back as 12 * 0.125.
void MSG_WriteCoordinate(sizebuf* buffer, float value) {
  // Eighths of a unit; out-of-range values saturate before the low 16 bits are kept.
  MSG_WriteShort(buffer, SaturateToInt(static_cast<double>(value) * 8));
}

void MSG_WriteAngle(sizebuf* buffer, float degrees) {
  // Whole degrees first, then 256 steps a turn; wide arithmetic keeps huge angles defined.
  const long long whole = SaturateToInt(degrees);
  // Example: 90 gives 23040 / 360 = 64; -90 gives -64, which the mask turns into 192.
  MSG_WriteByte(buffer, static_cast<int>((whole * 256 / 360) & 255));
}

// ---------------------------------------------------------------------------
// Readers

void MSG_StartReading() {
  message_read_position = 0;
  message_bad_read = 0;
}

int MSG_ReadChar() {
  std::uint32_t v;
  if (!ReadLittle(1, &v)) return -1;
  // Sign-extends, so a byte of 255 reads as -1, the same value as the overrun result.
  return static_cast<std::int8_t>(v);
}

int MSG_ReadByte() {
  std::uint32_t v;
  if (!ReadLittle(1, &v)) return -1;
  return static_cast<int>(v);
}

int MSG_ReadShort() {
  std::uint32_t v;
  if (!ReadLittle(2, &v)) return -1;
  // A stored 0xFFFF reads as -1.
  return static_cast<std::int16_t>(v);
}

int MSG_ReadLong() {
  std::uint32_t v;
  if (!ReadLittle(4, &v)) return -1;
  return static_cast<std::int32_t>(v);
}

float MSG_ReadFloat() {
  std::uint32_t v;
  if (!ReadLittle(4, &v)) return -1.0f;
  float value;
  // The four bytes read are reinterpreted as a float's bit pattern, not converted.
  std::memcpy(&value, &v, sizeof value);
  return value;
}

const char* MSG_ReadString() {
  int stored = 0;
  do {
    const int c = MSG_ReadChar();
    if (c == -1 || c == 0) break;  // end of message, a byte of 255, or the NUL
    message_string[stored++] = static_cast<char>(c);
  } while (stored < MESSAGE_STRING_SIZE - 1);
  message_string[stored] = 0;
  return message_string;
}

float MSG_ReadCoordinate() { return static_cast<float>(MSG_ReadShort() * 0.125); }

// 1.40625 is 360 / 256; a byte of 192 reads as -64, giving -90 degrees.
float MSG_ReadAngle() { return static_cast<float>(MSG_ReadChar() * 1.40625); }

// ---------------------------------------------------------------------------
// Byte order

int COM_KeepShort(int value) { return static_cast<std::int16_t>(value); }

int COM_SwapShort(int value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  // Example: 0x1234 becomes 0x3412, and the result is sign-extended from 16 bits.
  return static_cast<std::int16_t>(((v & 0xFF) << 8) | ((v >> 8) & 0xFF));
}

int COM_KeepLong(int value) { return value; }

int COM_SwapLong(int value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  // Example: 0x11223344 becomes 0x44332211.
  return static_cast<std::int32_t>((v << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24));
}

float COM_KeepFloat(float value) { return value; }

float COM_SwapFloat(float value) {
  int bits;
  // The bits go through memcpy so the float is reinterpreted, not converted.
  std::memcpy(&bits, &value, sizeof bits);
  bits = COM_SwapLong(bits);
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

namespace {
constexpr bool BUILT_LITTLE = std::endian::native == std::endian::little;
}

// The initial choice comes from the compile-time byte order and holds until COM_SelectByteOrder
// runs.
int (*COM_LittleShort)(int) = BUILT_LITTLE ? COM_KeepShort : COM_SwapShort;
int (*COM_BigShort)(int) = BUILT_LITTLE ? COM_SwapShort : COM_KeepShort;
int (*COM_LittleLong)(int) = BUILT_LITTLE ? COM_KeepLong : COM_SwapLong;
int (*COM_BigLong)(int) = BUILT_LITTLE ? COM_SwapLong : COM_KeepLong;
float (*COM_LittleFloat)(float) = BUILT_LITTLE ? COM_KeepFloat : COM_SwapFloat;
float (*COM_BigFloat)(float) = BUILT_LITTLE ? COM_SwapFloat : COM_KeepFloat;

void COM_SelectByteOrder() {
  const byte order[2] = {1, 0};
  std::int16_t probe;
  std::memcpy(&probe, order, sizeof probe);
  const bool little = probe == 1;
  COM_LittleShort = little ? COM_KeepShort : COM_SwapShort;
  COM_BigShort = little ? COM_SwapShort : COM_KeepShort;
  COM_LittleLong = little ? COM_KeepLong : COM_SwapLong;
  COM_BigLong = little ? COM_SwapLong : COM_KeepLong;
  COM_LittleFloat = little ? COM_KeepFloat : COM_SwapFloat;
  COM_BigFloat = little ? COM_SwapFloat : COM_KeepFloat;
}
