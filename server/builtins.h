// The numbered table of built-in functions that game code calls, and the built-ins
// that need neither the world nor the server's messages (builtins_world.h has the
// others).
#pragma once

#include "server/progs.h"

constexpr int BUILTIN_COUNT = 79;
constexpr int PF_TEXT_BUFFER = 256;    // the joined texts of the printing built-ins
constexpr int PF_NUMBER_BUFFER = 128;  // float_to_string / vector_to_string

extern builtin_function pr_builtins[BUILTIN_COUNT];
extern const int pr_numbuiltins;

// Names of the slots, for messages.
extern const char* const pr_builtin_names[BUILTIN_COUNT];

// Joins the texts of parameters first .. argument count - 1 (256-byte buffer).
const char* PF_ConcatArgStrings(int first);

// Replaces the built-in of a slot (tests).
void PR_SetBuiltin(int slot, builtin_function function);

// Built-ins of this module.
void PF_unimplemented();
void PF_make_vectors();
void PF_break();
void PF_random();
void PF_normalize();
void PF_error();
void PF_object_error();
void PF_vector_length();
void PF_vector_to_yaw();
void PF_spawn();
void PF_remove();
void PF_Find();
void PF_find_radius();
void PF_developer_print();
void PF_float_to_string();
void PF_vector_to_string();
void PF_print_edicts();
void PF_trace_on();
void PF_trace_off();
void PF_print_edict();
void PF_round();
void PF_floor();
void PF_ceil();
void PF_absolute_value();
void PF_cvar_value();
void PF_local_command();
void PF_next_entity();
void PF_change_yaw();
void PF_vector_to_angles();
void PF_precache_file();
void PF_change_level();
void PF_cvar_set();
