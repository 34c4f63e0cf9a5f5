// The game-program assembler: builds a version-6 "progs.dat" from code. A new
// program already holds the system globals (words 0-91) and the system fields
// (words 0-100 of an edict) at their fixed offsets, with their definitions; the
// caller adds named globals, constants, fields, built-in declarations and functions
// with parameters, locals, labels and branches, then takes the file's bytes.
//
// The file: a 60-byte header, then the statements, the global definitions, the
// field definitions, the functions, the string table and the global words, every
// table starting on a 4-byte boundary. Statement 0, function 0, global definition 0
// and field definition 0 are the empty entries the engine expects; string 0 is "".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kit/bytes.h"

// Value types of definitions.
constexpr int KIT_TYPE_VOID = 0;
constexpr int KIT_TYPE_STRING = 1;
constexpr int KIT_TYPE_FLOAT = 2;
constexpr int KIT_TYPE_VECTOR = 3;
constexpr int KIT_TYPE_ENTITY = 4;
constexpr int KIT_TYPE_FIELD = 5;
constexpr int KIT_TYPE_FUNCTION = 6;
constexpr int KIT_TYPE_POINTER = 7;
constexpr int KIT_SAVE_GLOBAL = 0x8000;

constexpr int KIT_PROGS_VERSION = 6;
constexpr int KIT_PROGS_CRC = 5927;
constexpr int KIT_OFS_RETURN = 1;
constexpr int KIT_OFS_PARM0 = 4;  // parameter i at KIT_OFS_PARM0 + 3 * i

// Header word positions (byte offsets) in the built file.
constexpr int KIT_PROGS_STATEMENTS = 8;
constexpr int KIT_PROGS_GLOBAL_DEFS = 16;
constexpr int KIT_PROGS_FIELD_DEFS = 24;
constexpr int KIT_PROGS_FUNCTIONS = 32;
constexpr int KIT_PROGS_STRINGS = 40;
constexpr int KIT_PROGS_GLOBALS = 48;

// Instruction numbers (the interpreter's).
// clang-format off
enum kit_opcode : int {
  KOP_DONE, KOP_MUL_F, KOP_MUL_V, KOP_MUL_FV, KOP_MUL_VF, KOP_DIV, KOP_ADD_F, KOP_ADD_V,
  KOP_SUB_F, KOP_SUB_V, KOP_EQ_F, KOP_EQ_V, KOP_EQ_S, KOP_EQ_E, KOP_EQ_FNC, KOP_NE_F,
  KOP_NE_V, KOP_NE_S, KOP_NE_E, KOP_NE_FNC, KOP_LE, KOP_GE, KOP_LT, KOP_GT,
  KOP_LOAD_F, KOP_LOAD_V, KOP_LOAD_S, KOP_LOAD_ENT, KOP_LOAD_FLD, KOP_LOAD_FNC, KOP_ADDRESS,
  KOP_STORE_F, KOP_STORE_V, KOP_STORE_S, KOP_STORE_ENT, KOP_STORE_FLD, KOP_STORE_FNC,
  KOP_STOREP_F, KOP_STOREP_V, KOP_STOREP_S, KOP_STOREP_ENT, KOP_STOREP_FLD, KOP_STOREP_FNC,
  KOP_RETURN, KOP_NOT_F, KOP_NOT_V, KOP_NOT_S, KOP_NOT_ENT, KOP_NOT_FNC, KOP_IF, KOP_IFNOT,
  KOP_CALL0, KOP_CALL1, KOP_CALL2, KOP_CALL3, KOP_CALL4, KOP_CALL5, KOP_CALL6, KOP_CALL7,
  KOP_CALL8, KOP_STATE, KOP_GOTO, KOP_AND, KOP_OR, KOP_BITAND, KOP_BITOR,
};
// clang-format on

struct kit_definition {
  int type;  // with KIT_SAVE_GLOBAL on saved globals
  int offset;
  int32_t name;  // string offset
};

struct kit_function {
  int32_t first_statement;  // -n for built-in n
  int32_t parameter_start;
  int32_t local_count;
  int32_t name;
  int32_t source_file;
  std::vector<int> parameter_sizes;
};

