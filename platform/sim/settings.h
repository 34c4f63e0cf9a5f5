// Settings of a whole run in the stand-in, never of the engine: how the clock
// runs, when the run ends and which frames are kept as pictures. Programs take
// them from the environment (KELVO_FRAMES: frames to show before the run ends, a
// whole number from 1 up, no limit when it is not set; anything else stops the
// run with a "Sim:" fault; KELVO_SNAPSHOT_FRAMES: the numbers of the shown frames
// to save, separated by commas, counting from 1, refused in the same way when it
// cannot be read; KELVO_SNAPSHOT_DIR: the folder they go
// to, "." by default; KELVO_INPUT: a file of scripted pad, keyboard and mouse
// events, input_script.h); tests set them directly.
#pragma once

#include <string>
#include <vector>

enum class sim_timer_mode {
  real_time,  // timer 0 counts with the host's clock, on a thread of its own
  manual,     // timer 0 moves only through Sim_StepTimer
};

void Sim_SetTimerMode(sim_timer_mode mode);
sim_timer_mode Sim_TimerMode();

void Sim_SetFrameLimit(int frames);
// A KELVO_FRAMES value: 0 (no limit) for none, else the count; anything but a
// whole number from 1 to 2147483647 stops the run.
int Sim_ParseFrameLimit(const char* text);
// The limit the run ends at (frames.h counts the frames and checks it).
int Sim_FrameLimit();
// Snapshots of the displayed picture (snapshot.h), taken when the frame with one
// of these numbers has been shown.
void Sim_SetSnapshotFrames(const std::vector<int>& frames);
// A KELVO_SNAPSHOT_FRAMES value: none when it is not set, else the frames; anything
// but whole numbers from 1 to 2147483647 separated by single commas stops the run.
std::vector<int> Sim_ParseSnapshotFrames(const char* text);
bool Sim_IsSnapshotFrame(int frame);
void Sim_SetSnapshotDirectory(const std::string& directory);
std::string Sim_SnapshotDirectory();

// The file of scripted input events ("" for none).
void Sim_SetInputScriptPath(const std::string& path);
std::string Sim_InputScriptPath();
