// Puts the engine's global state back as a fresh process has it, so that one
// process can start the engine again and again (every case of a test program run
// whole, repeated or shuffled, and every input of a fuzz target).
#pragma once

// Forgets every registry (variables go back to the text they were registered
// with, commands and aliases are dropped, command registration opens again), the
// records of the host, client, server, network and virtual machine, the loaded
// models and pictures, the search paths and open files (closed), the memory
// manager's records (the caller starts it on a block of its choice). The
// arguments are the caller's to set, before or after.
void TestEngine_Reset();

// A fresh block for the memory manager, the one before it freed: nothing the
// reset leaves may point into it.
void* TestEngine_NewBlock(int size);
