// Circular doubly linked lists of embedded links.
#include "core/link.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {
struct Entry {
  int id;
  area_link link;
};

Entry* EntryOf(area_link* link) {
  return reinterpret_cast<Entry*>(reinterpret_cast<char*>(link) - offsetof(Entry, link));
}

std::vector<int> Walk(area_link* head) {
  std::vector<int> ids;
  for (area_link* l = head->next; l != head; l = l->next) ids.push_back(EntryOf(l)->id);
  std::vector<int> backwards;
  for (area_link* l = head->prev; l != head; l = l->prev) backwards.insert(backwards.begin(), EntryOf(l)->id);
  EXPECT_EQ(ids, backwards);
  return ids;
}
}  // namespace

TEST(Links, InsertBeforeHeadAppendsAndRemoveJoinsNeighbours) {
  area_link head;
  COM_LinkClear(&head);
  EXPECT_EQ(head.next, &head);
  EXPECT_EQ(head.prev, &head);

  Entry a{1, {}}, b{2, {}}, c{3, {}};
  COM_LinkInsertBefore(&a.link, &head);
  COM_LinkInsertBefore(&b.link, &head);
  COM_LinkInsertBefore(&c.link, &b.link);
  EXPECT_EQ(Walk(&head), (std::vector<int>{1, 3, 2}));

  COM_LinkRemove(&c.link);
  EXPECT_EQ(Walk(&head), (std::vector<int>{1, 2}));
  // A removed link still points at its old neighbours, so a walk standing on it
  // can go on.
  EXPECT_EQ(c.link.next, &b.link);
  COM_LinkRemove(&a.link);
  COM_LinkRemove(&b.link);
  EXPECT_EQ(Walk(&head), std::vector<int>{});
  EXPECT_EQ(head.next, &head);
}
