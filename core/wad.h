// The picture archive: "gfx.wad", a WAD2 file loaded whole onto the hunk, whose
// lumps (the always-needed 2D pictures) are then found by name.
#pragma once

#include "core/defs.h"

constexpr int WAD_HEADER_SIZE = 12;  // "WAD2", lump count, directory offset
constexpr int WAD_ENTRY_SIZE = 32;   // one directory entry on disk
constexpr int WAD_NAME_LENGTH = 16;
constexpr int PICTURE_HEADER_SIZE = 8;  // width and height before the pixels
constexpr char TYP_PICTURE = 'B';

// One directory entry, decoded from the file into an aligned record.
struct wad_lump {
  int position;     // of the lump's data in the file
  int stored_size;  // not used by the engine
  int size;         // of the lump's data
  char type;
  char compression;
  char reserved1, reserved2;
  char name[WAD_NAME_LENGTH];  // lower case, zero-padded, unterminated at 16
};
static_assert(sizeof(wad_lump) == WAD_ENTRY_SIZE);

extern byte* wad_base;  // the loaded file
extern int wad_numlumps;
extern wad_lump* wad_lumps;  // the decoded directory

void W_LoadWadFile(const char* path);
// Writes exactly 16 bytes: the name lowered ('A'-'Z' only), zero-padded.
void W_NormaliseName(const char* name, char* out);
wad_lump* W_GetLumpinfo(const char* name);
byte* W_LumpDataByName(const char* name);
// Converts a picture's width and height (the first two 32-bit words) in place from
// little-endian; the picture may sit at any address.
void W_SwapPictureHeader(byte* picture);
