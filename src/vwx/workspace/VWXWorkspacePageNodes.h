#pragma once

// The roots of two pages of a workspace perspective's controller: "Changes" (kind 68: the
// workspace's local, pending and integration changesets) and "Issues" (kind 69: the
// workspace's active issues, then the repository's My Issues and My Reviews). The workspace's
// factory makes one of each on first request and owns them; a child whose family has not
// registered its maker is left out.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

class CMappingNodeFactory;

class CWorkspaceChangesNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(27);

    explicit CWorkspaceChangesNode(CMappingNodeFactory* factory);
    ~CWorkspaceChangesNode() override;

    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
};

class CWorkspaceIssuesNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(54);

    explicit CWorkspaceIssuesNode(CMappingNodeFactory* factory);
    ~CWorkspaceIssuesNode() override;

    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
};

// Registers the two kinds with the workspace factories.
void InstallWorkspacePageNodes(CServices& services);

} // namespace TARNIX::VWX
