// The server's end-to-end harness: engine start-up on the sample game, a loopback
// test client, server frames and a decoder of every server message.
#include "tests/support/server_support.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/msg.h"
#include "host/host.h"
#include "host/host_server.h"
#include "net/net.h"
#include "server/protocol.h"
#include "server/server.h"
#include "tests/support/host_support.h"
#include "tools/kit/bsp_file.h"

// Decodes the messages a loopback test client receives from a running server, so tests can check
// the server's output. TestServer_StartEngine boots the host on the sample game, with edits from
// TestServer_UseProgram or TestServer_UseWorld that replace its program or its map.
// TestServer_Connect opens the shared test_client_socket. TestServer_Frame then runs one server
// frame and drains that socket, and each message goes through TestServer_Decode into commands.
// TestServer_SignOn chains these steps, from connecting to beginning play.
ksocket* test_client_socket;

namespace {

// A reader over the bytes of one message.
struct reader {
  // Held by reference, so the reader must not outlive the vector it reads.
  const std::vector<unsigned char>& bytes;
  size_t at = 0;
  // Set by any read past the end and never cleared; later reads return 0 or a partial string, so
  // the caller checks it once per command.
  bool bad = false;

  int Byte() {
    if (at + 1 > bytes.size()) return bad = true, 0;
    return bytes[at++];
  }
  // Sign-extends the byte: 200 reads as -56.
  int Char() { return static_cast<signed char>(Byte()); }
  int Short() {
    if (at + 2 > bytes.size()) return bad = true, 0;
    // Little-endian and sign-extended: bytes 0x50 0x00 give 80, and bytes 0xFF 0xFF give -1.
    const int v = static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8));
    at += 2;
    return v;
  }
  int Long() {
    if (at + 4 > bytes.size()) return bad = true, 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    at += 4;
    return static_cast<int32_t>(v);
  }
  float Float() {
    const int32_t v = Long();
    float f;
    // Reinterprets the four little-endian bytes as a float bit pattern instead of converting the
    // integer.
    std::memcpy(&f, &v, 4);
    return f;
  }
  // A short of 80 gives 10.0 units.
  double Coord() { return Short() * 0.125; }
  // A char of 64 gives 90.0 degrees; -64 gives -90.0.
  double Angle() { return Char() * (360.0 / 256.0); }
  std::string String() {
    std::string s;
    for (;;) {
      if (at >= bytes.size()) {
        bad = true;
        return s;
      }
      const char c = static_cast<char>(bytes[at++]);
      // Stops at the terminating NUL, which is consumed but not stored; with no NUL, bad is set
      // and the text read so far is returned.
      if (!c) return s;
      s += c;
    }
  }
};

}  // namespace

