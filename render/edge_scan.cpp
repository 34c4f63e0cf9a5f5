// Edge scanning and span generation: the active edge list, the surface stack and
// the span buffer.
#include "render/edge_scan.h"

edge_record edge_head, edge_tail, edge_after_tail, edge_sentinel;
int32_t head_pixel, tail_pixel;
int32_t current_line;
float current_line_f;
span* span_buffer_start;
span* next_span;
span* span_flush_mark;
void (*span_generator)();
