// The I/O processor's file service. Paths carry a device prefix: "mass:" is the
// mass-storage folder of the run (Sim_SetMassFolder; by default the folder named
// by the environment variable KELVO_MASS, else the working directory); "host:"
// and paths without a device are taken on the host as they stand (relative to the
// working directory). The first use of "mass:" says on standard error which
// folder it is when that folder does not exist or is empty. Other devices do not open. Descriptors start at
// 1: a successful open never gives 0; failures give a negative error.
#pragma once

#include <cstdio>

// Open flags. Read-only, write-only and create are the service's values; the
// truncate flag (0x0400) empties an existing file when it is opened for writing.
constexpr int FIO_O_RDONLY = 0x0001;
constexpr int FIO_O_WRONLY = 0x0002;
constexpr int FIO_O_RDWR = 0x0003;
constexpr int FIO_O_CREAT = 0x0200;
constexpr int FIO_O_TRUNC = 0x0400;

constexpr int FIO_SEEK_SET = 0;
constexpr int FIO_SEEK_CUR = 1;
constexpr int FIO_SEEK_END = 2;

constexpr int FIO_MAX_FILES = 32;  // descriptors the service keeps open at once

int fioOpen(const char* path, int flags);
int fioClose(int descriptor);
int fioRead(int descriptor, void* destination, int count);
int fioWrite(int descriptor, const void* source, int count);
int fioLseek(int descriptor, int offset, int whence);
int fioMkdir(const char* path);
void fioExit();

// Stand-in only.
void Sim_SetMassFolder(const char* folder);

// The C library's stream open as the console's C library does it: the device
// prefix chooses where the path leads. Null when the device is not there.
std::FILE* Sim_OpenStream(const char* path, const char* mode);
const char* Sim_MassFolder();
// Descriptors open now.
int Sim_OpenFileCount();
// Closes every descriptor (what an I/O-processor reset does).
void Sim_CloseAllFiles();
// Seeks on descriptors opened from exactly this path fail from now on (a device
// that stops answering); null clears it.
void Sim_FailSeeksOn(const char* path);
// Every descriptor closed, no failing seeks, and "mass:" chosen again from the
// environment and not yet looked at, as at the program's start (tests that run
// the program again in one process).
void Sim_ResetFileService();
