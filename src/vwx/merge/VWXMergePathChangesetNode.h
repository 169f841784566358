#pragma once

// One changeset of a merge rule's source stream with its state along the rule (0 unmerged, 1
// pending, 2 excluded, 4 in progress): the row of the rule's state lists and of the pending
// merges lists. On it the user merges the changeset into the rule's destination, moves it
// between the states, one row or several, and opens it. The source stream's node factory makes
// and keeps it by rule and changeset (CStreamNodeFactory::GetMergePathChangesetNode).

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

#include <memory>

namespace TARNIX::VRO
{
struct TChange;
struct TMergePath;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CStreamNodeFactory;

// The states of a changeset along a merge rule.
enum TMergePathChangeState : unsigned short
{
    MERGE_STATE_UNMERGED = 0,
    MERGE_STATE_PENDING = 1,
    MERGE_STATE_EXCLUDED = 2,
    MERGE_STATE_IN_PROGRESS = 4,
};

// The commands on merge-rule changesets.
enum TMergePathCommand : unsigned int
{
    CMD_MERGE_PENDING = CMDID_RESOLVE,
    CMD_MERGE_CHANGE = CMDID_MERGE_CHANGES,
    CMD_MOVE_EXCLUDED = CMDID_EXCLUDE,
    CMD_MOVE_UNMERGED = 20196,
    CMD_MOVE_PENDING = 20197,
    CMD_MOVE_IN_PROGRESS = 20198,
};

class CMergePathChangesetNode : public CNode, public IChangesetDescription
{
public:
    enum TColumn : int
    {
        N_SRCSTREAM_COL = 0,
        N_DSTSTREAM_COL = 1,
        N_REFNO_COL = 2,
        N_DESC_COL = 3,
        N_CLIENT_COL = 4,
        N_DATE_COL = 5,
    };

    CMergePathChangesetNode(CStreamNodeFactory* factory, const VRO::TMergePath& rule,
                            const VRO::TChange& change, unsigned short state);
    ~CMergePathChangesetNode() override;

    const VRO::TChange& GetChange() const { return *m_pChange; }
    const VRO::TMergePath& GetMergePath() const { return *m_pRule; }
    VCM::CString GetChangeID() const;
    unsigned int GetSrcStreamID() const;
    unsigned int GetDstStreamID() const;
    unsigned short GetMergePathStatus() const { return m_nState; }
    void SetMergePathStatus(unsigned short state) { m_nState = state; }
    CStreamNodeFactory* GetFactory() const { return m_pFactory; }
    // The display paths of the rule's two streams, worked out by the list that produced the
    // row (painting never asks the server).
    void SetStreamNames(const VCM::CString& source, const VCM::CString& destination);
    // A list listed the changeset again: a record that differs is taken and redrawn; the rule
    // and the state are those the list saw.
    void Update(const VRO::TMergePath& rule, const VRO::TChange& change, unsigned short state);
    void UpdateChange(const VRO::TChange& change);

    // Merges the changesets of the rows (merge-rule changesets only) from the rule's source
    // into its destination, through the repository's server merge.
    void MergeChanges(const VCM::CArray<CNodePtr>& rows);
    void MergeChange();
    // Moves the rows' changesets to the state along this node's rule: no call from unmerged to
    // unmerged, an add from unmerged, a delete to unmerged, else an update. A row takes the
    // new state only when the server accepted it; refusals are reported once.
    void UpdateChangeStates(const VCM::CArray<CNodePtr>& rows, unsigned short state);
    void UpdateChangeState(unsigned short state);

    int GetDisplayWndType() override { return 4; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    int GetListColFormat(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    VCM::CString GetFullDescription() override;

private:
    CStreamNodeFactory* m_pFactory;           // not owned; owns this node
    std::unique_ptr<VRO::TMergePath> m_pRule; // never null
    std::unique_ptr<VRO::TChange> m_pChange;  // never null
    unsigned short m_nState;
    VCM::CString m_strSource, m_strDestination; // the streams' display paths
};

} // namespace TARNIX::VWX
