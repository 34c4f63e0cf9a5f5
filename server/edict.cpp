// The entity dictionary: edict numbers and values, allocation, look-ups by name and
// offset, value texts, printing and the saved-game writers, and the console
// commands that inspect entities.
#include "server/edict.h"

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/text.h"
#include "platform/ps2/sys.h"
#include "server/exec.h"
#include "server/world.h"

// ---------------------------------------------------------------------------
// Numbers and values

edict* EDICT_NUM(int n) {
  if (n < 0 || n >= sv.max_edicts) Sys_Error("EDICT_NUM: bad number %i", n);
  return reinterpret_cast<edict*>(reinterpret_cast<byte*>(sv.edicts) +
                                  static_cast<ptrdiff_t>(n) * pr.edict_size);
}

int NUM_FOR_EDICT(const edict* e) {
  const ptrdiff_t bytes = reinterpret_cast<const byte*>(e) - reinterpret_cast<const byte*>(sv.edicts);
  const ptrdiff_t n = pr.edict_size > 0 ? bytes / pr.edict_size : -1;
  if (n < 0 || n >= sv.num_edicts) Sys_Error("NUM_FOR_EDICT: bad pointer");
  return static_cast<int>(n);
}

int ED_FindNumberOfValue(prog_entity value) {
  const int n = pr.edict_size > 0 ? value / pr.edict_size : -1;
  return n < 0 || n >= sv.num_edicts ? -1 : n;
}

int ED_NumberOfValue(prog_entity value) {
  const int n = ED_FindNumberOfValue(value);
  if (n < 0) Sys_Error("NUM_FOR_EDICT: bad pointer");
  return n;
}

edict* PROG_TO_EDICT(prog_entity value) {
  if (!sv.edicts || pr.edict_size <= 0 || value < 0 || value % pr.edict_size != 0 ||
      value / pr.edict_size >= sv.max_edicts)
    PR_RuntimeError("bad entity %i", value);
  return reinterpret_cast<edict*>(reinterpret_cast<byte*>(sv.edicts) + value);
}

// ---------------------------------------------------------------------------
// Allocation

void ED_ClearEdict(edict* e) {
  std::memset(ED_FieldWords(e), 0, static_cast<size_t>(4 * pr.header.entity_field_count));
  e->free = 0;
}

edict* ED_Alloc() {
  for (int i = svs.max_clients + 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    // Slots freed during the first two seconds are reused at once; later ones
    // wait half a second, so the clients see the old entity go first.
    if (e->free && (e->free_time < 2.0f || sv.time - static_cast<double>(e->free_time) > 0.5)) {
      ED_ClearEdict(e);
      return e;
    }
  }
  if (sv.num_edicts == MAX_EDICTS) Sys_Error("ED_Alloc: no free edicts");
  sv.num_edicts++;
  edict* e = EDICT_NUM(sv.num_edicts - 1);
  ED_ClearEdict(e);
  return e;
}

void ED_Free(edict* e) {
  SV_UnlinkEdict(e);
  e->free = 1;
  e->v.model = 0;
  e->v.take_damage = 0;
  e->v.model_index = 0;
  e->v.colormap = 0;
  e->v.skin = 0;
  e->v.frame = 0;
  e->v.origin = {0, 0, 0};
  e->v.angles = {0, 0, 0};
  e->v.next_think = -1;
  e->v.solid = 0;
  e->free_time = static_cast<float>(sv.time);
}

// ---------------------------------------------------------------------------
// Look-ups

int ED_TypeWords(int type) { return (type & ~DEF_SAVEGLOBAL) == TYPE_VECTOR ? 3 : 1; }

program_definition* ED_GlobalDefAtOffset(int offset) {
  for (int i = 0; i < pr.header.global_definition_count; ++i)
    if (pr.global_definitions[i].offset == offset) return &pr.global_definitions[i];
  return nullptr;
}

program_definition* ED_FieldDefAtOffset(int offset) {
  for (int i = 0; i < pr.header.field_definition_count; ++i)
    if (pr.field_definitions[i].offset == offset) return &pr.field_definitions[i];
  return nullptr;
}

program_definition* ED_FindFieldDef(const char* name) {
  for (int i = 0; i < pr.header.field_definition_count; ++i)
    if (!std::strcmp(PR_GetString(pr.field_definitions[i].name), name)) return &pr.field_definitions[i];
  return nullptr;
}

program_definition* ED_FindGlobalDef(const char* name) {
  for (int i = 0; i < pr.header.global_definition_count; ++i)
    if (!std::strcmp(PR_GetString(pr.global_definitions[i].name), name)) return &pr.global_definitions[i];
  return nullptr;
}

program_function* ED_FindFunction(const char* name) {
  for (int i = 0; i < pr.header.function_count; ++i)
    if (!std::strcmp(PR_GetString(pr.functions[i].name), name)) return &pr.functions[i];
  return nullptr;
}

