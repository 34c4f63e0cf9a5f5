// Message buffers: a block of storage with a fill length, into which the writers
// reserve space at the end. Used for every message, the command buffer and demos.
#pragma once

#include "core/defs.h"

struct sizebuf {
  int allowoverflow;  // 1: an overflowing reservation empties the buffer instead of ending the program
  int overflowed;     // set when an overflow emptied the buffer; cleared only by the owner
  byte* data;
  int capacity;  // bytes of storage
  int length;    // bytes in use
};

// Gives the buffer storage on the hunk (named "sizebuf"); sizes below 256 become
// 256. The length becomes 0; the flags are left as the owner set them.
void SZ_Allocate(sizebuf* buffer, int size);

// An empty buffer on the caller's own storage (a message built on the stack); an
// overflow is fatal.
sizebuf SZ_OnStorage(byte* data, int capacity);

// Empties the buffer (the overflowed flag is not touched).
void SZ_Clear(sizebuf* buffer);

// Reserves count bytes at the end and returns their address. An overflow is fatal
// without allowoverflow; with it the buffer is emptied first and flagged.
byte* SZ_GetSpace(sizebuf* buffer, int count);

// Reserves count bytes and copies them in.
void SZ_AppendBytes(sizebuf* buffer, const void* bytes, int count);

// Appends text so the buffer holds one NUL-terminated string: a trailing NUL is
// overwritten by the text, otherwise the text and its NUL are appended.
void SZ_AppendString(sizebuf* buffer, const char* text);
