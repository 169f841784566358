#pragma once

// The issues active in a workspace. Being active is a local fact of the client: the row of the
// user-issue table names the workspace. The "Active Issues" node of a workspace lists those
// rows through the entries of "My Issues"; the selection dialog ("ActivateIssueDlg") lets the
// user pick issues from "My Issues" or any issue view, checks each issue's state, performs the
// state's activation action on the server and then marks the issues active. The same dialog
// without Cancel is the browse-only "View/Modify Issues" of a workspace's changeset window.

#include "vcm/VCMArray.h"
#include "vro/VROUserIssue.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXTreeView.h"

#include <memory>

class wxListEvent;
class wxSplitterWindow;

namespace TARNIX::VWX
{

class CFilterCtrl;
class CListView;
class CMappingNodeFactory;
class CReposNodeFactory;
class CSingleSplitterDlgConfig;

class CActiveIssuesNode : public CNode
{
public:
    explicit CActiveIssuesNode(CMappingNodeFactory* factory);
    ~CActiveIssuesNode() override;

    CMappingNodeFactory* GetFactory() const;

    VCM::CString GetListColTxt(int column) override;
    VCM::CString GetTreeTxt() override;
    bool IsBold() override { return GetChildren().GetSize() > 0; }
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
};

// The tree of the selection dialog: "My Issues" and the issue views below the repository's
// "Issues" node, never "My Reviews"; the selected node's rows go to the dialog's list.
class CIssueTreeView : public CTreeView
{
public:
    CIssueTreeView(wxWindow* parent, CPerspectivePtr psp, IWndDetail* detail,
                   CReposNodeFactory* factory, CFilterCtrl* filter);
    ~CIssueTreeView() override;

    bool IncludeChildNode(CNodePtr node) override;
    void DoItemSelected(const wxTreeItemId& item, int mode) override;

private:
    IWndDetail* m_pDetail;  // not owned
    CFilterCtrl* m_pFilter; // not owned
};

class CActiveIssueSelectionDlg : public CDialog
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"ActivateIssueDlg";

    CActiveIssueSelectionDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int workspaceID,
                             bool activation);
    ~CActiveIssueSelectionDlg() override;

    int GetIssueCount() const;
    // Appends the issue IDs of the selected rows; false without a list.
    bool GetSelectedIssueIDs(VCM::CArray<unsigned int>& ids) const;
    // The row of the user-issue table behind a list row (an issue or a personal-issue entry).
    bool GetIssue(CNodePtr node, VRO::TUserIssue& row) const;
    // Hands a row's new state to its node: an issue is read again from the server.
    bool UpdateIssueNode(CNodePtr node, const VRO::TUserIssue& row);
    wxSplitterWindow* GetSplitter() const;
    CIssueTreeView* GetTree() const { return m_pTree; }
    CListView* GetList() const { return m_pList; }
    CFilterCtrl* GetFilter() const { return m_pFilter; }

    virtual void DoOK();
    virtual void DoCancel();

protected:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnItemActivated(wxListEvent& event);

    // Checks the selected rows and performs their activation actions; false (the user told)
    // at the first refusal.
    bool PrepareRows(const VCM::CArray<CNodePtr>& rows);

    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nWorkspaceID;
    CIssueTreeView* m_pTree = nullptr;
    CListView* m_pList = nullptr;
    CFilterCtrl* m_pFilter = nullptr;
    std::unique_ptr<CSingleSplitterDlgConfig> m_pSettings;
    bool m_bLoaded = false;
    bool m_bOnStack = false;
};

class CSCCIssueDlg : public CActiveIssueSelectionDlg
{
public:
    CSCCIssueDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int workspaceID);
    ~CSCCIssueDlg() override;

    void DoOK() override;
};

} // namespace TARNIX::VWX
