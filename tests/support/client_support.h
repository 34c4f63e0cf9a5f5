// Support for the client's tests: the client started over the network layer's
// stand-in set-up with a plain colour map, a loopback connection whose server side
// the test reads, server messages built with the engine's own writers and parsed
// with a failure turned into the text it printed.
#pragma once

#include <string>
#include <vector>

#include "core/sizebuf.h"
#include "tests/support/net_support.h"

struct ksocket;
struct model;

// A server message under construction.
struct TestServerMessage {
  TestServerMessage();
  TestServerMessage(const TestServerMessage&) = delete;
  TestServerMessage& operator=(const TestServerMessage&) = delete;
  TestServerMessage& Byte(int value);
  TestServerMessage& Char(int value);
  TestServerMessage& Short(int value);
  TestServerMessage& Long(int value);
  TestServerMessage& Float(float value);
  TestServerMessage& String(const char* text);
  TestServerMessage& Coordinate(float value);
  TestServerMessage& Angle(float value);
  unsigned char data[8192];
  sizebuf buffer{};
};

class ClientTest : public NetTest {
 protected:
  // Memory, commands, the network layer, a colour map whose every row is the
  // identity (entry j of each row is j) and CL_Initialize.
  void StartClient(const std::vector<std::string>& arguments = {});
  // CL_EstablishConnection("local") and the server's side accepted.
  void Connect();
  // Puts the message into the network message and parses it. Returns "" when it
  // parsed to the end, else what the host printed for the failure that ended it.
  // Everything it printed is kept in `printed`.
  std::string Parse(const TestServerMessage& message);
  // Runs the call as Parse runs the parse: "" when it returned, else what the host
  // printed for the failure that ended it.
  std::string Guarded(void (*call)());
  // The next message the server side received, or an empty list.
  std::vector<unsigned char> ServerReceive();
  // A level's worth of client state without loading one: maxclients, scores on
  // the hunk and the world's slot.
  void StartLevel(int maxclients);

  ksocket* server = nullptr;
  std::string printed;
  int aborted = 0;  // the last Parse ended in a failure call
  unsigned char colour_map[64 * 256];
};

// A model record with the name and flags given, for entity slots.
model* TestClient_Model(const char* name, int flags = 0, int sync_type = 0);
