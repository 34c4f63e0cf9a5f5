// CRC-16 of the CCITT polynomial 0x1021 (initial value 0xFFFF, most significant bit
// first, no final XOR), used to check the game program file.
#pragma once

#include "core/defs.h"

constexpr unsigned short CRC_INIT_VALUE = 0xffff;

void CRC16_Init(unsigned short* crc);
void CRC16_ProcessByte(unsigned short* crc, byte data);
// The value of a finished CRC: the register itself.
unsigned short CRC16_Value(unsigned short crc);
// The CRC of a whole block, for convenience.
unsigned short CRC16_Block(const byte* data, int count);
