#pragma once

// The owner-drawn line views of the difference, merge and annotate windows. A controller
// (CTextCtrlParent, the second base of those windows) supplies lines, colours and blocks and
// owns the scroll bars, the selection, the font size and the find state; its views
// (CTextCtrl) paint what it reports and turn mouse and keys into calls on it; the summary
// strip (CSummaryCtrl) shows the whole text scaled to its height as coloured blocks.
//
// Nothing is painted or hit-tested until the controller's font height is set (> 0).

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vdb/VDBMIMETable.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/control.h>
#include <wx/font.h>
#include <wx/pen.h>

class wxDC;
class wxMenu;
class wxToolTip;
class wxScrollWinEvent;

namespace TARNIX::VWX
{

class CFindDlg;

int CompareSelLines(const unsigned int* first, const unsigned int* second);

class CTextCtrlParent
{
public:
    CTextCtrlParent();
    virtual ~CTextCtrlParent();
    CTextCtrlParent(const CTextCtrlParent&) = delete;
    CTextCtrlParent& operator=(const CTextCtrlParent&) = delete;

    virtual unsigned int GetNumberOfLines() const = 0;
    virtual void GetLineInfo(unsigned int line, const wchar_t* name, int& number,
                             VCM::CString& text) = 0;
    virtual VCM::CString GetLineText(unsigned int line, const wchar_t* name) = 0;
    virtual void OnTextCtrlResized() {}
    virtual wxColour GetBackgroundColour() const = 0;
    virtual void EnsureLinesVisible(unsigned int line, unsigned int count) = 0;
    virtual void DoMouseWheel(bool up);
    virtual void DoKeyDown(wxKeyEvent& event);
    virtual void DoScroll(wxScrollWinEvent& event);
    virtual void SetGDIColors(wxDC& dc, int line, const wchar_t* name) = 0;
    virtual bool IsTopOfBlock(unsigned int line, const wchar_t* name, bool includeUnchanged,
                              bool* drawSeparator) = 0;
    virtual bool IsBottomOfBlock(unsigned int line, const wchar_t* name, bool includeUnchanged,
                                 bool* drawSeparator) = 0;
    virtual void OnFontSizeChanged() = 0;
    virtual void GetMaxTextCtrlSize(int& height, int& width) = 0;
    virtual void OnTextCtrlSetFocus(const wchar_t* name) { m_strFocusName = name ? name : L""; }
    virtual void OnSelectionChanged() {}
    virtual bool LineNeedsCustomDraw(int, const wchar_t*, const wchar_t*&) { return false; }
    virtual void CustomDrawLine(int, const wchar_t*, const wchar_t*, VCM::CString&, wxDC&, int, int,
                                int, int, int)
    {
    }
    virtual bool PopulateContextMenu(wxMenu&, unsigned int, const wchar_t*) { return false; }
    virtual void DoLeftDClick(unsigned int, const wchar_t*) {}
    virtual bool IsLineSelected(unsigned int line, const wchar_t* name);
    virtual wxWindow* GetWnd() = 0;
    virtual void UpdateTextCtrls() {}
    virtual void OnMouseMoveOverLine(unsigned int) {}
    virtual void SetSelection(const VCM::CArray<unsigned int>& lines);
    virtual void OnClose();

    bool IsInitialised() const { return m_bInitialised; }
    void SetInitialised(bool initialised) { m_bInitialised = initialised; }
    int GetMarginWidth() const { return m_bShowLineNos ? m_nMaxLineNoWidth + 8 : 16; }
    int GetFontHeight() const { return m_nFontHeight; }
    void SetFontHeight(int height) { m_nFontHeight = height; }
    int GetMaxLineWidth() const { return m_nMaxLineWidth; }
    void SetMaxLineWidth(int width) { m_nMaxLineWidth = width; }
    int GetMaxLineNoWidth() const { return m_nMaxLineNoWidth; }
    void SetMaxLineNoWidth(int width) { m_nMaxLineNoWidth = width; }
    bool ShowLineNos() const { return m_bShowLineNos; }
    void SetShowLineNos(bool show) { m_bShowLineNos = show; }
    bool ShowWhitespace() const { return m_bShowWhitespace; }
    void SetShowWhitespace(bool show) { m_bShowWhitespace = show; }
    bool IgnoreWhitespace() const { return m_bIgnoreWhitespace; }
    void SetIgnoreWhitespace(bool ignore) { m_bIgnoreWhitespace = ignore; }
    bool IgnoreCase() const { return m_bIgnoreCase; }
    void SetIgnoreCase(bool ignore) { m_bIgnoreCase = ignore; }
    bool InsertTabSpaces() const { return m_bInsertTabSpaces; }
    void SetInsertTabSpaces(bool insert) { m_bInsertTabSpaces = insert; }
    int GetTabSize() const { return m_nTabSize; }
    void SetTabSize(int size) { m_nTabSize = size; }
    bool ShowSelectedFonts() const { return m_bShowSelectedFonts; }
    void SetSelectedFonts(bool show) { m_bShowSelectedFonts = show; }
    bool ShowSelectedBorder() const { return m_bShowSelectedBorder; }
    void SetSelectedBorder(bool show) { m_bShowSelectedBorder = show; }
    wxBrush& GetSelectedBrush() { return m_oSelectedBrush; }
    wxFont& GetSelectedFont() { return m_oSelectedFont; }
    wxColour& GetSelectedFontColour() { return m_oSelectedFontColour; }
    wxColour& GetSelectedBorderColour() { return m_oSelectedBorderColour; }
    int GetFontSize() const { return m_nFontSize; }
    void SetFontSize(int size);
    // Writes the font size as the setting "font size" (and nothing else of the settings).
    void SaveFontSize();
    void SetMIMERecord(const VDB::TMIMERecord& record, const VCM::CString& fileName);
    VDB::TMIMERecord GetMimeRecord() const { return m_tMIME; }
    VCM::CString GetMIMEType() const { return m_tMIME.Type; }
    VCM::CString GetFileName() const { return m_strFileName; }
    void AddSelectionLine(unsigned int line);
    void RemoveSelectionLine(unsigned int line);
    int GetSelLineCount() const { return m_aSelection.GetSize(); }
    unsigned int GetSelLineFromIdx(int index) const { return m_aSelection[index]; }
    const VCM::CString& GetFocusWndName() const { return m_strFocusName; }
    void GotoLine(unsigned int line);
    void GetBlockFromLine(unsigned int line, const wchar_t* name, VCM::CArray<unsigned int>& block);
    void CheckSelLine(bool first);
    void AdjustScrollbars();
    bool IsScrollBarVisible(int& width)
    {
        width = 0;
        return true;
    }
    void DoFind();
    void DoFindNext();
    void DoFindPrevious();
    bool CanFindNext() const { return m_pFindDlg != nullptr; }
    bool CanFindPrevious() const { return m_pFindDlg != nullptr; }
    void DoIncreaseFontSize();
    void DoDecreaseFontSize();
    bool CanIncreaseFontSize() const { return m_nFontSize <= 20; }
    bool CanDecreaseFontSize() const { return m_nFontSize > 5; }
    void DoCopy();
    void DoGotoLine();
    CFindDlg* GetFindDlg() const { return m_pFindDlg; }
    unsigned int GetKeyboardLine() const { return m_nKeyboardLine; }

private:
    void ScrollTo(int position);

