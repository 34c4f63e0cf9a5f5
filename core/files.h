// The file system: the search path of game directories and pack archives, file
// lookup and whole-file loading into any kind of engine memory, writing into the
// game directory, the optional cache directory, and the "path" command.
#pragma once

#include <cstdio>

#include "core/defs.h"

struct cache_user;

constexpr int MAX_OSPATH = 128;          // every path buffer of the file system
constexpr int MAX_FILES_IN_PACK = 2048;  // entries one archive directory may hold
constexpr int PACK_NAME_LENGTH = 56;     // name field of a directory entry on disk
constexpr int PACK_HEADER_SIZE = 12;     // "PACK", directory offset, directory length
constexpr int PACK_ENTRY_SIZE = 64;      // name, position, length

// Memory kinds of COM_LoadFile.
constexpr int LOAD_ZONE = 0;       // a new zone block
constexpr int LOAD_HUNK = 1;       // a new low-end hunk block named after the file
constexpr int LOAD_TEMPORARY = 2;  // the temporary hunk block
constexpr int LOAD_CACHE = 3;      // a cache entry for the caller's cache_user
constexpr int LOAD_BUFFER = 4;     // the caller's buffer when it fits, else temporary

// One member of an opened archive.
struct packfile {
  char name[64];
  int position;
  int length;
};

// One opened archive; its handle stays open for the whole run.
struct pack {
  char file_name[MAX_OSPATH];
  int handle;
  int file_count;
  int file_length;  // bytes in the archive, so members can be checked against it
  packfile* files;
};

// One entry of the search path: a directory (pack is null) or an archive.
struct search_path {
  char directory[MAX_OSPATH];
  struct pack* pack;
  search_path* next;
};

extern search_path* com_searchpaths;   // the head: the newest entry, searched first
extern char com_gamedir[MAX_OSPATH];   // where files are written
extern char com_cachedir[MAX_OSPATH];  // empty when there is no cache directory
extern int last_file_size;             // length of the latest lookup, -1 when not found
extern int com_proghack;               // skip the first entry when looking up "progs.dat"

// Builds the search path from the base and cache directories (the cache directory
// may be null) and the command-line switches. The form without arguments uses this
// platform's values: base directory ".", no cache directory.
void COM_FileSystemInit(const char* base_directory, const char* cache_directory);
void COM_FileSystemInit();

void COM_AddGameDir(const char* directory);
pack* COM_OpenPack(const char* path);

// A name that comes from a command or from data must stay inside the game
// directory: no ".." element, no absolute path, no device prefix, and short enough
// for a path buffer. COM_NameFault says what is wrong with a name, the first of
// these in this order, so that a command can give the reason it refuses it;
// COM_IsSafeName returns 1 when the name is acceptable.
enum name_fault {
  NAME_SAFE,
  NAME_EMPTY,
  NAME_PARENT,    // a ".." element
  NAME_ABSOLUTE,  // starts at a separator
  NAME_DEVICE,    // names a device ("mass:")
  NAME_TOO_LONG,  // MAX_OSPATH characters or more
};
name_fault COM_NameFault(const char* name);
int COM_IsSafeName(const char* name);

// The path in the game directory of the file a command such as "save" or "record"
// names: the name with extension added unless it already ends in it (in any case),
// so that another extension is kept in front of it and "pak0.pak" never names an
// archive. Stricter than COM_NameFault: any "..", even inside an element, is
// refused. 0 when the name is refused, with the reason printed (too_long is the
// command's own text for a path that does not fit whole; an empty name, for which
// the commands give their usage first, prints nothing), else 1.
int COM_CommandFilePath(char (&path)[MAX_OSPATH], const char* name, const char* extension,
                        const char* too_long);

// Exactly one of handle and file must be given. Returns the file's length, or -1.
int COM_FindFile(const char* name, int* handle, std::FILE** file);
int COM_OpenFileHandle(const char* name, int* handle);
int COM_OpenFileStream(const char* name, std::FILE** file);
void COM_CloseFileHandle(int handle);

// Whole-file loads: length + 1 bytes, the last one 0. Null when the file is missing.
byte* COM_LoadFile(const char* name, int usehunk);
byte* COM_LoadToHunk(const char* name);
byte* COM_LoadToCache(const char* name, cache_user* user);
byte* COM_LoadToBuffer(const char* name, byte* buffer, int size);

// Writes into the game directory. Returns 1 when every byte was written.
int COM_WriteFile(const char* name, const void* data, int length);
void COM_MakeDirectories(const char* path);
void COM_CopyToCache(const char* source_path, const char* cache_path);

void COM_Path_f();
