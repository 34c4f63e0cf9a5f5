// The game-program assembler: tables of globals, fields, functions and statements
// kept in vectors, written out as a version-6 program file.
#include "tools/kit/progs_assembler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every misuse of the assembler ends here: the message goes to stderr and the process aborts, so
// callers never see an error return.
[[noreturn]] void Fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "kit_program: %s: %.*s\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}

// The save flag is masked off first, so a saved vector still takes three words; every other type
// takes one.
int TypeWords(int type) { return (type & ~KIT_SAVE_GLOBAL) == KIT_TYPE_VECTOR ? 3 : 1; }

// memcpy carries the float's bit pattern into the 32-bit word unchanged, which is how float values
// are stored among the integer global words.
int32_t FloatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

// Vectors advance the offset by three, so parameter_0 at 4 is followed by parameter_1 at 7; word 0
// has no name, and the last entry at 91 matches the 92 words the constructor reserves.
const std::vector<kit_system_definition> kit_system_globals = {
    {"return_value", KIT_TYPE_VECTOR, 1},
    {"parameter_0", KIT_TYPE_VECTOR, 4},
    {"parameter_1", KIT_TYPE_VECTOR, 7},
    {"parameter_2", KIT_TYPE_VECTOR, 10},
    {"parameter_3", KIT_TYPE_VECTOR, 13},
    {"parameter_4", KIT_TYPE_VECTOR, 16},
    {"parameter_5", KIT_TYPE_VECTOR, 19},
    {"parameter_6", KIT_TYPE_VECTOR, 22},
    {"parameter_7", KIT_TYPE_VECTOR, 25},
    {"self", KIT_TYPE_ENTITY, 28},
    {"other", KIT_TYPE_ENTITY, 29},
    {"world", KIT_TYPE_ENTITY, 30},
    {"time", KIT_TYPE_FLOAT, 31},
    {"frame_time", KIT_TYPE_FLOAT, 32},
    {"force_retouch", KIT_TYPE_FLOAT, 33},
    {"map_name", KIT_TYPE_STRING, 34},
    {"deathmatch", KIT_TYPE_FLOAT, 35},
    {"coop", KIT_TYPE_FLOAT, 36},
    {"teamplay", KIT_TYPE_FLOAT, 37},
    {"server_flags", KIT_TYPE_FLOAT, 38},
    {"total_secrets", KIT_TYPE_FLOAT, 39},
    {"total_monsters", KIT_TYPE_FLOAT, 40},
    {"found_secrets", KIT_TYPE_FLOAT, 41},
    {"killed_monsters", KIT_TYPE_FLOAT, 42},
    {"spawn_parm_1", KIT_TYPE_FLOAT, 43},
    {"spawn_parm_2", KIT_TYPE_FLOAT, 44},
    {"spawn_parm_3", KIT_TYPE_FLOAT, 45},
    {"spawn_parm_4", KIT_TYPE_FLOAT, 46},
    {"spawn_parm_5", KIT_TYPE_FLOAT, 47},
    {"spawn_parm_6", KIT_TYPE_FLOAT, 48},
    {"spawn_parm_7", KIT_TYPE_FLOAT, 49},
    {"spawn_parm_8", KIT_TYPE_FLOAT, 50},
    {"spawn_parm_9", KIT_TYPE_FLOAT, 51},
    {"spawn_parm_10", KIT_TYPE_FLOAT, 52},
    {"spawn_parm_11", KIT_TYPE_FLOAT, 53},
    {"spawn_parm_12", KIT_TYPE_FLOAT, 54},
    {"spawn_parm_13", KIT_TYPE_FLOAT, 55},
    {"spawn_parm_14", KIT_TYPE_FLOAT, 56},
    {"spawn_parm_15", KIT_TYPE_FLOAT, 57},
    {"spawn_parm_16", KIT_TYPE_FLOAT, 58},
    {"forward", KIT_TYPE_VECTOR, 59},
    {"up", KIT_TYPE_VECTOR, 62},
    {"right", KIT_TYPE_VECTOR, 65},
    {"trace_all_solid", KIT_TYPE_FLOAT, 68},
    {"trace_start_solid", KIT_TYPE_FLOAT, 69},
    {"trace_fraction", KIT_TYPE_FLOAT, 70},
    {"trace_end_position", KIT_TYPE_VECTOR, 71},
    {"trace_plane_normal", KIT_TYPE_VECTOR, 74},
    {"trace_plane_distance", KIT_TYPE_FLOAT, 77},
    {"trace_entity", KIT_TYPE_ENTITY, 78},
    {"trace_in_open", KIT_TYPE_FLOAT, 79},
    {"trace_in_water", KIT_TYPE_FLOAT, 80},
    {"message_entity", KIT_TYPE_ENTITY, 81},
    {"reserved_82", KIT_TYPE_FLOAT, 82},
    {"start_frame", KIT_TYPE_FUNCTION, 83},
    {"player_pre_think", KIT_TYPE_FUNCTION, 84},
    {"player_post_think", KIT_TYPE_FUNCTION, 85},
    {"client_kill", KIT_TYPE_FUNCTION, 86},
    {"client_connect", KIT_TYPE_FUNCTION, 87},
    {"put_client_in_server", KIT_TYPE_FUNCTION, 88},
    {"client_disconnect", KIT_TYPE_FUNCTION, 89},
    {"set_new_parms", KIT_TYPE_FUNCTION, 90},
    {"set_change_parms", KIT_TYPE_FUNCTION, 91},
};

