// Light styles and dynamic lights as the world's faces see them: the style values
// of this frame, the marking of faces that dynamic lights reach, and the light of
// the floor under a point, with which entities are lit.
#pragma once

#include <cstdint>

#include "core/maths.h"

struct dynamic_light;
struct bsp_record;

constexpr int LIGHT_STYLE_VALUES = 256;
constexpr int LIGHT_STYLE_EMPTY = 256;                           // the value of a style that is not set
constexpr int LIGHT_STYLE_STEP = 22;                             // per letter above 'a'
constexpr int LIGHT_STYLE_MAX = ('z' - 'a') * LIGHT_STYLE_STEP;  // 550
constexpr int LIGHT_NO_DATA = 255;  // R_LightAtPoint on a world without light data
constexpr float LIGHT_TRACE_DEPTH = 2048.0f;

extern int32_t light_style_values[LIGHT_STYLE_VALUES];
extern int32_t dynamic_light_frame;

void R_UpdateLightStyles();
void R_PushDynamicLights();
void R_MarkLitSurfaces(const dynamic_light* light, int bit, bsp_record* node);
int R_LightAtPoint(const vector3& point);
int R_TraceLightSample(bsp_record* node, const vector3& start, const vector3& end);