// The two-entry cache of ED_FieldValueByName.
struct field_cache_entry {
  program_definition* definition;
  char name[64];
};
static field_cache_entry field_cache[2];
static int field_cache_next;

void ED_ClearFieldCache() {
  field_cache_next = 0;
  field_cache[0].name[0] = 0;
  field_cache[1].name[0] = 0;
  field_cache[0].definition = field_cache[1].definition = nullptr;
}

program_value* ED_FieldValueByName(edict* e, const char* name) {
  program_definition* def;
  if (!std::strcmp(name, field_cache[0].name)) {
    def = field_cache[0].definition;
  } else if (!std::strcmp(name, field_cache[1].name)) {
    def = field_cache[1].definition;
  } else {
    def = ED_FindFieldDef(name);
    if (std::strlen(name) < sizeof(field_cache[0].name)) {
      field_cache_entry& entry = field_cache[field_cache_next];
      entry.definition = def;
      std::strcpy(entry.name, name);
      field_cache_next ^= 1;
    }
  }
  if (!def) return nullptr;
  return reinterpret_cast<program_value*>(ED_FieldWords(e) + def->offset);
}

// ---------------------------------------------------------------------------
// Value texts

static const char* FieldName(int offset) {
  const program_definition* def = ED_FieldDefAtOffset(offset);
  return def ? PR_GetString(def->name) : nullptr;
}

static const char* FunctionName(prog_function f) {
  if (f < 0 || f >= pr.header.function_count) return nullptr;
  return PR_GetString(pr.functions[f].name);
}

// A value is shown two ways: for people (ED_Print, the statement trace, the error
// report) and as the text of a saved game. They differ in these formats, and in
// what a bad string or entity value gives: people see it as bad (the error report
// must not raise the error it is reporting again); a saved game never holds one.
struct value_formats {
  const char* number;
  const char* vector;
  const char* entity;
  const char* field;
  const char* function;
  const char* pointer;  // null: a pointer has no saved form
  bool shown;           // bad strings and entities are printed, not raised
};

constexpr value_formats SHOWN_VALUE{"%5.1f", "'%5.1f %5.1f %5.1f'", "entity %i", ".%s", "%s()", "pointer",
                                    true};
constexpr value_formats SAVED_VALUE{"%f", "%f %f %f", "%i", "%s", "%s", nullptr, false};

// Each public form keeps its own buffer, so one of each can be held at a time.
static const char* ValueText(int type, const program_value* value, const value_formats& formats,
                             char (&line)[PROGRAM_TEXT_BUFFER]) {
  const int n = static_cast<int>(sizeof(line));
  type &= ~DEF_SAVEGLOBAL;
  switch (type) {
    case TYPE_VOID: std::snprintf(line, n, "void"); break;
    case TYPE_STRING: {
      const char* text = formats.shown ? PR_FindString(value->string) : PR_GetString(value->string);
      if (text)
        std::snprintf(line, n, "%s", text);
      else
        std::snprintf(line, n, "bad string %i", value->string);
      break;
    }
    case TYPE_FLOAT: std::snprintf(line, n, formats.number, value->number); break;
    case TYPE_VECTOR:
      std::snprintf(line, n, formats.vector, value->vector[0], value->vector[1], value->vector[2]);
      break;
    case TYPE_ENTITY: {
      const int number =
          formats.shown ? ED_FindNumberOfValue(value->entity) : ED_NumberOfValue(value->entity);
      if (number >= 0)
        std::snprintf(line, n, formats.entity, number);
      else
        std::snprintf(line, n, "bad entity %i", value->entity);
      break;
    }
    case TYPE_FIELD: {
      const char* name = FieldName(value->integer);
      if (name)
        std::snprintf(line, n, formats.field, name);
      else
        std::snprintf(line, n, "bad field %i", value->integer);
      break;
    }
    case TYPE_FUNCTION: {
      const char* name = FunctionName(value->function);
      if (name)
        std::snprintf(line, n, formats.function, name);
      else
        std::snprintf(line, n, "bad function %i", value->function);
      break;
    }
    case TYPE_POINTER:
      if (formats.pointer) {
        std::snprintf(line, n, "%s", formats.pointer);
        break;
      }
      [[fallthrough]];
    default: std::snprintf(line, n, "bad type %i", type); break;
  }
  return line;
}

const char* PR_ValueToText(int type, const program_value* value) {
  static char line[PROGRAM_TEXT_BUFFER];
  return ValueText(type, value, SHOWN_VALUE, line);
}

const char* PR_ValueToSaveText(int type, const program_value* value) {
  static char line[PROGRAM_TEXT_BUFFER];
  return ValueText(type, value, SAVED_VALUE, line);
}

// ---------------------------------------------------------------------------
// Printing and saving

