#pragma once

// The three-pane control of the merge tool: file 1 (left) and file 2 (right) aligned row by
// row above, the editable merged result below. The user steps through changes (F7,
// Shift+F7) and conflicts, takes a side for the chunk under the selection, takes a whole side
// with the "Accept File" buttons, edits the merged pane by hand and saves it. One pair of
// scroll bars moves all three panes; the status bar shows the line, change and conflict the
// user stands on.
//
// The host owns the merge model and hands it over with Populate; it calls Reset before it
// destroys the model.

#include "vcm/VCMString.h"
#include "vro/VROColours.h"
#include "vwm/VWMMergeTextCtrl.h"
#include "vwx/diff/VWXDiffData.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"

#include <wx/accel.h>
#include <wx/panel.h>

#include <memory>

class wxBoxSizer;
class wxButton;
class wxFindDialogEvent;
class wxSplitterWindow;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VWX
{
class CDiffHeaderCtrl;
class CDiffStatusbar;
class CDiffSummaryCtrl;
} // namespace TARNIX::VWX

namespace TARNIX::VWM
{

// The texts that label a merge: the window title and the captions of the two side panes.
class CMergeHeaders
{
public:
    CMergeHeaders(const VCM::CString& title, const VCM::CString& file1Header,
                  const VCM::CString& file2Header)
        : m_strTitle(title), m_strFile1Header(file1Header), m_strFile2Header(file2Header)
    {
    }
    // "Tarnix Merge - [<title>]".
    VCM::CString GetTitle() const;
    VCM::CString GetFile1Header() const { return m_strFile1Header; }
    VCM::CString GetFile2Header() const { return m_strFile2Header; }

private:
    VCM::CString m_strTitle;
    VCM::CString m_strFile1Header;
    VCM::CString m_strFile2Header;
};

class CMergeCtrl : public wxPanel, public VWX::CDiffTextCtrlParent, public IMergeTextOwner
{
public:
    enum TCommand : int
    {
        CMD_CLOSE = 20107,
        CMD_COPY = 20171,
        CMD_FIND = 20303,
        CMD_FIND_NEXT = 20305,
        CMD_FIND_PREVIOUS = 20306,
        CMD_SHOW_LINE_NOS = 20321,
        CMD_DECREASE_FONT = 20322,
        CMD_INCREASE_FONT = 20323,
        CMD_PREV_CHANGES = 20324,
        CMD_NEXT_CHANGES = 20325,
        CMD_GOTO_LINE = 20326,
        CMD_RECOMPARE = 20327,
        CMD_VIEW_HEADERS = 20329,
        CMD_VIEW_SUMMARY = 20330,
        CMD_OPTIONS = 20331,
        CMD_SELECT_BASE = 20376,
        CMD_SELECT_LEFT = 20377,
        CMD_SELECT_RIGHT = 20378,
        CMD_SELECT_LEFT_RIGHT = 20379,
        CMD_SELECT_RIGHT_LEFT = 20380,
        CMD_PREV_CONFLICT = 20381,
        CMD_NEXT_CONFLICT = 20382,
        CMD_SAVE = 20383,
        CMD_CUT = 20384,
        CMD_PASTE = 20385,
        CMD_UNDO = 20386,
        CMD_REDO = 20387,
        CMD_ACCEPT_FILE_1 = 20388,
        CMD_ACCEPT_FILE_2 = 20389,
        CMD_VIEW_ORIGINAL = 20390,
    };

    // statusBar: the host's own bar; null: the main window's.
    CMergeCtrl(wxWindow* parent, VWX::CDiffStatusbar* statusBar);
    ~CMergeCtrl() override;

    // Shows the merge of the model; path is the output file, type its file type.
    void Populate(CMergeData* data, const VCM::CString& path, const VDB::TMIMERecord& type,
                  const CMergeHeaders& headers);
    // Forgets the model (the host is about to destroy it).
    void Reset();
    // The first-show layout; runs once.
    void Initialize();
    bool Show(bool show = true) override;
    // Writes the merged pane to the output file; the saved flag takes the result.
    bool SaveFile();
    bool IsSaved() const { return m_bSaved; }
    VWX::CDiffStatusbar* GetDiffStatusBar() const;

    bool HasNextChanges() const;
    void ShowNextChanges();
    bool HasPrevChanges() const;
    void ShowPrevChanges();
    bool HasNextConflict() const;
    void ShowNextConflict();
    bool HasPrevConflict() const;
    void ShowPrevConflict();
    // The window that shows the original server change (0: none); View Original Change
    // scrolls it to the first selected row while it is open.
    void SetOrigDiffWnd(int id) { m_nOrigDiffWnd = id; }
    int GetOrigDiffWnd() const { return m_nOrigDiffWnd; }
    // The original-change window's difference view, while it is open; null otherwise.
    VWX::CDiffTextCtrlParent* GetOrigDiffView() const;
    void ViewOriginal();
    // The chunk under the first selected row.
    bool GetSelectedChunk(int& index, VCM::TMergeChunk*& chunk);
    // Takes the side for the chunk under the selection.
    void SelectSide(CMergeTextCtrl::TSide side);
    // Takes one whole side for every chunk that is not the same in all three.
    void AcceptFile(CMergeTextCtrl::TSide side);
    virtual bool Find(const wxString& text, bool down, bool matchCase);
    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const;

