// The built-in table and the built-ins that need neither the world nor the
// server's messages: maths, entity creation and search, texts, variables, the
// command buffer and the debugging aids. The others are in builtins_world.cpp.
#include "server/builtins.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cbuf.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/text.h"
#include "host/host_error.h"
#include "platform/ps2/sys.h"
#include "server/builtins_world.h"
#include "server/edict.h"
#include "server/exec.h"
#include "server/server.h"
#include "server/sv_move.h"

constexpr double PI = 3.14159265358979323846;

static inline void ReturnFloat(float value) { G_FLOAT(OFS_RETURN) = value; }
static inline void ReturnInt(int32_t value) { G_INT(OFS_RETURN) = value; }
static inline void ReturnVector(const vector3& v) { G_VECTOR(OFS_RETURN) = v; }
static inline void ReturnEdict(const edict* e) { ReturnInt(EDICT_TO_PROG(e)); }
static inline const char* ParmString(int i) { return PR_GetString(G_PARM_INT(i)); }
static inline edict* ParmEdict(int i) { return PROG_TO_EDICT(G_PARM_INT(i)); }

// Joins parameters first through argument_count - 1 with no separator, so "ab" and "cd" give
// "abcd". The buffer is static and shared by every caller, so each result stays valid only until
// the next call. Room is counted as sizeof(text) - 1 - used, so the terminator always fits.
const char* PF_ConcatArgStrings(int first) {
  static char text[PF_TEXT_BUFFER];
  text[0] = 0;
  size_t used = 0;
  for (int i = first; i < pr.argument_count; ++i) {
    const char* part = ParmString(i);
    const size_t length = std::strlen(part);
    const size_t room = sizeof(text) - 1 - used;
    const size_t n = length < room ? length : room;  // the text is cut at 255 characters
    std::memcpy(text + used, part, n);
    used += n;
    text[used] = 0;
  }
  return text;
}

// ---------------------------------------------------------------------------
// The empty slots

void PF_unimplemented() { PR_RuntimeError("unimplemented bulitin"); }

// ---------------------------------------------------------------------------
// Maths

void PF_make_vectors() {
  // Writes the forward, right and up globals from the angles in parameter 0; PF_aim reads the
  // forward global later, so programs call this first.
  AnglesToVectors(G_PARM_VECTOR(0), pr.global_struct->forward, pr.global_struct->right, pr.global_struct->up);
}

// The mask keeps 0..32767, and dividing by 32767 makes both 0.0 and 1.0 reachable.
void PF_random() { ReturnFloat(static_cast<float>(SV_Random() & 0x7fff) / 32767.0f); }

// sqrt of the single-precision sum, the root in double precision.
static float Length(const vector3& v) {
  const float sum = v.x * v.x + v.y * v.y + v.z * v.z;
  return static_cast<float>(std::sqrt(static_cast<double>(sum)));
}

// A zero vector has length 0 and comes back as the zero vector instead of being divided by zero.
void PF_normalize() {
  const vector3 v = G_PARM_VECTOR(0);
  const float length = Length(v);
  vector3 out = {0, 0, 0};
  if (length != 0.0f) {
    const float scale = 1.0f / length;
    out = {v.x * scale, v.y * scale, v.z * scale};
  }
  ReturnVector(out);
}

void PF_vector_length() { ReturnFloat(Length(G_PARM_VECTOR(0))); }

// atan2 gives -180..180 degrees, and negatives are moved up by 360: the vector (0,-1) gives -90,
// returned as 270.
static int Yaw(const vector3& v) {
  int yaw = SaturateToInt(std::atan2(static_cast<double>(v.y), static_cast<double>(v.x)) * 180 / PI);
  if (yaw < 0) yaw += 360;
  return yaw;
}

void PF_vector_to_yaw() {
  const vector3 v = G_PARM_VECTOR(0);
  // A vector with no horizontal part has no direction, so it yields yaw 0.
  ReturnFloat(v.x == 0 && v.y == 0 ? 0.0f : static_cast<float>(Yaw(v)));
}