// The last system field, sounds, sits at word 100, which is why the constructor starts the
// program's own fields at 101.
const std::vector<kit_system_definition> kit_system_fields = {
    {"model_index", KIT_TYPE_FLOAT, 0},
    {"abs_min", KIT_TYPE_VECTOR, 1},
    {"abs_max", KIT_TYPE_VECTOR, 4},
    {"local_time", KIT_TYPE_FLOAT, 7},
    {"move_type", KIT_TYPE_FLOAT, 8},
    {"solid", KIT_TYPE_FLOAT, 9},
    {"origin", KIT_TYPE_VECTOR, 10},
    {"old_origin", KIT_TYPE_VECTOR, 13},
    {"velocity", KIT_TYPE_VECTOR, 16},
    {"angles", KIT_TYPE_VECTOR, 19},
    {"angular_velocity", KIT_TYPE_VECTOR, 22},
    {"punch_angle", KIT_TYPE_VECTOR, 25},
    {"classname", KIT_TYPE_STRING, 28},
    {"model", KIT_TYPE_STRING, 29},
    {"frame", KIT_TYPE_FLOAT, 30},
    {"skin", KIT_TYPE_FLOAT, 31},
    {"effects", KIT_TYPE_FLOAT, 32},
    {"mins", KIT_TYPE_VECTOR, 33},
    {"maxs", KIT_TYPE_VECTOR, 36},
    {"size", KIT_TYPE_VECTOR, 39},
    {"touch", KIT_TYPE_FUNCTION, 42},
    {"use", KIT_TYPE_FUNCTION, 43},
    {"think", KIT_TYPE_FUNCTION, 44},
    {"blocked", KIT_TYPE_FUNCTION, 45},
    {"next_think", KIT_TYPE_FLOAT, 46},
    {"ground_entity", KIT_TYPE_ENTITY, 47},
    {"health", KIT_TYPE_FLOAT, 48},
    {"frags", KIT_TYPE_FLOAT, 49},
    {"weapon", KIT_TYPE_FLOAT, 50},
    {"weapon_model", KIT_TYPE_STRING, 51},
    {"weapon_frame", KIT_TYPE_FLOAT, 52},
    {"current_ammo", KIT_TYPE_FLOAT, 53},
    {"ammo_shells", KIT_TYPE_FLOAT, 54},
    {"ammo_nails", KIT_TYPE_FLOAT, 55},
    {"ammo_rockets", KIT_TYPE_FLOAT, 56},
    {"ammo_cells", KIT_TYPE_FLOAT, 57},
    {"items", KIT_TYPE_FLOAT, 58},
    {"take_damage", KIT_TYPE_FLOAT, 59},
    {"chain", KIT_TYPE_ENTITY, 60},
    {"dead_flag", KIT_TYPE_FLOAT, 61},
    {"view_offset", KIT_TYPE_VECTOR, 62},
    {"button_attack", KIT_TYPE_FLOAT, 65},
    {"button_use", KIT_TYPE_FLOAT, 66},
    {"button_jump", KIT_TYPE_FLOAT, 67},
    {"impulse", KIT_TYPE_FLOAT, 68},
    {"fix_angle", KIT_TYPE_FLOAT, 69},
    {"view_angle", KIT_TYPE_VECTOR, 70},
    {"ideal_pitch", KIT_TYPE_FLOAT, 73},
    {"net_name", KIT_TYPE_STRING, 74},
    {"enemy", KIT_TYPE_ENTITY, 75},
    {"flags", KIT_TYPE_FLOAT, 76},
    {"colormap", KIT_TYPE_FLOAT, 77},
    {"team", KIT_TYPE_FLOAT, 78},
    {"max_health", KIT_TYPE_FLOAT, 79},
    {"teleport_time", KIT_TYPE_FLOAT, 80},
    {"armor_type", KIT_TYPE_FLOAT, 81},
    {"armor_value", KIT_TYPE_FLOAT, 82},
    {"water_level", KIT_TYPE_FLOAT, 83},
    {"water_type", KIT_TYPE_FLOAT, 84},
    {"ideal_yaw", KIT_TYPE_FLOAT, 85},
    {"yaw_speed", KIT_TYPE_FLOAT, 86},
    {"aim_entity", KIT_TYPE_ENTITY, 87},
    {"goal_entity", KIT_TYPE_ENTITY, 88},
    {"spawn_flags", KIT_TYPE_FLOAT, 89},
    {"target", KIT_TYPE_STRING, 90},
    {"target_name", KIT_TYPE_STRING, 91},
    {"damage_taken", KIT_TYPE_FLOAT, 92},
    {"damage_saved", KIT_TYPE_FLOAT, 93},
    {"damage_inflictor", KIT_TYPE_ENTITY, 94},
    {"owner", KIT_TYPE_ENTITY, 95},
    {"move_direction", KIT_TYPE_VECTOR, 96},
    {"message", KIT_TYPE_STRING, 99},
    {"sounds", KIT_TYPE_FLOAT, 100},
};

