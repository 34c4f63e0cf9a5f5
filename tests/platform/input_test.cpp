// The input driver over the stand-in's pad, keyboard and mouse: scripted
// readings to the key events the key module acts on, the keyboard's usages,
// start-up of the devices, the sticks' dead zone and scale, and the scripts
// themselves (by frame, by millisecond, from the settings' file).
#include "platform/ps2/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/client_input.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "core/keys.h"
#include "host/host.h"
#include "platform/ps2/sys.h"
#include "platform/sim/calllog.h"
#include "platform/sim/frames.h"
#include "platform/sim/input_script.h"
#include "platform/sim/iop.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"
#include "tests/support/input_support.h"
#include "tests/support/sim_support.h"

namespace {

// Registered by the stick tests; its value 3 is the factor every expected stick reading is
// multiplied by, so a raw offset of 18 is checked as 54.
console_variable sensitivity{"sensitivity", "3"};

class InputDriver : public SimTest {
 protected:
  // SimTest's set-up runs first, so the key module and the devices are started on the simulator
  // state it has just prepared.
  void SetUp() override {
    SimTest::SetUp();
    TestKeys_Start();
    TestInput_StartDevices();
  }

  // An ASSERT inside a helper returns only from this helper, not from the calling test; the
  // parser's error text is printed with the failure.
  void Script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(Sim_SetInputScript(text, &error)) << error;
  }
};

// One row of the table: a trace label, the script to run, the keys to watch and the command text
// expected from each frame in turn.
struct ScriptCase {
  const char* what;
  const char* script;
  // Only these keys get the "+k" binding, so events for any other key leave no text in the
  // expected frames.
  std::vector<key_number> watched;
  std::vector<std::string> frames;  // command text of each frame, from frame 1
};

// '/' and ENTER released, in the order of the pad's release sequence.
const std::string pad_release = "-k 47\n-k 13\n";

