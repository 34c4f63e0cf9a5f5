// The game-pad library in the stand-in: two ports, each with a pad plugged in or
// not, its held buttons and its four stick bytes, changed by tests and input
// scripts. A pad offers a digital and an analog mode; its sticks report the rest
// position until the analog mode is set, as on the console.
#include "platform/sim/pad.h"

#include <cstdint>
#include <cstring>

#include "platform/sim/calllog.h"
#include "platform/sim/input_script.h"
#include "platform/sim/registers.h"

namespace {

constexpr byte PAD_ID_DIGITAL = 0x41;
constexpr byte PAD_ID_ANALOG = 0x73;

struct sim_pad {
  bool connected;
  bool opened;
  bool open_fails;
  bool analog;          // main mode 1 set
  bool analog_capable;  // the mode table offers type 7
  int busy_reads;       // state reads left that say busy
  int state_reads;      // state reads so far
  unsigned held;        // button word, set bit = held
  byte sticks[static_cast<int>(sim_stick::count)];
};

struct sim_pads {
  bool started;
  sim_pad ports[PAD_PORTS];
};

sim_pads pads;

void StartPads() {
  if (pads.started) return;
  pads.started = true;
  for (sim_pad& pad : pads.ports) {
    pad = sim_pad{};
    pad.analog_capable = true;
    for (byte& stick : pad.sticks) stick = PAD_STICK_REST;
  }
  pads.ports[0].connected = true;  // the console comes with its pad in port 0
}

sim_pad* Port(int port) {
  StartPads();
  if (port < 0 || port >= PAD_PORTS) return nullptr;
  return &pads.ports[port];
}

}  // namespace

int PadLib_Init(int mode) {
  Sim_LogCall("PadLib_Init %d", mode);
  StartPads();
  return 1;
}

int PadLib_InitPorts(int mode) {
  Sim_LogCall("PadLib_InitPorts %d", mode);
  StartPads();
  return 1;
}

int PadLib_OpenPort(int port, int slot, void* area) {
  Sim_LogCall("PadLib_OpenPort %d %d", port, slot);
  sim_pad* pad = Port(port);
  if (!pad || slot != 0 || !area || pad->open_fails) return 0;
  if (reinterpret_cast<std::uintptr_t>(area) % PAD_AREA_ALIGN)
    Sim_HardwareFault("pad area of port %d is not aligned to %d bytes", port, PAD_AREA_ALIGN);
  pad->opened = true;
  return 1;
}

int PadLib_GetState(int port, int slot) {
  sim_pad* pad = Port(port);
  Sim_RunInputScript();
  if (!pad || slot != 0 || !pad->opened || !pad->connected) return PAD_STATE_DISCONNECTED;
  pad->state_reads++;
  if (pad->busy_reads > 0) {
    pad->busy_reads--;
    return PAD_STATE_BUSY;
  }
  return PAD_STATE_STABLE;
}

int PadLib_InfoMode(int port, int slot, int table, int index) {
  sim_pad* pad = Port(port);
  if (!pad || slot != 0 || !pad->opened || !pad->connected || table != PAD_MODE_TABLE) return 0;
  const int modes = pad->analog_capable ? 2 : 1;
  if (index == -1) return modes;
  if (index == 0) return PAD_TYPE_DIGITAL;
  if (index == 1 && pad->analog_capable) return PAD_TYPE_ANALOG;
  return 0;
}

int PadLib_SetMainMode(int port, int slot, int mode, int lock) {
  Sim_LogCall("PadLib_SetMainMode %d %d %d %d", port, slot, mode, lock);
  sim_pad* pad = Port(port);
  if (!pad || slot != 0 || !pad->opened || !pad->connected) return 0;
  if (mode == PAD_MAIN_MODE_ANALOG) {
    if (!pad->analog_capable) return 0;
    pad->analog = true;
  } else {
    pad->analog = false;
  }
  return 1;
}

// A pad that is not there (or a port never opened) reads as a pad at rest: no
// button held, both sticks in the middle, and the read gives 0. The stand-in
// chooses this over stale or zeroed bytes, which would read as every button held
// and both sticks pushed to their ends.
int PadLib_Read(int port, int slot, byte* report) {
  sim_pad* pad = Port(port);
  Sim_RunInputScript();
  std::memset(report, 0, PAD_REPORT_SIZE);
  const bool present = pad && slot == 0 && pad->opened && pad->connected;
  const unsigned held = present ? pad->held : 0;
  report[0] = present ? 0 : 0xFF;
  report[1] = present && pad->analog ? PAD_ID_ANALOG : PAD_ID_DIGITAL;
  report[2] = static_cast<byte>(~held & 0xFF);
  report[3] = static_cast<byte>((~held >> 8) & 0xFF);
  for (int i = 0; i < static_cast<int>(sim_stick::count); i++)
    report[4 + i] = present && pad->analog ? pad->sticks[i] : PAD_STICK_REST;
  return present ? 1 : 0;
}

void Sim_ResetPads() {
  pads.started = false;
  StartPads();
}

void Sim_ConnectPad(int port, bool connected, int busy_reads) {
  sim_pad* pad = Port(port);
  if (!pad) return;
  pad->connected = connected;
  pad->busy_reads = connected ? busy_reads : 0;
  if (!connected) pad->analog = false;  // a pad plugged in again starts digital
}

void Sim_SetPadOpenFails(int port, bool fails) {
  if (sim_pad* pad = Port(port)) pad->open_fails = fails;
}

void Sim_SetPadAnalogCapable(int port, bool capable) {
  if (sim_pad* pad = Port(port)) pad->analog_capable = capable;
}

void Sim_SetPadButtons(int port, unsigned held) {
  if (sim_pad* pad = Port(port)) pad->held = held & 0xFFFF;
}

void Sim_PressPadButtons(int port, unsigned buttons) {
  if (sim_pad* pad = Port(port)) pad->held = (pad->held | buttons) & 0xFFFF;
}

void Sim_ReleasePadButtons(int port, unsigned buttons) {
  if (sim_pad* pad = Port(port)) pad->held &= ~buttons & 0xFFFF;
}

void Sim_SetPadStick(int port, sim_stick stick, int value) {
  sim_pad* pad = Port(port);
  int index = static_cast<int>(stick);
  if (!pad || index < 0 || index >= static_cast<int>(sim_stick::count)) return;
  if (value < 0) value = 0;
  if (value > 255) value = 255;
  pad->sticks[index] = static_cast<byte>(value);
}

bool Sim_PadOpened(int port) {
  sim_pad* pad = Port(port);
  return pad && pad->opened;
}

bool Sim_PadAnalog(int port) {
  sim_pad* pad = Port(port);
  return pad && pad->analog;
}

int Sim_PadStateReads(int port) {
  sim_pad* pad = Port(port);
  return pad ? pad->state_reads : 0;
}
