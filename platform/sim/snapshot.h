// Snapshots of the displayed picture: the GS model reports every frame it has
// shown here; the frame is counted (frames.h) and, at the frames the run's
// settings name, the displayed picture is saved into the snapshot folder as
// "snapshot-NNNN.png" (or ".ppm" where the stand-in has no PNG library). A
// snapshot that cannot be written stops the run with a "Sim:" fault naming the
// file and the reason.
#pragma once

#include <string>

// Called by the GS model when a host-to-local transfer has completed a frame, and
// for each frame that passes while the program waits on its input (frames.h).
void Sim_FrameShown();
// Saves the displayed picture at `path` without its extension; gives the path
// written, or an empty text on failure, with "<path>: <reason>" in `error` when given.
std::string Sim_SaveDisplayedImage(const std::string& path_without_extension, std::string* error = nullptr);
