// Settings of a run in the stand-in, read once from the environment.
#include "platform/sim/settings.h"

#include <atomic>
#include <cstdlib>

namespace {

struct sim_settings {
  bool loaded;
  std::atomic<sim_timer_mode> timer_mode;  // read by the timer thread too
  int frame_limit;                         // 0: none
};

sim_settings settings;
std::atomic<int> frames_shown{0};

sim_settings& Settings() {
  if (!settings.loaded) {
    settings.loaded = true;
    settings.timer_mode = sim_timer_mode::real_time;
    const char* frames = std::getenv("KELVO_FRAMES");
    settings.frame_limit = frames ? std::atoi(frames) : 0;
    if (settings.frame_limit < 0) settings.frame_limit = 0;
  }
  return settings;
}

}  // namespace

void Sim_SetTimerMode(sim_timer_mode mode) { Settings().timer_mode = mode; }

sim_timer_mode Sim_TimerMode() { return Settings().timer_mode; }

void Sim_SetFrameLimit(int frames) { Settings().frame_limit = frames > 0 ? frames : 0; }

int Sim_FrameLimit() { return Settings().frame_limit; }

void Sim_CountFrame() { frames_shown++; }

int Sim_FramesShown() { return frames_shown; }

bool Sim_ShouldStop() {
  int limit = Settings().frame_limit;
  return limit > 0 && frames_shown >= limit;
}
