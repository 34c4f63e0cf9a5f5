// Support shared by the fuzz targets (tests/fuzz/fuzz_*.cpp). Each target is one
// file here, <name>_fuzz.cpp, defining LLVMFuzzerTestOneInput; it becomes the program
// fuzz_<name> of the fuzz build (cmake/KelvoFuzz.cmake), seeded with the content
// kit's files for <name> ("kelvo-content seeds DIR" writes DIR/<name>/...).
//
// Every input starts from fresh engine state: Fuzz_Run puts the engine's globals
// back as a fresh process has them (TestEngine_Reset, tests/support), sets the
// arguments to the program's name alone, starts the memory manager over the same
// block, then runs the target's start-up and its body in the game folder (the
// working directory while an input runs, so that paths the engine takes relative
// to it stay there). A fatal error inside either (Sys_Error, a Host_Error or
// Host_EndGame outside a frame, the engine's quit) ends that input as a clean
// rejection: the process's exit is turned into a jump back here (the fuzz build
// links with --wrap=exit). Only crashes, sanitizer reports, hangs and stand-in
// faults are findings. A global the reset leaves, a target's start-up sets as a
// fresh process has it.
//
// A target run by hand takes libFuzzer's arguments as usual: corpus folders and
// artefact paths relative to the working directory it was started in (crash
// files land there by default). Each process's game folder is a temporary
// folder removed at exit; one left by a process that ended on a finding is
// removed by the next target that starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/defs.h"

using fuzz_step = void (*)(const std::uint8_t* data, std::size_t size);

// Runs `start` (engine start-up, no input needed; may be null) and then `body`
// on the input. Gives 0, as libFuzzer expects, whether the input was taken or
// rejected.
int Fuzz_Run(fuzz_step start, fuzz_step body, const std::uint8_t* data, std::size_t size);

// Writes a file under the game folder ("maps/fuzz.bsp"), making its folders. The
// game folder (ov1 under the "mass:" device's folder) is made once per process;
// files written stay until replaced.
void Fuzz_WriteGameFile(const char* name, const void* data, std::size_t size);
// The file system over the game folder (COM_FileSystemInit).
void Fuzz_StartFiles();
// A copy of the input on the hunk, with a NUL after it.
byte* Fuzz_HunkCopy(const std::uint8_t* data, std::size_t size);
