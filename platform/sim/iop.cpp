// The I/O processor in the stand-in: RPC calls and resets are recorded, modules
// load or fail as a test sets them, and what is resident decides which devices
// work.
#include "platform/sim/iop.h"

#include <cstring>
#include <mutex>

#include "platform/sim/calllog.h"
#include "platform/sim/fileio.h"

namespace {

constexpr int MODULE_COUNT = static_cast<int>(sim_module::count);
// A result slot holding this marker makes Load give the module's index plus one, so padman (index
// 2) loads with 3. Any other value set by Sim_SetModuleResult is returned as it stands.
constexpr int DEFAULT_RESULT = -0x7FFFFFFF;  // "load as a module normally does"
constexpr int ERROR_NO_FILE = -2;
constexpr int ERROR_NO_DEVICE = -19;

// The stand-in's driver images: a tag and the module's name.
constexpr char IMAGE_TAG[] = "KIOPIMG";  // with its NUL: 8 bytes

// As a global this starts zeroed. Until Start runs, started is false and the tables are empty.
// reset_refusals and sync_polls count down one per call.
struct iop_state {
  bool started;
  bool loaded[MODULE_COUNT];
  int result[MODULE_COUNT];
  int reset_refusals;
  int sync_polls;
};

iop_state iop;
std::mutex iop_lock;

struct module_name {
  sim_module module;
  const char* path;   // load from a path
  const char* image;  // load from an image
};

// Each module has one route: path lookups skip entries without a path, image lookups skip entries
// without an image. The keyboard and mouse paths start with "mass:", so they only load while
// usbhdfsd is resident.
constexpr module_name module_names[] = {
    {sim_module::sio2man, "rom0:SIO2MAN", nullptr},
    {sim_module::iomanx, nullptr, "iomanx"},
    {sim_module::padman, "rom0:PADMAN", nullptr},
    {sim_module::usbd, nullptr, "usbd"},
    {sim_module::usbhdfsd, nullptr, "usbhdfsd"},
    {sim_module::keyboard, "mass:irx/ps2kbd.irx", nullptr},
    {sim_module::mouse, "mass:irx/ps2mouse.irx", nullptr},
};

void Start() {
  if (iop.started) return;
  iop.started = true;
  for (int i = 0; i < MODULE_COUNT; i++) {
    iop.loaded[i] = true;
    iop.result[i] = DEFAULT_RESULT;
  }
}

int Load(sim_module module) {
  int i = static_cast<int>(module);
  int result = iop.result[i] == DEFAULT_RESULT ? i + 1 : iop.result[i];
  // A failed load clears residency even when the module was loaded before.
  iop.loaded[i] = result >= 0;
  return result;
}

}  // namespace

// Padded to 16 bytes: the loader copies the length rounded up.
alignas(16) const byte iop_image_iomanx[16] = "KIOPIMG\0iomanx";
// The size counts the 8-byte tag plus the name with its NUL: "iomanx" is 6 + 1, giving 15, inside
// the 16-byte array. usbhdfsd gives 17, inside 32.
const unsigned iop_image_iomanx_size = 8 + 7;
alignas(16) const byte iop_image_usbd[16] = "KIOPIMG\0usbd";
const unsigned iop_image_usbd_size = 8 + 5;
alignas(16) const byte iop_image_usbhdfsd[32] = "KIOPIMG\0usbhdfsd";
const unsigned iop_image_usbhdfsd_size = 8 + 9;

void SifInitRpc(int mode) { Sim_LogCall("SifInitRpc %d", mode); }
void SifExitRpc() { Sim_LogCall("SifExitRpc"); }
void SifExitCmd() { Sim_LogCall("SifExitCmd"); }
void SifExitIopHeap() { Sim_LogCall("SifExitIopHeap"); }
void SifLoadFileInit() { Sim_LogCall("SifLoadFileInit"); }
void SifLoadFileExit() { Sim_LogCall("SifLoadFileExit"); }

