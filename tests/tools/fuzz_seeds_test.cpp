// The kit's fuzz seeds: every fuzz target under tests/fuzz has seeds, and each
// seed is a file of the kind its target reads.
#include "tools/kit/fuzz_seeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "tools/kit/pack_writer.h"
#include "tools/kit/wad_writer.h"

// Each seed's target name must match a file ending in _fuzz.cpp under tests/fuzz. Each target that
// is found is erased from the set, so anything still in it afterwards is a seeded target that has
// no source file.
TEST(FuzzSeeds, EveryTargetHasSeeds) {
  std::set<std::string> seeded;
  for (const kit_fuzz_seed& seed : Kit_FuzzSeeds()) {
    EXPECT_FALSE(seed.data.empty()) << seed.target << "/" << seed.name;
    seeded.insert(seed.target);
  }
  int targets = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(KELVO_SOURCE_DIR) + "/tests/fuzz")) {
    const std::string file = entry.path().filename().string();
    const std::string suffix = "_fuzz.cpp";
    // The strict size check skips names that are too short, including a bare "_fuzz.cpp" that
    // would give an empty target. The compare checks the tail, so "pack_fuzz.cpp" (13 characters)
    // gives the target "pack".
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    targets++;
    const std::string target = file.substr(0, file.size() - suffix.size());
    EXPECT_TRUE(seeded.count(target)) << "no seeds for fuzz_" << target;
    seeded.erase(target);
  }
  // Requiring at least ten targets keeps the test from passing with nothing matched, for example
  // if the directory listing found no fuzz files at all.
  EXPECT_GE(targets, 10);
  // Google Test streams the message only when the expectation fails, that is when the set is not
  // empty, so dereferencing begin() is reached only then.
  EXPECT_TRUE(seeded.empty()) << "seeds for a target that does not exist: " << *seeded.begin();
}

// Only seeds for the pack and wad targets are parsed here; seeds for every other target are
// skipped.
TEST(FuzzSeeds, ArchivesReadBack) {
  for (const kit_fuzz_seed& seed : Kit_FuzzSeeds()) {
    if (seed.target == "pack") {
      kit_member_list members;
      EXPECT_TRUE(Kit_ReadPak(seed.data, members)) << seed.name;
    } else if (seed.target == "wad") {
      kit_lump_list lumps;
      EXPECT_TRUE(Kit_ReadWad(seed.data, lumps)) << seed.name;
    }
  }
}

// The folder name carries the process id, and removing it first clears anything left behind by an
// earlier run. Each seed must land at folder/target/name with exactly its own byte count.
TEST(FuzzSeeds, AreWrittenOneFolderPerTarget) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("kelvo-seeds-" + std::to_string(::getpid()))).string();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(Kit_WriteFuzzSeeds(folder));
  for (const kit_fuzz_seed& seed : Kit_FuzzSeeds())
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + seed.target + "/" + seed.name), seed.data.size())
        << seed.name;
  std::filesystem::remove_all(folder);
}
