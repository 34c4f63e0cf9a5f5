// Fuzz target: a saved game loaded with "load": its header read, the sample
// game's level started from scratch, then its light styles, globals and entity
// blocks put in place and linked into the world. A damaged file must end in a
// clean error, never a crash.
#include <cstddef>
#include <cstdint>

#include "client/client.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/hunk.h"
#include "host/host.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/sample_progs.h"

namespace {

void Start(const std::uint8_t* data, std::size_t size) {
  static bool files_written;
  if (!files_written) {
    kit_member_list members;
    Kit_AddSampleWorldAndModels(members);
    Kit_AddSamplePrograms(members);
    for (const kit_member& member : members)
      Fuzz_WriteGameFile(member.name.c_str(), member.data.data(), member.data.size());
    files_written = true;
  }
  Cbuf_Init();
  Cmd_Init();
  Host_InitVariables();
  PR_Init();
  Fuzz_StartModels(data, size);
  SV_Init();
  // A server without a client: the load starts the level and stops there.
  cl_session.state = CONNECTION_DEDICATED;
  host_globals.hunk_level = Hunk_GetLowMark();
}

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_WriteGameFile("fuzz.sav", data, size);
  Cmd_ExecuteLine("load fuzz", COMMAND_FROM_LOCAL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
