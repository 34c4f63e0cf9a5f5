// Entity text: key/value blocks parsed into edicts and globals, value conversion by
// type, hunk copies of string values, and the spawning of a map's entities.
#include "server/ed_parse.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/text.h"
#include "host/host_error.h"
#include "platform/ps2/sys.h"
#include "server/exec.h"

// Copies text into a buffer of size bytes, cut to fit.
static void CopyBounded(char* destination, const char* text, size_t size) {
  size_t n = 0;
  for (; n + 1 < size && text[n]; ++n) destination[n] = text[n];
  destination[n] = 0;
}

// The value of a hexadecimal digit, or -1.
static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char* ED_CopyStringToHunk(const char* text) {
  const int length = static_cast<int>(std::strlen(text)) + 1;
  char* copy = static_cast<char*>(Hunk_Alloc(length, "edstring"));
  char* out = copy;
  for (int i = 0; i < length; ++i) {
    if (text[i] == '\\' && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0 &&
        (HexDigit(text[i + 2]) | HexDigit(text[i + 3]))) {
      // A byte by its number: saved games write '"' and '}' this way.
      *out++ = static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else if (text[i] == '\\' && i < length - 2) {
      ++i;
      *out++ = text[i] == 'n' ? '\n' : '\\';
    } else {
      *out++ = text[i];
    }
  }
  return copy;
}

// A vector's text: three numbers separated by single blanks. An empty stretch (two
// blanks in a row, a leading blank) is 0, and so is a component the text lacks.
static void ParseVector(float* out, const char* text) {
  char buffer[ED_VECTOR_BUFFER];
  CopyBounded(buffer, text, sizeof(buffer));
  char* p = buffer;
  for (int i = 0; i < 3; ++i) {
    if (!p) {
      out[i] = 0;
      continue;
    }
    char* start = p;
    while (*p && *p != ' ') ++p;
    const bool end = *p == 0;
    *p = 0;
    out[i] = static_cast<float>(std::atof(start));
    p = end ? nullptr : p + 1;
  }
}

int ED_ParseTypedValue(void* base, const program_definition* definition, const char* text) {
  int32_t* word = static_cast<int32_t*>(base) + definition->offset;
  float* number = reinterpret_cast<float*>(word);
  switch (definition->type & ~DEF_SAVEGLOBAL) {
    case TYPE_STRING: *word = PR_SetString(ED_CopyStringToHunk(text)); break;
    case TYPE_FLOAT: *number = static_cast<float>(std::atof(text)); break;
    case TYPE_VECTOR: ParseVector(number, text); break;
    case TYPE_ENTITY: *word = EDICT_TO_PROG(EDICT_NUM(std::atoi(text))); break;
    case TYPE_FIELD: {
      const program_definition* field = ED_FindFieldDef(text);
      if (!field) {
        Con_PrintFormatted("Can't find field %s\n", text);
        return 0;
      }
      *word = field->offset;
      break;
    }
    case TYPE_FUNCTION: {
      const program_function* f = ED_FindFunction(text);
      if (!f) {
        Con_PrintFormatted("Can't find function %s\n", text);
        return 0;
      }
      *word = static_cast<int32_t>(f - pr.functions);
      break;
    }
    default: break;
  }
  return 1;
}

const char* ED_ParseGlobals(const char* text) {
  char key[ED_GLOBAL_KEY_BUFFER];
  for (;;) {
    text = COM_ParseToken(text);
    if (com_token[0] == '}') break;
    if (!text) Sys_Error("ED_ParseEntity: EOF without closing brace");
    CopyBounded(key, com_token, sizeof(key));

    text = COM_ParseToken(text);
    if (!text) Sys_Error("ED_ParseEntity: EOF without closing brace");
    if (com_token[0] == '}') Sys_Error("ED_ParseEntity: closing brace without data");

    const program_definition* def = ED_FindGlobalDef(key);
    if (!def) {
      Con_PrintFormatted("'%s' is not a global\n", key);
      continue;
    }
    if (!ED_ParseTypedValue(pr.globals, def, com_token)) Host_Error("ED_ParseGlobals: parse error");
  }
  return text;
}

const char* ED_ParseEdict(const char* text, edict* e) {
  const bool world = e == sv.edicts;
  if (!world) std::memset(ED_FieldWords(e), 0, static_cast<size_t>(4 * pr.header.entity_field_count));

  bool data = false;
  char key[ED_KEY_BUFFER];
  for (;;) {
    text = COM_ParseToken(text);
    if (com_token[0] == '}') break;
    if (!text) Sys_Error("ED_ParseEntity: EOF without closing brace");

    bool angle = false;
    if (!std::strcmp(com_token, "angle")) {
      std::strcpy(com_token, "angles");
      angle = true;
    }
    if (!std::strcmp(com_token, "light")) std::strcpy(com_token, "light_lev");
    CopyBounded(key, com_token, sizeof(key));
    for (int n = static_cast<int>(std::strlen(key)); n > 0 && key[n - 1] == ' '; --n) key[n - 1] = 0;

    text = COM_ParseToken(text);
    if (!text) Sys_Error("ED_ParseEntity: EOF without closing brace");
    if (com_token[0] == '}') Sys_Error("ED_ParseEntity: closing brace without data");

    data = true;
    if (key[0] == '_') continue;

    const program_definition* def = ED_FindFieldDef(key);
    if (!def) {
      Con_PrintFormatted("'%s' is not a field\n", key);
      continue;
    }

    const char* value = com_token;
    char rewritten[ED_VECTOR_BUFFER];
    if (angle) {
      char yaw[ED_ANGLE_BUFFER];
      CopyBounded(yaw, com_token, sizeof(yaw));
      std::snprintf(rewritten, sizeof(rewritten), "0 %s 0", yaw);
      value = rewritten;
    }
    if (!ED_ParseTypedValue(ED_FieldWords(e), def, value)) Host_Error("ED_ParseEdict: parse error");
  }

  // A block without data leaves its edict free; the world is never freed.
  if (!data && !world) e->free = 1;
  return text;
}

// Whether the entity is left out of this game by its spawn flags.
static bool Inhibited(const edict* e) {
  const int flags = SaturateToInt(e->v.spawn_flags);
  if (Cvar_GetValue("deathmatch") != 0.0f) return (flags & 0x800) != 0;
  if (current_skill == 0) return (flags & 0x100) != 0;
  if (current_skill == 1) return (flags & 0x200) != 0;
  return (flags & 0x400) != 0;
}

void ED_LoadFromFile(const char* text) {
  edict* e = nullptr;
  int inhibited = 0;
  pr.global_struct->time = static_cast<float>(sv.time);

  for (;;) {
    text = COM_ParseToken(text);
    if (!text) break;
    if (com_token[0] != '{') Sys_Error("ED_LoadFromFile: found %s when expecting {", com_token);

    e = e ? ED_Alloc() : EDICT_NUM(0);
    text = ED_ParseEdict(text, e);
    // The world stays in use whatever its block holds: everything collides with it.
    // Nor do its spawn flags filter it out: its spawn function sets up the level,
    // so it always runs, and an entity that is spawned is not counted as inhibited.
    const bool world = e == sv.edicts;

    if (!world && Inhibited(e)) {
      ED_Free(e);
      inhibited++;
      continue;
    }
    if (!e->v.class_name) {
      Con_PrintFormatted("No classname for:\n");
      ED_Print(e);
      if (!world) ED_Free(e);
      continue;
    }
    const program_function* f = ED_FindFunction(PR_GetString(e->v.class_name));
    if (!f) {
      Con_PrintFormatted("No spawn function for:\n");
      ED_Print(e);
      if (!world) ED_Free(e);
      continue;
    }
    pr.global_struct->self = EDICT_TO_PROG(e);
    PR_ExecuteProgram(static_cast<prog_function>(f - pr.functions));
  }
  Con_DeveloperPrint("%i entities inhibited\n", inhibited);
}
