// Starts the memory manager for a test on a fresh block, after putting the
// engine's global state back as a fresh process has it: the cases of a test
// program may run one after another in one process, in any order.
#include "tests/support/memory_support.h"

#include "core/memory.h"
#include "tests/support/reset_support.h"

void TestMemory_Start(int size) {
  TestEngine_Reset();
  Memory_Init(TestEngine_NewBlock(size), size);
}
