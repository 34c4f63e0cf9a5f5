// Console commands and aliases: the command registry, the alias table, the
// tokenizer and argument accessors every handler uses, line execution, and the
// commands "stuffcmds", "exec", "echo", "alias", "cmd" and "wait".
#pragma once

using command_function = void (*)();

// One registered command, on the hunk; the list's head is the newest.
struct console_command {
  console_command* next;
  const char* name;  // not copied: must stay valid for the whole run
  command_function function;
};

constexpr int MAX_ARGS = 80;           // arguments kept per line; more are dropped
constexpr int MAX_ALIAS_NAME = 32;     // alias name with its NUL
constexpr int MAX_ALIAS_VALUE = 1024;  // alias expansion with its NUL
constexpr int MAX_ALIAS_DEPTH = 32;    // alias expansions nested in one frame's queued text

// One alias, in the zone; the list's head is the newest.
struct command_alias {
  command_alias* next;
  char name[MAX_ALIAS_NAME];
  char* value;  // zone copy; always ends in a newline
};

// Where the line being executed came from.
constexpr int COMMAND_FROM_CLIENT = 0;  // sent by a connected client; the server runs it
constexpr int COMMAND_FROM_LOCAL = 1;   // typed, bound or scripted here
extern int command_source;

extern console_command* command_list;
extern command_alias* alias_list;

void Cmd_Init();
void Cmd_AddCommand(const char* name, command_function function);
int Cmd_IsCommand(const char* name);
const char* Cmd_CompleteName(const char* partial);

void Cmd_ExecuteLine(const char* line, int source);
void Cmd_Tokenize(const char* line);
// Forgets the tokenized line without freeing its zone copies: for a fresh start of
// the memory they lived in.
void Cmd_ForgetArguments();
int Cmd_ArgCount();
const char* Cmd_Argument(int index);
const char* Cmd_ArgsText();

// "cmd", and the relay the host's player commands use to reach the server.
void Cmd_RelayToServer();

// Handlers, exposed for the tests.
void Cmd_StuffCmds_f();
void Cmd_Exec_f();
void Cmd_Echo_f();
void Cmd_Alias_f();
void Cmd_Wait_f();
