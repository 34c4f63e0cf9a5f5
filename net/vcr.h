// Network recording and playback: the records the network layer writes to
// "kelvo.vcr" while "-record" is on, and the playback driver that replays them in
// place of the loopback driver with "-playback".
#pragma once

#include <cstdint>

#include "core/args.h"
#include "net/net.h"

struct sizebuf;

constexpr const char* VCR_FILE_NAME = "kelvo.vcr";

// File header (written and read by the host start-up): the signature word (the
// bytes "1RCV" in file order), the argument count n (the program's count minus
// one), then n arguments, each a 32-bit length (NUL included) and its bytes.
constexpr int32_t VCR_SIGNATURE = 0x56435231;
// A header may hold at most this many arguments: with the program's name they fill
// the longest argument list a recording run can have, "-safe" switches included
// (MAX_ARGUMENT_LIST, core/args.h).
constexpr int VCR_MAX_ARGUMENTS = MAX_ARGUMENT_LIST - 1;
// An argument's recorded length, NUL included, is 1 to this many bytes (the
// command line's limit).
constexpr int VCR_MAX_ARGUMENT_LENGTH = 1024;

// Every record starts with this head: time (IEEE double), operation (int32), four
// zero bytes, connection identifier (64 bits), all little-endian.
constexpr int VCR_HEAD_SIZE = 24;
constexpr int VCR_OP_ACCEPT = 1;       // + the address text (64 bytes) when the identifier is not 0
constexpr int VCR_OP_GETMESSAGE = 2;   // + result; for 1 or 2 also the length and the bytes
constexpr int VCR_OP_SENDMESSAGE = 3;  // + result
constexpr int VCR_OP_CANSEND = 4;      // + result

struct vcr_head {
  double time;
  int32_t op;
  uint64_t identifier;
};

// The read-ahead head of the next record during playback.
extern vcr_head vcr_next;

// Recording: one record each, written to net_state.vcr_file at the host's time.
void VCR_RecordAccept(const ksocket* connection);  // null: identifier 0
void VCR_RecordGetMessage(const ksocket* connection, int result);
void VCR_RecordSend(const ksocket* connection, int result);
void VCR_RecordCanSend(const ksocket* connection, int result);

// The playback driver.
int VCR_Init();
void VCR_ReadNext();
void VCR_FindServers(int transmit);
ksocket* VCR_Connect(const char* host);
ksocket* VCR_AcceptConnection();
int VCR_GetMessage(ksocket* connection);
int VCR_SendMessage(ksocket* connection, const sizebuf* message);
int VCR_CanSend(ksocket* connection);
// Whether the recorded connection's other end had closed where the replay asks:
// 0 when the next record is the recorded run asking whether it could send on it.
int VCR_PeerClosed(const ksocket* connection);
void VCR_Close(ksocket* connection);
// Ends a playback whose run stops before its next frame for a cause of the
// program's own (the stand-in's frame limit), not of the records. When all that
// is left is what the recorded run did after its last frame, the replay has
// matched the whole recording: "=== END OF PLAYBACK===\n", as when its next frame
// meets that end. Otherwise the records go on, and it says so rather than report
// a difference: "=== PLAYBACK CUT SHORT BY %s ===\n" with the cause.
[[noreturn]] void VCR_StopBeforeNextFrame(const char* cause);
void VCR_Shutdown();
