// Settings of a run in the stand-in, read once from the environment when the
// program starts.
#include "platform/sim/settings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sim/registers.h"

namespace {

struct sim_settings {
  bool loaded;
  std::atomic<sim_timer_mode> timer_mode;  // read by the timer thread too
  int frame_limit;                         // 0: none
  std::vector<int> snapshot_frames;
  std::string snapshot_directory;
  std::string input_script;
};

sim_settings settings;

}  // namespace

// A count that cannot be read must not turn into "no limit" and a run that never ends.
int Sim_ParseFrameLimit(const char* text) {
  if (!text) return 0;
  long long value = 0;
  bool digits = *text != 0;
  for (const char* p = text; *p && digits; p++) {
    digits = *p >= '0' && *p <= '9';
    if (digits && value <= 0x7FFFFFFF) value = value * 10 + (*p - '0');
  }
  if (!digits || value < 1 || value > 0x7FFFFFFF)
    Sim_HardwareFault("KELVO_FRAMES must be a whole number of frames from 1 to 2147483647, not \"%s\"", text);
  return static_cast<int>(value);
}

// Frames asked for and not kept would go unnoticed until the run is over: a list
// that cannot be read whole stops the run at once.
std::vector<int> Sim_ParseSnapshotFrames(const char* text) {
  std::vector<int> frames;
  if (!text) return frames;
  const char* p = text;
  bool readable = true;
  while (readable) {
    long long value = 0;
    const char* start = p;
    for (; *p >= '0' && *p <= '9'; p++)
      if (value <= 0x7FFFFFFF) value = value * 10 + (*p - '0');
    readable = p != start && value >= 1 && value <= 0x7FFFFFFF && (*p == ',' || *p == 0);
    if (readable) frames.push_back(static_cast<int>(value));
    if (!readable || *p == 0) break;
    p++;  // the comma
  }
  if (!readable)
    Sim_HardwareFault(
        "KELVO_SNAPSHOT_FRAMES must be frame numbers from 1 to 2147483647 separated by commas, not \"%s\"",
        text);
  return frames;
}

namespace {

sim_settings& Settings() {
  if (!settings.loaded) {
    settings.loaded = true;
    settings.timer_mode = sim_timer_mode::real_time;
    settings.frame_limit = Sim_ParseFrameLimit(std::getenv("KELVO_FRAMES"));
    settings.snapshot_frames = Sim_ParseSnapshotFrames(std::getenv("KELVO_SNAPSHOT_FRAMES"));
    const char* directory = std::getenv("KELVO_SNAPSHOT_DIR");
    settings.snapshot_directory = directory && *directory ? directory : ".";
    const char* input = std::getenv("KELVO_INPUT");
    settings.input_script = input ? input : "";
  }
  return settings;
}

// Read at start, so that a bad setting stops the run before the engine starts.
[[maybe_unused]] const bool settings_read_at_start = (Settings(), true);

}  // namespace

void Sim_SetTimerMode(sim_timer_mode mode) { Settings().timer_mode = mode; }

sim_timer_mode Sim_TimerMode() { return Settings().timer_mode; }

void Sim_SetFrameLimit(int frames) { Settings().frame_limit = frames > 0 ? frames : 0; }

int Sim_FrameLimit() { return Settings().frame_limit; }

void Sim_SetSnapshotFrames(const std::vector<int>& frames) { Settings().snapshot_frames = frames; }

bool Sim_IsSnapshotFrame(int frame) {
  const std::vector<int>& frames = Settings().snapshot_frames;
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

void Sim_SetSnapshotDirectory(const std::string& directory) { Settings().snapshot_directory = directory; }

std::string Sim_SnapshotDirectory() { return Settings().snapshot_directory; }

void Sim_SetInputScriptPath(const std::string& path) { Settings().input_script = path; }

std::string Sim_InputScriptPath() { return Settings().input_script; }
