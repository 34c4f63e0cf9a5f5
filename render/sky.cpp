// The sky: layer split, sky clock and composition of the shifted front layer over
// the back layer.
#include "render/sky.h"

#include "core/maths.h"
#include "render/model_brush.h"
#include "render/rasterizer.h"

// Holds a sky's back layer in columns 128-255 of sky_buffer and its masked front layer in
// sky_front, and composes the shifted 128x128 picture into columns 0-127. R_PrepareSkyLayers fills
// the layers, R_AdvanceSky folds the clock, and R_ComposeSky recomposes only when the shift
// changes.
byte sky_buffer[SKY_SIZE][SKY_ROW];
byte sky_front[SKY_SIZE * SKY_FRONT_ROW];
byte sky_front_mask[SKY_SIZE * SKY_FRONT_ROW];
byte* sky_pixels;
float sky_speed;
float sky_speed_2;
float sky_time;
int sky_composed;
int sky_last_shift = -1;
int sky_last_shift_2 = -1;

void R_PrepareSkyLayers(texture* t) {
  const byte* src = Texture_Pixels(t, 0);
  for (int i = 0; i < SKY_SIZE; i++) {
    // The front row repeats columns 0-2 at 128-130; a zero front texel gets mask 0xff so Compose
    // lets the back layer show there, any other gets mask 0.
    for (int j = SKY_SIZE; j < SKY_ROW; j++) sky_buffer[i][j] = src[i * SKY_ROW + j];
    for (int j = 0; j < SKY_FRONT_ROW; j++) {
      const byte v = src[i * SKY_ROW + (j & 127)];
      sky_front[i * SKY_FRONT_ROW + j] = v;
      sky_front_mask[i * SKY_FRONT_ROW + j] = v ? 0 : 0xff;
    }
  }
  sky_pixels = &sky_buffer[0][0];
  // The picture in columns 0-127 belongs to the previous sky: compose anew.
  sky_last_shift = -1;
  sky_last_shift_2 = -1;
  sky_composed = 0;
}

void R_AdvanceSky(double client_time) {
  sky_speed = SKY_BASE_SPEED;
  sky_speed_2 = SKY_BASE_SPEED_2;
  const int g = GreatestCommonDivisor(SKY_BASE_SPEED, SKY_BASE_SPEED_2);
  // Period 128 * (8 / 2) * (2 / 2) = 512, and its shift 512 * 8 = 4096 is a multiple of 128, so
  // folding loses nothing visible yet keeps float precision: 1300 folds to 276.
  const float period = static_cast<float>(SKY_SIZE * (SKY_BASE_SPEED / g) * (SKY_BASE_SPEED_2 / g));
  const int cycles = SaturateToInt(client_time / period);
  const float whole = static_cast<float>(cycles) * period;
  sky_time = static_cast<float>(client_time - whole);
  sky_composed = 0;
}

namespace {

int SkyShift() { return SaturateToInt(sky_time * sky_speed); }

void Compose(byte* destination, int stride, int shift) {
  for (int y = 0; y < SKY_SIZE; y++)
    for (int x = 0; x < SKY_SIZE; x++) {
      const int o = ((y + shift) & 127) * SKY_FRONT_ROW + ((x + shift) & 127);
      destination[y * stride + x] =
          static_cast<byte>((sky_buffer[y][x + SKY_SIZE] & sky_front_mask[o]) | sky_front[o]);
    }
}

}  // namespace

void R_ComposeSky() {
  const int shift = SkyShift();
  // An unchanged shift keeps the picture already in columns 0-127 and leaves sky_composed as it
  // is.
  if (shift == sky_last_shift && shift == sky_last_shift_2) return;
  sky_last_shift = shift;
  sky_last_shift_2 = shift;
  Compose(&sky_buffer[0][0], SKY_ROW, shift);
  sky_composed = 1;
}

void R_SkyTile8(byte* destination) { Compose(destination, SKY_SIZE, SkyShift()); }

void R_SkyTile16(uint16_t* destination) {
  byte tile[SKY_SIZE * SKY_SIZE];
  Compose(tile, SKY_SIZE, SkyShift());
  for (int i = 0; i < SKY_SIZE * SKY_SIZE; i++) destination[i] = palette_16bit_table[tile[i]];
}
