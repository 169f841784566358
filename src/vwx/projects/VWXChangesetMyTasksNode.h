#pragma once

// The user's tasks of a workspace's stream as the Tasks page of a pending changeset shows them
// (kind 70 of the workspace's factory): a task is ticked while its stored row names this
// workspace and changeset. Ticking records the task on the changeset at once (a tick on
// another changeset moves it here) and tells the server work started; clearing it removes
// both. Offline only the stored row changes.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

class CMappingNodeFactory;

class CChangesetMyTasksNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(20);

    CChangesetMyTasksNode(CMappingNodeFactory* factory, unsigned int changeID);
    ~CChangesetMyTasksNode() override;

    unsigned int GetChangeID() const { return m_nChangeID; }
    CMappingNodeFactory* GetMappingFactory() const;

    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    void OnChildChecked(CNodePtr child, bool ticked) override;

private:
    unsigned int m_nChangeID; // the workspace's local changeset
};

// Registers the node with the workspace node factories.
void InstallChangesetMyTasksNode(CServices& services);

} // namespace TARNIX::VWX
