// Console variables: the registry (newest first), look-up by exact name, setting
// by text or number with the value kept in step, the console syntax to show or
// set a variable, and the writer of archived variables.
#include "core/cvar.h"

#include <cstring>

#include "core/cmd.h"
#include "core/console.h"
#include "core/text.h"
#include "core/zone.h"

console_variable* cvar_list;
void (*cvar_server_changed)(const console_variable* variable);

// Wide enough for any float written with "%f" (a 39-digit integer part, the
// sign, the point and six decimals), so a set never cuts the number.
constexpr int CVAR_NUMBER_CHARS = 64;

console_variable* Cvar_Find(const char* name) {
  for (console_variable* variable = cvar_list; variable; variable = variable->next)
    if (!COM_CompareString(name, variable->name)) return variable;
  return nullptr;
}

float Cvar_GetValue(const char* name) {
  console_variable* variable = Cvar_Find(name);
  if (!variable) return 0.0f;
  return COM_ParseFloat(variable->text);
}

const char* Cvar_GetString(const char* name) {
  console_variable* variable = Cvar_Find(name);
  if (!variable) return "";
  return variable->text;
}

const char* Cvar_CompleteName(const char* partial) {
  int length = static_cast<int>(std::strlen(partial));
  if (!length) return nullptr;
  for (console_variable* variable = cvar_list; variable; variable = variable->next)
    if (!COM_CompareStringN(partial, variable->name, length)) return variable->name;
  return nullptr;
}

void Cvar_RegisterVariable(console_variable* variable) {
  if (Cvar_Find(variable->name)) {
    Con_PrintFormatted("Can't register variable %s, allready defined\n", variable->name);
    return;
  }
  if (Cmd_IsCommand(variable->name)) {
    Con_PrintFormatted("Cvar_RegisterVariable: %s is a command\n", variable->name);
    return;
  }

  variable->text = Z_CopyString(variable->text);
  variable->value = COM_ParseFloat(variable->text);
  variable->next = cvar_list;
  cvar_list = variable;
}

void Cvar_Set(const char* name, const char* text) {
  console_variable* variable = Cvar_Find(name);
  if (!variable) {
    Con_PrintFormatted("Cvar_Set: variable %s not found\n", name);
    return;
  }

  bool changed = COM_CompareString(variable->text, text) != 0;

  // Copy before freeing: the new text may be the variable's own.
  char* old = const_cast<char*>(variable->text);
  variable->text = Z_CopyString(text);
  Z_Free(old);
  variable->value = COM_ParseFloat(variable->text);

  // The host announces the change to the clients of a running local server.
  if (variable->server && changed && cvar_server_changed) cvar_server_changed(variable);
}

void Cvar_SetFloat(const char* name, float number) {
  char text[CVAR_NUMBER_CHARS];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(number));
  Cvar_Set(name, text);
}

int Cvar_HandleCommand() {
  console_variable* variable = Cvar_Find(Cmd_Argument(0));
  if (!variable) return 0;

  if (Cmd_ArgCount() == 1) {
    Con_PrintFormatted("\"%s\" is \"%s\"\n", variable->name, variable->text);
    return 1;
  }
  Cvar_Set(variable->name, Cmd_Argument(1));
  return 1;
}

void Cvar_WriteArchived(std::FILE* stream) {
  for (console_variable* variable = cvar_list; variable; variable = variable->next)
    if (variable->archive) std::fprintf(stream, "%s \"%s\"\n", variable->name, variable->text);
}
