// Screen state and the overlays: variables and commands, the field of view, the
// console slide and its clearing, centred messages, the status icons, the pause
// and loading pictures and the modal question's text.
#include "client/screen.h"

#include <cmath>
#include <cstring>

#include "client/client.h"
#include "client/statusbar.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"
#include "render/draw.h"
#include "render/surface_cache.h"
#include "server/protocol.h"

// Filled by R_ComputeViewRect during the view recalculation; the ram, net and turtle icons are
// placed from its x and y.
view_rectangle screen_view_rectangle;
// A reference, so every write here lands in view_status_lines.
int32_t& statusbar_lines = view_status_lines;
int32_t screen_initialized;
// Frames drawn since a full redraw was asked for; while it is below vid.page_count, each redraw
// tiles the whole backdrop, so every page gets it. Setting it to 0 asks again.
int32_t screen_full_updates;
int32_t screen_copy_top, screen_copy_everything;
int32_t screen_loading_picture;
int32_t screen_loading_disabled;
float screen_loading_start;
int32_t screen_dialog_visible;
const char* screen_dialog_text;
float console_target_lines, console_current_lines;
// Each counts frames upward and clears only while below vid.page_count; SCR_DrawConsoleOrNotify
// resets console_clear_count whenever the console is drawn.
int32_t console_clear_count, notify_clear_count;
char center_text[CENTER_TEXT_SIZE];
float center_time_left;
float center_start_time;
int32_t center_lines;
// center_erase_lines holds the most lines of any message since erasing last ended, so a short
// message never leaves a longer one's rows behind.
int32_t center_erase_lines, center_erase_count;
// SCR_RedrawScreen compares the live values against these and asks for a view recalculation when
// any differs.
float old_viewsize, old_fov, old_lcd_x;
int32_t slow_frames;
pic *screen_ram_icon, *screen_net_icon, *screen_turtle_icon;

console_variable scr_fov{"fov", "90"};
console_variable scr_viewsize{"viewsize", "100", 1};
console_variable scr_conspeed{"scr_conspeed", "300"};
console_variable scr_showram{"showram", "1"};
console_variable scr_showturtle{"showturtle", "0"};
console_variable scr_showpause{"showpause", "1"};
console_variable scr_centertime{"scr_centertime", "2"};
console_variable scr_printspeed{"scr_printspeed", "8"};

static constexpr float SCREEN_CENTER_ROW = 0.35f;  // centred text starts this far down the frame
static constexpr double SCREEN_NET_SILENCE = 0.3;  // seconds without a message before the net icon
// A frame longer than this many seconds counts as slow; SCREEN_SLOW_FRAMES slow frames in a row
// show the turtle.
static constexpr double SCREEN_SLOW_FRAME = 0.1;
static constexpr int SCREEN_SLOW_FRAMES = 3;

void SCR_Initialize() {
  static console_variable* const variables[] = {
      &scr_fov,        &scr_viewsize,  &scr_conspeed,   &scr_showram,
      &scr_showturtle, &scr_showpause, &scr_centertime, &scr_printspeed,
  };
  for (console_variable* variable : variables) Cvar_RegisterVariable(variable);
  Cmd_AddCommand("screenshot", SCR_ScreenShot_f);
  Cmd_AddCommand("sizeup", SCR_SizeUp_f);
  Cmd_AddCommand("sizedown", SCR_SizeDown_f);
  screen_ram_icon = Draw_WadPicture("ram");
  screen_net_icon = Draw_WadPicture("net");
  screen_turtle_icon = Draw_WadPicture("turtle");
  // SCR_RedrawScreen draws nothing until this is set.
  screen_initialized = 1;
}

// With fov_x 90, width 320 and height 200: tan(45°) is 1, so x is 320 and atan(200/320) is about
// 32.0°, giving about 64.0°.
float SCR_ComputeFovY(float fov_x, float width, float height) {
  if (fov_x < 1 || fov_x > 179) Sys_Error("Bad fov: %f", static_cast<double>(fov_x));
  const double pi = 3.14159265358979323846;
  const double x = width / std::tan(fov_x / 360.0 * pi);
  return static_cast<float>(std::atan(height / x) * 360.0 / pi);
}

