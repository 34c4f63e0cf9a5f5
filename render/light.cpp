// Light styles and dynamic lights: style values per frame, marking of lit faces,
// and the light under a point.
#include "render/light.h"

int32_t light_style_values[LIGHT_STYLE_VALUES];
int32_t dynamic_light_frame;
