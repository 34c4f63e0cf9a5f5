// Fuzz target: one server message as the client receives it, parsed command by
// command into the client's state (server information with its precaching of the
// sample game's level and models, baselines, entity updates, client data, sounds,
// temporary entities and beams), then the frame's relinking of the entities and
// beams. The level has no local server, so the keep-alive runs between loads. A malformed message must end in
// a clean failure, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/client_tent.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/loopback.h"
#include "net/net.h"
#include "server/server.h"
#include "tests/fuzz/fuzz_client.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Start(const std::uint8_t* data, std::size_t size) {
  Fuzz_StartClient(data, size);
  // Connected to a server of its own through the loopback driver, as in a game
  // that another program serves: the keep-alive during loads reads from it.
  // The loopback records of the last input lived in memory started afresh.
  loop_client = nullptr;
  loop_server = nullptr;
  NET_Init();
  cl_session.connection = NET_ConnectToHost("local");
  NET_AcceptConnection();
  cl_session.state = CONNECTION_CONNECTED;
  cl_session.signon = 0;
  CL_ClearClientState();
  cl.time = 1;
}

void Body(const std::uint8_t* data, std::size_t size) {
  static byte message[NETWORK_MESSAGE_SIZE];
  const std::size_t length = size < sizeof message ? size : sizeof message;
  std::memcpy(message, data, length);
  network_message.data = message;
  network_message.capacity = sizeof message;
  network_message.length = static_cast<int>(length);
  host_globals.frame_time = 0.1;

  CL_ParseServerMessage();
  CL_LinkVisibleEntities();
  CL_UpdateTempEntities();
  CL_DecayDynamicLights();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
