// Small writers for the file-system tests; see files_support.h.
#include "tests/support/files_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "core/files.h"
#include "platform/ps2/sys.h"
#include "platform/sim/fileio.h"
#include "tests/support/commands_support.h"
#include "tests/support/memory_support.h"

namespace {

// Folders made by this process, removed when it exits. A death test's child is a
// copy of its parent: it removes only the folders it made itself.
struct made_folder {
  std::string path;
  // The process id of the process that made the folder.
  pid_t owner;
};
std::vector<made_folder> made_folders;

// Skips folders made by another process, and ignores errors so one failed removal does not stop
// the rest.
void RemoveMadeFolders() {
  for (const made_folder& folder : made_folders) {
    if (folder.owner != ::getpid()) continue;
    std::error_code ignored;
    std::filesystem::remove_all(folder.path, ignored);
  }
}

}  // namespace

std::string TestFiles_MakeFolder() {
  // mkdtemp replaces the six X characters in place, inside the string's own buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvo-files-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  // The exit handler is registered only while the list is still empty, so it is added once.
  if (made_folders.empty()) std::atexit(RemoveMadeFolders);
  made_folders.push_back({pattern, ::getpid()});
  return pattern;
}

std::string TestFiles_MakeMassFolder() {
  // The inner folder is really named "mass:", colon included.
  const std::string mass = TestFiles_MakeFolder() + "/mass:";
  TestFiles_MakeDirectories(mass + "/ov1");
  return mass;
}

void TestFiles_WriteBytes(const std::string& path, const std::string& bytes) {
  // Truncates an existing file. A failed open writes nothing and is not reported.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TestFiles_ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TestFiles_ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line + "\n");
  return lines;
}

bool TestFiles_Exists(const std::string& path) { return std::filesystem::exists(path); }

void TestFiles_MakeDirectories(const std::string& path) { std::filesystem::create_directories(path); }

std::string TestFiles_Long(int value) {
  // Goes through unsigned, so -1 gives four 0xFF bytes, and 0x01020304 gives 04 03 02 01.
  const unsigned u = static_cast<unsigned>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xff);
  return bytes;
}

// Each directory entry is the name, the data offset (PACK_HEADER_SIZE plus the data so far) and
// the size. For members of 3 and 5 bytes, the offsets are H and H+3, and the directory starts at
// H+8.
std::string TestFiles_PackBytes(const std::vector<TestPackMember>& members) {
  std::string data;
  std::string directory;
  for (const TestPackMember& member : members) {
    std::string name = member.name;
    // resize also cuts longer names to PACK_NAME_LENGTH.
    name.resize(PACK_NAME_LENGTH, '\0');
    directory += name + TestFiles_Long(PACK_HEADER_SIZE + static_cast<int>(data.size())) +
                 TestFiles_Long(static_cast<int>(member.data.size()));
    data += member.data;
  }
  return "PACK" + TestFiles_Long(PACK_HEADER_SIZE + static_cast<int>(data.size())) +
         TestFiles_Long(static_cast<int>(directory.size())) + data + directory;
}

std::string TestFiles_WadBytes(const std::vector<TestWadLump>& lumps) {
  // Four bytes of "WAD2", then two 4-byte words: the lump count and the directory offset.
  constexpr int header_size = 12;
  std::string data;
  std::string directory;
  for (const TestWadLump& lump : lumps) {
    std::string name = lump.name;
    name.resize(16, '\0');
    const int size = static_cast<int>(lump.data.size());
    // Each entry is the offset, the size written twice, the type byte, three zero bytes and the
    // 16-byte name.
    directory += TestFiles_Long(header_size + static_cast<int>(data.size())) + TestFiles_Long(size) +
                 TestFiles_Long(size) + std::string(1, lump.type) + std::string(3, '\0') + name;
    data += lump.data;
  }
  return "WAD2" + TestFiles_Long(static_cast<int>(lumps.size())) +
         TestFiles_Long(header_size + static_cast<int>(data.size())) + data + directory;
}

std::string TestFiles_Picture(int width, int height, char colour) {
  // The pixel count is multiplied in size_t, so width*height does not overflow int.
  return TestFiles_Long(width) + TestFiles_Long(height) +
         std::string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
}

void TestFiles_UseMassFolder(const std::string& mass_folder) {
  Sim_SetMassFolder(mass_folder.c_str());
  const std::filesystem::path parent = std::filesystem::path(mass_folder).parent_path();
  // With the parent as the working directory, a relative "mass:/..." path reaches the folder. An
  // empty parent skips the change; a failed one aborts.
  if (!parent.empty() && ::chdir(parent.c_str()) != 0) std::abort();
  Sys_ResetFileHandles();
}

void TestFiles_StartWithoutFileSystem(const std::string& mass_folder,
                                      const std::vector<std::string>& arguments) {
  // The order is arguments, then memory, then the mass folder with its handle table.
  TestCommands_SetArguments(arguments);
  TestMemory_Start(4 << 20);
  TestFiles_UseMassFolder(mass_folder);
}

void TestFiles_Start(const std::string& mass_folder, const std::vector<std::string>& arguments) {
  TestFiles_StartWithoutFileSystem(mass_folder, arguments);
  COM_FileSystemInit();
}
