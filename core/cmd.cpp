// Console commands and aliases: the registry, the alias table, the tokenizer with
// its argument accessors, line execution (command, alias, then variable), and the
// commands "stuffcmds", "exec", "echo", "alias", "cmd" and "wait".
#include "core/cmd.h"

#include <cstdio>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "core/args.h"
#include "core/cbuf.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/text.h"
#include "core/zone.h"
#include "host/host.h"
#include "platform/ps2/sys.h"

int command_source;

// Commands may be registered before Cmd_Init (the cache registers "flush" first),
// so the list starts empty as a static and Cmd_Init never resets it.
console_command* command_list;
command_alias* alias_list;

// The tokenized line.
static int cmd_argc;
static char* cmd_argv[MAX_ARGS];
static const char* cmd_args;
static const char empty_string[] = "";

//
// Registry
//

void Cmd_AddCommand(const char* name, command_function function) {
  if (host_initialized) Sys_Error("Cmd_AddCommand after host_initialized");

  if (Cvar_GetString(name)[0]) {
    Con_PrintFormatted("Cmd_AddCommand: %s already defined as a var\n", name);
    return;
  }
  for (console_command* command = command_list; command; command = command->next) {
    if (!COM_CompareString(name, command->name)) {
      Con_PrintFormatted("Cmd_AddCommand: %s already defined\n", name);
      return;
    }
  }

  auto* command = static_cast<console_command*>(Hunk_AllocUnnamed(sizeof(console_command)));
  command->name = name;
  command->function = function;
  command->next = command_list;
  command_list = command;
}

int Cmd_IsCommand(const char* name) {
  for (console_command* command = command_list; command; command = command->next)
    if (!COM_CompareString(name, command->name)) return 1;
  return 0;
}

const char* Cmd_CompleteName(const char* partial) {
  int length = static_cast<int>(std::strlen(partial));
  if (!length) return nullptr;
  for (console_command* command = command_list; command; command = command->next)
    if (!COM_CompareStringN(partial, command->name, length)) return command->name;
  return nullptr;
}

//
// Arguments
//

int Cmd_ArgCount() { return cmd_argc; }

const char* Cmd_Argument(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(cmd_argc)) return empty_string;
  return cmd_argv[index];
}

const char* Cmd_ArgsText() { return cmd_args; }

// Blanks between arguments: control bytes other than the newline, the space, and
// every byte with the high bit set.
static bool Cmd_IsBlank(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 1 && u <= 32 && u != '\n') || u >= 128;
}

void Cmd_ForgetArguments() {
  cmd_argc = 0;
  cmd_args = nullptr;
}

void Cmd_Tokenize(const char* line) {
  for (int i = 0; i < cmd_argc; i++) Z_Free(cmd_argv[i]);
  cmd_argc = 0;
  cmd_args = nullptr;

  const char* text = line;
  for (;;) {
    while (Cmd_IsBlank(*text)) text++;
    if (*text == '\n' || !*text) return;

    if (cmd_argc == 1) cmd_args = text;

    text = COM_ParseToken(text);
    if (!text) return;

    // Tokens past the limit are read and dropped.
    if (cmd_argc < MAX_ARGS) cmd_argv[cmd_argc++] = Z_CopyString(com_token);
  }
}

//
// Execution
//

// Queues an alias's or a script's text to run next, unless expansions are already
// nested too deeply: then the runaway expansion is thrown away, and what its
// caller queued after it still runs. Aliases and scripts share the one count, so
// a script that execs itself, or two that exec each other, end as a runaway alias
// does.
static void Cmd_Expand(expansion_kind kind, const char* name, const char* text) {
  if (Cbuf_ExpansionDepth() >= MAX_ALIAS_DEPTH) {
    Con_PrintFormatted("\"%s\" nested more than %i deep, expansion dropped\n", name, MAX_ALIAS_DEPTH);
    Cbuf_DropRunaway(kind, name);
    return;
  }
  Cbuf_PrependExpansion(kind, name, text);
}

void Cmd_ExecuteLine(const char* line, int source) {
  command_source = source;
  Cmd_Tokenize(line);
  if (!cmd_argc) return;

  for (console_command* command = command_list; command; command = command->next) {
    if (!COM_CompareStringNoCase(cmd_argv[0], command->name)) {
      command->function();
      return;
    }
  }

  for (command_alias* alias = alias_list; alias; alias = alias->next) {
    if (!COM_CompareStringNoCase(cmd_argv[0], alias->name)) {
      Cmd_Expand(EXPANSION_ALIAS, alias->name, alias->value);
      return;
    }
  }

  if (!Cvar_HandleCommand()) Con_PrintFormatted("Unknown command \"%s\"\n", cmd_argv[0]);
}

//
// Commands
//