// Expected text names key numbers as the table pairs them: 13 ENTER, 47 '/', 255 PAUSE, 200 and
// 202 the first and third mouse buttons, 239 and 240 the wheel, 97 'a', 122 'z', 44 ',' and 46
// '.'. An empty string means the frame sent nothing for the watched keys. The stick rows show that
// only the extremes count: ry 255 sends 'z' but ry 254 sends nothing, and lx 0 sends ',' but lx 1
// sends nothing. Raw button words such as 0xc000 replace the whole button state of the pad at
// once.
const ScriptCase script_cases[] = {
    {"holding cross presses ENTER once; letting go releases it",
     "frame 1 pad 0 press cross\nframe 4 pad 0 release cross\n",
     {K_ENTER},
     {"+k 13\n", "", "", "-k 13\n", ""}},
    {"cross, then square with it: the chord sends nothing",
     "frame 1 pad 0 press cross\nframe 2 pad 0 press square\nframe 3 pad 0 release cross\n"
     "frame 4 pad 0 release square\n",
     {K_ENTER, '/'},
     {"+k 13\n", "", "+k 47\n", pad_release, ""}},
    {"cross and square together",
     "frame 1 pad 0 buttons 0xc000\nframe 3 pad 0 buttons 0\n",
     {K_ENTER, '/'},
     {"", "", pad_release, ""}},
    {"holding start repeats PAUSE",
     "frame 1 pad 0 press start\nframe 3 pad 0 release start\n",
     {K_PAUSE},
     {"+k 255\n", "+k 255\n", "-k 255\n", ""}},
    {"R1 and L1 are the mouse buttons",
     "frame 1 pad 0 press r1\nframe 2 pad 0 buttons 0x400\nframe 3 pad 0 buttons 0\n",
     {K_MOUSE1, K_MOUSE3},
     {"+k 200\n", "+k 202\n", "-k 200\n-k 202\n"}},
    {"a held mouse button presses and releases every frame",
     "frame 1 mouse buttons 1\nframe 3 mouse buttons 0\n",
     {K_MOUSE1},
     {"+k 200\n-k 200\n", "+k 200\n-k 200\n", ""}},
    {"two mouse buttons send nothing",
     "frame 1 mouse buttons 3\nframe 2 mouse buttons 4\n",
     {K_MOUSE1, K_MOUSE2, K_MOUSE3},
     {"", "+k 202\n-k 202\n"}},
    {"the wheel",
     "frame 1 mouse wheel 2\nframe 2 mouse wheel -1\n",
     {K_MWHEELUP, K_MWHEELDOWN},
     {"+k 239\n-k 239\n", "+k 240\n-k 240\n", ""}},
    {"right stick fully up sends 'a' every frame",
     "frame 1 pad 0 stick ry 0\nframe 3 pad 0 stick ry 128\n",
     {'a'},
     {"+k 97\n-k 97\n", "+k 97\n-k 97\n", ""}},
    {"the other stick extremes",
     "frame 1 pad 0 stick ry 255\nframe 1 pad 0 stick lx 0\nframe 2 pad 0 stick ry 254\n"
     "frame 2 pad 0 stick lx 255\nframe 3 pad 0 stick lx 1\n",
     {'z', ',', '.'},
     {"+k 122\n-k 122\n+k 44\n-k 44\n", "+k 46\n-k 46\n", ""}},
    {"a keyboard key held, then released once",
     "frame 1 key press 0x28\nframe 3 key release 0x28\n",
     {K_ENTER},
     {"+k 13\n", "", "-k 13\n", ""}},
    {"a keyboard key after the pad was used is pressed once",
     "frame 1 pad 0 press cross\nframe 2 pad 0 release cross\nframe 3 key press 0x28\nframe 6 key release 0x28\n",
     {K_ENTER},
     {"+k 13\n", "-k 13\n", "+k 13\n", "", "", "-k 13\n"}},
    {"one keyboard event a frame",
     "frame 1 key press 0x04\nframe 1 key release 0x04\n",
     {'a'},
     {"+k 97\n", "-k 97\n", ""}},
    {"a pad button after the keyboard's key of the same name is pressed once",
     "frame 1 key press 0x28\nframe 2 key release 0x28\nframe 3 pad 0 press cross\nframe 6 pad 0 release cross\n",
     {K_ENTER},
     {"+k 13\n", "-k 13\n", "+k 13\n", "", "", "-k 13\n", ""}},
    {"a pad taken out reads as a pad at rest",
     "frame 1 pad 0 press cross\nframe 1 pad 0 stick ry 0\nframe 2 pad 0 disconnect\n",
     {K_ENTER, 'a'},
     {"+k 97\n-k 97\n+k 13\n", "-k 13\n", ""}},
    {"the second pad is not read", "frame 1 pad 1 connect\nframe 1 pad 1 press cross\n", {K_ENTER}, {"", ""}},
};

// Each case in a process of its own: frames count from the start of the run.
// The parameter is the case's index in the table.
class InputScript : public InputDriver, public ::testing::WithParamInterface<int> {};

// The binding is made after the script is set, and each call to TestInput_Frame returns the
// command text that one frame produced, which is compared with the row's entry for that frame.
TEST_P(InputScript, ReadingsBecomeKeyEvents) {
  const ScriptCase& c = script_cases[GetParam()];
  SCOPED_TRACE(c.what);
  Script(c.script);
  for (key_number key : c.watched) Key_SetBinding(key, "+k");
  for (std::size_t frame = 0; frame < c.frames.size(); frame++) {
    // The trace counts frames from 1 so that it matches the frame numbers written in the scripts.
    SCOPED_TRACE("frame " + std::to_string(frame + 1));
    EXPECT_EQ(TestInput_Frame(), c.frames[frame]);
  }
}

// Range's end is exclusive, so the sixteen rows run as parameters 0 to 15.
INSTANTIATE_TEST_SUITE_P(Table, InputScript, ::testing::Range(0, static_cast<int>(std::size(script_cases))));