int SifIopReset(const char* boot, int mode) {
  Sim_LogCall("SifIopReset %s %d", boot ? boot : "", mode);
  {
    std::lock_guard<std::mutex> guard(iop_lock);
    Start();
    // A refused reset keeps every driver resident and gives 0, so the caller repeats the request.
    if (iop.reset_refusals > 0) {
      iop.reset_refusals--;
      return 0;
    }
    // started stays true, so Start does not reload anything. Each module then reads as absent
    // until a load succeeds. Files are closed after the lock is released.
    for (bool& loaded : iop.loaded) loaded = false;
  }
  Sim_CloseAllFiles();  // the reset drops every open file with the file system
  return 1;
}

int SifIopSync() {
  Sim_LogCall("SifIopSync");
  std::lock_guard<std::mutex> guard(iop_lock);
  // After `count` polls that say 0, each later poll gives 1.
  if (iop.sync_polls > 0) {
    iop.sync_polls--;
    return 0;
  }
  return 1;
}

int SifLoadModule(const char* path, int argument_length, const char* arguments) {
  (void)arguments;
  Sim_LogCall("SifLoadModule %s %d", path ? path : "", argument_length);
  std::lock_guard<std::mutex> guard(iop_lock);
  Start();
  if (!path) return ERROR_NO_FILE;
  // This check runs before the path lookup and leaves residency untouched. After a reset, the
  // mass-storage drivers fail with -19 until the usbhdfsd image is executed again.
  if (std::strncmp(path, "mass:", 5) == 0 && !iop.loaded[static_cast<int>(sim_module::usbhdfsd)])
    return ERROR_NO_DEVICE;
  for (const module_name& m : module_names) {
    if (m.path && std::strcmp(m.path, path) == 0) return Load(m.module);
  }
  return ERROR_NO_FILE;
}

int SifExecModuleBuffer(const void* image, unsigned size, int argument_length, const char* arguments,
                        int* module_result) {
  (void)arguments;
  const char* name = "";
  const char* bytes = static_cast<const char*>(image);
  // The name is taken only when the tag matches and a NUL lies inside `size` after it. Otherwise
  // the name stays empty, matches no entry, and the call gives ERROR_NO_FILE.
  if (bytes && size > sizeof IMAGE_TAG && std::memcmp(bytes, IMAGE_TAG, sizeof IMAGE_TAG) == 0 &&
      std::memchr(bytes + sizeof IMAGE_TAG, 0, size - sizeof IMAGE_TAG))
    name = bytes + sizeof IMAGE_TAG;
  Sim_LogCall("SifExecModuleBuffer %s %u %d", name, size, argument_length);
  std::lock_guard<std::mutex> guard(iop_lock);
  Start();
  for (const module_name& m : module_names) {
    if (m.image && std::strcmp(m.image, name) == 0) {
      int result = Load(m.module);
      // module_result is 0 on success and 1 on failure. The return value is the load result
      // itself.
      if (module_result) *module_result = result >= 0 ? 0 : 1;
      return result;
    }
  }
  return ERROR_NO_FILE;
}

void Sim_SetModuleResult(sim_module module, int result) {
  std::lock_guard<std::mutex> guard(iop_lock);
  Start();
  iop.result[static_cast<int>(module)] = result;
}

bool Sim_ModuleLoaded(sim_module module) {
  std::lock_guard<std::mutex> guard(iop_lock);
  Start();
  return iop.loaded[static_cast<int>(module)];
}

void Sim_SetResetRefusals(int count) {
  std::lock_guard<std::mutex> guard(iop_lock);
  iop.reset_refusals = count;
}

void Sim_SetSyncPolls(int count) {
  std::lock_guard<std::mutex> guard(iop_lock);
  iop.sync_polls = count;
}

void Sim_ResetIop() {
  std::lock_guard<std::mutex> guard(iop_lock);
  // Zeroing clears started, so the next call runs Start again with every driver resident.
  iop = iop_state{};
}
