// View effects: the variables and commands, bob, roll, damage kick, pitch drift,
// idle sway, the eye and the weapon model of a normal frame and of the
// intermission, the crosshair, and the palette with its colour shifts and gamma.
#include "client/view.h"

#include <cmath>
#include <cstring>

#include "client/chase.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/screen.h"
#include "core/cmd.h"
#include "core/msg.h"
#include "core/text.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "render/draw.h"
#include "render/model_brush.h"
#include "render/renderer.h"

// Set by View_CalculateRoll on every call and left holding the axes of the angles it was last
// given.
vector3 effect_forward, effect_right, effect_up;
// Seconds of damage kick left. It starts at v_kicktime and falls by host frame time, so the kick
// shrinks in proportion to what remains.
float view_damage_time;
float view_damage_roll, view_damage_pitch;
// The eye's smoothed height while climbing steps. It trails the entity's z by at most
// VIEW_STAIR_LAG.
float view_old_z;
// Zero until the first View_CheckGamma, so the default gamma of 1 differs from it and the first
// check rebuilds the table.
float view_last_gamma;
// Maps each blended channel value 0-255 to its gamma-corrected value.
byte view_gamma_table[256];

// The empty tint has percent 0, so it tints nothing until "v_cshift" rewrites it. Solid contents
// share it too.
colour_shift contents_shift_empty{{130, 80, 50}, 0};
colour_shift contents_shift_water{{130, 80, 50}, 128};
colour_shift contents_shift_slime{{0, 25, 5}, 150};
colour_shift contents_shift_lava{{255, 80, 0}, 150};

console_variable lcd_x{"lcd_x", "0"};
console_variable lcd_yaw{"lcd_yaw", "0"};
console_variable v_centermove{"v_centermove", "0.15"};
console_variable v_centerspeed{"v_centerspeed", "500"};
console_variable v_iyaw_cycle{"v_iyaw_cycle", "2"};
console_variable v_iroll_cycle{"v_iroll_cycle", "0.5"};
console_variable v_ipitch_cycle{"v_ipitch_cycle", "1"};
console_variable v_iyaw_level{"v_iyaw_level", "0.3"};
console_variable v_iroll_level{"v_iroll_level", "0.1"};
console_variable v_ipitch_level{"v_ipitch_level", "0.3"};
console_variable v_idlescale{"v_idlescale", "0"};
console_variable crosshair{"crosshair", "0", 1};
console_variable cl_crossx{"cl_crossx", "0"};
console_variable cl_crossy{"cl_crossy", "0"};
console_variable gl_cshiftpercent{"gl_cshiftpercent", "100"};
console_variable scr_ofsx{"scr_ofsx", "0"};
console_variable scr_ofsy{"scr_ofsy", "0"};
console_variable scr_ofsz{"scr_ofsz", "0"};
console_variable cl_rollspeed{"cl_rollspeed", "200"};
console_variable cl_rollangle{"cl_rollangle", "2.0"};
console_variable cl_bob{"cl_bob", "0.02"};
console_variable cl_bobcycle{"cl_bobcycle", "0.6"};
console_variable cl_bobup{"cl_bobup", "0.5"};
console_variable v_kicktime{"v_kicktime", "0.5"};
console_variable v_kickroll{"v_kickroll", "0.6"};
console_variable v_kickpitch{"v_kickpitch", "0.6"};
console_variable v_gamma{"gamma", "1", 1};

// Registered in a loop. v_gamma is left out so that it is registered only after the identity gamma
// table is built.
static console_variable* const view_variables[] = {
    &lcd_x,          &lcd_yaw,      &v_centermove,     &v_centerspeed,  &v_iyaw_cycle, &v_iroll_cycle,
    &v_ipitch_cycle, &v_iyaw_level, &v_iroll_level,    &v_ipitch_level, &v_idlescale,  &crosshair,
    &cl_crossx,      &cl_crossy,    &gl_cshiftpercent, &scr_ofsx,       &scr_ofsy,     &scr_ofsz,
    &cl_rollspeed,   &cl_rollangle, &cl_bob,           &cl_bobcycle,    &cl_bobup,     &v_kicktime,
    &v_kickroll,     &v_kickpitch,
};