// In the first table row the same hold shows "+k 13" only in frame 1; here the repeat count shows
// a press still reached the key module on each of the three polls.
TEST_F(InputDriver, HeldButtonSendsItsKeyEveryPoll) {
  Script("frame 1 pad 0 press cross\n");
  for (int i = 0; i < 3; i++) TestInput_Frame();
  EXPECT_EQ(key_state.repeats[K_ENTER], 3);  // three presses reached the key module
}

// Trace: keyboard SHIFT held over usages 0x04 and 0x05 types "AB", and the two keys typed after
// SHIFT goes up are the two that BACKSPACE, held over frames 13 and 14, removes. The line is then
// "]AB", and ENTER sends "AB" once and empties the line back to its "]" prompt.
TEST_F(InputDriver, KeyboardAndPadTogetherTypeInTheConsole) {
  key_dest = key_console;
  Script(
      "frame 1 pad 0 press circle\n"  // the pad's SHIFT, used once
      "frame 2 pad 0 release circle\n"
      "frame 3 key press 0xe1\n"  // keyboard SHIFT held over two letters
      "frame 4 key press 0x04\n"
      "frame 5 key release 0x04\n"
      "frame 6 key press 0x05\n"
      "frame 7 key release 0x05\n"
      "frame 8 key release 0xe1\n"
      "frame 9 key press 0x06\n"
      "frame 10 key release 0x06\n"
      "frame 11 key press 0x07\n"
      "frame 12 key release 0x07\n"
      "frame 13 key press 0x2a\n"  // BACKSPACE held for two frames deletes twice
      "frame 15 key release 0x2a\n"
      "frame 16 key press 0x28\n"  // ENTER held for three frames sends once
      "frame 19 key release 0x28\n");
  // Text from all twenty frames is gathered; frame 20 follows ENTER's release in frame 19 and must
  // add nothing.
  std::string commands;
  for (int frame = 1; frame <= 20; frame++) {
    commands += TestInput_Frame();
    // Frame 15 is the one that releases BACKSPACE, after both deleting frames have run.
    if (frame == 15) {
      EXPECT_EQ(TestKeys_EditLine(), "]AB");
    }
  }
  EXPECT_EQ(commands, "AB\n");
  EXPECT_EQ(TestKeys_EditLine(), "]");
}

// Each usage is pressed and never released, and the key module's last key is checked after one
// frame. The final row expects key number 0 for usage 0x39, and usage 0x58 expects '\n' rather
// than K_ENTER.
TEST_F(InputDriver, KeyboardUsagesBecomeKeys) {
  struct Usage {
    int usage;
    key_number key;
  };
  const Usage usages[] = {
      {0x04, 'a'},      {0x1d, 'z'},          {0x1e, '1'},         {0x27, '0'},         {0x28, K_ENTER},
      {0x29, K_ESCAPE}, {0x2a, K_BACKSPACE},  {0x2b, K_TAB},       {0x2c, K_SPACE},     {0x32, '#'},
      {0x35, '`'},      {0x38, '/'},          {0x3a, K_F1},        {0x45, K_F12},       {0x48, K_PAUSE},
      {0x49, K_INS},    {0x4a, K_HOME},       {0x4b, K_PGUP},      {0x4c, K_DEL},       {0x4d, K_END},
      {0x4e, K_PGDN},   {0x4f, K_RIGHTARROW}, {0x50, K_LEFTARROW}, {0x51, K_DOWNARROW}, {0x52, K_UPARROW},
      {0x55, '*'},      {0x58, '\n'},         {0x59, '1'},         {0x62, '0'},         {0x63, '.'},
      {0x67, '='},      {0xe0, K_CTRL},       {0xe1, K_SHIFT},     {0xe2, K_ALT},       {0x39, 0},
  };
  for (const Usage& u : usages) {
    SCOPED_TRACE(u.usage);
    Sim_QueueKeyEvent(u.usage, true);
    TestInput_Frame();
    EXPECT_EQ(key_state.last_key, u.key);  // the pad at rest and the mouse send nothing after it
    // Every usage must also leave the raw keyboard event in slot 0 marked as a press.
    EXPECT_EQ(input_state.keyboard_event[0], KBD_RAW_PRESSED);
  }
}

