// The I/O processor as the main processor sees it: the RPC layer, its reset, and
// the module loader. Each module's load result can be set by a test, and a
// module that did not load has its effect: without the mass-storage driver no
// "mass:" file opens; without the keyboard or mouse driver the input library
// finds no such device.
#pragma once

#include "core/defs.h"

// RPC and command clients, and the reset with its boot string.
void SifInitRpc(int mode);
void SifExitRpc();
void SifExitCmd();
void SifExitIopHeap();
// Asks for a reset; 1 when accepted, 0 when the request must be repeated.
int SifIopReset(const char* boot, int mode);
// 1 once the reset is done, 0 while it is still going.
int SifIopSync();

// Module loader: from a path ("rom0:SIO2MAN", "mass:irx/ps2kbd.irx") or from an
// image copied to the I/O processor. A negative result is a failed load.
void SifLoadFileInit();
void SifLoadFileExit();
int SifLoadModule(const char* path, int argument_length, const char* arguments);
int SifExecModuleBuffer(const void* image, unsigned size, int argument_length, const char* arguments,
                        int* module_result);

// The driver images the program carries. Their storage is padded to a multiple of
// 16 bytes, so a copy of the length rounded up stays inside.
extern const byte iop_image_iomanx[];
extern const unsigned iop_image_iomanx_size;
extern const byte iop_image_usbd[];
extern const unsigned iop_image_usbd_size;
extern const byte iop_image_usbhdfsd[];
extern const unsigned iop_image_usbhdfsd_size;

// Stand-in only.
enum class sim_module { sio2man, iomanx, padman, usbd, usbhdfsd, keyboard, mouse, count };

// The result a load of the module gives from now on (default: success, 0 and up).
void Sim_SetModuleResult(sim_module module, int result);
// Whether the module is resident. The stand-in starts as a console whose drivers
// are all up; an I/O-processor reset unloads them until they are loaded again.
bool Sim_ModuleLoaded(sim_module module);
// The next `count` reset requests are refused; the next `count` sync polls say
// "not yet".
void Sim_SetResetRefusals(int count);
void Sim_SetSyncPolls(int count);
// Every driver up with its usual load result, no refusals or slow syncs, as at the
// program's start (tests that run the program again in one process).
void Sim_ResetIop();