static constexpr double VIEW_PI = 3.14159265358979323846;

// Builds the identity gamma table before v_gamma exists, so the palette has a table before any
// gamma value is read.
void View_Initialize() {
  Cmd_AddCommand("v_cshift", View_CShift_f);
  Cmd_AddCommand("bf", View_BonusFlash_f);
  Cmd_AddCommand("centerview", View_StartPitchDrift);
  for (console_variable* variable : view_variables) Cvar_RegisterVariable(variable);
  View_BuildGammaTable(1.0f);
  Cvar_RegisterVariable(&v_gamma);
}

// ---------------------------------------------------------------------------
// Roll, bob and the angles of the eye

float View_NormalizeAngle(float angle) {
  // Moves the angle into the upper half-turn's negative side: 270 becomes -90 and 180 stays 180.
  angle = WrapAngle360(angle);
  if (angle > 180) angle -= 360;
  return angle;
}

// The roll grows linearly with sideways speed up to cl_rollspeed, then holds at cl_rollangle. With
// the defaults, a sideways speed of 100 gives 100 x 2 / 200 = 1 degree, and -300 gives -2. It also
// overwrites the shared effect vectors.
float View_CalculateRoll(const vector3& angles, const vector3& velocity) {
  AnglesToVectors(angles, effect_forward, effect_right, effect_up);
  float side = VectorDot(velocity, effect_right);
  const float sign = side < 0 ? -1.0f : 1.0f;
  side = std::fabs(side);
  const float roll =
      side < cl_rollspeed.value ? side * cl_rollangle.value / cl_rollspeed.value : cl_rollangle.value;
  return roll * sign;
}

float View_CalculateBob() {
  // A period of 0 has no cycle to follow.
  const double period = cl_bobcycle.value;
  const double rise = cl_bobup.value;
  if (period == 0) return 0;

  // SaturateToInt drops the fraction of whole periods. At time 1.0 with period 0.6, this leaves
  // 1.0 - 0.6 = 0.4.
  double cycle = cl.time - SaturateToInt(cl.time / period) * period;
  // Makes the phase a fraction of the period, so 0.4 / 0.6 = 0.667. The rising part maps 0..rise
  // onto 0..pi and the falling part maps rise..1 onto pi..2pi. With rise 0.5 the phase becomes pi
  // x 1.333, and its sine is negative.
  cycle /= period;
  // The cycle lies in 0..1, so a rise of 1 keeps to the rising branch and bobs. Only a
  // time past the counter's range (a cycle of 1 or more) or a negative period (a cycle
  // below 0) reaches a part of no length, which then takes no time.
  if (cycle < rise)
    cycle = rise != 0 ? VIEW_PI * cycle / rise : 0;
  else
    cycle = rise != 1 ? VIEW_PI + VIEW_PI * (cycle - rise) / (1.0 - rise) : VIEW_PI;

  // Only horizontal speed bobs, so falling or jumping adds nothing.
  const vector3 flat{cl.velocity[0], cl.velocity[1], 0};
  double bob = std::sqrt(static_cast<double>(flat.x * flat.x + flat.y * flat.y)) * cl_bob.value;
  // Thirty percent is a steady offset and seventy percent follows the sine. At speed 320 with
  // cl_bob 0.02 the base is 6.4, and at a sine of 1 that is clamped to VIEW_BOB_MAX, 4.
  bob = bob * 0.3 + bob * 0.7 * std::sin(cycle);
  if (bob > VIEW_BOB_MAX) bob = VIEW_BOB_MAX;
  if (bob < VIEW_BOB_MIN) bob = VIEW_BOB_MIN;
  return static_cast<float>(bob);
}

