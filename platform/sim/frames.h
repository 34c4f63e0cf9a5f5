// The frames of a run in the stand-in: the count of frames shown, the frames that
// pass while the program waits on its input without showing any, and the check of
// the run's frame limit (a setting, settings.h) with what ends the run there.
#pragma once

// Counts a frame shown: the snapshot unit for every frame the display model shows
// (snapshot.h), the program's entry for a host frame that showed nothing.
void Sim_CountFrame();
// Frames counted since the program started.
int Sim_FramesShown();
// Back to a run's start: no frames counted, none waited, no limit action (tests
// that run the program again in one process).
void Sim_ResetFrames();

// Called before every read of the pad, keyboard or mouse (input_script.h). A
// program that waits on its input without showing frames (a modal question
// polls until it is answered) still sees time pass: the display shows the same
// picture at every vertical blank. Once the devices have been read more often
// than a host frame reads them, each vertical blank of the timer's time (20 ms
// in the PAL mode, 17 ms in the others) counts as a frame shown, with its
// snapshot; the input script and the frame limit count it, and a limit reached
// there ends the run (Sim_ReachFrameLimit).
void Sim_InputPolled();
// Frames counted that way, while the program waited on its input, since it started.
int Sim_FramesWaited();

// Asked by the program's frame loop after every host frame: true once the frame
// limit is reached. The loop then ends the run through the entry's stop at the
// limit: the engine's quit (Exit(0)), or, in a network replay, the recorder's end
// of the playback, which says whether the limit cut it short. (The console build
// has no such question; the engine's own quit ends a run through Exit.)
bool Sim_ShouldStop();
// What ends the run when the limit is reached while the program waits on its
// input between frames: the program's entry gives the same stop as its frame
// loop's. Without one the run leaves through Exit(0).
void Sim_SetFrameLimitAction(void (*action)());
// Runs that action once (it may wait on input too, and reach here again), then
// leaves through Exit(0).
void Sim_ReachFrameLimit();
