// Fuzz target: one message from a client as the server reads it (moves, command
// texts, the disconnect notice, anything else), for a spawned client whose player
// then thinks with the move it left: in the air, so that no world is needed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/msg.h"
#include "host/host.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/server_input.h"
#include "server/world.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_vm.h"
#include "tools/kit/sample_progs.h"

namespace {

byte message_storage[NETWORK_MESSAGE_SIZE];
server_client client;

void Start(const std::uint8_t* data, std::size_t size) {
  Fuzz_StartVM(data, size);
  static const kit_bytes program = Kit_SampleProgs();
  Fuzz_LoadProgram(Fuzz_HunkCopy(program.data(), program.size()), program.size());

  std::memset(&client, 0, sizeof(client));
  client.active = 1;
  client.spawned = 1;
  client.edict = EDICT_NUM(1);
  std::strcpy(client.name, "fuzz");
  // Message storage as a connection gets it, so that commands that answer the
  // client run to their end.
  client.message.data = client.message_buffer;
  client.message.capacity = sizeof(client.message_buffer);
  client.message.allowoverflow = 1;
  svs.clients = &client;
  svs.max_clients = 1;
  host_globals.current_client = &client;
  host_globals.frame_time = 0.1;
  sv_player = client.edict;

  network_message.data = message_storage;
  network_message.capacity = sizeof(message_storage);
}

void Body(const std::uint8_t* data, std::size_t size) {
  if (size > sizeof(message_storage)) size = sizeof(message_storage);
  std::memcpy(message_storage, data, size);
  network_message.length = static_cast<int>(size);
  MSG_StartReading();
  if (!SV_ReadClientCommands()) return;

  edict* player = sv_player;
  player->v.move_type = MOVETYPE_WALK;
  player->v.health = 100;
  player->v.flags = 0;  // in the air: air control needs no traces
  SV_ClientThink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