// One idle-sway term: scale x sin(time x cycle) x level, the sine in double.
static float View_Sway(const console_variable& cycle, const console_variable& level) {
  // The time and the sine are computed in double; only the result is narrowed.
  return static_cast<float>(v_idlescale.value * std::sin(cl.time * cycle.value) * level.value);
}

// Each axis uses its own cycle and level. Nothing sways while v_idlescale is 0.
void View_AddIdleSway() {
  r_view.angles[ROLL] += View_Sway(v_iroll_cycle, v_iroll_level);
  r_view.angles[PITCH] += View_Sway(v_ipitch_cycle, v_ipitch_level);
  r_view.angles[YAW] += View_Sway(v_iyaw_cycle, v_iyaw_level);
}

// Yaw and the negated pitch are copied from the eye, since model pitch runs opposite to view
// pitch. Then each sway term is subtracted. Roll keeps whatever the caller left in the weapon's
// angles.
void View_CalculateViewModelAngles() {
  render_entity& weapon = cl.view_model;
  weapon.angles[YAW] = r_view.angles[YAW];
  weapon.angles[PITCH] = -r_view.angles[PITCH];
  weapon.angles[ROLL] -= View_Sway(v_iroll_cycle, v_iroll_level);
  weapon.angles[PITCH] -= View_Sway(v_ipitch_cycle, v_ipitch_level);
  weapon.angles[YAW] -= View_Sway(v_iyaw_cycle, v_iyaw_level);
}

static const render_entity& View_Entity() { return client_entities[cl.view_entity]; }

static vector3 View_Vector(const float (&v)[3]) { return {v[0], v[1], v[2]}; }

void View_CalculateViewRoll() {
  const vector3 velocity = View_Vector(cl.velocity);
  r_view.angles[ROLL] += View_CalculateRoll(View_Vector(View_Entity().angles), velocity);

  if (view_damage_time > 0) {
    r_view.angles[ROLL] += view_damage_time / v_kicktime.value * view_damage_roll;
    r_view.angles[PITCH] += view_damage_time / v_kicktime.value * view_damage_pitch;
    view_damage_time -= static_cast<float>(host_globals.frame_time);
  }
  if (cl.stats[STAT_HEALTH] <= 0) r_view.angles[ROLL] = VIEW_DEAD_ROLL;
}

// Keeps the eye within 14 units of the entity horizontally and from 22 below to 30 above
// vertically. This bounds the scr_ofs offsets added before it.
void View_ClampViewOrigin() {
  const render_entity& e = View_Entity();
  for (int i = 0; i < 2; i++) {
    if (r_view.origin[i] < e.origin[i] - 14) r_view.origin[i] = e.origin[i] - 14;
    if (r_view.origin[i] > e.origin[i] + 14) r_view.origin[i] = e.origin[i] + 14;
  }
  if (r_view.origin.z < e.origin[2] - 22) r_view.origin.z = e.origin[2] - 22;
  if (r_view.origin.z > e.origin[2] + 30) r_view.origin.z = e.origin[2] + 30;
}

// ---------------------------------------------------------------------------
// Pitch drift: the view levels out again after the player walks forward a while.

void View_StartPitchDrift() {
  // A stop in the same frame wins over a start. A drift that is already running keeps the speed it
  // has built up.
  if (cl.drift_stop_time == cl.time) return;  // stopped in this very frame
  if (cl.drift_stopped || !cl.pitch_speed) {
    cl.pitch_speed = v_centerspeed.value;
    cl.drift_stopped = 0;
    cl.drift_move_time = 0;
  }
}

// Recording the time lets View_StartPitchDrift ignore a start request in the same frame.
void View_StopPitchDrift() {
  cl.drift_stop_time = cl.time;
  cl.drift_stopped = 1;
  cl.pitch_speed = 0;
}

