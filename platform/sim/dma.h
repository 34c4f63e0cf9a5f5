// The main processor's DMA controller as the display driver uses it: the GIF
// channel's registers (D2_*) and the controller's common registers (D_*). In the
// stand-in, writing D2_CHCR with STR set starts a transfer of D2_QWC quadwords
// from D2_MADR that takes time: the channel stays busy (STR set) for one read of
// D2_CHCR or D_STAT per 1024 quadwords, at least one, and then moves the data
// through the GIF model into the GS model and clears STR. Only the normal
// (non-chain) mode from memory is modelled. A transfer the console would not
// carry out as the engine means it (DMA disabled, the controller not reset, no
// data-cache flush before it) stops the run with a "Sim:" fault, and so does a
// driver that does not wait for the end: a write to the channel or controller
// (D_STAT aside) while it is busy, or a change to the memory it reads. A channel
// still busy after many more reads than the longest transfer takes stops the run
// too, where the console would hang in the driver's wait.
#pragma once

#include <cstddef>
#include <cstdint>

// Channel 2: the GIF.
constexpr std::uint32_t D2_CHCR = 0x1000A000;
constexpr std::uint32_t D2_MADR = 0x1000A010;
constexpr std::uint32_t D2_QWC = 0x1000A020;
constexpr std::uint32_t D2_TADR = 0x1000A030;
constexpr std::uint32_t D2_ASR0 = 0x1000A040;
constexpr std::uint32_t D2_ASR1 = 0x1000A050;
constexpr std::uint32_t D2_SADR = 0x1000A080;

// The controller.
constexpr std::uint32_t D_CTRL = 0x1000E000;
constexpr std::uint32_t D_STAT = 0x1000E010;
constexpr std::uint32_t D_PCR = 0x1000E020;
constexpr std::uint32_t D_SQWC = 0x1000E030;
constexpr std::uint32_t D_RBSR = 0x1000E040;
constexpr std::uint32_t D_RBOR = 0x1000E050;

// D2_CHCR bits.
constexpr std::uint32_t CHCR_DIR = 0x001;       // 1: from memory
constexpr std::uint32_t CHCR_MOD_MASK = 0x00C;  // 0: normal, 1: chain, 2: interleave
constexpr std::uint32_t CHCR_STR = 0x100;       // start; cleared when the transfer ends

constexpr std::uint32_t D_CTRL_DMAE = 0x001;  // transfers enabled
constexpr std::uint32_t D_STAT_CIS2 = 0x004;  // channel 2 finished; writing 1 clears it
constexpr int DMA_QWORD_BYTES = 16;

// The address the DMA controller reads main memory at `p` from. On the console
// this is the pointer itself; the stand-in hands out 32-bit addresses for host
// memory and maps them back when a transfer runs.
std::uint32_t DMA_BusAddress(const void* p);

// Stand-in only: the register accessor's hooks.
bool Sim_DmaOwns(std::uint32_t address);
std::uint64_t Sim_DmaRead(std::uint32_t address);
void Sim_DmaWrite(std::uint32_t address, std::uint64_t value);
// Host memory behind a bus address, `length` bytes long; a range that was never
// handed out by DMA_BusAddress is a fault of the program.
const std::uint8_t* Sim_DmaHostPointer(std::uint32_t address, std::size_t length);
// The kernel's FlushCache wrote the data cache back: the next transfer may start.
void Sim_DmaNoteCacheFlush();
// Transfers run to their end since the program started.
int Sim_DmaTransferCount();
// A transfer has started and not ended yet.
bool Sim_DmaBusy();
// Tests only: from now on a started transfer never ends (STR stays set), as on a
// console whose GIF has stopped taking data.
void Sim_SetDmaNeverEnds(bool never);
// The controller as at the program's start (what an earlier program left in it),
// no transfer running or counted and no bus addresses handed out (tests that run
// the program again in one process).
void Sim_ResetDma();
