// Starts the memory manager for a test on a fresh block of the given size.
#pragma once

void TestMemory_Start(int size);
