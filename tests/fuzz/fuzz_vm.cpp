// Shared start-up of the game-program fuzz targets.
#include "tests/fuzz/fuzz_vm.h"

#include <cstring>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/hunk.h"
#include "host/host.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"

void Fuzz_StartVM(const std::uint8_t*, std::size_t) {
  Cbuf_Init();
  Cmd_Init();
  Host_InitVariables();
  PR_Init();
}

void Fuzz_LoadProgram(byte* image, std::size_t size) {
  // The interpreter's own stacks, as a fresh process has them.
  pr.depth = 0;
  pr.locals_used = 0;
  pr.trace = 0;
  pr.current_function = nullptr;
  PR_LoadProgsFromImage(image, static_cast<int>(size));
  std::memset(&sv, 0, sizeof sv);
  svs.max_clients = 1;
  svs.client_limit = 4;
  sv.max_edicts = MAX_EDICTS;
  sv.edicts = static_cast<edict*>(Hunk_Alloc(MAX_EDICTS * pr.edict_size, "edicts"));
  sv.num_edicts = 2;
  sv.state = SERVER_LOADING;
  sv.time = 1.0;
  for (int i = 0; i < sv.num_edicts; ++i) EDICT_NUM(i)->free = 0;
}
