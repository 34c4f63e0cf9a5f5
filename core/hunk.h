// The hunk: the block's two stack-like ends. The low end holds start-up and level
// data freed back to marks; the high end holds the video buffers and the one
// temporary block. Every block is zero-filled and carries a named header.
#pragma once

#include <cstdint>

constexpr int32_t HUNK_SENTINEL = 0x1df001ed;
constexpr int HUNK_NAME_LENGTH = 8;

struct hunk_header {
  int32_t sentinel;             // HUNK_SENTINEL
  int32_t size;                 // whole block including this header, a multiple of 16
  char name[HUNK_NAME_LENGTH];  // owner's name; not terminated when it has 8 characters
};
static_assert(sizeof(hunk_header) == 16);

// Low end; running out is fatal.
void* Hunk_Alloc(int size, const char* name);
void* Hunk_AllocUnnamed(int size);
int Hunk_GetLowMark();
void Hunk_FreeToLowMark(int mark);

// High end; running out prints and gives null.
void* Hunk_HighAllocName(int size, const char* name);
int Hunk_GetHighMark();
void Hunk_FreeToHighMark(int mark);

// The one short-lived block on the high end: the next temporary allocation, any
// high-end allocation and any high-mark query or free discard it.
void* Hunk_AllocTemporary(int size);

// Walks the low-end blocks; a damaged header is fatal.
void Hunk_Check();
