// Fuzz target: a demo file played with "playdemo": its header, then block after
// block read as the client's only source of server messages and parsed into the
// client's state (the sample game's level and models precached), frame by frame.
// A damaged demo must end playback or the game cleanly, never crash.
#include <cstddef>
#include <cstdint>

#include "client/client.h"
#include "client/client_main.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "host/host.h"
#include "server/server.h"
#include "tests/fuzz/fuzz_client.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int DEMO_FRAMES = 64;

void Start(const std::uint8_t* data, std::size_t size) {
  Fuzz_StartClient(data, size);
  // The network message, which the network layer's start-up would provide.
  static byte message[NETWORK_MESSAGE_SIZE];
  network_message.data = message;
  network_message.capacity = sizeof message;
  network_message.length = 0;
  // The client's level state of the last input pointed into memory started afresh.
  CL_ClearClientState();
}

void Body(const std::uint8_t* data, std::size_t size) {
  Fuzz_WriteGameFile("fuzz.dem", data, size);
  Cmd_ExecuteLine("playdemo fuzz", COMMAND_FROM_LOCAL);
  host_globals.frame_time = 0.1;
  for (int frame = 0; frame < DEMO_FRAMES && cl_session.state == CONNECTION_CONNECTED; frame++) {
    CL_ReadFromServer();
    host_globals.frame_count++;
  }
  CL_DisconnectFromServer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
