// Edge scanning and span generation: the view walked from its top line to its
// bottom with a sorted list of the edges crossing each line and a stack of the
// surfaces open along it; wherever the top surface changes a span is cut, so every
// view pixel belongs to exactly one span. Spans collect per surface in a fixed
// buffer that the rasterizer draws when it fills and at the end.
#pragma once

#include <cstdint>

#include "render/edge_emit.h"

// A run of pixels of one surface on one line.
struct span {
  int32_t u;      // first pixel
  int32_t v;      // scan line
  int32_t count;  // pixels
  span* next;     // the surface's next span
};

constexpr int SPAN_BUFFER_SIZE = 3000;
constexpr int BACKGROUND_SURFACE = 1;  // surface record number of the background
constexpr int32_t BACKGROUND_KEY_FORWARD = 0x7FFFFFFF;

extern edge_record edge_head, edge_tail, edge_after_tail, edge_sentinel;
extern int32_t head_pixel, tail_pixel;
extern int32_t current_line;
extern float current_line_f;
extern span* span_buffer_start;
extern span* next_span;
extern span* span_flush_mark;
extern void (*span_generator)();
// Called with the finished span lists just before each hand-over to the
// rasterizer, when set; tools and tests watch the frame's spans through it.
extern void (*span_flush_observer)();

void R_StartEdgeFrame();
void R_ScanActiveEdges();
void R_MergeNewEdges(edge_record* list, edge_record* active);
void R_DropFinishedEdges(edge_record* list);
void R_AdvanceActiveEdges(edge_record* first);
void R_SpansForwardOrder();
void R_SpansReverseOrder();
void R_LeadingEdgeHandler(edge_record* edge);
void R_LeadingEdgeReverse(edge_record* edge);
void R_TrailingEdgeHandler(edge_surface* s, edge_record* edge);
void R_CloseSpans();
