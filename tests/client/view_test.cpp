// View effects: the bob's range and its phase for any rise and period, roll by
// sideways speed and for a dead player, the damage message's flash and kick, stair
// smoothing, pitch drift in both directions, the intermission camera's sway, the
// powerup tints' precedence, the palette blend with its gamma table and "v_cshift"
// bounds, and the crosshair kept inside the view.
#include "client/view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "core/sizebuf.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/model.h"
#include "render/renderer.h"
#include "tests/support/commands_support.h"
#include "tests/support/display_support.h"
#include "tests/support/memory_support.h"

namespace {

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestCommands_Start();
    View_Initialize();
    cl.stats[STAT_HEALTH] = 100;
    cl.view_entity = 1;
  }

  void Run(const char* line) {
    Cbuf_AddText(line);
    Cbuf_ExecuteBuffered();
  }
};

TEST_F(ViewTest, BobStaysWithinItsRangeAndIsZeroStandingStill) {
  for (float speed : {0.0f, 100.0f, 320.0f, 1000.0f, 100000.0f}) {
    for (int step = 0; step < 200; step++) {
      cl.time = step * 0.013;
      cl.velocity[0] = speed;
      cl.velocity[1] = -speed / 2;
      const float bob = View_CalculateBob();
      ASSERT_GE(bob, VIEW_BOB_MIN) << speed << " at " << cl.time;
      ASSERT_LE(bob, VIEW_BOB_MAX) << speed << " at " << cl.time;
      if (speed == 0) {
        ASSERT_EQ(bob, 0.0f);
      }
    }
  }
}

TEST_F(ViewTest, BobFollowsItsCycleForAnyRiseAndIsNoneWithoutAPeriod) {
  // At 100 units a second the bob is 2 x (0.3 + 0.7 x sin(phase)), the phase in
  // turns of pi: rising over the first "cl_bobup" of the period, falling after it.
  struct bob_case {
    const char* cycle;
    const char* up;
    double time;
    double phase;  // x pi; a negative one: no bob at all
  };
  const bob_case cases[] = {
      {"0.6", "0.5", 0.15, 0.5},        // a quarter of the period: the top
      {"0.6", "0.5", 0.45, 1.5},        // three quarters: the bottom
      {"0.6", "1", 12.34, 0.34 / 0.6},  // all of it rising: still a bob
      {"0.6", "1", 1e10, 1},            // past the counter's range: the cycle is not below 1
      {"-1", "0", 12.34, 0},            // a negative period: the cycle is below 0
      {"0.6", "2", 0.15, 0.125},        // longer than the period: rising throughout
      {"0", "0.5", 12.34, -1},          // no period: no cycle to follow
  };
  cl.velocity[0] = 100;
  for (const bob_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cycle << " " << c.up << " at " << c.time);
    Cvar_Set("cl_bobcycle", c.cycle);
    Cvar_Set("cl_bobup", c.up);
    cl.time = c.time;
    const double expected = c.phase < 0 ? 0 : 2 * (0.3 + 0.7 * std::sin(c.phase * 3.14159265358979));
    EXPECT_NEAR(View_CalculateBob(), expected, 1e-3);
  }
}

TEST_F(ViewTest, RollFollowsSidewaysSpeedUpToItsMaximum) {
  struct roll_case {
    float side_speed;  // along the right vector of yaw 0 (which points to -y)
    float roll;
  };
  const roll_case cases[] = {{0, 0}, {100, 1}, {-100, -1}, {200, 2}, {5000, 2}, {-5000, -2}};
  for (const roll_case& c : cases) {
    const vector3 angles{0, 0, 0};
    const vector3 velocity{0, -c.side_speed, 0};
    EXPECT_NEAR(View_CalculateRoll(angles, velocity), c.roll, 1e-5) << c.side_speed;
  }
}

TEST_F(ViewTest, ADeadPlayerLiesOnItsSide) {
  cl.velocity[1] = 150;
  view_damage_time = 0.3f;
  view_damage_roll = 20;
  for (int health : {0, -40}) {
    cl.stats[STAT_HEALTH] = health;
    r_view.angles = {10, 20, 5};
    View_CalculateViewRoll();
    EXPECT_EQ(r_view.angles[ROLL], VIEW_DEAD_ROLL);
  }
}

// The damage message's body: armour, blood, then the source point.
void PutDamage(int armour, int blood, const vector3& from) {
  static byte data[64];
  network_message.data = data;
  network_message.capacity = sizeof(data);
  SZ_Clear(&network_message);
  MSG_WriteByte(&network_message, armour);
  MSG_WriteByte(&network_message, blood);
  for (int i = 0; i < 3; i++) MSG_WriteCoordinate(&network_message, from[i]);
  MSG_StartReading();
}