void SCR_SizeUp_f() {
  // The result is not clamped here; SCR_RecalculateViewDefinition keeps viewsize within 30 to 120
  // on the next redraw.
  Cvar_SetFloat("viewsize", scr_viewsize.value + 10);
  vid.recalc_view = 1;
}

void SCR_SizeDown_f() {
  Cvar_SetFloat("viewsize", scr_viewsize.value - 10);
  vid.recalc_view = 1;
}

// ---------------------------------------------------------------------------
// Console

void SCR_SlideConsole() {
  Con_Resize();
  if (screen_loading_picture) return;

  // Until a world is loaded and every signon step is done, the console covers the whole frame at
  // once, with no slide.
  con.forced_up = !cl.world_model || cl_session.signon != SIGNONS;
  if (con.forced_up) {
    console_target_lines = static_cast<float>(vid.height);
    console_current_lines = console_target_lines;
  } else if (key_dest == key_console) {
    console_target_lines = static_cast<float>(vid.height / 2);
  } else {
    console_target_lines = 0;
  }

  // A speed that is not above zero would never reach the target (or run away from
  // it, past the frame's rows): the console goes straight there.
  const float step = static_cast<float>(scr_conspeed.value * host_globals.frame_time);
  if (!(scr_conspeed.value > 0)) {
    console_current_lines = console_target_lines;
  } else if (console_current_lines > console_target_lines) {
    console_current_lines -= step;
    if (console_current_lines < console_target_lines) console_current_lines = console_target_lines;
  } else if (console_current_lines < console_target_lines) {
    console_current_lines += step;
    if (console_current_lines > console_target_lines) console_current_lines = console_target_lines;
  }

  // After the console is last drawn, the backdrop below it is tiled for vid.page_count frames,
  // then the notify rows for as many more, and only then is the notify height dropped.
  if (console_clear_count++ < vid.page_count) {
    screen_copy_top = 1;
    int top = SaturateToInt(console_current_lines);
    if (top < 0) top = 0;
    if (top < vid.height) Draw_BackTileRect(0, top, vid.width, vid.height - top);
    StatusBar_MarkChanged();
  } else if (notify_clear_count++ < vid.page_count) {
    screen_copy_top = 1;
    int rows = con.notify_height < vid.height ? con.notify_height : vid.height;
    if (rows > 0) Draw_BackTileRect(0, 0, vid.width, rows);
  } else {
    con.notify_height = 0;
  }
}

void SCR_DrawConsoleOrNotify() {
  // Any fraction of a row still counts as visible.
  if (console_current_lines) {
    screen_copy_everything = 1;
    Con_DrawScrollback(SaturateToInt(console_current_lines), 1);
    console_clear_count = 0;
  } else if (key_dest == key_game || key_dest == key_message) {
    Con_DrawNotifyLines();
  }
}

// ---------------------------------------------------------------------------
// Centred messages

void SCR_StartCenterPrint(const char* text) {
  // Longer text is cut to 1023 characters, always ending in a NUL.
  std::strncpy(center_text, text, CENTER_TEXT_SIZE - 1);
  center_text[CENTER_TEXT_SIZE - 1] = 0;
  center_time_left = scr_centertime.value;
  center_start_time = static_cast<float>(cl.time);
  // Counts every newline, so "a\nb\n" gives 3 lines.
  center_lines = 1;
  for (const char* c = center_text; *c; c++)
    if (*c == '\n') center_lines++;
}

// The first row of the centred message.
static int SCR_CenterTop() {
  // At a height of 200, a message of four lines or fewer starts at row 70.
  return center_lines <= 4 ? SaturateToInt(vid.height * SCREEN_CENTER_ROW) : CENTER_MANY_LINES_Y;
}

// Draws the text centred, line by line from row y, each line cut at 40
// characters; stops at the bottom of the frame, or once `budget` characters past
// the first are drawn (a negative budget draws all).
static void SCR_DrawCentredLines(const char* text, int y, int budget) {
  const char* start = text;
  for (;;) {
    int length = 0;
    while (length < CENTER_LINE_CHARS && start[length] && start[length] != '\n') length++;
    // A line is drawn only if all 8 of its rows fit.
    if (y + 8 > vid.height) return;  // no row below the frame
    // A 10-character line on a width of 320 starts at x = (320 - 80) / 2 = 120.
    int x = (vid.width - 8 * length) / 2;
    for (int j = 0; j < length; j++, x += 8) {
      Draw_Glyph(x, y, static_cast<unsigned char>(start[j]));
      // The test runs after each glyph, so a budget of 2 draws 3 characters before returning.
      if (budget >= 0 && !budget--) return;
    }
    y += 8;
    while (*start && *start != '\n') start++;
    if (!*start) return;
    start++;
  }
}

