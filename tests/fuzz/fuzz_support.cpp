// Support shared by the fuzz targets: the rejection of fatal errors, the fresh
// start of every input and the game folder.
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/args.h"
#include "core/files.h"
#include "core/hunk.h"
#include "core/memory.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "platform/sim/settings.h"
#include "tests/support/reset_support.h"

namespace {

constexpr int FUZZ_MEMORY_SIZE = 16 << 20;
constexpr int SIM_FAULT_STATUS = 3;  // the stand-in's faults are findings, not rejections

struct fuzz_state {
  void* memory;      // the memory manager's block, the same for every input
  std::string mass;  // the "mass:" folder
  std::jmp_buf jump;
  bool in_input;
};

fuzz_state fuzz;

// The temporary folder goes with the process that made it (a run of many
// short fuzz processes would otherwise fill the disk).
std::string fuzz_folder;

void RemoveGameFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(fuzz_folder, ignored);
}

void MakeGameFolder() {
  if (!fuzz.mass.empty()) return;
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  fuzz_folder = pattern;
  std::atexit(RemoveGameFolder);
  fuzz.mass = pattern + "/mass:";
  std::filesystem::create_directories(fuzz.mass + "/ov1");
  // Standard-library opens of "mass:" paths relative to the working directory
  // reach the same files as the file service.
  if (::chdir(pattern.c_str()) != 0) std::abort();
  Sim_SetMassFolder(fuzz.mass.c_str());
  fuzz.memory = std::malloc(FUZZ_MEMORY_SIZE);
  if (!fuzz.memory) std::abort();
  Sim_SetTimerMode(sim_timer_mode::manual);
}

// The engine as a fresh process has it, started with no arguments, its memory
// manager over the block.
void StartFresh() {
  TestEngine_Reset();
  static const char* const arguments[] = {"kelvo"};
  COM_SetupArguments(1, arguments);
  Memory_Init(fuzz.memory, FUZZ_MEMORY_SIZE);
}

}  // namespace

// The fuzz build links with --wrap=exit: every exit of the program comes here.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (fuzz.in_input && status != SIM_FAULT_STATUS) {
    fuzz.in_input = false;
    std::longjmp(fuzz.jump, 1);
  }
  if (fuzz.in_input) std::abort();  // a stand-in fault: report it with the input
  __real_exit(status);
}

int Fuzz_Run(fuzz_step start, fuzz_step body, const std::uint8_t* data, std::size_t size) {
  MakeGameFolder();
  StartFresh();
  // Nothing with a destructor lives in this frame between here and the jump.
  if (setjmp(fuzz.jump) == 0) {
    fuzz.in_input = true;
    if (start) start(data, size);
    body(data, size);
    fuzz.in_input = false;
  }
  std::fflush(stdout);
  return 0;
}

void Fuzz_WriteGameFile(const char* name, const void* data, std::size_t size) {
  MakeGameFolder();
  const std::filesystem::path path = std::filesystem::path(fuzz.mass) / "ov1" / name;
  std::filesystem::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

void Fuzz_StartFiles() { COM_FileSystemInit(); }

byte* Fuzz_HunkCopy(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(FUZZ_MEMORY_SIZE / 2)) Sys_Error("Fuzz_HunkCopy: input too large");
  byte* copy = static_cast<byte*>(Hunk_Alloc(static_cast<int>(size) + 1, "fuzzinput"));
  if (size) std::memcpy(copy, data, size);
  copy[size] = 0;
  return copy;
}