bool TestServer_Decode(const std::vector<unsigned char>& bytes, std::vector<test_command>& out,
                       std::string* error) {
  reader r{bytes};
  // Decodes one command per pass until the bytes run out; empty input returns true and appends
  // nothing.
  while (r.at < bytes.size()) {
    test_command c;
    const int code = r.Byte();
    c.code = code;
    auto N = [&](double v) { c.numbers.push_back(v); };
    if (code & U_SIGNAL) {
      c.code = TEST_SVC_UPDATE;
      // Keeps the low seven bits of the code byte as the first flag bits.
      int bits = code & 0x7F;
      // With U_MOREBITS, a second byte supplies flag bits 8 to 15.
      if (bits & U_MOREBITS) bits |= r.Byte() << 8;
      c.bits = bits;
      // U_LONGENTITY selects a two-byte entity number instead of one byte.
      c.entity = (bits & U_LONGENTITY) ? r.Short() : r.Byte();
      if (bits & U_MODEL) N(r.Byte());
      if (bits & U_FRAME) N(r.Byte());
      if (bits & U_COLORMAP) N(r.Byte());
      if (bits & U_SKIN) N(r.Byte());
      if (bits & U_EFFECTS) N(r.Byte());
      if (bits & U_ORIGIN1) N(r.Coord());
      if (bits & U_ANGLE1) N(r.Angle());
      if (bits & U_ORIGIN2) N(r.Coord());
      if (bits & U_ANGLE2) N(r.Angle());
      if (bits & U_ORIGIN3) N(r.Coord());
      if (bits & U_ANGLE3) N(r.Angle());
    } else {
      switch (code) {
        case svc_nop:
        case svc_disconnect:
        case svc_killedmonster:
        case svc_foundsecret:
        case svc_intermission:
        case svc_sellscreen: break;
        case svc_updatestat:
          N(r.Byte());
          N(r.Long());
          break;
        case svc_version: N(r.Long()); break;
        case svc_setview: c.entity = r.Short(); break;
        case svc_sound: {
          const int mask = r.Byte();
          c.bits = mask;
          // Defaults are pushed when a mask bit is absent, so every sound command has the same
          // number positions; an attenuation byte of 64 gives 1.0.
          N(mask & SND_VOLUME ? r.Byte() : 255);
          N(mask & SND_ATTENUATION ? r.Byte() / 64.0 : 1.0);
          const int channel = r.Short();
          // The short packs the entity above three channel bits: 41 gives entity 5 and channel 1.
          c.entity = channel >> 3;
          N(channel & 7);
          N(r.Byte());
          for (int i = 0; i < 3; ++i) N(r.Coord());
          break;
        }
        case svc_time: N(r.Float()); break;
        case svc_print:
        case svc_stufftext:
        case svc_centerprint:
        case svc_finale:
        case svc_cutscene: c.texts.push_back(r.String()); break;
        case svc_setangle:
          for (int i = 0; i < 3; ++i) N(r.Angle());
          break;
        case svc_serverinfo: {
          N(r.Long());
          N(r.Byte());
          N(r.Byte());
          c.texts.push_back(r.String());
          for (int list = 0; list < 2; ++list) {
            for (;;) {
              std::string name = r.String();
              // Each list ends at an empty name, or at a read past the end so a missing terminator
              // cannot loop.
              if (r.bad || name.empty()) break;
              c.texts.push_back(name);
            }
            c.texts.push_back("");  // ends each list
          }
          break;
        }
        case svc_lightstyle:
          N(r.Byte());
          c.texts.push_back(r.String());
          break;
        case svc_updatename:
          N(r.Byte());
          c.texts.push_back(r.String());
          break;
        case svc_updatefrags:
          N(r.Byte());
          N(r.Short());
          break;
        case svc_clientdata: {
          const int bits = r.Short();
          c.bits = bits;
          if (bits & SU_VIEWHEIGHT) N(r.Char());
          if (bits & SU_IDEALPITCH) N(r.Char());
          for (int i = 0; i < 3; ++i) {
            if (bits & (SU_PUNCH1 << i)) N(r.Char());
            // The velocity byte is scaled by 16: -3 gives -48.
            if (bits & (SU_VELOCITY1 << i)) N(r.Char() * 16);
          }
          N(r.Long());
          if (bits & SU_WEAPONFRAME) N(r.Byte());
          if (bits & SU_ARMOR) N(r.Byte());
          N(r.Byte());                              // weapon model
          N(r.Short());                             // health
          for (int i = 0; i < 6; ++i) N(r.Byte());  // ammunition and weapon
          break;
        }
        case svc_stopsound: N(r.Short()); break;
        case svc_updatecolors:
          N(r.Byte());
          N(r.Byte());
          break;
        case svc_particle:
          for (int i = 0; i < 3; ++i) N(r.Coord());
          for (int i = 0; i < 3; ++i) N(r.Char());
          N(r.Byte());
          N(r.Byte());
          break;
        case svc_damage:
          N(r.Byte());
          N(r.Byte());
          for (int i = 0; i < 3; ++i) N(r.Coord());
          break;
        case svc_spawnbaseline:
        case svc_spawnstatic:
          // Only a baseline carries an entity number; a static entity starts directly with its
          // four bytes.
          if (code == svc_spawnbaseline) c.entity = r.Short();
          for (int i = 0; i < 4; ++i) N(r.Byte());
          for (int i = 0; i < 3; ++i) {
            N(r.Coord());
            N(r.Angle());
          }
          break;
        case svc_temp_entity: {
          const int type = r.Byte();
          N(type);
          // The type is already in numbers, but the command is rejected before any of its fields
          // are read.
          if (type > TE_LAST) {
            if (error) *error = "bad temporary entity type";
            return false;
          }
          // The beam types carry an entity and two points (six coordinates); the other types carry
          // one point, and TE_COLOUR_BLAST adds two bytes.
          if (type == TE_BOLT_BEAM || type == TE_BOLT2_BEAM || type == TE_BOLT3_BEAM ||
              type == TE_MODEL_BEAM) {
            c.entity = r.Short();
            for (int i = 0; i < 6; ++i) N(r.Coord());
          } else {
            for (int i = 0; i < 3; ++i) N(r.Coord());
            if (type == TE_COLOUR_BLAST) {
              N(r.Byte());
              N(r.Byte());
            }
          }
          break;
        }
        case svc_setpause:
        case svc_signonnum: N(r.Byte()); break;
        case svc_spawnstaticsound:
          for (int i = 0; i < 3; ++i) N(r.Coord());
          N(r.Byte());
          N(r.Byte());
          N(r.Byte());
          break;
        case svc_cdtrack:
          N(r.Byte());
          N(r.Byte());
          break;
        default:
          if (error) *error = "illegible command " + std::to_string(code);
          return false;
      }
    }
    // Checked after the whole command is read, so a command cut short is never appended.
    if (r.bad) {
      if (error) *error = "read past the end in command " + std::to_string(code);
      return false;
    }
    out.push_back(c);
  }
  return true;
}