// The empty string goes in first so offset 0 is "" and is what String("") finds; the 92 zeroed
// words keep user globals from landing on system offsets, and the index-0 entries of each table
// are placeholders that the Find functions skip.
kit_program::kit_program() {
  strings_.push_back('\0');  // string 0: ""
  globals_.assign(92, 0);
  global_defs_.push_back({KIT_TYPE_VOID, 0, 0});
  field_defs_.push_back({KIT_TYPE_VOID, 0, 0});
  functions_.push_back({0, 0, 0, 0, 0, {}});
  statements_.push_back({KOP_DONE, 0, 0, 0});
  for (const kit_system_definition& d : kit_system_globals)
    AddDefinition(global_defs_, d.name, d.type, d.offset, true);
  for (const kit_system_definition& d : kit_system_fields)
    AddDefinition(field_defs_, d.name, d.type, d.offset, true);
  field_count_ = 101;
}

// Texts are matched against whole NUL-terminated entries only, so "x" never matches the tail of
// "abc_x"; with "\0abc\0", String("abc") returns 1, and a new text is appended at the old size.
int32_t kit_program::String(std::string_view text) {
  // Equal texts share one entry (a search of whole entries only).
  size_t at = 0;
  while (at < strings_.size()) {
    const size_t end = strings_.find('\0', at);
    if (std::string_view(strings_).substr(at, end - at) == text) return static_cast<int32_t>(at);
    at = end + 1;
  }
  const int32_t offset = static_cast<int32_t>(strings_.size());
  strings_.append(text);
  strings_.push_back('\0');
  return offset;
}

