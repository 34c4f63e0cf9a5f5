// The game program: the layout of "progs.dat", the loaded program's tables, the two
// fixed views the engine shares with it (program_globals and entity_fields), the
// virtual machine's state, the conversions between program values and engine
// records, and the loader with its console commands and variables.
//
// Program values are 32-bit words, never pointers:
//   - an entity is the byte offset of its edict from the start of the edict array;
//   - a field is a word index into an edict's field area;
//   - a function is an index into the function table (0: none);
//   - a pointer is a byte offset into the edict array (one field word of one edict);
//   - a string is an offset from the start of the program's string table.
//
// Strings made by the engine (built-in results, hunk copies of entity-text values,
// names kept in engine records) must also be reachable from a 32-bit offset, on the
// host's 8-byte pointers too. Two encodings share the 32-bit range:
//   - text inside the engine's memory block (the hunk, with the program image, the
//     zone and the cache) is referred to by its distance from the string table,
//     which itself lies in the block: the block is far smaller than 2 GiB, so the
//     distance always fits. Offsets stored in the file keep their meaning, and 0
//     stays "no string".
//   - text outside the block (static buffers, fields of the engine's global records)
//     is entered once in a small table of engine strings, emptied at every program
//     load, and referred to as PROGRAM_ENGINE_STRING_BASE + its index. Those values
//     lie below any distance inside the block.
// PR_SetString and PR_GetString are the one conversion each way. PR_GetString checks
// the value: an offset that points outside the block, or text that runs to the end
// of the block without a terminator, is a run-time error of the program.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

// ---------------------------------------------------------------------------
// Program values

using prog_string = int32_t;    // string offset (see above)
using prog_function = int32_t;  // function number
using prog_entity = int32_t;    // edict byte offset
using prog_field = int32_t;     // field word index

constexpr int PROGRAM_VERSION = 6;
constexpr int PROGRAM_SYSTEM_CRC = 5927;
constexpr int PROGRAM_HEADER_SIZE = 60;
constexpr int PROGRAM_STATEMENT_SIZE = 8;
constexpr int PROGRAM_DEFINITION_SIZE = 8;
constexpr int PROGRAM_FUNCTION_SIZE = 36;

constexpr int MAX_PARMS = 8;              // parameters of one call
constexpr int MAX_STACK_DEPTH = 32;       // call frames
constexpr int LOCALS_STACK_SIZE = 2048;   // words of saved locals
constexpr int MAX_ENGINE_STRINGS = 256;   // engine texts outside the memory block
constexpr int PROGRAM_RUNAWAY = 100000;   // statements per PR_ExecuteProgram, exclusive
constexpr int PROGRAM_TEXT_BUFFER = 256;  // PR_ValueToText / PR_ValueToSaveText

constexpr int32_t PROGRAM_ENGINE_STRING_BASE = INT32_MIN;

constexpr int DEF_SAVEGLOBAL = 0x8000;  // definition type bit: saved games write it

// Global word indices of the call interface.
constexpr int OFS_NULL = 0;
constexpr int OFS_RETURN = 1;
constexpr int OFS_PARM0 = 4;  // parameter i starts at OFS_PARM0 + 3 * i
constexpr int RESERVED_OFS = 28;

// value_type: the type in a definition's low 15 bits.
enum value_type : int {
  TYPE_VOID = 0,
  TYPE_STRING = 1,
  TYPE_FLOAT = 2,
  TYPE_VECTOR = 3,
  TYPE_ENTITY = 4,
  TYPE_FIELD = 5,
  TYPE_FUNCTION = 6,
  TYPE_POINTER = 7,
};

