// Support for tests of a whole game on the sample level.
#include "tests/support/game_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/server_input.h"
#include "tests/support/host_support.h"

// Set by TestGame_Init and read by TestGame_File.
static std::string game_mass_folder;

std::string TestGame_File(const std::string& name) { return game_mass_folder + "/ov1/" + name; }

void TestGame_Init(const std::function<void(kit_member_list&)>& edit,
                   const std::vector<std::string>& arguments) {
  game_mass_folder = TestHost_MakeSampleGame(edit);
  TestHost_Init(game_mass_folder, arguments);
}

std::string TestGame_Start(const std::vector<std::string>& arguments) {
  TestGame_Init({}, arguments);
  const std::string mass = game_mass_folder;
  Cbuf_AddText("map start\n");
  // At most 60 frames of 0.1 s, stopping once signon reaches CLIENT_SIGNONS. The EXPECT records a
  // failure but still returns the folder.
  for (int i = 0; i < 60 && cl_session.signon < CLIENT_SIGNONS; i++) Host_ProfiledFrame(0.1f);
  EXPECT_EQ(cl_session.signon, CLIENT_SIGNONS);
  return mass;
}

void TestGame_Frames(int count) {
  for (int i = 0; i < count; i++) Host_ProfiledFrame(0.1f);
}

std::string TestGame_Run(const std::string& text, int frames) {
  testing::internal::CaptureStdout();
  Cbuf_AddText(text.c_str());
  // Zero frames runs only the command buffer; otherwise that many host frames run. The capture
  // spans both.
  if (frames)
    TestGame_Frames(frames);
  else
    Cbuf_ExecuteBuffered();
  return testing::internal::GetCapturedStdout();
}

void TestGame_Local(const std::string& line) { Cmd_ExecuteLine(line.c_str(), COMMAND_FROM_LOCAL); }

void TestGame_AddClient(int slot, const char* name) {
  server_client* client = svs.clients + slot;
  // The record is zeroed first, so strncpy's size-1 bound leaves the last name byte zero, and a
  // long name is cut but stays terminated.
  std::memset(client, 0, sizeof(*client));
  client->active = 1;
  client->spawned = 1;
  std::strncpy(client->name, name, sizeof(client->name) - 1);
  // Slot n's player is edict n+1; edict 0 belongs to no slot.
  client->edict = EDICT_NUM(slot + 1);
  client->edict->v.health = 100;
  // The slot's reliable message writes into its own buffer, with overflow allowed.
  client->message.data = client->message_buffer;
  client->message.capacity = sizeof(client->message_buffer);
  client->message.allowoverflow = 1;
}

void TestGame_FromClient(int slot, const std::string& line) {
  // Sets the current client and sv_player before running the line, so command handlers treat that
  // slot as the sender.
  host_globals.current_client = svs.clients + slot;
  sv_player = svs.clients[slot].edict;
  Cmd_ExecuteLine(line.c_str(), COMMAND_FROM_CLIENT);
}

std::vector<std::string> TestGame_TakePrints(int slot) {
  sizebuf* message = &svs.clients[slot].message;
  std::vector<std::string> prints;
  const unsigned char* data = message->data;
  const int end = message->length;
  // The commands the host queues for a slot without a connection: prints and the
  // scoreboard updates of a dropped client.
  auto text_at = [&](int at) {
    const char* text = reinterpret_cast<const char*>(data + at);
    // strnlen is bounded by the bytes left, so text without a terminator at the end is not read
    // past `end`.
    return std::string(text, strnlen(text, static_cast<std::size_t>(end - at)));
  };
  // Steps over each known code's bytes. A print takes its text plus terminator; a name update
  // takes one byte, a text and its terminator; a frag update takes 3 bytes; a colour update takes
  // 2. An unknown code stops the walk with a failure, and the message is cleared either way.
  for (int i = 0; i < end;) {
    const int code = data[i++];
    if (code == svc_print) {
      prints.push_back(text_at(i));
      i += static_cast<int>(prints.back().size()) + 1;
    } else if (code == svc_updatename) {
      i += 1 + static_cast<int>(text_at(i + 1).size()) + 1;
    } else if (code == svc_updatefrags) {
      i += 3;
    } else if (code == svc_updatecolors) {
      i += 2;
    } else {
      ADD_FAILURE() << "unexpected code " << code << " in the message of slot " << slot;
      break;
    }
  }
  SZ_Clear(message);
  return prints;
}
