// The sky: the two layers split from a map's 256x128 "sky" texture, the sky clock,
// and the 128x128 picture composed from them with the front layer shifted
// diagonally over the back one.
#pragma once

#include <cstdint>

#include "core/defs.h"

struct texture;

constexpr int SKY_SIZE = 128;
constexpr int SKY_ROW = 256;        // sky_buffer row: composed picture, then back layer
constexpr int SKY_FRONT_ROW = 131;  // front layer row: 128 texels and 3 repeated
constexpr int SKY_BASE_SPEED = 8;
constexpr int SKY_BASE_SPEED_2 = 2;

extern byte sky_buffer[SKY_SIZE][SKY_ROW];
extern byte sky_front[SKY_SIZE * SKY_FRONT_ROW];
extern byte sky_front_mask[SKY_SIZE * SKY_FRONT_ROW];
extern byte* sky_pixels;  // what the sky span drawer reads (sky_buffer)
extern float sky_speed;
extern float sky_speed_2;
extern float sky_time;      // the client time folded into one period
extern int sky_composed;    // the picture is composed for this frame
extern int sky_last_shift;  // shift of the last composition (-1: none)
extern int sky_last_shift_2;

// Splits a 256x128 texture's mip-0 pixels into the layers and forgets the last
// composition, so the next frame composes the new sky.
void R_PrepareSkyLayers(texture* t);
// Once per frame, with the client time.
void R_AdvanceSky(double client_time);
void R_ComposeSky();
// The composition into another 128x128 buffer; the frame's state is untouched.
void R_SkyTile8(byte* destination);
// The same, as the 16-bit colour of each texel.
void R_SkyTile16(uint16_t* destination);
