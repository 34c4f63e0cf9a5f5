// Scripted input: parses the event list and applies each event to the pad,
// keyboard or mouse model once its frame or millisecond has come.
#include "platform/sim/input_script.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/sim/frames.h"
#include "platform/sim/keyboard.h"
#include "platform/sim/mouse.h"
#include "platform/sim/pad.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"

namespace {

// Selects which clock an event's time counts on: frame times compare with the number of the frame
// about to be shown, and millisecond times compare with the timer interrupt count.
enum class script_unit { frame, millisecond };

enum class script_action {
  pad_press,
  pad_release,
  pad_buttons,
  pad_stick,
  pad_connect,
  pad_disconnect,
  key_press,
  key_release,
  mouse_buttons,
  mouse_wheel,
  mouse_move,
};

// The meanings of `a` and `b` depend on `action`: a button bit or word, a stick index and its
// value, a key usage, a mouse button mask, wheel steps, or a move's dx and dy. `port` is used only
// by pad actions, and unused fields stay 0.
struct script_event {
  script_unit unit;
  long time;
  script_action action;
  int port;
  long a, b;
};

struct script_state {
  bool settings_checked;  // $KELVO_INPUT looked at (or a test gave its own script)
  // Parsed events not yet applied, kept in file order.
  std::vector<script_event> pending;
};

script_state script;

struct button_name {
  const char* name;
  unsigned bit;
};

constexpr button_name button_names[] = {
    {"select", PAD_SELECT},
    {"l3", PAD_L3},
    {"r3", PAD_R3},
    {"start", PAD_START},
    {"up", PAD_UP},
    {"right", PAD_RIGHT},
    {"down", PAD_DOWN},
    {"left", PAD_LEFT},
    {"l2", PAD_L2},
    {"r2", PAD_R2},
    {"l1", PAD_L1},
    {"r1", PAD_R1},
    {"triangle", PAD_TRIANGLE},
    {"circle", PAD_CIRCLE},
    {"cross", PAD_CROSS},
    {"square", PAD_SQUARE},
};

constexpr const char* stick_names[] = {"rx", "ry", "lx", "ly"};
// Apply casts a stick's index straight to sim_stick, so this array must follow the enum's order.
// The assertion checks only the count.
static_assert(std::size(stick_names) == static_cast<std::size_t>(sim_stick::count));

// A number in decimal or, after "0x", in hex, with an optional sign. A leading
// zero is decimal ("08" is 8), never octal.
bool Number(const std::string& token, long* value) {
  if (token.empty()) return false;
  // Hex is detected after an optional sign. "-0x10" is read in base 16 and gives -16.
  const std::size_t digits = token[0] == '-' || token[0] == '+' ? 1 : 0;
  const bool hex = token.compare(digits, 2, "0x") == 0 || token.compare(digits, 2, "0X") == 0;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(token.c_str(), &end, hex ? 16 : 10);
  // The three checks reject, in turn, values too large for long, trailing characters ("12ms"), and
  // tokens with no digits at all ("-").
  return errno == 0 && *end == 0 && end != token.c_str();
}

bool InRange(long value, long low, long high) { return value >= low && value <= high; }

// One line's words into an event; the message says what is wrong.
bool ParseEvent(const std::vector<std::string>& w, script_event* event, std::string* message) {
  // `message` must not be null; it is written on every failure.
  auto fail = [message](const std::string& text) {
    *message = text;
    return false;
  };
  if (w.size() < 3) return fail("expected: frame|ms <time> <device> ...");
  if (w[0] == "frame")
    event->unit = script_unit::frame;
  else if (w[0] == "ms")
    event->unit = script_unit::millisecond;
  else
    return fail("unknown time unit \"" + w[0] + "\"");
  // A time of 0 is accepted and is due at the first poll.
  if (!Number(w[1], &event->time) || event->time < 0) return fail("bad time \"" + w[1] + "\"");
  event->port = 0;
  event->a = event->b = 0;

  const std::string& device = w[2];
  if (device == "pad") {
    long port;
    // Example: "frame 10 pad 1 press cross" gives port 1, pad_press and a = PAD_CROSS, due at
    // frame 10.
    if (w.size() < 5 || !Number(w[3], &port) || !InRange(port, 0, PAD_PORTS - 1))
      return fail("expected: pad <port 0 or 1> <action> ...");
    event->port = static_cast<int>(port);
    const std::string& what = w[4];
    if (what == "connect" || what == "disconnect") {
      if (w.size() != 5) return fail("extra words after " + what);
      event->action = what == "connect" ? script_action::pad_connect : script_action::pad_disconnect;
      return true;
    }
    if (what == "press" || what == "release") {
      if (w.size() != 6) return fail("expected: pad <port> " + what + " <button>");
      event->action = what == "press" ? script_action::pad_press : script_action::pad_release;
      for (const button_name& b : button_names)
        if (w[5] == b.name) {
          event->a = b.bit;
          return true;
        }
      return fail("unknown button \"" + w[5] + "\"");
    }
    if (what == "buttons") {
      if (w.size() != 6 || !Number(w[5], &event->a) || !InRange(event->a, 0, 0xFFFF))
        return fail("expected: pad <port> buttons <word 0 to 0xffff>");
      event->action = script_action::pad_buttons;
      return true;
    }
    if (what == "stick") {
      if (w.size() != 7 || !Number(w[6], &event->b) || !InRange(event->b, 0, 255))
        return fail("expected: pad <port> stick rx|ry|lx|ly <0 to 255>");
      event->action = script_action::pad_stick;
      // Example: "ms 500 pad 0 stick lx 0" gives a = 2 (the index of "lx") and b = 0.
      for (long i = 0; i < static_cast<long>(std::size(stick_names)); i++)
        if (w[5] == stick_names[i]) {
          event->a = i;
          return true;
        }
      return fail("unknown stick \"" + w[5] + "\"");
    }
    return fail("unknown pad action \"" + what + "\"");
  }
  if (device == "key") {
    if (w.size() != 5 || (w[3] != "press" && w[3] != "release") || !Number(w[4], &event->a) ||
        !InRange(event->a, 0, 255))
      return fail("expected: key press|release <usage 0 to 255>");
    event->action = w[3] == "press" ? script_action::key_press : script_action::key_release;
    return true;
  }
  if (device == "mouse") {
    if (w.size() < 4) return fail("expected: mouse buttons|wheel|move ...");
    // The three mouse forms are tried in turn. A wrong word count or an out-of-range value in any
    // of them falls through to the one shared message.
    if (w[3] == "buttons" && w.size() == 5 && Number(w[4], &event->a) && InRange(event->a, 0, 7)) {
      event->action = script_action::mouse_buttons;
      return true;
    }
    if (w[3] == "wheel" && w.size() == 5 && Number(w[4], &event->a) && InRange(event->a, -100, 100)) {
      event->action = script_action::mouse_wheel;
      return true;
    }
    if (w[3] == "move" && w.size() == 6 && Number(w[4], &event->a) && Number(w[5], &event->b) &&
        InRange(event->a, -10000, 10000) && InRange(event->b, -10000, 10000)) {
      event->action = script_action::mouse_move;
      return true;
    }
    return fail("expected: mouse buttons <0 to 7> | wheel <steps> | move <dx> <dy>");
  }
  return fail("unknown device \"" + device + "\"");
}

void Apply(const script_event& e) {
  switch (e.action) {
    case script_action::pad_press: Sim_PressPadButtons(e.port, static_cast<unsigned>(e.a)); break;
    case script_action::pad_release: Sim_ReleasePadButtons(e.port, static_cast<unsigned>(e.a)); break;
    case script_action::pad_buttons: Sim_SetPadButtons(e.port, static_cast<unsigned>(e.a)); break;
    case script_action::pad_stick:
      Sim_SetPadStick(e.port, static_cast<sim_stick>(e.a), static_cast<int>(e.b));
      break;
    case script_action::pad_connect: Sim_ConnectPad(e.port, true); break;
    case script_action::pad_disconnect: Sim_ConnectPad(e.port, false); break;
    case script_action::key_press: Sim_QueueKeyEvent(static_cast<int>(e.a), true); break;
    case script_action::key_release: Sim_QueueKeyEvent(static_cast<int>(e.a), false); break;
    case script_action::mouse_buttons: Sim_SetMouseButtons(static_cast<int>(e.a)); break;
    case script_action::mouse_wheel: Sim_TurnMouseWheel(static_cast<int>(e.a)); break;
    case script_action::mouse_move: Sim_MoveMouse(static_cast<int>(e.a), static_cast<int>(e.b)); break;
  }
}

}  // namespace

