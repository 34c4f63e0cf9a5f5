// Starts the memory manager for a test on a fresh block of the given size, the
// engine put back as a fresh process has it first.
#pragma once

void TestMemory_Start(int size);