// Drift happens only on the ground, outside noclip and demo playback; otherwise any drift in
// progress is cancelled.
void View_DriftPitch() {
  const float frame_time = static_cast<float>(host_globals.frame_time);
  if (host_globals.noclip || !cl.on_ground || cl_session.demo_playback) {
    cl.drift_move_time = 0;
    cl.pitch_speed = 0;
    return;
  }

  // While stopped, only full forward speed sustained for longer than v_centermove seconds restarts
  // the drift. Any slower frame resets the count.
  if (cl.drift_stopped) {
    if (std::fabs(cl.current_move.forward_move) < cl_forwardspeed.value)
      cl.drift_move_time = 0;
    else
      cl.drift_move_time += frame_time;
    if (cl.drift_move_time > v_centermove.value) View_StartPitchDrift();
    return;
  }

  const float delta = cl.ideal_pitch - cl.view_angles[PITCH];
  if (!delta) {
    cl.pitch_speed = 0;
    return;
  }

  // The pitch moves at the current speed, and the speed grows by v_centerspeed every second. At
  // speed 500 and a 0.02 s frame it moves 10 and the speed becomes 510. If only 4 remain, it moves
  // 4 and the speed drops to 0, which ends the drift at the ideal pitch.
  float move = frame_time * cl.pitch_speed;
  cl.pitch_speed += frame_time * v_centerspeed.value;
  if (delta > 0) {
    if (move > delta) {
      cl.pitch_speed = 0;
      move = delta;
    }
    cl.view_angles[PITCH] += move;
  } else {
    if (move > -delta) {
      cl.pitch_speed = 0;
      move = -delta;
    }
    cl.view_angles[PITCH] -= move;
  }
}

// ---------------------------------------------------------------------------
// The eye of a frame

void View_CalculateIntermissionView() {
  // The camera takes the entity's position and angles unchanged, and the weapon model is hidden.
  const render_entity& e = View_Entity();
  r_view.origin = View_Vector(e.origin);
  r_view.angles = View_Vector(e.angles);
  cl.view_model.model = nullptr;

  // The intermission camera always sways.
  const float scale = v_idlescale.value;
  // v_idlescale is forced to 1 for this call only and then restored, so the user setting is
  // untouched.
  v_idlescale.value = 1;
  View_AddIdleSway();
  v_idlescale.value = scale;
}

// The weapon's height correction at the view sizes that show its lower edge.
static float View_WeaponLift() {
  // Only these exact view sizes lift the weapon; every other size adds 0.
  const float size = scr_viewsize.value;
  if (size == 110) return 1;
  if (size == 100) return 2;
  if (size == 90) return 1;
  if (size == 80) return 0.5f;
  return 0;
}

