// Start-up for the benchmark programs. The block is kept for the whole process and
// grown when a larger one is asked for.
#include "tests/bench/bench_support.h"

#include <cstdio>
#include <cstdlib>

#include "core/args.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/memory.h"

void BenchMemory_Start(int size, int zone_kilobytes) {
  static void* block;
  static int block_size;
  // The tokenizer's arguments are zone copies: release them while the old zone
  // is still intact.
  if (block_size) Cmd_Tokenize("");
  if (size > block_size) {
    std::free(block);  // nothing of the old block is read after this
    block = std::malloc(static_cast<std::size_t>(size));
    if (!block) std::abort();
    block_size = size;
  }

  // The registries live in the old hunk and zone: forget them.
  command_list = nullptr;
  alias_list = nullptr;
  cvar_list = nullptr;

  static char zone_text[16];
  std::snprintf(zone_text, sizeof zone_text, "%d", zone_kilobytes);
  const char* arguments[] = {"kelvo", "-zone", zone_text};
  COM_SetupArguments(zone_kilobytes > 0 ? 3 : 1, arguments);

  Memory_Init(block, size);
}
