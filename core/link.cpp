// Circular doubly linked lists of embedded links.
#include "core/link.h"

// Splices embedded links in and out of circular lists; a cleared link is its own one-member ring.
void COM_LinkClear(area_link* link) { link->prev = link->next = link; }

void COM_LinkRemove(area_link* link) {
  link->next->prev = link->prev;
  link->prev->next = link->next;
}

void COM_LinkInsertBefore(area_link* link, area_link* before) {
  link->next = before;
  link->prev = before->prev;
  link->prev->next = link;
  link->next->prev = link;
}
