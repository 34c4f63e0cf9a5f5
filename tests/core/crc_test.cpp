// CRC-16: published check values of the CCITT polynomial with initial value 0xFFFF.
#include "core/crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

unsigned short CrcOfText(const char* text) {
  unsigned short crc;
  CRC16_Init(&crc);
  for (const char* p = text; *p; p++) CRC16_ProcessByte(&crc, static_cast<byte>(*p));
  return CRC16_Value(crc);
}

TEST(Crc16, KnownValues) {
  struct {
    const char* text;
    unsigned short crc;
  } const cases[] = {
      {"", 0xffff},  // nothing fed: the register as started
      {"abc", 0x514a},
      {"123456789", 0x29b1},  // the standard check value
      {"A", 0xb915},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CrcOfText(c.text), c.crc) << c.text;
    EXPECT_EQ(CRC16_Block(reinterpret_cast<const byte*>(c.text), static_cast<int>(std::strlen(c.text))),
              c.crc)
        << c.text;
  }
}

TEST(Crc16, HighBytesAndLongRuns) {
  // Bytes with the top bit set must index the table correctly; a long run checks
  // that the register stays within 16 bits.
  byte bytes[1024];
  for (int i = 0; i < 1024; i++) bytes[i] = static_cast<byte>(255 - (i & 255));
  unsigned short crc;
  CRC16_Init(&crc);
  for (byte b : bytes) CRC16_ProcessByte(&crc, b);
  EXPECT_EQ(crc, CRC16_Block(bytes, 1024));
  const byte ff[] = {0xff, 0xff};
  EXPECT_EQ(CRC16_Block(ff, 2), 0x0000);  // 0xFFFF cancels the initial value
}

}  // namespace