// Expected order: keyboard and mouse libraries first, the mouse bounded to 0..639 by 0..479 and
// centred at 320, 240 (half of 640 and 480), then port 0 opened and put in its main mode, and port
// 1 opened last.
TEST_F(InputDriver, StartUpOpensEveryDevice) {
  Sim_ClearCallLog();
  Sim_ResetPads();
  Sim_ConnectPad(0, true, 5);  // busy for five state reads after being plugged in
  Input_Init();
  EXPECT_EQ(SimTest_CallLogText(),
            "KbdLib_Init\nMouseLib_Init\nKbdLib_SetReadMode 2\nMouseLib_SetBoundary 0 639 0 479\n"
            "MouseLib_SetReadMode 1\nMouseLib_SetAcceleration 2\nMouseLib_SetThreshold 4\n"
            "PadLib_Init 0\nPadLib_InitPorts 0\nPadLib_OpenPort 0 0\nPadLib_SetMainMode 0 0 1 3\n"
            "PadLib_OpenPort 1 0\n");
  // More than five state reads shows start-up kept reading pad 0 past the five busy reports rather
  // than giving up.
  EXPECT_GT(Sim_PadStateReads(0), 5);
  EXPECT_TRUE(Sim_PadAnalog(0));
  EXPECT_TRUE(Sim_PadOpened(1));
  EXPECT_EQ(Sim_MouseSettings().x, 320);
  EXPECT_EQ(Sim_MouseSettings().y, 240);
}

// When port 0 fails to open, Input_OpenPads returns 0 and never opens port 1. When both ports
// open, it returns 1 even though neither pad ends up in analog mode.
TEST_F(InputDriver, APortThatFailsToOpenEndsThePadSetUp) {
  Sim_ResetPads();
  Sim_ConnectPad(0, true);
  Sim_SetPadOpenFails(0, true);
  EXPECT_EQ(Input_OpenPads(), 0);
  EXPECT_FALSE(Sim_PadOpened(1));

  Sim_ResetPads();
  Sim_ConnectPad(0, false);
  Sim_ConnectPad(1, true);
  Sim_SetPadAnalogCapable(1, false);
  EXPECT_EQ(Input_OpenPads(), 1);
  EXPECT_FALSE(Sim_PadAnalog(0));  // nothing plugged in
  EXPECT_FALSE(Sim_PadAnalog(1));  // no analog mode offered
}

// The two driver modules are loaded with a failing result before Input_Init, which then prints one
// line per missing device instead of stopping.
TEST_F(InputDriver, MissingDriversAreReportedAndPollingGoesOn) {
  Sim_SetModuleResult(sim_module::keyboard, -1);
  Sim_SetModuleResult(sim_module::mouse, -1);
  SifLoadModule("mass:irx/ps2kbd.irx", 0, nullptr);
  SifLoadModule("mass:irx/ps2mouse.irx", 0, nullptr);
  testing::internal::CaptureStdout();
  Input_Init();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Failed to initialise PS2Kbd\nFailed to initialise PS2Mouse\n");

  Key_SetBinding(K_ENTER, "+k");
  Key_SetBinding(K_MOUSE1, "+k");
  // Keyboard, mouse and pad all act in frame 1, yet only the pad's ENTER reaches the key module.
  Script("frame 1 key press 0x28\nframe 1 mouse buttons 1\nframe 1 pad 0 press cross\n");
  EXPECT_EQ(TestInput_Frame(), "+k 13\n");  // the pad only
}

