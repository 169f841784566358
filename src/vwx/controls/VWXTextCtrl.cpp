/*
 * Shows text line by line in views that leave nearly all decisions to a shared controller, with a
 * narrow strip that draws the whole text in miniature. Views pass keys, wheel, scrolling and
 * clicks on; the controller keeps the sorted selection and the keyboard line, moves the scrollbars
 * of its window and calls UpdateTextCtrls after a change. When painting, a view asks the
 * controller for the text, colours and block edges of each row. Line indexes count from 0. A view
 * neither paints nor maps a click to a line until the controller has a positive font height.
 */
#include "vwx/controls/VWXTextCtrl.h"

#include "vro/VROUserFiles.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFindDlg.h"
#include "vwx/dialogs/VWXGotoLineDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXCommonMenu.h"

#include "vwx/app/VWXArrayRange.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cstdlib>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const PSZ_SETTINGS = L"TARNIX Client";
const wchar_t* const PSZ_GROUP = L"/DiffMergeOptions";
const wchar_t* const PSZ_FONT_SIZE = L"font size";

// The external-application settings, opened for one read or write.
std::unique_ptr<wxFileConfig> OpenSettings()
{
    // A wxFileConfig writes its pending changes when it is destroyed, so a temporary object is
    // enough to store a value.
    auto config = std::make_unique<wxFileConfig>(
        PSZ_SETTINGS, wxEmptyString, VRO::UserSettingsFile(VRO::kAppsFileName), wxEmptyString,
        wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE, wxConvAuto());
    config->SetPath(PSZ_GROUP);
    return config;
}

// qsort passes untyped pointers; this adapter gives them back their element type.
int CompareForSort(const void* first, const void* second)
{
    return CompareSelLines(static_cast<const unsigned int*>(first),
                           static_cast<const unsigned int*>(second));
}

} // namespace

// Compares instead of subtracting, because an unsigned difference wraps: 0 - 3000000000 becomes
// 1294967296, which would call the smaller line the greater one.
int CompareSelLines(const unsigned int* first, const unsigned int* second)
{
    return *first < *second ? -1 : (*first > *second ? 1 : 0);
}

// ---- the controller ----

CTextCtrlParent::CTextCtrlParent()
{
    // Read once; the settings are not held open, so changes others make to them meanwhile
    // are never written over.
    m_nFontSize = static_cast<int>(OpenSettings()->ReadLong(PSZ_FONT_SIZE, 8));
}

CTextCtrlParent::~CTextCtrlParent() = default;

// SetFontSize changes the size in memory only, so this has to be called for the size to outlast
// the controller.
void CTextCtrlParent::SaveFontSize()
{
    OpenSettings()->Write(PSZ_FONT_SIZE, static_cast<long>(m_nFontSize));
}

void CTextCtrlParent::SetFontSize(int size)
{
    m_nFontSize = size;
    OnFontSizeChanged();
}

void CTextCtrlParent::SetMIMERecord(const VDB::TMIMERecord& record, const VCM::CString& fileName)
{
    m_tMIME = record;
    m_strFileName = fileName;
}

// The view name is ignored: the selection belongs to the controller, so by default a line is
// selected in all views that share it.
bool CTextCtrlParent::IsLineSelected(unsigned int line, const wchar_t*)
{
    return m_aSelection.Find(line);
}

// Replaces the selection and puts it in ascending order, which AddSelectionLine, CheckSelLine and
// the arrow keys rely on when they take the first and last entries as its ends. Duplicates in the
// input are kept. The keyboard line is not moved here; CheckSelLine brings it back to the
// selection at the next arrow key.
void CTextCtrlParent::SetSelection(const VCM::CArray<unsigned int>& lines)
{
    // A caller may pass the selection array itself; it is then not copied onto itself but still
    // sorted and announced.
    if (&lines != &m_aSelection)
        m_aSelection = lines;
    if (m_aSelection.GetSize() > 1)
        std::qsort(&m_aSelection[0], m_aSelection.GetSize(), sizeof(unsigned int), CompareForSort);
    OnSelectionChanged();
    UpdateTextCtrls();
}

// Inserts the line at its sorted place: with 3 and 7 selected, adding 5 stops at position 1 and
// gives 3, 5, 7. A line that is already selected changes nothing and sends no notification.
void CTextCtrlParent::AddSelectionLine(unsigned int line)
{
    int position = 0;
    for (; position < m_aSelection.GetSize(); ++position)
    {
        if (m_aSelection[position] == line)
            return;
        if (m_aSelection[position] > line)
            break;
    }
    m_aSelection.InsertAt(position, line);
    OnSelectionChanged();
    UpdateTextCtrls();
}

// Removing an entry keeps the order, so no sort is needed. A line that is not selected is ignored
// without a notification.
void CTextCtrlParent::RemoveSelectionLine(unsigned int line)
{
    const int position = m_aSelection.FindIdx(line);
    if (position < 0)
        return;
    m_aSelection.RemoveAt(position);
    OnSelectionChanged();
    UpdateTextCtrls();
}

