// Edge scanning and span generation: the active edge list, the surface stack and
// the span buffer.
#include "render/edge_scan.h"

#include "platform/ps2/sound.h"
#include "render/model_brush.h"
#include "render/rasterizer.h"
#include "render/renderer.h"
#include "render/world_traversal.h"

// The four fixed records bound the active edge list. edge_head opens the background at the view's
// left and edge_tail closes it at the right. edge_after_tail's u of -1 always sorts below the
// tail, so R_AdvanceActiveEdges stops there. Zero-initialising leaves edge_head.prev null, and the
// backward walk in that function relies on it.
edge_record edge_head, edge_tail, edge_after_tail, edge_sentinel;
int32_t head_pixel, tail_pixel;
int32_t current_line;
float current_line_f;
span* span_buffer_start;
span* next_span;
span* span_flush_mark;
void (*span_generator)();
void (*span_flush_observer)();

namespace {

inline edge_surface* R_Background() { return &surfaces[BACKGROUND_SURFACE]; }

// Pushes onto the front of the surface's list, so a surface's spans come out newest first. The
// span has no bound check of its own; R_ScanActiveEdges flushes once next_span passes
// span_flush_mark.
inline void R_EmitSpan(edge_surface* s, int u, int count) {
  span* sp = next_span++;
  sp->u = u;
  sp->v = current_line;
  sp->count = count;
  sp->next = s->spans;
  s->spans = sp;
}

inline void R_InsertSurfaceBefore(edge_surface* s, edge_surface* t) {
  s->next = t;
  s->prev = t->prev;
  t->prev->next = s;
  t->prev = s;
}

// Two brush-entity surfaces with the same key: s is in front of t at this edge when
// its 1/z is clearly larger, or about the same and growing faster along the line.
bool R_SubmodelSurfaceInFront(const edge_surface* s, const edge_surface* t, const edge_record* edge) {
  // The edge's u carries the added 0xFFFFF, which is taken off to get its exact screen x. For
  // example, u = (10 << 20) + 0xFFFFF gives fu = 10.0.
  const double fu = static_cast<double>(edge->u - 0xFFFFF) / 1048576.0;
  const double line = current_line_f;
  const double zs = s->zi_origin + line * s->zi_step_v + fu * s->zi_step_u;
  const double zt = t->zi_origin + line * t->zi_step_v + fu * t->zi_step_u;
  // The 1% margins treat near-equal depths as a tie, settled by the u gradient. For example, zs =
  // 1.0 and zt = 0.995 fails the first test (0.99 < 0.995) and passes the second (1.01 >= 0.995).
  if (zs * 0.99 >= zt) return true;
  return zs * 1.01 >= zt && s->zi_step_u >= t->zi_step_u;
}

// s becomes the top surface at this edge: the old top's span ends here.
void R_NewTopSurface(edge_surface* s, edge_surface* top, const edge_record* edge) {
  // Because of the added 0xFFFFF, the shift gives the first pixel at or right of the edge. An
  // empty span (ix <= last_u) is not emitted.
  const int ix = edge->u >> 20;
  if (ix > top->last_u) R_EmitSpan(top, top->last_u, ix - top->last_u);
  s->last_u = ix;
  R_InsertSurfaceBefore(s, top);
}

// One line of spans with the chosen opening handler.
template <void (*Leading)(edge_record*)>
void R_GenerateSpans() {
  edge_surface* background = R_Background();
  // The background alone forms a circular surface stack at each line's start, so
  // R_Background()->next is always the top surface.
  background->next = background->prev = background;
  background->last_u = head_pixel;
  for (edge_record* edge = edge_head.next; edge != &edge_tail; edge = edge->next) {
    if (edge->surface_numbers[0]) R_TrailingEdgeHandler(&surfaces[edge->surface_numbers[0]], edge);
    if (edge->surface_numbers[1]) Leading(edge);
  }
  R_CloseSpans();
}

}  // namespace

