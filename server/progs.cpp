// The game-program loader: reads "progs.dat" into temporary memory, then field by
// field into aligned tables on the hunk after checking that every table lies
// inside the file (so the program is kept once, not twice), registers the
// machine's console commands and variables, and converts program strings.
#include "server/progs.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/crc.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "core/msg.h"
#include "platform/ps2/sys.h"
#include "server/builtins.h"
#include "server/edict.h"
#include "server/exec.h"

// The single program state: the loader below fills its tables, the string conversions read
// pr.strings and the engine string table from it, and the interpreter fields are reset at each
// load.
program_state pr;

console_variable nomonsters{"nomonsters", "0"};
console_variable gamecfg{"gamecfg", "0"};
// Registered by PR_Init alongside the others; this file itself never reads their values.
console_variable scratch1{"scratch1", "0"};
console_variable scratch2{"scratch2", "0"};
console_variable scratch3{"scratch3", "0"};
console_variable scratch4{"scratch4", "0"};
// The saved* variables pass a third argument of 1, which the others leave at its default.
console_variable savedgamecfg{"savedgamecfg", "0", 1};
console_variable saved1{"saved1", "0", 1};
console_variable saved2{"saved2", "0", 1};
console_variable saved3{"saved3", "0", 1};
console_variable saved4{"saved4", "0", 1};

// The largest field area a program may ask for: field definitions address at most
// 65536 words, and 600 edicts of that size keep every entity value within 32 bits.
constexpr int MAX_ENTITY_FIELD_COUNT = 0x10000;

// ---------------------------------------------------------------------------
// Strings

prog_string PR_SetString(const char* text) {
  // A null text maps to 0, which offsets stored in the file also use for "no string".
  if (!text) return 0;
  const byte* p = reinterpret_cast<const byte*>(text);
  const byte* base = memory_state.base;
  // Only when a program is loaded (pr.strings set) can a text inside the block be encoded as a
  // distance; before that, even block text goes to the engine string table.
  if (base && pr.strings && p >= base && p < base + memory_state.size) {
    // Both lie inside the block: the distance fits in 32 bits.
    return static_cast<prog_string>(p - reinterpret_cast<const byte*>(pr.strings));
  }
  // Duplicates are found by pointer, not by content, so one buffer reused for many texts keeps one
  // slot, while two equal texts at different addresses take two.
  for (int i = 0; i < pr.engine_string_count; ++i)
    if (pr.engine_strings[i] == text) return PROGRAM_ENGINE_STRING_BASE + i;
  if (pr.engine_string_count == MAX_ENGINE_STRINGS)
    Sys_Error("PR_SetString: more than %i engine strings", MAX_ENGINE_STRINGS);
  pr.engine_strings[pr.engine_string_count] = text;
  // The first engine text gets INT32_MIN, the next INT32_MIN + 1; the table is emptied only by a
  // program load.
  return PROGRAM_ENGINE_STRING_BASE + pr.engine_string_count++;
}

const char* PR_FindString(prog_string offset) {
  // The engine-string range is tested first, because those values are negative and would otherwise
  // be read as distances before the string table.
  if (offset >= PROGRAM_ENGINE_STRING_BASE && offset < PROGRAM_ENGINE_STRING_BASE + pr.engine_string_count)
    return pr.engine_strings[offset - PROGRAM_ENGINE_STRING_BASE];
  // With no program loaded, only 0 names a text (the empty one); every other value fails.
  if (!pr.strings) return offset == 0 ? "" : nullptr;
  const byte* base = memory_state.base;
  // Distances may be negative: with the table 1000 bytes into the block, offset -200 gives
  // position 800, which is valid text placed before the table.
  const int64_t table = reinterpret_cast<const byte*>(pr.strings) - base;
  const int64_t at = table + offset;  // position in the block
  if (at < 0 || at >= memory_state.size) return nullptr;
  // The text must end before the block does; memchr scans at most the rest of the block.
  if (!std::memchr(base + at, 0, static_cast<size_t>(memory_state.size - at))) return nullptr;
  return reinterpret_cast<const char*>(base + at);
}

const char* PR_GetString(prog_string offset) {
  const char* text = PR_FindString(offset);
  // This is the checked path; a caller that must not raise again uses PR_FindString.
  if (!text) PR_RuntimeError("bad string offset %i", offset);
  return text;
}

