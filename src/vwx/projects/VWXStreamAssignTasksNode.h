#pragma once

// "Server Tasks": the project items the server links to one stream (kind 166 of the
// repository's factory, one node per stream), as the task selection's "Team Tasks" tab lists
// them. Offline it has no rows; every refresh asks the server again.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamAssignTasksNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(138);

    CStreamAssignTasksNode(CReposNodeFactory* factory, unsigned int streamID);
    ~CStreamAssignTasksNode() override;

    unsigned int GetStreamID() const { return m_nStreamID; }
    CReposNodeFactory* GetReposFactory() const;

    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    unsigned int m_nStreamID; // the stream whose items are listed
};

// Registers the node with the repository node factories.
void InstallStreamAssignTasksNode(CServices& services);

} // namespace TARNIX::VWX
