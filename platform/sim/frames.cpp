// The frames of a run in the stand-in: counted as the display model shows them,
// and at the vertical blanks that pass while the program waits on its input.
#include "platform/sim/frames.h"

#include <atomic>

#include "platform/sim/gs.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "platform/sim/snapshot.h"

namespace {

constexpr int READS_PER_FRAME = 16;  // more than a host frame makes of all the devices
constexpr int CRT_MODE_PAL = 3;      // SetGsCrt's mode numbers: PAL 50 Hz, the others 60 Hz
constexpr unsigned PAL_BLANK_MS = 20;
constexpr unsigned BLANK_MS = 17;

// The device reads since the last frame counted.
struct input_wait {
  int frame;  // the frame count they follow
  int reads;
  unsigned start;  // the timer's milliseconds at the first of them
};

struct run_frames {
  input_wait waiting;
  int waited;  // frames counted while the program waited on its input
  void (*limit_action)();
  bool limit_reached;  // the action has run (or is running)
};

std::atomic<int> frames_shown{0};
run_frames frames;

}  // namespace

void Sim_CountFrame() { frames_shown++; }

int Sim_FramesShown() { return frames_shown; }

void Sim_ResetFrames() {
  frames_shown = 0;
  frames = run_frames{};
}

void Sim_InputPolled() {
  const int frame = Sim_FramesShown();
  const unsigned now = Sim_TimerInterrupts();
  input_wait& waiting = frames.waiting;
  if (frame != waiting.frame) waiting = {frame, 0, now};
  if (++waiting.reads <= READS_PER_FRAME) return;
  const unsigned blank = Sim_GsCrtMode() == CRT_MODE_PAL ? PAL_BLANK_MS : BLANK_MS;
  if (now - waiting.start < blank) return;
  frames.waited++;
  Sim_FrameShown();
  if (Sim_ShouldStop()) Sim_ReachFrameLimit();
}

int Sim_FramesWaited() { return frames.waited; }

bool Sim_ShouldStop() {
  const int limit = Sim_FrameLimit();
  return limit > 0 && frames_shown >= limit;
}

void Sim_SetFrameLimitAction(void (*action)()) { frames.limit_action = action; }

void Sim_ReachFrameLimit() {
  if (frames.limit_reached) return;
  frames.limit_reached = true;
  if (frames.limit_action) frames.limit_action();
  Exit(0);
}
