// Seed inputs for the fuzz targets, one list for all of them.
#include "tools/kit/fuzz_seeds.h"

#include <cstring>

#include "tools/kit/bsp_file.h"
#include "tools/kit/demo_writer.h"
#include "tools/kit/gfx.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/models_sample.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/palette.h"
#include "tools/kit/sample.h"
#include "tools/kit/sample_progs.h"
#include "tools/kit/sprite_writer.h"
#include "tools/kit/wad_writer.h"
#include "tools/kit/world_sample.h"

namespace {

constexpr int32_t RECORDING_SIGNATURE = 0x56435231;  // "1RCV"
constexpr int RECORDING_ACCEPT = 1;
constexpr int RECORDING_GET_MESSAGE = 2;
constexpr int RECORDING_SEND_MESSAGE = 3;
constexpr int RECORDING_CAN_SEND = 4;
constexpr std::size_t SEED_SIZE_LIMIT = 256 * 1024;  // larger files slow every mutation down

// A recording's header: signature, argument count, each argument with its NUL.
kit_bytes RecordingHeader(const std::vector<std::string>& arguments) {
  kit_bytes out;
  Kit_PutLong(out, RECORDING_SIGNATURE);
  Kit_PutLong(out, static_cast<int32_t>(arguments.size()));
  for (const std::string& argument : arguments) {
    Kit_PutLong(out, static_cast<int32_t>(argument.size() + 1));
    for (char c : argument) Kit_PutByte(out, static_cast<unsigned char>(c));
    Kit_PutByte(out, 0);
  }
  return out;
}

// One record's head: the host time (a double), the operation, a zero word and
// the connection's identifier (64 bits).
void RecordHead(kit_bytes& out, double time, int op, uint64_t identifier) {
  uint64_t bits;
  std::memcpy(&bits, &time, sizeof bits);
  for (int i = 0; i < 8; i++) Kit_PutByte(out, static_cast<int>(bits >> (8 * i) & 0xFF));
  Kit_PutLong(out, op);
  Kit_PutLong(out, 0);
  for (int i = 0; i < 8; i++) Kit_PutByte(out, static_cast<int>(identifier >> (8 * i) & 0xFF));
}

// A session as the server's side records it: nothing to accept at first, then a
// local connection that sends one message, can be sent to and is answered.
kit_bytes RecordingSession() {
  kit_bytes out = RecordingHeader({"-playback"});
  double time = 1.0;
  const uint64_t connection = 1;
  time += 0.02;
  RecordHead(out, time, RECORDING_ACCEPT, 0);
  time += 0.02;
  RecordHead(out, time, RECORDING_ACCEPT, connection);
  std::string address = "LOCAL";
  address.resize(64, '\0');
  for (char c : address) Kit_PutByte(out, static_cast<unsigned char>(c));
  RecordHead(out, time, RECORDING_ACCEPT, 0);
  RecordHead(out, time, RECORDING_GET_MESSAGE, connection);
  Kit_PutLong(out, 1);
  Kit_PutLong(out, 4);
  for (int b : {1, 2, 3, 4}) Kit_PutByte(out, b);
  RecordHead(out, time, RECORDING_GET_MESSAGE, connection);
  Kit_PutLong(out, 0);
  RecordHead(out, time, RECORDING_CAN_SEND, connection);
  Kit_PutLong(out, 1);
  RecordHead(out, time, RECORDING_SEND_MESSAGE, connection);
  Kit_PutLong(out, 1);
  RecordHead(out, time, RECORDING_SEND_MESSAGE, connection);
  Kit_PutLong(out, 1);
  return out;
}

// Server message codes and bits the message seeds use (the protocol's values).
constexpr int SERVER_PRINT = 8, SERVER_STUFF_TEXT = 9, SERVER_SET_ANGLE = 10, SERVER_INFO = 11,
              SERVER_LIGHT_STYLE = 12, SERVER_UPDATE_NAME = 13, SERVER_UPDATE_FRAGS = 14,
              SERVER_CLIENT_DATA = 15, SERVER_UPDATE_COLOURS = 17, SERVER_PARTICLE = 18, SERVER_DAMAGE = 19,
              SERVER_SPAWN_STATIC = 20, SERVER_BASELINE = 22, SERVER_TEMP_ENTITY = 23, SERVER_SIGNON = 25,
              SERVER_CD_TRACK = 32, SERVER_SET_VIEW = 5, SERVER_SOUND = 6, SERVER_TIME = 7,
              SERVER_STATIC_SOUND = 29;
constexpr int UPDATE_SIGNAL = 0x80, UPDATE_MORE_BITS = 0x01, UPDATE_ORIGIN1 = 0x02, UPDATE_YAW = 0x10,
              UPDATE_MODEL = 0x0400, UPDATE_COLOUR_MAP = 0x0800;

void PutString(kit_bytes& out, const std::string& text) {
  for (char c : text) Kit_PutByte(out, static_cast<unsigned char>(c));
  Kit_PutByte(out, 0);
}

void PutCoordinates(kit_bytes& out, int x, int y, int z) {
  Kit_PutShort(out, x * 8);
  Kit_PutShort(out, y * 8);
  Kit_PutShort(out, z * 8);
}

// A baseline body: model, frame, colour map, skin, then origin and angles interleaved.
void PutBaseline(kit_bytes& out, int model, int x, int y, int z) {
  for (int b : {model, 0, 0, 0}) Kit_PutByte(out, b);
  Kit_PutShort(out, x * 8);
  Kit_PutByte(out, 0);
  Kit_PutShort(out, y * 8);
  Kit_PutByte(out, 64);
  Kit_PutShort(out, z * 8);
  Kit_PutByte(out, 0);
}

// What a client receives while signing on to the sample level: the server
// information with the level and the player's model, the static state, then a
// frame's datagram.
kit_bytes ServerSignonMessage() {
  kit_bytes out;
  Kit_PutByte(out, SERVER_PRINT);
  PutString(out, "Kelvo server\n");
  Kit_PutByte(out, SERVER_INFO);
  Kit_PutLong(out, 15);
  Kit_PutByte(out, 2);
  Kit_PutByte(out, 0);
  PutString(out, "The start");
  for (const char* name : {"maps/start.bsp", "progs/player.mdl", "progs/s_spark.spr"}) PutString(out, name);
  PutString(out, "");
  PutString(out, "weapons/r_exp3.wav");
  PutString(out, "");
  Kit_PutByte(out, SERVER_CD_TRACK);
  Kit_PutByte(out, 2);
  Kit_PutByte(out, 2);
  Kit_PutByte(out, SERVER_SET_VIEW);
  Kit_PutShort(out, 1);
  Kit_PutByte(out, SERVER_SIGNON);
  Kit_PutByte(out, 1);
  Kit_PutByte(out, SERVER_BASELINE);
  Kit_PutShort(out, 1);
  PutBaseline(out, 2, 0, 0, 24);
  Kit_PutByte(out, SERVER_SPAWN_STATIC);
  PutBaseline(out, 3, 64, 0, 16);
  Kit_PutByte(out, SERVER_STATIC_SOUND);
  PutCoordinates(out, 1, 2, 3);
  for (int b : {1, 255, 64}) Kit_PutByte(out, b);
  Kit_PutByte(out, SERVER_SIGNON);
  Kit_PutByte(out, 2);
  Kit_PutByte(out, SERVER_LIGHT_STYLE);
  Kit_PutByte(out, 0);
  PutString(out, "m");
  Kit_PutByte(out, SERVER_UPDATE_NAME);
  Kit_PutByte(out, 0);
  PutString(out, "player");
  Kit_PutByte(out, SERVER_UPDATE_FRAGS);
  Kit_PutByte(out, 0);
  Kit_PutShort(out, 3);
  Kit_PutByte(out, SERVER_UPDATE_COLOURS);
  Kit_PutByte(out, 1);
  Kit_PutByte(out, 0x9F);
  Kit_PutByte(out, SERVER_SET_ANGLE);
  for (int b : {0, 64, 0}) Kit_PutByte(out, b);
  Kit_PutByte(out, SERVER_SIGNON);
  Kit_PutByte(out, 3);
  Kit_PutByte(out, SERVER_TIME);
  Kit_PutFloat(out, 1.5f);
  Kit_PutByte(out, SERVER_CLIENT_DATA);
  Kit_PutShort(out, 0x0200 | 0x4000 | 0x0400 | 0x0001 | 0x0020);
  Kit_PutByte(out, 22);
  Kit_PutByte(out, 10);
  Kit_PutLong(out, 0x1001);
  Kit_PutByte(out, 2);
  Kit_PutShort(out, 100);
  for (int b : {25, 25, 0, 0, 0, 1}) Kit_PutByte(out, b);
  Kit_PutByte(out, UPDATE_SIGNAL | UPDATE_MORE_BITS | UPDATE_ORIGIN1 | UPDATE_YAW);
  Kit_PutByte(out, (UPDATE_MODEL | UPDATE_COLOUR_MAP) >> 8);
  Kit_PutByte(out, 1);
  Kit_PutByte(out, 2);
  Kit_PutByte(out, 1);
  Kit_PutShort(out, 16 * 8);
  Kit_PutByte(out, 32);
  Kit_PutByte(out, SERVER_SOUND);
  Kit_PutByte(out, 3);
  Kit_PutByte(out, 200);
  Kit_PutByte(out, 64);
  Kit_PutShort(out, (1 << 3) | 2);
  Kit_PutByte(out, 1);
  PutCoordinates(out, 0, 0, 0);
  Kit_PutByte(out, SERVER_PARTICLE);
  PutCoordinates(out, 5, 5, 5);
  for (int b : {0, 0, 16, 20, 73}) Kit_PutByte(out, b);
  Kit_PutByte(out, SERVER_DAMAGE);
  Kit_PutByte(out, 3);
  Kit_PutByte(out, 7);
  PutCoordinates(out, 9, 9, 9);
  Kit_PutByte(out, SERVER_TEMP_ENTITY);
  Kit_PutByte(out, 3);
  PutCoordinates(out, 10, 20, 30);
  Kit_PutByte(out, SERVER_TEMP_ENTITY);
  Kit_PutByte(out, 5);
  Kit_PutShort(out, 1);
  PutCoordinates(out, 0, 0, 0);
  PutCoordinates(out, 100, 0, 0);
  Kit_PutByte(out, SERVER_STUFF_TEXT);
  PutString(out, "echo signed on\n");
  return out;
}

// What a signed-on client sends in a frame: a move (time, angles, speeds, buttons,
// impulse), a command line and the keep-alive.
kit_bytes ClientMoveMessage() {
  kit_bytes out;
  Kit_PutByte(out, 3);
  Kit_PutFloat(out, 1.5f);
  for (int b : {0, 64, 0}) Kit_PutByte(out, b);
  for (int speed : {200, -100, 0}) Kit_PutShort(out, speed);
  Kit_PutByte(out, 1);
  Kit_PutByte(out, 0);
  Kit_PutByte(out, 4);
  PutString(out, "say hello");
  Kit_PutByte(out, 1);
  return out;
}

void Add(std::vector<kit_fuzz_seed>& seeds, const char* target, const char* name, kit_bytes data) {
  if (data.size() <= SEED_SIZE_LIMIT) seeds.push_back({target, name, std::move(data)});
}

}  // namespace