void View_CalculateView() {
  // Drift runs first so the angles copied below already include this frame's pitch change.
  View_DriftPitch();

  render_entity& e = client_entities[cl.view_entity];
  e.angles[YAW] = cl.view_angles[YAW];
  e.angles[PITCH] = -cl.view_angles[PITCH];

  const float bob = View_CalculateBob();

  // Eye height, bob and the small nudge are added to the entity's origin.
  r_view.origin = View_Vector(e.origin);
  r_view.origin.z += cl.view_height + bob;
  r_view.origin.x += VIEW_EYE_NUDGE;
  r_view.origin.y += VIEW_EYE_NUDGE;
  r_view.origin.z += VIEW_EYE_NUDGE;

  // Order on the eye: view angles, then movement roll and damage kick, then sway. Punch is added
  // only later.
  r_view.angles = View_Vector(cl.view_angles);
  View_CalculateViewRoll();
  View_AddIdleSway();

  // Entity pitch runs the other way.
  const vector3 entity_angles{-e.angles[PITCH], e.angles[YAW], e.angles[ROLL]};
  vector3 forward, right, up;
  AnglesToVectors(entity_angles, forward, right, up);
  for (int i = 0; i < 3; i++)
    r_view.origin[i] += scr_ofsx.value * forward[i] + scr_ofsy.value * right[i] + scr_ofsz.value * up[i];
  // The clamp comes after the offsets, so scr_ofs cannot carry the eye outside the box.
  View_ClampViewOrigin();

  render_entity& weapon = cl.view_model;
  // The roll copied here survives, because View_CalculateViewModelAngles replaces only yaw and
  // pitch.
  for (int i = 0; i < 3; i++) weapon.angles[i] = cl.view_angles[i];
  View_CalculateViewModelAngles();
  for (int i = 0; i < 3; i++) weapon.origin[i] = e.origin[i];
  weapon.origin[2] += cl.view_height;
  // The weapon moves forward by 0.4 x bob and up by the full bob. A bob of 4 moves it 1.6 forward
  // and 4 up.
  for (int i = 0; i < 3; i++) weapon.origin[i] += forward[i] * bob * 0.4f;
  weapon.origin[2] += bob;
  weapon.origin[2] += View_WeaponLift();
  const int weapon_index = cl.stats[STAT_WEAPON];
  // A weapon stat outside the precache range hides the model instead of indexing past the array.
  weapon.model = weapon_index >= 0 && weapon_index < MAX_MODELS ? cl.model_precache[weapon_index] : nullptr;
  weapon.frame = cl.stats[STAT_WEAPONFRAME];
  weapon.colormap = vid.colour_map;

  // Punch is added after the weapon's angles are set, so only the eye is punched.
  for (int i = 0; i < 3; i++) r_view.angles[i] += cl.punch_angles[i];

  // Stairs: the eye climbs at a steady speed instead of jumping up the step.
  if (cl.on_ground && e.origin[2] - view_old_z > 0) {
    float step = static_cast<float>(cl.time - cl.old_time);
    if (step < 0) step = 0;
    view_old_z += step * VIEW_STAIR_SPEED;
    if (view_old_z > e.origin[2]) view_old_z = e.origin[2];
    if (e.origin[2] - view_old_z > VIEW_STAIR_LAG) view_old_z = e.origin[2] - VIEW_STAIR_LAG;
    r_view.origin.z += view_old_z - e.origin[2];
    weapon.origin[2] += view_old_z - e.origin[2];
  } else {
    view_old_z = e.origin[2];
  }

  // The chase camera runs last, after the first-person eye is complete.
  if (chase_active.value) Chase_UpdateView();
}

void View_DrawCrosshair() {
  const view_rectangle& rect = screen_view_rectangle;
  // Centre of the view plus the user offsets, saturated so a large offset cannot overflow the int.
  int x = SaturateToInt(rect.x + rect.width / 2 + static_cast<double>(cl_crossx.value));
  int y = SaturateToInt(rect.y + rect.height / 2 + static_cast<double>(cl_crossy.value));
  // Offsets move the mark inside the view, never out of the frame.
  const int right = rect.x + rect.width - 8, bottom = rect.y + rect.height - 8;
  if (x > right) x = right;
  if (x < rect.x) x = rect.x;
  if (y > bottom) y = bottom;
  if (y < rect.y) y = rect.y;
  // Skips drawing when the view rectangle itself does not leave room for the 8-pixel glyph on
  // screen.
  if (x < 0 || y < 0 || x + 8 > vid.width || y + 8 > vid.height) return;
  Draw_Glyph(x, y, '+');
}

// ---------------------------------------------------------------------------
// Damage, contents and powerups

