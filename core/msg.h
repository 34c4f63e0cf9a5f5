// Wire encoding: the writers that append values to a message buffer, the readers
// that take them from the network message, and the byte-order conversions that
// every reader of file data uses. All multi-byte values are little-endian.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/defs.h"
#include "core/sizebuf.h"

constexpr int NETWORK_MESSAGE_SIZE = 8192;  // capacity of network_message
constexpr int MESSAGE_STRING_SIZE = 2048;   // the string reader's buffer, NUL included

// The one buffer into which every network or demo read places its message (its
// storage is allocated by the network layer at start-up), and the reader state.
extern sizebuf network_message;
extern int message_read_position;  // index of the next byte to read
extern int message_bad_read;       // set when a read would pass the message's length

// Writers: each appends through SZ_GetSpace.
void MSG_WriteChar(sizebuf* buffer, int value);   // low 8 bits
void MSG_WriteByte(sizebuf* buffer, int value);   // low 8 bits
void MSG_WriteShort(sizebuf* buffer, int value);  // low 16 bits
void MSG_WriteLong(sizebuf* buffer, int value);
void MSG_WriteFloat(sizebuf* buffer, float value);
void MSG_WriteString(sizebuf* buffer, const char* text);  // a null text writes a lone NUL
void MSG_WriteCoordinate(sizebuf* buffer, float value);   // short of (int)(value * 8)
void MSG_WriteAngle(sizebuf* buffer, float degrees);      // byte of (int)degrees * 256 / 360

// Readers of network_message. Past the end each one returns -1 (the float reader
// -1.0), sets message_bad_read and leaves the position where it was.
void MSG_StartReading();
int MSG_ReadChar();   // -128 to 127
int MSG_ReadByte();   // 0 to 255
int MSG_ReadShort();  // -32768 to 32767
int MSG_ReadLong();
float MSG_ReadFloat();
// Up to 2047 characters, ended by a NUL, a byte of 255 or the end of the message;
// the text lives in one static buffer overwritten by the next call.
const char* MSG_ReadString();
float MSG_ReadCoordinate();  // short * 0.125
float MSG_ReadAngle();       // signed char * 1.40625

// Byte order. The keep forms are identities (the short one sign-extends the low 16
// bits); the swap forms reverse the bytes.
int COM_KeepShort(int value);
int COM_SwapShort(int value);
int COM_KeepLong(int value);
int COM_SwapLong(int value);
float COM_KeepFloat(float value);
float COM_SwapFloat(float value);

// Conversions between little- or big-endian file order and the machine's order.
// They start out right for the machine the engine was built for; COM_Init chooses
// them again at run time through COM_SelectByteOrder.
extern int (*COM_LittleShort)(int value);
extern int (*COM_BigShort)(int value);
extern int (*COM_LittleLong)(int value);
extern int (*COM_BigLong)(int value);
extern float (*COM_LittleFloat)(float value);
extern float (*COM_BigFloat)(float value);

// The engine's one little-endian pair: the value of count bytes (1 to 8) stored
// least significant first at any address, and its writer. Files, recordings and
// the wire all go through these.
inline uint64_t COM_GetLittle(const byte* p, int count) {
  uint64_t value = 0;
  for (int i = 0; i < count; i++) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}
inline void COM_PutLittle(byte* p, uint64_t value, int count) {
  for (int i = 0; i < count; i++) p[i] = static_cast<byte>(value >> (8 * i));
}

// Little-endian values read from a file image, by their types.
inline int32_t COM_ReadLittleLong(const byte* p) { return static_cast<int32_t>(COM_GetLittle(p, 4)); }
inline uint32_t COM_ReadLittleUnsigned(const byte* p) { return static_cast<uint32_t>(COM_GetLittle(p, 4)); }
inline int COM_ReadLittleShort(const byte* p) { return static_cast<int16_t>(COM_GetLittle(p, 2)); }
inline int COM_ReadLittleUnsignedShort(const byte* p) { return static_cast<int>(COM_GetLittle(p, 2)); }
inline float COM_ReadLittleFloat(const byte* p) { return std::bit_cast<float>(COM_ReadLittleUnsigned(p)); }

// A 32-bit word already in the machine's order (a converted picture header), at
// any address.
inline int32_t COM_ReadHostLong(const byte* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// Reads the bytes 1, 0 as one 16-bit value: 1 means a little-endian machine, whose
// little forms are the keep forms and big forms the swap forms; else the reverse.
void COM_SelectByteOrder();