namespace {

// A saved game of the sample level as "save" writes it: version, description, 16
// spawn parameters, skill, level, time, 64 light styles, an empty globals block,
// then the level's entity blocks (the same key and value form) for entity 0 on.
kit_bytes SampleSave() {
  std::string text = "5\nThe_sample_level______kills:__0/__0____\n100.000000\n";
  for (int i = 1; i < 16; i++) text += "0.000000\n";
  text += "1\nstart\n1.600000\n";
  for (int i = 0; i < 64; i++) text += "m\n";
  text += "{\n}\n";
  text += Kit_SampleLevel().entities;
  return Kit_TextBytes(text);
}

}  // namespace

std::vector<kit_fuzz_seed> Kit_FuzzSeeds() {
  std::vector<kit_fuzz_seed> seeds;

  kit_member_list scripts;
  Kit_AddSampleScripts(scripts);
  kit_member_list small_pack = scripts;
  Kit_AddMember(small_pack, "gfx/palette.lmp", Kit_MakePalette());
  Add(seeds, "pack", "scripts.pak", Kit_BuildPak(small_pack));
  Add(seeds, "pack", "empty.pak", Kit_BuildPak({}));

  Add(seeds, "wad", "gfx.wad", Kit_BuildWad(Kit_MakeGfxLumps()));

  // The smallest few loose pictures.
  kit_member_list pictures = Kit_MakeLoosePictures();
  int taken = 0;
  for (const kit_member& member : pictures) {
    if (member.data.size() > 4096 || taken == 4) continue;
    std::string name = member.name.substr(member.name.rfind('/') + 1);
    Add(seeds, "picture", name.c_str(), member.data);
    taken++;
  }

  // The worlds are loaded by one target and drawn by another; the meshes and the
  // sprite likewise.
  for (const char* target : {"world", "render_world"}) {
    Add(seeds, target, "ramp.bsp", Kit_WriteBsp(Kit_RampWorld()));
    Add(seeds, target, "start.bsp", Kit_SampleLevelFile());
  }

  for (const char* target : {"mesh", "render_entity"}) {
    Add(seeds, target, "bolt.mdl", Kit_WriteMesh(Kit_BeamMesh(2, 8)));
    Add(seeds, target, "v_gun.mdl", Kit_WriteMesh(Kit_ViewWeaponMesh()));
    Add(seeds, target, "player.mdl", Kit_WriteMesh(Kit_PlayerMesh()));
  }
  for (const char* target : {"sprite", "render_entity"})
    Add(seeds, target, "s_spark.spr", Kit_WriteSprite(Kit_SparkSprite()));

  Add(seeds, "progs", "progs.dat", Kit_SampleProgs());
  Add(seeds, "entity", "start.ent", Kit_TextBytes(Kit_SampleLevel().entities));

  Add(seeds, "server_message", "signon.msg", ServerSignonMessage());
  Add(seeds, "server_message", "nops.msg", kit_bytes{1, 1, 1});
  Add(seeds, "client_message", "move.msg", ClientMoveMessage());
  Add(seeds, "client_message", "disconnect.msg", kit_bytes{2});

  Add(seeds, "demo", "signon.dem", Kit_Demo(-1, {ServerSignonMessage(), kit_bytes{1, 1, 1}}));
  Add(seeds, "demo", "track.dem", Kit_Demo(12, {}));
  Add(seeds, "save", "start.sav", SampleSave());

  Add(seeds, "recording", "session.vcr", RecordingSession());
  Add(seeds, "recording", "header.vcr", RecordingHeader({"-playback", "-dedicated", "4"}));

  for (const kit_member& script : scripts) Add(seeds, "console", script.name.c_str(), script.data);
  Add(seeds, "console", "lines.cfg",
      Kit_TextBytes("alias a \"echo one; wait; b\"\nalias b \"echo \\\"two\\\"\"\na\n"
                    "bind x \"toggleconsole\"\nunbind x\ncon_notifytime 5\nset_fuzz 1\n"
                    "exec default.cfg\nstuffcmds\ncmd say hi\nclear\n// end\n"));
  return seeds;
}

bool Kit_WriteFuzzSeeds(const std::string& directory) {
  for (const kit_fuzz_seed& seed : Kit_FuzzSeeds()) {
    const std::string folder = directory + "/" + seed.target;
    if (!Kit_MakeDirectories(folder) || !Kit_WriteFile(folder + "/" + seed.name, seed.data)) return false;
  }
  return true;
}
