#pragma once

// The changesets of a source stream offered for a merge into a destination stream: those not
// yet merged into it, or (re-merge) those already merged. One per repository node factory;
// the merge wizard's and the feature merge wizard's changes pages show it with check boxes.

#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CMergeChangesetsNode : public CNode
{
public:
    explicit CMergeChangesetsNode(CReposNodeFactory* factory);
    ~CMergeChangesetsNode() override;

    // Empties the children, then takes the destination, the source stream (whose stream node
    // factory makes the rows) and whether the changesets already merged are asked for.
    void SetParams(unsigned int dstStreamID, unsigned int srcStreamID, bool remerge);
    CReposNodeFactory* GetFactory() const { return m_pRepos; }
    unsigned int GetDstStreamID() const { return m_nDstStreamID; }
    unsigned int GetSrcStreamID() const { return m_nSrcStreamID; }
    bool IsRemerge() const { return m_bRemerge; }

    // "Ref No" in the numeric order of the reference numbers; other columns by their texts.
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int col) const override;
    // Column 4 of a changeset: its integration state in words.
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

    // The state words of column 4: 0 "Not Integrated", 1 "Partially Integrated", 2 "Fully
    // Integrated"; empty for any other.
    static VCM::CString IntegStateText(unsigned int state);

private:
    CReposNodeFactory* m_pRepos; // not owned; owns this node
    unsigned int m_nDstStreamID = 0;
    unsigned int m_nSrcStreamID = 0;
    bool m_bRemerge = false;
};

} // namespace TARNIX::VWX
