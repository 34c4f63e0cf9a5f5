// System services: fatal and quit exits, the print to standard output, the
// I/O-processor reset and module loading, the millisecond clock on timer 0, the
// table of open file handles, and the hooks that do nothing on this platform.
#include "platform/ps2/sys.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/sim/fileio.h"
#include "platform/sim/iop.h"
#include "platform/sim/kernel.h"
#include "platform/sim/registers.h"

namespace {

constexpr std::uint32_t TIMER_COMPARE = 576;  // 576 kHz / 576: 1000 interrupts a second
// Bus clock / 256, clear on compare, count, interrupt on compare.
constexpr std::uint32_t TIMER_MODE_RUN = 0x1C2;
static_assert(TIMER_MODE_RUN == (T_MODE_CMPE | T_MODE_CUE | T_MODE_ZRET | 2));

struct sys_clock_state {
  // Written only by the interrupt handler; read with one 32-bit load.
  std::atomic<std::uint32_t> tick_count;
  int handler_number;
  float last_time;
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

sys_clock_state sys_clock;
// Free from the start, so the table works before the entry's reset too.
int sys_file_handles[MAX_HANDLES] = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
static_assert(MAX_HANDLES == 10);

// A usable slot that holds a descriptor; the others do nothing.
bool OpenSlot(int handle) { return handle >= 1 && handle < MAX_HANDLES && sys_file_handles[handle] != -1; }

enum class module_source { rom, image, file };

struct iop_module {
  module_source source;
  const char* path;  // rom and file modules
  const byte* image;
  const unsigned* image_size;
  const char* failure;
  bool failure_line;  // the message is printed as a line
};

const iop_module iop_modules[] = {
    {module_source::rom, "rom0:SIO2MAN", nullptr, nullptr, "Error loading rom0:XSIO2MAN", true},
    {module_source::image, nullptr, iop_image_iomanx, &iop_image_iomanx_size, "Error loading iomanx", true},
    {module_source::rom, "rom0:PADMAN", nullptr, nullptr, "Error loading rom0:XPADMAN", true},
    {module_source::image, nullptr, iop_image_usbd, &iop_image_usbd_size, "Error loading usbd", true},
    {module_source::image, nullptr, iop_image_usbhdfsd, &iop_image_usbhdfsd_size, "Error loading usbhdfsd",
     true},
    {module_source::file, "mass:irx/ps2kbd.irx", nullptr, nullptr, "Failed to load module: PS2KBD", false},
    {module_source::file, "mass:irx/ps2mouse.irx", nullptr, nullptr, "Failed to load module: PS2MOUSE",
     false},
};

}  // namespace

// ---------------------------------------------------------------------------
// Entry and exits

void Sys_Error(const char* format, ...) {
  std::printf("Sys_Error: ");
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
  std::exit(1);
}

void Sys_ResetAndExit() {
  Sys_ResetIOProcessor();
  Exit(0);
}

void Sys_PrintFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// Console start-up

void Sys_ResetIOProcessor() {
  SifInitRpc(0);
  for (int round = 0; round < 2; round++) {
    while (!SifIopReset("rom0:UDNL rom0:EELOADCNF", 0)) {
    }
    while (!SifIopSync()) {
    }
    fioExit();
    SifExitIopHeap();
    SifLoadFileExit();
    SifExitRpc();
    SifExitCmd();
    SifInitRpc(0);
    FlushCache(FLUSH_DATA_CACHE);
    FlushCache(FLUSH_INSTRUCTION_CACHE);
  }
  SifLoadFileInit();
}

void Sys_LoadIOProcessorModules() {
  for (const iop_module& m : iop_modules) {
    int result;
    if (m.source == module_source::image) {
      unsigned size = (*m.image_size + 15) & ~15u;
      int module_result;
      result = SifExecModuleBuffer(m.image, size, 0, nullptr, &module_result);
    } else {
      result = SifLoadModule(m.path, 0, nullptr);
    }
    if (result < 0) {
      if (m.failure_line) {
        std::printf("%s\n", m.failure);
      } else {
        std::printf("%s", m.failure);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Clock

void Sys_StartTimer() {
  Hw_Write32(T0_MODE, 0);
  sys_clock.handler_number = AddIntcHandler(INTC_TIMER0, Sys_TimerInterrupt, 0);
  EnableIntc(INTC_TIMER0);
  Hw_Write32(T0_COMP, TIMER_COMPARE);
  Hw_Write32(T0_COUNT, 0);
  Hw_Write32(T0_MODE, TIMER_MODE_RUN);
  sys_clock.tick_count.store(0, std::memory_order_relaxed);
}

int Sys_TimerInterrupt(int cause) {
  (void)cause;
  // The only writer: a plain load and store, no read-modify-write needed.
  std::uint32_t ticks = sys_clock.tick_count.load(std::memory_order_relaxed);
  sys_clock.tick_count.store(ticks + 1, std::memory_order_relaxed);
  Hw_Write32(T0_MODE, Hw_Read32(T0_MODE) | T_MODE_EQUF);
  return -1;
}

float Sys_ReadClock() {
  sys_clock.last_time = static_cast<float>(Sys_TickCount()) / 1000.0f;
  return sys_clock.last_time;
}

unsigned Sys_TickCount() { return sys_clock.tick_count.load(std::memory_order_relaxed); }

void Sys_SetTickCount(unsigned ticks) { sys_clock.tick_count.store(ticks, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// File handles

void Sys_ResetFileHandles() {
  for (int i = 1; i < MAX_HANDLES; i++) sys_file_handles[i] = -1;
}

int Sys_AllocFileHandle() {
  for (int i = 1; i < MAX_HANDLES; i++) {
    if (sys_file_handles[i] == -1) return i;
  }
  Sys_Error("out of handles");
}

int Sys_OpenForRead(const char* path, int* handle) {
  int slot = Sys_AllocFileHandle();
  int descriptor = fioOpen(path, FIO_O_RDONLY);
  if (descriptor <= 0) {
    *handle = -1;
    return -1;
  }
  sys_file_handles[slot] = descriptor;
  int length = Sys_DescriptorLength(descriptor);
  if (length < 0) {
    // A file whose length is unknown counts as not found: give the slot back.
    Sys_CloseHandle(slot);
    *handle = -1;
    return -1;
  }
  *handle = slot;
  return length;
}

int Sys_OpenForWrite(const char* path) {
  int slot = Sys_AllocFileHandle();
  // Truncate, so a shorter file written over a longer one leaves no old tail.
  int descriptor = fioOpen(path, FIO_O_WRONLY | FIO_O_CREAT | FIO_O_TRUNC);
  if (descriptor <= 0) return -1;
  sys_file_handles[slot] = descriptor;
  return slot;
}

void Sys_CloseHandle(int handle) {
  if (!OpenSlot(handle)) return;
  fioClose(sys_file_handles[handle]);
  sys_file_handles[handle] = -1;
}

int Sys_SeekHandle(int handle, int position) {
  if (!OpenSlot(handle)) return -1;
  return fioLseek(sys_file_handles[handle], position, FIO_SEEK_SET);
}

int Sys_ReadHandle(int handle, void* destination, int count) {
  if (!OpenSlot(handle)) return -1;
  return fioRead(sys_file_handles[handle], destination, count);
}

int Sys_WriteHandle(int handle, const void* source, int count) {
  if (!OpenSlot(handle)) return -1;
  return fioWrite(sys_file_handles[handle], source, count);
}

int Sys_DescriptorLength(int descriptor) {
  int end = fioLseek(descriptor, 0, FIO_SEEK_END);
  fioLseek(descriptor, 0, FIO_SEEK_SET);
  return end;
}

// The engine's standard-library streams (demos, saved games, configuration) go
// through here: the console's C library understands device prefixes such as
// "mass:", and the stand-in maps them the same way.
std::FILE* Sys_OpenStream(const char* path, const char* mode) { return Sim_OpenStream(path, mode); }

int Sys_GetFileStamp(const char* path) {
  std::FILE* f = Sys_OpenStream(path, "rb");
  if (!f) return -1;
  std::fclose(f);
  return 1;
}

void Sys_CreateDirectory(const char* path) { fioMkdir(path); }

// ---------------------------------------------------------------------------
// Hooks that do nothing here

const char* Sys_ReadConsoleLine() { return nullptr; }
void Sys_PumpEvents() {}
void Sys_SurfaceArrayPlaced() {}
void Sys_RenderBeginHook() {}
void Sys_RenderEndHook() {}
