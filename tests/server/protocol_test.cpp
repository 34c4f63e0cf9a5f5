// The bytes the server writes: entity updates measured against the baseline, the
// client data, sounds and particles, as one table of golden messages.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/args.h"
#include "core/msg.h"
#include "server/edict.h"
#include "server/server.h"
#include "server/world.h"
#include "tests/support/fatal.h"
#include "tests/support/vm_support.h"
#include "tools/kit/progs_assembler.h"

namespace {

// Each golden case calls this first, so edicts, the datagram and the game flag start over.
// Precache slot 1 holds misc/hum.wav, which makes 1 the sound number in the expected bytes, and
// com_standard_game = 1 selects the standard client data unless a case clears it.
void Start() {
  kit_program p;
  TestVM_Start(p.Build());
  TestVM_SpawnEdicts();
  sv.datagram.data = sv.datagram_buffer;
  sv.datagram.capacity = sizeof(sv.datagram_buffer);
  sv.sound_precache[0] = "";
  sv.sound_precache[1] = "misc/hum.wav";
  com_standard_game = 1;
}

// An edict of that number in use, with its baseline at the origin.
edict* Entity(int number) {
  // Raises num_edicts so the number counts as in use. For example, Entity(300) with fewer edicts
  // sets num_edicts to 301.
  if (sv.num_edicts <= number) sv.num_edicts = number + 1;
  edict* e = EDICT_NUM(number);
  e->free = 0;
  return e;
}

std::vector<unsigned char> Bytes(const sizebuf& b) { return {b.data, b.data + b.length}; }

// The storage is static and shared by every call, so each write starts at length 0 and is copied
// out before the next call reuses it.
std::vector<unsigned char> Written(const std::function<void(sizebuf*)>& write) {
  static byte data[MAX_DATAGRAM];
  sizebuf b{};
  b.data = data;
  b.capacity = sizeof(data);
  write(&b);
  return Bytes(b);
}

// A player standing still on dry ground: health 100, weapon 1, items 1.
edict* StandingPlayer() {
  edict* player = Entity(1);
  player->v.view_offset = {0, 0, DEFAULT_VIEWHEIGHT};
  player->v.flags = FL_ONGROUND;
  player->v.health = 100;
  player->v.items = 1;
  player->v.weapon = 1;
  return player;
}

}  // namespace

