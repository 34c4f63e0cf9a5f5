// Snapshots of the displayed picture: frames are counted as the GS model shows
// them, and the frames the run's settings name are saved as PNG files, or as
// binary PPM files in builds of the stand-in without the PNG library.
#include "platform/sim/snapshot.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/sim/frames.h"
#include "platform/sim/gs.h"
#include "platform/sim/registers.h"
#include "platform/sim/settings.h"

#if KELVO_HAVE_PNG
#include "platform/sim/gs_png.h"
#endif

namespace {

#if !KELVO_HAVE_PNG
// Writes the picture as a binary PPM: a text header ("P6", width, height, 255), then each row as
// three bytes per pixel. Red comes from a pixel's low byte, green from the next and blue from the
// third, and the top byte is dropped, so 0x00112233 becomes 0x33, 0x22, 0x11. On failure it gives
// false and puts the strerror text in *error.
bool WritePpm(const char* path, const std::vector<std::uint32_t>& pixels, int width, int height,
              std::string* error) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) {
    *error = std::strerror(errno);
    return false;
  }
  // Cleared so that errno after the writes is not left over from earlier calls.
  errno = 0;
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  // One row buffer is reused for every row, so each row costs a single fwrite.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      row[3 * x] = static_cast<unsigned char>(p);
      row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  // ferror covers every fwrite above at once. fclose flushes what is still buffered, so its
  // failure also counts, and its errno then replaces the write's.
  bool failed = std::ferror(file) != 0;
  int reason = errno;  // of the failed write
  if (std::fclose(file) != 0) {
    failed = true;
    reason = errno;
  }
  if (failed) *error = std::strerror(reason);
  return !failed;
}
#endif

}  // namespace

// Asks the GS model for the displayed pixels and writes them in the format of the build. On
// failure it gives an empty text and, when error is given, "<path>: <reason>" with the extension
// added.
std::string Sim_SaveDisplayedImage(const std::string& path_without_extension, std::string* error) {
  std::vector<std::uint32_t> pixels;
  int width, height;
  Sim_GsDisplayedImage(pixels, width, height);
  std::string reason;
#if KELVO_HAVE_PNG
  std::string path = path_without_extension + ".png";
  bool ok = Sim_WritePng(path.c_str(), pixels.data(), width, height, &reason);
#else
  std::string path = path_without_extension + ".ppm";
  bool ok = WritePpm(path.c_str(), pixels, width, height, &reason);
#endif
  if (ok) return path;
  if (error) *error = path + ": " + reason;
  return std::string();
}

void Sim_FrameShown() {
  // The frame is counted before the total is read, so the number compared with the snapshot list
  // is the frame just shown.
  Sim_CountFrame();
  int frame = Sim_FramesShown();
  if (!Sim_IsSnapshotFrame(frame)) return;
  char name[32];
  // "%04d" pads to four digits (frame 7 gives "/snapshot-0007"). Larger numbers take more digits,
  // and 32 bytes hold the longest int.
  std::snprintf(name, sizeof name, "/snapshot-%04d", frame);
  std::string error;
  // A snapshot that cannot be saved ends the run.
  if (Sim_SaveDisplayedImage(Sim_SnapshotDirectory() + name, &error).empty())
    Sim_HardwareFault("could not save the snapshot of frame %d to %s", frame, error.c_str());
}
