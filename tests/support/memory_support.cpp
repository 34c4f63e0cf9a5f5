// Starts the memory manager for a test on a fresh block from malloc. The block
// is never freed: other modules may keep pointers into it until the process ends.
#include "tests/support/memory_support.h"

#include <cstdlib>

#include "core/memory.h"

void TestMemory_Start(int size) {
  void* block = std::malloc(static_cast<std::size_t>(size));
  if (!block) std::abort();
  Memory_Init(block, size);
}
