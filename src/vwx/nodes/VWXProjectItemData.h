#pragma once

// What the windows of other families read of a project item's node (a project, version,
// feature, task or release): its record and the repository node factory it belongs to. The
// projects family's item node implements it; the merge windows read a feature through it.

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class IProjectItemData
{
public:
    // The item's record as the node holds it.
    virtual VRO::TStreamData GetItemData() = 0;
    // The node's repository node factory; null when it has none.
    virtual CReposNodeFactory* GetItemReposFactory() = 0;

protected:
    ~IProjectItemData() = default;
};

} // namespace TARNIX::VWX
