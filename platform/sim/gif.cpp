// The stand-in's GIF: reads GIF tags and sends what follows them to the GS model.
// PACKED loops take A+D and NOP descriptors; IMAGE data goes to the GS's active
// host-to-local transfer. Other descriptors and REGLIST mode are not modelled and
// stop the run.
#include "platform/sim/gif.h"

#include "platform/sim/gs.h"
#include "platform/sim/registers.h"

namespace {

struct gif_state {
  int loops_left;       // loops of the current tag still to come; 0: a tag comes next
  int flg;
  int nreg;             // descriptors per loop (1-16)
  std::uint64_t regs;   // the descriptors, four bits each
  int reg_index;        // the next descriptor of the loop
};

gif_state gif;

void ReadTag(std::uint64_t low, std::uint64_t high) {
  gif.loops_left = static_cast<int>(low & 0x7FFF);
  gif.flg = static_cast<int>(low >> 58 & 3);
  gif.nreg = static_cast<int>(low >> 60 & 0xF);
  if (gif.nreg == 0) gif.nreg = 16;
  gif.regs = high;
  gif.reg_index = 0;
  if (gif.flg == GIF_FLG_REGLIST || gif.flg == 3)
    Sim_HardwareFault("GIF: tag mode %d is not modelled", gif.flg);
  if (gif.flg == GIF_FLG_PACKED && (low >> 46 & 1))
    Sim_GsWriteRegister(GS_PRIM, low >> 47 & 0x7FF);
}

void PackedQword(std::uint64_t low, std::uint64_t high) {
  int descriptor = static_cast<int>(gif.regs >> (4 * gif.reg_index) & 0xF);
  if (descriptor == GIF_REG_AD) {
    Sim_GsWriteRegister(static_cast<int>(high & 0xFF), low);
  } else if (descriptor != GIF_REG_NOP) {
    Sim_HardwareFault("GIF: PACKED descriptor 0x%x is not modelled", descriptor);
  }
  if (++gif.reg_index == gif.nreg) {
    gif.reg_index = 0;
    gif.loops_left--;
  }
}

}  // namespace

void Sim_GifReceive(const std::uint64_t* qwords, int count) {
  for (int i = 0; i < count;) {
    if (gif.loops_left == 0) {
      ReadTag(qwords[2 * i], qwords[2 * i + 1]);
      i++;
    } else if (gif.flg == GIF_FLG_IMAGE) {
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
