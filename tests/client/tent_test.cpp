// Temporary entities and beams: segment counts and placement, orientation of
// vertical beams, replacement of an entity's beam, the player's own beam, and the
// light of an explosion.
#include "client/client_tent.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/client.h"
#include "client/client_main.h"
#include "core/msg.h"
#include "render/particles.h"
#include "server/protocol.h"
#include "tests/support/client_support.h"

namespace {

class ClientTempEntities : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    StartClient();
    // No particle pool until a case sets one up: an earlier case's pool lay in the
    // memory block StartClient replaced.
    particle_pool = nullptr;
    particle_count = 0;
    R_ResetParticles();
    // Beams read at time 10 have all ended by 10.5, which the full-table test relies on.
    cl.time = 10;
    // Segments are checked against this model pointer.
    bolt = TestClient_Model("progs/bolt.mdl");
  }
  // A beam message body read as CL_ParseTEnt reads it after the type.
  void ReadBeam(int entity, vector3 start, vector3 end) {
    // The entity number and both ends are encoded by the server message builder and copied into
    // network_message. MSG_StartReading then starts reading from its first byte.
    TestServerMessage message;
    message.Short(entity);
    message.Coordinate(start.x).Coordinate(start.y).Coordinate(start.z);
    message.Coordinate(end.x).Coordinate(end.y).Coordinate(end.z);
    std::memcpy(network_message.data, message.data, static_cast<size_t>(message.buffer.length));
    network_message.length = message.buffer.length;
    MSG_StartReading();
    CL_ReadBeam(bolt);
  }
  model* bolt = nullptr;
};