    CFindDlg* m_pFindDlg = nullptr; // made by the first DoFind; a child window of GetWnd()
    bool m_bShowLineNos = false;
    bool m_bShowWhitespace = false;
    bool m_bIgnoreWhitespace = true;
    bool m_bIgnoreCase = false;
    bool m_bInsertTabSpaces = true;
    int m_nTabSize = 4;
    int m_nFontHeight = -1;                 // unset until the implementer measures its font
    int m_nMaxLineWidth = -1;               // widest line, pixels
    int m_nMaxLineNoWidth = -1;             // room for line numbers, pixels
    VCM::CArray<unsigned int> m_aSelection; // ascending
    unsigned int m_nKeyboardLine = 0;       // the line Up and Down move from
    wxColour m_oSelectedFontColour;
    wxColour m_oSelectedBorderColour;
    wxFont m_oSelectedFont;
    wxBrush m_oSelectedBrush;
    bool m_bShowSelectedFonts = false;
    bool m_bShowSelectedBorder = false;
    int m_nFontSize = 8; // points; from the setting "font size"
    VDB::TMIMERecord m_tMIME;
    VCM::CString m_strFileName;
    bool m_bInitialised = false;
    VCM::CString m_strFocusName; // window name of the view last clicked
};

class CTextCtrl : public wxControl
{
public:
    CTextCtrl();
    CTextCtrl(wxWindow* parent, CTextCtrlParent* controller, const wchar_t* name);
    ~CTextCtrl() override;

    void ScrollToPosition(unsigned int firstLine, unsigned int horizontalOffset);
    unsigned int GetLineCount();
    void SetToolTipLabel(const VCM::CString& text);
    bool Find(const wxString& text, bool forward, bool matchCase, unsigned int startLine);

    unsigned int GetFirstVisibleLine() const { return m_nFirstLine; }
    unsigned int GetAnchorLine() const { return m_nAnchorLine; }
    // Paints the view into a device context of the client size (what the paint event does).
    void PaintTo(wxDC& dc);

private:
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseMoved(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    // The pop-up menu of the line the keyboard is on (the Menu key, Shift+F10).
    void ShowKeyboardMenu();
    // The controller's pop-up menu for the line: below it when `atLine`, else at the pointer.
    void ShowMenu(unsigned int line, bool atLine);
    // The line under a client y; false while the font height is unset.
    bool HitLine(int y, unsigned int& line) const;
    bool Ready() const;

    CTextCtrlParent* m_pController = nullptr;
    unsigned int m_nFirstLine = 0;
    int m_nHorzOffset = 0;
    unsigned int m_nAnchorLine = 0;
    wxPen m_oBackgroundPen;
    wxSize m_oLastSize;
    wxToolTip* m_pToolTip = nullptr; // owned by the window once installed

    wxDECLARE_DYNAMIC_CLASS(CTextCtrl);
    wxDECLARE_EVENT_TABLE();
};

class CSummaryCtrl : public wxWindow
{
public:
    CSummaryCtrl(wxWindow* parent, CTextCtrlParent* controller);

    virtual void OnPaint(wxPaintEvent& event);
    void DoPaint();
    void PaintTo(wxDC& dc, const wxSize& size);
    // The line a click at that height goes to; false when there is none (empty text).
    bool LineAt(int y, int height, unsigned int& line) const;

private:
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaintEvent(wxPaintEvent& event) { OnPaint(event); }
    void OnLeftDown(wxMouseEvent& event);

    CTextCtrlParent* m_pController;
};

} // namespace TARNIX::VWX
