// The GIF, the GS's input on path 3: GIF tags and the data that follows them.
// Tags are built with the helpers below; the stand-in's model takes PACKED loops
// of A+D register descriptors (and NOP) and IMAGE data, which goes to the GS's
// host-to-local transfer.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::uint64_t GIF_FLG_PACKED = 0;
constexpr std::uint64_t GIF_FLG_REGLIST = 1;
constexpr std::uint64_t GIF_FLG_IMAGE = 2;

// Register descriptors of PACKED mode.
constexpr std::uint64_t GIF_REG_AD = 0xE;  // data in bits 0-63, register in 64-71
constexpr std::uint64_t GIF_REG_NOP = 0xF;

constexpr int GIF_MAX_NLOOP = 0x7FFF;

// The tag's low word: NLOOP in bits 0-14, EOP bit 15, PRE bit 46, PRIM bits
// 47-57, FLG bits 58-59, NREG bits 60-63 (0 means 16).
constexpr std::uint64_t GIF_TagLow(std::uint64_t nloop, std::uint64_t eop, std::uint64_t pre,
                                   std::uint64_t prim, std::uint64_t flg, std::uint64_t nreg) {
  return (nloop & 0x7FFF) | (eop & 1) << 15 | (pre & 1) << 46 | (prim & 0x7FF) << 47 | (flg & 3) << 58 |
         (nreg & 0xF) << 60;
}

// Stand-in only: quadwords arriving from the GIF's DMA channel, as pairs of
// 64-bit words (low, high).
void Sim_GifReceive(const std::uint64_t* qwords, int count);
// The DMA transfer feeding the GIF has ended.
void Sim_GifTransferEnded();
// Stand-in only, for tests: while on, every tag and PACKED quadword the GIF
// reads is kept, as (low, high) word pairs; IMAGE data is left out. Turning it
// on empties the record.
void Sim_GifCapture(bool on);
std::vector<std::uint64_t> Sim_GifCaptured();
// Waiting for a tag, no packet open, not capturing, as at the program's start
// (tests that run the program again in one process).
void Sim_ResetGif();
