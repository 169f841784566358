#pragma once
// The body of the annotate view: every line of the annotated text painted in the palette
// colour of its change's chunk (VWADataInterpreter.h), a summary strip of the whole file, the
// change of a line as its tool tip, and the commands of the view (find, copy, go to line,
// text size, line numbers, the changeset details and the legend, previous and next block).
// It owns the annotate data it shows.

#include "vcm/VCMArray.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/controls/VWXTextCtrl.h"

#include <wx/panel.h>

#include <memory>

class wxChoice;
class wxFindDialogEvent;
class wxToolBar;

namespace TARNIX::VWX
{
class CReposNodeFactory;
}

namespace TARNIX::VWA
{

class CChangesetDlg;
class CDataInterpreter;
class CFileData;
class CLegendDlg;
struct TChange;

// Commands of the view.
enum TAnnotateCmd : int
{
    ANNOTATE_CMD_LAUNCH_CHANGESET = 20164,
    ANNOTATE_CMD_COPY = 20171,
    ANNOTATE_CMD_DETAILS = 20219,
    ANNOTATE_CMD_LEGEND = 20220,
    ANNOTATE_CMD_FIND = 20303,
    ANNOTATE_CMD_FIND_NEXT = 20305,
    ANNOTATE_CMD_FIND_PREVIOUS = 20306,
    ANNOTATE_CMD_LINE_NUMBERS = 20321,
    ANNOTATE_CMD_SMALLER = 20322,
    ANNOTATE_CMD_LARGER = 20323,
    ANNOTATE_CMD_PREVIOUS_BLOCK = 20324,
    ANNOTATE_CMD_NEXT_BLOCK = 20325,
    ANNOTATE_CMD_GOTO_LINE = 20326,
};

class CAnnotateWnd : public wxPanel, public VWX::CTextCtrlParent
{
public:
    CAnnotateWnd(wxWindow* parent, VWX::CPerspectivePtr perspective);
    ~CAnnotateWnd() override;

    // Takes the data (owned from now on) and the factory (may be null: no changeset dialog).
    void Populate(CFileData* data, VWX::CReposNodeFactory* factory);
    void AppendToolbarTools(wxToolBar* toolbar, bool bigIcons);
    // Rebuilds the interpreter and the palette from the view selector.
    void UpdateInterpreter();
    static unsigned GetMaxNoChunks() { return 16; }
    CDataInterpreter* GetDataInterpreter() const { return m_pInterpreter.get(); }
    const VCM::CArray<wxBrush>& GetBrushes() const { return m_aBrushes; }
    const CFileData* GetData() const { return m_pData.get(); }
    void UpdateChangesetDlg();
    void OnChangesetDlgDeleted() { m_pChangesetDlg = nullptr; }
    void OnLegendDlgDeleted() { m_pLegendDlg = nullptr; }
    CChangesetDlg* GetChangesetDlg() const { return m_pChangesetDlg; }
    CLegendDlg* GetLegendDlg() const { return m_pLegendDlg; }
    wxChoice* GetViewSelector() const { return m_pViewSelector; }
    VWX::CTextCtrl* GetTextCtrl() const { return m_pTextCtrl; }
    virtual bool Find(const wxString& text, bool down, bool matchCase);
    // The top line that shows count lines from first with visible of lines in view.
    static unsigned TopLineFor(unsigned first, unsigned count, unsigned visible, unsigned lines);
    // The tool tip text of a line; empty for a line without a change.
    VCM::CString GetToolTipText(unsigned line) const;

    // What the line views ask of their controller.
    unsigned int GetNumberOfLines() const override;
    void GetLineInfo(unsigned int line, const wchar_t* name, int& number,
                     VCM::CString& text) override;
    VCM::CString GetLineText(unsigned int line, const wchar_t* name) override;
    wxColour GetBackgroundColour() const override;
    void EnsureLinesVisible(unsigned int line, unsigned int count) override;
    void SetGDIColors(wxDC& dc, int line, const wchar_t* name) override;
    bool IsTopOfBlock(unsigned int line, const wchar_t* name, bool includeUnchanged,
                      bool* drawSeparator) override;
    bool IsBottomOfBlock(unsigned int line, const wchar_t* name, bool includeUnchanged,
                         bool* drawSeparator) override;
    void OnFontSizeChanged() override;
    void GetMaxTextCtrlSize(int& height, int& width) override;
    void OnSelectionChanged() override;
    bool PopulateContextMenu(wxMenu& menu, unsigned int line, const wchar_t* name) override;
    wxWindow* GetWnd() override { return this; }
    void UpdateTextCtrls() override;
    void OnMouseMoveOverLine(unsigned int line) override;
    void OnClose() override;
    // The view's keys reach it from the line view, which takes every key it is given.
    void DoKeyDown(wxKeyEvent& event) override;
    // Writes the view selector's position as the setting "View".
    void StoreView();

private:
    // The change of a line; null for a line without one.
    const TChange* LineChange(unsigned line) const;
    int LineChangeIndex(unsigned line) const;
    void LayoutCtrls();
    void SelectBlock(bool next);

    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnCommand(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event);
    void OnFindEvt(wxFindDialogEvent& event);

    VWX::CPerspectivePtr m_oPerspective;              // given at construction
    std::unique_ptr<CFileData> m_pData;               // owned; null until Populate
    CChangesetDlg* m_pChangesetDlg = nullptr;         // null while none is open
    CLegendDlg* m_pLegendDlg = nullptr;               // null while none exists
    VWX::CTextCtrl* m_pTextCtrl = nullptr;            // child "DiffWndRight"
    VWX::CSummaryCtrl* m_pSummary = nullptr;          // child
    wxChoice* m_pViewSelector = nullptr;              // on the frame's tool bar; null before it
    wxBoxSizer* m_pSizer = nullptr;                   // text view and summary strip
    wxFont m_oFont;                                   // font of every line
    wxColour m_oTextColour;                           // black
    wxBrush m_oBlankBrush;                            // lines without a change
    VCM::CArray<wxBrush> m_aBrushes;                  // the interpreter's palette
    wxSize m_oLastSize;                               // last size OnSize handled
    std::unique_ptr<CDataInterpreter> m_pInterpreter; // the chunks of the current view
    VWX::CReposNodeFactory* m_pFactory = nullptr;     // not owned; may be null
    unsigned m_nFirstLine = 0;                        // top line the text view scrolls to

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWA
