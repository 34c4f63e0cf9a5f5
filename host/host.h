// The host: start-up of every subsystem in its order, the frame loop and its
// timing, the two failure calls that abandon a frame, the reset of level memory,
// the network recorder's command-line header and the orderly shutdown.
#pragma once

#include <csetjmp>
#include <cstdarg>
#include <cstdint>

#include "core/defs.h"
#include "host/host_parameters.h"

struct server_client;

constexpr int HOST_MINIMUM_MEMORY = 0x550000;            // the standard game
constexpr int HOST_MINIMUM_MEMORY_EXPANSION = 0x650000;  // with "-vandu" or "-sorbelin"
constexpr int HOST_TEXT_SIZE = 1024;                     // error, end-game and print texts
constexpr int HOST_MAX_CLIENTS = 16;                     // the client limit at most
constexpr int HOST_MIN_CLIENT_SLOTS = 4;                 // slots allocated at least
constexpr int HOST_DEFAULT_CLIENTS = 8;                  // a switch without a usable number
constexpr double HOST_MIN_FRAME_TIME = 1.0 / 72.0;       // frames run at most 72 times a second
constexpr double HOST_MAX_FRAME_TIME = 0.1;              // a frame advances the game this much at most
constexpr double HOST_SHORTEST_FRAME = 0.001;
constexpr int HOST_PROFILE_FRAMES = 1000;  // frames per "serverprofile" report

// The host's state.
struct host_state_record {
  double real_time;               // all time the platform offered, in seconds
  double old_real_time;           // real time of the last frame that ran
  double frame_time;              // length of the current frame, after clamping
  double host_time;               // the game-facing clock: 1.0 at start, + frame time per frame
  int frame_count;                // frames that ran completely
  int initialized;                // set at the end of Host_Init; commands can no longer be added
  int hunk_level;                 // hunk low mark at the end of start-up
  int memory_minimum;             // bytes the game needs at least
  server_client* current_client;  // the slot the print, stuff and drop routines act on
  byte* base_palette;             // "gfx/palette.lmp", 768 bytes
  byte* colour_map;               // "gfx/colormap.lmp"
  host_parameters parameters;     // the copy made by Host_Init
  std::jmp_buf abort_jump;        // top of Host_RunFrame, where the failure calls return
  int abort_ready;                // 1 only while Host_RunFrame runs: abort_jump may be used
  int error_guard;                // set while Host_Error runs
  int shutting_down;              // Host_Shutdown has been entered
  int noclip;                     // "noclip" is on: the stick moves up and down with "+strafe",
                                  // and the view does not drift its pitch
};

extern host_state_record host_globals;

// The sums behind "serverprofile" and "host_speeds", kept from frame to frame.
struct host_profile_record {
  double total;      // the frames' time since the last report
  int count;         // and their number
  double sound_end;  // end of the previous frame's sound step
};
extern host_profile_record host_profile;
// The same flag as host_globals.initialized, under the name its users know.
extern int& host_initialized;

// Start-up, called once by the platform entry.
void Host_Init(const host_parameters* parameters);
void Host_InitVariables();
void Host_SetClientLimit();
// Handles "-playback" (replaces the argument list in the parameters and in the
// common services with the recorded one) and "-record" (writes the header); the
// file stays open for the network recorder in net_state.vcr_file.
void Host_SetupVcr(host_parameters* parameters);

// One frame for the time (seconds) elapsed since the previous call.
void Host_ProfiledFrame(float time);
void Host_RunFrame(float time);
// Frame timing; false when no frame runs now.
bool Host_UpdateFrameTime(float time);
void Host_ReadConsoleInput();

// The recoverable failures: they end the current frame and never return. Outside a
// frame (before the first one, or with no client) they are fatal with their text.
[[noreturn]] void Host_Error(const char* format, ...) KELVO_PRINTF(1, 2);
[[noreturn]] void Host_ErrorV(const char* format, va_list args);
[[noreturn]] void Host_EndGame(const char* format, ...) KELVO_PRINTF(1, 2);

// Stops the local server; crash skips the farewell to each client.
void Host_ShutdownServer(int crash);
// Frees the level's memory back to the host's hunk level before a new level.
void Host_ResetLevelMemory();

void Host_WriteConfig();
void Host_Shutdown();
