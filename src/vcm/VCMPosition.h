#pragma once

namespace TARNIX
{

// Opaque position handle of the list and map templates; null means no position. Its meaning
// belongs to each template: a 1-based pair index for CMap, a node for CList, the element itself
// for CLinkedList.
struct __POSITION;

} // namespace TARNIX
