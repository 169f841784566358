#pragma once

// The changeset nodes a workspace's changeset window lists its items from, as far as the
// window needs them: a workspace's local changeset (kind 38) and a changeset that came into
// the workspace from the server (kind 39). Their nodes derive from these classes, which the
// workspace factory's handles name (VWXNodeTypes.h); the window reads their children, the
// changeset record, and for a local changeset how far the fetch count cut its list.

#include "vwx/VWXMappingNodeFactory.h"
#include "vwx/VWXNode.h"

namespace TARNIX::VWX
{

// What the item list's node of a local changeset tells the dialog: how many items it lists
// when the fetch count cut the list (0: all), and how many the changeset holds.
class ICurrentChangesetLimit
{
public:
    virtual unsigned int GetLimit() = 0;
    virtual unsigned int GetRealCount() = 0;

protected:
    ~ICurrentChangesetLimit() = default;
};

class CCurrentChangesetNode : public CNode, public IMappingChangeset, public ICurrentChangesetLimit
{
public:
    CCurrentChangesetNode(CNodeFactory* factory, EImageId image, const VCM::CString& title,
                          unsigned int properties)
        : CNode(NODE_CURRENT_CHANGESET, factory, image, image, title, properties)
    {
    }
};

class CIntegChangesetNode : public CNode, public IMappingChangeset
{
public:
    CIntegChangesetNode(CNodeFactory* factory, EImageId image, const VCM::CString& title,
                        unsigned int properties)
        : CNode(NODE_INTEG_CHANGESET, factory, image, image, title, properties)
    {
    }
};

} // namespace TARNIX::VWX