// Globals only grow; parameters, locals, constants and named globals all come from this one space,
// and new words start at 0.
int kit_program::AllocateGlobals(int words) {
  const int at = static_cast<int>(globals_.size());
  globals_.resize(globals_.size() + static_cast<size_t>(words), 0);
  return at;
}

// With components set, a vector named v at word 10 also gets float definitions v_x at 10, v_y at
// 11 and v_z at 12; the components never carry the save flag.
void kit_program::AddDefinition(std::vector<kit_definition>& table, std::string_view name, int type,
                                int offset, bool components) {
  table.push_back({type, offset, String(name)});
  if (components && (type & ~KIT_SAVE_GLOBAL) == KIT_TYPE_VECTOR) {
    const char* suffix[3] = {"_x", "_y", "_z"};
    for (int i = 0; i < 3; ++i)
      table.push_back({KIT_TYPE_FLOAT, offset + i, String(std::string(name) + suffix[i])});
  }
}

// The duplicate check sees system globals, vector component names and function or field globals
// alike, so AddGlobal("time") or AddGlobal("forward_x") aborts.
int kit_program::AddGlobal(std::string_view name, int type, bool saved) {
  if (FindGlobal(name) >= 0) Fail("global defined twice", name);
  const int at = AllocateGlobals(TypeWords(type));
  AddDefinition(global_defs_, name, type | (saved ? KIT_SAVE_GLOBAL : 0), at, true);
  return at;
}

// The result is the word offset, not the definition's index, and the first matching definition
// wins.
int kit_program::FindGlobal(std::string_view name) const {
  for (size_t i = 1; i < global_defs_.size(); ++i)
    if (std::string_view(strings_.c_str() + global_defs_[i].name) == name) return global_defs_[i].offset;
  return -1;
}

// All constants share the name "constant" and are reused only when the type and every raw word
// match; because bits are compared, 0.0f and -0.0f get separate globals. Vector constants get no
// component definitions.
int kit_program::DefinedConstant(int type, const std::vector<int32_t>& words) {
  const int32_t name = String("constant");
  for (const kit_definition& d : global_defs_) {
    if (d.name != name || d.type != type) continue;
    bool same = true;
    for (size_t i = 0; i < words.size(); ++i)
      if (globals_[static_cast<size_t>(d.offset) + i] != words[i]) same = false;
    if (same) return d.offset;
  }
  const int at = AllocateGlobals(static_cast<int>(words.size()));
  for (size_t i = 0; i < words.size(); ++i) globals_[static_cast<size_t>(at) + i] = words[i];
  global_defs_.push_back({type, at, name});
  return at;
}

int kit_program::Float(float value) { return DefinedConstant(KIT_TYPE_FLOAT, {FloatBits(value)}); }

int kit_program::Vector(float x, float y, float z) {
  return DefinedConstant(KIT_TYPE_VECTOR, {FloatBits(x), FloatBits(y), FloatBits(z)});
}

int kit_program::StringConstant(std::string_view text) {
  return DefinedConstant(KIT_TYPE_STRING, {String(text)});
}

// Integer uses the float type, so Integer(bits) and Float(value) share a global whenever their
// bits match.
int kit_program::Integer(int32_t bits) { return DefinedConstant(KIT_TYPE_FLOAT, {bits}); }

