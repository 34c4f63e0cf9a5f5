// The file system: the search path of game directories and pack archives, file
// lookup, whole-file loading into any kind of engine memory, writing into the game
// directory, copies into the cache directory, and the "path" command. Every number
// an archive holds is checked against the archive's length before it is used.
#include "core/files.h"

#include <cstdint>
#include <cstring>

#include "core/args.h"
#include "core/cache.h"
#include "core/console.h"
#include "core/hunk.h"
#include "core/msg.h"
#include "core/text.h"
#include "core/zone.h"
#include "platform/ps2/sys.h"
#include "render/loading_disc.h"

search_path* com_searchpaths;
char com_gamedir[MAX_OSPATH];
char com_cachedir[MAX_OSPATH];
// Set by every COM_FindFile: the member's or file's length when found, -1 when not.
int last_file_size = -1;
// Set by "-proghack": lookups of "progs.dat" then skip the newest search-path entry.
int com_proghack;

namespace {

constexpr int COPY_BLOCK_SIZE = 4096;
// A directory entry is the name field followed by two four-byte little-endian numbers, position
// and length; the second assertion leaves room for the NUL written after the name.
static_assert(PACK_NAME_LENGTH + 8 == PACK_ENTRY_SIZE);
static_assert(PACK_NAME_LENGTH < static_cast<int>(sizeof(packfile::name)));
// Exactly MAX_FILES_IN_PACK entries, the most COM_OpenPack accepts, so a checked directory always
// fits pack_directory.
constexpr int MAX_PACK_DIRECTORY = MAX_FILES_IN_PACK * PACK_ENTRY_SIZE;

// The caller's destination for the cache and buffer kinds of COM_LoadFile.
cache_user* load_cache;
// Set by COM_LoadToBuffer just before its load and read only by the LOAD_BUFFER case.
byte* load_buffer;
int load_buffer_size;

// Work buffers: an archive directory as read from the file, and one copy block.
byte pack_directory[MAX_PACK_DIRECTORY];
byte copy_block[COPY_BLOCK_SIZE];

// Formats into a path buffer; 0 when the result does not fit (nothing is cut).
int FormatPath(char (&out)[MAX_OSPATH], const char* first, const char* separator, const char* second) {
  // snprintf returns the length it wanted, not what it wrote; a result of MAX_OSPATH or more was
  // cut, and a cut path could name another file, so the buffer is emptied instead.
  const int length = std::snprintf(out, sizeof out, "%s%s%s", first, separator, second);
  if (length < 0 || length >= MAX_OSPATH) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// Copies text into a path buffer, cut to fit.
void CopyPath(char (&out)[MAX_OSPATH], const char* text) { std::snprintf(out, sizeof out, "%s", text); }

// The standard library's stream open, for paths that carry a device prefix.
std::FILE* OpenStream(const char* path) { return Sys_OpenStream(path, "rb"); }

// The argument after a switch, or null when the switch is absent or last.
const char* ArgumentAfter(const char* name) {
  const int i = COM_FindParm(name);
  // The bound keeps argv[i + 1] inside the array when the switch is the last argument.
  return (i && i < com_argc - 1) ? com_argv[i + 1] : nullptr;
}

void AddSearchPath(const char* directory, pack* archive) {
  // A null directory marks an archive entry; only a directory name needs the length check.
  if (directory && std::strlen(directory) >= static_cast<std::size_t>(MAX_OSPATH)) {
    Con_PrintFormatted("Search path too long: %s\n", directory);
    return;
  }
  // The new entry goes to the head, so the most recently added entry is searched first.
  auto* search = static_cast<search_path*>(Hunk_Alloc(static_cast<int>(sizeof(search_path)), "searchpath"));
  if (directory) CopyPath(search->directory, directory);
  search->pack = archive;
  search->next = com_searchpaths;
  com_searchpaths = search;
}

int IsSeparator(char c) { return c == '/' || c == '\\'; }

// A game folder under the base directory; one whose path does not fit is refused.
void AddGameDirUnder(const char* base, const char* name) {
  char directory[MAX_OSPATH];
  if (FormatPath(directory, base, "/", name))
    COM_AddGameDir(directory);
  else
    Con_PrintFormatted("Search path too long: %s/%s\n", base, name);
}

}  // namespace

name_fault COM_NameFault(const char* name) {
  if (!name || !name[0]) return NAME_EMPTY;
  // Every separator-delimited element is checked, so ".." at any depth is caught: for "maps/../x"
  // the elements are "maps" (four characters) and then "..", giving NAME_PARENT before any other
  // test.
  for (const char* element = name; *element;) {
    const char* end = element;
    while (*end && !IsSeparator(*end)) end++;
    if (end - element == 2 && element[0] == '.' && element[1] == '.') return NAME_PARENT;
    // Steps past the separator, or stops on the NUL; "a/" ends after "a", and "a//b" yields an
    // empty element that matches nothing.
    element = *end ? end + 1 : end;
  }
  if (IsSeparator(name[0])) return NAME_ABSOLUTE;
  // A colon anywhere counts, not just in a prefix.
  if (std::strchr(name, ':')) return NAME_DEVICE;
  if (std::strlen(name) >= static_cast<std::size_t>(MAX_OSPATH)) return NAME_TOO_LONG;
  return NAME_SAFE;
}

int COM_IsSafeName(const char* name) { return COM_NameFault(name) == NAME_SAFE; }

int COM_CommandFilePath(char (&path)[MAX_OSPATH], const char* name, const char* extension,
                        const char* too_long) {
  path[0] = 0;
  // Stricter than COM_NameFault: ".." inside an element, as in "a..b", is refused too.
  const name_fault fault = std::strstr(name, "..") ? NAME_PARENT : COM_NameFault(name);
  switch (fault) {
    case NAME_EMPTY: return 0;  // the commands give their usage for it first
    case NAME_PARENT: Con_PrintFormatted("Relative pathnames are not allowed.\n"); return 0;
    case NAME_ABSOLUTE: Con_PrintFormatted("Absolute pathnames are not allowed.\n"); return 0;
    case NAME_DEVICE: Con_PrintFormatted("Device pathnames are not allowed.\n"); return 0;
    default: break;
  }
  const std::size_t name_length = std::strlen(name);
  const std::size_t extension_length = std::strlen(extension);
  // A name that already ends in the extension, in any letter case, gets no second copy of it.
  const bool has_extension = name_length >= extension_length &&
                             !COM_CompareStringNoCase(name + name_length - extension_length, extension);
  // Measured with the extension: a path cut to fit would name another file.
  int length = -1;  // a name longer than any path
  // The only fault left here is NAME_TOO_LONG, which keeps length at -1 and takes the too_long
  // message.
  if (fault == NAME_SAFE)
    length = std::snprintf(path, sizeof path, "%s/%s%s", com_gamedir, name, has_extension ? "" : extension);
  // A length equal to MAX_OSPATH fails as well, because the NUL needs one more byte.
  if (length < 0 || length >= MAX_OSPATH) {
    path[0] = 0;
    Con_PrintFormatted("%s", too_long);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Search path

pack* COM_OpenPack(const char* path) {
  if (std::strlen(path) >= static_cast<std::size_t>(MAX_OSPATH))
    return nullptr;  // the archive's path could not be kept whole
  int handle;
  const int file_length = Sys_OpenForRead(path, &handle);
  // A missing file returns null without an error, which COM_AddGameDir uses to end its series; a
  // file that exists but is shorter than a header is fatal.
  if (handle == -1) return nullptr;
  if (file_length < PACK_HEADER_SIZE) Sys_Error("%s is not a packfile", path);

  byte header[PACK_HEADER_SIZE];
  if (Sys_ReadHandle(handle, header, PACK_HEADER_SIZE) != PACK_HEADER_SIZE)
    Sys_Error("COM_OpenPack: couldn't read the header of %s", path);
  if (std::memcmp(header, "PACK", 4) != 0) Sys_Error("%s is not a packfile", path);

  // After the four-byte tag the header holds the directory's offset and its length in bytes.
  const int directory_offset = COM_ReadLittleLong(header + 4);
  const int directory_length = COM_ReadLittleLong(header + 8);
  // The division truncates: a length of two and a half entries reads two, and the trailing bytes
  // are ignored.
  const int count = directory_length / PACK_ENTRY_SIZE;
  // The count stays at or below MAX_FILES_IN_PACK exactly when the length is below
  // MAX_PACK_DIRECTORY plus one entry; a negative length passes here and is caught by the next
  // check.
  if (directory_length >= MAX_PACK_DIRECTORY + PACK_ENTRY_SIZE) Sys_Error("%s has %i files", path, count);
  // Computed in 64 bits so offset plus size cannot wrap past the file-length test.
  const std::int64_t directory_bytes = static_cast<std::int64_t>(count) * PACK_ENTRY_SIZE;
  if (directory_length < 0 || directory_offset < 0 || directory_offset + directory_bytes > file_length)
    Sys_Error("COM_OpenPack: %s has a directory outside the file", path);

  auto* files = static_cast<packfile*>(Hunk_Alloc(count * static_cast<int>(sizeof(packfile)), "packfile"));
  if (Sys_SeekHandle(handle, directory_offset) != directory_offset ||
      Sys_ReadHandle(handle, pack_directory, static_cast<int>(directory_bytes)) != directory_bytes)
    Sys_Error("COM_OpenPack: couldn't read the directory of %s", path);

  for (int i = 0; i < count; i++) {
    const byte* entry = pack_directory + i * PACK_ENTRY_SIZE;
    // The name field is copied raw and then terminated, so a name filling the whole field still
    // ends within the buffer.
    std::memcpy(files[i].name, entry, PACK_NAME_LENGTH);
    files[i].name[PACK_NAME_LENGTH] = 0;
    files[i].position = COM_ReadLittleLong(entry + PACK_NAME_LENGTH);
    files[i].length = COM_ReadLittleLong(entry + PACK_NAME_LENGTH + 4);
    // Both numbers come from the file; the sum is taken in 64 bits, and the error prints the name
    // through COM_PrintableName because its bytes come straight from the file.
    if (files[i].position < 0 || files[i].length < 0 ||
        static_cast<std::int64_t>(files[i].position) + files[i].length > file_length)
      Sys_Error("COM_OpenPack: %s in %s lies outside the file",
                COM_PrintableName(files[i].name, PACK_NAME_LENGTH, i), path);
  }

  auto* archive = static_cast<pack*>(Hunk_Alloc(static_cast<int>(sizeof(pack)), "pack"));
  CopyPath(archive->file_name, path);
  // The handle is shared by every member and stays open: COM_CloseFileHandle never closes an
  // archive's handle.
  archive->handle = handle;
  archive->file_count = count;
  archive->file_length = file_length;
  archive->files = files;
  Con_PrintFormatted("Added packfile %s (%i files)\n", path, count);
  return archive;
}

void COM_AddGameDir(const char* directory) {
  if (std::strlen(directory) >= static_cast<std::size_t>(MAX_OSPATH)) {
    Con_PrintFormatted("Search path too long: %s\n", directory);
    return;  // a cut name would point somewhere else
  }
  // The most recent game directory becomes com_gamedir, the target of COM_WriteFile and of
  // command-file paths.
  CopyPath(com_gamedir, directory);
  // The directory goes in before its archives, so archives are searched first and higher numbers
  // win: with pak0 and pak1 the order is pak1, pak0, the directory, then earlier game directories.
  AddSearchPath(directory, nullptr);
  // The series of archives ends at the first number that does not open.
  for (int i = 0;; i++) {
    char path[MAX_OSPATH];
    char number[32];
    std::snprintf(number, sizeof number, "pak%i.pak", i);
    // A path that does not fit ends the series just as a missing archive does.
    if (!FormatPath(path, directory, "/", number)) break;
    pack* archive = COM_OpenPack(path);
    if (!archive) break;
    AddSearchPath(nullptr, archive);
  }
}

void COM_FileSystemInit(const char* base_directory, const char* cache_directory) {
  char base[MAX_OSPATH];
  const char* base_switch = ArgumentAfter("-basedir");
  // "-basedir" wins over the caller's base directory, which wins over ".".
  const char* base_source = base_switch ? base_switch : (base_directory ? base_directory : ".");
  // A cut name would point somewhere else: with no base, only the base game is
  // searched.
  const bool have_base = std::strlen(base_source) < static_cast<std::size_t>(MAX_OSPATH);
  if (!have_base) Con_PrintFormatted("Base directory too long: %s\n", base_source);
  CopyPath(base, have_base ? base_source : "");
  const std::size_t base_length = std::strlen(base);
  // Only one trailing separator is removed, so joined paths do not get a doubled one.
  if (base_length > 0 && IsSeparator(base[base_length - 1])) base[base_length - 1] = 0;

  const char* cache_switch = ArgumentAfter("-cachedir");
  const char* cache =
      cache_switch ? (cache_switch[0] == '-' ? "" : cache_switch) : (cache_directory ? cache_directory : "");
  if (std::strlen(cache) >= static_cast<std::size_t>(MAX_OSPATH)) {
    Con_PrintFormatted("Cache directory too long: %s\n", cache);
    cache = "";  // a cut name would point somewhere else
  }
  // An empty cache directory turns off the cache copies in COM_FindFile.
  CopyPath(com_cachedir, cache);

  // The base game always lives on the mass-storage device.
  COM_AddGameDir("mass:/ov1");

  // Added in this order, so "-game" is searched first and becomes com_gamedir.
  if (have_base && COM_FindParm("-vandu")) AddGameDirUnder(base, "vandu");
  if (have_base && COM_FindParm("-sorbelin")) AddGameDirUnder(base, "sorbelin");
  const char* game = ArgumentAfter("-game");
  if (have_base && game) AddGameDirUnder(base, game);

  // "-path" replaces the whole search path, base game included, with the arguments up to the next
  // switch; com_gamedir keeps the last game directory added before it.
  int i = COM_FindParm("-path");
  if (i) {
    // The entries added so far are dropped; their archives are closed so that
    // their handles are free again.
    for (search_path* search = com_searchpaths; search; search = search->next)
      if (search->pack) Sys_CloseHandle(search->pack->handle);
    com_searchpaths = nullptr;
    for (i++; i < com_argc; i++) {
      const char* argument = com_argv[i];
      if (!argument || argument[0] == '+' || argument[0] == '-') break;
      // Only an extension of exactly "pak" opens an archive, and a missing one is fatal here,
      // unlike in COM_AddGameDir; other arguments become directories without their numbered
      // archives.
      if (COM_CompareString(COM_GetExtension(argument), "pak") == 0) {
        pack* archive = COM_OpenPack(argument);
        if (!archive) Sys_Error("Couldn't load packfile: %s", argument);
        AddSearchPath(nullptr, archive);
      } else {
        AddSearchPath(argument, nullptr);
      }
    }
  }

  if (COM_FindParm("-proghack")) com_proghack = 1;
}

void COM_FileSystemInit() { COM_FileSystemInit(".", nullptr); }

// ---------------------------------------------------------------------------
// Lookup

int COM_FindFile(const char* name, int* handle, std::FILE** file) {
  // Exactly one of the two outputs must be given; it picks the kind of result.
  if (handle && file) Sys_Error("COM_FindFile: both handle and file set");
  if (!handle && !file) Sys_Error("COM_FindFile: neither handle or file set");

  search_path* search = com_searchpaths;
  // An unsafe name skips every entry and falls through to the not-found result.
  if (!COM_IsSafeName(name))
    search = nullptr;  // a name that would leave the game directory is never found
  else if (com_proghack && search && COM_CompareString(name, "progs.dat") == 0)
    search = search->next;

  for (; search; search = search->next) {
    if (search->pack) {
      pack* archive = search->pack;
      // The first member with a matching name wins, in directory order.
      for (int i = 0; i < archive->file_count; i++) {
        const packfile& member = archive->files[i];
        if (COM_CompareString(member.name, name) != 0) continue;
        Sys_PrintFormatted("PackFile: %s : %s\n", archive->file_name, name);
        // Handle mode returns the archive's shared handle positioned at the member; the caller
        // reads the returned length from there.
        if (handle) {
          *handle = archive->handle;
          if (Sys_SeekHandle(archive->handle, member.position) != member.position)
            Sys_Error("COM_FindFile: couldn't seek to %s in %s", name, archive->file_name);
        } else {
          *file = OpenStream(archive->file_name);
          if (*file) std::fseek(*file, member.position, SEEK_SET);
        }
        last_file_size = member.length;
        return member.length;
      }
      continue;
    }

    char path[MAX_OSPATH];
    if (!FormatPath(path, search->directory, "/", name)) continue;
    if (Sys_GetFileStamp(path) == -1) continue;
    const char* used = path;
    char cache_path[MAX_OSPATH];
    if (com_cachedir[0] && FormatPath(cache_path, com_cachedir, "", path)) {
      // A missing cache file has stamp -1, older than any existing source, so it is copied; an
      // existing cache file is used even when the refresh fails.
      if (Sys_GetFileStamp(cache_path) < Sys_GetFileStamp(path)) COM_CopyToCache(path, cache_path);
      if (Sys_GetFileStamp(cache_path) != -1) used = cache_path;
    }
    int found;
    const int length = Sys_OpenForRead(used, &found);
    // The file may be gone between the stamp check and the open; the next entry is then tried.
    if (found == -1) continue;
    if (length < 0) {
      Sys_CloseHandle(found);
      continue;
    }
    Sys_PrintFormatted("FindFile: %s\n", used);
    last_file_size = length;
    if (handle) {
      *handle = found;
    } else {
      // The handle only measured the length; a stream is opened on the same path instead.
      Sys_CloseHandle(found);
      *file = OpenStream(used);
    }
    return length;
  }

  Sys_PrintFormatted("FindFile: can't find %s\n", name ? name : "");
  // On failure the chosen output is cleared, last_file_size becomes -1 and -1 is returned.
  if (handle)
    *handle = -1;
  else
    *file = nullptr;
  last_file_size = -1;
  return -1;
}

int COM_OpenFileHandle(const char* name, int* handle) { return COM_FindFile(name, handle, nullptr); }

int COM_OpenFileStream(const char* name, std::FILE** file) { return COM_FindFile(name, nullptr, file); }

void COM_CloseFileHandle(int handle) {
  for (search_path* search = com_searchpaths; search; search = search->next)
    if (search->pack && search->pack->handle == handle) return;  // archives stay open for the whole run
  Sys_CloseHandle(handle);
}

// ---------------------------------------------------------------------------
// Whole-file loads

byte* COM_LoadFile(const char* name, int usehunk) {
  int handle;
  const int length = COM_OpenFileHandle(name, &handle);
  if (handle == -1) return nullptr;
  // INT32_MAX is refused because size, one byte more, would overflow.
  if (length < 0 || length == INT32_MAX) Sys_Error("COM_LoadFile: bad length for %s", name);

  char base[MAX_BASE_NAME];
  COM_BaseName(name, base, MAX_BASE_NAME);

  // The extra byte holds a terminating NUL so text can be parsed as a string: a 100-byte file gets
  // 101 bytes with data[100] set to 0.
  const int size = length + 1;
  byte* data = nullptr;
  switch (usehunk) {
    case LOAD_ZONE: data = static_cast<byte*>(Z_Malloc(size)); break;
    case LOAD_HUNK: data = static_cast<byte*>(Hunk_Alloc(size, base)); break;
    case LOAD_TEMPORARY: data = static_cast<byte*>(Hunk_AllocTemporary(size)); break;
    case LOAD_CACHE: data = static_cast<byte*>(Cache_Alloc(load_cache, size, base)); break;
    case LOAD_BUFFER:
      // The caller's buffer is used only when it holds the file and its NUL; otherwise temporary
      // hunk memory is returned, which the caller detects by comparing pointers.
      data = size <= load_buffer_size ? load_buffer : static_cast<byte*>(Hunk_AllocTemporary(size));
      break;
    default: Sys_Error("COM_LoadFile: bad usehunk");
  }
  if (!data) Sys_Error("COM_LoadFile: not enough space for %s", name);
  data[length] = 0;

  Draw_LoadingDiscOn();
  const int read = Sys_ReadHandle(handle, data, length);
  // Closed through COM_CloseFileHandle, so an archive's shared handle stays open.
  COM_CloseFileHandle(handle);
  Draw_LoadingDiscOff();
  // A negative read count is printed as 0.
  if (read != length) Sys_Error("COM_LoadFile: read %i of %i bytes of %s", read < 0 ? 0 : read, length, name);
  return data;
}

byte* COM_LoadToHunk(const char* name) { return COM_LoadFile(name, LOAD_HUNK); }

byte* COM_LoadToCache(const char* name, cache_user* user) {
  // load_cache and load_buffer are module state that COM_LoadFile reads, so they must be set right
  // before the call, as these wrappers do.
  load_cache = user;
  return COM_LoadFile(name, LOAD_CACHE);
}

byte* COM_LoadToBuffer(const char* name, byte* buffer, int size) {
  load_buffer = buffer;
  load_buffer_size = size;
  return COM_LoadFile(name, LOAD_BUFFER);
}

// ---------------------------------------------------------------------------
// Writing and the cache directory

int COM_WriteFile(const char* name, const void* data, int length) {
  char path[MAX_OSPATH];
  // Writes only under com_gamedir, with the same name rules as lookups; the search path is not
  // used.
  if (!COM_IsSafeName(name) || !FormatPath(path, com_gamedir, "/", name)) {
    Sys_PrintFormatted("COM_WriteFile: refused %s\n", name ? name : "");
    return 0;
  }
  const int handle = Sys_OpenForWrite(path);
  if (handle == -1) {
    Sys_PrintFormatted("COM_WriteFile: failed on %s\n", path);
    return 0;
  }
  const int written = Sys_WriteHandle(handle, data, length);
  Sys_CloseHandle(handle);
  if (written != length) {
    Sys_PrintFormatted("COM_WriteFile: failed on %s\n", path);
    return 0;
  }
  Sys_PrintFormatted("COM_WriteFile: %s\n", path);
  return 1;
}

void COM_MakeDirectories(const char* path) {
  char partial[MAX_OSPATH];
  CopyPath(partial, path);
  // Starting at 1 skips a leading '/'; only '/' splits, and the last element is taken as the file:
  // "c/a/b/f.dat" creates "c", "c/a" and "c/a/b".
  for (int i = 1; partial[i]; i++) {
    if (partial[i] != '/') continue;
    partial[i] = 0;
    Sys_CreateDirectory(partial);
    partial[i] = '/';
  }
}

void COM_CopyToCache(const char* source_path, const char* cache_path) {
  int source;
  // The source length counts down block by block: 10000 bytes copy as 4096, 4096 and 1808.
  int remaining = Sys_OpenForRead(source_path, &source);
  if (source == -1) return;
  COM_MakeDirectories(cache_path);
  const int copy = Sys_OpenForWrite(cache_path);
  if (copy == -1) {
    Sys_CloseHandle(source);
    return;
  }
  while (remaining > 0) {
    const int count = remaining < COPY_BLOCK_SIZE ? remaining : COPY_BLOCK_SIZE;
    if (Sys_ReadHandle(source, copy_block, count) != count ||
        Sys_WriteHandle(copy, copy_block, count) != count) {
      Sys_PrintFormatted("COM_CopyToCache: failed on %s\n", cache_path);
      // The copy stops at the first short read or write; both handles are still closed below.
      break;
    }
    remaining -= count;
  }
  Sys_CloseHandle(copy);
  Sys_CloseHandle(source);
}

void COM_Path_f() {
  Con_PrintFormatted("Current search path:\n");
  // Printed in search order, the most recently added entry first.
  for (search_path* search = com_searchpaths; search; search = search->next) {
    if (search->pack)
      Con_PrintFormatted("%s (%i files)\n", search->pack->file_name, search->pack->file_count);
    else
      Con_PrintFormatted("%s\n", search->directory);
  }
}
