#pragma once

// The issues with changes to merge into a stream, of all issues or of one issue view. One per
// repository node factory; the merge-issues wizard's issues page shows it with check boxes.

#include "vwx/nodes/VWXNode.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CMergeIssuesNode : public CNode
{
public:
    explicit CMergeIssuesNode(CReposNodeFactory* factory);
    ~CMergeIssuesNode() override;

    // Empties the children, then takes the stream and the issue view (0: none).
    void SetParams(unsigned int streamID, unsigned int issueViewID);
    CReposNodeFactory* GetFactory() const { return m_pRepos; }

    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int col) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    CReposNodeFactory* m_pRepos; // not owned; owns this node
    unsigned int m_nStreamID = 0;
    unsigned int m_nIssueViewID = 0;
};

} // namespace TARNIX::VWX
