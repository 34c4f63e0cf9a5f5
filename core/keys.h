// Keys and bindings: the key numbers and their names, where key events go
// (key_dest), the 256 bindings with "bind", "unbind" and "unbindall", the
// console's command-line editor with its history and name completion, the chat
// line, the shift table and the repeat rules.
#pragma once

#include <cstdio>

#include "core/defs.h"

// Key numbers. Keys that type a character report that character (letters in
// lower case); the named keys below take the other codes.
using key_number = int;

constexpr key_number K_TAB = 9;
constexpr key_number K_ENTER = 13;
constexpr key_number K_ESCAPE = 27;
constexpr key_number K_SPACE = 32;
constexpr key_number K_SEMICOLON = 59;
constexpr key_number K_BACKSPACE = 127;
constexpr key_number K_UPARROW = 128;
constexpr key_number K_DOWNARROW = 129;
constexpr key_number K_LEFTARROW = 130;
constexpr key_number K_RIGHTARROW = 131;
constexpr key_number K_ALT = 132;
constexpr key_number K_CTRL = 133;
constexpr key_number K_SHIFT = 134;
constexpr key_number K_F1 = 135;  // F1 to F12: 135 to 146
constexpr key_number K_F2 = 136;
constexpr key_number K_F3 = 137;
constexpr key_number K_F4 = 138;
constexpr key_number K_F5 = 139;
constexpr key_number K_F6 = 140;
constexpr key_number K_F7 = 141;
constexpr key_number K_F8 = 142;
constexpr key_number K_F9 = 143;
constexpr key_number K_F10 = 144;
constexpr key_number K_F11 = 145;
constexpr key_number K_F12 = 146;
constexpr key_number K_INS = 147;
constexpr key_number K_DEL = 148;
constexpr key_number K_PGDN = 149;
constexpr key_number K_PGUP = 150;
constexpr key_number K_HOME = 151;
constexpr key_number K_END = 152;
constexpr key_number K_MOUSE1 = 200;
constexpr key_number K_MOUSE2 = 201;
constexpr key_number K_MOUSE3 = 202;
constexpr key_number K_JOY1 = 203;  // JOY1 to JOY4: 203 to 206
constexpr key_number K_AUX1 = 207;  // AUX1 to AUX32: 207 to 238
constexpr key_number K_MWHEELUP = 239;
constexpr key_number K_MWHEELDOWN = 240;
constexpr key_number K_PAUSE = 255;

constexpr int KEY_COUNT = 256;      // key numbers 0 to 255
constexpr int KEY_NAME_COUNT = 73;  // named keys in the name table
constexpr int KEY_EDIT_LINES = 32;  // the console input line and its history
constexpr int KEY_LINE_SIZE = 256;  // bytes of one edit line, prompt and NUL included
constexpr int KEY_CHAT_SIZE = 32;   // chat text with its NUL
constexpr int KEY_CHAT_MAX = KEY_CHAT_SIZE - 1;

// Where key presses go. Any other value is a fault ("Bad key_dest").
enum key_destination : int {
  key_game = 0,
  key_console = 1,
  key_message = 2,  // the chat line
  key_menu = 3,
};
extern key_destination key_dest;

// One entry of the name table; a null name ends it.
struct key_name_entry {
  const char* name;
  key_number number;
};
extern const key_name_entry key_names[KEY_NAME_COUNT + 1];

// The key module's state.
struct key_state_record {
  char* bindings[KEY_COUNT];     // zone copies; null when never bound
  bool console_keys[KEY_COUNT];  // the console editor takes these instead of their bindings
  bool menu_bound[KEY_COUNT];    // their bindings run even while a menu is open
  key_number shift_table[KEY_COUNT];
  int repeats[KEY_COUNT];  // presses since the key's last release
  bool shift_held;
  int event_count;  // +1 per event; a modal wait sets -1 to capture the next key
  key_number last_key;
  char edit_lines[KEY_EDIT_LINES][KEY_LINE_SIZE];  // byte 0 of each is the prompt ']'
  int edit_line;                                   // the line being typed
  int history_line;                                // the line the history keys show
  int cursor;                                      // where the next character goes; 1 right after the prompt
  char chat_text[KEY_CHAT_SIZE];
  int chat_length;
  int team_chat;  // the chat line goes to "say_team"
};
extern key_state_record key_state;

void Key_Init();
// One press (down) or release of a key; the input driver's only way in.
void Key_HandleEvent(key_number key, bool down);
void Key_ConsoleEdit(key_number key);
void Key_ChatEdit(key_number key);

key_number Key_NameToNumber(const char* name);
// "<KEY NOT FOUND>" for -1, "<UNKNOWN KEYNUM>" for a number without a name. A
// one-character name lives in one static buffer that the next such call reuses.
const char* Key_NumberToName(key_number number);
void Key_SetBinding(key_number key, const char* text);
// One "bind" line per bound key, in key order, for the configuration file.
void Key_WriteBindings(std::FILE* stream);

void Key_Bind_f();
void Key_Unbind_f();
void Key_Unbindall_f();
