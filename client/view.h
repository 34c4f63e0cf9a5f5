// View effects: the eye of each frame built from the client state (bob, roll,
// pitch drift, damage kick, idle sway, stair smoothing, eye offsets, the weapon
// model), the crosshair, the four palette colour shifts with gamma, and the
// commands "v_cshift", "bf" and "centerview". The server's player physics uses the
// roll function.
#pragma once

#include <cstdint>

#include "client/client.h"
#include "core/cvar.h"
#include "core/defs.h"
#include "core/maths.h"

// Colour-shift slots of cl.colour_shifts.
constexpr int CSHIFT_CONTENTS = 0;
constexpr int CSHIFT_DAMAGE = 1;
constexpr int CSHIFT_BONUS = 2;
constexpr int CSHIFT_POWERUP = 3;
constexpr int CSHIFT_FULL = 256;  // a percent that replaces the colour completely

constexpr float VIEW_BOB_MIN = -7;
constexpr float VIEW_BOB_MAX = 4;
constexpr float VIEW_DEAD_ROLL = 80;
constexpr float VIEW_DAMAGE_MIN_COUNT = 10;
constexpr int VIEW_DAMAGE_MAX_PERCENT = 150;
constexpr float VIEW_DAMAGE_FADE = 150;  // percent points per second
constexpr float VIEW_BONUS_FADE = 100;
constexpr float VIEW_STAIR_SPEED = 80;       // units per second the eye catches up a step
constexpr float VIEW_STAIR_LAG = 12;         // units the eye may lag at most
constexpr float VIEW_EYE_NUDGE = 1.0f / 32;  // keeps the eye off the world's planes

extern vector3 effect_forward, effect_right, effect_up;
extern float view_damage_time;
extern float view_damage_roll, view_damage_pitch;
extern float view_old_z;
extern float view_last_gamma;
extern byte view_gamma_table[256];
extern colour_shift contents_shift_empty, contents_shift_water, contents_shift_slime, contents_shift_lava;

extern console_variable lcd_x, lcd_yaw, v_centermove, v_centerspeed;
extern console_variable v_iyaw_cycle, v_iroll_cycle, v_ipitch_cycle;
extern console_variable v_iyaw_level, v_iroll_level, v_ipitch_level, v_idlescale;
extern console_variable crosshair, cl_crossx, cl_crossy, gl_cshiftpercent;
extern console_variable scr_ofsx, scr_ofsy, scr_ofsz;
extern console_variable cl_rollspeed, cl_rollangle, cl_bob, cl_bobcycle, cl_bobup;
extern console_variable v_kicktime, v_kickroll, v_kickpitch, v_gamma;

void View_Initialize();
// The frame's 3D view: the eye, the renderer (twice for "lcd_x") and the crosshair.
void View_RenderView();
void View_UpdatePalette();
// The damage message's body: armour byte, blood byte, source coordinates.
void View_ParseDamage();
void View_SetContentsColour(int32_t contents);
void View_StopPitchDrift();
void View_StartPitchDrift();
float View_CalculateRoll(const vector3& angles, const vector3& velocity);
float View_CalculateBob();

void View_DriftPitch();
void View_BuildGammaTable(float gamma);
int View_CheckGamma();
void View_CalculatePowerupColour();
float View_NormalizeAngle(float angle);
void View_CalculateViewModelAngles();
void View_ClampViewOrigin();
void View_AddIdleSway();
void View_CalculateViewRoll();
void View_CalculateIntermissionView();
void View_CalculateView();
void View_DrawCrosshair();

void View_CShift_f();
void View_BonusFlash_f();