void PF_vector_to_angles() {
  const vector3 v = G_PARM_VECTOR(0);
  float yaw, pitch;
  // A vertical vector gets yaw 0 and pitch 90 when pointing up. The zero vector has z of 0, not
  // above 0, so it takes 270, the same as pointing down.
  if (v.x == 0 && v.y == 0) {
    yaw = 0;
    pitch = v.z > 0 ? 90.0f : 270.0f;
  } else {
    yaw = static_cast<float>(Yaw(v));
    const float forward = static_cast<float>(std::sqrt(static_cast<double>(v.x * v.x + v.y * v.y)));
    // Pitch is the angle above the horizontal length; negatives wrap, so (1,0,-1) gives -45,
    // stored as 315.
    int p = SaturateToInt(std::atan2(static_cast<double>(v.z), static_cast<double>(forward)) * 180 / PI);
    if (p < 0) p += 360;
    pitch = static_cast<float>(p);
  }
  ReturnVector({pitch, yaw, 0});
}

void PF_round() {
  const double f = G_PARM_FLOAT(0);
  // 0.5 is added to positive values and subtracted from zero and negative ones before the
  // conversion to an int; the result returns as a float.
  ReturnFloat(static_cast<float>(f > 0 ? SaturateToInt(f + 0.5) : SaturateToInt(f - 0.5)));
}

void PF_floor() { ReturnFloat(static_cast<float>(std::floor(static_cast<double>(G_PARM_FLOAT(0))))); }
void PF_ceil() { ReturnFloat(static_cast<float>(std::ceil(static_cast<double>(G_PARM_FLOAT(0))))); }

void PF_absolute_value() {
  const double f = G_PARM_FLOAT(0);
  ReturnFloat(static_cast<float>(f < 0 ? -f : f));
}

// Turns self toward ideal_yaw by at most yaw_speed per call. With current 350, ideal 10 and speed
// 15, move is -340 and becomes 20 by the wrap below. It is then cut to 15, and WrapAngle360
// receives 365.
void PF_change_yaw() {
  edict* e = PROG_TO_EDICT(pr.global_struct->self);
  const float current = WrapAngle360(e->v.angles.y);
  const float ideal = e->v.ideal_yaw;
  const float speed = e->v.yaw_speed;
  if (current == ideal) return;
  float move = ideal - current;
  if (ideal > current) {
    // Takes the short way round, so the turn is never more than 180 degrees either way.
    if (move >= 180) move -= 360;
  } else {
    if (move <= -180) move += 360;
  }
  if (move > 0) {
    if (move > speed) move = speed;
  } else {
    if (move < -speed) move = -speed;
  }
  e->v.angles.y = WrapAngle360(current + move);
}

// ---------------------------------------------------------------------------
// Entities

void PF_spawn() { ReturnEdict(ED_Alloc()); }
void PF_remove() { ED_Free(ParmEdict(0)); }

void PF_Find() {
  // The search starts after the entity in parameter 0, so passing the world starts at edict 1, and
  // passing the last match continues from it.
  const int start = ED_NumberOfValue(G_PARM_INT(0));
  const int field = G_PARM_INT(1);
  // Parameter 1 is a word offset into the entity's fields; an offset outside the field count stops
  // the program.
  if (field < 0 || field >= pr.header.entity_field_count) PR_RuntimeError("bad field %i", field);
  const char* text = ParmString(2);
  for (int i = start + 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (e->free) continue;
    // Compares the text of the string field at that offset with parameter 2; free edicts are
    // skipped.
    if (!std::strcmp(PR_GetString(ED_FieldWords(e)[field]), text)) {
      ReturnEdict(e);
      return;
    }
  }
  // The world is the "nothing found" answer.
  ReturnEdict(sv.edicts);
}

// Returns a list linked through each entity's chain field, newest first and ending at the world.
// Only solid, in-use entities count, measured from the centre of their bounds. With origin
// (0,0,0), an entity at x 10 and mins -16, maxs 16 on x is centred at 10 and lies 10 units away.
void PF_find_radius() {
  const vector3 origin = G_PARM_VECTOR(0);
  const float radius = G_PARM_FLOAT(1);
  edict* chain = sv.edicts;
  for (int i = 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (e->free || e->v.solid == 0.0f) continue;
    vector3 d;
    for (int j = 0; j < 3; ++j)
      d[j] = static_cast<float>(origin[j] - (e->v.origin[j] + (e->v.mins[j] + e->v.maxs[j]) * 0.5));
    if (Length(d) > radius) continue;
    e->v.chain = EDICT_TO_PROG(chain);
    chain = e;
  }
  ReturnEdict(chain);
}

