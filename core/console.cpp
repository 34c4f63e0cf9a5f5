// The console: the ring of lines, printing, the debug log, notify times, the
// console's commands, and its drawing (scroll-back, input line, notify lines).
#include "core/console.h"

#include <cstdarg>
#include <cstdio>

#include "client/client.h"
#include "client/menu.h"
#include "client/screen.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/hunk.h"
#include "core/keys.h"
#include "core/maths.h"
#include "core/text.h"
#include "host/host.h"
#include "net/net.h"
#include "platform/ps2/display.h"
#include "platform/ps2/sound.h"
#include "platform/ps2/sys.h"
#include "render/draw.h"

console_state con;
console_variable con_notifytime{"con_notifytime", "3"};

// Lines are stamped with the host's real time for the notify area.
static double Con_RealTime() { return host_globals.real_time; }

// The display's width in pixels; 0 until the display has started, which keeps
// the text at its width of 38.
static int Con_DisplayWidth() { return vid.width; }

void Con_Init() {
  con.debug_log = COM_FindParm("-condebug") != 0;
  con.text = static_cast<byte*>(Hunk_Alloc(CON_TEXT_SIZE, "context"));
  COM_FillMemory(con.text, ' ', CON_TEXT_SIZE);
  con.line_width = -1;
  Con_Resize();
  Con_PrintFormatted("Console initialized.\n");

  Cvar_RegisterVariable(&con_notifytime);
  Cmd_AddCommand("toggleconsole", Con_ToggleConsole_f);
  Cmd_AddCommand("messagemode", Con_MessageMode_f);
  Cmd_AddCommand("messagemode2", Con_MessageMode2_f);
  Cmd_AddCommand("clear", Con_Clear_f);
  con.initialized = 1;
}

void Con_Resize() { Con_ResizeForDisplayWidth(Con_DisplayWidth()); }

void Con_ResizeForDisplayWidth(int display_width) {
  int width = display_width / 8 - 2;
  if (width == con.line_width) return;

  if (width < 1) {
    con.line_width = CON_DEFAULT_WIDTH;
    con.total_lines = CON_TEXT_SIZE / CON_DEFAULT_WIDTH;
    COM_FillMemory(con.text, ' ', CON_TEXT_SIZE);
  } else {
    int old_width = con.line_width;
    int old_total = con.total_lines;
    con.line_width = width;
    con.total_lines = CON_TEXT_SIZE / width;

    // Keep the newest lines, each cut to the narrower width, newest at the bottom.
    static byte old_text[CON_TEXT_SIZE];
    COM_CopyMemory(old_text, con.text, CON_TEXT_SIZE);
    COM_FillMemory(con.text, ' ', CON_TEXT_SIZE);
    if (old_width > 0 && old_total > 0) {
      int kept_lines = old_total < con.total_lines ? old_total : con.total_lines;
      int kept_columns = old_width < width ? old_width : width;
      for (int i = 0; i < kept_lines; i++) {
        int old_row = ((con.current_line - i) % old_total + old_total) % old_total;
        int new_row = con.total_lines - 1 - i;
        COM_CopyMemory(con.text + new_row * width, old_text + old_row * old_width, kept_columns);
      }
    }
    Con_ResetNotifyTimes();
  }

  con.scroll_offset = 0;
  con.current_line = con.total_lines - 1;
}

void Con_ResetNotifyTimes() {
  for (float& t : con.notify_times) t = 0;
}

void Con_NewLine() {
  con.column = 0;
  con.current_line++;
  int row = ((con.current_line % con.total_lines) + con.total_lines) % con.total_lines;
  COM_FillMemory(con.text + row * con.line_width, ' ', con.line_width);
}

void Con_AppendText(const char* text) {
  if (!con.text) return;  // before Con_Init the console takes no text
  con.scroll_offset = 0;

  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  int mask = 0;
  if (p[0] == 1) {
    mask = 128;
    Sound_LocalSound("misc/talk.wav");
    p++;
  } else if (p[0] == 2) {
    mask = 128;
    p++;
  }

  bool word_start = true;
  for (unsigned char c; (c = *p) != 0;) {
    // At the start of a word: a word that does not fit the rest of the line moves
    // whole to the next one; a word as long as a line is broken at the line's end.
    // (Measuring again inside the word would split a line-long word after its
    // first character.)
    if (word_start) {
      int word = 0;
      while (word<con.line_width&& static_cast<signed char>(p[word])> 32) word++;
      if (word != con.line_width && con.column + word > con.line_width) con.column = 0;
    }
    word_start = static_cast<signed char>(c) <= 32;
    p++;

    if (con.pending_return) {
      con.current_line--;
      con.pending_return = 0;
    }
    if (con.column == 0) {
      Con_NewLine();
      if (con.current_line >= 0)
        con.notify_times[con.current_line % CON_NUM_NOTIFY] = static_cast<float>(Con_RealTime());
    }

    if (c == '\n') {
      con.column = 0;
    } else if (c == '\r') {
      con.column = 0;
      con.pending_return = 1;
    } else {
      int row = con.current_line % con.total_lines;
      con.text[row * con.line_width + con.column] = static_cast<byte>(c | mask);
      if (++con.column >= con.line_width) con.column = 0;
    }
  }
}