TEST_F(ViewTest, DamageFlashesKicksAndShowsPain) {
  struct damage_case {
    int armour, blood;
    int percent;
    int colour[3];
  };
  const damage_case cases[] = {
      {0, 0, 30, {255, 0, 0}},  // nothing still counts 10
      {0, 40, 60, {255, 0, 0}},       {10, 30, 60, {220, 50, 50}},
      {60, 20, 120, {200, 100, 100}}, {200, 200, 150, {220, 50, 50}},  // at most 150
  };
  cl.time = 5;
  for (const damage_case& c : cases) {
    SCOPED_TRACE(c.blood);
    cl.colour_shifts[CSHIFT_DAMAGE].percent = 0;
    PutDamage(c.armour, c.blood, {100, 0, 0});  // straight ahead of the entity at the origin
    View_ParseDamage();
    const colour_shift& shift = cl.colour_shifts[CSHIFT_DAMAGE];
    EXPECT_EQ(shift.percent, c.percent);
    EXPECT_EQ(std::vector<int>(shift.destination, shift.destination + 3),
              std::vector<int>(c.colour, c.colour + 3));
    EXPECT_FLOAT_EQ(cl.face_pain_end, 5.2f);
    EXPECT_FLOAT_EQ(view_damage_time, 0.5f);
    const float count = std::fmax(10.0f, c.armour * 0.5f + c.blood * 0.5f);
    EXPECT_NEAR(view_damage_pitch, count * 0.6f, 1e-3);  // all forward
    EXPECT_NEAR(view_damage_roll, 0, 1e-3);
  }
  // A second hit adds to the flash.
  PutDamage(0, 0, {0, 0, 0});
  cl.colour_shifts[CSHIFT_DAMAGE].percent = 100;
  View_ParseDamage();
  EXPECT_EQ(cl.colour_shifts[CSHIFT_DAMAGE].percent, 130);
}

TEST_F(ViewTest, StairsRaiseTheEyeAtEightyUnitsASecondAndNeverLagMoreThanTwelve) {
  render_entity& e = client_entities[1];
  cl.on_ground = 1;
  cl.view_height = 22;
  e.origin[2] = 0;
  View_CalculateView();  // standing: the eye follows at once
  EXPECT_EQ(view_old_z, 0);

  // A 16-unit step, then frames of 0.05 s: 4 units each, but never 12 below.
  e.origin[2] = 16;
  const float expected[] = {4, 8, 12, 16, 16};
  for (int frame = 0; frame < 5; frame++) {
    cl.old_time = cl.time;
    cl.time += 0.05;
    View_CalculateView();
    EXPECT_NEAR(view_old_z, expected[frame], 1e-4) << frame;
    EXPECT_NEAR(r_view.origin.z, view_old_z + cl.view_height + VIEW_EYE_NUDGE, 1e-3) << frame;
  }

  // A 40-unit rise: the eye jumps to 12 below at once, then climbs.
  e.origin[2] = 56;
  cl.old_time = cl.time;
  cl.time += 0.05;
  View_CalculateView();
  EXPECT_NEAR(view_old_z, 44, 1e-4);

  // In the air the eye follows the entity exactly.
  cl.on_ground = 0;
  View_CalculateView();
  EXPECT_EQ(view_old_z, 56);
}

TEST_F(ViewTest, PitchDriftsTowardsTheIdealPitchAndStopsOnIt) {
  struct drift_case {
    float ideal, pitch;
    float pitch_after, speed_after;
  };
  // A speed of 50 and a frame of 0.1 s: a step of 5; the speed grows by 50 ("v_centerspeed"
  // 500 x 0.1) while the pitch is still short of its target.
  const drift_case cases[] = {
      {10, 0, 5, 100}, {-10, 0, -5, 100}, {3, 0, 3, 0}, {-3, 0, -3, 0}, {-20, 30, 25, 100}, {4, 4, 4, 0},
  };
  host_globals.frame_time = 0.1;
  cl.on_ground = 1;
  for (const drift_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pitch << " to " << c.ideal);
    cl.drift_stopped = 0;
    cl.pitch_speed = 50;
    cl.ideal_pitch = c.ideal;
    cl.view_angles[PITCH] = c.pitch;
    View_DriftPitch();
    EXPECT_FLOAT_EQ(cl.view_angles[PITCH], c.pitch_after);
    EXPECT_FLOAT_EQ(cl.pitch_speed, c.speed_after);
  }
}