// Instruction numbers.
// clang-format off
enum program_opcode : int {
  OP_DONE, OP_MUL_F, OP_MUL_V, OP_MUL_FV, OP_MUL_VF, OP_DIV, OP_ADD_F, OP_ADD_V,
  OP_SUB_F, OP_SUB_V, OP_EQ_F, OP_EQ_V, OP_EQ_S, OP_EQ_E, OP_EQ_FNC, OP_NE_F,
  OP_NE_V, OP_NE_S, OP_NE_E, OP_NE_FNC, OP_LE, OP_GE, OP_LT, OP_GT,
  OP_LOAD_F, OP_LOAD_V, OP_LOAD_S, OP_LOAD_ENT, OP_LOAD_FLD, OP_LOAD_FNC, OP_ADDRESS,
  OP_STORE_F, OP_STORE_V, OP_STORE_S, OP_STORE_ENT, OP_STORE_FLD, OP_STORE_FNC,
  OP_STOREP_F, OP_STOREP_V, OP_STOREP_S, OP_STOREP_ENT, OP_STOREP_FLD, OP_STOREP_FNC,
  OP_RETURN, OP_NOT_F, OP_NOT_V, OP_NOT_S, OP_NOT_ENT, OP_NOT_FNC, OP_IF, OP_IFNOT,
  OP_CALL0, OP_CALL1, OP_CALL2, OP_CALL3, OP_CALL4, OP_CALL5, OP_CALL6, OP_CALL7,
  OP_CALL8, OP_STATE, OP_GOTO, OP_AND, OP_OR, OP_BITAND, OP_BITOR,
  OPCODE_COUNT  // 66
};
// clang-format on
static_assert(OPCODE_COUNT == 66);

// ---------------------------------------------------------------------------
// File records, as the loader holds them after reading them field by field. The
// file's own layout is given by the *_SIZE constants and the offsets in progs.cpp.

struct program_header {
  int32_t version;
  int32_t system_crc;
  int32_t statements_offset;
  int32_t statement_count;
  int32_t global_definitions_offset;
  int32_t global_definition_count;
  int32_t field_definitions_offset;
  int32_t field_definition_count;
  int32_t functions_offset;
  int32_t function_count;
  int32_t strings_offset;
  int32_t strings_size;
  int32_t globals_offset;
  int32_t global_count;
  int32_t entity_field_count;
};
static_assert(sizeof(program_header) == PROGRAM_HEADER_SIZE);

struct program_statement {
  uint16_t op;
  int16_t a, b, c;
};
static_assert(sizeof(program_statement) == PROGRAM_STATEMENT_SIZE);

struct program_definition {
  uint16_t type;    // value_type, with DEF_SAVEGLOBAL on saved globals
  uint16_t offset;  // word index in the globals or in the field area
  int32_t name;     // string offset
};
static_assert(sizeof(program_definition) == PROGRAM_DEFINITION_SIZE);

struct program_function {
  int32_t first_statement;  // negative: built-in number -first_statement
  int32_t parameter_start;
  int32_t local_count;
  int32_t profile;
  int32_t name;
  int32_t source_file;
  int32_t parameter_count;
  byte parameter_sizes[MAX_PARMS];
};
static_assert(sizeof(program_function) == PROGRAM_FUNCTION_SIZE);

// ---------------------------------------------------------------------------
// The system globals, words 0-91 of the program's globals.

