#pragma once

// The file history window (window type 17): above, the options panel with the list of the
// file's history entries and three check boxes (the parent stream's entries, the child
// streams' entries, diffs opening at their first difference); below, a notebook with the
// selected revision's "Description", "Differences" (against the previous revision) and
// "Integrations". Only the page on show is filled, and only while exactly one row is
// selected; turning to another page fills that one.
//
// The history of a stream file keeps no perspective: commands started from its list open their
// windows in a floating frame. The history of a workspace file (the workspace windows' node)
// keeps the perspective it is shown in, opens its windows there, and compares its workspace
// revisions from the workspace database. The check boxes live in the settings group "File
// History", which both share.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXListView.h"

#include <wx/panel.h>

class wxBookCtrlBase;
class wxBookCtrlEvent;
class wxCheckBox;
class wxListEvent;
class wxTextCtrl;

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VWX
{

class CFileHistoryDlg;
class CListCtrlBase;

// The list of the history's entries.
class CFileHistoryGenericList : public CListView
{
public:
    CFileHistoryGenericList(wxWindow* parent, CFileHistoryDlg* owner, CNodePtr history);
    ~CFileHistoryGenericList() override;

    // New options for the history node, which is read again at once.
    void SetOptions(unsigned int options);
    // The first focus fills the list and selects the first revision.
    void SetFocus() override;
    // Fills the page on show for the one selected row.
    void DoRevSelectChanged();
    void UpdateFileHistoryCtrls() { DoRevSelectChanged(); }

private:
    void OnRevSelectChanged(wxListEvent& event);
    void FillIntegrations(CNodePtr node);
    void ShowServerDiff(CNodePtr node);
    void ShowWorkspaceDiff(CNodePtr node);

    CFileHistoryDlg* m_pOwner;
    VRO::CReposViewProxy* m_pRepos = nullptr;
    bool m_bInitialised = false;
    // The two revision files the diff on show was made of; removed when the next one shows.
    VCM::CString m_strShownLeft, m_strShownRight;
};

// The options panel (layout "FileHistoryStreamPanel").
class CFileHistoryStreamPanel : public wxPanel
{
public:
    CFileHistoryStreamPanel(wxWindow* parent, CFileHistoryDlg* owner, CNodePtr history);

    void UpdateFileHistoryCtrls();
    // Whether "chkMoveToFirstDifference" is ticked; true without the box.
    bool MoveToFirstDifference() const;
    CFileHistoryGenericList* GetList() const { return m_pList; }
    void OnChecked(wxCommandEvent& event);

private:
    wxCheckBox* Box(const char* name) const;

    CFileHistoryDlg* m_pOwner;
    CFileHistoryGenericList* m_pList = nullptr;
};

class CFileHistoryDlg : public wxPanel, public IWndDetail
{
public:
    // The history node is a stream file's (kind 29) or a workspace file's (kind 30).
    CFileHistoryDlg(wxWindow* parent, CPerspectivePtr psp, CNodePtr history);
    ~CFileHistoryDlg() override;

    // The hosting perspective of a workspace file's history; empty for a stream file's.
    CPerspectivePtr GetPerspective() const { return m_pPerspective; }

    wxWindow* GetWxWnd() override { return this; }
    void Populate() override {}

    CDlgConfig& GetConfig() { return m_oConfig; }
    unsigned int GetStreamDisplayOptions() const;
    void SetStreamDisplayOptions(unsigned int options);

    void SetDescription(const VCM::CString& text);
    void ResetIntegrations() { m_nIntegrationRows = 0; }
    void AddIntegrations(const VCM::CString& stream, const VCM::CString& path,
                         const VCM::CString& revisions);
    void EnableLists();
    void DisableLists();
    bool ShowDescription() const;
    bool ShowIntegrations() const;
    bool ShowDiffs() const;
    // The two revision files side by side on the "Differences" page.
    void PopulateDiffs(VRM::IConnectionProxyBase* connection, const VCM::CString& left,
                       const VCM::CString& right, const VDB::TMIMERecord& leftType,
                       const VDB::TMIMERecord& rightType);
    // The same of two revisions read from streams (the workspace database's).
    void PopulateDiffs(VRM::IConnectionProxyBase* connection, VFH::CReadStream* left,
                       VFH::CReadStream* right, const VDB::TMIMERecord& leftType,
                       const VDB::TMIMERecord& rightType);
    int ColSizeFromDlgUnits(int units) const;

    CFileHistoryStreamPanel* GetPanel() const { return m_pPanel; }
    wxBookCtrlBase* GetNotebook() const { return m_pNotebook; }
    wxTextCtrl* GetDescriptionCtrl() const { return m_pDescription; }
    CListCtrlBase* GetIntegrationsList() const { return m_pIntegrations; }
    // The diff the "Differences" page shows; null before the first.
    IWndDetail* GetDiff() const { return m_pDiff; }

private:
    void OnPageChanged(wxBookCtrlEvent& event);
    void ShowDiff(VRM::IConnectionProxyBase* connection, VFH::CReadStream* left,
                  const VCM::CString& leftName, VFH::CReadStream* right,
                  const VCM::CString& rightName, const VDB::TMIMERecord& leftType,
                  const VDB::TMIMERecord& rightType);

    CPerspectivePtr m_pPerspective; // a workspace file's history only

    wxBookCtrlBase* m_pNotebook = nullptr;
    wxTextCtrl* m_pDescription = nullptr;
    wxPanel* m_pDiffPage = nullptr;
    IWndDetail* m_pDiff = nullptr; // a child of m_pDiffPage
    CListCtrlBase* m_pIntegrations = nullptr;
    long m_nIntegrationRows = 0;
    CDlgConfig m_oConfig;
    CFileHistoryStreamPanel* m_pPanel = nullptr;
};

} // namespace TARNIX::VWX
