// The game-pad library as the input driver sees it: start, port opening, the
// pad's state, its mode table, the switch to analog mode and the read of one
// report. Stand-in only: a test or an input script (input_script.h) connects
// pads and holds their buttons and sticks.
#pragma once

#include "core/defs.h"

constexpr int PAD_PORTS = 2;
constexpr int PAD_AREA_SIZE = 256;   // the area a port is opened with
constexpr int PAD_AREA_ALIGN = 64;   // its required alignment
constexpr int PAD_REPORT_SIZE = 32;  // bytes one read writes

// States reported by PadLib_GetState.
constexpr int PAD_STATE_DISCONNECTED = 0;
constexpr int PAD_STATE_FINDING = 2;  // finding the controller
constexpr int PAD_STATE_BUSY = 4;     // carrying out a command (just plugged in)
constexpr int PAD_STATE_STABLE = 6;

// The mode table and the modes.
constexpr int PAD_MODE_TABLE = 4;
constexpr int PAD_TYPE_DIGITAL = 4;
constexpr int PAD_TYPE_ANALOG = 7;
constexpr int PAD_MAIN_MODE_ANALOG = 1;
constexpr int PAD_MODE_LOCK = 3;

// Report layout: byte 0 status (0 when the read succeeded), byte 1 the pad's
// mode, bytes 2 and 3 the buttons (active low, low byte first), bytes 4 to 7 the
// right stick horizontal and vertical, then the left stick horizontal and
// vertical (0 to 255, 128 at rest).
constexpr int PAD_STICK_REST = 128;

// Button bits of the button word (set = held).
constexpr unsigned PAD_SELECT = 0x0001;
constexpr unsigned PAD_L3 = 0x0002;
constexpr unsigned PAD_R3 = 0x0004;
constexpr unsigned PAD_START = 0x0008;
constexpr unsigned PAD_UP = 0x0010;
constexpr unsigned PAD_RIGHT = 0x0020;
constexpr unsigned PAD_DOWN = 0x0040;
constexpr unsigned PAD_LEFT = 0x0080;
constexpr unsigned PAD_L2 = 0x0100;
constexpr unsigned PAD_R2 = 0x0200;
constexpr unsigned PAD_L1 = 0x0400;
constexpr unsigned PAD_R1 = 0x0800;
constexpr unsigned PAD_TRIANGLE = 0x1000;
constexpr unsigned PAD_CIRCLE = 0x2000;
constexpr unsigned PAD_CROSS = 0x4000;
constexpr unsigned PAD_SQUARE = 0x8000;

// The two start-up calls; both take 0 and give 1.
int PadLib_Init(int mode);
int PadLib_InitPorts(int mode);
// Opens a port with its area; 0 when it fails (bad port or slot, misaligned area).
int PadLib_OpenPort(int port, int slot, void* area);
int PadLib_GetState(int port, int slot);
// Table PAD_MODE_TABLE: index -1 gives the number of modes, index i the type of
// mode i; anything else gives 0.
int PadLib_InfoMode(int port, int slot, int table, int index);
// 1 when the pad takes the mode, 0 otherwise.
int PadLib_SetMainMode(int port, int slot, int mode, int lock);
// Writes one report of PAD_REPORT_SIZE bytes; 1 for a connected pad. A
// disconnected pad gives 0 and the report of a pad at rest (see pad.cpp).
int PadLib_Read(int port, int slot, byte* report);

// Stand-in only.
enum class sim_stick { right_x, right_y, left_x, left_y, count };

// Back to the start: both ports closed, a pad at rest plugged into port 0 and
// none into port 1.
void Sim_ResetPads();
// A pad plugged into the port (connected) or taken out. A pad that is plugged in
// reports busy for the given number of state reads first.
void Sim_ConnectPad(int port, bool connected, int busy_reads = 0);
// Opening the port fails from now on (or works again).
void Sim_SetPadOpenFails(int port, bool fails);
// Whether the pad offers analog mode in its mode table (default: it does).
void Sim_SetPadAnalogCapable(int port, bool capable);
void Sim_SetPadButtons(int port, unsigned held);
void Sim_PressPadButtons(int port, unsigned buttons);
void Sim_ReleasePadButtons(int port, unsigned buttons);
void Sim_SetPadStick(int port, sim_stick stick, int value);
// What the pad library has been told.
bool Sim_PadOpened(int port);
bool Sim_PadAnalog(int port);
int Sim_PadStateReads(int port);