// The line is not compared with the line count, so the caller has to pass an existing index, as
// the summary strip does through LineAt.
void CTextCtrlParent::GotoLine(unsigned int line)
{
    VCM::CArray<unsigned int> one;
    one.Add(line);
    SetSelection(one);
    EnsureLinesVisible(line, 1);
    UpdateTextCtrls();
}

void CTextCtrlParent::CheckSelLine(bool first)
{
    const int count = m_aSelection.GetSize();
    if (count == 0)
        return;
    if (m_nKeyboardLine != m_aSelection[0] && m_nKeyboardLine != m_aSelection[count - 1])
        m_nKeyboardLine = first ? m_aSelection[0] : m_aSelection[count - 1];
}

void CTextCtrlParent::GetBlockFromLine(unsigned int line, const wchar_t* name,
                                       VCM::CArray<unsigned int>& block)
{
    block.RemoveAll();
    const unsigned int lines = GetNumberOfLines();
    if (line >= lines)
        return;
    block.Add(line);
    if (!IsTopOfBlock(line, name, true, nullptr))
        for (unsigned int above = line; above > 0;)
        {
            --above;
            block.Add(above);
            if (IsTopOfBlock(above, name, true, nullptr))
                break;
        }
    if (!IsBottomOfBlock(line, name, true, nullptr))
        for (unsigned int below = line + 1; below < lines; ++below)
        {
            block.Add(below);
            if (IsBottomOfBlock(below, name, true, nullptr))
                break;
        }
}

// SetScrollPos moves the bar without sending a scroll event, so callers still have to call
// UpdateTextCtrls for the views to follow.
void CTextCtrlParent::ScrollTo(int position)
{
    if (wxWindow* window = GetWnd())
        window->SetScrollPos(wxVERTICAL, std::max(position, 0), true);
}

void CTextCtrlParent::DoKeyDown(wxKeyEvent& event)
{
    wxWindow* window = GetWnd();
    if (!window)
        return;
    // The vertical bar counts in lines: its position is the first line in view, its thumb is the
    // page and its range is the line count, as AdjustScrollbars sets them.
    const int pos = window->GetScrollPos(wxVERTICAL);
    const int page = window->GetScrollThumb(wxVERTICAL);
    const int range = window->GetScrollRange(wxVERTICAL);
    const bool ctrl = event.ControlDown();
    const bool shift = event.ShiftDown();
    const unsigned int lines = GetNumberOfLines();
    switch (event.GetKeyCode())
    {
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        // Page keys with Ctrl or Shift are skipped so that other handlers can use them; the plain
        // keys move the view and leave the selection alone.
        if (ctrl || shift)
        {
            event.Skip();
            return;
        }
        ScrollTo(pos - page < 1 ? 0 : pos - page);
        UpdateTextCtrls();
        return;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        if (ctrl || shift)
        {
            event.Skip();
            return;
        }
        ScrollTo(pos + page < range ? pos + page : range);
        UpdateTextCtrls();
        return;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        // Ctrl+Home selects the first line and goes to the top, while plain Home only scrolls
        // sideways. With Shift alone the key is consumed and does nothing.
        if (ctrl)
        {
            if (lines > 0)
            {
                VCM::CArray<unsigned int> first;
                first.Add(0);
                SetSelection(first);
            }
            ScrollTo(0);
        }
        else if (!shift)
            window->SetScrollPos(wxHORIZONTAL, 0, true);
        else
            return;
        UpdateTextCtrls();
        return;
    case WXK_END:
    case WXK_NUMPAD_END:
        if (ctrl)
        {
            // An empty text has no last line to select.
            if (lines > 0)
            {
                VCM::CArray<unsigned int> last;
                last.Add(lines - 1);
                SetSelection(last);
            }
            ScrollTo(range);
        }
        else if (!shift)
            window->SetScrollPos(wxHORIZONTAL, window->GetScrollRange(wxHORIZONTAL), true);
        else
            return;
        UpdateTextCtrls();
        return;
    case WXK_UP:
    case WXK_NUMPAD_UP:
    {
        // Has to run before the keyboard line is used, since a mouse click or a search may have
        // changed the selection without moving it.
        CheckSelLine(true);
        // A reference, so that the moved line is still there at the next key press.
        unsigned int& k = m_nKeyboardLine;
        if (shift)
        {
            if (!ctrl && !(m_aSelection.GetSize() == 0) && k > 0)
            {
                --k;
                if (IsLineSelected(k, nullptr))
                    RemoveSelectionLine(k + 1);
                else
                    AddSelectionLine(k);
                // The selection cannot be empty here, because the line moved to was either
                // selected before or has just been added.
                const int first = static_cast<int>(m_aSelection[0]);
                if (first < pos || first > pos + page)
                    ScrollTo(first);
            }
        }
        else if (ctrl || (m_aSelection.GetSize() == 0))
        {
            // With nothing selected, or with Ctrl held, the arrow scrolls the view by one line and
            // leaves the selection as it is.
            if (pos > 0)
                ScrollTo(pos - 1);
        }
        else if (k > 0)
        {
            --k;
            VCM::CArray<unsigned int> one;
            one.Add(k);
            SetSelection(one);
            if (static_cast<int>(k) < pos || static_cast<int>(k) > pos + page)
                ScrollTo(static_cast<int>(k));
        }
        UpdateTextCtrls();
        return;
    }
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    {
        CheckSelLine(false);
        unsigned int& k = m_nKeyboardLine;
        if (shift)
        {
            // The line count is tested for 0 first, because lines - 1 would wrap to the largest
            // unsigned value and let the index run on.
            if (!ctrl && !(m_aSelection.GetSize() == 0) && lines > 0 && k < lines - 1)
            {
                ++k;
                if (IsLineSelected(k, nullptr))
                    RemoveSelectionLine(k - 1);
                else
                    AddSelectionLine(k);
                if (static_cast<int>(k) < pos || static_cast<int>(k) > pos + page)
                    ScrollTo(static_cast<int>(k) - page); // never below 0
            }
        }
        else if (ctrl || (m_aSelection.GetSize() == 0))
        {
            if (pos < static_cast<int>(lines))
                ScrollTo(pos + 1);
        }
        else if (lines > 0 && k < lines - 1)
        {
            ++k;
            VCM::CArray<unsigned int> one;
            one.Add(k);
            SetSelection(one);
            if (static_cast<int>(k) < pos || static_cast<int>(k) > pos + page)
                ScrollTo(static_cast<int>(k) - page);
        }
        UpdateTextCtrls();
        return;
    }
    default:
        // The keys of the window around it (menus, perspectives, accelerators) go on.
        event.Skip();
        return;
    }
}