void R_StartEdgeFrame() {
  next_edge = edge_array;
  edges_end = edge_array + edge_capacity;
  // Surface numbers start after the background, since number 0 in an edge record means no surface.
  next_surface = &surfaces[BACKGROUND_SURFACE + 1];

  edge_surface* background = R_Background();
  *background = edge_surface{};
  background->flags = SURF_DRAWBACKGROUND;
  // In forward order, smaller keys are nearer and faces count up from 0. In reverse order the
  // background takes key 0, faces start at 1, and larger keys win.
  if (r_draworder.value == 0) {
    background->key = BACKGROUND_KEY_FORWARD;
    current_key = 0;
    span_generator = R_SpansForwardOrder;
  } else {
    background->key = 0;
    current_key = 1;
    span_generator = R_SpansReverseOrder;
  }
  for (int v = r_view.view_rect.y; v < r_view.bottom; v++) {
    new_edges[v] = nullptr;
    removed_edges[v] = nullptr;
  }
}

void R_ScanActiveEdges() {
  // The spans live on this call's stack. Every flush must therefore rasterize them, and the
  // pointers are cleared before returning.
  alignas(32) span buffer[SPAN_BUFFER_SIZE];
  span_buffer_start = buffer;
  // Leaves room for view_rect.width spans after the mark, so one line can finish before the buffer
  // is flushed.
  span_flush_mark = buffer + (SPAN_BUFFER_SIZE - r_view.view_rect.width);
  next_span = buffer;

  const int x = r_view.view_rect.x;
  edge_head = edge_record{};
  edge_head.u = ShiftLeftWrapping(x, 20);
  edge_head.next = &edge_tail;
  edge_head.surface_numbers[0] = 0;
  edge_head.surface_numbers[1] = BACKGROUND_SURFACE;
  edge_tail = edge_record{};
  edge_tail.u = ShiftLeftWrapping(r_view.right, 20) + 0xFFFFF;
  edge_tail.prev = &edge_head;
  edge_tail.next = &edge_after_tail;
  edge_tail.surface_numbers[0] = BACKGROUND_SURFACE;
  edge_tail.surface_numbers[1] = 0;
  edge_after_tail = edge_record{};
  edge_after_tail.u = -1;
  edge_after_tail.prev = &edge_tail;
  edge_after_tail.next = &edge_sentinel;
  edge_sentinel = edge_record{};
  edge_sentinel.u = static_cast<int32_t>(0xD0000000u);
  edge_sentinel.prev = &edge_after_tail;
  head_pixel = x;
  tail_pixel = r_view.right;

  edge_surface* background = R_Background();
  const int bottom = r_view.bottom;
  // The last line is done after the loop. It needs no edge removal or stepping, and its spans are
  // always flushed.
  for (int v = r_view.view_rect.y; v < bottom - 1; v++) {
    current_line = v;
    current_line_f = static_cast<float>(v);
    // The span loop starts after edge_head, so the background's opening by the head is marked here
    // by hand.
    background->span_state = 1;
    if (new_edges[v]) R_MergeNewEdges(new_edges[v], edge_head.next);
    span_generator();
    if (next_span >= span_flush_mark) {
      Sound_ExtraUpdate();
      if (span_flush_observer) span_flush_observer();
      D_RasterizeSurfaces();
      // Span lists point into the reused buffer; they are emptied so that nothing is drawn twice.
      for (edge_surface* s = background; s < next_surface; s++) s->spans = nullptr;
      next_span = buffer;
    }
    if (removed_edges[v]) R_DropFinishedEdges(removed_edges[v]);
    if (edge_head.next != &edge_tail) R_AdvanceActiveEdges(edge_head.next);
  }
  current_line = bottom - 1;
  current_line_f = static_cast<float>(current_line);
  background->span_state = 1;
  if (new_edges[current_line]) R_MergeNewEdges(new_edges[current_line], edge_head.next);
  span_generator();
  if (span_flush_observer) span_flush_observer();
  D_RasterizeSurfaces();
  span_buffer_start = nullptr;
  next_span = nullptr;
  span_flush_mark = nullptr;
}

// Both lists are sorted by u, so the active cursor only moves forward. A new edge goes in front of
// active edges with equal u.
void R_MergeNewEdges(edge_record* list, edge_record* active) {
  edge_record* following;
  for (edge_record* e = list; e; e = following) {
    following = e->next;
    while (active->u < e->u) active = active->next;
    e->next = active;
    e->prev = active->prev;
    active->prev->next = e;
    active->prev = e;
  }
}

