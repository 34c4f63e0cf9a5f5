// Small writers for the file-system tests: pack archives, WAD2 picture archives and
// pictures as raw bytes, a fresh temporary folder per test, and a start-up that
// brings memory, arguments and the file system up over a chosen "mass:" folder.
#pragma once

#include <string>
#include <vector>

struct TestPackMember {
  std::string name;
  std::string data;
};

struct TestWadLump {
  std::string name;  // stored as given (up to 16 bytes, zero-padded)
  char type;
  std::string data;
};

// A new empty folder under the system's temporary folder.
std::string TestFiles_MakeFolder();
void TestFiles_WriteBytes(const std::string& path, const std::string& bytes);
std::string TestFiles_ReadBytes(const std::string& path);
// The file's lines, each with its line end; none when it cannot be read.
std::vector<std::string> TestFiles_ReadLines(const std::string& path);
bool TestFiles_Exists(const std::string& path);
void TestFiles_MakeDirectories(const std::string& path);  // every folder of the path

// Little-endian 32-bit word, as four bytes.
std::string TestFiles_Long(int value);
// Header, member data, then the directory at the end.
std::string TestFiles_PackBytes(const std::vector<TestPackMember>& members);
// Header, lump data, then the directory at the end.
std::string TestFiles_WadBytes(const std::vector<TestWadLump>& lumps);
// A picture: width, height, then width x height pixels of one colour.
std::string TestFiles_Picture(int width, int height, char colour);

// A fresh "mass:" folder holding an empty ov1 game directory. It is named "mass:"
// itself, inside a fresh folder, so that a standard-library open of a "mass:" path
// relative to its parent (see TestFiles_Start) reaches the same files as the file
// service does.
std::string TestFiles_MakeMassFolder();

// The stand-in's "mass:" device reads that folder, the working directory becomes its
// parent, and the file handle table is emptied.
void TestFiles_UseMassFolder(const std::string& mass_folder);

// Memory (4 MiB), the arguments (the program name is added in front), the "mass:"
// folder, the handle table, then COM_FileSystemInit. The working directory becomes
// the mass folder's parent.
void TestFiles_Start(const std::string& mass_folder, const std::vector<std::string>& arguments = {});
// The same without the file system, for tests that call it themselves.
void TestFiles_StartWithoutFileSystem(const std::string& mass_folder,
                                      const std::vector<std::string>& arguments = {});