// Moves three lines for each call, however far the wheel turned. Upward movement stops at 0: from
// position 2 it goes to 0, not to -1.
void CTextCtrlParent::DoMouseWheel(bool up)
{
    wxWindow* window = GetWnd();
    if (!window)
        return;
    int position = window->GetScrollPos(wxVERTICAL);
    if (up)
        position = position <= 2 ? 0 : position - 3;
    else
        position += 3;
    window->SetScrollPos(wxVERTICAL, position, true);
    UpdateTextCtrls();
}

// Turns a scroll event of a view into a new position on the scrollbar of the controller's window.
// The vertical unit is one line; horizontally a single step is 10 units.
void CTextCtrlParent::DoScroll(wxScrollWinEvent& event)
{
    wxWindow* window = GetWnd();
    const int orientation = event.GetOrientation();
    if (window && (orientation == wxVERTICAL || orientation == wxHORIZONTAL))
    {
        const bool vertical = orientation == wxVERTICAL;
        const int pos = window->GetScrollPos(orientation);
        const int page = window->GetScrollThumb(orientation);
        const int max =
            (vertical ? static_cast<int>(GetNumberOfLines()) : GetMaxLineWidth()) - page;
        const int step = vertical ? 1 : 10;
        const wxEventType type = event.GetEventType();
        // Thumb events bring the wanted position with them and keep it; the other handled types
        // replace it with one worked out from the current bar.
        int position = event.GetPosition();
        if (type == wxEVT_SCROLLWIN_TOP)
            position = 0;
        else if (type == wxEVT_SCROLLWIN_BOTTOM)
            position = max;
        else if (type == wxEVT_SCROLLWIN_PAGEUP)
            position = pos - page;
        else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
            position = pos + page;
        else if (type == wxEVT_SCROLLWIN_LINEUP)
            position = pos - step;
        else if (type == wxEVT_SCROLLWIN_LINEDOWN)
            position = pos + step;
        else if (type != wxEVT_SCROLLWIN_THUMBTRACK && type != wxEVT_SCROLLWIN_THUMBRELEASE)
            wxLogTrace(L"tarnix", L"Unhandled scroll event!");
        // The upper limit has to come before the lower one. With 5 lines and a page of 20 the
        // maximum is -15, and only the second test brings the position back to 0.
        if (position > max)
            position = max;
        if (position < 0)
            position = 0;
        window->SetScrollPos(orientation, position, true);
    }
    UpdateTextCtrls();
}

// Recomputes both scrollbars from the view size, the font height and the text, so it has to run
// again when one of these changes. Positions beyond the new limits are pulled back, so a shorter
// text does not leave the view past its end.
void CTextCtrlParent::AdjustScrollbars()
{
    wxWindow* window = GetWnd();
    // Without a measured font there are no lines to page by.
    if (!window || m_nFontHeight <= 0)
        return;
    int height = 0, width = 0;
    GetMaxTextCtrlSize(height, width);
    // One row less than fits, so paging keeps a line of overlap. A height of 400 with a font
    // height of 16 gives 24, and for 100 lines the highest position is 76.
    const int page = height / m_nFontHeight - 1;
    const int lines = static_cast<int>(GetNumberOfLines());
    const int vlimit = std::max(lines - page, 0);
    window->SetScrollbar(wxVERTICAL, std::min(window->GetScrollPos(wxVERTICAL), vlimit), page,
                         lines, true);
    // With a margin of 50, a longest line of 900 and a width of 600, the text can move 350 to the
    // left; text that fits gives 0.
    const int hlimit = std::max(GetMarginWidth() + GetMaxLineWidth() - width, 0);
    window->SetScrollbar(wxHORIZONTAL, std::min(window->GetScrollPos(wxHORIZONTAL), hlimit),
                         width - GetMarginWidth(), GetMaxLineWidth(), true);
}

