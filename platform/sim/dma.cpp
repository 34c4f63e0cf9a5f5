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
#include "platform/sim/hwdefs.h"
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
  bool cache_flushed;  // the data cache was written back since the last transfer
  int transfers;
};

// At start the controller holds what an earlier program may have left in it: the
// GIF channel in chain mode, the ring buffer on, priority control letting only
// channel 0 through, a channel flag raised. A driver that does not reset it
// fails its first transfer.
dma_controller dmac = {
    {0x00000005, 0, 0, 0x00100000, 0, 0, 0},
    0x00000003, 0x00000004, 0x80010000, 0x00000808, 0x00003FF0, 0x00100000,
    false, 0,
};
std::uintptr_t windows[MAX_WINDOWS + 1];  // host start of each window; [0] unused
int num_windows;

std::uint32_t* ChannelRegister(std::uint32_t address) {
  switch (address) {
    case HW_DN_CHCR: return &dmac.gif.chcr;
    case HW_DN_MADR: return &dmac.gif.madr;
    case HW_DN_QWC: return &dmac.gif.qwc;
    case HW_DN_TADR: return &dmac.gif.tadr;
    case HW_DN_ASR0: return &dmac.gif.asr0;
    case HW_DN_ASR1: return &dmac.gif.asr1;
    case HW_DN_SADR: return &dmac.gif.sadr;
    case HW_D_CTRL: return &dmac.ctrl;
    case HW_D_STAT: return &dmac.stat;
    case HW_D_PCR: return &dmac.pcr;
    case HW_D_SQWC: return &dmac.sqwc;
    case HW_D_RBSR: return &dmac.rbsr;
    case HW_D_RBOR: return &dmac.rbor;
    default: return nullptr;
  }
}

// What the console would refuse or mishandle when STR is set on the GIF channel.
void CheckTransferStart() {
  const dma_channel& ch = dmac.gif;
  if (!Hw_Get(dmac.ctrl, HW_CTRL_DMAE))
    Sim_HardwareFault("DMA: a transfer was started on the GIF channel while DMA is disabled (D_CTRL 0x%x)",
                      dmac.ctrl);
  if (Hw_Get(dmac.ctrl, HW_CTRL_RELE) || Hw_Get(dmac.ctrl, HW_CTRL_MFD) || Hw_Get(dmac.ctrl, HW_CTRL_STS) ||
      Hw_Get(dmac.ctrl, HW_CTRL_STD))
    Sim_HardwareFault("DMA: D_CTRL 0x%x turns on the ring buffer, memory FIFO or stall control, "
                      "which are not modelled", dmac.ctrl);
  if (Hw_Get(dmac.pcr, HW_PCR_PCE) && !(Hw_Get(dmac.pcr, HW_PCR_CDE) >> HW_GIF_CHANNEL & 1))
    Sim_HardwareFault("DMA: D_PCR 0x%x holds the GIF channel back", dmac.pcr);
  if (!dmac.cache_flushed)
    Sim_HardwareFault("DMA: a transfer was started with no data-cache flush since the last one");
  if (Hw_Get(ch.chcr, HW_CHCR_DIR) != 1) Sim_HardwareFault("DMA: the GIF channel only reads from memory");
  if (Hw_Get(ch.chcr, HW_CHCR_MOD) != 0)
    Sim_HardwareFault("DMA: only normal mode is modelled (D2_CHCR 0x%x)", ch.chcr);
  if (Hw_Get(ch.madr, {0, 4})) Sim_HardwareFault("DMA: D2_MADR 0x%08x is not 16-byte aligned", ch.madr);
}

// Moves the channel's quadwords into the GIF, then ends the transfer as the
// hardware does: MADR past the data, QWC 0, STR clear, the channel's flag set.
void RunGifTransfer() {
  CheckTransferStart();
  dmac.cache_flushed = false;
  dma_channel& ch = dmac.gif;
  int count = static_cast<int>(Hw_Get(ch.qwc, HW_QWC_COUNT));
  std::uint32_t address = static_cast<std::uint32_t>(Hw_Get(ch.madr, HW_MADR_ADDR));
  const std::uint8_t* source = Sim_DmaHostPointer(address, static_cast<std::size_t>(count) * HW_QWORD_BYTES);
  std::uint64_t batch[BATCH_QWORDS * 2];
  for (int done = 0; done < count;) {
    int n = count - done < BATCH_QWORDS ? count - done : BATCH_QWORDS;
    std::memcpy(batch, source + static_cast<std::size_t>(done) * HW_QWORD_BYTES,
                static_cast<std::size_t>(n) * HW_QWORD_BYTES);
    Sim_GifReceive(batch, n);
    done += n;
  }
  Sim_GifTransferEnded();
  ch.madr += static_cast<std::uint32_t>(count) * HW_QWORD_BYTES;
  ch.qwc = 0;
  ch.chcr &= ~(std::uint32_t{1} << HW_CHCR_STR.first);
  dmac.stat |= std::uint32_t{1} << (HW_STAT_CIS.first + HW_GIF_CHANNEL);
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
    case HW_D_STAT: {
      // Flags are cleared by writing 1; masks are reversed by writing 1.
      std::uint32_t flags = static_cast<std::uint32_t>(
          Hw_Get(value, HW_STAT_CIS) << HW_STAT_CIS.first | Hw_Get(value, HW_STAT_SIS) << HW_STAT_SIS.first |
          Hw_Get(value, HW_STAT_MEIS) << HW_STAT_MEIS.first | Hw_Get(value, HW_STAT_BEIS) << HW_STAT_BEIS.first);
      std::uint32_t masks = static_cast<std::uint32_t>(
          Hw_Get(value, HW_STAT_CIM) << HW_STAT_CIM.first | Hw_Get(value, HW_STAT_SIM) << HW_STAT_SIM.first |
          Hw_Get(value, HW_STAT_MEIM) << HW_STAT_MEIM.first);
      dmac.stat = (dmac.stat & ~flags) ^ masks;
      break;
    }
    case HW_DN_CHCR:
      dmac.gif.chcr = value;
      if (Hw_Get(value, HW_CHCR_STR)) RunGifTransfer();
      break;
    case HW_DN_QWC: dmac.gif.qwc = static_cast<std::uint32_t>(Hw_Get(value, HW_QWC_COUNT)); break;
    default: {
      std::uint32_t* r = ChannelRegister(address);
      if (r) *r = value;
      break;
    }
  }
}

void Sim_DmaNoteCacheFlush() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  dmac.cache_flushed = true;
}

int Sim_DmaTransferCount() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return dmac.transfers;
}