// Each case returns its bytes from a lambda, so its setup runs only after Start and compares the
// whole message at once.
TEST(Protocol, GoldenMessages) {
  const struct {
    const char* what;
    std::function<std::vector<unsigned char>()> write;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"edict 300 with only its yaw changed",
       [] {
         // The number 300 is written low byte first, as 0x2C 0x01, after the two bit bytes.
         edict* e = Entity(300);
         e->v.angles.y = 10;  // (int)10 * 256 / 360 = 7
         return Written([&](sizebuf* b) { SV_WriteEntityUpdate(e, 300, b); });
       },
       {0x91, 0x40, 0x2C, 0x01, 0x07}},
      {"an origin change of exactly 0.1 is not sent",
       [] {
         edict* e = Entity(5);
         // Moves of exactly 0.1 leave only the bit byte and the number.
         e->v.origin = {0.1f, -0.1f, 0};
         return Written([&](sizebuf* b) { SV_WriteEntityUpdate(e, 5, b); });
       },
       {0x80, 0x05}},
      {"an origin change above 0.1 is",
       [] {
         edict* e = Entity(5);
         // Coordinates go as two bytes at eight units per unit, so 0.2 * 8 = 1.6 is sent as 1, 0.
         e->v.origin = {0, 0.2f, 0};
         return Written([&](sizebuf* b) { SV_WriteEntityUpdate(e, 5, b); });
       },
       {0x84, 0x05, 0x01, 0x00}},
      {"stepping monster, new frame and model",
       [] {
         edict* e = Entity(7);
         // Per the expected bytes, the step move type adds a bit to the first byte; frame 3 and
         // model 2 follow the number 7.
         e->v.move_type = MOVETYPE_STEP;
         e->v.frame = 3;
         e->v.model_index = 2;
         return Written([&](sizebuf* b) { SV_WriteEntityUpdate(e, 7, b); });
       },
       {0xE1, 0x04, 0x07, 0x02, 0x03}},
      {"a player standing still sends its bits",
       [] {
         edict* player = StandingPlayer();
         return Written([&](sizebuf* b) { SV_WriteClientData(player, b); });
       },
       {svc_clientdata, 0x00, 0x46, 1, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 1}},
      {"the expansion game's weapon byte is written even with no bit set",
       [] {
         com_standard_game = 0;
         edict* player = StandingPlayer();
         // With weapon 0 the byte is still present, as 0.
         player->v.weapon = 0;
         return Written([&](sizebuf* b) { SV_WriteClientData(player, b); });
       },
       {svc_clientdata, 0x00, 0x46, 1, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}},
      {"and with a bit, its number",
       [] {
         com_standard_game = 0;
         edict* player = StandingPlayer();
         // Weapon 8 is bit 3, and 3 is the byte written.
         player->v.weapon = 8;
         return Written([&](sizebuf* b) { SV_WriteClientData(player, b); });
       },
       {svc_clientdata, 0x00, 0x46, 1, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 3}},
      {"a sound at volume 255 and attenuation 1 has neither optional byte",
       [] {
         edict* e = Entity(2);
         e->v.origin = {8, 16, 0};
         e->v.mins = {-8, -8, 0};
         e->v.maxs = {8, 8, 8};
         // The second byte 0x13 is entity 2 shifted left by 3 with channel 3. The position is the
         // box centre (8, 16, 4), times 8: 0x40, 0x80, 0x20.
         SV_StartSound(e, 3, "misc/hum.wav", 255, 1.0f);
         return Bytes(sv.datagram);
       },
       {svc_sound, 0, 0x13, 0x00, 1, 0x40, 0x00, 0x80, 0x00, 0x20, 0x00}},
      {"other volumes and attenuations are sent",
       [] {
         edict* e = Entity(2);
         // Volume 128 and attenuation 4 each add a byte. Channel 0 of entity 2 gives 0x10.
         SV_StartSound(e, 0, "misc/hum.wav", 128, 4.0f);
         return Bytes(sv.datagram);
       },
       {svc_sound, 3, 128, 255, 0x10, 0x00, 1, 0, 0, 0, 0, 0, 0}},
      {"particle directions are clamped to a char",
       [] {
         // Directions are scaled by 16 and clamped: 160 becomes 127, -160 becomes -128 (0x80), and
         // 0.5 becomes 8. The last two arguments are written in reverse order, as 20 then 73.
         SV_StartParticle({1, 2, 3}, {10, -10, 0.5f}, 73, 20);
         return Bytes(sv.datagram);
       },
       {svc_particle, 8, 0, 16, 0, 24, 0, 127, 0x80, 8, 20, 73}},
  };
  for (const auto& c : cases) {
    Start();
    EXPECT_EQ(c.write(), c.bytes) << c.what;
  }
}

TEST(Protocol, FullEntityUpdateFitsTheReservedRoom) {
  Start();
  edict* e = Entity(400);
  e->v.origin = {1, 2, 3};
  e->v.angles = {10, 20, 30};
  e->v.model_index = 1;
  e->v.frame = 1;
  e->v.colormap = 1;
  e->v.skin = 1;
  e->v.effects = 1;
  const std::vector<unsigned char> bytes = Written([&](sizebuf* b) { SV_WriteEntityUpdate(e, 400, b); });
  // With every field changed, the update fills exactly the room reserved for one entity.
  EXPECT_EQ(static_cast<int>(bytes.size()), MAX_ENTITY_UPDATE);
}

TEST(Protocol, SoundChecks) {
  Start();
  edict* e = Entity(2);
  // Volume, attenuation and channel each have an upper bound; each of these values lies just
  // beyond it.
  EXPECT_SYS_ERROR(SV_StartSound(e, 0, "misc/hum.wav", 256, 1), "SV_StartSound: volume = 256");
  EXPECT_SYS_ERROR(SV_StartSound(e, 0, "misc/hum.wav", 255, 4.5f), "SV_StartSound: attenuation = 4.500000");
  EXPECT_SYS_ERROR(SV_StartSound(e, 8, "misc/hum.wav", 255, 1), "SV_StartSound: channel = 8");
  testing::internal::CaptureStdout();
  // An unknown sound only prints, and the datagram stays empty.
  SV_StartSound(e, 0, "misc/none.wav", 255, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SV_StartSound: misc/none.wav not precacheed\n");
  EXPECT_EQ(sv.datagram.length, 0);
  // A full datagram drops sounds and particles without a word.
  sv.datagram.length = DATAGRAM_SOUND_LIMIT + 1;
  // Past DATAGRAM_SOUND_LIMIT, both calls return without writing, so the length is unchanged.
  SV_StartSound(e, 0, "misc/hum.wav", 255, 1);
  SV_StartParticle({0, 0, 0}, {0, 0, 0}, 1, 1);
  EXPECT_EQ(sv.datagram.length, DATAGRAM_SOUND_LIMIT + 1);
}