void CTextCtrlParent::DoFind()
{
    // The dialog is created at the first search and then kept, because Find Next and Find Previous
    // take their text and case setting from it.
    if (!m_pFindDlg)
        m_pFindDlg = new CFindDlg(GetWnd());
    m_pFindDlg->ShowFindDlg(wxString());
}

void CTextCtrlParent::DoFindNext()
{
    // Repeats the last search through the dialog; before the first DoFind there is nothing to
    // repeat, so nothing happens.
    if (m_pFindDlg)
        m_pFindDlg->FireFindEvent(VCM::CString(m_pFindDlg->GetSrchTxt()), true,
                                  m_pFindDlg->IsCaseSensitive());
}

void CTextCtrlParent::DoFindPrevious()
{
    if (m_pFindDlg)
        m_pFindDlg->FireFindEvent(VCM::CString(m_pFindDlg->GetSrchTxt()), false,
                                  m_pFindDlg->IsCaseSensitive());
}

void CTextCtrlParent::OnClose()
{
    if (m_pFindDlg)
    {
        // Destroy is how wxWidgets disposes of windows, since events for them may still be
        // waiting. Clearing the pointer lets a later DoFind create a new dialog.
        m_pFindDlg->Destroy();
        m_pFindDlg = nullptr;
    }
}

void CTextCtrlParent::DoIncreaseFontSize()
{
    // The size is set first so that whatever OnFontSizeChanged updates is in place before the
    // scrollbars are worked out.
    SetFontSize(GetFontSize() + 2);
    AdjustScrollbars();
    UpdateTextCtrls();
}

void CTextCtrlParent::DoDecreaseFontSize()
{
    SetFontSize(GetFontSize() - 2);
    AdjustScrollbars();
    UpdateTextCtrls();
}

