// Keys and bindings: routing of key events by destination, the bindings and
// their commands, the console line editor (history, completion, scrolling), the
// chat line, and the key-name table.
#include "core/keys.h"

#include <cstring>
#include <initializer_list>

#include "client/client.h"
#include "client/menu.h"
#include "client/screen.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/text.h"
#include "core/zone.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sys.h"

// Routes each key event by key_dest to a binding, the console line editor, the chat line or the
// menu, and keeps bindings as zone-allocated strings that are turned into command-buffer lines.
// Key_Init must run first: it fills the edit lines, the set of keys the console takes, the shift
// table and the keys the menu lets bindings have, and registers the binding commands. For each
// press Key_HandleEvent decides whether the binding runs or whether the key, shifted while shift
// is held, goes to Key_ConsoleEdit, Key_ChatEdit or Menu_HandleKey. The edit lines form a ring,
// each line starting with the ']' prompt; edit_line indexes the line being typed and history_line
// the one being browsed.
key_destination key_dest = key_game;
key_state_record key_state;

// Both lookups walk this table until the null name. Single printable characters are not listed
// here because Key_NameToNumber and Key_NumberToName handle them directly.
const key_name_entry key_names[KEY_NAME_COUNT + 1] = {
    {"TAB", K_TAB},
    {"ENTER", K_ENTER},
    {"ESCAPE", K_ESCAPE},
    {"SPACE", K_SPACE},
    {"BACKSPACE", K_BACKSPACE},
    {"UPARROW", K_UPARROW},
    {"DOWNARROW", K_DOWNARROW},
    {"LEFTARROW", K_LEFTARROW},
    {"RIGHTARROW", K_RIGHTARROW},
    {"ALT", K_ALT},
    {"CTRL", K_CTRL},
    {"SHIFT", K_SHIFT},
    {"F1", K_F1},
    {"F2", K_F2},
    {"F3", K_F3},
    {"F4", K_F4},
    {"F5", K_F5},
    {"F6", K_F6},
    {"F7", K_F7},
    {"F8", K_F8},
    {"F9", K_F9},
    {"F10", K_F10},
    {"F11", K_F11},
    {"F12", K_F12},
    {"INS", K_INS},
    {"DEL", K_DEL},
    {"PGDN", K_PGDN},
    {"PGUP", K_PGUP},
    {"HOME", K_HOME},
    {"END", K_END},
    {"MOUSE1", K_MOUSE1},
    {"MOUSE2", K_MOUSE2},
    {"MOUSE3", K_MOUSE3},
    {"JOY1", K_JOY1},
    {"JOY2", K_JOY1 + 1},
    {"JOY3", K_JOY1 + 2},
    {"JOY4", K_JOY1 + 3},
    {"AUX1", K_AUX1},
    {"AUX2", K_AUX1 + 1},
    {"AUX3", K_AUX1 + 2},
    {"AUX4", K_AUX1 + 3},
    {"AUX5", K_AUX1 + 4},
    {"AUX6", K_AUX1 + 5},
    {"AUX7", K_AUX1 + 6},
    {"AUX8", K_AUX1 + 7},
    {"AUX9", K_AUX1 + 8},
    {"AUX10", K_AUX1 + 9},
    {"AUX11", K_AUX1 + 10},
    {"AUX12", K_AUX1 + 11},
    {"AUX13", K_AUX1 + 12},
    {"AUX14", K_AUX1 + 13},
    {"AUX15", K_AUX1 + 14},
    {"AUX16", K_AUX1 + 15},
    {"AUX17", K_AUX1 + 16},
    {"AUX18", K_AUX1 + 17},
    {"AUX19", K_AUX1 + 18},
    {"AUX20", K_AUX1 + 19},
    {"AUX21", K_AUX1 + 20},
    {"AUX22", K_AUX1 + 21},
    {"AUX23", K_AUX1 + 22},
    {"AUX24", K_AUX1 + 23},
    {"AUX25", K_AUX1 + 24},
    {"AUX26", K_AUX1 + 25},
    {"AUX27", K_AUX1 + 26},
    {"AUX28", K_AUX1 + 27},
    {"AUX29", K_AUX1 + 28},
    {"AUX30", K_AUX1 + 29},
    {"AUX31", K_AUX1 + 30},
    {"AUX32", K_AUX1 + 31},
    {"PAUSE", K_PAUSE},
    {"MWHEELUP", K_MWHEELUP},
    {"MWHEELDOWN", K_MWHEELDOWN},
    {"SEMICOLON", K_SEMICOLON},
    {nullptr, 0},
};

