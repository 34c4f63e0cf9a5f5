// Shared start-up of the game-program fuzz targets: commands, the host's
// variables and the loader's, a program image on the hunk prepared as a load
// prepares it, and the level's edicts as a map start makes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/defs.h"

// Commands and the variables the program and the loader read; the file system
// and the model table.
void Fuzz_StartVM(const std::uint8_t* data, std::size_t size);
// Prepares the program in `image` (on the hunk) and allocates the level's edicts:
// the world and one client slot in use, time 1, loading; the level's world (a
// one-room map) loaded as a map start loads it, so that traces have a world.
void Fuzz_LoadProgram(byte* image, std::size_t size);
