// The graphics synthesizer (GS): its privileged registers (reached by address),
// its general registers (written through the GIF with A+D), and the two kernel
// calls that set its video mode and interrupt mask. In the stand-in the GS keeps
// its 4 MiB of local memory, fills sprites clipped by the scissor, takes
// host-to-local image transfers and can show what its read circuit 2 displays.
#pragma once

#include <cstdint>
#include <vector>

// Privileged registers.
constexpr std::uint32_t GS_PMODE = 0x12000000;
constexpr std::uint32_t GS_DISPFB2 = 0x12000090;
constexpr std::uint32_t GS_DISPLAY2 = 0x120000A0;
constexpr std::uint32_t GS_BGCOLOR = 0x120000E0;
constexpr std::uint32_t GS_CSR = 0x12001000;

constexpr std::uint64_t GS_CSR_RESET = 0x200;

// General registers: their numbers in an A+D descriptor.
constexpr int GS_PRIM = 0x00;
constexpr int GS_RGBAQ = 0x01;
constexpr int GS_XYZ2 = 0x05;
constexpr int GS_XYOFFSET_1 = 0x18;
constexpr int GS_SCISSOR_1 = 0x40;
constexpr int GS_FRAME_1 = 0x4C;
constexpr int GS_BITBLTBUF = 0x50;
constexpr int GS_TRXPOS = 0x51;
constexpr int GS_TRXREG = 0x52;
constexpr int GS_TRXDIR = 0x53;
constexpr int GS_NUM_REGISTERS = 0x64;

constexpr int GS_PRIM_SPRITE = 6;
constexpr int GS_PSMCT32 = 0;
constexpr int GS_MEMORY_WORDS = 1024 * 1024;  // 4 MiB of 32-bit words
constexpr int GS_PAGE_WORDS = 2048;           // unit of FBP (FRAME_1, DISPFB2)
constexpr int GS_BLOCK_WORDS = 64;            // unit of DBP (BITBLTBUF)

// Kernel calls.
void SetGsCrt(short interlace, short mode, short field);
std::uint64_t GsPutIMR(std::uint64_t mask);

// Stand-in only: the register accessor's hooks.
bool Sim_GsOwns(std::uint32_t address);
std::uint64_t Sim_GsRead(std::uint32_t address);
void Sim_GsWrite(std::uint32_t address, std::uint64_t value);
// From the GIF: one A+D register write, and image data for the active transfer
// (pairs of 64-bit words, four PSMCT32 pixels a quadword).
void Sim_GsWriteRegister(int reg, std::uint64_t value);
void Sim_GsImageData(const std::uint64_t* qwords, int count);

// Stand-in only: observations for tests and snapshots.
std::uint64_t Sim_GsRegister(int reg);  // last value written to a general register
int Sim_GsCrtMode();                    // the mode of the last SetGsCrt, -1 before
std::uint64_t Sim_GsInterruptMask();
// Registers and local memory cleared, no video mode set, as at the program's start
// (tests that run the program again in one process).
void Sim_ResetGs();
// One PSMCT32 pixel of local memory in a buffer at page `fbp`, `fbw` x 64 wide.
std::uint32_t Sim_GsPixel(int fbp, int fbw, int x, int y);
void Sim_GsSetPixel(int fbp, int fbw, int x, int y, std::uint32_t value);
// The picture that read circuit 2 shows (DISPFB2, DISPLAY2), one PSMCT32 value
// per pixel, row by row; the background colour when the circuit is off.
void Sim_GsDisplayedImage(std::vector<std::uint32_t>& pixels, int& width, int& height);