void Con_DebugLog(const char* file, const char* format, ...) {
  (void)file;  // the log goes to standard output; no file is written
  char line[CON_DEBUG_LOG_CHARS];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  Sys_PrintFormatted("Con_DebugLog: %s\n", line);
}

// Prints text that is already formatted.
static void Con_PrintText(const char* text) {
  Sys_PrintFormatted("%s", text);
  if (con.debug_log) Con_DebugLog("condebug.log", "%s", text);
  // A dedicated server has no console to show: its prints go to standard output only.
  if (!con.initialized || !NET_HaveClient()) return;
  Con_AppendText(text);
  // Show the text at once during long operations; a print made by that redraw
  // does not start another one.
  if (cl_session.signon == SIGNONS || screen_loading_disabled || con.in_refresh) return;
  con.in_refresh = 1;
  SCR_RedrawScreen();
  con.in_refresh = 0;
}

void Con_PrintFormatted(const char* format, ...) {
  char text[CON_PRINT_CHARS];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Con_PrintText(text);
}

void Con_DeveloperPrint(const char* format, ...) {
  if (!Cvar_GetValue("developer")) return;
  char text[CON_PRINT_CHARS];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Con_PrintFormatted("%s", text);
}

// "toggleconsole": opens the console from any other destination. From the
// console while connected the destination becomes the game and the edit line is
// cut after its prompt; while not connected the main menu opens instead. In every
// case the loading picture ends.
void Con_ToggleConsole_f() {
  if (key_dest != key_console) {
    key_dest = key_console;
  } else if (cl_session.state == CONNECTION_CONNECTED) {
    key_dest = key_game;
    key_state.edit_lines[key_state.edit_line][1] = 0;
    key_state.cursor = 1;
  } else {
    Menu_Main_f();
  }
  SCR_EndLoadingScreen();
  Con_ResetNotifyTimes();
}

void Con_Clear_f() {
  if (con.text) COM_FillMemory(con.text, ' ', CON_TEXT_SIZE);
}

// "messagemode" and "messagemode2": the chat line, for everybody or for the team.
void Con_MessageMode_f() {
  key_dest = key_message;
  key_state.team_chat = 0;
}

void Con_MessageMode2_f() {
  key_dest = key_message;
  key_state.team_chat = 1;
}

// ---------------------------------------------------------------------------
// Drawing

// Glyph 10 or 11, blinking four times a second of real time.
static int Con_CursorGlyph() { return 10 + (SaturateToInt(Con_RealTime() * CON_CURSOR_SPEED) & 1); }

// One ring row over the whole line width, column c at x = (c + 1) x 8.
static void Con_DrawRow(int row, int y) {
  const byte* text = con.text + row * con.line_width;
  for (int c = 0; c < con.line_width; c++) Draw_Glyph((c + 1) * 8, y, text[c]);
}

void Con_DrawScrollback(int height, int draw_input) {
  if (height <= 0) return;
  Draw_ConsoleBackground(height);
  con.visible_lines = height;

  int rows = (height - 16) >> 3;
  int y = height - 16 - rows * 8;
  for (int i = con.current_line - rows + 1; i <= con.current_line; i++, y += 8) {
    int j = i - con.scroll_offset;
    if (j < 0) j = 0;
    Con_DrawRow(j % con.total_lines, y);
  }

  if (draw_input) Con_DrawInputLine();
}

void Con_DrawInputLine() {
  if (key_dest != key_console && !con.forced_up) return;
  Con_DrawEditLine(key_state.edit_lines[key_state.edit_line], KEY_LINE_SIZE, key_state.cursor);
}

void Con_DrawEditLine(char* line, int size, int cursor) {
  if (cursor < 0 || cursor >= size) return;
  line[cursor] = static_cast<char>(Con_CursorGlyph());
  for (int i = cursor + 1; i < con.line_width && i < size; i++) line[i] = ' ';

  int start = cursor >= con.line_width ? cursor - con.line_width + 1 : 0;
  int y = con.visible_lines - 16;
  for (int c = 0; c < con.line_width && start + c < size; c++)
    Draw_Glyph((c + 1) * 8, y, static_cast<unsigned char>(line[start + c]));

  line[cursor] = 0;
}

void Con_DrawNotifyLines() {
  int y = 0;
  for (int i = con.current_line - CON_NUM_NOTIFY + 1; i <= con.current_line; i++) {
    if (i < 0) continue;
    float time = con.notify_times[i % CON_NUM_NOTIFY];
    if (time == 0) continue;
    if (Con_RealTime() - time > con_notifytime.value) continue;
    screen_copy_top = 1;
    notify_clear_count = 0;
    Con_DrawRow(i % con.total_lines, y);
    y += 8;
  }
  if (key_dest == key_message) {
    screen_copy_top = 1;
    notify_clear_count = 0;
    Draw_Text(8, y, "say:");
    int x = 0;
    while (x < KEY_CHAT_SIZE && key_state.chat_text[x]) {
      Draw_Glyph((x + 5) * 8, y, static_cast<unsigned char>(key_state.chat_text[x]));
      x++;
    }
    Draw_Glyph((x + 5) * 8, y, Con_CursorGlyph());
    y += 8;
  }
  if (y > con.notify_height) con.notify_height = y;
}
