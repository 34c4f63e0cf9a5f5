// The record the platform entry fills before start-up: where the game's files
// are, the command line and the one block of engine memory. The host copies it
// whole at start-up.
#pragma once

struct host_parameters {
  const char* base_directory;    // directory handed to the common services
  const char* cache_directory;   // receives copies of search-path files, or null
  int argument_count;            // number of command-line arguments
  const char* const* arguments;  // the arguments; the first is the program's name
  void* memory_base;             // the one block of engine memory
  int memory_size;               // its size in bytes
};
