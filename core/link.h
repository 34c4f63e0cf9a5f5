// Circular doubly linked lists of links embedded in other records; an empty list
// is a head link whose prev and next point to itself.
#pragma once

struct area_link {
  area_link* prev;
  area_link* next;
};

void COM_LinkClear(area_link* link);
// Joins the link's neighbours; the link's own pointers are left as they are.
void COM_LinkRemove(area_link* link);
// Puts the link between before->prev and before (before a head: at the list's end).
void COM_LinkInsertBefore(area_link* link, area_link* before);