// Worked numbers: right stick 140 gives x = (140 - 122) x 3 = 54, and left stick 0 gives y = -122
// x 3. Plain: yaw turns by -0.022 x 54 and forward is 366. With strafe held: side is 0.8 x 54 and
// yaw stays 0. With mlook held: the y axis moves pitch instead of forward, from -65 down to its
// -70 limit, and forward is 0.
TEST_F(InputDriver, StickMoveTurnsLooksAndMovesByTheButtons) {
  Cvar_RegisterVariable(&sensitivity);
  static console_variable m_side{"m_side", "0.8"}, m_yaw{"m_yaw", "0.022"}, m_pitch{"m_pitch", "0.022"},
      m_forward{"m_forward", "1"}, lookstrafe{"lookstrafe", "0"};
  for (console_variable* v : {&m_side, &m_yaw, &m_pitch, &m_forward, &lookstrafe}) Cvar_RegisterVariable(v);
  struct Case {
    int strafe, mlook;
    float side, yaw, pitch, forward;
  };
  // Right stick at 140 (x = 18 x 3), left stick at 0 (y = -122 x 3).
  const Case cases[] = {
      {0, 0, 0, -0.022f * 54, 0, 366},
      {1, 0, 0.8f * 54, 0, 0, 366},
      {0, 1, 0, -0.022f * 54, -70, 0},  // looking up stops at -70
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.strafe) + std::to_string(c.mlook));
    // Buttons and view angles are set again on each case, because Input_StickMove changes the
    // angles it is given.
    button_strafe.state = c.strafe ? BUTTON_HELD : 0;
    button_mlook.state = c.mlook ? BUTTON_HELD : 0;
    // A starting pitch of -65 means any upward turn of more than 5 reaches the -70 limit.
    cl.view_angles[0] = -65;
    cl.view_angles[1] = 0;
    Sim_SetPadStick(0, sim_stick::right_x, 140);
    Sim_SetPadStick(0, sim_stick::left_y, 0);
    move_command command{};
    Input_StickMove(&command);
    EXPECT_FLOAT_EQ(command.side_move, c.side);
    EXPECT_FLOAT_EQ(cl.view_angles[1], c.yaw);
    EXPECT_FLOAT_EQ(cl.view_angles[0], c.mlook ? c.pitch : -65);
    EXPECT_FLOAT_EQ(command.forward_move, c.forward);
  }
}

// Each axis reads its raw value minus 122, then times sensitivity. Values from 120 to 137 read as
// 0: x 119 gives -3 and x 120 gives 0, while y 138 gives 16 and y 137 gives 0. At the ends, 0
// gives -122 and 255 gives 133.
TEST_F(InputDriver, SticksHaveADeadZoneAndFollowSensitivity) {
  Cvar_RegisterVariable(&sensitivity);
  struct Stick {
    int right_x, left_y;
    float x, y;  // before sensitivity
  };
  const Stick sticks[] = {
      {125, 125, 0, 0}, {140, 140, 18, 18}, {0, 255, -122, 133}, {120, 137, 0, 0}, {119, 138, -3, 16},
  };
  for (const Stick& s : sticks) {
    SCOPED_TRACE(std::to_string(s.right_x) + " " + std::to_string(s.left_y));
    Sim_SetPadStick(0, sim_stick::right_x, s.right_x);
    Sim_SetPadStick(0, sim_stick::left_y, s.left_y);
    Sim_SetPadStick(0, sim_stick::right_y, 0);  // the other two axes do not move
    Sim_SetPadStick(0, sim_stick::left_x, 255);
    // The mouse is moved away before each read so the check below shows that Input_ReadSticks
    // recentred it.
    Sim_MoveMouse(100, 100);
    Input_ReadSticks();
    EXPECT_FLOAT_EQ(input_state.stick_x, s.x * 3);
    EXPECT_FLOAT_EQ(input_state.stick_y, s.y * 3);
    EXPECT_EQ(Sim_MouseSettings().x, 320);  // the mouse is put back in the middle
    EXPECT_EQ(Sim_MouseSettings().y, 240);
  }
  // Input_StickMove uses the last readings and leaves both stick values at 0 afterwards.
  move_command command{};
  Input_StickMove(&command);
  EXPECT_EQ(input_state.stick_x, 0.0f);
  EXPECT_EQ(input_state.stick_y, 0.0f);

  // A pad without analog mode keeps its sticks at rest: no movement.
  Sim_ResetPads();
  Sim_ConnectPad(0, true);
  Sim_SetPadAnalogCapable(0, false);
  Input_OpenPads();
  Sim_SetPadStick(0, sim_stick::right_x, 0);
  Input_ReadSticks();
  EXPECT_EQ(input_state.stick_x, 0.0f);
}

