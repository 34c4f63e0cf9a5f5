// Shared start-up of the game-program fuzz targets.
#include "tests/fuzz/fuzz_vm.h"

#include <cstring>

#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/hunk.h"
#include "host/host.h"
#include "render/model.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/kit/bsp_file.h"
#include "tools/kit/world_sample.h"

namespace {

constexpr const char* LEVEL = "maps/fuzz_level.bsp";

// The level's world, as a map start loads it: the world model and the first
// edict's fields, and the area tree and box hull that traces use.
void LoadLevelWorld() {
  static bool written;
  if (!written) {
    const kit_bytes room = Kit_WriteBsp(Kit_RampWorld());
    Fuzz_WriteGameFile(LEVEL, room.data(), room.size());
    written = true;
  }
  std::strcpy(sv.model_name, LEVEL);
  sv.world_model = Mod_FindAndLoad(sv.model_name, 1);
  sv.models[1] = sv.world_model;
  sv.model_precache[0] = "";
  sv.model_precache[1] = sv.model_name;
  SV_ClearWorld();
  edict* world = sv.edicts;
  world->v.model = PR_SetString(sv.model_name);
  world->v.model_index = 1;
  world->v.solid = SOLID_BSP;
  world->v.move_type = MOVETYPE_PUSH;
}

}  // namespace

void Fuzz_StartVM(const std::uint8_t*, std::size_t) {
  Cbuf_Init();
  Cmd_Init();
  Host_InitVariables();
  PR_Init();
  Fuzz_StartModels(nullptr, 0);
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
  LoadLevelWorld();
}
