// Support for the key and input-driver tests: the key module over fresh memory,
// commands and console; keys watched through button bindings; the stand-in's
// devices reset and the driver started; one frame of polling.
#pragma once

#include <initializer_list>
#include <string>

#include "core/keys.h"

// Memory, the command buffer and commands (with "rec", commands_support.h), the
// console, then Key_Init. The destination is the game.
void TestKeys_Start();
// Binds each key to "+k": the command buffer then shows every press the key
// module acts on ("+k <key>") and every release ("-k <key>").
void TestKeys_Watch(std::initializer_list<key_number> keys);
// The command buffer's text; the buffer is emptied.
std::string TestKeys_TakeBuffer();
// The current edit line of the console.
std::string TestKeys_EditLine();

// The stand-in's pads, keyboard and mouse back to their start (pad 0 plugged in
// when asked, no script but the settings' file), then Input_Init. Key module first: TestKeys_Start.
void TestInput_StartDevices(bool pad_connected = true);
// One host frame's poll (Input_PollDevices), then the stand-in counts the frame.
// Gives the command text the poll produced.
std::string TestInput_Frame();
