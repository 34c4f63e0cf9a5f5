// Support for the virtual machine's tests. Host_Error is defined here until the
// host exists; every test program links it.
#include "tests/support/vm_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/hunk.h"
#include "host/host_error.h"
#include "server/edict.h"
#include "server/progs.h"
#include "server/server.h"
#include "tests/support/memory_support.h"

// Null unless a test sets it, and then Host_Error exits the process.
std::jmp_buf* test_host_error_jump;

void Host_Error(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // Messages longer than the buffer are cut off.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  std::printf("Host_Error: %s\n", text);
  // Flushing first makes sure the line is printed before the jump or the exit.
  std::fflush(stdout);
  if (test_host_error_jump) std::longjmp(*test_host_error_jump, 1);
  std::exit(TEST_HOST_ERROR_STATUS);
}

void TestVM_Load(const std::vector<unsigned char>& program) {
  byte* image = static_cast<byte*>(Hunk_Alloc(static_cast<int>(program.size()) + 1, "progs"));
  std::memcpy(image, program.data(), program.size());
  PR_LoadProgsFromImage(image, static_cast<int>(program.size()));
}

void TestVM_Start(const std::vector<unsigned char>& program) {
  // 4 << 20 is 4,194,304 bytes; memory is started before commands, variables and the program load
  // that follow it.
  TestMemory_Start(4 << 20);
  Cmd_Init();
  PR_Init();
  TestVM_Load(program);
}

void TestVM_SpawnEdicts(int max_clients) {
  // Zeroing first clears every field of any earlier level before the new values are set.
  std::memset(&sv, 0, sizeof(sv));
  svs.max_clients = max_clients;
  // The limit is at least 4: one client gives 4, and eight give 8.
  svs.client_limit = max_clients < 4 ? 4 : max_clients;
  sv.max_edicts = MAX_EDICTS;
  sv.edicts = static_cast<edict*>(Hunk_Alloc(MAX_EDICTS * pr.edict_size, "edicts"));
  // The world plus one edict per client: one client gives 2.
  sv.num_edicts = max_clients + 1;
  sv.state = SERVER_LOADING;
  sv.time = 1.0;
  for (int i = 0; i < sv.num_edicts; ++i) EDICT_NUM(i)->free = 0;
}
