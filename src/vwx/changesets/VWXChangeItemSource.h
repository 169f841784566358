#pragma once

// What the changeset window needs of a node that stands for one item of a changeset (a
// changeset's item, an integrated, pending, review, shelved or merge item): the item itself.
// The families that bring such nodes implement it; the local changeset's items answer through
// IMappingLinkedItem (VWXMappingNodeFactory.h) instead.

namespace TARNIX::VRO
{
struct TChangeItem;
}

namespace TARNIX::VWX
{

class IChangeItemSource
{
public:
    // False when the node holds no item.
    virtual bool GetChangeItem(VRO::TChangeItem& item) = 0;

protected:
    ~IChangeItemSource() = default;
};

} // namespace TARNIX::VWX
