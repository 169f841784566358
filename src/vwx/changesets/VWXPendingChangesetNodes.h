#pragma once

// The changesets a workspace brought in and has still to integrate, in the workspace tree:
// - CPendingChangesetsNode (kind 20) "Pending Changesets (%d)", shown only with children;
// - CPendingChangesetNode (kind 40), one pending changeset; its display window is the
//   resolve dialog (VWXChangesetDlgResolveData.h), its children the changeset's items;
// - CPendingChangesetItemNode (kind 47), one item; its menu resolves a conflict: accept the
//   server's or the local side, or merge with a merge application;
// - CPendingConflictFunctor, run after a resolve dialog saved: integrates what is still
//   pending and opens the next pending changeset that keeps conflicts.
// The workspace's node factory keeps them (makers registered by InstallChangesetsWindows).

#include "vro/VROChangeEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangeItemSource.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

namespace TARNIX::VWX
{

class CChangesetDlgResolveData;
class CMappingNodeFactory;

class CPendingChangesetsNode : public CNode
{
public:
    explicit CPendingChangesetsNode(CMappingNodeFactory* factory);

    CMappingNodeFactory* GetMappingFactory() const;
    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    VCM::CString GetTreeTxt() override { return m_strTreeTxt; }
    bool IsBold() override { return true; }
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override { return id == 20131; }
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnlyDisplayedWithChildren() const override { return true; }

private:
    VCM::CString m_strTreeTxt; // "Pending Changesets (%d)" after a refresh
};

class CPendingChangesetNode : public CNode
{
public:
    CPendingChangesetNode(CMappingNodeFactory* factory, const VRO::TChange& change,
                          CChangesetDlgResolveData* data, bool first);

    // The resolve data is replaced only by a non-null one.
    void UpdateChange(const VRO::TChange& change, CChangesetDlgResolveData* data, bool first);
    // The resolve dialog goes: its items forget it.
    void RemoveChangeset();
    const VRO::TChange& GetChange() const { return m_tChange; }
    VCM::CString GetChangeID() const { return m_tChange.m_strChangeID; }
    CMappingNodeFactory* GetMappingFactory() const;
    CChangesetDlgResolveData* GetResolveData() const { return m_pResolveData; }
    bool IsFirstPending() const { return m_bFirst; }
    bool DeletePendingChangeset();

    int GetDisplayWndType() override { return IWndDetail::WND_CHANGESET; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(20164, psp); }

private:
    // The record as the node keeps it: a merge changeset says so in its merge flag.
    static VRO::TChange AsPendingChange(const VRO::TChange& change);

    VRO::TChange m_tChange;                             // the pending changeset
    CChangesetDlgResolveData* m_pResolveData = nullptr; // not owned; the open dialog's
    bool m_bFirst = false;                              // integrated next
};

class CPendingChangesetItemNode : public CNode, public IChangeItemSource, public IPendingItemNumber
{
public:
    CPendingChangesetItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item,
                              CChangesetDlgResolveData* data);

    void UpdateCurrentChangeItem(const VRO::TChangeItem& item, CChangesetDlgResolveData* data);
    bool GetChangeItem(VRO::TChangeItem& item) override;
    const VRO::TChangeItem& GetItem() const { return m_tItem; }
    unsigned int GetItemNo() override { return m_tItem.m_nItemNo; }
    VCM::CString GetChangeID() const { return m_tItem.m_strChangeID; }
    CMappingNodeFactory* GetMappingFactory() const;
    CChangesetDlgResolveData* GetResolveData() const { return m_pResolveData; }
    bool HasConflicts() const;
    // 20177 and 20178: a merge application (true: the file type's own).
    void OnEditResolve(bool interactive);
    // 20179 and 20180: the server's (left) or the local (right) side becomes the result.
    void OnEditResolveAccept(bool left);

    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 4; }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    void Warn(const VCM::CString& text) const;

    VRO::TChangeItem m_tItem;                           // the item
    CChangesetDlgResolveData* m_pResolveData = nullptr; // not owned; null: no dialog
};

class CPendingConflictFunctor : public CChangesetDlgFunctor
{
public:
    CPendingConflictFunctor(CPerspectivePtr psp, CMappingNodeFactory* factory,
                            VRO::TIntegType type);
    // Starts the task; the next pending changeset opens in its completion part.
    void Implement() override;
    // The integration and sync of what is still pending (any thread); true when conflicts
    // were left.
    static bool IntegrateRest(VCM::TObjectRef<VRW::CWorkspace> workspace, VRO::TIntegType type);
    // Opens the first pending changeset: in a new floating frame when psp was floating.
    static void OpenFirstPending(CMappingNodeFactory* factory, CPerspectivePtr psp, bool floating);

private:
    CPerspectivePtr m_oPerspective;
    CMappingNodeFactory* m_pFactory;
    VRO::TIntegType m_eType;
};

} // namespace TARNIX::VWX