void R_DropFinishedEdges(edge_record* list) {
  for (edge_record* e = list; e; e = e->next_remove) {
    e->prev->next = e->next;
    e->next->prev = e->prev;
  }
}

void R_AdvanceActiveEdges(edge_record* first) {
  edge_record* e = first;
  for (;;) {
    // Adds in unsigned arithmetic, so a large step wraps instead of overflowing signed.
    e->u = static_cast<int32_t>(static_cast<uint32_t>(e->u) + static_cast<uint32_t>(e->u_step));
    if (e->u >= e->prev->u) {
      e = e->next;
      continue;
    }
    if (e == &edge_after_tail) return;
    edge_record* following = e->next;
    e->prev->next = e->next;
    e->next->prev = e->prev;
    // Back to the first edge not to its right; an edge at equal u stays in front.
    edge_record* w = e->prev;
    // The walk starts past e->prev, which is known to lie right of e. For example, with pixels 5,
    // 8, 12, if 12 steps to 7, the walk passes 8, stops at 5 and gives 5, 7, 8.
    do {
      w = w->prev;
    } while (w && w->u > e->u);
    if (!w) w = &edge_head;  // never left of the view's first edge
    e->prev = w;
    e->next = w->next;
    w->next->prev = e;
    w->next = e;
    e = following;
    if (e == &edge_tail) return;
  }
}

void R_SpansForwardOrder() { R_GenerateSpans<R_LeadingEdgeHandler>(); }

void R_SpansReverseOrder() { R_GenerateSpans<R_LeadingEdgeReverse>(); }

void R_LeadingEdgeHandler(edge_record* edge) {
  edge_surface* s = &surfaces[edge->surface_numbers[1]];
  // span_state counts the edges that open the surface on this line; only the first opening puts it
  // on the stack.
  if (++s->span_state != 1) return;
  edge_surface* top = R_Background()->next;
  if (s->key < top->key || (s->in_submodel && s->key == top->key && R_SubmodelSurfaceInFront(s, top, edge))) {
    R_NewTopSurface(s, top, edge);
    return;
  }
  edge_surface* t = top;
  for (;;) {
    while (s->key > t->key) t = t->next;
    if (s->key != t->key) break;
    // Equal keys: a world surface opened later stays behind; a brush-entity
    // surface goes in front of the one it is nearer than.
    if (s->in_submodel && R_SubmodelSurfaceInFront(s, t, edge)) break;
    t = t->next;
  }
  R_InsertSurfaceBefore(s, t);
}

void R_LeadingEdgeReverse(edge_record* edge) {
  edge_surface* s = &surfaces[edge->surface_numbers[1]];
  if (++s->span_state != 1) return;
  edge_surface* top = R_Background()->next;
  // In reverse order, a brush-entity surface with a key equal to the top's goes in front with no
  // depth test.
  if (s->key > top->key || (s->in_submodel && s->key == top->key)) {
    R_NewTopSurface(s, top, edge);
    return;
  }
  edge_surface* t = top;
  for (;;) {
    while (s->key < t->key) t = t->next;
    if (s->key != t->key || s->in_submodel) break;
    t = t->next;
  }
  R_InsertSurfaceBefore(s, t);
}

void R_TrailingEdgeHandler(edge_surface* s, edge_record* edge) {
  // The surface leaves the stack only when its last opening edge closes. If it was the top, its
  // span ends here and the next surface's span starts at the same pixel.
  if (--s->span_state != 0) return;
  if (s == R_Background()->next) {
    const int ix = edge->u >> 20;
    if (ix > s->last_u) R_EmitSpan(s, s->last_u, ix - s->last_u);
    s->next->last_u = ix;
  }
  s->prev->next = s->next;
  s->next->prev = s->prev;
}

void R_CloseSpans() {
  edge_surface* background = R_Background();
  edge_surface* top = background->next;
  // The top's span runs to the view's right edge. The remaining states are reset so the next line
  // starts with an empty stack.
  if (tail_pixel > top->last_u) R_EmitSpan(top, top->last_u, tail_pixel - top->last_u);
  for (edge_surface* s = top; s != background; s = s->next) s->span_state = 0;
}