    CMergeTextCtrl* GetMergedPane() const { return m_pMerged; }
    VWX::CTextCtrl* GetLeftPane() const { return m_pLeft; }
    VWX::CTextCtrl* GetRightPane() const { return m_pRight; }
    VWX::CDiffHeaderCtrl* GetLeftHeader() const { return m_pLeftHeader; }
    wxButton* GetAcceptButton(bool left) const { return left ? m_pAccept1 : m_pAccept2; }
    VWX::CDiffSummaryCtrl* GetSummary() const { return m_pSummary; }
    const VWX::CDiffData& GetDiffData() const { return m_oDiffData; }
    const VCM::CString& GetFilePath() const { return m_strFilePath; }
    VFH::TEncoding GetEncoding() const { return m_eEncoding; }

    // The merged pane's callbacks.
    bool HasMergeData() const override { return m_pData != nullptr; }
    CMergeData& GetMergeData() override { return *m_pData; }
    wxColour GetMergeColour(TMergeStatus status) override;
    void OnMergeCtrlScroll(int firstVisibleLine) override;

    // The line views' callbacks.
    unsigned int GetNumberOfLines() const override;
    void GetLineInfo(unsigned int line, const wchar_t* pane, int& number,
                     VCM::CString& text) override;
    VCM::CString GetLineText(unsigned int line, const wchar_t* pane) override;
    VWX::TLineStatus GetLineStatus(unsigned int line, bool rightPane) override;
    void OnTextCtrlResized() override;
    wxColour GetBackgroundColour() const override;
    void EnsureLinesVisible(unsigned int first, unsigned int count) override;
    void OnFontSizeChanged() override;
    void GetMaxTextCtrlSize(int& height, int& width) override;
    bool LineNeedsCustomDraw(int line, const wchar_t* pane, const wchar_t*& edits) override;
    bool PopulateContextMenu(wxMenu& menu, unsigned int line, const wchar_t* pane) override;
    void DoLeftDClick(unsigned int line, const wchar_t* pane) override;
    wxWindow* GetWnd() override { return this; }
    void UpdateTextCtrls() override;
    void SetSelection(const VCM::CArray<unsigned int>& lines) override;
    void SetScrollPos(int orientation, int position, bool refresh = true) override;

private:
    void CreateControls();
    void LayoutControls();
    // force: the chunks are computed anew (every resolution and hand edit is lost).
    void GenerateDiffs(bool force);
    void PopulateMergeCtrl(bool force);
    void InitialiseColours();
    void UpdateMergeTextCtrlSettings();
    void ApplyMergeFont();
    // A block of rows after (or before) the selection whose status passes the test.
    bool FindBlock(bool forward, bool conflicts, int& first, int& last) const;
    void SelectBlock(int first, int last);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    void OnFindEvt(wxFindDialogEvent& event);
    void OnCloseEvt(wxCloseEvent& event);
    void OnOptions();
    void OnSave();

    [[maybe_unused]] wxWindow* m_pParent;
    VWX::CDiffStatusbar* m_pStatusBar;
    VCM::CString m_strFile1Header;
    VCM::CString m_strFile2Header;
    VCM::CString m_strFilePath;
    int m_nOrigDiffWnd = 0; // the original-change window's ID; 0: none
    VWX::CTextCtrl* m_pLeft = nullptr;
    VWX::CTextCtrl* m_pRight = nullptr;
    CMergeTextCtrl* m_pMerged = nullptr;
    VWX::CDiffHeaderCtrl* m_pLeftHeader = nullptr;
    VWX::CDiffHeaderCtrl* m_pRightHeader = nullptr;
    wxButton* m_pAccept1 = nullptr;
    wxButton* m_pAccept2 = nullptr;
    VWX::CDiffSummaryCtrl* m_pSummary = nullptr;
    wxPanel* m_pLeftPanel = nullptr;
    wxPanel* m_pRightPanel = nullptr;
    wxBoxSizer* m_pMainSizer = nullptr;
    wxBoxSizer* m_pLeftSizer = nullptr;
    wxBoxSizer* m_pLeftHeaderSizer = nullptr;
    wxBoxSizer* m_pRightSizer = nullptr;
    wxBoxSizer* m_pRightHeaderSizer = nullptr;
    VWX::CDiffData m_oDiffData;
    CMergeData* m_pData = nullptr;
    wxSplitterWindow* m_pInner = nullptr;
    wxSplitterWindow* m_pOuter = nullptr;
    wxSize m_oLastSize;
    VRO::TMergeFonts m_tMergeStyle;
    std::unique_ptr<VDB::TMIMERecord> m_pType; // the output file's type
    VFH::TEncoding m_eEncoding = VFH::ENC_SYSTEM;
    bool m_bByteOrderMark = false;
    bool m_bSaved = false;
    bool m_bInitialised = false;
};

} // namespace TARNIX::VWM
