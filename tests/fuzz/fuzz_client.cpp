// The client's start-up for the fuzz targets that parse server messages.
#include "tests/fuzz/fuzz_client.h"

#include "client/client.h"
#include "client/client_main.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "server/server.h"
#include "tests/fuzz/fuzz_frame.h"
#include "tests/fuzz/fuzz_models.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/pack_writer.h"

// Files are written once per process. vid.colour_map is set only after Fuzz_StartFrame, because
// that call zeroes all of vid. Fuzz_StartModels gets the fuzz input. The state is forced to
// disconnected after CL_Initialize.
void Fuzz_StartClient(const std::uint8_t* data, std::size_t size) {
  static bool files_written;
  if (!files_written) {
    kit_member_list members;
    Kit_AddSampleWorldAndModels(members);
    for (const kit_member& member : members)
      Fuzz_WriteGameFile(member.name.c_str(), member.data.data(), member.data.size());
    files_written = true;
  }
  Fuzz_StartFrame();
  // A static colour map of 64 rows of 256 bytes, so the client's drawing has a map to read.
  static byte colour_map[64 * 256];
  vid.colour_map = colour_map;
  Cbuf_Init();
  Cmd_Init();
  Host_InitVariables();
  Fuzz_StartModels(data, size);
  CL_Initialize();
  cl_session.state = CONNECTION_DISCONNECTED;
  svs.max_clients = 1;
}
