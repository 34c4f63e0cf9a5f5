// Saved games: "save" writes a single-player game to a text file in the game
// directory, "load" starts its level again and puts the saved globals, entities,
// light styles and time back; the description line the menus show.
#pragma once

#include <cstdio>

constexpr int SAVEGAME_VERSION = 5;
constexpr int SAVEGAME_COMMENT_LENGTH = 39;  // the description, without its NUL
constexpr int SAVEGAME_KILLS_COLUMN = 22;    // where the kills text starts in it
constexpr int SAVEGAME_BLOCK_SIZE = 32768;   // one block of the file with its NUL
constexpr int SAVEGAME_LINE_SIZE = 1024;     // one header line

// The saved game "load" is reading, null between loads.
extern std::FILE* load_file;

void Host_Save_f();
void Host_Load_f();
// The 39-character description and its NUL into a buffer of at least 40 bytes.
void Host_BuildSaveComment(char* text);
