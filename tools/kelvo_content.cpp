// kelvo-content: writes generated game content. "kelvo-content sample DIR" writes the
// sample game's folder DIR/ov1; "kelvo-content seeds DIR" writes the fuzz targets'
// seed inputs as DIR/<target>/<file>.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/kit/fuzz_seeds.h"
#include "tools/kit/sample.h"

static int Usage() {
  std::fprintf(stderr,
               "usage: kelvo-content sample DIR   (writes DIR/ov1/pak0.pak)\n"
               "       kelvo-content seeds DIR    (writes the fuzz seeds, DIR/<target>/...)\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc != 3 || argv[2][0] == '\0') return Usage();
  const std::string directory = argv[2];
  if (std::strcmp(argv[1], "seeds") == 0) {
    if (!Kit_WriteFuzzSeeds(directory)) {
      std::fprintf(stderr, "kelvo-content: could not write the seeds under %s\n", directory.c_str());
      return 1;
    }
    std::printf("wrote the fuzz seeds under %s\n", directory.c_str());
    return 0;
  }
  if (std::strcmp(argv[1], "sample") != 0) return Usage();
  if (!Kit_WriteSampleGame(directory)) {
    std::fprintf(stderr, "kelvo-content: could not write %s/ov1/pak0.pak\n", directory.c_str());
    return 1;
  }
  std::printf("wrote %s/ov1/pak0.pak\n", directory.c_str());
  return 0;
}
