// Support for the network tests: a fixture that starts memory, commands, the
// program's arguments, the server's client counts and the network layer over the
// stand-in with its timer stepped by hand, plus byte builders for recording files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/sizebuf.h"
#include "tests/support/sim_support.h"

class NetTest : public SimTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Memory, commands, "deathmatch", the arguments (program name added in front),
  // svs.max_clients and svs.client_limit, then NET_Init. The working directory is
  // the test's folder.
  void StartNet(const std::vector<std::string>& arguments, int max_clients = 1, int client_limit = 4);
  // All of that but NET_Init (a recording file is opened between the two).
  void Prepare(const std::vector<std::string>& arguments, int max_clients = 1, int client_limit = 4);
  // Moves the stand-in's clock.
  void Step(int milliseconds);

  std::string saved_directory;
};

// A message buffer holding `length` bytes: byte i is (seed + i) & 255.
struct TestMessage {
  explicit TestMessage(int length, int seed = 0);
  sizebuf buffer{};
  std::vector<unsigned char> bytes;
};

// The bytes a buffer holds.
std::vector<unsigned char> TestNet_Bytes(const sizebuf& buffer);
// The bytes network_message holds.
std::vector<unsigned char> TestNet_Received();

// Recording-file pieces, little-endian (words through TestFiles_Long).
std::string TestNet_Head(double time, int op, uint64_t identifier);
// The header the host start-up writes: signature, count, then each argument.
std::string TestNet_Header(const std::vector<std::string>& arguments);
// Opens the file for playback and leaves it just past its header, as the host
// start-up does; the handle goes to net_state.vcr_file.
void TestNet_OpenPlayback(const std::string& path);
// Creates the file for recording with the header for the arguments.
void TestNet_OpenRecording(const std::string& path, const std::vector<std::string>& arguments);