struct kit_statement {
  int op, a, b, c;
};

// One argument of a call: a global word index, and whether it is a vector.
struct kit_argument {
  int global;
  bool vector = false;
};

class kit_program {
 public:
  kit_program();

  // Strings: the offset of the text in the string table (equal texts share one).
  int32_t String(std::string_view text);

  // Globals. A named global gets a definition (vectors also their _x, _y, _z
  // component definitions); the result is its word index.
  int AddGlobal(std::string_view name, int type, bool saved = false);
  // The word index of a named global, or -1.
  int FindGlobal(std::string_view name) const;
  // Constants: globals holding a value, shared between equal values of a type.
  int Float(float value);
  int Vector(float x, float y, float z);
  int StringConstant(std::string_view text);
  int Integer(int32_t bits);  // a global whose word holds these bits (type float)
  // Initial values of globals.
  void SetFloat(int global, float value);
  void SetInt(int global, int32_t value);
  void SetVector(int global, float x, float y, float z);
  void SetString(int global, std::string_view text);

  // Fields: a named field of the program's own, after the system fields; the result
  // is its word index. FieldGlobal gives a global of type field holding a field's
  // index (the operand that load and address instructions take).
  int AddField(std::string_view name, int type);
  int FindField(std::string_view name) const;
  int FieldGlobal(std::string_view name);

  // Functions. The result is the function number; the function's global (created
  // on demand by FunctionGlobal, or the system global of that name when one exists)
  // holds it.
  int DeclareBuiltin(std::string_view name, int number, std::vector<int> parameter_sizes = {});
  int BeginFunction(std::string_view name, std::vector<int> parameter_types = {});
  int Parameter(int index) const;  // word index of the current function's parameter
  int Local(int type);             // a new local of the current function
  void EndFunction();              // appends DONE and fixes the labels
  int FunctionGlobal(std::string_view name);
  int FindFunction(std::string_view name) const;

  // Code of the current function.
  int Emit(int op, int a = 0, int b = 0, int c = 0);  // returns the statement index
  int NewLabel();
  void PlaceLabel(int label);
  // IF / IFNOT (condition in a) or GOTO to a label.
  void EmitBranch(int op, int condition, int label);
  void EmitGoto(int label) { EmitBranch(KOP_GOTO, 0, label); }
  // Stores the arguments into the parameter globals and emits CALLn of the
  // function global.
  void EmitCall(int function_global, const std::vector<kit_argument>& arguments = {});
  void EmitReturn(int global = 0) { Emit(KOP_RETURN, global); }
  // Stores value into the field of the entity held in global entity (ADDRESS
  // through a temporary, then STOREP).
  void EmitStoreField(int entity, std::string_view field, int value);

  // Raw access for tests that build unusual programs.
  std::vector<kit_statement>& Statements() { return statements_; }
  std::vector<kit_function>& Functions() { return functions_; }
  std::vector<kit_definition>& GlobalDefinitions() { return global_defs_; }
  std::vector<kit_definition>& FieldDefinitions() { return field_defs_; }
  int GlobalCount() const { return static_cast<int>(globals_.size()); }
  int FieldCount() const { return field_count_; }

  kit_bytes Build() const;

 private:
  int AllocateGlobals(int words);
  void AddDefinition(std::vector<kit_definition>& table, std::string_view name, int type, int offset,
                     bool components);
  int DefinedConstant(int type, const std::vector<int32_t>& words);

  std::string strings_;
  std::vector<int32_t> globals_;
  std::vector<kit_definition> global_defs_;
  std::vector<kit_definition> field_defs_;
  std::vector<kit_function> functions_;
  std::vector<kit_statement> statements_;
  int field_count_ = 0;

  // The function being assembled.
  int current_ = -1;
  std::vector<int> parameter_offsets_;
  std::vector<int> label_positions_;
  std::vector<std::pair<int, int>> fixups_;  // statement, label
};

// The system globals and fields: name, type and word offset, as the engine fixes them.
struct kit_system_definition {
  const char* name;
  int type;
  int offset;
};
extern const std::vector<kit_system_definition> kit_system_globals;
extern const std::vector<kit_system_definition> kit_system_fields;
