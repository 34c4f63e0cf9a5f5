// The sprite renderer: a flat picture at an entity's origin, its frame chosen
// (single or timed group), its plane set up from the orientation type, its
// quadrilateral clipped against the frustum, projected and drawn with
// perspective-correct texture mapping, tested against the depth buffer, with
// palette index 255 see-through. Sprites are drawn as stored, unlit.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/maths.h"

struct sprite_header;
struct sprite_frame;
struct clip_plane;

constexpr int SPRITE_POLYGON_POINTS = 20;  // per clip buffer
constexpr int SPRITE_SCREEN_POINTS = 19;
constexpr int SPRITE_SPANS = 1024;         // one per view row and the end mark, at most
constexpr int32_t SPRITE_SPAN_END = -128;  // count of the span that ends the list
constexpr int SPRITE_RUN = 8;              // pixels per perspective divide
constexpr byte SPRITE_TRANSPARENT = 255;
constexpr double SPRITE_UPRIGHT_LIMIT = 0.999848;  // beyond it an upright sprite is seen edge-on

struct sprite_polygon_point {
  float x, y, z;
};

struct sprite_screen_point {
  float u, v;
};

struct sprite_span {
  int32_t u, v, count;
};

// The sprite being drawn.
struct sprite_draw_state {
  int32_t point_count;
  sprite_screen_point* points;  // the projected polygon
  sprite_frame* frame;
  vector3 up, right, forward;  // rows run along right, columns along up; forward is the plane's normal
};

extern sprite_draw_state sprite_state;
extern sprite_polygon_point sprite_polygon[2][SPRITE_POLYGON_POINTS + 1];
extern int32_t sprite_polygon_current;  // which buffer holds the current polygon

// Draws currententity as a sprite (entity_origin and model_origin set).
void R_DrawSprite();
sprite_frame* R_SelectSpriteFrame(sprite_header* header);
void R_SpriteBeamOffset(float length);
void R_SetupAndDrawSprite();
// Clips the current polygon against one plane into the other buffer; returns the
// new count.
int R_ClipSpritePolygon(int count, const clip_plane& plane);
void D_RasterizeSprite();
void D_SpriteGradients();
void D_DrawSpriteSpans(sprite_span* first);
