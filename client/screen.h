// Screen composition: the frame's view size and field of view, the console slide,
// the overlays drawn over the 3D view in their fixed order, centred messages, the
// loading screen, the modal yes/no question, "sizeup", "sizedown" and the
// screenshot command with its PCX writer.
#pragma once

#include <cstdint>

#include "core/cvar.h"
#include "core/defs.h"
#include "render/renderer.h"

struct pic;

constexpr int CENTER_TEXT_SIZE = 1024;       // the centred message with its NUL
constexpr int CENTER_LINE_CHARS = 40;        // longer lines are cut
constexpr int CENTER_MANY_LINES_Y = 48;      // first row of a message of more than four lines
constexpr double SCREEN_LOADING_LIMIT = 60;  // seconds the loading screen may freeze the display
constexpr int SCREENSHOT_SLOTS = 100;
constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_RUN_FLAG = 0xC0;  // bytes with both top bits set go as a counted pair
constexpr int PCX_PALETTE_MARK = 0x0C;

extern view_rectangle screen_view_rectangle;
extern int32_t& statusbar_lines;  // rows the status bar keeps under the view: 0, 24 or 48
extern int32_t screen_initialized;
extern int32_t screen_full_updates;
extern int32_t screen_copy_top, screen_copy_everything;
extern int32_t screen_loading_picture;
extern int32_t screen_loading_disabled;
extern float screen_loading_start;
extern int32_t screen_dialog_visible;
extern const char* screen_dialog_text;
extern float console_target_lines, console_current_lines;
extern int32_t console_clear_count, notify_clear_count;
extern char center_text[CENTER_TEXT_SIZE];
extern float center_time_left;
extern float center_start_time;
extern int32_t center_lines;
extern int32_t center_erase_lines, center_erase_count;
extern float old_viewsize, old_fov, old_lcd_x;
extern int32_t slow_frames;
extern pic *screen_ram_icon, *screen_net_icon, *screen_turtle_icon;

extern console_variable scr_fov, scr_viewsize, scr_conspeed, scr_showram, scr_showturtle;
extern console_variable scr_showpause, scr_centertime, scr_printspeed;

void SCR_Initialize();
// Draws and presents one frame.
void SCR_RedrawScreen();
void SCR_StartCenterPrint(const char* text);
void SCR_BeginLoadingScreen();
void SCR_EndLoadingScreen();
// The modal question: 1 for yes, 0 otherwise.
int SCR_AskYesNo(const char* text);
void SCR_RecalculateViewDefinition();

float SCR_ComputeFovY(float fov_x, float width, float height);
void SCR_SlideConsole();
void SCR_DrawConsoleOrNotify();
void SCR_EraseCenterText();
void SCR_DrawCenterText();
void SCR_CheckDrawCenterText();
void SCR_DrawRamIcon();
void SCR_DrawNetIcon();
void SCR_DrawTurtleIcon();
void SCR_DrawPausePicture();
void SCR_DrawLoadingPicture();
void SCR_DrawDialogText();
// Writes an 8-bit picture with its palette as a PCX file in the game directory.
void SCR_WritePCX(const char* name, const byte* pixels, int width, int height, int row_bytes,
                  const byte* palette);

void SCR_ScreenShot_f();
void SCR_SizeUp_f();
void SCR_SizeDown_f();