// ---------------------------------------------------------------------------
// Loading

// A table of count records of record_size bytes at offset must lie inside the file.
// It may start at any byte: every table is read field by field.
static void CheckTable(const char* what, int32_t offset, int32_t count, int record_size, int file_size) {
  // Computed in 64 bits so that a large count times the record size cannot wrap: offset 60, count
  // 10, size 8 gives end 140, which must not exceed the file size.
  const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(count) * record_size;
  // An empty table passes with any offset, including one inside the header or past the end.
  if (count == 0) return;  // an empty table is never read
  if (offset < 0 || count < 0 || offset < PROGRAM_HEADER_SIZE || end > file_size)
    Sys_Error("PR_LoadProgs: %s (offset %i, count %i) lie outside progs.dat (%i bytes)", what, offset, count,
              file_size);
}

static void CheckStringOffset(const char* what, int index, int32_t offset) {
  // Names must start inside the string table; the loader checks that the table ends with a
  // terminator before any name is checked, so every accepted name is terminated.
  if (offset < 0 || offset >= pr.header.strings_size)
    Sys_Error("PR_LoadProgs: %s %i has a bad name offset %i", what, index, offset);
}

// Each 8-byte record holds its type at byte 0, its word offset at byte 2 and its name at byte 4,
// all little-endian.
static void ReadDefinitions(const char* what, program_definition* out, const byte* in, int count,
                            int word_count, bool fields) {
  for (int i = 0; i < count; ++i, in += PROGRAM_DEFINITION_SIZE) {
    program_definition& d = out[i];
    d.type = COM_ReadLittleUnsignedShort(in);
    if (fields && (d.type & DEF_SAVEGLOBAL)) Sys_Error("PR_LoadProgs: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
    d.offset = COM_ReadLittleUnsignedShort(in + 2);
    d.name = COM_ReadLittleLong(in + 4);
    CheckStringOffset(what, i, d.name);
    const int type = d.type & ~DEF_SAVEGLOBAL;
    // The whole value must fit: a vector at offset 98 in a 101-word area ends at 101 and passes,
    // while one at 99 would reach 102 and fail.
    const int words = type == TYPE_VOID ? 0 : ED_TypeWords(type);
    if (d.offset + words > word_count)
      Sys_Error("PR_LoadProgs: %s %i lies outside its %i words", what, i, word_count);
  }
}

// Each 36-byte record holds seven little-endian words followed by eight one-byte parameter sizes
// at byte 28.
static void ReadFunctions(const byte* in) {
  const program_header& h = pr.header;
  for (int i = 0; i < h.function_count; ++i, in += PROGRAM_FUNCTION_SIZE) {
    program_function& f = pr.functions[i];
    f.first_statement = COM_ReadLittleLong(in);
    f.parameter_start = COM_ReadLittleLong(in + 4);
    f.local_count = COM_ReadLittleLong(in + 8);
    // Copied raw, without byte-order conversion.
    std::memcpy(&f.profile, in + 12, 4);  // a run-time counter, kept as stored
    f.name = COM_ReadLittleLong(in + 16);
    f.source_file = COM_ReadLittleLong(in + 20);
    f.parameter_count = COM_ReadLittleLong(in + 24);
    std::memcpy(f.parameter_sizes, in + 28, MAX_PARMS);

    CheckStringOffset("function", i, f.name);
    CheckStringOffset("function", i, f.source_file);
    // Only the upper bound is checked: negative values, which name built-ins, pass.
    if (f.first_statement >= h.statement_count)
      Sys_Error("PR_LoadProgs: function %i starts outside the statements", i);
    // The 64-bit sum keeps a large start plus a large count from wrapping into range.
    if (f.parameter_start < 0 || f.local_count < 0 ||
        static_cast<int64_t>(f.parameter_start) + f.local_count > h.global_count)
      Sys_Error("PR_LoadProgs: function %i has its locals outside the globals", i);
    if (f.parameter_count < 0 || f.parameter_count > MAX_PARMS)
      Sys_Error("PR_LoadProgs: function %i has %i parameters", i, f.parameter_count);
    int64_t words = 0;
    // Each parameter takes at most three words and all of them must fit from parameter_start: a
    // start of 90 with sizes 3 and 1 needs at least 94 globals.
    for (int p = 0; p < f.parameter_count; ++p) {
      if (f.parameter_sizes[p] > 3)
        Sys_Error("PR_LoadProgs: function %i has a parameter of %i words", i, f.parameter_sizes[p]);
      words += f.parameter_sizes[p];
    }
    if (f.parameter_start + words > h.global_count)
      Sys_Error("PR_LoadProgs: function %i has its parameters outside the globals", i);
  }
}

// Order matters: the header is checked, then every table is bounded against the file, and only
// then are the tables allocated and read, so the readers never check raw offsets again.
void PR_LoadProgsFromImage(const byte* image, int size) {
  ED_ClearFieldCache();
  // The previous level's tables went with the hunk; forget them before anything
  // below can fail.
  pr.strings = nullptr;
  pr.functions = nullptr;
  pr.statements = nullptr;
  pr.globals = nullptr;
  pr.global_struct = nullptr;
  // Emptying the engine string table here means values handed out for the previous program no
  // longer name anything.
  pr.engine_string_count = 0;
  pr.depth = 0;
  pr.locals_used = 0;
  pr.current_function = nullptr;

  Con_DeveloperPrint("Programs occupy %iK.\n", size / 1024);

  // The CRC covers the whole image, computed before the header is even checked.
  unsigned short crc;
  CRC16_Init(&crc);
  for (int i = 0; i < size; ++i) CRC16_ProcessByte(&crc, image[i]);
  pr.program_crc = CRC16_Value(crc);

  if (size < PROGRAM_HEADER_SIZE)
    Sys_Error("PR_LoadProgs: progs.dat is too short (%i bytes) for its header", size);
  // The 15 header words are converted one by one, then laid into the header, whose size equals
  // these 60 bytes.
  int32_t words[15];
  for (int i = 0; i < 15; ++i) words[i] = COM_ReadLittleLong(image + 4 * i);
  program_header& h = pr.header;
  std::memcpy(&h, words, sizeof(h));

  if (h.version != PROGRAM_VERSION)
    Sys_Error("progs.dat has wrong version number (%i should be %i)", h.version, PROGRAM_VERSION);
  if (h.system_crc != PROGRAM_SYSTEM_CRC)
    Sys_Error("progs.dat system vars have been modified, progdefs.h is out of date");

  CheckTable("statements", h.statements_offset, h.statement_count, PROGRAM_STATEMENT_SIZE, size);
  CheckTable("global definitions", h.global_definitions_offset, h.global_definition_count,
             PROGRAM_DEFINITION_SIZE, size);
  CheckTable("field definitions", h.field_definitions_offset, h.field_definition_count,
             PROGRAM_DEFINITION_SIZE, size);
  CheckTable("functions", h.functions_offset, h.function_count, PROGRAM_FUNCTION_SIZE, size);
  CheckTable("strings", h.strings_offset, h.strings_size, 1, size);
  CheckTable("globals", h.globals_offset, h.global_count, 4, size);
  // The terminator check comes before any name offset is validated; CheckStringOffset relies on
  // it.
  if (h.strings_size < 1 || image[h.strings_offset + h.strings_size - 1] != 0)
    Sys_Error("PR_LoadProgs: the string table of progs.dat does not end with a terminator");
  // The program_globals and entity_fields views assume these system words exist, so shorter
  // programs are refused.
  if (h.global_count < SYSTEM_GLOBAL_COUNT)
    Sys_Error("PR_LoadProgs: progs.dat has %i globals, fewer than the %i system globals", h.global_count,
              SYSTEM_GLOBAL_COUNT);
  if (h.entity_field_count < SYSTEM_FIELD_COUNT || h.entity_field_count > MAX_ENTITY_FIELD_COUNT)
    Sys_Error("PR_LoadProgs: progs.dat has a bad entity field count %i", h.entity_field_count);
  // An empty program is refused here, so the tables allocated below are never empty.
  if (h.statement_count < 1 || h.function_count < 1)
    Sys_Error("PR_LoadProgs: progs.dat has no statements or no functions");

  // Tables: copied out of the image into aligned arrays, field by field; the image
  // itself is not kept.
  char* strings = static_cast<char*>(Hunk_Alloc(h.strings_size, "progstrs"));
  std::memcpy(strings, image + h.strings_offset, static_cast<size_t>(h.strings_size));
  pr.strings = strings;
  pr.functions =
      static_cast<program_function*>(Hunk_Alloc(h.function_count * PROGRAM_FUNCTION_SIZE, "progfunc"));
  pr.global_definitions = static_cast<program_definition*>(
      Hunk_Alloc(h.global_definition_count * PROGRAM_DEFINITION_SIZE, "progdefs"));
  pr.field_definitions = static_cast<program_definition*>(
      Hunk_Alloc(h.field_definition_count * PROGRAM_DEFINITION_SIZE, "progflds"));
  pr.statements =
      static_cast<program_statement*>(Hunk_Alloc(h.statement_count * PROGRAM_STATEMENT_SIZE, "progstat"));
  // One fault byte per statement, allocated under the same hunk name as the statements.
  pr.statement_faults = static_cast<byte*>(Hunk_Alloc(h.statement_count, "progstat"));
  // Two words of padding: RETURN copies three words from any global.
  pr.globals = static_cast<float*>(Hunk_Alloc((h.global_count + 2) * 4, "progglob"));
  pr.global_struct = reinterpret_cast<program_globals*>(pr.globals);

  // The edict stride keeps the header's links aligned on every target.
  const int align = static_cast<int>(alignof(edict));
  // Rounded up to the edict's alignment: for an alignment of 8, a header plus fields of 1001 bytes
  // gives a stride of 1008.
  pr.edict_size = (EDICT_HEADER_SIZE + 4 * h.entity_field_count + align - 1) / align * align;

  const byte* in = image + h.statements_offset;
  for (int i = 0; i < h.statement_count; ++i, in += PROGRAM_STATEMENT_SIZE) {
    program_statement& s = pr.statements[i];
    s.op = COM_ReadLittleUnsignedShort(in);
    // The operand words are reinterpreted as signed 16-bit values.
    s.a = static_cast<int16_t>(COM_ReadLittleUnsignedShort(in + 2));
    s.b = static_cast<int16_t>(COM_ReadLittleUnsignedShort(in + 4));
    s.c = static_cast<int16_t>(COM_ReadLittleUnsignedShort(in + 6));
  }
  ReadFunctions(image + h.functions_offset);
  ReadDefinitions("global definition", pr.global_definitions, image + h.global_definitions_offset,
                  h.global_definition_count, h.global_count, false);
  ReadDefinitions("field definition", pr.field_definitions, image + h.field_definitions_offset,
                  h.field_definition_count, h.entity_field_count, true);
  in = image + h.globals_offset;
  // Globals are stored as raw 32-bit words through G_INT, so floats keep their exact bit patterns.
  for (int i = 0; i < h.global_count; ++i, in += 4) G_INT(i) = COM_ReadLittleLong(in);

  // The statement check runs only after every table is filled, since it may use any of them.
  PR_CheckStatements();
  pr.builtins = pr_builtins;
  pr.builtin_count = pr_numbuiltins;
}

void PR_LoadProgs() {
  ED_ClearFieldCache();
  // Temporary memory: gone at the next high-end allocation, once the tables are out.
  const byte* image = COM_LoadFile("progs.dat", LOAD_TEMPORARY);
  if (!image) Sys_Error("PR_LoadProgs: couldn't load progs.dat");
  // last_file_size must be read straight after COM_LoadFile, which sets it for the file just
  // loaded.
  PR_LoadProgsFromImage(image, last_file_size);
}

// Only registers commands and variables; the program itself is loaded separately by PR_LoadProgs.
void PR_Init() {
  Cmd_AddCommand("edict", ED_PrintEdict_f);
  Cmd_AddCommand("edicts", ED_PrintEdicts_f);
  Cmd_AddCommand("edictcount", ED_Count_f);
  Cmd_AddCommand("profile", PR_Profile_f);
  Cvar_RegisterVariable(&nomonsters);
  Cvar_RegisterVariable(&gamecfg);
  Cvar_RegisterVariable(&scratch1);
  Cvar_RegisterVariable(&scratch2);
  Cvar_RegisterVariable(&scratch3);
  Cvar_RegisterVariable(&scratch4);
  Cvar_RegisterVariable(&savedgamecfg);
  Cvar_RegisterVariable(&saved1);
  Cvar_RegisterVariable(&saved2);
  Cvar_RegisterVariable(&saved3);
  Cvar_RegisterVariable(&saved4);
}
