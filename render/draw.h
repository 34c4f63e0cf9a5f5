// 2D drawing: text and pictures written as palette indices straight into the
// 8-bit engine frame (or its console view), the console background, the back
// tile, solid fills and dimming (the loading disc is render/loading_disc.h).
// Pictures come from the picture archive, or from loose files through the cache.
#pragma once

#include "core/cache.h"
#include "core/defs.h"

constexpr int MAX_CACHED_PICS = 128;
constexpr int CACHED_PIC_NAME_LENGTH = 64;  // with the terminator
constexpr int DRAW_FONT_WIDTH = 128;        // "conchars": 16 x 16 glyphs of 8 x 8
constexpr int DRAW_FONT_SIZE = DRAW_FONT_WIDTH * DRAW_FONT_WIDTH;
constexpr int DRAW_DISC_SIZE = 24;
constexpr int DRAW_TRANSPARENT = 255;
constexpr int DRAW_PIC_HEADER_SIZE = 8;  // width and height before the pixels
constexpr float DRAW_VERSION = 1.09f;    // stamped into the console background

// A picture in memory: width and height as host-order int32s (converted on load),
// then width x height palette indices row by row. It may sit at any address, so
// it is read only through the accessors below.
struct pic;

int Draw_PicWidth(const pic* picture);
int Draw_PicHeight(const pic* picture);
byte* Draw_PicPixels(pic* picture);
const byte* Draw_PicPixels(const pic* picture);

struct cached_pic {
  char name[CACHED_PIC_NAME_LENGTH];
  cache_user cache;
};

// The back tile as a descriptor of its pixels.
struct tile_descriptor {
  int width;
  int height;
  byte* pixels;
  int row_bytes;
};

extern cached_pic menu_cachepics[MAX_CACHED_PICS];
extern int menu_numcachepics;
extern byte* draw_font;  // "conchars", null before Draw_Setup
extern pic* draw_disc;   // null before Draw_Setup
extern pic* draw_backtile_pic;
extern tile_descriptor draw_backtile;

void Draw_Setup();
pic* Draw_WadPicture(const char* name);
pic* Draw_CachePic(const char* path);
void Draw_Glyph(int x, int y, int glyph);
void Draw_Text(int x, int y, const char* text);
void Draw_Pic(int x, int y, pic* picture);
void Draw_TransPic(int x, int y, pic* picture);
void Draw_TransPicRemapped(int x, int y, pic* picture, const byte* translation);
// Stamps one glyph into a picture at (x, y) as font byte + 0x60, inside its bounds.
void Draw_StampBackgroundGlyph(pic* picture, int x, int y, int glyph);
void Draw_ConsoleBackground(int lines);
void Draw_BackTileRect(int x, int y, int width, int height);
void Draw_SolidRect(int x, int y, int width, int height, int colour);
void Draw_DimScreen();
