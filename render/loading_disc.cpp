// The loading disc, drawn in the top right corner of the shown screen.
#include "render/loading_disc.h"

#include "platform/ps2/display.h"
#include "render/draw.h"

void Draw_LoadingDiscOn() {
  if (!draw_disc) return;  // before Draw_Setup, and on a dedicated server
  VID_DrawDirectRect(vid.width - DRAW_DISC_SIZE, 0, Draw_PicPixels(draw_disc), DRAW_DISC_SIZE,
                     DRAW_DISC_SIZE);
}

void Draw_LoadingDiscOff() {
  if (!draw_disc) return;
  VID_RestoreDirectRect(vid.width - DRAW_DISC_SIZE, 0, DRAW_DISC_SIZE, DRAW_DISC_SIZE);
}
