// The program's argument list and its switches, the game-variant flags, and the
// start-up of the common services (byte order, "cmdline", "path", file system).
#pragma once

constexpr int MAX_NUM_ARGVS = 50;                                  // program arguments kept
constexpr int NUM_SAFE_ARGVS = 7;                                  // switches that "-safe" appends
constexpr int MAX_ARGUMENT_LIST = MAX_NUM_ARGVS + NUM_SAFE_ARGVS;  // the longest list

// The count excludes the single-blank entry stored after the last argument.
// The host may replace the list as a whole (playback of a recorded command line).
extern int com_argc;
extern const char* const* com_argv;

// Game variants: standard is 1 unless "-vandu" or "-sorbelin" is given.
extern int com_standard_game;
extern int com_vandu;
extern int com_sorbelin;

void COM_SetupArguments(int count, const char* const* vector);
// Installs a list as it stands, with no "-safe" expansion (at most
// MAX_ARGUMENT_LIST entries): the replay of a recorded list, which already holds
// the switches "-safe" added to it.
void COM_ReplaceArguments(int count, const char* const* vector);
// Index (1 and up) of the first argument after the program name equal to text;
// 0 when absent.
int COM_FindParm(const char* text);

// Selects the byte-order conversions, registers "cmdline" and "path" and starts
// the file system.
void COM_Init();