// Copies the selected lines in ascending order, each with a newline after it, taking their text
// from the view that last reported focus. When the clipboard cannot be opened, its content stays
// as it was.
void CTextCtrlParent::DoCopy()
{
    wxString text;
    for (unsigned int line : Each(m_aSelection))
        text += GetLineText(line, m_strFocusName.c_str()) + L"\n";
    if (wxTheClipboard->Open())
    {
        wxTheClipboard->Clear();
        // The clipboard takes ownership of the data object, so it must not be deleted here.
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

void CTextCtrlParent::DoGotoLine()
{
    wxWindow* window = GetWnd();
    CGotoLineDlg dialog(window);
    const int first = window ? window->GetScrollPos(wxVERTICAL) + 1 : 1;
    dialog.SetLine(first, static_cast<int>(GetNumberOfLines()));
    if (dialog.ShowModal() != wxID_OK)
        return;
    const int line = dialog.GetLine();
    if (line < 1)
        return;
    VCM::CArray<unsigned int> one;
    one.Add(static_cast<unsigned int>(line - 1));
    SetSelection(one);
    EnsureLinesVisible(static_cast<unsigned int>(line - 1), 1);
    UpdateTextCtrls();
}

// ---- the view ----

wxIMPLEMENT_DYNAMIC_CLASS(CTextCtrl, wxControl);

wxBEGIN_EVENT_TABLE(CTextCtrl, wxControl) EVT_SIZE(CTextCtrl::OnSize)
    EVT_SCROLLWIN(CTextCtrl::OnScroll) EVT_ERASE_BACKGROUND(CTextCtrl::OnEraseBackground)
        EVT_PAINT(CTextCtrl::OnPaint) EVT_LEFT_DOWN(CTextCtrl::OnLeftDown)
            EVT_RIGHT_DOWN(CTextCtrl::OnRightDown) EVT_LEFT_DCLICK(CTextCtrl::OnLeftDClick)
                EVT_MOUSEWHEEL(CTextCtrl::OnMouseWheel) EVT_MOTION(CTextCtrl::OnMouseMoved)
                    EVT_KEY_DOWN(CTextCtrl::OnKeyDown) wxEND_EVENT_TABLE()

                        CTextCtrl::CTextCtrl()
    : m_oBackgroundPen(wxColour(L"WHITE"), 0, wxPENSTYLE_TRANSPARENT)
{
}

// The window name is how the controller tells its views apart; it is passed back in nearly every
// query. wxWANTS_CHARS makes keys such as the arrows reach the view instead of being used for
// dialog navigation.
CTextCtrl::CTextCtrl(wxWindow* parent, CTextCtrlParent* controller, const wchar_t* name)
    : wxControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxWANTS_CHARS,
                wxDefaultValidator, name),
      m_pController(controller), m_oBackgroundPen(wxColour(L"WHITE"), 0, wxPENSTYLE_TRANSPARENT)
{
    SetAutoLayout(false);
    // The system then leaves the background alone, so PaintTo has to cover the whole client area,
    // including the part below the last line.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

CTextCtrl::~CTextCtrl() = default;

// The font height is a divisor in HitLine and GetLineCount, so both ask here first.
bool CTextCtrl::Ready() const
{
    return m_pController && m_pController->GetFontHeight() > 0;
}

bool CTextCtrl::HitLine(int y, unsigned int& line) const
{
    if (!Ready() || y < 0)
        return false;
    line = m_nFirstLine + static_cast<unsigned int>(y / m_pController->GetFontHeight());
    return true;
}

// Only stores the offsets and repaints; the scrollbars are not touched.
void CTextCtrl::ScrollToPosition(unsigned int firstLine, unsigned int horizontalOffset)
{
    m_nFirstLine = firstLine;
    m_nHorzOffset = static_cast<int>(horizontalOffset);
    Refresh(true);
}

// The number of whole rows that fit in the view, not the number of lines in the text; 0 while no
// font has been measured.
unsigned int CTextCtrl::GetLineCount()
{
    if (!Ready())
        return 0;
    return static_cast<unsigned int>(std::max(GetSize().GetHeight(), 0) /
                                     m_pController->GetFontHeight());
}

void CTextCtrl::SetToolTipLabel(const VCM::CString& text)
{
    // UnsetToolTip deletes the old tip and SetToolTip hands the new one to the window, so
    // m_pToolTip is never deleted by this class.
    UnsetToolTip();
    m_pToolTip = new wxToolTip(text);
    SetToolTip(m_pToolTip);
}

void CTextCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    PaintTo(dc);
}

// Draws rows from the first visible line down until the view is full or the text ends. Within a
// row the order matters: block edges, text, margin, line number, then the selection border on top
// of the rest.
void CTextCtrl::PaintTo(wxDC& dc)
{
    if (!m_pController || !m_pController->IsInitialised() || !Ready())
        return;
    const wchar_t* name = GetName().wc_str();
    const wxString nameText = GetName();
    name = nameText.wc_str();
    const int fh = m_pController->GetFontHeight();
    const int margin = m_pController->GetMarginWidth();
    const int textX = margin - m_nHorzOffset;
    const wxSize client = GetClientSize();
    const int cw = client.GetWidth(), ch = client.GetHeight();
    const unsigned int lines = m_pController->GetNumberOfLines();
    dc.SetPen(m_oBackgroundPen);
    int y = 0;
    unsigned int i = m_nFirstLine;
    auto isHatch = [&dc]()
    {
        const wxBrush& brush = dc.GetBrush();
        return brush.IsOk() && brush.IsHatch();
    };
    for (; y < ch && i < lines; y += fh, ++i)
    {
        // The top inset moves the fill down and the bottom inset is the total height taken off it.
        // In a 16 pixel row with both edges the fill starts one pixel lower and is 14 high, which
        // leaves both lines visible.
        int topInset = 0, bottomInset = 0;
        int number = 0;
        VCM::CString text;
        m_pController->GetLineInfo(i, name, number, text);
        bool draw = false;
        if (m_pController->IsTopOfBlock(i, name, false, &draw) && draw)
        {
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLine(0, y, cw, y);
            dc.SetPen(m_oBackgroundPen);
            topInset = 1;
            bottomInset = 1;
        }
        // Reset because the top-edge query may have set it; a line can end a block without wanting
        // an edge drawn.
        draw = false;
        if (m_pController->IsBottomOfBlock(i, name, false, &draw) && draw)
        {
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawLine(0, y + fh - 1, cw, y + fh - 1);
            dc.SetPen(m_oBackgroundPen);
            bottomInset += 1;
        }
        const bool selected = m_pController->IsLineSelected(i, name);
        const wxRect textArea(margin, y + topInset, cw, fh - bottomInset);
        const wchar_t* edits = nullptr;
        if (selected && m_pController->ShowSelectedFonts())
        {
            dc.SetBrush(m_pController->GetSelectedBrush());
            dc.SetFont(m_pController->GetSelectedFont());
            dc.SetTextForeground(m_pController->GetSelectedFontColour());
            dc.DrawRectangle(textArea);
            // Only the local copy is shortened, for drawing; copying and searching fetch the line
            // again and see all of it.
            if (text.length() > 2000)
                text = text.substr(0, 2000) + L"...<truncated>";
            dc.DrawText(text, textX, y);
        }
        else if (m_pController->LineNeedsCustomDraw(static_cast<int>(i), name, edits))
        {
            m_pController->CustomDrawLine(static_cast<int>(i), name, edits, text, dc, y, topInset,
                                          bottomInset, textX, cw);
            // Custom drawing may leave other colours in the device context, so those of the line
            // are set again for the margin below.
            m_pController->SetGDIColors(dc, static_cast<int>(i), name);
        }
        else
        {
            m_pController->SetGDIColors(dc, static_cast<int>(i), name);
            // A hatch brush leaves the gaps between its strokes unpainted, so white goes
            // underneath first. That replaces the brush, so the line's colours have to be set once
            // more.
            if (isHatch())
            {
                dc.SetBrush(*wxWHITE_BRUSH);
                dc.DrawRectangle(textArea);
                m_pController->SetGDIColors(dc, static_cast<int>(i), name);
            }
            dc.DrawRectangle(textArea);
            if (text.length() > 500)
                text = text.substr(0, 500) + L"...<truncated>";
            dc.DrawText(text, textX, y);
        }
        // The margin is painted after the text because scrolled text runs under it: with a margin
        // of 40 and an offset of 30 the text starts at 10, and this fill covers what lies left of
        // 40.
        const wxRect marginArea(0, y + topInset, margin, fh - bottomInset);
        if (isHatch())
        {
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(marginArea);
            m_pController->SetGDIColors(dc, static_cast<int>(i), name);
        }
        dc.DrawRectangle(marginArea);
        // A line whose number is 0 gets no label. Numbers end five pixels before the column's
        // edge: a label 30 wide in a column of 60 starts at 25.
        if (m_pController->ShowLineNos() && number > 0)
        {
            const wxString label = wxString::Format(L"%d", number);
            const int w = dc.GetTextExtent(label).GetWidth();
            dc.DrawText(label, m_pController->GetMaxLineNoWidth() - (w + 5), y);
        }
        // Neighbouring selected lines share one frame: the top is drawn only when the line above
        // is not selected, the bottom only when the one below is not. The tests for the first and
        // last line keep the neighbour index inside the text.
        if (selected && m_pController->ShowSelectedBorder())
        {
            dc.SetPen(wxPen(m_pController->GetSelectedBorderColour(), 2, wxPENSTYLE_SOLID));
            if (i == 0 || !m_pController->IsLineSelected(i - 1, name))
                dc.DrawLine(-1, y, cw + 1, y);
            if (i + 1 == lines || !m_pController->IsLineSelected(i + 1, name))
                dc.DrawLine(-1, y + fh - 1, cw + 1, y + fh - 1);
            dc.DrawLine(1, y, 1, y + fh - 1);
            dc.DrawLine(cw - 1, y, cw - 1, y + fh - 1);
            dc.SetPen(m_oBackgroundPen);
        }
    }
    // When the text ends inside the view, the rest is filled with the colours given for line -1,
    // which stands for no line.
    if (i >= lines)
    {
        m_pController->SetGDIColors(dc, -1, name);
        dc.DrawRectangle(0, y, cw, ch);
    }
}

// A plain click selects one line, Ctrl toggles one, and both make it the anchor. Shift selects
// from the anchor to the clicked line and leaves the anchor alone, so with the anchor at 10,
// Shift-clicks on 6 and then 14 give 6 to 10 and then 10 to 14.
void CTextCtrl::OnLeftDown(wxMouseEvent& event)
{
    if (!m_pController)
        return;
    const wxString name = GetName();
    // Comes before the selection changes, so the controller already knows which view they come
    // from.
    m_pController->OnTextCtrlSetFocus(name.wc_str());
    unsigned int line = 0;
    if (!HitLine(event.GetY(), line))
        return;
    VCM::CArray<unsigned int> lines;
    // A click below the last line clears the selection and puts the anchor back to the first line.
    if (line >= m_pController->GetNumberOfLines())
    {
        m_pController->SetSelection(lines);
        m_nAnchorLine = 0;
        return;
    }
    if (event.ShiftDown())
    {
        for (unsigned int l = std::min(line, m_nAnchorLine); l <= std::max(line, m_nAnchorLine);
             ++l)
            lines.Add(l);
        m_pController->SetSelection(lines);
    }
    else if (event.ControlDown())
    {
        if (m_pController->IsLineSelected(line, name.wc_str()))
            m_pController->RemoveSelectionLine(line);
        else
            m_pController->AddSelectionLine(line);
        m_nAnchorLine = line;
    }
    else
    {
        lines.Add(line);
        m_pController->SetSelection(lines);
        m_nAnchorLine = line;
    }
    SetFocus();
}

void CTextCtrl::OnRightDown(wxMouseEvent& event)
{
    if (!m_pController)
        return;
    const wxString name = GetName();
    m_pController->OnTextCtrlSetFocus(name.wc_str());
    SetFocus();
    unsigned int line = 0;
    if (!HitLine(event.GetY(), line) || line >= m_pController->GetNumberOfLines())
        return;
    // A right click inside the selection keeps it, so that the menu can act on several lines;
    // outside it, the clicked line replaces the selection.
    if (!m_pController->IsLineSelected(line, name.wc_str()))
    {
        VCM::CArray<unsigned int> one;
        one.Add(line);
        m_pController->SetSelection(one);
    }
    ShowMenu(line, false);
}

void CTextCtrl::ShowKeyboardMenu()
{
    if (!Ready())
        return;
    const unsigned int lines = m_pController->GetNumberOfLines();
    if (lines == 0)
        return;
    const wxString name = GetName();
    m_pController->OnTextCtrlSetFocus(name.wc_str());
    // The line the arrows move from when it is selected, else the first selected one; with
    // nothing selected, the top line in sight becomes the selection, as a click on it would.
    unsigned int line = 0;
    const unsigned int keyboard = m_pController->GetKeyboardLine();
    if (m_pController->GetSelLineCount() > 0)
        line = keyboard < lines && m_pController->IsLineSelected(keyboard, name.wc_str())
                   ? keyboard
                   : m_pController->GetSelLineFromIdx(0);
    else
    {
        // The first visible line may lie past a text that has become shorter, so it is limited to
        // the last one.
        line = std::min(m_nFirstLine, lines - 1);
        VCM::CArray<unsigned int> one;
        one.Add(line);
        m_pController->SetSelection(one);
    }
    // The first selected line has not been compared with the line count yet; a selection that
    // reaches past the text opens no menu.
    if (line >= lines)
        return;
    // A line out of sight is brought into view first; one in sight leaves the view where it is.
    if (line < m_nFirstLine || line >= m_nFirstLine + std::max(GetLineCount(), 1u))
        m_pController->EnsureLinesVisible(line, 1);
    ShowMenu(line, true);
}

void CTextCtrl::ShowMenu(unsigned int line, bool atLine)
{
    const wxString name = GetName();
    // The program's pop-up menu, shown by the main window so that its commands come back
    // here first.
    CCommonMenu menu(this, false, false, false);
    // The controller fills the menu and can refuse it by returning false, in which case nothing is
    // shown.
    if (!m_pController->PopulateContextMenu(menu, line, name.wc_str()))
        return;
    // From the keyboard the menu opens below the line at the view's left edge, held inside the
    // view when the line is its last one in sight.
    const int height = m_pController->GetFontHeight();
    const wxRect row(0, (static_cast<int>(line) - static_cast<int>(m_nFirstLine)) * height,
                     GetClientSize().GetWidth(), height);
    // Without a main window the view shows the menu itself.
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        if (atLine)
            frame->PopupMenuAt(menu, *this, row);
        else
            frame->PopupMenu(menu);
    }
    else if (atLine)
        PopupMenu(&menu,
                  CFrameBase::GetKeyboardMenuPlace(wxRect(wxPoint(0, 0), GetClientSize()), row));
    else
        PopupMenu(&menu);
}