void TestServer_StartEngine(const std::function<void(kit_member_list&)>& edit,
                            const std::vector<std::string>& arguments) {
  TestHost_Init(TestHost_MakeSampleGame(edit), arguments);
}

kit_program TestServer_Program() {
  kit_program p;
  p.DeclareBuiltin("precache_model", 20, {1});
  p.BeginFunction("world_spawn");
  p.EmitCall(p.FunctionGlobal("precache_model"), {{p.StringConstant("progs/player.mdl")}});
  p.EndFunction();
  TestServer_AddClientFunctions(p);
  return p;
}

void TestServer_AddClientFunctions(kit_program& p) {
  for (const char* name :
       {"client_connect", "put_client_in_server", "client_disconnect", "set_new_parms", "set_change_parms",
        "client_kill", "player_pre_think", "player_post_think", "start_frame"}) {
    p.BeginFunction(name);
    p.EndFunction();
  }
}

std::function<void(kit_member_list&)> TestServer_UseProgram(const kit_program& program) {
  // Build runs once, when the edit is made, not each time the edit is applied.
  const kit_bytes bytes = program.Build();
  return [bytes](kit_member_list& members) {
    // The existing member is removed first so the added one takes its place.
    TestHost_RemoveMember(members, "progs.dat");
    Kit_AddMember(members, "progs.dat", bytes);
  };
}

std::function<void(kit_member_list&)> TestServer_UseWorld(const kit_world_desc& world) {
  kit_bsp bsp;
  std::string error;
  // On failure the test is marked failed but goes on, and the returned edit is an empty
  // std::function, the same as edit's default.
  if (!Kit_BuildWorld(world, bsp, &error)) {
    ADD_FAILURE() << "the test world does not build: " << error;
    return {};
  }
  const kit_bytes bytes = Kit_WriteBsp(bsp);
  return [bytes](kit_member_list& members) {
    TestHost_RemoveMember(members, "maps/start.bsp");
    Kit_AddMember(members, "maps/start.bsp", bytes);
  };
}

void TestServer_Connect() {
  test_client_socket = NET_ConnectToHost("local");
  // A fatal assertion here returns only from this function; the calling test keeps running unless
  // it checks for failures itself.
  ASSERT_NE(test_client_socket, nullptr);
}

std::vector<test_message> TestServer_Frame(double seconds) {
  // Both clocks advance before the frame runs, so the server sees the new time.
  host_globals.frame_time = seconds;
  host_globals.real_time += seconds;
  if (sv.active) Host_RunServerFrame();
  std::vector<test_message> messages;
  // Before TestServer_Connect there is no client to read for, so the frame's output is not
  // collected.
  if (!test_client_socket) return messages;
  for (;;) {
    const int channel = NET_GetMessage(test_client_socket);
    // Stops at the first call that yields no channel (zero or negative), so every message queued
    // this frame is taken.
    if (channel <= 0) break;
    test_message m;
    m.channel = channel;
    m.bytes.assign(network_message.data, network_message.data + network_message.length);
    std::string error;
    // A decode failure is nonfatal: the message is still returned with the commands read before
    // the bad one.
    EXPECT_TRUE(TestServer_Decode(m.bytes, m.commands, &error)) << error;
    messages.push_back(m);
  }
  return messages;
}

std::vector<test_command> TestServer_Commands(const std::vector<test_message>& messages) {
  std::vector<test_command> all;
  for (const test_message& m : messages) all.insert(all.end(), m.commands.begin(), m.commands.end());
  return all;
}

// The pointer refers into commands and is valid only while that vector is alive and unchanged.
const test_command* TestServer_Find(const std::vector<test_command>& commands, int code) {
  for (const test_command& c : commands)
    if (c.code == code) return &c;
  return nullptr;
}

server_client* TestServer_Client() { return svs.clients; }

std::vector<test_message> TestServer_SignOn() {
  std::vector<test_message> all;
  auto take = [&](std::vector<test_message> m) { all.insert(all.end(), m.begin(), m.end()); };
  // The first frame accepts the connection; the slot becomes the host's current client before the
  // three sign-on steps are called on it directly, each followed by a frame whose messages are
  // collected.
  TestServer_Connect();
  take(TestServer_Frame());
  host_globals.current_client = TestServer_Client();
  SV_PreSpawn(TestServer_Client());
  take(TestServer_Frame());
  SV_Spawn(TestServer_Client());
  take(TestServer_Frame());
  SV_Begin(TestServer_Client());
  take(TestServer_Frame());
  return all;
}