// at() throws std::out_of_range for a global beyond the allocated words, so an initial value
// cannot be written past the table.
void kit_program::SetFloat(int global, float value) {
  globals_.at(static_cast<size_t>(global)) = FloatBits(value);
}
void kit_program::SetInt(int global, int32_t value) { globals_.at(static_cast<size_t>(global)) = value; }
// A vector's three components sit in consecutive words, x first.
void kit_program::SetVector(int global, float x, float y, float z) {
  SetFloat(global, x);
  SetFloat(global + 1, y);
  SetFloat(global + 2, z);
}
// The global holds the text's offset in the string table, not the text itself.
void kit_program::SetString(int global, std::string_view text) { SetInt(global, String(text)); }

// Field storage lives in each edict, not in globals_, so only the running count grows: by three
// for a vector, by one otherwise.
int kit_program::AddField(std::string_view name, int type) {
  if (FindField(name) >= 0) Fail("field defined twice", name);
  const int at = field_count_;
  field_count_ += TypeWords(type);
  AddDefinition(field_defs_, name, type, at, true);
  return at;
}

// Component names such as origin_x resolve too, to the component's own word.
int kit_program::FindField(std::string_view name) const {
  for (size_t i = 1; i < field_defs_.size(); ++i)
    if (std::string_view(strings_.c_str() + field_defs_[i].name) == name) return field_defs_[i].offset;
  return -1;
}

// The global takes the field's own name; if any global of that name already exists, its offset
// comes back without a check of its type or contents.
int kit_program::FieldGlobal(std::string_view name) {
  const int field = FindField(name);
  if (field < 0) Fail("no such field", name);
  const int existing = FindGlobal(name);
  if (existing >= 0) return existing;
  const int at = AllocateGlobals(1);
  globals_[static_cast<size_t>(at)] = field;
  global_defs_.push_back({KIT_TYPE_FIELD, at, String(name)});
  return at;
}

// Function 0 is skipped, so a found function is always numbered 1 or more and -1 means absent.
int kit_program::FindFunction(std::string_view name) const {
  for (size_t i = 1; i < functions_.size(); ++i)
    if (std::string_view(strings_.c_str() + functions_[i].name) == name) return static_cast<int>(i);
  return -1;
}

// A system global such as start_frame already exists under the function's name, so its word is
// overwritten with the number instead of a new global being made.
int kit_program::FunctionGlobal(std::string_view name) {
  const int f = FindFunction(name);
  if (f < 0) Fail("no such function", name);
  const int existing = FindGlobal(name);
  if (existing >= 0) {
    globals_[static_cast<size_t>(existing)] = f;
    return existing;
  }
  const int at = AllocateGlobals(1);
  globals_[static_cast<size_t>(at)] = f;
  global_defs_.push_back({KIT_TYPE_FUNCTION, at, String(name)});
  return at;
}

// A built-in is marked by a negative first statement: number 3 is stored as -3, with the string
// "builtins" as its source file.
int kit_program::DeclareBuiltin(std::string_view name, int number, std::vector<int> parameter_sizes) {
  if (FindFunction(name) >= 0) Fail("function defined twice", name);
  functions_.push_back({-number, 0, 0, String(name), String("builtins"), std::move(parameter_sizes)});
  const int f = static_cast<int>(functions_.size()) - 1;
  FunctionGlobal(name);
  return f;
}

// parameter_start is the first word after all existing globals, so the parameters come first and
// Local() words follow; the stored parameter sizes are word counts (1 or 3), not types.
int kit_program::BeginFunction(std::string_view name, std::vector<int> parameter_types) {
  if (current_ >= 0) Fail("function inside a function", name);
  if (FindFunction(name) >= 0) Fail("function defined twice", name);
  kit_function f{static_cast<int32_t>(statements_.size()), 0, 0, String(name), String("sample.k"), {}};
  f.parameter_start = static_cast<int32_t>(globals_.size());
  parameter_offsets_.clear();
  for (int type : parameter_types) {
    const int words = TypeWords(type);
    parameter_offsets_.push_back(AllocateGlobals(words));
    f.parameter_sizes.push_back(words);
  }
  functions_.push_back(f);
  current_ = static_cast<int>(functions_.size()) - 1;
  // A system global of this name (a function the engine calls) holds the number.
  const int system = FindGlobal(name);
  if (system >= 0) globals_[static_cast<size_t>(system)] = current_;
  // Labels and fixups are cleared here, so label numbers are only valid inside the function that
  // made them.
  label_positions_.clear();
  fixups_.clear();
  return current_;
}