// The pairs of the shift table beyond the letters.
static const char shifted_pairs[][2] = {
    {'1', '!'}, {'2', '@'}, {'3', '#'},  {'4', '$'}, {'5', '%'}, {'6', '^'},  {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'},  {'-', '_'}, {'=', '+'}, {',', '<'},  {'.', '>'},
    {'/', '?'}, {';', ':'}, {'\'', '"'}, {'[', '{'}, {']', '}'}, {'\\', '|'}, {'`', '~'},
};

// Appends the line prefix, text, then the key number when it is not negative, and
// a newline: whole, or not at all when it would not fit a buffer as large as the
// command buffer itself.
static void Key_AddCommandLine(const char* prefix, const char* text, int key) {
  // The buffer is static, so each call reuses it. With a "+forward" binding on 'w' (119), a press
  // queues "+forward 119\n" and the release queues "-forward 119\n".
  static char line[CBUF_SIZE];
  int length = key >= 0 ? std::snprintf(line, sizeof(line), "%s%s %i\n", prefix, text, key)
                        : std::snprintf(line, sizeof(line), "%s%s\n", prefix, text);
  // snprintf reports the full length it wanted to write, so a truncated line is dropped instead of
  // being run in part.
  if (length < 0 || length >= static_cast<int>(sizeof(line))) return;
  Cbuf_AddText(line);
}

// A button command is one whose binding starts with '+'; only these get a release line.
static bool Key_IsButtonCommand(const char* binding) { return binding && binding[0] == '+'; }

// ---------------------------------------------------------------------------
// Start-up

void Key_Init() {
  // Text starts at index 1 after the prompt, so an empty line has its cursor at 1.
  for (char* line : key_state.edit_lines) {
    line[0] = ']';
    line[1] = 0;
  }
  key_state.edit_line = 0;
  key_state.history_line = 0;
  key_state.cursor = 1;

  // The console takes every character from 32 to 127 plus the editing and scrolling keys. '`' and
  // '~' are then removed, so they run their bindings even while the console is up.
  for (int key = 32; key < 128; key++) key_state.console_keys[key] = true;
  for (key_number key : {K_ENTER, K_TAB, K_LEFTARROW, K_RIGHTARROW, K_UPARROW, K_DOWNARROW, K_BACKSPACE,
                         K_PGUP, K_PGDN, K_SHIFT, K_MWHEELUP, K_MWHEELDOWN})
    key_state.console_keys[key] = true;
  key_state.console_keys['`'] = false;
  key_state.console_keys['~'] = false;

  // The table starts as the identity and then maps letters and the pairs, e.g. 'a' to 'A' and '1'
  // to '!'.
  for (int key = 0; key < KEY_COUNT; key++) key_state.shift_table[key] = key;
  for (int key = 'a'; key <= 'z'; key++) key_state.shift_table[key] = key - 'a' + 'A';
  for (const char* pair : shifted_pairs)
    key_state.shift_table[static_cast<unsigned char>(pair[0])] = static_cast<unsigned char>(pair[1]);

  key_state.menu_bound[K_ESCAPE] = true;
  // In the menu destination, F1 to F12 run their bindings; every other key there goes to
  // Menu_HandleKey.
  for (int key = K_F1; key <= K_F12; key++) key_state.menu_bound[key] = true;

  Cmd_AddCommand("bind", Key_Bind_f);
  Cmd_AddCommand("unbind", Key_Unbind_f);
  Cmd_AddCommand("unbindall", Key_Unbindall_f);
}

// ---------------------------------------------------------------------------
// Console line editing

// The name that the text completes: a command's, else a variable's.
static const char* Key_CompleteName(const char* partial) {
  // A command name wins over a variable with the same prefix.
  const char* name = Cmd_CompleteName(partial);
  if (name) return name;
  return Cvar_CompleteName(partial);
}

static void Key_CopyToEditLine(const char* source) {
  char* line = key_state.edit_lines[key_state.edit_line];
  // The copy is skipped when the source is the edit line itself. The terminator is written either
  // way, and the cursor moves to the end.
  if (source != line) COM_CopyStringBounded(line, source, KEY_LINE_SIZE);
  line[KEY_LINE_SIZE - 1] = 0;
  key_state.cursor = COM_StringLength(line);
}

void Key_ConsoleEdit(key_number key) {
  char* line = key_state.edit_lines[key_state.edit_line];

  if (key == K_ENTER) {
    // Sized for the text after the prompt plus the newline and the terminator.
    char text[KEY_LINE_SIZE + 1];
    std::snprintf(text, sizeof(text), "%s\n", line + 1);
    Cbuf_AddText(text);
    Con_PrintFormatted("%s\n", line);
    // The masking wraps only when KEY_EDIT_LINES is a power of two. The line just entered stays in
    // the ring as history.
    key_state.edit_line = (key_state.edit_line + 1) & (KEY_EDIT_LINES - 1);
    key_state.history_line = key_state.edit_line;
    line = key_state.edit_lines[key_state.edit_line];
    line[0] = ']';
    line[1] = 0;
    key_state.cursor = 1;
    // The command may take long: show the line at once while disconnected.
    if (cl_session.state == CONNECTION_DISCONNECTED) SCR_RedrawScreen();
    return;
  }

  if (key == K_TAB) {
    // The whole text after the prompt is completed, and the line is replaced by the name and a
    // space. With no match, nothing changes.
    const char* name = Key_CompleteName(line + 1);
    if (name) {
      std::snprintf(line, KEY_LINE_SIZE, "]%s ", name);
      key_state.cursor = COM_StringLength(line);
    }
    return;
  }

  if (key == K_BACKSPACE || key == K_LEFTARROW) {
    // LEFTARROW erases just as backspace does, because the line is cut at the cursor.
    if (key_state.cursor > 1) key_state.cursor--;
    // The line ends at the cursor now, not only once the console is drawn: keys
    // that arrive before the next drawing (ENTER, TAB) see what is shown.
    line[key_state.cursor] = 0;
    return;
  }

  if (key == K_UPARROW) {
    // Walks back over lines that hold only the prompt. If it wraps round to the edit line without
    // finding text, it lands on the slot after it, the oldest one.
    do {
      key_state.history_line = (key_state.history_line - 1) & (KEY_EDIT_LINES - 1);
    } while (key_state.history_line != key_state.edit_line &&
             !key_state.edit_lines[key_state.history_line][1]);
    if (key_state.history_line == key_state.edit_line)
      key_state.history_line = (key_state.edit_line + 1) & (KEY_EDIT_LINES - 1);
    Key_CopyToEditLine(key_state.edit_lines[key_state.history_line]);
    return;
  }

  if (key == K_DOWNARROW) {
    // Down does nothing while the line being typed is shown.
    if (key_state.history_line == key_state.edit_line) return;
    do {
      key_state.history_line = (key_state.history_line + 1) & (KEY_EDIT_LINES - 1);
    } while (key_state.history_line != key_state.edit_line &&
             !key_state.edit_lines[key_state.history_line][1]);
    // Stepping past the newest history line gives back an empty prompt.
    if (key_state.history_line == key_state.edit_line) {
      line[0] = ']';
      line[1] = 0;
      key_state.cursor = 1;
    } else {
      Key_CopyToEditLine(key_state.edit_lines[key_state.history_line]);
    }
    return;
  }

  if (key == K_PGUP || key == K_MWHEELUP) {
    // Scrolls by 2 lines, at most up to the total less one screen of 8-pixel rows less 1. For
    // example, a height of 240 and 100 lines give a limit of 69.
    int highest = con.total_lines - vid.height / 8 - 1;
    con.scroll_offset += 2;
    if (con.scroll_offset > highest) con.scroll_offset = highest;
    return;
  }

  if (key == K_PGDN || key == K_MWHEELDOWN) {
    con.scroll_offset -= 2;
    if (con.scroll_offset < 0) con.scroll_offset = 0;
    return;
  }

  // Only printable ASCII is typed. A character overwrites the cursor position and ends the line
  // there, so a line holds at most KEY_LINE_SIZE - 2 characters after the prompt.
  if (key < 32 || key > 126) return;
  if (key_state.cursor < KEY_LINE_SIZE - 1) {
    line[key_state.cursor++] = static_cast<char>(key);
    line[key_state.cursor] = 0;
  }
}

// ---------------------------------------------------------------------------
// Chat line editing

static void Key_ClearChat() {
  key_state.chat_text[0] = 0;
  key_state.chat_length = 0;
}

void Key_ChatEdit(key_number key) {
  if (key == K_ENTER) {
    // The text is sent inside quotes to say or say_team, and the key then returns to the game.
    char text[KEY_CHAT_SIZE + 16];
    std::snprintf(text, sizeof(text), "%s \"%s\"\n", key_state.team_chat ? "say_team" : "say",
                  key_state.chat_text);
    Cbuf_AddText(text);
    key_dest = key_game;
    Key_ClearChat();
    return;
  }
  if (key == K_ESCAPE) {
    key_dest = key_game;
    Key_ClearChat();
    return;
  }
  if (key == K_BACKSPACE) {
    if (key_state.chat_length) key_state.chat_text[--key_state.chat_length] = 0;
    return;
  }
  if (key < 32 || key > 126) return;
  // Typing stops at KEY_CHAT_MAX characters, so the quoted text always fits the 16 spare bytes of
  // the command.
  if (key_state.chat_length < KEY_CHAT_MAX) {
    key_state.chat_text[key_state.chat_length++] = static_cast<char>(key);
    key_state.chat_text[key_state.chat_length] = 0;
  }
}

// ---------------------------------------------------------------------------
// Events

[[noreturn]] static void Key_BadDestination() { Sys_Error("Bad key_dest"); }

void Key_HandleEvent(key_number key, bool down) {
  if (key < 0 || key >= KEY_COUNT) return;  // no such key

  // A release resets the count, so the next press counts as the first one.
  if (!down) key_state.repeats[key] = 0;

  // The key is recorded before the check, so a modal wait can read which key arrived.
  key_state.last_key = key;
  if (++key_state.event_count <= 0) return;  // a modal wait took the key

  if (down) {
    key_state.repeats[key]++;
    // Only backspace and pause pass on repeats. Keys from 200 upward that have no binding (null,
    // not empty) print a notice on each first press.
    if (key_state.repeats[key] > 1 && key != K_BACKSPACE && key != K_PAUSE) return;  // auto-repeat
    if (key >= 200 && !key_state.bindings[key])
      Con_PrintFormatted("%s is unbound, hit F4 to set.\n", Key_NumberToName(key));
  }

  if (key == K_SHIFT) key_state.shift_held = down;

  // ESCAPE never runs a binding and acts only on press; in the game or the console it toggles the
  // menu.
  if (key == K_ESCAPE) {
    if (!down) return;
    switch (key_dest) {
      case key_message: Key_ChatEdit(key); return;
      case key_game:
      case key_console: Menu_ToggleMenu_f(); return;
      case key_menu: Menu_HandleKey(key); return;
    }
    Key_BadDestination();
  }

  if (!down) {
    const char* binding = key_state.bindings[key];
    // The release is sent for the key's own binding and also for the binding of its shifted form,
    // both carrying the unshifted key number. A '+' binding on '!' is therefore released when '1'
    // is let go.
    if (Key_IsButtonCommand(binding)) Key_AddCommandLine("-", binding + 1, key);
    key_number shifted = key_state.shift_table[key];
    if (shifted != key) {
      binding = key_state.bindings[shifted];
      if (Key_IsButtonCommand(binding)) Key_AddCommandLine("-", binding + 1, key);
    }
    return;
  }

  // While a demo plays back, a console key in the game destination runs no binding.
  if (cl_session.demo_playback && key_dest == key_game && key_state.console_keys[key]) {
    Menu_ToggleMenu_f();
    return;
  }

  // In the game destination every key runs its binding unless the console is forced up; then the
  // console keys edit the line instead.
  bool run_binding = (key_dest == key_menu && key_state.menu_bound[key]) ||
                     (key_dest == key_console && !key_state.console_keys[key]) ||
                     (key_dest == key_game && (!con.forced_up || !key_state.console_keys[key]));
  if (run_binding) {
    const char* binding = key_state.bindings[key];
    if (!binding) return;
    // A button command gets the key number appended so that its release line can match it; other
    // bindings run as written. An empty binding queues a bare newline.
    if (Key_IsButtonCommand(binding))
      Key_AddCommandLine("", binding, key);
    else
      Key_AddCommandLine("", binding, -1);
    return;
  }

  // Shift changes only the character that is typed, after the choice of binding.
  if (key_state.shift_held) key = key_state.shift_table[key];

  switch (key_dest) {
    case key_message: Key_ChatEdit(key); return;
    case key_game:
    case key_console: Key_ConsoleEdit(key); return;
    case key_menu: Menu_HandleKey(key); return;
  }
  Key_BadDestination();
}

// ---------------------------------------------------------------------------
// Names

key_number Key_NameToNumber(const char* name) {
  if (!name || !name[0]) return -1;
  // A one-character name is its own code and is case-sensitive, so "a" is 97 and "A" is 65. Longer
  // names match the table ignoring case.
  if (!name[1]) return static_cast<unsigned char>(name[0]);
  for (const key_name_entry* entry = key_names; entry->name; entry++)
    if (!COM_CompareStringNoCase(name, entry->name)) return entry->number;
  return -1;
}

const char* Key_NumberToName(key_number number) {
  static char one_character[2];
  if (number == -1) return "<KEY NOT FOUND>";
  // Characters 33 to 126 come back as themselves from a static buffer that the next call
  // overwrites. Space goes through the table as "SPACE".
  if (number > 32 && number < 127) {
    one_character[0] = static_cast<char>(number);
    one_character[1] = 0;
    return one_character;
  }
  for (const key_name_entry* entry = key_names; entry->name; entry++)
    if (entry->number == number) return entry->name;
  return "<UNKNOWN KEYNUM>";
}

// ---------------------------------------------------------------------------
// Bindings

void Key_SetBinding(key_number key, const char* text) {
  // Out-of-range keys are ignored. The old string is freed, and even "" is stored as a new
  // allocation, so a key cleared this way is non-null.
  if (key < 0 || key >= KEY_COUNT) return;
  if (key_state.bindings[key]) {
    Z_Free(key_state.bindings[key]);
    key_state.bindings[key] = nullptr;
  }
  int length = COM_StringLength(text);
  char* copy = static_cast<char*>(Z_Malloc(length + 1));
  COM_CopyMemory(copy, text, length + 1);
  key_state.bindings[key] = copy;
}

// The key named by the command's first argument; -1, after saying so, when there
// is no such key.
static key_number Key_ArgumentKey() {
  key_number key = Key_NameToNumber(Cmd_Argument(1));
  if (key == -1) Con_PrintFormatted("\"%s\" isn't a valid key\n", Cmd_Argument(1));
  return key;
}

void Key_Bind_f() {
  int count = Cmd_ArgCount();
  if (count != 2 && count != 3) {
    Con_PrintFormatted("bind <key> [command] : attach a command to a key\n");
    return;
  }
  key_number key = Key_ArgumentKey();
  if (key == -1) return;
  // With two arguments the binding is printed; with three it is replaced.
  if (count == 2) {
    if (key_state.bindings[key])
      Con_PrintFormatted("\"%s\" = \"%s\"\n", Cmd_Argument(1), key_state.bindings[key]);
    else
      Con_PrintFormatted("\"%s\" is not bound\n", Cmd_Argument(1));
    return;
  }
  Key_SetBinding(key, Cmd_Argument(2));
}

void Key_Unbind_f() {
  if (Cmd_ArgCount() != 2) {
    Con_PrintFormatted("unbind <key> : remove commands from a key\n");
    return;
  }
  key_number key = Key_ArgumentKey();
  if (key == -1) return;
  Key_SetBinding(key, "");
}

void Key_Unbindall_f() {
  // Only bound keys are reset; they are left holding empty strings rather than null.
  for (int key = 0; key < KEY_COUNT; key++)
    if (key_state.bindings[key]) Key_SetBinding(key, "");
}

void Key_WriteBindings(std::FILE* stream) {
  // Empty bindings are skipped. Each line written is a bind command that Key_Bind_f can run again,
  // using the name from Key_NumberToName.
  for (int key = 0; key < KEY_COUNT; key++)
    if (key_state.bindings[key] && key_state.bindings[key][0])
      std::fprintf(stream, "bind \"%s\" \"%s\"\n", Key_NumberToName(key), key_state.bindings[key]);
}
