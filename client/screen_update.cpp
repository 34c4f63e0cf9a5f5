// One screen update in its fixed order (view checks, console slide, the 3D view,
// the overlays, the palette, the present), the view recalculation after a size,
// field-of-view or mode change, the loading screen's start and the modal question
// that waits for a key.
#include <cstring>

#include "client/client.h"
#include "client/menu.h"
#include "client/screen.h"
#include "client/statusbar.h"
#include "client/view.h"
#include "core/console.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/input.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/draw.h"
#include "render/rasterizer.h"
#include "render/renderer.h"

void SCR_RecalculateViewDefinition() {
  screen_full_updates = 0;
  vid.recalc_view = 0;
  StatusBar_MarkChanged();

  if (scr_viewsize.value < 30) Cvar_Set("viewsize", "30");
  if (scr_viewsize.value > 120) Cvar_Set("viewsize", "120");
  if (scr_fov.value < 10) Cvar_Set("fov", "10");
  if (scr_fov.value > 170) Cvar_Set("fov", "170");

  r_view.fov_x = scr_fov.value;
  r_view.fov_y = SCR_ComputeFovY(r_view.fov_x, static_cast<float>(r_view.view_rect.width),
                                 static_cast<float>(r_view.view_rect.height));

  const float size = cl.intermission ? 120 : scr_viewsize.value;
  statusbar_lines = size >= 120 ? 0 : size >= 110 ? STATUSBAR_LINES : 2 * STATUSBAR_LINES;

  const view_rectangle full{0, 0, vid.width, vid.height, nullptr};
  R_ComputeViewRect(full, screen_view_rectangle, statusbar_lines);
  if (console_current_lines > vid.height) console_current_lines = static_cast<float>(vid.height);
  R_ApplyViewChange(full, statusbar_lines, vid.aspect);
}

// The overlays over the 3D view, first matching case.
static void SCR_DrawOverlays() {
  if (screen_dialog_visible) {
    StatusBar_Draw();
    Draw_DimScreen();
    SCR_DrawDialogText();
    screen_copy_everything = 1;
  } else if (screen_loading_picture) {
    SCR_DrawLoadingPicture();
    StatusBar_Draw();
  } else if (cl.intermission == 1 && key_dest == key_game) {
    StatusBar_DrawIntermission();
  } else if (cl.intermission == 2 && key_dest == key_game) {
    StatusBar_DrawFinale();
    SCR_CheckDrawCenterText();
  } else if (cl.intermission == 3 && key_dest == key_game) {
    SCR_CheckDrawCenterText();
  } else {
    SCR_DrawRamIcon();
    SCR_DrawNetIcon();
    SCR_DrawTurtleIcon();
    SCR_DrawPausePicture();
    SCR_CheckDrawCenterText();
    StatusBar_Draw();
    SCR_DrawConsoleOrNotify();
    Menu_Draw();
  }
}

void SCR_RedrawScreen() {
  screen_copy_top = 0;
  screen_copy_everything = 0;

  if (screen_loading_disabled) {
    if (host_globals.real_time - screen_loading_start <= SCREEN_LOADING_LIMIT) return;
    screen_loading_disabled = 0;
    Con_PrintFormatted("load failed.\n");
  }

  if (cl_session.state == CONNECTION_DEDICATED) return;
  if (!screen_initialized || !con.initialized) return;

  if (scr_viewsize.value != old_viewsize || scr_fov.value != old_fov || lcd_x.value != old_lcd_x) {
    old_viewsize = scr_viewsize.value;
    old_fov = scr_fov.value;
    old_lcd_x = lcd_x.value;
    vid.recalc_view = 1;
  }
  if (vid.recalc_view) SCR_RecalculateViewDefinition();

  D_LockBackBuffer();
  if (screen_full_updates++ < vid.page_count) {
    screen_copy_everything = 1;
    Draw_BackTileRect(0, 0, vid.width, vid.height);
    StatusBar_MarkChanged();
  }
  SCR_SlideConsole();
  SCR_EraseCenterText();
  D_UnlockBackBuffer();

  View_RenderView();

  D_LockBackBuffer();
  SCR_DrawOverlays();
  D_UnlockBackBuffer();

  View_UpdatePalette();
  // The driver converts and uploads the whole frame whatever part changed; the copy
  // flags stay for the layers that read them.
  VID_PresentFrame();
}

void SCR_BeginLoadingScreen() {
  Sound_StopAllSounds(1);
  if (cl_session.state != CONNECTION_CONNECTED || cl_session.signon != SIGNONS) return;

  Con_ResetNotifyTimes();
  screen_full_updates = 0;
  console_current_lines = 0;
  center_time_left = 0;
  screen_loading_picture = 1;
  StatusBar_MarkChanged();
  SCR_RedrawScreen();
  screen_loading_picture = 0;

  screen_loading_disabled = 1;
  screen_loading_start = static_cast<float>(host_globals.real_time);
  screen_full_updates = 0;
}

int SCR_AskYesNo(const char* text) {
  if (cl_session.state == CONNECTION_DEDICATED) return 1;

  screen_dialog_text = text;
  screen_full_updates = 0;
  screen_dialog_visible = 1;
  SCR_RedrawScreen();
  screen_dialog_visible = 0;

  Sound_ClearBuffer();

  // Only a key pressed during the wait answers: one typed earlier is forgotten.
  key_state.last_key = 0;
  do {
    key_state.event_count = -1;
    Sys_PumpEvents();
    Input_PollDevices();
  } while (key_state.last_key != 'y' && key_state.last_key != 'n' && key_state.last_key != K_ESCAPE);

  screen_full_updates = 0;
  SCR_RedrawScreen();
  return key_state.last_key == 'y' ? 1 : 0;
}
