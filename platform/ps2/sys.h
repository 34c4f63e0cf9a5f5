// System services the engine calls by name: the millisecond clock, the table of
// open file handles over the I/O processor's file service, the exits, the print to
// standard output and the hooks that do nothing on this platform.
#pragma once

#include <cstdio>

#include "core/defs.h"

constexpr int MAX_HANDLES = 10;  // slot 0 is never handed out: nine usable handles

// Entry and exits.
[[noreturn]] void Sys_Error(const char* format, ...) KELVO_PRINTF(1, 2);
[[noreturn]] void Sys_ResetAndExit();
void Sys_PrintFormatted(const char* format, ...) KELVO_PRINTF(1, 2);

// Console start-up.
void Sys_ResetIOProcessor();
void Sys_LoadIOProcessorModules();

// Clock: seconds since the timer started, in steps of one millisecond.
void Sys_StartTimer();
int Sys_TimerInterrupt(int cause);  // the timer-0 interrupt handler
float Sys_ReadClock();
unsigned Sys_TickCount();  // the raw tick count (one per interrupt)
// Tests only: moves the tick count, as if the timer had run that long (it wraps
// after 2^32 ticks, 49.7 days). Stepping that far one interrupt at a time would not
// end.
void Sys_SetTickCount(unsigned ticks);

// File handles; paths carry their device prefix. A handle of -1 (a failed open)
// does nothing and reads, writes and seeks then give -1.
void Sys_ResetFileHandles();
int Sys_AllocFileHandle();
int Sys_OpenForRead(const char* path, int* handle);  // length, or -1
int Sys_OpenForWrite(const char* path);              // handle, or -1; truncates
void Sys_CloseHandle(int handle);
int Sys_SeekHandle(int handle, int position);  // new position, or -1
int Sys_ReadHandle(int handle, void* destination, int count);
int Sys_WriteHandle(int handle, const void* source, int count);
int Sys_DescriptorLength(int descriptor);
std::FILE* Sys_OpenStream(const char* path, const char* mode);  // device prefixes allowed
int Sys_GetFileStamp(const char* path);                         // 1 when the file opens, else -1
void Sys_CreateDirectory(const char* path);

// Hooks that do nothing here.
const char* Sys_ReadConsoleLine();  // always null: there is no system console
void Sys_PumpEvents();
void Sys_SurfaceArrayPlaced();
void Sys_RenderBeginHook();
void Sys_RenderEndHook();
