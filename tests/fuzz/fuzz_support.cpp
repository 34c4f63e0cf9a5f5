// Support shared by the fuzz targets: the rejection of fatal errors, the fresh
// start of every input and the game folder.
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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
constexpr const char* FOLDER_PREFIX = "kelvo-fuzz-";
constexpr const char* OWNER_FILE = "owner";
constexpr const char* PREFIX_FLAG = "-artifact_prefix=";
constexpr const char* PATH_FLAG = "-exact_artifact_path=";

struct fuzz_state {
  void* memory;        // the memory manager's block, the same for every input
  std::string folder;  // the temporary folder: the working directory while an input runs
  std::string mass;    // the "mass:" folder in it (so named, a "mass:" path opened from there reaches it too)
  int home;            // the working directory the program was started in
  std::jmp_buf jump;
  bool in_input;
};

fuzz_state fuzz;

// The temporary folder goes with the process that made it (a run of many
// short fuzz processes would otherwise fill the disk).
void RemoveGameFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(fuzz.folder, ignored);
}

// A process that ends on a finding (an abort, a signal) skips its exit
// handlers and leaves its folder. Each process holds a lock on its folder's
// owner file while it lives, and the system drops it however the process
// ends: a folder whose owner file can be locked belongs to no live process.
void RemoveEndedFolders(const std::filesystem::path& temp) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(temp, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().rfind(FOLDER_PREFIX, 0) != 0) continue;
    const int owner = ::open((entry->path() / OWNER_FILE).c_str(), O_RDONLY | O_CLOEXEC);
    if (owner < 0) continue;  // not one of ours, or still being made
    const bool ended = ::flock(owner, LOCK_EX | LOCK_NB) == 0;
    ::close(owner);
    std::error_code ignored;
    if (ended) std::filesystem::remove_all(entry->path(), ignored);
  }
}

// Locks the folder's owner file for the life of the process (the descriptor
// stays open). It is named only once locked, so that no other process sees it
// unlocked while it is being made.
void HoldFolder(const std::string& folder) {
  const std::string made = folder + "/" + OWNER_FILE + ".new";
  const int owner = ::open(made.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (owner < 0 || ::flock(owner, LOCK_EX) != 0) std::abort();
  if (::rename(made.c_str(), (folder + "/" + OWNER_FILE).c_str()) != 0) std::abort();
}

void MakeGameFolder() {
  if (!fuzz.folder.empty()) return;
  std::error_code error;
  const std::filesystem::path temp =
      std::filesystem::absolute(std::filesystem::temp_directory_path(error), error);
  if (error) std::abort();
  RemoveEndedFolders(temp);
  std::string pattern = (temp / (std::string(FOLDER_PREFIX) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  fuzz.folder = pattern;
  std::atexit(RemoveGameFolder);
  HoldFolder(fuzz.folder);
  fuzz.mass = fuzz.folder + "/mass:";
  std::filesystem::create_directories(fuzz.mass + "/ov1");
  Sim_SetMassFolder(fuzz.mass.c_str());
  fuzz.home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fuzz.home < 0) std::abort();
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

// An artefact path as libFuzzer takes it (a prefix or a whole path), made
// absolute from `home`; an empty prefix is `home` itself.
std::string AbsoluteArtefactPath(const std::string& home, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  return home + "/" + path;
}

}  // namespace

// An input runs in the game folder, which goes with the process: libFuzzer's
// artefacts (crash-<sha>, timeout-<sha>), written while the input runs, are given
// absolute paths from the working directory the program was started in, here,
// before libFuzzer reads its arguments (its corpus folders are read between
// inputs, in that working directory).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  std::error_code error;
  const std::string home = std::filesystem::current_path(error).string();
  if (error) return 0;
  static std::vector<std::string> texts;
  texts.clear();
  bool has_prefix = false;
  bool target_arguments = false;  // after -ignore_remaining_args=1, not libFuzzer's
  for (int i = 1; i < *argc; i++) {
    std::string text = (*argv)[i];
    target_arguments = target_arguments || text == "-ignore_remaining_args=1";
    for (const char* flag : {PREFIX_FLAG, PATH_FLAG}) {
      const std::size_t length = std::strlen(flag);
      if (target_arguments || text.compare(0, length, flag) != 0) continue;
      has_prefix = has_prefix || flag == PREFIX_FLAG;
      text = flag + AbsoluteArtefactPath(home, text.substr(length));
    }
    texts.push_back(text);
  }
  if (!has_prefix) texts.insert(texts.begin(), PREFIX_FLAG + home + "/");
  static std::vector<char*> arguments;
  arguments.assign(1, (*argv)[0]);  // libFuzzer insists on its own first argument
  for (std::string& text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  return 0;
}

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
  // Paths the engine takes relative to the working directory ("kelvo.vcr") stay
  // in the game folder.
  if (::chdir(fuzz.folder.c_str()) != 0) std::abort();
  // Nothing with a destructor lives in this frame between here and the jump.
  if (setjmp(fuzz.jump) == 0) {
    fuzz.in_input = true;
    if (start) start(data, size);
    body(data, size);
    fuzz.in_input = false;
  }
  if (::fchdir(fuzz.home) != 0) std::abort();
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