// Selects the whole block around the line and then passes the double click on. Below the last line
// the block is empty, which clears the selection, and DoLeftDClick still receives that line index.
void CTextCtrl::OnLeftDClick(wxMouseEvent& event)
{
    if (!m_pController)
        return;
    const wxString name = GetName();
    m_pController->OnTextCtrlSetFocus(name.wc_str());
    unsigned int line = 0;
    if (!HitLine(event.GetY(), line))
        return;
    VCM::CArray<unsigned int> block;
    m_pController->GetBlockFromLine(line, name.wc_str(), block);
    m_pController->SetSelection(block);
    m_pController->DoLeftDClick(line, name.wc_str());
}

void CTextCtrl::OnMouseWheel(wxMouseEvent& event)
{
    if (m_pController)
        m_pController->DoMouseWheel(event.GetWheelRotation() > 0);
}

void CTextCtrl::OnMouseMoved(wxMouseEvent& event)
{
    unsigned int line = 0;
    if (m_pController && HitLine(event.GetY(), line) && line < m_pController->GetNumberOfLines())
        m_pController->OnMouseMoveOverLine(line);
}

void CTextCtrl::OnKeyDown(wxKeyEvent& event)
{
    if (!m_pController)
        return;
    // The Menu key and Shift+F10 open the pop-up menu a right click opens, for the line the
    // keyboard is on.
    const int key = event.GetKeyCode();
    // The modifiers have to match exactly, so Ctrl+Shift+F10 goes on to the controller as an
    // ordinary key.
    if (((key == WXK_MENU || key == WXK_WINDOWS_MENU) && !event.HasAnyModifiers()) ||
        (key == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT))
    {
        ShowKeyboardMenu();
        return;
    }
    m_pController->DoKeyDown(event);
}

