#pragma once

// Two text revisions side by side: a left pane (file 1) and a right pane (file 2) aligned row
// by row and coloured by the kind of difference, captions above the panes, the summary strip
// beside them and a yellow warning bar above them when the texts had to be cut or could not
// be read. F7 and Shift+F7 move between the blocks of differences; the status bar shows where
// the user stands.

#include "vcm/VCMDiffFile.h"
#include "vwx/diff/VWXDiffData.h"
#include "vwx/diff/VWXDiffTextCtrlParent.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/accel.h>
#include <wx/panel.h>

class wxBoxSizer;
class wxFindDialogEvent;
class wxSplitterWindow;
class wxStaticText;
class wxToolBar;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CDiffHeaderCtrl;
class CDiffHeaders;
class CDiffStatusbar;
class CDiffSummaryCtrl;

class CTextDiffCtrl : public wxPanel, public CDiffTextCtrlParent
{
public:
    // Commands of the control and its tools.
    enum TCommand : int
    {
        CMD_CLOSE = 20107,
        CMD_COPY = CMDID_COPY,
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
    };

    // statusBar: a bar of the caller's own; null: the main window's.
    CTextDiffCtrl(wxWindow* parent, CDiffStatusbar* statusBar);
    ~CTextDiffCtrl() override;

    // Reads both sides (a local file by name, or the stream when the name is empty) and shows
    // their differences; topLine 0 moves to the first difference.
    void Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                  const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
                  const VDB::TMIMERecord& mime1, const VDB::TMIMERecord& mime2,
                  const CDiffHeaders& headers, unsigned int topLine);
    // Recomputes the rows from the contents read and the current options.
    void GenerateDiffs();
    void LayoutControls();
    CDiffStatusbar* GetDiffStatusBar() const;

    bool HasNextChanges() const;
    void ShowNextChanges();
    bool HasPrevChanges() const;
    void ShowPrevChanges();
    int GetTopLine() const;
    virtual bool Find(const wxString& text, bool down, bool matchCase);
    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const;
    void AppendToolbarTools(wxToolBar* toolBar, bool large);

    // What the warning bar says; empty while hidden.
    wxString GetWarningText() const;
    CTextCtrl* GetLeftPane() const { return m_pLeft; }
    CTextCtrl* GetRightPane() const { return m_pRight; }
    CDiffHeaderCtrl* GetLeftHeader() const { return m_pLeftHeader; }
    CDiffHeaderCtrl* GetRightHeader() const { return m_pRightHeader; }
    CDiffSummaryCtrl* GetSummary() const { return m_pSummary; }
    const CDiffData& GetDiffData() const { return m_oDiffData; }

    // The line views' callbacks.
    unsigned int GetNumberOfLines() const override;
    void GetLineInfo(unsigned int line, const wchar_t* pane, int& number,
                     VCM::CString& text) override;
    VCM::CString GetLineText(unsigned int line, const wchar_t* pane) override;
    TLineStatus GetLineStatus(unsigned int line, bool rightPane) override;
    void OnTextCtrlResized() override;
    wxColour GetBackgroundColour() const override;
    void EnsureLinesVisible(unsigned int first, unsigned int count) override;
    void OnFontSizeChanged() override;
    void GetMaxTextCtrlSize(int& height, int& width) override;
    bool LineNeedsCustomDraw(int line, const wchar_t* pane, const wchar_t*& edits) override;
    bool PopulateContextMenu(wxMenu& menu, unsigned int line, const wchar_t* pane) override;
    wxWindow* GetWnd() override { return this; }
    void UpdateTextCtrls() override;
    void SetSelection(const VCM::CArray<unsigned int>& lines) override;

private:
    // Fills one side; false (and the side empty) when it could not be read as its type asks.
    bool PopulateFileData(VRM::IConnectionProxyBase* proxy, const VDB::TMIMERecord& mime,
                          VFH::CReadStream* stream, const VCM::CString& name,
                          VCM::CDiffFileXMLParser& content, bool& cut);
    bool FindNextBlock(int& first, int& last) const;
    bool FindPrevBlock(int& first, int& last) const;
    void SelectBlock(int first, int last);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    // Runs the file type's option sheet and shows the files again after OK.
    void OnOptions();
    void OnFindEvt(wxFindDialogEvent& event);
    void OnCloseEvt(wxCloseEvent& event);

    wxWindow* m_pParent;
    CDiffStatusbar* m_pStatusBar; // the caller's own bar; null: the main window's
    VCM::CString m_strFile1Header;
    VCM::CString m_strFile2Header;
    CTextCtrl* m_pLeft = nullptr;
    CTextCtrl* m_pRight = nullptr;
    CDiffHeaderCtrl* m_pLeftHeader = nullptr;
    CDiffHeaderCtrl* m_pRightHeader = nullptr;
    CDiffSummaryCtrl* m_pSummary = nullptr;
    wxPanel* m_pLeftPanel = nullptr;
    wxPanel* m_pRightPanel = nullptr;
    wxBoxSizer* m_pMainSizer = nullptr;
    wxBoxSizer* m_pLeftSizer = nullptr;
    wxBoxSizer* m_pRightSizer = nullptr;
    VCM::CDiffFileXMLParser m_oFile1;
    VCM::CDiffFileXMLParser m_oFile2;
    CDiffData m_oDiffData;
    wxSplitterWindow* m_pSplitter = nullptr;
    wxPanel* m_pWarningPanel = nullptr;
    wxStaticText* m_pWarningText = nullptr;
    wxSize m_oLastSize;
    bool m_bInitialLayoutDone = false;
    // Sides that could not be read, or XML formatting cut at its line limit.
    VCM::CString m_strUnreadSides;
    bool m_bXMLCut = false;
};

} // namespace TARNIX::VWX
