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
#include <vector>

#include "platform/sim/gif.h"
#include "platform/sim/hwdefs.h"
#include "platform/sim/lock.h"
#include "platform/sim/registers.h"

namespace {

constexpr int MAX_WINDOWS = 15;  // window numbers 1-15; bus addresses below 0x10000000 stay unused
constexpr std::uintptr_t WINDOW_SIZE = std::uintptr_t{1} << 28;
constexpr std::uintptr_t WINDOW_REACH = WINDOW_SIZE / 2;  // where a pointer opens a new window
constexpr int BATCH_QWORDS = 256;

// A transfer takes time: the channel stays busy for one poll of D2_CHCR or D_STAT
// per POLL_QWORDS quadwords (and at least one), and the data reaches the GIF
// when the last of them has gone. Until then the memory it reads is the
// channel's: the stand-in keeps a copy from the start and faults a change.
constexpr int POLL_QWORDS = 1024;

// The longest transfer (QWC 0xFFFF) ends within 64 polls. A channel that still
// shows STR after many more never ends: the console would hang in the driver's
// wait for it, and the stand-in stops instead, so that a run or a test fails at
// once. Reads of D2_CHCR and D_STAT count, from the last write of D2_CHCR.
constexpr int STALLED_POLLS = 4096;
static_assert(STALLED_POLLS > 1 + 0xFFFF / POLL_QWORDS);

struct dma_channel {
  std::uint32_t chcr, madr, qwc, tadr, asr0, asr1, sadr;
};

// The transfer the GIF channel is carrying out.
struct dma_running {
  bool busy;
  int polls_left;                  // polls until the channel is done
  std::uint32_t address;           // bus address of its data
  int count;                       // quadwords
  std::vector<std::uint8_t> data;  // the data as it was when the transfer started
};

struct dma_controller {
  dma_channel gif;
  std::uint32_t ctrl, stat, pcr, sqwc, rbsr, rbor;
  bool cache_flushed;  // the data cache was written back since the last transfer
  int transfers;
  int polls_started;  // reads in a row that found STR still set
  bool never_end;     // Sim_SetDmaNeverEnds
};

// At start the controller holds what an earlier program may have left in it: the
// GIF channel in chain mode, the ring buffer on, priority control letting only
// channel 0 through, a channel flag raised. A driver that does not reset it
// fails its first transfer.
constexpr dma_controller DMAC_AT_START = {
    {0x00000005, 0, 0, 0x00100000, 0, 0, 0},
    0x00000003,
    0x00000004,
    0x80010000,
    0x00000808,
    0x00003FF0,
    0x00100000,
    false,
    0,
    0,
    false,
};
dma_controller dmac = DMAC_AT_START;
dma_running running;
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
    Sim_HardwareFault(
        "DMA: D_CTRL 0x%x turns on the ring buffer, memory FIFO or stall control, "
        "which are not modelled",
        dmac.ctrl);
  if (Hw_Get(dmac.pcr, HW_PCR_PCE) && !(Hw_Get(dmac.pcr, HW_PCR_CDE) >> HW_GIF_CHANNEL & 1))
    Sim_HardwareFault("DMA: D_PCR 0x%x holds the GIF channel back", dmac.pcr);
  if (!dmac.cache_flushed)
    Sim_HardwareFault("DMA: a transfer was started with no data-cache flush since the last one");
  if (Hw_Get(ch.chcr, HW_CHCR_DIR) != 1) Sim_HardwareFault("DMA: the GIF channel only reads from memory");
  if (Hw_Get(ch.chcr, HW_CHCR_MOD) != 0)
    Sim_HardwareFault("DMA: only normal mode is modelled (D2_CHCR 0x%x)", ch.chcr);
  if (Hw_Get(ch.madr, {0, 4})) Sim_HardwareFault("DMA: D2_MADR 0x%08x is not 16-byte aligned", ch.madr);
}

// The memory a running transfer reads must stay as it was until the transfer ends.
void CheckRunningData() {
  if (!running.busy) return;
  const std::uint8_t* source = Sim_DmaHostPointer(running.address, running.data.size());
  if (std::memcmp(source, running.data.data(), running.data.size()) != 0)
    Sim_HardwareFault(
        "DMA: the memory of the GIF transfer still running (%d quadwords at 0x%08x) was changed",
        running.count, running.address);
}

