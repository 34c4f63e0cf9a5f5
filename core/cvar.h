// Console variables: the registry of named settings, setting by text or number,
// the console syntax to show or set one, and the writer of archived variables.
#pragma once

#include <cstdio>

// A variable is a static record of the module that defines it; registration links
// it in and replaces its default text with a zone copy.
// Defined as, for example:  console_variable developer{"developer", "0"};
//                      or:  console_variable sv_gravity{"sv_gravity", "800", 0, 1};
struct console_variable {
  const char* name;    // compared case-sensitively
  const char* text;    // the default before registration, then a zone copy
  int archive = 0;     // 1: written to the configuration file
  int server = 0;      // 1: changes are announced to clients of a local server
  float value = 0.0f;  // the text read as a number, kept in step by every set
  console_variable* next = nullptr;
};

extern console_variable* cvar_list;

// Called when a server variable's text changes; the host sets it to announce the
// change to the clients of a running local server. Null: nothing is announced.
extern void (*cvar_server_changed)(const console_variable* variable);

void Cvar_RegisterVariable(console_variable* variable);
console_variable* Cvar_Find(const char* name);
float Cvar_GetValue(const char* name);
const char* Cvar_GetString(const char* name);
const char* Cvar_CompleteName(const char* partial);
void Cvar_Set(const char* name, const char* text);
void Cvar_SetFloat(const char* name, float number);
int Cvar_HandleCommand();
void Cvar_WriteArchived(std::FILE* stream);
