// A scripted player walks across the sample level through the server alone: move
// messages from the loopback test client, one server frame each. It opens the
// door, climbs the steps, takes the teleporter, rides the platform up and steps
// off onto the high ledge, while the monster on room B's ledge walks toward it.
// The end position is checked to the bit: the host and the 32-bit MIPS build must
// agree exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "core/msg.h"
#include "net/net.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/server_support.h"
#include "tools/kit/sample_movers.h"
#include "tools/kit/world_sample.h"

namespace {

constexpr int CLC_MOVE = 3;
constexpr float STAND = 24.03125f;  // a player's origin above the floor it stands on

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof(b));
  return b;
}

edict* FindClass(const char* name) {
  for (int i = 1; i < sv.num_edicts; ++i) {
    edict* e = EDICT_NUM(i);
    if (!e->free && e->v.class_name && std::strcmp(PR_GetString(e->v.class_name), name) == 0) return e;
  }
  return nullptr;
}

// One frame with this move: yaw in degrees (an angle byte), forward speed.
void Move(float yaw, int forward) {
  byte data[32];
  sizebuf b{0, 0, data, sizeof(data), 0};
  MSG_WriteByte(&b, CLC_MOVE);
  MSG_WriteFloat(&b, static_cast<float>(sv.time));
  MSG_WriteAngle(&b, 0);
  MSG_WriteAngle(&b, yaw);
  MSG_WriteAngle(&b, 0);
  MSG_WriteShort(&b, forward);
  MSG_WriteShort(&b, 0);
  MSG_WriteShort(&b, 0);
  MSG_WriteByte(&b, 0);
  MSG_WriteByte(&b, 0);
  ASSERT_EQ(NET_SendUnreliable(test_client_socket, &b), 1);
  TestServer_Frame(0.1);
}

// Moves until `done` holds; false when it has not after `frames` frames.
bool MoveUntil(float yaw, int forward, int frames, const std::function<bool()>& done) {
  for (int i = 0; i < frames; ++i) {
    if (done()) return true;
    Move(yaw, forward);
  }
  return done();
}

}  // namespace

TEST(ScriptedWalk, CrossesTheSampleLevelToTheBit) {
  TestServer_StartEngine();
  SpawnServer("start");
  TestServer_SignOn();
  edict* player = EDICT_NUM(1);
  edict* platform = FindClass(KIT_PLATFORM_CLASS);
  edict* monster = FindClass(KIT_SAMPLE_MONSTER_CLASS);
  ASSERT_NE(platform, nullptr);
  ASSERT_NE(monster, nullptr);
  const vector3 monster_start = monster->v.origin;
  const vector3& at = player->v.origin;

  // East through the door (it rises when touched) into room B and up its three
  // steps of 16 onto the high part.
  ASSERT_TRUE(MoveUntil(0, 320, 200, [&] { return at.x >= 1125; })) << at.x << " " << at.z;
  EXPECT_FLOAT_EQ(at.z, 64 + STAND);
  EXPECT_GT(FindClass(KIT_DOOR_CLASS)->v.origin.z, 56.0f);  // the door rose out of the way
  // The monster walked along its ledge toward the player, and stayed on it.
  EXPECT_NE(monster->v.origin.x, monster_start.x);
  EXPECT_FLOAT_EQ(monster->v.origin.z, 96 + STAND);

  // On into the teleporter, which puts the player in the courtyard.
  ASSERT_TRUE(MoveUntil(0, 320, 30, [&] { return at.y > 1000; })) << at.x << " " << at.y;
  ASSERT_TRUE(MoveUntil(0, 0, 20, [&] { return (SaturateToInt(player->v.flags) & FL_ONGROUND) != 0; }));
  EXPECT_FLOAT_EQ(at.z, 64 + STAND);

  // East along the courtyard's north side, north of the pool, to the platform's
  // column; stop there.
  ASSERT_TRUE(MoveUntil(0, 320, 60, [&] { return at.x >= 1460; })) << at.x;
  MoveUntil(0, 0, 30, [&] { return player->v.velocity.x == 0; });
  EXPECT_EQ(player->v.velocity.x, 0.0f);

  // Wait for the platform to come down and start waiting, then walk south onto it.
  ASSERT_TRUE(MoveUntil(270, 0, 100, [&] {
    return platform->v.origin.z == 0 && platform->v.velocity.z == 0 &&
           platform->v.next_think - platform->v.local_time > KIT_PLATFORM_WAIT - 0.15f;
  }));
  ASSERT_TRUE(MoveUntil(270, 320, 30, [&] { return at.y <= 1100; })) << at.y;
  MoveUntil(270, 0, 30, [&] { return player->v.velocity.y == 0; });
  EXPECT_FLOAT_EQ(at.z, 72 + STAND);  // on the slab
  EXPECT_EQ(player->v.ground_entity, EDICT_TO_PROG(platform));

  // Ride it up by its height.
  ASSERT_TRUE(MoveUntil(270, 0, 60, [&] {
    return at.z >= 72 + 128 + STAND - 0.5f && platform->v.velocity.z == 0;
  })) << at.z;
  EXPECT_EQ(player->v.ground_entity, EDICT_TO_PROG(platform));

  // And east off it onto the high ledge.
  ASSERT_TRUE(MoveUntil(0, 320, 30, [&] { return at.x >= 1600; })) << at.x;
  MoveUntil(0, 0, 30, [&] { return player->v.velocity.x == 0; });
  EXPECT_FLOAT_EQ(at.z, 192 + STAND);
  EXPECT_TRUE(SaturateToInt(player->v.flags) & FL_ONGROUND);
  EXPECT_EQ(player->v.ground_entity, 0);

  // The same bits on every build.
  const uint32_t expected[3] = {0x44CDFF00, 0x44836E98, 0x43580800};  // 1647.9375, 1051.4561, 216.03125
  EXPECT_EQ(Bits(at.x), expected[0]) << std::hexfloat << at.x;
  EXPECT_EQ(Bits(at.y), expected[1]) << std::hexfloat << at.y;
  EXPECT_EQ(Bits(at.z), expected[2]) << std::hexfloat << at.z;
}