// The file mixes a full comment line, a trailing comment and a blank line, and each of them must
// parse. Times are milliseconds from Sys_StartTimer, so the timer is stepped by hand below.
TEST_F(InputDriver, ScriptsRunByMillisecondFromTheSettingsFile) {
  WriteHostFile("input.txt",
                "# keyboard a, then the right mouse button\n"
                "ms 5 key press 0x04\n"
                "ms 5 key release 0x04   # released in the next read\n"
                "\n"
                "ms 20 mouse buttons 2\n");
  Sim_SetInputScriptPath(HostPath("input.txt"));
  Sim_ResetInputScript();
  Sys_StartTimer();
  Key_SetBinding('a', "+k");
  Key_SetBinding(K_MOUSE2, "+k");

  EXPECT_EQ(TestInput_Frame(), "");
  // The clock is still at 0 ms, so all three of the file's events wait and none is due yet.
  EXPECT_EQ(Sim_PendingInputEvents(), 3);
  Sim_StepTimer(5);
  // Both 'a' events fall due at 5 ms, but one keyboard event is handled per read, so the release
  // only comes in the next frame.
  EXPECT_EQ(TestInput_Frame(), "+k 97\n");
  EXPECT_EQ(TestInput_Frame(), "-k 97\n");
  // 5 + 15 = 20 ms, the time of the mouse event; mouse button 2 is key 201, pressed and released
  // in the same frame.
  Sim_StepTimer(15);
  EXPECT_EQ(TestInput_Frame(), "+k 201\n-k 201\n");
  EXPECT_EQ(Sim_PendingInputEvents(), 0);
}