void View_ParseDamage() {
  // The reads must stay in this order: armour byte, blood byte, then position.
  const int armour = MSG_ReadByte();
  const int blood = MSG_ReadByte();
  const vector3 from = CL_ReadPosition();

  // Armour 10 and blood 20 give 15. Anything under 10 is raised to 10, so every hit flashes and
  // kicks.
  float count = blood * 0.5f + armour * 0.5f;
  if (count < VIEW_DAMAGE_MIN_COUNT) count = VIEW_DAMAGE_MIN_COUNT;

  cl.face_pain_end = static_cast<float>(cl.time + 0.2);

  colour_shift& shift = cl.colour_shifts[CSHIFT_DAMAGE];
  // Each hit adds three points per count, so count 15 adds 45, capped at VIEW_DAMAGE_MAX_PERCENT.
  shift.percent = SaturateToInt(shift.percent + 3.0 * count);
  if (shift.percent < 0) shift.percent = 0;
  if (shift.percent > VIEW_DAMAGE_MAX_PERCENT) shift.percent = VIEW_DAMAGE_MAX_PERCENT;
  static const int32_t armour_colour[3] = {200, 100, 100};
  static const int32_t mixed_colour[3] = {220, 50, 50};
  static const int32_t blood_colour[3] = {255, 0, 0};
  // Armour taking more than the blood gives the armour colour. Some armour but not more gives the
  // mixed colour. No armour gives pure blood.
  const int32_t* colour = armour > blood ? armour_colour : armour ? mixed_colour : blood_colour;
  for (int i = 0; i < 3; i++) shift.destination[i] = colour[i];

  const render_entity& e = View_Entity();
  vector3 direction;
  // The direction runs from the player toward the source. Its parts along right and forward set
  // the roll and pitch kick, and the kick lasts v_kicktime.
  VectorSub(from, View_Vector(e.origin), direction);
  NormaliseVector(direction);
  vector3 forward, right, up;
  AnglesToVectors(View_Vector(e.angles), forward, right, up);
  view_damage_roll = count * VectorDot(direction, right) * v_kickroll.value;
  view_damage_pitch = count * VectorDot(direction, forward) * v_kickpitch.value;
  view_damage_time = v_kicktime.value;
}

void View_SetContentsColour(int32_t contents) {
  switch (contents) {
    case CONTENTS_EMPTY:
    case CONTENTS_SOLID: cl.colour_shifts[CSHIFT_CONTENTS] = contents_shift_empty; break;
    case CONTENTS_SLIME: cl.colour_shifts[CSHIFT_CONTENTS] = contents_shift_slime; break;
    case CONTENTS_LAVA: cl.colour_shifts[CSHIFT_CONTENTS] = contents_shift_lava; break;
    // Every contents value not listed, water included, takes the water tint.
    default: cl.colour_shifts[CSHIFT_CONTENTS] = contents_shift_water; break;
  }
}

void View_CalculatePowerupColour() {
  struct powerup_tint {
    int32_t item;
    colour_shift shift;
  };
  static const powerup_tint tints[] = {
      {0x400000, {{0, 0, 255}, 30}},
      {0x200000, {{0, 255, 0}, 20}},
      {0x80000, {{100, 100, 100}, 100}},
      {0x100000, {{255, 255, 0}, 30}},
  };
  colour_shift& slot = cl.colour_shifts[CSHIFT_POWERUP];
  // The first row whose item bit the player holds wins, so earlier rows take priority. With none
  // held, only the percent is cleared.
  for (const powerup_tint& tint : tints) {
    if (cl.items & tint.item) {
      slot = tint.shift;
      return;
    }
  }
  slot.percent = 0;
}

// An argument as a decimal integer, kept within lo..hi: the values index the
// gamma table through the blend.
static int32_t View_BoundedArgument(int index, int lo, int hi) {
  // Out-of-range arguments are clamped, not rejected.
  int value = COM_ParseInt(Cmd_Argument(index));
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  return value;
}

void View_CShift_f() {
  // Changes the stored empty tint only. The contents slot holds a copy, so the change shows after
  // the next View_SetContentsColour for empty or solid contents.
  for (int i = 0; i < 3; i++) contents_shift_empty.destination[i] = View_BoundedArgument(i + 1, 0, 255);
  contents_shift_empty.percent = View_BoundedArgument(4, 0, CSHIFT_FULL);
}

