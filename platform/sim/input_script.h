// Scripted input for the stand-in's pad, keyboard and mouse: a list of timed
// events, each applied once its time has come, before a device is read. A time
// is a frame (counting from 1: the first frame of the run is frame 1, as the run
// limit and the snapshots count) or a millisecond of the console's timer.
//
// A script is text, one event a line; '#' starts a comment:
//   frame 3 pad 0 press cross          button names: select l3 r3 start up right
//   frame 9 pad 0 release cross          down left l2 r2 l1 r1 triangle circle
//   frame 2 pad 0 buttons 0x4000         cross square; "buttons" sets the word
//   frame 4 pad 0 stick ry 0           sticks: rx ry lx ly, 0 to 255
//   frame 1 pad 1 connect              or disconnect (port 0 starts with a pad)
//   ms 1500 key press 0x28             USB usage code (decimal or 0x hex)
//   ms 1600 key release 0x28
//   frame 5 mouse buttons 1            buttons held (1 left, 2 right, 4 middle)
//   frame 6 mouse wheel -1             wheel steps
//   frame 6 mouse move 10 -4           pointer movement
// Programs read the file named by $KELVO_INPUT (settings.h); tests give text.
#pragma once

#include <string>

// Replaces the script with this text. Gives false and a message naming the line
// when the text does not parse (the old script is then cleared).
bool Sim_SetInputScript(const std::string& text, std::string* error);
// Reads the script from a file; false and a message when it cannot be read or
// does not parse.
bool Sim_LoadInputScript(const std::string& path, std::string* error);
void Sim_ClearInputScript();
// Clears the script and forgets that $KELVO_INPUT was looked at: the next device
// read loads the file the settings name (Sim_SetInputScriptPath), as at start.
void Sim_ResetInputScript();
// Applies every event whose time has come. The device libraries call it before
// each read; the first call loads $KELVO_INPUT when a run names one (a file that
// cannot be used ends the run as a hardware fault does). It first lets the frames
// pass that a wait on input without frames takes (frames.h, Sim_InputPolled).
void Sim_RunInputScript();
// Events not applied yet.
int Sim_PendingInputEvents();
