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

namespace {

// A frame number at *text: a whole number from 1 to 2147483647. Moves *text past
// its digits; 0 when there are none or the number is out of range.
int ReadFrameNumber(const char** text) {
  long long value = 0;
  const char* p = *text;
  for (; *p >= '0' && *p <= '9'; p++)
    if (value <= 0x7FFFFFFF) value = value * 10 + (*p - '0');
  const bool read = p != *text && value >= 1 && value <= 0x7FFFFFFF;
  *text = p;
  return read ? static_cast<int>(value) : 0;
}

}  // namespace

// A count that cannot be read must not turn into "no limit" and a run that never ends.
int Sim_ParseFrameLimit(const char* text) {
  if (!text) return 0;
  const char* end = text;
  const int value = ReadFrameNumber(&end);
  if (!value || *end)
    Sim_HardwareFault("KELVO_FRAMES must be a whole number of frames from 1 to 2147483647, not \"%s\"", text);
  return value;
}

// Frames asked for and not kept would go unnoticed until the run is over: a list
// that cannot be read whole stops the run at once.
std::vector<int> Sim_ParseSnapshotFrames(const char* text) {
  std::vector<int> frames;
  if (!text) return frames;
  for (const char* p = text;; p++) {
    const int frame = ReadFrameNumber(&p);
    if (!frame || (*p != ',' && *p != 0))
      Sim_HardwareFault(
          "KELVO_SNAPSHOT_FRAMES must be frame numbers from 1 to 2147483647 separated by commas, not \"%s\"",
          text);
    frames.push_back(frame);
    if (!*p) break;
  }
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
