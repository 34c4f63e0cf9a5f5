// Support for the virtual machine's tests: a stand-in for the host's game-ending
// failure (prints "Host_Error: <message>" and exits with status 3), and start-up of
// memory, commands and variables with an assembled program loaded and an edict
// array allocated as a map start does.
#pragma once

#include <csetjmp>
#include <string>
#include <vector>

constexpr int TEST_HOST_ERROR_STATUS = 3;

// When set, Host_Error prints its line and jumps here (as the host's frame loop
// would) instead of exiting. Only engine frames lie between the test's setjmp and
// the jump.
extern std::jmp_buf* test_host_error_jump;

// Memory (4 MiB), commands and variables, then the program bytes copied onto the
// hunk and prepared as PR_LoadProgs does.
void TestVM_Start(const std::vector<unsigned char>& program);
// Loads another program (the hunk is not freed).
void TestVM_Load(const std::vector<unsigned char>& program);
// The level's edicts as a map start makes them: 600 on the hunk, the world and
// max_clients client slots in use, time 1.0, loading.
void TestVM_SpawnEdicts(int max_clients = 1);
