// Fuzz target: console text through the command buffer, as typed lines, bindings
// and scripts reach it: queued, then run frame after frame ("wait" defers the
// rest to the next). The commands of the command language, the variables, the
// keys and the console are registered, and the sample game's scripts are there
// to "exec".
#include <cstddef>
#include <cstdint>

#include "core/args.h"
#include "core/cbuf.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/keys.h"
#include "host/host.h"
#include "tests/fuzz/fuzz_frame.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/kit/sample.h"

namespace {

constexpr int FRAMES = 8;

void Start(const std::uint8_t*, std::size_t) {
  static bool scripts_written;
  if (!scripts_written) {
    const std::string start = Kit_SampleStartScript();
    const std::string config = Kit_SampleDefaultConfig();
    Fuzz_WriteGameFile("kelvo.rc", start.data(), start.size());
    Fuzz_WriteGameFile("default.cfg", config.data(), config.size());
    scripts_written = true;
  }
  for (char*& binding : key_state.bindings) binding = nullptr;  // zone copies of the last input
  Fuzz_StartFrame();
  Cbuf_Init();
  Cmd_Init();
  COM_Init();
  Host_InitVariables();
  Key_Init();
  Con_Init();
}

void Body(const std::uint8_t* data, std::size_t size) {
  Cbuf_AddText(reinterpret_cast<const char*>(Fuzz_HunkCopy(data, size)));
  for (int frame = 0; frame < FRAMES; frame++) Cbuf_ExecuteBuffered();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return Fuzz_Run(Start, Body, data, size);
}