TEST_F(ViewTest, TheIntermissionCameraAlwaysSways) {
  render_entity& e = client_entities[1];
  e.origin[0] = 100;
  e.origin[1] = 200;
  e.origin[2] = 300;
  e.angles[PITCH] = 10;
  e.angles[YAW] = 20;
  e.angles[ROLL] = 0;
  static model weapon{};
  cl.view_model.model = &weapon;  // the intermission takes it away
  cl.time = 1;
  View_CalculateIntermissionView();
  EXPECT_EQ(r_view.origin.x, 100);
  EXPECT_EQ(r_view.origin.z, 300);
  // "v_idlescale" 0 still sways at a scale of 1, and stays 0.
  EXPECT_NEAR(r_view.angles[PITCH], 10 + std::sin(1.0) * 0.3, 1e-5);
  EXPECT_NEAR(r_view.angles[YAW], 20 + std::sin(2.0) * 0.3, 1e-5);
  EXPECT_NEAR(r_view.angles[ROLL], std::sin(0.5) * 0.1, 1e-5);
  EXPECT_EQ(cl.view_model.model, nullptr);
  EXPECT_EQ(Cvar_GetValue("v_idlescale"), 0);
  EXPECT_EQ(v_idlescale.value, 0);
}

TEST_F(ViewTest, PowerupsTintInTheirOrderOfPrecedence) {
  constexpr int32_t QUAD = 0x400000, SUIT = 0x200000, RING = 0x80000, PENTAGRAM = 0x100000;
  struct tint_case {
    int32_t items;
    colour_shift shift;
  };
  const tint_case cases[] = {
      {QUAD | SUIT | RING | PENTAGRAM | 1, {{0, 0, 255}, 30}},
      {SUIT | RING | PENTAGRAM, {{0, 255, 0}, 20}},
      {RING | PENTAGRAM, {{100, 100, 100}, 100}},
      {PENTAGRAM, {{255, 255, 0}, 30}},
      {QUAD | PENTAGRAM, {{0, 0, 255}, 30}},
      {SUIT | PENTAGRAM, {{0, 255, 0}, 20}},
      {RING, {{100, 100, 100}, 100}},
  };
  for (const tint_case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.items);
    cl.items = c.items;
    View_CalculatePowerupColour();
    const colour_shift& slot = cl.colour_shifts[CSHIFT_POWERUP];
    EXPECT_EQ(std::vector<int>(slot.destination, slot.destination + 3),
              std::vector<int>(c.shift.destination, c.shift.destination + 3));
    EXPECT_EQ(slot.percent, c.shift.percent);
  }
  cl.items = 0xFF;  // weapons only: no tint
  View_CalculatePowerupColour();
  EXPECT_EQ(cl.colour_shifts[CSHIFT_POWERUP].percent, 0);
}

class PaletteTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    for (int i = 0; i < 256; i++)
      for (int c = 0; c < 3; c++) palette[3 * i + c] = static_cast<byte>((i * (c + 1) * 37) & 255);
    host_globals.base_palette = palette;
    host_globals.frame_time = 0.1;
  }

  int Shown(int entry, int component) { return vid_state.palette[3 * entry + component]; }

  byte palette[VID_PALETTE_SIZE];
};

TEST_F(PaletteTest, GammaOnePassesThePaletteAndAChangeRebuildsOnce) {
  vid.recalc_view = 0;
  View_UpdatePalette();  // the first call always builds the table
  EXPECT_EQ(vid.recalc_view, 1);
  for (int i = 0; i < VID_PALETTE_SIZE; i++) ASSERT_EQ(vid_state.palette[i], palette[i]) << i;

  vid.recalc_view = 0;
  Run("gamma 0.5\n");
  View_UpdatePalette();
  EXPECT_EQ(vid.recalc_view, 1);
  for (int i = 0; i < 256; i++) {
    const int expected = static_cast<int>(255 * std::pow((i + 0.5) / 255.5, 0.5) + 0.5);
    ASSERT_EQ(view_gamma_table[i], expected) << i;
  }
  EXPECT_EQ(view_gamma_table[0], 11);
  EXPECT_EQ(view_gamma_table[255], 255);
  EXPECT_EQ(Shown(7, 1), view_gamma_table[palette[22]]);

  vid.recalc_view = 0;
  View_UpdatePalette();
  EXPECT_EQ(vid.recalc_view, 0);
}