void View_BonusFlash_f() {
  colour_shift& bonus = cl.colour_shifts[CSHIFT_BONUS];
  bonus.destination[0] = 215;
  bonus.destination[1] = 186;
  bonus.destination[2] = 69;
  // At VIEW_BONUS_FADE points per second, this flash lasts about half a second.
  bonus.percent = 50;
}

// ---------------------------------------------------------------------------
// Palette

void View_BuildGammaTable(float gamma) {
  // A gamma of exactly 1 gives the identity table, skipping pow.
  if (static_cast<double>(gamma) == 1.0) {
    for (int i = 0; i < 256; i++) view_gamma_table[i] = static_cast<byte>(i);
    return;
  }
  for (int i = 0; i < 256; i++) {
    // Channel i is sampled at its centre. At gamma 0.5, i = 64 gives 255 x sqrt(64.5 / 255.5) +
    // 0.5 = 128.6, stored as 128, so gammas below 1 brighten.
    int value = SaturateToInt(255 * std::pow((i + 0.5) / 255.5, static_cast<double>(gamma)) + 0.5);
    if (value < 0) value = 0;
    if (value > 255) value = 255;
    view_gamma_table[i] = static_cast<byte>(value);
  }
}

// Returns 1 only when gamma changed since the last call. That rebuilds the table and asks for the
// view to be recalculated.
int View_CheckGamma() {
  if (v_gamma.value == view_last_gamma) return 0;
  view_last_gamma = v_gamma.value;
  View_BuildGammaTable(v_gamma.value);
  vid.recalc_view = 1;
  return 1;
}

// A flash fades by rate percent points per second of host time.
static void View_FadeShift(colour_shift& shift, float rate) {
  // A percent of 100 with a 0.1 s frame at rate 150 becomes 85. The fade never goes below 0.
  shift.percent = SaturateToInt(shift.percent - host_globals.frame_time * rate);
  if (shift.percent <= 0) shift.percent = 0;
}

// The powerup slot is refreshed first so its change is seen this frame.
void View_UpdatePalette() {
  View_CalculatePowerupColour();

  int changed = 0;
  for (int j = 0; j < MAX_COLOUR_SHIFTS; j++) {
    colour_shift& now = cl.colour_shifts[j];
    colour_shift& before = cl.previous_colour_shifts[j];
    // The snapshot is taken before the fades below, so a fade is detected on the following frame.
    if (now.percent != before.percent) {
      changed = 1;
      before.percent = now.percent;
    }
    for (int i = 0; i < 3; i++) {
      if (now.destination[i] != before.destination[i]) {
        changed = 1;
        before.destination[i] = now.destination[i];
      }
    }
  }

  View_FadeShift(cl.colour_shifts[CSHIFT_DAMAGE], VIEW_DAMAGE_FADE);
  View_FadeShift(cl.colour_shifts[CSHIFT_BONUS], VIEW_BONUS_FADE);

  const int gamma_changed = View_CheckGamma();
  // The palette is rebuilt only when a slot or gamma changed.
  if (!changed && !gamma_changed) return;

  byte shifted[VID_PALETTE_SIZE];
  const byte* base = host_globals.base_palette;
  for (int entry = 0; entry < 256; entry++) {
    int colour[3] = {base[3 * entry], base[3 * entry + 1], base[3 * entry + 2]};
    for (int j = 0; j < MAX_COLOUR_SHIFTS; j++) {
      const colour_shift& shift = cl.colour_shifts[j];
      for (int i = 0; i < 3; i++)
        colour[i] += ShiftRightArithmetic(shift.percent * (shift.destination[i] - colour[i]), 8);
    }
    for (int i = 0; i < 3; i++) shifted[3 * entry + i] = view_gamma_table[colour[i] & 255];
  }
  // The blended, gamma-corrected palette is handed over in one call after all 256 entries are
  // built.
  VID_StoreShiftedPalette(shifted);
}
