// CRC-16 of the CCITT polynomial 0x1021, table-driven, most significant bit first.
#include "core/crc.h"

#include <array>

namespace {

constexpr unsigned short CRC_POLYNOMIAL = 0x1021;

// Each entry is the register after byte i has been shifted through all eight polynomial steps, so
// a whole byte costs one table look-up instead of eight bit steps.
constexpr std::array<unsigned short, 256> MakeCrcTable() {
  std::array<unsigned short, 256> table{};
  for (unsigned i = 0; i < 256; i++) {
    unsigned value = i << 8;
    for (int bit = 0; bit < 8; bit++) value = (value & 0x8000) ? (value << 1) ^ CRC_POLYNOMIAL : value << 1;
    table[i] = static_cast<unsigned short>(value & 0xffff);
  }
  return table;
}

constexpr std::array<unsigned short, 256> crc_table = MakeCrcTable();
static_assert(crc_table[1] == 0x1021 && crc_table[255] == 0x1ef0);

}  // namespace

void CRC16_Init(unsigned short* crc) { *crc = CRC_INIT_VALUE; }

void CRC16_ProcessByte(unsigned short* crc, byte data) {
  unsigned value = *crc;
  // The register's top byte XORed with the data byte picks the entry; the register moves up eight
  // bits and the entry folds in the bits that left it, and the mask keeps sixteen.
  value = (value << 8) ^ crc_table[((value >> 8) ^ data) & 0xff];
  *crc = static_cast<unsigned short>(value & 0xffff);
}

unsigned short CRC16_Value(unsigned short crc) { return crc; }

// With a count of zero or less no byte is processed and the result is CRC_INIT_VALUE.
unsigned short CRC16_Block(const byte* data, int count) {
  unsigned short crc;
  CRC16_Init(&crc);
  for (int i = 0; i < count; i++) CRC16_ProcessByte(&crc, data[i]);
  return crc;
}
