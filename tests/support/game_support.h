// Support for tests of a whole game on the sample level: the engine started on the
// sample game, "map start" run and the local client signed on through the
// loopback driver; commands run locally or as a client's; extra client slots
// filled by hand (no connection) so that commands that walk the slots have
// someone to find; the prints queued for a slot read back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/kit/pack_writer.h"

// A fresh sample game in its own "mass:" folder (edit may change its members first)
// and the engine started on it with the arguments; no game runs yet.
void TestGame_Init(const std::function<void(kit_member_list&)>& edit = {},
                   const std::vector<std::string>& arguments = {});
// A fresh sample game in its own "mass:" folder, the engine started on it with the
// arguments, then "map start" and frames until the local client has signed on.
// Returns the mass folder.
std::string TestGame_Start(const std::vector<std::string>& arguments = {});
// The host's path of a file in the game directory of the last TestGame_Start.
std::string TestGame_File(const std::string& name);
// Host frames of 0.1 s each.
void TestGame_Frames(int count);
// Queues the text and runs frames (so that relayed commands reach the server and
// its prints come back), or with no frames only the command buffer; returns what
// was printed meanwhile on standard output.
std::string TestGame_Run(const std::string& text, int frames = 3);
// Runs the line as typed at the console, at once (no frame).
void TestGame_Local(const std::string& line);
// Fills client slot `slot` by hand: active, spawned, named, its player entity;
// no connection.
void TestGame_AddClient(int slot, const char* name);
// Runs the line on the server as the client of that slot sent it.
void TestGame_FromClient(int slot, const std::string& line);
// The texts of the prints (svc_print) queued in that slot's reliable message, and
// the message emptied.
std::vector<std::string> TestGame_TakePrints(int slot);