void CTextCtrl::OnScroll(wxScrollWinEvent& event)
{
    if (m_pController)
        m_pController->DoScroll(event);
}

// Ignores events that repeat the last size. The controller hears of the change before the repaint,
// and only growth repaints, since shrinking uncovers nothing new. The stored size is updated last
// because the comparisons need the old one.
void CTextCtrl::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    if (size == m_oLastSize)
        return;
    if (m_pController)
        m_pController->OnTextCtrlResized();
    if (size.GetWidth() > m_oLastSize.GetWidth() || size.GetHeight() > m_oLastSize.GetHeight())
        Refresh(true);
    m_oLastSize = size;
}

// Looks for the next line that contains the text, starting beside startLine, wrapping at the ends
// and testing startLine itself last. With 5 lines and a start of 3, forward tries 4, 0, 1, 2, 3
// and backward 2, 1, 0, 4, 3. A match selects the line and brings it into view; a failure tells
// the user and leaves the selection unchanged.
bool CTextCtrl::Find(const wxString& text, bool forward, bool matchCase, unsigned int startLine)
{
    if (!m_pController)
        return false;
    const wxString name = GetName();
    const long lines = static_cast<long>(m_pController->GetNumberOfLines());
    // Without case matching both sides are turned to upper case; the wanted text is converted
    // once, outside the loop.
    const wxString wanted = matchCase ? text : text.Upper();
    auto matches = [&](long line)
    {
        wxString candidate =
            m_pController->GetLineText(static_cast<unsigned int>(line), name.wc_str());
        if (!matchCase)
            candidate.MakeUpper();
        return candidate.find(wanted) != wxString::npos;
    };
    // Signed positions: the backward walk wraps below 0; an empty text has nothing to test.
    long found = -1;
    if (lines > 0)
    {
        // The loop ends when it comes back to its start, so the start has to be an existing line;
        // one past the end would never be met again.
        const long start = std::min(static_cast<long>(startLine), lines - 1);
        long i = start;
        do
        {
            i = forward ? (i + 1 >= lines ? 0 : i + 1) : (i - 1 < 0 ? lines - 1 : i - 1);
            if (matches(i))
            {
                found = i;
                break;
            }
        } while (i != start);
    }
    if (found < 0)
    {
        VCM::CString message;
        message.Format(L"Cannot find the string '%s'.", text.wc_str());
        wxGetApp().DisplayMessage(message, wxCENTRE | wxOK | wxICON_EXCLAMATION, this, L"", L"");
        return false;
    }
    VCM::CArray<unsigned int> one;
    one.Add(static_cast<unsigned int>(found));
    m_pController->SetSelection(one);
    m_pController->EnsureLinesVisible(static_cast<unsigned int>(found), 1);
    return true;
}

