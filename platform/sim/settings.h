// Settings of a whole run in the stand-in, never of the engine: how the clock
// runs and when the run ends. Programs take them from the environment
// (KELVO_FRAMES: frames to show before the run ends, 0 for no limit); tests set
// them directly.
#pragma once

enum class sim_timer_mode {
  real_time,  // timer 0 counts with the host's clock, on a thread of its own
  manual,     // timer 0 moves only through Sim_StepTimer
};

void Sim_SetTimerMode(sim_timer_mode mode);
sim_timer_mode Sim_TimerMode();

void Sim_SetFrameLimit(int frames);
int Sim_FrameLimit();
// The display model counts every frame it shows.
void Sim_CountFrame();
int Sim_FramesShown();
// Asked by the program's frame loop after every host frame: true once the frame
// limit is reached. The loop then leaves as the quit command does. (The console
// build has no such question; the engine's own quit ends a run through Exit.)
bool Sim_ShouldStop();
