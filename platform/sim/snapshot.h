// Snapshots of the displayed picture: the GS model reports every frame it has
// shown here; the frame is counted (settings.h) and, at the frames the run's
// settings name, the displayed picture is saved into the snapshot folder as
// "snapshot-NNNN.png" (or ".ppm" where the stand-in has no PNG library). A
// snapshot that cannot be written stops the run with a "Sim:" fault naming the
// file and the reason.
#pragma once

#include <string>

// Called by the GS model when a host-to-local transfer has completed a frame.
void Sim_FrameShown();
// Called before every read of the pad, keyboard or mouse (input_script.h). A
// program that waits on its input without showing frames (a modal question
// polls until it is answered) still sees time pass: the display shows the same
// picture at every vertical blank. Once the devices have been read more often
// than a host frame reads them, each vertical blank of the timer's time (20 ms
// in the PAL mode, 17 ms in the others) counts as a frame shown, with its
// snapshot; the input script and the frame limit count it, and a limit reached
// there ends the run (settings.h, Sim_ReachFrameLimit).
void Sim_InputPolled();
// Frames counted so since the program started.
int Sim_FramesWaited();
// Saves the displayed picture at `path` without its extension; gives the path
// written, or an empty text on failure, with "<path>: <reason>" in `error` when given.
std::string Sim_SaveDisplayedImage(const std::string& path_without_extension, std::string* error = nullptr);
