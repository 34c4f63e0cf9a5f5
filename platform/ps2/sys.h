// System services the engine calls by name: the millisecond clock, the table of
// open file handles over the I/O processor's file service, the exits, the print to
// standard output and the hooks that do nothing on this platform.
#pragma once

#include "core/defs.h"

constexpr int MAX_HANDLES = 10;  // slot 0 is never handed out: nine usable handles

// Entry and exits.
[[noreturn]] void Sys_Error(const char* format, ...) KELVO_PRINTF(1, 2);
[[noreturn]] void Sys_ResetAndExit();
void Sys_PrintFormatted(const char* format, ...) KELVO_PRINTF(1, 2);

// Console start-up.
void Sys_ResetIOProcessor();
void Sys_LoadIOProcessorModules();

// Clock.
void Sys_StartTimer();
int Sys_TimerInterrupt(int cause);
float Sys_ReadClock();

// File handles; paths carry their device prefix.
void Sys_ResetFileHandles();
int Sys_AllocFileHandle();
int Sys_OpenForRead(const char* path, int* handle);
int Sys_OpenForWrite(const char* path);
void Sys_CloseHandle(int handle);
void Sys_SeekHandle(int handle, int position);
int Sys_ReadHandle(int handle, void* destination, int count);
int Sys_WriteHandle(int handle, const void* source, int count);
int Sys_DescriptorLength(int descriptor);
int Sys_GetFileStamp(const char* path);
void Sys_CreateDirectory(const char* path);

// Hooks that do nothing here.
const char* Sys_ReadConsoleLine();
void Sys_PumpEvents();
void Sys_SurfaceArrayPlaced();
void Sys_RenderBeginHook();
void Sys_RenderEndHook();
