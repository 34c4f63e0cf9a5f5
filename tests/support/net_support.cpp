// Support for the network tests.
#include "tests/support/net_support.h"

#include <unistd.h>

#include <cstring>

#include "client/client.h"
#include "core/args.h"
#include "core/cvar.h"
#include "core/msg.h"
#include "host/host.h"
#include "net/net.h"
#include "net/vcr.h"
#include "platform/ps2/sys.h"
#include "platform/sim/registers.h"
#include "server/server.h"
#include "tests/support/commands_support.h"
#include "tests/support/files_support.h"
#include "tests/support/memory_support.h"

// Prepare registers this in place of the host's own variable. Being static, the same object serves
// every case.
static console_variable test_deathmatch{"deathmatch", "0"};

// The working directory is saved and changed to the test's folder, so relative recording paths
// land there. TearDown restores it.
void NetTest::SetUp() {
  SimTest::SetUp();
  char directory[4096];
  ASSERT_NE(::getcwd(directory, sizeof(directory)), nullptr);
  saved_directory = directory;
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  // Each case starts with no interrupt handlers (the test main resets the
  // stand-in), so each starts the timer of its own.
  Sys_StartTimer();
}

void NetTest::TearDown() {
  // A failed return is recorded, but SimTest::TearDown still runs.
  if (::chdir(saved_directory.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_directory;
  SimTest::TearDown();
}

void NetTest::StartNet(const std::vector<std::string>& arguments, int max_clients, int client_limit) {
  Prepare(arguments, max_clients, client_limit);
  NET_Init();
}

// Memory must come first, since commands and variables allocate from it. The arguments must be set
// before COM_FindParm reads them below.
void NetTest::Prepare(const std::vector<std::string>& arguments, int max_clients, int client_limit) {
  // 4 << 20 is 4 MiB.
  TestMemory_Start(4 << 20);
  TestCommands_Init();
  TestCommands_SetArguments(arguments);
  // The host registers "deathmatch"; "maxplayers" sets it.
  Cvar_RegisterVariable(&test_deathmatch);
  svs.max_clients = max_clients;
  svs.client_limit = client_limit;
  // As the host's start-up sets it: no client on a dedicated server.
  cl_session.state = COM_FindParm("-dedicated") ? CONNECTION_DEDICATED : CONNECTION_DISCONNECTED;
  host_globals.host_time = 1.0;  // as the host's start-up leaves it
}

void NetTest::Step(int milliseconds) { Sim_StepTimer(milliseconds); }

// Storage holds at least one byte even for a length of 0 or less, while the buffer's length stays
// as given. For example, length 3 with seed 254 gives 254, 255, 0.
TestMessage::TestMessage(int length, int seed) : bytes(static_cast<std::size_t>(length > 0 ? length : 1)) {
  for (int i = 0; i < length; i++)
    bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>((seed + i) & 255);
  buffer.data = bytes.data();
  buffer.capacity = static_cast<int>(bytes.size());
  buffer.length = length;
}

// Copies only the first `length` bytes, not the whole capacity.
std::vector<unsigned char> TestNet_Bytes(const sizebuf& buffer) {
  return std::vector<unsigned char>(buffer.data, buffer.data + buffer.length);
}

std::vector<unsigned char> TestNet_Received() { return TestNet_Bytes(network_message); }

// The result is 24 bytes: the time's 8 bytes low first, the op word, a zero word, and the
// identifier's 8 bytes low first.
std::string TestNet_Head(double time, int op, uint64_t identifier) {
  uint64_t bits;
  std::memcpy(&bits, &time, sizeof(bits));
  std::string bytes;
  for (int i = 0; i < 8; i++) bytes += static_cast<char>((bits >> (8 * i)) & 0xff);
  bytes += TestFiles_Long(op);
  bytes += TestFiles_Long(0);
  for (int i = 0; i < 8; i++) bytes += static_cast<char>((identifier >> (8 * i)) & 0xff);
  return bytes;
}

// Each argument is written as a length that counts its NUL, then the text and the NUL.
// "-dedicated" gives 11. "-record" is stored as "-playback".
std::string TestNet_Header(const std::vector<std::string>& arguments) {
  std::string bytes = TestFiles_Long(VCR_SIGNATURE) + TestFiles_Long(static_cast<int32_t>(arguments.size()));
  for (const std::string& argument : arguments) {
    const std::string& written = argument == "-record" ? std::string("-playback") : argument;
    bytes += TestFiles_Long(static_cast<int32_t>(written.size() + 1));
    bytes += written;
    bytes += '\0';
  }
  return bytes;
}

// Reads and discards the signature, then reads the count and skips each length-prefixed argument.
// A short read fails the assertion and returns before vcr_file is set.
void TestNet_OpenPlayback(const std::string& path) {
  int handle = -1;
  ASSERT_GE(Sys_OpenForRead(path.c_str(), &handle), 0);
  unsigned char word[4];
  ASSERT_EQ(Sys_ReadHandle(handle, word, 4), 4);
  ASSERT_EQ(Sys_ReadHandle(handle, word, 4), 4);
  int count = word[0] | (word[1] << 8) | (word[2] << 16) | (word[3] << 24);
  for (int i = 0; i < count; i++) {
    ASSERT_EQ(Sys_ReadHandle(handle, word, 4), 4);
    int length = word[0] | (word[1] << 8) | (word[2] << 16) | (word[3] << 24);
    std::vector<char> text(static_cast<std::size_t>(length));
    ASSERT_EQ(Sys_ReadHandle(handle, text.data(), length), length);
  }
  net_state.vcr_file = handle;
}

void TestNet_OpenRecording(const std::string& path, const std::vector<std::string>& arguments) {
  int handle = Sys_OpenForWrite(path.c_str());
  ASSERT_NE(handle, -1);
  std::string header = TestNet_Header(arguments);
  ASSERT_EQ(Sys_WriteHandle(handle, header.data(), static_cast<int>(header.size())),
            static_cast<int>(header.size()));
  // The handle stays open just past the header, ready for recorded entries.
  net_state.vcr_file = handle;
}