// Takes the channel's quadwords at the start; the GIF gets them when the
// transfer ends.
void StartGifTransfer() {
  CheckTransferStart();
  dmac.cache_flushed = false;
  const dma_channel& ch = dmac.gif;
  running.count = static_cast<int>(Hw_Get(ch.qwc, HW_QWC_COUNT));
  running.address = static_cast<std::uint32_t>(Hw_Get(ch.madr, HW_MADR_ADDR));
  std::size_t bytes = static_cast<std::size_t>(running.count) * HW_QWORD_BYTES;
  const std::uint8_t* source = Sim_DmaHostPointer(running.address, bytes);
  running.data.assign(source, source + bytes);
  running.polls_left = 1 + running.count / POLL_QWORDS;
  running.busy = true;
}

// Moves the quadwords into the GIF, then ends the transfer as the hardware does:
// MADR past the data, QWC 0, STR clear, the channel's flag set.
void EndGifTransfer() {
  CheckRunningData();
  running.busy = false;
  std::uint64_t batch[BATCH_QWORDS * 2];
  for (int done = 0; done < running.count;) {
    int n = running.count - done < BATCH_QWORDS ? running.count - done : BATCH_QWORDS;
    std::memcpy(batch, running.data.data() + static_cast<std::size_t>(done) * HW_QWORD_BYTES,
                static_cast<std::size_t>(n) * HW_QWORD_BYTES);
    Sim_GifReceive(batch, n);
    done += n;
  }
  Sim_GifTransferEnded();
  dma_channel& ch = dmac.gif;
  ch.madr += static_cast<std::uint32_t>(running.count) * HW_QWORD_BYTES;
  ch.qwc = 0;
  ch.chcr &= ~(std::uint32_t{1} << HW_CHCR_STR.first);
  dmac.stat |= std::uint32_t{1} << (HW_STAT_CIS.first + HW_GIF_CHANNEL);
  dmac.transfers++;
}

// A read of D2_CHCR or D_STAT while the channel is busy: the transfer moves on.
// The read gives the registers as they were before it.
void Poll() {
  if (Hw_Get(dmac.gif.chcr, HW_CHCR_STR)) {
    if (++dmac.polls_started > STALLED_POLLS)
      Sim_HardwareFault(
          "DMA: the GIF channel never ended its transfer: D2_CHCR 0x%x still has STR set after %d reads",
          dmac.gif.chcr, STALLED_POLLS);
  } else {
    dmac.polls_started = 0;
  }
  if (running.busy && !dmac.never_end && --running.polls_left == 0) EndGifTransfer();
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
  std::uint32_t value = r ? *r : 0;
  if (address == HW_DN_CHCR || address == HW_D_STAT) Poll();
  return value;
}

void Sim_DmaWrite(std::uint32_t address, std::uint64_t wide) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  std::uint32_t value = static_cast<std::uint32_t>(wide);
  // While the channel runs, only D_STAT's flags and masks may be written.
  CheckRunningData();
  if (running.busy && address == HW_DN_CHCR && Hw_Get(value, HW_CHCR_STR))
    Sim_HardwareFault("DMA: a transfer was started on the GIF channel while the last one is still running");
  if (running.busy && address != HW_D_STAT)
    Sim_HardwareFault("DMA: %s was written while a GIF transfer is still running", Sim_RegisterName(address));
  switch (address) {
    case HW_D_STAT: {
      // Flags are cleared by writing 1; masks are reversed by writing 1.
      std::uint32_t flags = static_cast<std::uint32_t>(Hw_Get(value, HW_STAT_CIS) << HW_STAT_CIS.first |
                                                       Hw_Get(value, HW_STAT_SIS) << HW_STAT_SIS.first |
                                                       Hw_Get(value, HW_STAT_MEIS) << HW_STAT_MEIS.first |
                                                       Hw_Get(value, HW_STAT_BEIS) << HW_STAT_BEIS.first);
      std::uint32_t masks = static_cast<std::uint32_t>(Hw_Get(value, HW_STAT_CIM) << HW_STAT_CIM.first |
                                                       Hw_Get(value, HW_STAT_SIM) << HW_STAT_SIM.first |
                                                       Hw_Get(value, HW_STAT_MEIM) << HW_STAT_MEIM.first);
      dmac.stat = (dmac.stat & ~flags) ^ masks;
      break;
    }
    case HW_DN_CHCR:
      dmac.gif.chcr = value;
      dmac.polls_started = 0;
      if (Hw_Get(value, HW_CHCR_STR)) StartGifTransfer();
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
  CheckRunningData();
  dmac.cache_flushed = true;
}

bool Sim_DmaBusy() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return running.busy;
}

void Sim_SetDmaNeverEnds(bool never) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  dmac.never_end = never;
}

int Sim_DmaTransferCount() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return dmac.transfers;
}

void Sim_ResetDma() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  dmac = DMAC_AT_START;
  running = dma_running{};
  for (std::uintptr_t& window : windows) window = 0;
  num_windows = 0;
}
