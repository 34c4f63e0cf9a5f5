// The USB keyboard library as the input driver sees it: start, read mode and the
// read of one raw event. Stand-in only: a test or an input script
// (input_script.h) queues key events.
#pragma once

#include "core/defs.h"

constexpr int KBD_READ_RAW = 2;         // read mode: raw events
constexpr byte KBD_RAW_PRESSED = 0xF1;  // event state of a press; other states are releases

// A raw event: state, then the key's USB HID usage code.
constexpr int KBD_RAW_EVENT_SIZE = 2;

// 1 when the keyboard driver is loaded, else 0.
int KbdLib_Init();
void KbdLib_SetReadMode(int mode);
// Takes the oldest queued event into `event` and gives 1; with none queued (or
// without the driver) gives 0 and leaves `event` as it was.
int KbdLib_ReadRaw(byte event[KBD_RAW_EVENT_SIZE]);

// Stand-in only.
void Sim_ResetKeyboard();
// Queues one raw event (pressed: state KBD_RAW_PRESSED, else a release).
void Sim_QueueKeyEvent(int usage, bool pressed);
int Sim_KeyboardReadMode();
int Sim_QueuedKeyEvents();