bool Sim_SetInputScript(const std::string& text, std::string* error) {
  // Marking the settings as checked stops Sim_RunInputScript from later loading the $KELVO_INPUT
  // script over this one.
  script.settings_checked = true;
  script.pending.clear();
  std::vector<script_event> events;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); number++) {
    std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    script_event event{};
    std::string message;
    if (!ParseEvent(w, &event, &message)) {
      if (error) *error = "line " + std::to_string(number) + ": " + message;
      return false;
    }
    events.push_back(event);
  }
  script.pending = std::move(events);
  return true;
}

bool Sim_LoadInputScript(const std::string& path, std::string* error) {
  script.settings_checked = true;
  // A folder opens as a stream that reads nothing: refuse it like any unreadable file.
  struct stat info;
  bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  std::ifstream file(path, std::ios::binary);
  if (folder || !file) {
    script.pending.clear();
    if (error) *error = "cannot read " + path + (folder ? " (it is a folder)" : "");
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string message;
  if (!Sim_SetInputScript(text.str(), &message)) {
    if (error) *error = path + " " + message;
    return false;
  }
  return true;
}

void Sim_ClearInputScript() {
  script.settings_checked = true;
  script.pending.clear();
}

// Unlike Sim_ClearInputScript, this makes the next Sim_RunInputScript read the settings' script
// path again.
void Sim_ResetInputScript() {
  script.settings_checked = false;
  script.pending.clear();
}

// Called at each input poll. The first call loads the script named by the settings; an empty path
// means no script, and a script that cannot be loaded stops the run.
void Sim_RunInputScript() {
  Sim_InputPolled();
  if (!script.settings_checked) {
    script.settings_checked = true;
    const std::string path = Sim_InputScriptPath();
    std::string error;
    if (!path.empty() && !Sim_LoadInputScript(path, &error))
      Sim_HardwareFault("input script: %s", error.c_str());
  }
  if (script.pending.empty()) return;

  // Adding 1 makes "frame 1" due at polls made before the first frame is shown. Once 2 frames have
  // been shown, events at frames up to 3 are due.
  const long frame = static_cast<long>(Sim_FramesShown()) + 1;
  const long millisecond = static_cast<long>(Sim_TimerInterrupts());
  std::vector<script_event> later;
  std::vector<script_event> due;
  // Both lists keep file order, so due events run in the order they were written, not sorted by
  // time.
  for (const script_event& e : script.pending) {
    const long now = e.unit == script_unit::frame ? frame : millisecond;
    (e.time <= now ? due : later).push_back(e);
  }
  // `pending` is replaced before any event is applied, so events applied here no longer count in
  // Sim_PendingInputEvents.
  script.pending = std::move(later);
  for (const script_event& e : due) Apply(e);
}

// Events not yet applied; this reaches 0 once every event's time has come.
int Sim_PendingInputEvents() { return static_cast<int>(script.pending.size()); }