void SCR_DrawCenterText() {
  int remaining = 9999;
  // During an intermission the text types out: at a speed of 8, two seconds after the start the
  // budget is 16, so 17 characters show. Otherwise 9999 exceeds any message.
  if (cl.intermission) remaining = SaturateToInt(scr_printspeed.value * (cl.time - center_start_time));
  // Each draw restarts the erase count, so the rows are cleared for several frames after the last
  // draw.
  center_erase_count = 0;
  SCR_DrawCentredLines(center_text, SCR_CenterTop(), remaining);
}

void SCR_CheckDrawCenterText() {
  screen_copy_top = 1;
  if (center_lines > center_erase_lines) center_erase_lines = center_lines;
  center_time_left -= static_cast<float>(host_globals.frame_time);
  // An intermission keeps the text past its time.
  if (center_time_left <= 0 && !cl.intermission) return;
  if (key_dest != key_game) return;
  SCR_DrawCenterText();
}

void SCR_EraseCenterText() {
  // Clears while the count is 0 to vid.page_count, which is page_count + 1 frames; then stops and
  // forgets the erased height.
  if (center_erase_count++ > vid.page_count) {
    center_erase_lines = 0;
    return;
  }
  screen_copy_top = 1;
  const int y = SCR_CenterTop();
  int rows = 8 * center_erase_lines;
  if (y + rows > vid.height) rows = vid.height - y;
  if (rows > 0) Draw_BackTileRect(0, y, vid.width, rows);
}

void SCR_DrawDialogText() {
  // A null question draws nothing; the budget of -1 draws every line.
  SCR_DrawCentredLines(screen_dialog_text ? screen_dialog_text : "",
                       SaturateToInt(vid.height * SCREEN_CENTER_ROW), -1);
}

// ---------------------------------------------------------------------------
// Icons and pictures

void SCR_DrawRamIcon() {
  if (!scr_showram.value || !surface_cache_thrash) return;
  Draw_Pic(screen_view_rectangle.x + 32, screen_view_rectangle.y, screen_ram_icon);
}

void SCR_DrawNetIcon() {
  // Shown once no message has arrived for 0.3 seconds, and never during demo playback.
  if (host_globals.real_time - cl.last_message_time < SCREEN_NET_SILENCE) return;
  if (cl_session.demo_playback) return;
  Draw_Pic(screen_view_rectangle.x + 64, screen_view_rectangle.y, screen_net_icon);
}

void SCR_DrawTurtleIcon() {
  if (!scr_showturtle.value) return;
  // One fast frame restarts the count, so only consecutive slow frames count.
  if (host_globals.frame_time < SCREEN_SLOW_FRAME) {
    slow_frames = 0;
    return;
  }
  if (++slow_frames < SCREEN_SLOW_FRAMES) return;
  Draw_Pic(screen_view_rectangle.x, screen_view_rectangle.y, screen_turtle_icon);
}

// A picture file centred above the status bar.
static void SCR_DrawCentredPicture(const char* path) {
  pic* picture = Draw_CachePic(path);
  // At a height of 200, a picture 24 rows high goes at y = (200 - 48 - 24) / 2 = 64, centred in
  // the rows above the bottom 48.
  Draw_Pic((vid.width - Draw_PicWidth(picture)) / 2, (vid.height - 48 - Draw_PicHeight(picture)) / 2,
           picture);
}

void SCR_DrawPausePicture() {
  if (!scr_showpause.value || !cl.paused) return;
  SCR_DrawCentredPicture("gfx/pause.lmp");
}

void SCR_DrawLoadingPicture() {
  if (!screen_loading_picture) return;
  SCR_DrawCentredPicture("gfx/loading.lmp");
}

// ---------------------------------------------------------------------------
// Loading screen

void SCR_EndLoadingScreen() {
  // Clearing the flag lets SCR_RedrawScreen draw again; resetting the full-update count repaints
  // the whole backdrop on every page.
  screen_loading_disabled = 0;
  screen_full_updates = 0;
  Con_ResetNotifyTimes();
}
