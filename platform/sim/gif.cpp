// The stand-in's GIF: reads GIF tags and sends what follows them to the GS model.
// PACKED loops take A+D and NOP descriptors; IMAGE data goes to the GS's active
// host-to-local transfer. Other descriptors and REGLIST mode are not modelled and
// stop the run, as does a transfer that ends after a tag without end-of-packet:
// the engine sends whole packets, and an open one would keep path 3 for ever.
#include "platform/sim/gif.h"

#include <vector>

#include "platform/sim/gs.h"
#include "platform/sim/hwdefs.h"
#include "platform/sim/lock.h"
#include "platform/sim/registers.h"

namespace {

struct gif_state {
  int loops_left;  // loops of the current tag still to come; 0: a tag comes next
  int flg;
  int nreg;            // descriptors per loop (1-16)
  std::uint64_t regs;  // the descriptors, four bits each
  int reg_index;       // the next descriptor of the loop
  bool packet_open;    // the last tag lacked end-of-packet
  bool capturing;
  std::vector<std::uint64_t> captured;
};

gif_state gif;

void Capture(std::uint64_t low, std::uint64_t high) {
  if (!gif.capturing) return;
  gif.captured.push_back(low);
  gif.captured.push_back(high);
}

void ReadTag(std::uint64_t low, std::uint64_t high) {
  Capture(low, high);
  gif.loops_left = static_cast<int>(Hw_Get(low, HW_TAG_NLOOP));
  gif.flg = static_cast<int>(Hw_Get(low, HW_TAG_FLG));
  gif.nreg = static_cast<int>(Hw_Get(low, HW_TAG_NREG));
  if (gif.nreg == 0) gif.nreg = 16;
  gif.regs = high;
  gif.reg_index = 0;
  gif.packet_open = !Hw_Get(low, HW_TAG_EOP);
  if (gif.flg == HW_FLG_REGLIST || gif.flg == HW_FLG_DISABLED)
    Sim_HardwareFault("GIF: tag mode %d is not modelled", gif.flg);
  if (gif.flg == HW_FLG_PACKED && Hw_Get(low, HW_TAG_PRE))
    Sim_GsWriteRegister(HW_GS_PRIM, Hw_Get(low, HW_TAG_PRIM));
}

void PackedQword(std::uint64_t low, std::uint64_t high) {
  Capture(low, high);
  int descriptor = static_cast<int>(gif.regs >> (4 * gif.reg_index) & 0xF);
  if (descriptor == HW_DESC_AD) {
    Sim_GsWriteRegister(static_cast<int>(Hw_Get(high, HW_AD_REGISTER)), low);
  } else if (descriptor != HW_DESC_NOP) {
    Sim_HardwareFault("GIF: PACKED descriptor 0x%x is not modelled", descriptor);
  }
  if (++gif.reg_index == gif.nreg) {
    gif.reg_index = 0;
    gif.loops_left--;
  }
}

}  // namespace

void Sim_GifReceive(const std::uint64_t* qwords, int count) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  for (int i = 0; i < count;) {
    if (gif.loops_left == 0) {
      ReadTag(qwords[2 * i], qwords[2 * i + 1]);
      i++;
    } else if (gif.flg == HW_FLG_IMAGE) {
      int n = count - i < gif.loops_left ? count - i : gif.loops_left;
      Sim_GsImageData(qwords + 2 * i, n);
      gif.loops_left -= n;
      i += n;
    } else {
      PackedQword(qwords[2 * i], qwords[2 * i + 1]);
      i++;
    }
  }
}

void Sim_GifTransferEnded() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  // Data still owed to a tag may come with the next transfer; a finished tag
  // without end-of-packet leaves the packet open with nothing to follow.
  if (gif.loops_left == 0 && gif.packet_open)
    Sim_HardwareFault("GIF: the transfer ended after a tag without end-of-packet");
}

void Sim_GifCapture(bool on) {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  gif.capturing = on;
  gif.captured.clear();
}

std::vector<std::uint64_t> Sim_GifCaptured() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  return gif.captured;
}

void Sim_ResetGif() {
  std::lock_guard<std::recursive_mutex> guard(Sim_HardwareLock());
  gif = gif_state{};
}
