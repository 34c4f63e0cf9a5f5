// Memory manager start-up: takes the host's block, empties the hunk and the cache
// and places the zone in the hunk's first block of its own.
#include "core/memory.h"

#include <climits>

#include "core/args.h"
#include "core/cache.h"
#include "core/hunk.h"
#include "core/text.h"
#include "core/zone.h"
#include "platform/ps2/sys.h"

memory_state_record memory_state;

// Zone size from "-zone <KB>". Zero (no room for the zone's own record) and sizes
// whose byte count does not fit an int are refused like a missing size.
static int Memory_ZoneSize() {
  int parm = COM_FindParm("-zone");
  if (!parm) return DEFAULT_ZONE_SIZE;
  if (parm >= com_argc - 1) Sys_Error("Memory_Init: you must specify a size in KB after -zone");
  long long kilobytes = COM_ParseInt(com_argv[parm + 1]);
  // A negative size goes on to Hunk_Alloc, which refuses it with its own message.
  if (kilobytes < 0 && kilobytes >= INT_MIN / 1024) return static_cast<int>(kilobytes * 1024);
  if (kilobytes < 1 || kilobytes > INT_MAX / 1024)
    Sys_Error("Memory_Init: you must specify a size in KB after -zone");
  return static_cast<int>(kilobytes * 1024);
}

void Memory_Init(void* base, int size) {
  memory_state.base = static_cast<byte*>(base);
  memory_state.size = size;
  memory_state.low_used = 0;
  memory_state.high_used = 0;
  memory_state.temporary_active = 0;
  memory_state.temporary_mark = 0;
  memory_state.zone = nullptr;

  Cache_Init();

  int zone_size = Memory_ZoneSize();
  memory_state.zone = static_cast<memory_zone*>(Hunk_Alloc(zone_size, "zone"));
  Z_ResetZone(memory_state.zone, zone_size);
}
