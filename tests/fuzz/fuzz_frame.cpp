// A frame for the fuzz targets that draw.
#include "tests/fuzz/fuzz_frame.h"

#include <cstring>

#include "platform/ps2/display.h"

// Zeroes vid, so nothing from the last input survives. Then it points both the frame and the
// console at one static buffer with one byte per pixel and row length equal to the width.
void Fuzz_StartFrame() {
  static byte frame[VID_WIDTH * VID_MAX_HEIGHT];
  std::memset(&vid, 0, sizeof vid);
  vid.frame_buffer = frame;
  vid.row_bytes = VID_WIDTH;
  vid.width = VID_WIDTH;
  vid.height = VID_MAX_HEIGHT;
  vid.console_buffer = frame;
  vid.console_row_bytes = VID_WIDTH;
  vid.console_width = VID_WIDTH;
  vid.console_height = VID_MAX_HEIGHT;
  vid.page_count = VID_PAGE_COUNT;
}