// The field definitions that ED_Print and ED_WriteEdict show for this edict: not
// the first, not a vector's component field, not all zero.
static const program_value* ShownField(edict* e, int index, const char** name) {
  const program_definition& d = pr.field_definitions[index];
  *name = PR_GetString(d.name);
  const size_t length = std::strlen(*name);
  if (length >= 2 && (*name)[length - 2] == '_') return nullptr;
  const int words = ED_TypeWords(d.type);
  if (d.offset + words > pr.header.entity_field_count) return nullptr;
  const int32_t* v = ED_FieldWords(e) + d.offset;
  bool zero = true;
  for (int j = 0; j < words; ++j)
    if (v[j]) zero = false;
  if (zero) return nullptr;
  return reinterpret_cast<const program_value*>(v);
}

void ED_Print(edict* e) {
  if (e->free) {
    Con_PrintFormatted("FREE\n");
    return;
  }
  Con_PrintFormatted("\nEDICT %i:\n", NUM_FOR_EDICT(e));
  for (int i = 1; i < pr.header.field_definition_count; ++i) {
    const char* name;
    const program_value* value = ShownField(e, i, &name);
    if (!value) continue;
    Con_PrintFormatted("%s", name);
    for (int l = static_cast<int>(std::strlen(name)); l < 15; ++l) Con_PrintFormatted(" ");
    Con_PrintFormatted("%s\n", PR_ValueToText(pr.field_definitions[i].type, value));
  }
}

void ED_PrintNumber(int number) { ED_Print(EDICT_NUM(number)); }

// A value in double quotes and a newline. Strings are written whole and escaped so
// that the reader gets the same text back: a backslash as "\\", a newline as "\n",
// and the two bytes that would end the value or its block early, '"' and '}', as
// "\x22" and "\x7d" (ED_CopyStringToHunk resolves all four).
static void ED_WriteSaveValue(std::FILE* file, int type, const program_value* value) {
  if ((type & ~DEF_SAVEGLOBAL) != TYPE_STRING) {
    std::fprintf(file, "\"%s\"\n", PR_ValueToSaveText(type, value));
    return;
  }
  std::fputc('"', file);
  for (const char* c = PR_GetString(value->string); *c; ++c) {
    switch (*c) {
      case '\\': std::fputs("\\\\", file); break;
      case '\n': std::fputs("\\n", file); break;
      case '"': std::fputs("\\x22", file); break;
      case '}': std::fputs("\\x7d", file); break;
      default: std::fputc(*c, file); break;
    }
  }
  std::fputs("\"\n", file);
}

void ED_WriteEdict(std::FILE* file, edict* e) {
  std::fprintf(file, "{\n");
  if (!e->free) {
    for (int i = 1; i < pr.header.field_definition_count; ++i) {
      const char* name;
      const program_value* value = ShownField(e, i, &name);
      if (!value) continue;
      std::fprintf(file, "\"%s\" ", name);
      ED_WriteSaveValue(file, pr.field_definitions[i].type, value);
    }
  }
  std::fprintf(file, "}\n");
}

void ED_WriteGlobals(std::FILE* file) {
  std::fprintf(file, "{\n");
  for (int i = 0; i < pr.header.global_definition_count; ++i) {
    const program_definition& d = pr.global_definitions[i];
    if (!(d.type & DEF_SAVEGLOBAL)) continue;
    const int type = d.type & ~DEF_SAVEGLOBAL;
    if (type != TYPE_STRING && type != TYPE_FLOAT && type != TYPE_ENTITY) continue;
    std::fprintf(file, "\"%s\" ", PR_GetString(d.name));
    ED_WriteSaveValue(file, type, reinterpret_cast<const program_value*>(&pr.globals[d.offset]));
  }
  std::fprintf(file, "}\n");
}

// ---------------------------------------------------------------------------
// Console commands

void ED_PrintEdicts_f() {
  Con_PrintFormatted("%i entities\n", sv.num_edicts);
  for (int i = 0; i < sv.num_edicts; ++i) ED_PrintNumber(i);
}

void ED_PrintEdict_f() {
  const int n = COM_ParseInt(Cmd_Argument(1));
  // A negative number is refused here as well: it names no edict.
  if (n < 0 || n >= sv.num_edicts) {
    Con_PrintFormatted("Bad edict number\n");
    return;
  }
  ED_PrintNumber(n);
}

void ED_Count_f() {
  int active = 0, models = 0, solid = 0, step = 0;
  for (int i = 0; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (e->free) continue;
    active++;
    if (e->v.solid != 0.0f) solid++;
    if (e->v.model) models++;
    if (e->v.move_type == 4.0f) step++;
  }
  Con_PrintFormatted("num_edicts:%3i\n", sv.num_edicts);
  Con_PrintFormatted("active    :%3i\n", active);
  Con_PrintFormatted("view      :%3i\n", models);
  Con_PrintFormatted("touch     :%3i\n", solid);
  Con_PrintFormatted("step      :%3i\n", step);
}
