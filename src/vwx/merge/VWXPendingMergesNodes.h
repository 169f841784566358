#pragma once

// The pending merges: every changeset the merge rules of a repository hold as pending ("All
// Pending Merges", kind 145, kept by the repository's node factory, its count in its text and
// bold while there are any), and those of the rules into one stream ("Unmerged Changes", 146,
// kept by the stream's node factory). On several rows the user merges them, excludes them or
// returns them to the unmerged ones.

#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

class CAllPendingMergeChangesetsNode : public CNode
{
public:
    explicit CAllPendingMergeChangesetsNode(CReposNodeFactory* factory);
    ~CAllPendingMergeChangesetsNode() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    // The number of pending merges as last worked out (never asks the server).
    int GetPendingCount() const { return m_nPendingCount; }
    bool IsCountComputed() const { return m_bCountComputed; }
    // The sum of the rules' pending counts, asked of the server; offline nothing changes.
    void RefreshCount();

    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    VCM::CString GetTreeTxt() override;
    bool IsBold() override { return m_nPendingCount != 0; }
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

    // The quick merges' task has ended: the outcome shown, the lists refreshed. allMerged: at
    // least one changeset merged and none failed (a Start the server refused counts neither
    // way); else the user is warned.
    void QuickMergesDone(bool allMerged);
    // The quick merges' task runs.
    bool IsMerging() const { return m_bMerging; }

private:
    void AutoMerge(const VCM::CArray<CNodePtr>& nodes);

    CReposNodeFactory* m_pFactory; // not owned; owns this node
    int m_nPendingCount = 0;
    bool m_bCountComputed = false;
    bool m_bMerging = false; // the quick merges' task runs
};

class CStreamPendingMergesNode : public CNode
{
public:
    explicit CStreamPendingMergesNode(CStreamNodeFactory* factory);
    ~CStreamPendingMergesNode() override;

    CStreamNodeFactory* GetFactory() const { return m_pFactory; }

    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    VCM::CString GetChildTreeTxt(CNodePtr child) override;
    EImageId GetChildTreeImage(CNodePtr child, bool selected) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    EImageId GetChildListImage(CNodePtr child, bool selected) override;
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    CStreamNodeFactory* m_pFactory; // not owned; owns this node
};

// Moves the rows (merge-rule changesets) to excluded (2) or unmerged (0) along their own
// rules; a row takes the state only when the server accepted it, refusals are reported once.
void MovePendingRows(CReposNodeFactory* factory, const VCM::CArray<CNodePtr>& nodes,
                     unsigned short state);

} // namespace TARNIX::VWX