// at() throws for an index past the current function's parameters.
int kit_program::Parameter(int index) const { return parameter_offsets_.at(static_cast<size_t>(index)); }

int kit_program::Local(int type) {
  if (current_ < 0) Fail("local outside a function", "");
  return AllocateGlobals(TypeWords(type));
}

// Nothing checks that a function is open, and operands are stored as given.
int kit_program::Emit(int op, int a, int b, int c) {
  statements_.push_back({op, a, b, c});
  return static_cast<int>(statements_.size()) - 1;
}

// -1 marks a label not yet placed; EndFunction aborts if a branch still points at one.
int kit_program::NewLabel() {
  label_positions_.push_back(-1);
  return static_cast<int>(label_positions_.size()) - 1;
}

// The label marks the next statement to be emitted; placing it again moves it, because fixups are
// only resolved in EndFunction.
void kit_program::PlaceLabel(int label) {
  label_positions_.at(static_cast<size_t>(label)) = static_cast<int>(statements_.size());
}

// The branch offset is left 0 for now and recorded as (statement, label) for EndFunction to fill
// in.
void kit_program::EmitBranch(int op, int condition, int label) {
  const int at = Emit(op, condition, 0, 0);
  fixups_.push_back({at, label});
}

// Argument i is copied to word 4 + 3i, with STORE_V for vectors and STORE_F otherwise; with two
// arguments, the stores go to 4 and 7, then CALL0 + 2 selects CALL2, which works because CALL0 to
// CALL8 are consecutive in kit_opcode.
void kit_program::EmitCall(int function_global, const std::vector<kit_argument>& arguments) {
  if (arguments.size() > 8) Fail("more than 8 arguments", "");
  for (size_t i = 0; i < arguments.size(); ++i) {
    const int parameter = KIT_OFS_PARM0 + 3 * static_cast<int>(i);
    Emit(arguments[i].vector ? KOP_STORE_V : KOP_STORE_F, arguments[i].global, parameter);
  }
  Emit(KOP_CALL0 + static_cast<int>(arguments.size()), function_global);
}

// The field's type comes from the definition with the same name and offset, so origin_x counts as
// a float; only a vector picks STOREP_V, and every other type uses STOREP_F.
void kit_program::EmitStoreField(int entity, std::string_view field, int value) {
  const int field_global = FieldGlobal(field);
  const int f = FindField(field);
  int type = KIT_TYPE_FLOAT;
  for (const kit_definition& d : field_defs_)
    if (d.offset == f && std::string_view(strings_.c_str() + d.name) == field) type = d.type;
  // ADDRESS puts the field's address in a fresh local pointer, and STOREP then writes value
  // through it.
  const int pointer = Local(KIT_TYPE_POINTER);
  Emit(KOP_ADDRESS, entity, field_global, pointer);
  Emit(type == KIT_TYPE_VECTOR ? KOP_STOREP_V : KOP_STOREP_F, value, pointer);
}

// DONE is appended before the fixups, so a label placed at the very end lands on it.
void kit_program::EndFunction() {
  if (current_ < 0) Fail("no function to end", "");
  Emit(KOP_DONE);
  for (const auto& [statement, label] : fixups_) {
    const int target = label_positions_.at(static_cast<size_t>(label));
    if (target < 0) Fail("label never placed", "");
    kit_statement& s = statements_[static_cast<size_t>(statement)];
    // Offsets are relative to the branch itself: a branch at 10 with its label at 14 gets 4, and
    // one with its label at 6 gets -4. GOTO keeps the offset in a, while IF and IFNOT keep it in b
    // because a holds the condition.
    if (s.op == KOP_GOTO)
      s.a = target - statement;
    else
      s.b = target - statement;
  }
  kit_function& f = functions_[static_cast<size_t>(current_)];
  // Every word allocated since BeginFunction counts as a local, including constants and field
  // globals first made inside the function.
  f.local_count = static_cast<int32_t>(globals_.size()) - f.parameter_start;
  current_ = -1;
}