// Walks upward from the given entity to the next one in use; past the last edict it returns the
// world, which ends a loop over all entities.
void PF_next_entity() {
  int i = ED_NumberOfValue(G_PARM_INT(0));
  for (;;) {
    ++i;
    if (i >= sv.num_edicts) {
      ReturnEdict(sv.edicts);
      return;
    }
    edict* e = EDICT_NUM(i);
    if (!e->free) {
      ReturnEdict(e);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Texts and errors

// The program function that called the built-in; when the engine ran the built-in
// itself (a spawn, think or touch naming it) there is none, and the built-in's own
// name stands in.
static const char* CallerName(int builtin) {
  return pr.current_function ? PR_GetString(pr.current_function->name) : pr_builtin_names[builtin];
}

void PF_error() {
  const char* text = PF_ConcatArgStrings(0);
  // 10 is this built-in's slot in pr_builtins, whose name CallerName uses when no program function
  // is running.
  Con_PrintFormatted("======SERVER ERROR in %s:\n%s\n", CallerName(10), text);
  ED_Print(PROG_TO_EDICT(pr.global_struct->self));
  // Prints self's fields and then abandons the whole run instead of returning to the program.
  PR_AbandonRun();
}

void PF_object_error() {
  const char* text = PF_ConcatArgStrings(0);
  // 11 is this built-in's slot. Unlike PF_error, self is also freed before the run is abandoned.
  Con_PrintFormatted("======OBJECT ERROR in %s:\n%s\n", CallerName(11), text);
  edict* e = PROG_TO_EDICT(pr.global_struct->self);
  ED_Print(e);
  ED_Free(e);
  PR_AbandonRun();
}

void PF_developer_print() { Con_DeveloperPrint("%s", PF_ConcatArgStrings(0)); }

// One buffer for both number texts: each call overwrites the previous result.
static char number_text[PF_NUMBER_BUFFER];

void PF_float_to_string() {
  const float f = G_PARM_FLOAT(0);
  const int whole = SaturateToInt(f);
  // Whole values print as integers, so 3.0 gives "3"; others get one decimal in a width of five,
  // so 2.5 gives "  2.5".
  if (f == static_cast<float>(whole))
    std::snprintf(number_text, sizeof(number_text), "%d", whole);
  else
    std::snprintf(number_text, sizeof(number_text), "%5.1f", f);
  // The program receives a string value for the shared buffer, so a later number conversion
  // changes the text it reads.
  ReturnInt(PR_SetString(number_text));
}

void PF_vector_to_string() {
  const vector3 v = G_PARM_VECTOR(0);
  // Each component uses the same one-decimal format, inside single quotes.
  std::snprintf(number_text, sizeof(number_text), "'%5.1f %5.1f %5.1f'", v.x, v.y, v.z);
  ReturnInt(PR_SetString(number_text));
}

void PF_break() {
  // Nothing to stop in: the program goes on.
  Con_PrintFormatted("break statement\n");
}

void PF_print_edicts() { ED_PrintEdicts_f(); }
// Sets the program's trace flag, which trace_off clears again.
void PF_trace_on() { pr.trace = 1; }
void PF_trace_off() { pr.trace = 0; }
// Prints the edict by its number, worked out from the entity value.
void PF_print_edict() { ED_PrintNumber(ED_NumberOfValue(G_PARM_INT(0))); }

// ---------------------------------------------------------------------------
// Variables, commands, files

void PF_cvar_value() { ReturnFloat(Cvar_GetValue(ParmString(0))); }
// Both name and value come from program strings.
void PF_cvar_set() { Cvar_Set(ParmString(0), ParmString(1)); }
// The text is queued in the command buffer and runs later, not during this call.
void PF_local_command() { Cbuf_AddText(ParmString(0)); }
// Loads nothing: hands back its parameter unchanged, so the program gets the name it passed.
void PF_precache_file() { ReturnInt(G_PARM_INT(0)); }

void PF_change_level() {
  // Only the first request takes effect while the flag stays set; later calls queue no second
  // changelevel.
  if (svs.change_level_issued) return;
  svs.change_level_issued = 1;
  Cbuf_AddText(COM_Format("changelevel %s\n", ParmString(0)));
}

// ---------------------------------------------------------------------------
// The table

builtin_function pr_builtins[BUILTIN_COUNT] = {
    PF_unimplemented,     // 0
    PF_make_vectors,      // 1
    PF_set_origin,        // 2
    PF_set_model,         // 3
    PF_set_size,          // 4
    PF_unimplemented,     // 5
    PF_break,             // 6
    PF_random,            // 7
    PF_sound,             // 8
    PF_normalize,         // 9
    PF_error,             // 10
    PF_object_error,      // 11
    PF_vector_length,     // 12
    PF_vector_to_yaw,     // 13
    PF_spawn,             // 14
    PF_remove,            // 15
    PF_trace_line,        // 16
    PF_check_client,      // 17
    PF_Find,              // 18
    PF_precache_sound,    // 19
    PF_precache_model,    // 20
    PF_stuff_command,     // 21
    PF_find_radius,       // 22
    PF_broadcast_print,   // 23
    PF_client_print,      // 24
    PF_developer_print,   // 25
    PF_float_to_string,   // 26
    PF_vector_to_string,  // 27
    PF_print_edicts,      // 28
    PF_trace_on,          // 29
    PF_trace_off,         // 30
    PF_print_edict,       // 31
    PF_walk_move,         // 32
    PF_unimplemented,     // 33
    PF_drop_to_floor,     // 34
    PF_light_style,       // 35
    PF_round,             // 36
    PF_floor,             // 37
    PF_ceil,              // 38
    PF_unimplemented,     // 39
    PF_check_bottom,      // 40
    PF_point_contents,    // 41
    PF_unimplemented,     // 42
    PF_absolute_value,    // 43
    PF_aim,               // 44
    PF_cvar_value,        // 45
    PF_local_command,     // 46
    PF_next_entity,       // 47
    PF_particle,          // 48
    PF_change_yaw,        // 49
    PF_unimplemented,     // 50
    PF_vector_to_angles,  // 51
    PF_write_byte,        // 52
    PF_write_char,        // 53
    PF_write_short,       // 54
    PF_write_long,        // 55
    PF_write_coord,       // 56
    PF_write_angle,       // 57
    PF_write_string,      // 58
    PF_write_entity,      // 59
    PF_unimplemented,     // 60
    PF_unimplemented,     // 61
    PF_unimplemented,     // 62
    PF_unimplemented,     // 63
    PF_unimplemented,     // 64
    PF_unimplemented,     // 65
    PF_unimplemented,     // 66
    PF_move_to_goal,      // 67
    PF_precache_file,     // 68
    PF_make_static,       // 69
    PF_change_level,      // 70
    PF_unimplemented,     // 71
    PF_cvar_set,          // 72
    PF_center_print,      // 73
    PF_ambient_sound,     // 74
    PF_precache_model,    // 75 (as 20)
    PF_precache_sound,    // 76 (as 19)
    PF_precache_file,     // 77 (as 68)
    PF_set_spawn_parms,   // 78
};

// Same as BUILTIN_COUNT; slots 75-77 repeat the functions of 20, 19 and 68.
const int pr_numbuiltins = BUILTIN_COUNT;

// clang-format off
const char* const pr_builtin_names[BUILTIN_COUNT] = {
    "unimplemented", "make_vectors", "set_origin", "set_model", "set_size", "unimplemented",
    "break", "random", "sound", "normalize", "error", "object_error", "vector_length",
    "vector_to_yaw", "spawn", "remove", "trace_line", "check_client", "find",
    "precache_sound", "precache_model", "stuff_command", "find_radius", "broadcast_print",
    "client_print", "developer_print", "float_to_string", "vector_to_string", "print_edicts",
    "trace_on", "trace_off", "print_edict", "walk_move", "unimplemented", "drop_to_floor",
    "light_style", "round", "floor", "ceil", "unimplemented", "check_bottom",
    "point_contents", "unimplemented", "absolute_value", "aim", "cvar_value",
    "local_command", "next_entity", "particle", "change_yaw", "unimplemented",
    "vector_to_angles", "write_byte", "write_char", "write_short", "write_long",
    "write_coord", "write_angle", "write_string", "write_entity", "unimplemented",
    "unimplemented", "unimplemented", "unimplemented", "unimplemented", "unimplemented",
    "unimplemented", "move_to_goal", "precache_file", "make_static", "change_level",
    "unimplemented", "cvar_set", "center_print", "ambient_sound", "precache_model",
    "precache_sound", "precache_file", "set_spawn_parms",
};
// clang-format on

void PR_SetBuiltin(int slot, builtin_function function) {
  // A slot outside the table is fatal through Sys_Error rather than a program error.
  if (slot < 0 || slot >= BUILTIN_COUNT) Sys_Error("PR_SetBuiltin: bad slot %i", slot);
  pr_builtins[slot] = function;
}