struct program_globals {
  int32_t unused_0;
  float return_value[3];               // 1-3
  float parameters[MAX_PARMS][3];      // 4-27
  prog_entity self;                    // 28
  prog_entity other;                   // 29
  int32_t program_30;                  // 30 (the program's own)
  float time;                          // 31
  float frame_time;                    // 32
  float force_retouch;                 // 33
  prog_string map_name;                // 34
  float deathmatch;                    // 35
  float coop;                          // 36
  float program_37;                    // 37 (the program's own)
  float server_flags;                  // 38
  float total_secrets;                 // 39
  float total_monsters;                // 40
  float found_secrets;                 // 41
  float killed_monsters;               // 42
  float spawn_parms[16];               // 43-58: spawn_parm_1 .. spawn_parm_16
  vector3 forward;                     // 59
  vector3 up;                          // 62
  vector3 right;                       // 65
  float trace_all_solid;               // 68
  float trace_start_solid;             // 69
  float trace_fraction;                // 70
  vector3 trace_end_position;          // 71
  vector3 trace_plane_normal;          // 74
  float trace_plane_distance;          // 77
  prog_entity trace_entity;            // 78
  float trace_in_open;                 // 79
  float trace_in_water;                // 80
  prog_entity message_entity;          // 81
  int32_t program_82;                  // 82 (the program's own)
  prog_function start_frame;           // 83
  prog_function player_pre_think;      // 84
  prog_function player_post_think;     // 85
  prog_function client_kill;           // 86
  prog_function client_connect;        // 87
  prog_function put_client_in_server;  // 88
  prog_function client_disconnect;     // 89
  prog_function set_new_parms;         // 90
  prog_function set_change_parms;      // 91
};
constexpr int SYSTEM_GLOBAL_COUNT = 92;
static_assert(sizeof(program_globals) == 4 * SYSTEM_GLOBAL_COUNT);
static_assert(offsetof(program_globals, self) == 4 * 28);
static_assert(offsetof(program_globals, time) == 4 * 31);
static_assert(offsetof(program_globals, spawn_parms) == 4 * 43);
static_assert(offsetof(program_globals, forward) == 4 * 59);
static_assert(offsetof(program_globals, trace_all_solid) == 4 * 68);
static_assert(offsetof(program_globals, trace_entity) == 4 * 78);
static_assert(offsetof(program_globals, message_entity) == 4 * 81);
static_assert(offsetof(program_globals, start_frame) == 4 * 83);
static_assert(offsetof(program_globals, set_change_parms) == 4 * 91);

// ---------------------------------------------------------------------------
// The system fields, words 0-100 of every edict's field area.

struct entity_fields {
  float model_index;             // 0
  vector3 abs_min;               // 1
  vector3 abs_max;               // 4
  float local_time;              // 7
  float move_type;               // 8
  float solid;                   // 9
  vector3 origin;                // 10
  vector3 old_origin;            // 13
  vector3 velocity;              // 16
  vector3 angles;                // 19
  vector3 angular_velocity;      // 22
  vector3 punch_angle;           // 25
  prog_string class_name;        // 28
  prog_string model;             // 29
  float frame;                   // 30
  float skin;                    // 31
  float effects;                 // 32
  vector3 mins;                  // 33
  vector3 maxs;                  // 36
  vector3 size;                  // 39
  prog_function touch;           // 42
  int32_t program_43;            // 43 (the program's own)
  prog_function think;           // 44
  prog_function blocked;         // 45
  float next_think;              // 46
  prog_entity ground_entity;     // 47
  float health;                  // 48
  float frags;                   // 49
  float weapon;                  // 50
  prog_string weapon_model;      // 51
  float weapon_frame;            // 52
  float current_ammo;            // 53
  float ammo_shells;             // 54
  float ammo_nails;              // 55
  float ammo_rockets;            // 56
  float ammo_cells;              // 57
  float items;                   // 58
  float take_damage;             // 59
  prog_entity chain;             // 60
  int32_t program_61;            // 61
  vector3 view_offset;           // 62
  float button_0;                // 65
  int32_t program_66;            // 66
  float button_2;                // 67
  float impulse;                 // 68
  float fix_angle;               // 69
  vector3 view_angle;            // 70
  float ideal_pitch;             // 73
  prog_string net_name;          // 74
  prog_entity enemy;             // 75
  float flags;                   // 76
  float colormap;                // 77
  float team;                    // 78
  int32_t program_79;            // 79
  float teleport_time;           // 80
  int32_t program_81;            // 81
  float armor_value;             // 82
  float water_level;             // 83
  float water_type;              // 84
  float ideal_yaw;               // 85
  float yaw_speed;               // 86
  int32_t program_87;            // 87
  prog_entity goal_entity;       // 88
  float spawn_flags;             // 89
  int32_t program_90;            // 90
  int32_t program_91;            // 91
  float damage_taken;            // 92
  float damage_saved;            // 93
  prog_entity damage_inflictor;  // 94
  prog_entity owner;             // 95
  vector3 move_direction;        // 96
  prog_string message;           // 99
  float sounds;                  // 100
};
constexpr int SYSTEM_FIELD_COUNT = 101;
static_assert(sizeof(entity_fields) == 4 * SYSTEM_FIELD_COUNT);
static_assert(offsetof(entity_fields, origin) == 4 * 10);
static_assert(offsetof(entity_fields, class_name) == 4 * 28);
static_assert(offsetof(entity_fields, touch) == 4 * 42);
static_assert(offsetof(entity_fields, think) == 4 * 44);
static_assert(offsetof(entity_fields, chain) == 4 * 60);
static_assert(offsetof(entity_fields, view_offset) == 4 * 62);
static_assert(offsetof(entity_fields, net_name) == 4 * 74);
static_assert(offsetof(entity_fields, goal_entity) == 4 * 88);
static_assert(offsetof(entity_fields, damage_taken) == 4 * 92);
static_assert(offsetof(entity_fields, message) == 4 * 99);
static_assert(offsetof(entity_fields, sounds) == 4 * 100);