// ---- the summary strip ----

CSummaryCtrl::CSummaryCtrl(wxWindow* parent, CTextCtrlParent* controller)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(10, -1), wxBORDER_NONE, wxPanelNameStr),
      m_pController(controller)
{
    // The controller is used without a null test here and when painting, so the strip needs one
    // for its whole life.
    SetBackgroundColour(controller->GetBackgroundColour());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &CSummaryCtrl::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CSummaryCtrl::OnEraseBackground, this);
    Bind(wxEVT_PAINT, &CSummaryCtrl::OnPaintEvent, this);
    Bind(wxEVT_LEFT_DOWN, &CSummaryCtrl::OnLeftDown, this);
}

void CSummaryCtrl::OnPaint(wxPaintEvent&)
{
    DoPaint();
}

void CSummaryCtrl::DoPaint()
{
    // A wxPaintDC may only be created while a paint event is handled, so this must not be called
    // from elsewhere.
    wxPaintDC dc(this);
    PaintTo(dc, GetSize());
}

void CSummaryCtrl::PaintTo(wxDC& dc, const wxSize& size)
{
    const unsigned int lines = m_pController->GetNumberOfLines();
    const int height = size.GetHeight();
    // Two pixels go to the frame; the test keeps the unsigned height from wrapping on a strip
    // smaller than that.
    const unsigned int avail = height > 2 ? static_cast<unsigned int>(height - 2) : 0;
    unsigned int drawn = 1;
    long pending = -1;
    dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, size.GetWidth(), height);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (unsigned int i = 0; i < lines; ++i)
    {
        // The product needs 64 bits: 5000000 lines on 1000 pixels already exceed 32. Without lines
        // the loop does not run, so there is no division by zero.
        const unsigned int bottom =
            static_cast<unsigned int>((static_cast<unsigned long long>(i) + 1) * avail / lines + 1);
        if (m_pController->IsBottomOfBlock(i, L"", true, nullptr))
            pending = static_cast<long>(i);
        // A block that ended without reaching a new pixel stays pending until a later line does,
        // unless another block ends first and replaces it.
        if (bottom > drawn && pending >= 0)
        {
            m_pController->SetGDIColors(dc, static_cast<int>(pending), L"");
            dc.DrawRectangle(1, static_cast<int>(drawn), size.GetWidth() - 2,
                             static_cast<int>(bottom - drawn));
            drawn = bottom;
            pending = -1;
        }
    }
}

bool CSummaryCtrl::LineAt(int y, int height, unsigned int& line) const
{
    const unsigned int lines = m_pController->GetNumberOfLines();
    if (lines == 0 || height < 2)
        return false;
    const double target =
        static_cast<double>(lines) * ((static_cast<double>(y) * 100.0) / (height - 1)) / 100.0;
    long value = static_cast<long>(target);
    // The bottom row would be one past the last line.
    value = std::clamp(value, 0L, static_cast<long>(lines) - 1);
    line = static_cast<unsigned int>(value);
    return true;
}

void CSummaryCtrl::OnLeftDown(wxMouseEvent& event)
{
    unsigned int line = 0;
    if (LineAt(event.GetY(), GetSize().GetHeight(), line))
        m_pController->GotoLine(line);
}

void CSummaryCtrl::OnSize(wxSizeEvent& event)
{
    // The bars scale with the height, so a new size makes the whole picture stale and not just the
    // uncovered part.
    Refresh(true);
    event.Skip();
}

} // namespace TARNIX::VWX
