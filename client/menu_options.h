// The options menu (stepped settings, the key-binding menu, the console and the
// default configuration), the key-binding menu over 18 player actions, and the
// video menu, which belongs to the display driver when it supplies one.
#pragma once
#include <cstdint>

#include "core/keys.h"

constexpr int MENU_OPTIONS_ROWS = 13;  // row 12, "Video Options", only with a video menu
constexpr int MENU_OPTIONS_VIDEO_ROW = 12;
constexpr int MENU_BIND_ACTIONS = 18;
constexpr int MENU_SLIDER_RANGE = 10;  // characters of a slider's track

struct menu_bind_action {
  const char* command;
  const char* label;
};

extern int32_t menu_options_cursor;
extern int32_t menu_keys_cursor;
extern int32_t menu_keys_capturing;
extern const menu_bind_action menu_bind_actions[MENU_BIND_ACTIONS];
// The display driver's video menu; null unless the driver installs one.
extern void (*menu_video_draw_hook)();
extern void (*menu_video_key_hook)(key_number key);

void Menu_Options_f();
void Menu_Keys_f();
void Menu_Video_f();

void Menu_DrawOptions();
void Menu_KeyOptions(key_number key);
void Menu_DrawKeys();
void Menu_KeyKeys(key_number key);
void Menu_DrawVideo();
void Menu_KeyVideo(key_number key);

void Menu_AdjustOption(int direction);
void Menu_DrawSlider(int x, int y, float fraction);
void Menu_DrawCheckBox(int x, int y, int on);
// The first two keys bound to the command (-1 where there are fewer).
void Menu_FindKeysForCommand(const char* command, int32_t keys[2]);
void Menu_UnbindCommand(const char* command);