TEST_F(PaletteTest, ShiftsBlendInSlotOrderAndFlashesFade) {
  View_UpdatePalette();
  cl.colour_shifts[CSHIFT_CONTENTS] = {{130, 80, 50}, 128};
  cl.colour_shifts[CSHIFT_BONUS] = {{215, 186, 69}, 50};
  View_UpdatePalette();
  for (int entry : {0, 1, 100, 255}) {
    for (int c = 0; c < 3; c++) {
      int v = palette[3 * entry + c];
      v += (128 * (cl.colour_shifts[CSHIFT_CONTENTS].destination[c] - v)) >> 8;
      v += (40 * ((c == 0 ? 215 : c == 1 ? 186 : 69) - v)) >> 8;  // already faded this frame
      EXPECT_EQ(Shown(entry, c), v) << entry << "," << c;
    }
  }
  // The bonus flash fades by 100 points a second of host time: 0.1 s takes 10.
  EXPECT_EQ(cl.colour_shifts[CSHIFT_BONUS].percent, 40);
  for (int frame = 0; frame < 5; frame++) View_UpdatePalette();
  EXPECT_EQ(cl.colour_shifts[CSHIFT_BONUS].percent, 0);
}

TEST_F(PaletteTest, ContentsShiftCommandIsBoundedAndClearedWithoutArguments) {
  Run("v_cshift 255 0 0 128\n");
  View_SetContentsColour(-1);
  EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].percent, 128);
  EXPECT_EQ(cl.colour_shifts[CSHIFT_CONTENTS].destination[0], 255);

  // Values beyond the colour range would index past the gamma table.
  Run("v_cshift 99999 -7 300 -2000000000\n");
  EXPECT_EQ(contents_shift_empty.destination[0], 255);
  EXPECT_EQ(contents_shift_empty.destination[1], 0);
  EXPECT_EQ(contents_shift_empty.destination[2], 255);
  EXPECT_EQ(contents_shift_empty.percent, 0);
  Run("v_cshift 0 300 -5 99999\n");
  EXPECT_EQ(contents_shift_empty.percent, CSHIFT_FULL);
  View_SetContentsColour(-2);
  View_UpdatePalette();
  for (int entry = 0; entry < 256; entry++) {
    ASSERT_EQ(Shown(entry, 0), 0);
    ASSERT_EQ(Shown(entry, 1), 255);
    ASSERT_EQ(Shown(entry, 2), 0);
  }

  Run("v_cshift\n");
  EXPECT_EQ(contents_shift_empty.percent, 0);
  EXPECT_EQ(contents_shift_empty.destination[1], 0);
}

TEST(ViewContents, EachContentsTakesItsTint) {
  struct contents_case {
    int contents;
    const colour_shift* shift;
  };
  const contents_case cases[] = {{-1, &contents_shift_empty}, {-2, &contents_shift_empty},
                                 {-3, &contents_shift_water}, {-4, &contents_shift_slime},
                                 {-5, &contents_shift_lava},  {-6, &contents_shift_water}};
  for (const contents_case& c : cases) {
    View_SetContentsColour(c.contents);
    EXPECT_EQ(std::memcmp(&cl.colour_shifts[CSHIFT_CONTENTS], c.shift, sizeof(colour_shift)), 0)
        << c.contents;
  }
}

TEST(ViewCrosshair, StaysInsideTheViewWhateverTheOffsets) {
  TestDraw_Start();
  TestCommands_Init();
  View_Initialize();
  screen_view_rectangle = {100, 20, 400, 200, nullptr};
  struct cross_case {
    const char* x;
    const char* y;
    int left, top;  // where the glyph's cell lands
  };
  const cross_case cases[] = {
      {"0", "0", 300, 120},          {"12", "-4", 312, 116},          {"100000", "100000", 492, 212},
      {"-99999", "99999", 100, 212}, {"-100000", "-100000", 100, 20},
  };
  for (const cross_case& c : cases) {
    SCOPED_TRACE(c.x);
    Cvar_Set("cl_crossx", c.x);
    Cvar_Set("cl_crossy", c.y);
    TestDraw_FillFrame(0);
    View_DrawCrosshair();
    int drawn = 0;
    for (int y = 0; y < vid.height; y++)
      for (int x = 0; x < VID_WIDTH; x++) {
        if (!TestDraw_Pixel(x, y)) continue;
        drawn++;
        ASSERT_GE(x, c.left);
        ASSERT_LT(x, c.left + 8);
        ASSERT_GE(y, c.top);
        ASSERT_LT(y, c.top + 8);
      }
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace
