#pragma once

// The stream compare view: a tool bar (Refresh Trees, the difference pane, folders and matching
// items toggles, Options), one header per side, and a splitter with the compare window above
// and, while a modified file is selected, the difference of its two revisions below.
//
// Loading a side runs under the connection's cancellable progress ("Loading stream
// differences..."), so the windows keep running; a cancel counts as a failed load. A side that
// fails to load is named in a warning, and no trees are built from it until a load succeeds:
// its part of the trees stays empty. Toggles rebuild the trees from the lists the sides hold,
// without asking the server.
//
// Revisions are fetched into the program's private temporary folder. Those a viewer or an
// external program is given stay there until the program ends (the viewer may read them
// later); those of the difference pane, read before it is filled, go at once.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

class wxSplitterWindow;
class wxToolBar;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VWX
{
class CDiff;
}

namespace TARNIX::VWC
{

class CCompareTreeData;
class CCompareTreeHeader;
class CCompareWnd;
class IData;

class CComparePanel : public wxPanel, public VWX::IWndDetail
{
public:
    // Owns both sides.
    CComparePanel(wxWindow* parent, VWX::CPerspectivePtr perspective, IData* left, IData* right);
    ~CComparePanel() override;

    wxWindow* GetWxWnd() override { return this; }
    void Populate() override;

    // Loads the sides that need it and builds the trees again (Refresh Trees, a browse, OK
    // in the options); requireBoth: only when both sides are described.
    void RefreshCompare(bool requireBoth);
    void ProcessTreeData();
    void OnItemSelected(CCompareTreeData* data);
    void PopulateDiffWnd();

    CCompareWnd* GetCompareWnd() const { return m_pCompareWnd; }
    CCompareTreeHeader* GetLeftHeader() const { return m_pLeftHeader; }
    CCompareTreeHeader* GetRightHeader() const { return m_pRightHeader; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    VWX::CDiff* GetDiffWnd() const { return m_pDiffWnd; }
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    IData* GetLeftData() const { return m_pLeftData; }
    IData* GetRightData() const { return m_pRightData; }
    bool IsDiffShown() const;
    // Whether the side's last load failed (its part of the trees is left empty).
    bool HasFailed(bool left) const { return left ? m_bLeftFailed : m_bRightFailed; }

    static constexpr const wchar_t* LOADING = L"Loading stream differences...";
    static constexpr const wchar_t* NO_REVISION = L"Cannot Find File Revision Data.";

private:
    void ButtonClick(wxCommandEvent& event);
    void OnRefresh(wxCommandEvent& event);
    void OnUpdateCanRefresh(wxUpdateUIEvent& event);
    void OnOptions(wxCommandEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event);
    void OnShowDiff(wxCommandEvent& event);
    void OnShowFolders(wxCommandEvent& event);
    void OnShowMatchingFiles(wxCommandEvent& event);
    void OnUpdateSelection(wxUpdateUIEvent& event);
    void OnDiff(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);
    void EnterPressed(wxCommandEvent& event);
    // Loads one side; false (after the warning) when it failed or was cancelled.
    bool LoadSide(IData* side);
    bool FetchBoth(int& leftIndex, VCM::CFilePath& leftPath, VCM::CString& leftFile,
                   VDB::TMIMERecord& leftType, VCM::CString& leftHeader, int& rightIndex,
                   VCM::CFilePath& rightPath, VCM::CString& rightFile, VDB::TMIMERecord& rightType,
                   VCM::CString& rightHeader);

    VWX::CDlgConfig m_oConfig;
    VWX::CPerspectivePtr m_oPerspective;
    CCompareWnd* m_pCompareWnd = nullptr;
    CCompareTreeHeader* m_pLeftHeader = nullptr;
    CCompareTreeHeader* m_pRightHeader = nullptr;
    IData* m_pLeftData;
    IData* m_pRightData;
    wxSplitterWindow* m_pSplitter = nullptr;
    VWX::CDiff* m_pDiffWnd = nullptr;
    wxToolBar* m_pToolBar = nullptr;
    bool m_bShowDiff = true;
    bool m_bShowFolders = true;
    bool m_bLeftFailed = false;
    bool m_bRightFailed = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWC
