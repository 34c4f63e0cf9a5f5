// The stand-in's DMA controller: the GIF channel in normal mode from memory, and
// the bus addresses that stand for host memory.
//
// A 32-bit bus address cannot hold a host pointer, so the stand-in hands out
// addresses in windows: each window maps 256 MiB of bus addresses (its number in
// the top four bits) onto host memory from the page of the first pointer that
// opened it. A
// pointer within 128 MiB after a window's start uses that window, so a whole
// frame or packet array, and an address advanced through it, stays in one window.
// With 4-byte pointers the address is the pointer itself, as on the console.
#include "platform/sim/dma.h"

#include <cstring>

#include "platform/sim/gif.h"
#include "platform/sim/lock.h"
#include "platform/sim/registers.h"

namespace {

constexpr int MAX_WINDOWS = 15;  // window numbers 1-15; bus addresses below 0x10000000 stay unused
constexpr std::uintptr_t WINDOW_SIZE = std::uintptr_t{1} << 28;
constexpr std::uintptr_t WINDOW_REACH = WINDOW_SIZE / 2;  // where a pointer opens a new window
constexpr int BATCH_QWORDS = 256;

struct dma_channel {
  std::uint32_t chcr, madr, qwc, tadr, asr0, asr1, sadr;
};

struct dma_controller {
  dma_channel gif;
  std::uint32_t ctrl, stat, pcr, sqwc, rbsr, rbor;
  bool pending;  // STR was set while transfers were disabled
  int transfers;
};

dma_controller dmac;
std::uintptr_t windows[MAX_WINDOWS + 1];  // host start of each window; [0] unused
int num_windows;

std::uint32_t* ChannelRegister(std::uint32_t address) {
  switch (address) {
    case D2_CHCR: return &dmac.gif.chcr;
    case D2_MADR: return &dmac.gif.madr;
    case D2_QWC: return &dmac.gif.qwc;
    case D2_TADR: return &dmac.gif.tadr;
    case D2_ASR0: return &dmac.gif.asr0;
    case D2_ASR1: return &dmac.gif.asr1;
    case D2_SADR: return &dmac.gif.sadr;
    case D_CTRL: return &dmac.ctrl;
    case D_STAT: return &dmac.stat;
    case D_PCR: return &dmac.pcr;
    case D_SQWC: return &dmac.sqwc;
    case D_RBSR: return &dmac.rbsr;
    case D_RBOR: return &dmac.rbor;
    default: return nullptr;
  }
}

// Moves the channel's quadwords into the GIF, then ends the transfer as the
// hardware does: MADR past the data, QWC 0, STR clear, the channel's flag set.
void RunGifTransfer() {
  dma_channel& ch = dmac.gif;
  if (!(ch.chcr & CHCR_DIR)) Sim_HardwareFault("DMA: the GIF channel only reads from memory");
  if (ch.chcr & CHCR_MOD_MASK) Sim_HardwareFault("DMA: only normal mode is modelled (D2_CHCR 0x%x)", ch.chcr);
  if (ch.madr & 15) Sim_HardwareFault("DMA: D2_MADR 0x%08x is not 16-byte aligned", ch.madr);
  int count = static_cast<int>(ch.qwc & 0xFFFF);
  const std::uint8_t* source =
      Sim_DmaHostPointer(ch.madr, static_cast<std::size_t>(count) * DMA_QWORD_BYTES);
  std::uint64_t batch[BATCH_QWORDS * 2];
  for (int done = 0; done < count;) {
    int n = count - done < BATCH_QWORDS ? count - done : BATCH_QWORDS;
    std::memcpy(batch, source + static_cast<std::size_t>(done) * DMA_QWORD_BYTES,
                static_cast<std::size_t>(n) * DMA_QWORD_BYTES);
    Sim_GifReceive(batch, n);
    done += n;
  }
  ch.madr += static_cast<std::uint32_t>(count) * DMA_QWORD_BYTES;
  ch.qwc = 0;
  ch.chcr &= ~CHCR_STR;
  dmac.stat |= D_STAT_CIS2;
  dmac.pending = false;
  dmac.transfers++;
}

}  // namespace

std::uint32_t DMA_BusAddress(const void* p) {
  std::uintptr_t host = reinterpret_cast<std::uintptr_t>(p);
  if constexpr (sizeof(void*) == 4) {
    return static_cast<std::uint32_t>(host);
  } else {
    std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
    for (int i = 1; i <= num_windows; i++) {
      if (host >= windows[i] && host - windows[i] < WINDOW_REACH)
        return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(i) << 28 | (host - windows[i]));
    }
    if (num_windows == MAX_WINDOWS) Sim_HardwareFault("DMA: too many separate memory areas");
    // Windows start on a page, so that an address keeps the pointer's alignment.
    windows[++num_windows] = host & ~std::uintptr_t{0xFFF};
    return static_cast<std::uint32_t>(static_cast<std::uintptr_t>(num_windows) << 28 |
                                      (host - windows[num_windows]));
  }
}

const std::uint8_t* Sim_DmaHostPointer(std::uint32_t address, std::size_t length) {
  if constexpr (sizeof(void*) == 4) {
    (void)length;
    return reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
  } else {
    std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
    int window = static_cast<int>(address >> 28);
    std::uintptr_t offset = address & (WINDOW_SIZE - 1);
    if (window < 1 || window > num_windows || offset + length > WINDOW_SIZE)
      Sim_HardwareFault("DMA: bus address 0x%08x was never handed out", address);
    return reinterpret_cast<const std::uint8_t*>(windows[window] + offset);
  }
}

bool Sim_DmaOwns(std::uint32_t address) { return ChannelRegister(address) != nullptr; }

std::uint64_t Sim_DmaRead(std::uint32_t address) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  std::uint32_t* r = ChannelRegister(address);
  return r ? *r : 0;
}

void Sim_DmaWrite(std::uint32_t address, std::uint64_t wide) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  std::uint32_t value = static_cast<std::uint32_t>(wide);
  switch (address) {
    case D_STAT:
      // Status bits (0-15) are cleared by writing 1; mask bits (16-31) toggle.
      dmac.stat = (dmac.stat & ~(value & 0xFFFF)) ^ (value & 0xFFFF0000);
      break;
    case D_CTRL:
      dmac.ctrl = value;
      if ((value & D_CTRL_DMAE) && dmac.pending) RunGifTransfer();
      break;
    case D2_CHCR:
      dmac.gif.chcr = value;
      if (value & CHCR_STR) {
        dmac.pending = true;
        if (dmac.ctrl & D_CTRL_DMAE) RunGifTransfer();
      } else {
        dmac.pending = false;
      }
      break;
    case D2_QWC: dmac.gif.qwc = value & 0xFFFF; break;
    default: {
      std::uint32_t* r = ChannelRegister(address);
      if (r) *r = value;
      break;
    }
  }
}

int Sim_DmaTransferCount() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return dmac.transfers;
}
