// Message buffers: allocation on the hunk, reservation with the overflow rules,
// and appending bytes and strings.
#include "core/sizebuf.h"

#include <cstring>

#include "core/console.h"
#include "core/hunk.h"
#include "platform/ps2/sys.h"

namespace {
constexpr int SIZEBUF_MINIMUM = 256;
}

void SZ_Allocate(sizebuf* buffer, int size) {
  if (size < SIZEBUF_MINIMUM) size = SIZEBUF_MINIMUM;
  buffer->data = static_cast<byte*>(Hunk_Alloc(size, "sizebuf"));
  buffer->capacity = size;
  buffer->length = 0;
}

sizebuf SZ_OnStorage(byte* data, int capacity) {
  sizebuf buffer{};
  buffer.data = data;
  buffer.capacity = capacity;
  return buffer;
}

void SZ_Clear(sizebuf* buffer) { buffer->length = 0; }

// A reservation that does not fit: fatal, or the buffer is emptied and flagged.
// Kept out of line so that every message write's common path needs no frame.
[[gnu::cold, gnu::noinline]] static void SZ_Overflow(sizebuf* buffer, int count) {
  if (!buffer->allowoverflow) Sys_Error("SZ_GetSpace: overflow without allowoverflow set");
  if (count > buffer->capacity) Sys_Error("SZ_GetSpace: %i is > full buffer size", count);
  buffer->overflowed = 1;
  Con_PrintFormatted("SZ_GetSpace: overflow");
  SZ_Clear(buffer);
}

byte* SZ_GetSpace(sizebuf* buffer, int count) {
  // Written as a difference so a huge count cannot overflow the sum.
  if (count > buffer->capacity - buffer->length) SZ_Overflow(buffer, count);
  byte* space = buffer->data + buffer->length;
  buffer->length += count;
  return space;
}

void SZ_AppendBytes(sizebuf* buffer, const void* bytes, int count) {
  byte* space = SZ_GetSpace(buffer, count);
  if (count > 0) std::memcpy(space, bytes, static_cast<std::size_t>(count));
}

void SZ_AppendString(sizebuf* buffer, const char* text) {
  const int count = static_cast<int>(std::strlen(text)) + 1;  // the text and its NUL

  // An empty buffer does not end in a NUL: there is no byte before its start.
  const bool ends_in_nul = buffer->length > 0 && buffer->data[buffer->length - 1] == 0;
  if (!ends_in_nul) {
    std::memcpy(SZ_GetSpace(buffer, count), text, static_cast<std::size_t>(count));
    return;
  }

  // The text takes the place of the trailing NUL: one byte less is reserved.
  byte* space = SZ_GetSpace(buffer, count - 1);
  if (space != buffer->data) {
    std::memcpy(space - 1, text, static_cast<std::size_t>(count));
    return;
  }
  // The reservation overflowed and emptied the buffer, so there is no NUL to
  // overwrite: the text starts the buffer afresh, with its own NUL.
  SZ_Clear(buffer);
  std::memcpy(SZ_GetSpace(buffer, count), text, static_cast<std::size_t>(count));
}