// One word of a global or field, read by its type.
union program_value {
  prog_string string;
  float number;
  float vector[3];
  prog_function function;
  int32_t integer;
  prog_entity entity;
};

// ---------------------------------------------------------------------------
// The virtual machine's state.

struct call_frame {
  int32_t statement;
  program_function* function;
};

using builtin_function = void (*)();

struct program_state {
  // The loaded program (all on the hunk for one level).
  program_header header;  // converted header words
  program_statement* statements;
  byte* statement_faults;  // per statement: nonzero when it may not run (see exec.cpp)
  program_definition* global_definitions;
  program_definition* field_definitions;
  program_function* functions;
  const char* strings;             // the string table inside the image
  float* globals;                  // global_count words
  program_globals* global_struct;  // the same words seen as the system globals
  unsigned short program_crc;
  int32_t edict_size;  // bytes per edict: header plus field words (padded)

  // Engine texts outside the memory block (see the comment at the top).
  const char* engine_strings[MAX_ENGINE_STRINGS];
  int32_t engine_string_count;

  // The interpreter.
  int32_t current_statement;
  int32_t trace;
  int32_t argument_count;
  program_function* current_function;
  int32_t depth;
  call_frame stack[MAX_STACK_DEPTH];
  int32_t locals_stack[LOCALS_STACK_SIZE];
  int32_t locals_used;

  // The built-in table (builtins.cpp).
  const builtin_function* builtins;
  int32_t builtin_count;
};

extern program_state pr;

// Word access to the globals.
inline float& G_FLOAT(int index) { return pr.globals[index]; }
inline int32_t& G_INT(int index) { return reinterpret_cast<int32_t*>(pr.globals)[index]; }
inline vector3& G_VECTOR(int index) { return *reinterpret_cast<vector3*>(pr.globals + index); }
inline float& G_PARM_FLOAT(int parameter) { return pr.globals[OFS_PARM0 + 3 * parameter]; }
inline int32_t& G_PARM_INT(int parameter) { return G_INT(OFS_PARM0 + 3 * parameter); }
inline vector3& G_PARM_VECTOR(int parameter) { return G_VECTOR(OFS_PARM0 + 3 * parameter); }

// ---------------------------------------------------------------------------
// Strings

// Offset of an engine text (null gives 0). Never fails for text inside the memory
// block; text outside it takes a slot of the engine string table (fatal when full).
prog_string PR_SetString(const char* text);
// The text of an offset; 0 gives the table's first text. A value that names no
// text is a run-time error "bad string offset %i".
const char* PR_GetString(prog_string offset);
// The same look-up without the error: null for a value that names no text. The
// error report and the trace print with it, so a bad value never raises again.
const char* PR_FindString(prog_string offset);

// ---------------------------------------------------------------------------
// Loading

void PR_Init();
// Loads "progs.dat" into temporary memory and reads its tables onto the hunk;
// every failure is fatal.
void PR_LoadProgs();
// The reading alone, from an image of size bytes anywhere (tests).
void PR_LoadProgsFromImage(const byte* image, int size);

// Console variables registered by PR_Init; the program reads them by name.
struct console_variable;
extern console_variable nomonsters, gamecfg, scratch1, scratch2, scratch3, scratch4, savedgamecfg, saved1,
    saved2, saved3, saved4;
