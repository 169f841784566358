#pragma once

// "Get Shelved Changeset": the user picks one shelveset and it becomes a new pending merge
// changeset of the workspace. On the left the places to look (the user's own shelved
// changesets, the repository's project tree and streams), on the right the shelvesets of the
// selected place, shelvesets before reviews. The dialog owns the one list node it re-targets for
// every stream it shows (kind 98); the tree's hidden root (kind 99) is the repository factory's.
//
// What holds:
// 1. OK needs exactly one selected shelveset; the ownership box counts only while the rule
//    allows it (the user's own shelveset, or one of a stream shelved by this workspace's
//    client or by nobody).
// 2. The dialog closes only after an unshelve was done or failed with its reason told;
//    offline, or without an unshelve from the server, it says so and stays open.
// 3. The unshelve runs on a background task through a clone of the workspace's connection,
//    under its progress with Cancel; the dialog stays up meanwhile and closes in the task's
//    completion. A cancelled or failed unshelve changes nothing in the workspace.

#include "vcm/VCMRefCounted.h"
#include "vro/VROStreamEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXTreeView.h"

#include <memory>

class wxCheckBox;
class wxListEvent;
class wxSplitterWindow;

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CFilterCtrl;
class CListView;
class CMappingNodeFactory;
class CReposNodeFactory;
class CStreamNodeFactory;

class CUnshelveStreamsNode : public CNode
{
public:
    explicit CUnshelveStreamsNode(CReposNodeFactory* factory);
    CReposNodeFactory* GetReposFactory() const;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
};

class CUnshelveChangesetsNode : public CNode
{
public:
    explicit CUnshelveChangesetsNode(CReposNodeFactory* factory);
    // Drops the children, then shows the stream of that factory.
    void SetParams(unsigned int streamID, CStreamNodeFactory* stream);
    CReposNodeFactory* GetReposFactory() const;
    unsigned int GetStreamID() const { return m_nStreamID; }

    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int col) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    unsigned int m_nStreamID = 0;            // the stream listed; 0 none
    CStreamNodeFactory* m_pStream = nullptr; // its node factory; not owned
};

class CUnshelveTreeView : public CTreeView
{
public:
    CUnshelveTreeView(wxWindow* parent, CPerspectivePtr perspective, IWndDetail* list,
                      CReposNodeFactory* factory, CFilterCtrl* filter,
                      CUnshelveChangesetsNode* listNode);
    ~CUnshelveTreeView() override;

    // Shows and selects the stream, or the project item whose stream it is where the
    // repository works with projects; the first entry of the tree when a stream of its path is
    // missing (false then).
    bool SelectStream(const VRO::TStream& stream, const VCM::CArray<VRO::TStream>& path);
    void DoItemSelected(const wxTreeItemId& item, int mode) override;
    void PopulateForStream(CStreamNodeFactory* stream);
    static bool DisplayNodeType(TNodeType type);
    bool GetFirstChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;
    bool GetNextChildItem(CNodePtr parent, CNodePtr& child, unsigned int& cookie) override;

private:
    // Opens the project tree down to the item whose stream this is and selects it; false
    // without projects, offline, or when no such item is in the tree.
    bool SelectProjectItem(const VRO::TStream& stream);
    // The stream's node, its factory made on the way; null when the stream is unknown.
    CNode* StreamNodeOf(const VRO::TStream& stream);
    void ShowList(CNodePtr node);

    IWndDetail* m_pList;                  // the list it fills; not owned
    CFilterCtrl* m_pFilter;               // not owned
    CReposNodeFactory* m_pFactory;        // not owned
    CUnshelveChangesetsNode* m_pListNode; // the dialog's; not owned
};

class CUnshelveDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"UnshelveChangesDlg";

    CUnshelveDlg(wxWindow* parent, CMappingNodeFactory* factory);
    ~CUnshelveDlg() override;

    // True when the dialog ended with OK.
    bool RunDialog();
    int ShowModal() override;
    void OnPreModal() override;
    // Starts the unshelve of the selected shelveset; false keeps the dialog (its task closes
    // it once the shelveset arrived or failed with its reason told).
    virtual bool OnOk();
    // An unshelve task runs.
    bool IsUnshelving() const { return m_bUnshelving; }
    bool GetSelectedChangeID(unsigned int& id);
    bool EnableOwnershipCheckbox();
    wxSplitterWindow* GetSplitter();
    CListView* GetList() const { return m_pList; }
    CUnshelveTreeView* GetTree() const { return m_pTree; }
    wxCheckBox* GetOwnershipCheckbox() const { return m_pOwnership; }
    const VCM::CString& GetClientName() const { return m_strClientName; }

    // What the unshelve task hands from its thread to its completion.
    struct TUnshelveTask;

private:
    static void UnshelveWork(TUnshelveTask& task);
    void UnshelveEnded(const TUnshelveTask& task);
    CNodePtr SelectedRow();
    void OnItemActivated(wxListEvent& event);
    void OnOkButton(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnOwnershipUpdateUI(wxUpdateUIEvent& event);
    void OnOkUpdateUI(wxUpdateUIEvent& event);

    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VCM::CString m_strClientName; // the workspace's client once its stream was found
    CListView* m_pList = nullptr;
    CUnshelveTreeView* m_pTree = nullptr;
    CMappingNodeFactory* m_pFactory; // not owned
    wxCheckBox* m_pOwnership = nullptr;
    CFilterCtrl* m_pFilter = nullptr;
    CSingleSplitterDlgConfig m_oSettings;                 // "Get Shelved Changeset"
    std::unique_ptr<CUnshelveChangesetsNode> m_pListNode; // the one list node of the dialog
    bool m_bLoaded = false;
    bool m_bUnshelving = false; // the unshelve task runs
};

// Sets the workspace's unshelve opener and the makers of kind 99 (part of
// InstallChangesetsWindows).
void InstallUnshelveDlg(CServices& services);

} // namespace TARNIX::VWX
