#pragma once

// The tasks linked to one submitted changeset, as the changeset dialog's Tasks page lists
// them (kind 70 of the repository's factory, one node per changeset reference). Offline, or
// for a reference of 0, it has no rows; every refresh asks the server again.

#include "vwx/VWXNode.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CChangesetLinkedTasksNode : public CNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(20);

    CChangesetLinkedTasksNode(CReposNodeFactory* factory, unsigned int changeRef);
    ~CChangesetLinkedTasksNode() override;

    unsigned int GetChangeRef() const { return m_nChangeRef; }
    unsigned int GetDstStreamID() const { return 0; }
    CReposNodeFactory* GetReposFactory() const;

    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    unsigned int m_nChangeRef; // the server's number of the changeset
};

// Registers the node with the repository node factories.
void InstallChangesetLinkedTasksNode();

} // namespace TARNIX::VWX