// Queues the command line's "+" commands: each runs from after its '+' up to the
// next '+' or '-'.
void Cmd_StuffCmds_f() {
  if (cmd_argc != 1) {
    Con_PrintFormatted("stuffcmds : execute command line parameters\n");
    return;
  }

  int length = 0;
  for (int i = 1; i < com_argc; i++)
    if (com_argv[i]) length += static_cast<int>(std::strlen(com_argv[i])) + 1;
  if (!length) return;

  char* joined = static_cast<char*>(Z_Malloc(length + 1));
  joined[0] = 0;
  bool first = true;
  for (int i = 1; i < com_argc; i++) {
    if (!com_argv[i]) continue;
    if (!first) std::strcat(joined, " ");
    first = false;
    std::strcat(joined, com_argv[i]);
  }
  length = static_cast<int>(std::strlen(joined));

  // Each '+' becomes a line end after its command: the output is never longer.
  char* output = static_cast<char*>(Z_Malloc(length + 2));
  int out = 0;
  for (int i = 0; i < length; i++) {
    if (joined[i] != '+') continue;
    int start = ++i;
    while (i < length && joined[i] != '+' && joined[i] != '-') i++;
    std::memcpy(output + out, joined + start, i - start);
    out += i - start;
    output[out++] = '\n';
    i--;  // look at the '+' or '-' that ended it again
  }
  output[out] = 0;

  if (out) Cbuf_PrependText(output);

  Z_Free(output);
  Z_Free(joined);
}

void Cmd_Exec_f() {
  if (cmd_argc != 2) {
    Con_PrintFormatted("exec <filename> : execute a script file\n");
    return;
  }

  int mark = Hunk_GetLowMark();
  const char* text = reinterpret_cast<const char*>(COM_LoadToHunk(cmd_argv[1]));
  if (!text) {
    Con_PrintFormatted("couldn't exec %s\n", cmd_argv[1]);
    return;
  }
  Con_PrintFormatted("execing %s\n", cmd_argv[1]);

  Cmd_Expand(EXPANSION_SCRIPT, cmd_argv[1], text);
  Hunk_FreeToLowMark(mark);
}

void Cmd_Echo_f() {
  for (int i = 1; i < cmd_argc; i++) Con_PrintFormatted("%s ", cmd_argv[i]);
  Con_PrintFormatted("\n");
}

void Cmd_Alias_f() {
  if (cmd_argc == 1) {
    Con_PrintFormatted("Current alias commands:\n");
    for (command_alias* alias = alias_list; alias; alias = alias->next)
      Con_PrintFormatted("%s : %s\n", alias->name, alias->value);
    return;
  }

  const char* name = cmd_argv[1];
  if (std::strlen(name) >= MAX_ALIAS_NAME) {
    Con_PrintFormatted("Alias name is too long\n");
    return;
  }

  // Definition matches the name exactly; look-up ignores case.
  command_alias* alias;
  for (alias = alias_list; alias; alias = alias->next)
    if (!COM_CompareString(name, alias->name)) break;
  if (alias) {
    Z_Free(alias->value);
  } else {
    alias = static_cast<command_alias*>(Z_Malloc(sizeof(command_alias)));
    alias->next = alias_list;
    alias_list = alias;
  }
  std::strcpy(alias->name, name);

  // The value: every further argument followed by a blank, then a newline. A
  // value too long for its buffer is cut, keeping the newline.
  char value[MAX_ALIAS_VALUE];
  int length = 0;
  for (int i = 2; i < cmd_argc; i++) {
    for (const char* c = cmd_argv[i]; *c && length < MAX_ALIAS_VALUE - 2; c++) value[length++] = *c;
    if (length < MAX_ALIAS_VALUE - 2) value[length++] = ' ';
  }
  value[length++] = '\n';
  value[length] = 0;

  alias->value = Z_CopyString(value);
}

// "cmd" and the host's player commands: the text goes to the server in the
// client's reliable message.
void Cmd_RelayToServer() {
  if (cl_session.state != CONNECTION_CONNECTED) {
    Con_PrintFormatted("Can't \"%s\", not connected\n", Cmd_Argument(0));
    return;
  }
  if (cl_session.demo_playback) return;

  // The line: argument 0 and a blank ("cmd" itself left out), then the arguments
  // text, or a newline when there is none. It goes whole or not at all: a line
  // longer than the reliable message has room for is refused.
  char line[2 * CBUF_LINE_SIZE];  // a name and its arguments, each at most one line
  line[0] = 0;
  if (COM_CompareStringNoCase(Cmd_Argument(0), "cmd")) {
    std::snprintf(line, sizeof(line), "%s ", Cmd_Argument(0));
  }
  const int used = COM_StringLength(line);
  std::snprintf(line + used, sizeof(line) - static_cast<size_t>(used), "%s",
                Cmd_ArgCount() > 1 ? Cmd_ArgsText() : "\n");
  CL_QueueServerCommand(line);
}

void Cmd_Wait_f() { command_wait = 1; }

void Cmd_Init() {
  Cmd_AddCommand("stuffcmds", Cmd_StuffCmds_f);
  Cmd_AddCommand("exec", Cmd_Exec_f);
  Cmd_AddCommand("echo", Cmd_Echo_f);
  Cmd_AddCommand("alias", Cmd_Alias_f);
  Cmd_AddCommand("cmd", Cmd_RelayToServer);
  Cmd_AddCommand("wait", Cmd_Wait_f);
}