// The 60-byte header starts zeroed, and each table's byte offset and entry count are written into
// its header slot just before the table is appended.
kit_bytes kit_program::Build() const {
  kit_bytes out(60, 0);
  Kit_SetLong(out, 0, KIT_PROGS_VERSION);
  Kit_SetLong(out, 4, KIT_PROGS_CRC);

  Kit_SetLong(out, KIT_PROGS_STATEMENTS, static_cast<int32_t>(out.size()));
  Kit_SetLong(out, KIT_PROGS_STATEMENTS + 4, static_cast<int32_t>(statements_.size()));
  // Each statement is four shorts, 8 bytes, so the next table stays 4-byte aligned.
  for (const kit_statement& s : statements_) {
    Kit_PutShort(out, s.op);
    Kit_PutShort(out, s.a);
    Kit_PutShort(out, s.b);
    Kit_PutShort(out, s.c);
  }

  auto put_definitions = [&out](int header, const std::vector<kit_definition>& table) {
    Kit_SetLong(out, static_cast<size_t>(header), static_cast<int32_t>(out.size()));
    Kit_SetLong(out, static_cast<size_t>(header) + 4, static_cast<int32_t>(table.size()));
    for (const kit_definition& d : table) {
      Kit_PutShort(out, d.type);
      Kit_PutShort(out, d.offset);
      Kit_PutLong(out, d.name);
    }
  };
  put_definitions(KIT_PROGS_GLOBAL_DEFS, global_defs_);
  put_definitions(KIT_PROGS_FIELD_DEFS, field_defs_);

  Kit_SetLong(out, KIT_PROGS_FUNCTIONS, static_cast<int32_t>(out.size()));
  Kit_SetLong(out, KIT_PROGS_FUNCTIONS + 4, static_cast<int32_t>(functions_.size()));
  // Each function record is seven longs plus eight parameter-size bytes, 36 bytes; unused size
  // slots are written as 0.
  for (const kit_function& f : functions_) {
    Kit_PutLong(out, f.first_statement);
    Kit_PutLong(out, f.parameter_start);
    Kit_PutLong(out, f.local_count);
    Kit_PutLong(out, 0);  // profile
    Kit_PutLong(out, f.name);
    Kit_PutLong(out, f.source_file);
    Kit_PutLong(out, static_cast<int32_t>(f.parameter_sizes.size()));
    for (int i = 0; i < 8; ++i)
      Kit_PutByte(out, i < static_cast<int>(f.parameter_sizes.size())
                           ? f.parameter_sizes[static_cast<size_t>(i)]
                           : 0);
  }

  Kit_SetLong(out, KIT_PROGS_STRINGS, static_cast<int32_t>(out.size()));
  Kit_SetLong(out, KIT_PROGS_STRINGS + 4, static_cast<int32_t>(strings_.size()));
  for (char ch : strings_) Kit_PutByte(out, static_cast<unsigned char>(ch));
  // Strings have arbitrary length, so padding is needed here to put the global words on a 4-byte
  // boundary.
  Kit_PadTo(out, 4);

  Kit_SetLong(out, KIT_PROGS_GLOBALS, static_cast<int32_t>(out.size()));
  Kit_SetLong(out, KIT_PROGS_GLOBALS + 4, static_cast<int32_t>(globals_.size()));
  for (int32_t word : globals_) Kit_PutLong(out, word);

  // Byte 56 of the header holds the edict's field word count, 101 plus the program's own fields.
  Kit_SetLong(out, 56, field_count_);
  return out;
}