TEST_F(ClientTempEntities, BeamsAreLaidOutEvery30Units) {
  struct Case {
    float length;
    int segments;
  };
  // One segment per started 30 units: 0 gives none, 29 and 30 give 1, 31 gives 2, and 61 gives 3.
  // Each segment starts 30 units further along from the beam's start at x 10.
  const Case cases[] = {{0, 0}, {29, 1}, {30, 1}, {31, 2}, {61, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Reset per case so visible entity i is temp entity i. The temp entities themselves are
    // rebuilt by each CL_UpdateTempEntities call.
    client_visible_entity_count = 0;
    ReadBeam(3, {10, 20, 30}, {10 + c.length, 20, 30});
    CL_UpdateTempEntities();
    ASSERT_EQ(client_temp_entity_count, c.segments);
    ASSERT_EQ(client_visible_entity_count, c.segments);
    for (int i = 0; i < c.segments; i++) {
      EXPECT_FLOAT_EQ(client_temp_entities[i].origin[0], 10.0f + 30.0f * static_cast<float>(i));
      EXPECT_EQ(client_temp_entities[i].model, bolt);
      EXPECT_EQ(client_visible_entities[i], &client_temp_entities[i]);
    }
  }
}

TEST_F(ClientTempEntities, VerticalBeamsPointStraightUpOrDown) {
  ReadBeam(3, {0, 0, 0}, {0, 0, 40});
  ReadBeam(4, {0, 0, 0}, {0, 0, -40});
  ReadBeam(5, {0, 0, 0}, {-40, -40, 0});
  CL_UpdateTempEntities();
  // Each beam is 40 units long, which gives 2 segments, so the three beams start at indices 0, 2
  // and 4.
  ASSERT_EQ(client_temp_entity_count, 6);
  EXPECT_EQ(client_temp_entities[0].angles[0], 90);
  EXPECT_EQ(client_temp_entities[0].angles[1], 0);
  EXPECT_EQ(client_temp_entities[2].angles[0], 270);
  EXPECT_EQ(client_temp_entities[4].angles[0], 0);
  // The beam to (−40, −40, 0) lies flat with pitch 0. Its yaw of −135 degrees is kept in 0 to 360
  // as 225.
  EXPECT_EQ(client_temp_entities[4].angles[1], 360 - 135) << "negative yaw wraps";
}

TEST_F(ClientTempEntities, SecondBeamOfAnEntityReplacesTheFirst) {
  ReadBeam(7, {0, 0, 0}, {100, 0, 0});
  // The same entity's second beam reuses slot 0 with the new end, and slot 1 stays empty. Its 10
  // units give one segment.
  ReadBeam(7, {0, 0, 0}, {10, 0, 0});
  EXPECT_EQ(client_beams[0].end[0], 10);
  EXPECT_EQ(client_beams[1].model, nullptr);
  CL_UpdateTempEntities();
  EXPECT_EQ(client_temp_entity_count, 1);
}

TEST_F(ClientTempEntities, FullTableDropsTheNewBeamAndExpiredBeamsAreReused) {
  // Fills every slot with a distinct entity, so the next beam has no slot and no beam to replace.
  for (int i = 0; i < MAX_BEAMS; i++) ReadBeam(100 + i, {0, 0, 0}, {1, 0, 0});
  testing::internal::CaptureStdout();
  ReadBeam(200, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "beam list overflow!\n");
  cl.time = 10.5;  // every beam has ended
  // At 10.5 every earlier beam has ended, so the new beam takes slot 0.
  ReadBeam(201, {0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(client_beams[0].entity, 201);
  CL_UpdateTempEntities();
  EXPECT_EQ(client_temp_entity_count, 1) << "ended beams are not drawn";
}

TEST_F(ClientTempEntities, PlayersOwnBeamStartsAtThePlayer) {
  cl.view_entity = 1;
  // The view entity's beam starts at the entity's origin (x 50), not at the start in the message.
  // The 50 units to x 100 give two segments.
  client_entities[1].origin[0] = 50;
  ReadBeam(1, {0, 0, 0}, {100, 0, 0});
  CL_UpdateTempEntities();
  ASSERT_EQ(client_temp_entity_count, 2);
  EXPECT_EQ(client_temp_entities[0].origin[0], 50);
}

TEST_F(ClientTempEntities, RunningOutOfTemporaryEntitiesStopsTheFrame) {
  // 2100 units would give 70 segments; the count stops at MAX_TEMP_ENTITIES.
  ReadBeam(1, {0, 0, 0}, {30 * 70, 0, 0});
  CL_UpdateTempEntities();
  EXPECT_EQ(client_temp_entity_count, MAX_TEMP_ENTITIES);
  // With only two places left in the visible list, the update makes just two temp entities.
  client_visible_entity_count = MAX_VISIBLE_ENTITIES - 2;
  CL_UpdateTempEntities();
  EXPECT_EQ(client_temp_entity_count, 2);
}

TEST_F(ClientTempEntities, ExplosionsLightUpButBlobBlastsDoNot) {
  StartLevel(1);
  TestServerMessage message;
  message.Byte(svc_temp_entity).Byte(TE_BLOB_BLAST).Coordinate(1).Coordinate(2).Coordinate(3);
  message.Byte(svc_temp_entity)
      .Byte(TE_COLOUR_BLAST)
      .Coordinate(4)
      .Coordinate(5)
      .Coordinate(6)
      .Byte(32)
      .Byte(8);
  ASSERT_EQ(Parse(message), "");
  // Only the colour blast lights up: radius 350 at its position, decay 300, dying 0.5 s after
  // cl.time 10. Slot 1 stays empty, so the blob blast made no light.
  EXPECT_EQ(client_dynamic_lights[0].radius, 350);
  EXPECT_EQ(client_dynamic_lights[0].origin.x, 4);
  EXPECT_EQ(client_dynamic_lights[0].decay, 300);
  EXPECT_FLOAT_EQ(client_dynamic_lights[0].die_time, 10.5f);
  EXPECT_EQ(client_dynamic_lights[1].radius, 0);
  // The read position at the end shows the colour blast's two extra bytes were read.
  EXPECT_EQ(message_read_position, message.buffer.length) << "every field was read";
}

// A game without the beam models (the fixture has no game files but the first
// bolt's record): the beam is read and not drawn, and the message goes on.
TEST_F(ClientTempEntities, ABeamWhoseModelIsMissingIsSkipped) {
  StartLevel(1);
  for (int type : {TE_BOLT2_BEAM, TE_BOLT3_BEAM, TE_MODEL_BEAM}) {
    SCOPED_TRACE(type);
    TestServerMessage message;
    message.Byte(svc_temp_entity).Byte(type).Short(3);
    // The entity number and all six coordinates are written even though no model exists, so the
    // parser must read past them.
    for (int i = 0; i < 6; i++) message.Coordinate(static_cast<float>(10 * i));
    message.Byte(svc_print).String("after the beam\n");
    ASSERT_EQ(Parse(message), "");
    // The print after the beam is parsed, which shows the beam's fields were read in full.
    EXPECT_NE(printed.find("after the beam"), std::string::npos);
    for (const beam& b : client_beams) EXPECT_EQ(b.model, nullptr);
  }
}

// Counts particles by following the next links from particle_active_list.
int ActiveParticles() {
  int count = 0;
  for (const particle* p = particle_active_list; p; p = p->next) count++;
  return count;
}

// Each impact, splash and explosion starts its particles; the particle message
// starts its spray with the count it carries.
TEST_F(ClientTempEntities, EffectsStartTheirParticles) {
  StartLevel(1);
  // SetUp left no particle pool, so one is set up here before any effect starts particles.
  R_SetupParticles();
  R_ResetParticles();
  for (int type : {TE_SMALL_IMPACT, TE_LARGE_IMPACT, TE_SILENT_IMPACT, TE_BLAST, TE_BLOB_BLAST, TE_WIZARD_HIT,
                   TE_KNIGHT_HIT, TE_LAVA_SPLASH, TE_TELEPORT_SPLASH, TE_COLOUR_BLAST}) {
    // Reset before each type, so the count belongs to that effect alone.
    R_ResetParticles();
    TestServerMessage message;
    message.Byte(svc_temp_entity).Byte(type).Coordinate(1).Coordinate(2).Coordinate(3);
    if (type == TE_COLOUR_BLAST) message.Byte(32).Byte(8);
    ASSERT_EQ(Parse(message), "") << type;
    EXPECT_GT(ActiveParticles(), 0) << type;
  }
  R_ResetParticles();
  TestServerMessage message;
  // After the position come three direction bytes of zero and a count of 7; one particle is
  // expected per count.
  message.Byte(svc_particle)
      .Coordinate(1)
      .Coordinate(2)
      .Coordinate(3)
      .Byte(0)
      .Byte(0)
      .Byte(0)
      .Byte(7)
      .Byte(73);
  ASSERT_EQ(Parse(message), "");
  EXPECT_EQ(ActiveParticles(), 7);
  EXPECT_EQ(message_read_position, message.buffer.length) << "every field was read";
}

}  // namespace