// Each error names the line it stops on, and a rejected script queues nothing, even when its
// earlier lines were valid, as in the first case.
TEST_F(InputDriver, BadScriptsAreRejectedWithTheirLine) {
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bads[] = {
      {"frame 1 pad 0 press cross\nframe 2 joystick 1\n", "line 2: unknown device \"joystick\""},
      {"tick 1 key press 4\n", "line 1: unknown time unit \"tick\""},
      {"frame -1 key press 4\n", "line 1: bad time \"-1\""},
      {"frame 1 pad 2 press cross\n", "line 1: expected: pad <port 0 or 1> <action> ..."},
      {"frame 1 pad 0 press home\n", "line 1: unknown button \"home\""},
      {"frame 1 pad 0 stick ry 256\n", "line 1: expected: pad <port> stick rx|ry|lx|ly <0 to 255>"},
      {"frame 1 key press 0x100\n", "line 1: expected: key press|release <usage 0 to 255>"},
      {"frame 1 mouse buttons 9\n",
       "line 1: expected: mouse buttons <0 to 7> | wheel <steps> | move <dx> <dy>"},
  };
  for (const Bad& b : bads) {
    std::string error;
    EXPECT_FALSE(Sim_SetInputScript(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error);
    EXPECT_EQ(Sim_PendingInputEvents(), 0);
  }
}

// Numbers are decimal, or hex after "0x": a leading zero is no octal prefix, so
// "08" is a time and "0100" is frame 100, not 64.
TEST_F(InputDriver, ScriptNumbersAreDecimalOrHex) {
  struct time_case {
    const char* time;
    int frame;  // the frame that applies the event
  };
  // A time of 0 is applied by frame 1, the first frame that runs.
  const time_case times[] = {{"8", 8}, {"08", 8}, {"0100", 100}, {"0x10", 16}, {"0X1f", 31}, {"0", 1}};
  for (const time_case& c : times) {
    SCOPED_TRACE(c.time);
    // The frame count is restarted for each case so that the script's time is counted from frame
    // 1.
    Sim_ResetFrames();
    Script(std::string("frame ") + c.time + " mouse wheel 1\n");
    for (int frame = 1; frame <= c.frame; frame++) {
      Sim_RunInputScript();
      // The event must still be pending before its frame and gone once that frame has run the
      // script, never earlier.
      ASSERT_EQ(Sim_PendingInputEvents(), frame < c.frame ? 1 : 0) << "frame " << frame;
      Sim_CountFrame();
    }
  }

  struct wheel_case {
    const char* steps;
    int wheel;
  };
  // A sign may come before either form, so "-0x10" is -16 and "+7" is 7.
  const wheel_case wheels[] = {{"010", 10}, {"-010", -10}, {"0x0a", 10}, {"-0x10", -16}, {"+7", 7}};
  mouse_reading earlier;
  MouseLib_Read(&earlier);  // takes the steps the timed events turned
  for (const wheel_case& c : wheels) {
    SCOPED_TRACE(c.steps);
    Script(std::string("frame 1 mouse wheel ") + c.steps + "\n");
    mouse_reading reading{};
    // The event in frame 1 is returned by the very next mouse read.
    ASSERT_EQ(MouseLib_Read(&reading), 1);
    EXPECT_EQ(reading.wheel, c.wheel);
  }

  // Each bad number is rejected as a bad time, and its text is quoted back unchanged.
  for (const char* bad : {"0x", "09x", "1e2", "0o7", "x10", "-"}) {
    std::string error;
    EXPECT_FALSE(Sim_SetInputScript(std::string("frame ") + bad + " key press 4\n", &error)) << bad;
    EXPECT_EQ(error, std::string("line 1: bad time \"") + bad + "\"");
  }
}

// A script file that cannot be read stops the run with status 3 on the first poll, and the message
// names the path that failed.
TEST_F(InputDriver, AnUnusableScriptFileEndsTheRun) {
  Sim_SetInputScriptPath(HostPath("missing.txt"));
  Sim_ResetInputScript();
  EXPECT_EXIT(Input_PollDevices(), ::testing::ExitedWithCode(3),
              ::testing::HasSubstr("Sim: input script: cannot read " + HostPath("missing.txt")));
  // A folder reads as nothing at all: it is refused too, not taken as an empty script.
  Sim_SetInputScriptPath(folder);
  Sim_ResetInputScript();
  EXPECT_EXIT(Input_PollDevices(), ::testing::ExitedWithCode(3),
              ::testing::HasSubstr("Sim: input script: cannot read " + folder + " (it is a folder)\n"));
}

}  // namespace

// Left stick 0 gives -122 x 3 = 366 of movement. Only with both noclip and strafe on does it go to
// up_move; in the other three cases it is forward_move.
TEST_F(InputDriver, WithNoclipOnTheStrafedStickMovesUpAndDown) {
  Cvar_RegisterVariable(&sensitivity);
  static console_variable m_side{"m_side", "0.8"}, m_yaw{"m_yaw", "0.022"}, m_forward{"m_forward", "1"},
      lookstrafe{"lookstrafe", "0"};
  for (console_variable* v : {&m_side, &m_yaw, &m_forward, &lookstrafe}) Cvar_RegisterVariable(v);
  button_mlook.state = 0;
  for (int noclip : {0, 1}) {
    for (int strafe : {0, 1}) {
      SCOPED_TRACE(std::to_string(noclip) + std::to_string(strafe));
      host_globals.noclip = noclip;
      button_strafe.state = strafe ? BUTTON_HELD : 0;
      Sim_SetPadStick(0, sim_stick::left_y, 0);  // y = -122 x 3
      move_command command{};
      Input_StickMove(&command);
      const bool up = noclip && strafe;
      EXPECT_FLOAT_EQ(command.up_move, up ? 366 : 0);
      EXPECT_FLOAT_EQ(command.forward_move, up ? 0 : 366);
    }
  }
}
