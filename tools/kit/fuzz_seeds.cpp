// Seed inputs for the fuzz targets, one list for all of them.
#include "tools/kit/fuzz_seeds.h"

#include <cstring>

#include "tools/kit/bsp_file.h"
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

void Add(std::vector<kit_fuzz_seed>& seeds, const char* target, const char* name, kit_bytes data) {
  if (data.size() <= SEED_SIZE_LIMIT) seeds.push_back({target, name, std::move(data)});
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

  Add(seeds, "world", "ramp.bsp", Kit_WriteBsp(Kit_RampWorld()));
  Add(seeds, "world", "start.bsp", Kit_SampleLevelFile());

  Add(seeds, "mesh", "bolt.mdl", Kit_WriteMesh(Kit_BeamMesh(2, 8)));
  Add(seeds, "mesh", "v_gun.mdl", Kit_WriteMesh(Kit_ViewWeaponMesh()));
  Add(seeds, "mesh", "player.mdl", Kit_WriteMesh(Kit_PlayerMesh()));
  Add(seeds, "sprite", "s_spark.spr", Kit_WriteSprite(Kit_SparkSprite()));

  Add(seeds, "progs", "progs.dat", Kit_SampleProgs());
  Add(seeds, "entity", "start.ent", Kit_TextBytes(Kit_SampleLevel().entities));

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
