// The server's end-to-end harness: the whole engine started on the sample game
// (or on a generated map and program put in its place), a test client signed on
// through the loopback driver, and every server message it receives decoded into
// commands whose fields the tests check.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/kit/bytes.h"
#include "tools/kit/pack_writer.h"
#include "tools/kit/progs_assembler.h"
#include "tools/kit/world_builder.h"

struct ksocket;
struct server_client;

// One decoded server command. Numbers hold the fields in wire order (coordinates and
// angles already scaled back, the sound mask's optional bytes included); texts hold
// the string fields in order. An entity update has code TEST_SVC_UPDATE and its flag
// word in `bits`; client data has its bits in `bits` too.
constexpr int TEST_SVC_UPDATE = 0x80;
struct test_command {
  int code = 0;
  int bits = 0;
  int entity = 0;  // entity updates, baselines, sounds
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

// One message the client received: its channel (1 reliable, 2 unreliable), its
// bytes and its commands. A message that cannot be decoded fails the test.
struct test_message {
  int channel = 0;
  std::vector<unsigned char> bytes;
  std::vector<test_command> commands;
};

// Decodes a server message; false (with a note in *error) on an illegible one.
bool TestServer_Decode(const std::vector<unsigned char>& bytes, std::vector<test_command>& out,
                       std::string* error);

// A "mass:" folder with the sample game; edit may replace members (for example
// "maps/start.bsp" or "progs.dat") first. Then Host_Init with the arguments.
void TestServer_StartEngine(const std::function<void(kit_member_list&)>& edit = {},
                            const std::vector<std::string>& arguments = {});

// A program for a test level: "world_spawn" precaches the player's model (every
// client slot's baseline names it) and every function the engine calls for a
// client exists and does nothing. Tests add their own functions and fields.
kit_program TestServer_Program();
// Adds every function the engine calls for a client, each doing nothing.
void TestServer_AddClientFunctions(kit_program& p);
// An edit for TestServer_StartEngine that puts the program in place of the sample
// game's; and one that puts a world in place of "maps/start.bsp".
std::function<void(kit_member_list&)> TestServer_UseProgram(const kit_program& program);
std::function<void(kit_member_list&)> TestServer_UseWorld(const kit_world_desc& world);

// The test client's connection, made by TestServer_Connect.
extern ksocket* test_client_socket;

// Connects the test client through the loopback driver (accepted by the next frame).
void TestServer_Connect();
// One server frame (frame time `seconds`), then everything the client received.
std::vector<test_message> TestServer_Frame(double seconds = 0.1);
// The commands of the messages, in order.
std::vector<test_command> TestServer_Commands(const std::vector<test_message>& messages);
// The first command of that code, or null.
const test_command* TestServer_Find(const std::vector<test_command>& commands, int code);
// The host's first client slot.
server_client* TestServer_Client();
// Connects and goes through every sign-on step ("prespawn", "spawn", "begin"), each
// followed by a frame; returns the messages of all the frames.
std::vector<test_message> TestServer_SignOn();
