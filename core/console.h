// The console's text side: the ring of fixed-width lines on the hunk that every
// print goes into (and to standard output), notify times, the debug log and the
// commands "toggleconsole", "clear", "messagemode" and "messagemode2".
#pragma once

#include "core/defs.h"

constexpr int CON_TEXT_SIZE = 16384;       // bytes in the ring of lines
constexpr int CON_NUM_NOTIFY = 4;          // lines that carry notify times
constexpr int CON_DEFAULT_WIDTH = 38;      // line width while no display exists
constexpr int CON_PRINT_CHARS = 4096;      // a print's formatting buffer
constexpr int CON_DEBUG_LOG_CHARS = 1024;  // the debug-log line
constexpr float CON_CURSOR_SPEED = 4.0f;   // cursor blinks per second of real time

struct console_variable;

struct console_state {
  byte* text;                          // CON_TEXT_SIZE bytes; bit 7 set marks a highlighted character
  int line_width;                      // characters per line
  int total_lines;                     // CON_TEXT_SIZE / line_width
  int current_line;                    // grows only; its row is current_line % total_lines
  int column;                          // next character's position in the current line
  int scroll_offset;                   // lines scrolled back from the newest
  int visible_lines;                   // console height in pixel rows when last drawn
  int forced_up;                       // the console fills the screen
  int notify_height;                   // largest height the notify lines have taken
  float notify_times[CON_NUM_NOTIFY];  // real time each of the last four lines began; 0: none
  int initialized;
  int debug_log;       // "-condebug" was on the command line
  int pending_return;  // a carriage return was printed: the next text rewrites the line
  int in_refresh;      // a screen redraw started by a print is running
};

extern console_state con;
extern console_variable con_notifytime;

void Con_Init();
// Re-lays the text for the display's current width.
void Con_Resize();
// The re-laying itself, for a display width in pixels (below 24 pixels: no display).
void Con_ResizeForDisplayWidth(int display_width);

// Prints to standard output and, once initialised, into the ring. Text that holds
// '%' must be passed as an argument ("%s"), never as the format.
void Con_PrintFormatted(const char* format, ...) KELVO_PRINTF(1, 2);
// Con_PrintFormatted while "developer" is non-zero.
void Con_DeveloperPrint(const char* format, ...) KELVO_PRINTF(1, 2);
// Prints "Con_DebugLog: <text>\n" on standard output; the file name is ignored.
void Con_DebugLog(const char* file, const char* format, ...) KELVO_PRINTF(2, 3);

void Con_AppendText(const char* text);
void Con_NewLine();
void Con_ResetNotifyTimes();

void Con_ToggleConsole_f();
void Con_Clear_f();
void Con_MessageMode_f();
void Con_MessageMode2_f();

// Drawing (through the 2D drawing module).
// The pulled-down console, `height` pixel rows from the top.
void Con_DrawScrollback(int height, int draw_input);
void Con_DrawInputLine();
// Draws an edit line of `size` bytes as the input line: the cursor glyph at
// `cursor`, blanks after it, scrolled so that the cursor stays in view; the line
// ends at the cursor again. The key module's edit line goes through here.
void Con_DrawEditLine(char* line, int size, int cursor);
void Con_DrawNotifyLines();
