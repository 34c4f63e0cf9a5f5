// The frame's 3D view: the eye for this frame, the client's lights pushed into
// the world, the renderer run once (or twice into alternate rows for "lcd_x"),
// and the crosshair over it.
#include "client/client.h"
#include "client/view.h"
#include "core/console.h"
#include "platform/ps2/display.h"
#include "render/light.h"
#include "render/renderer.h"

// Moves the eye sideways along the last roll's right vector.
static void View_ShiftEye(float distance) {
  for (int i = 0; i < 3; i++) r_view.origin[i] += effect_right[i] * distance;
}

void View_RenderView() {
  if (con.forced_up) return;

  // Eye offsets exist only in single-player games.
  if (cl.maxclients > 1) {
    Cvar_Set("scr_ofsx", "0");
    Cvar_Set("scr_ofsy", "0");
    Cvar_Set("scr_ofsz", "0");
  }

  if (cl.intermission)
    View_CalculateIntermissionView();
  else if (!cl.paused)
    View_CalculateView();

  R_PushDynamicLights();

  if (lcd_x.value) {
    // Two eyes into alternate rows of the frame.
    vid.row_bytes <<= 1;
    vid.aspect *= 0.5f;
    r_view.angles[YAW] -= lcd_yaw.value;
    View_ShiftEye(-lcd_x.value);
    R_RenderView();

    vid.frame_buffer += vid.row_bytes / 2;
    R_PushDynamicLights();
    r_view.angles[YAW] += 2 * lcd_yaw.value;
    View_ShiftEye(2 * lcd_x.value);
    R_RenderView();

    vid.frame_buffer -= vid.row_bytes / 2;
    r_view.view_rect.height <<= 1;
    vid.row_bytes >>= 1;
    vid.aspect *= 2;
  } else {
    R_RenderView();
  }

  if (crosshair.value) View_DrawCrosshair();
}
