// Reading a model file held in memory: a read position that never passes the
// file's end, hunk blocks named after the model being loaded, and the display
// intervals of a group. Shared by the mesh and sprite loaders; a short file or an
// oversized block is a bad model file.
#pragma once

#include <cstdint>

#include "core/defs.h"
#include "core/hunk.h"
#include "platform/ps2/sys.h"
#include "render/model.h"

// A read position in the file that never passes its end.
struct model_file_cursor {
  const byte* at;
  const byte* end;
};

// The next count bytes; fatal when the file ends before them.
inline const byte* Mod_Take(model_file_cursor& cursor, int64_t count) {
  if (count < 0 || count > cursor.end - cursor.at) Mod_FileError("the file ends too early");
  const byte* start = cursor.at;
  cursor.at += count;
  return start;
}

inline int32_t Mod_TakeLong(model_file_cursor& cursor) { return COM_ReadLittleLong(Mod_Take(cursor, 4)); }
inline float Mod_TakeFloat(model_file_cursor& cursor) { return COM_ReadLittleFloat(Mod_Take(cursor, 4)); }

// A zero-filled hunk block of size bytes named after the model.
template <typename T>
T* Mod_HunkBlock(int64_t size) {
  if (size < 0 || size > INT32_MAX)
    Mod_FileError("a block of %lld bytes is too large", static_cast<long long>(size));
  return static_cast<T*>(Hunk_Alloc(static_cast<int>(size), model_load_name));
}

// A group's count display intervals on the hunk; each must be positive, else
// Sys_Error with the loader's own message.
inline float* Mod_TakeIntervals(model_file_cursor& cursor, int count, const char* message) {
  float* intervals = Mod_HunkBlock<float>(static_cast<int64_t>(count) * sizeof(float));
  for (int i = 0; i < count; i++) {
    intervals[i] = Mod_TakeFloat(cursor);
    if (!(intervals[i] > 0)) Sys_Error("%s", message);
  }
  return intervals;
}
