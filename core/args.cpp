// The program's argument list, its switches, the game-variant flags and COM_Init.
#include "core/args.h"

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/msg.h"
#include "core/text.h"

static const char* const safe_arguments[NUM_SAFE_ARGVS] = {
    "-stdvid", "-nolan", "-nosound", "-nocdaudio", "-nojoy", "-nomouse", "-dibonly",
};

// The kept arguments, the seven "-safe" switches and the single-blank entry.
static const char* argument_list[MAX_ARGUMENT_LIST + 1];

int com_argc;
const char* const* com_argv = argument_list;

// Registered here and otherwise left alone by the engine.
static console_variable cmdline{"cmdline", "0", 0, 1};

int com_standard_game = 1;
int com_vandu;
int com_sorbelin;

// The single-blank entry after the list, and the game-variant flags it sets.
static void COM_FinishArguments() {
  argument_list[com_argc] = " ";
  com_argv = argument_list;

  if (COM_FindParm("-vandu")) {
    com_vandu = 1;
    com_standard_game = 0;
  }
  if (COM_FindParm("-sorbelin")) {
    com_sorbelin = 1;
    com_standard_game = 0;
  }
}

void COM_SetupArguments(int count, const char* const* vector) {
  bool safe = false;
  com_argc = 0;
  for (int i = 0; i < count && com_argc < MAX_NUM_ARGVS; i++) {
    argument_list[com_argc++] = vector[i];
    if (vector[i] && !COM_CompareString(vector[i], "-safe")) safe = true;
  }
  if (safe) {
    for (int i = 0; i < NUM_SAFE_ARGVS; i++) argument_list[com_argc++] = safe_arguments[i];
  }
  COM_FinishArguments();
}

void COM_ReplaceArguments(int count, const char* const* vector) {
  com_argc = 0;
  for (int i = 0; i < count && com_argc < MAX_ARGUMENT_LIST; i++) argument_list[com_argc++] = vector[i];
  COM_FinishArguments();
}

int COM_FindParm(const char* text) {
  for (int i = 1; i < com_argc; i++) {
    if (com_argv[i] && !COM_CompareString(com_argv[i], text)) return i;
  }
  return 0;
}

void COM_Init() {
  COM_SelectByteOrder();
  Cvar_RegisterVariable(&cmdline);
  Cmd_AddCommand("path", COM_Path_f);
  COM_FileSystemInit();
}
