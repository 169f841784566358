/*
 * Paints annotated lines in colours chosen by the current interpreter and carries out the view's
 * commands. Populate takes the data, measures the text and builds the interpreter; the overrides
 * then supply text, colours and block edges on request. A line leads to its change through
 * LineChangeIndex, and the change to a chunk that indexes m_aBrushes, so UpdateInterpreter
 * rebuilds interpreter and palette together. The scroll bar positions are shared state:
 * EnsureLinesVisible sets them and UpdateTextCtrls moves the text to match. AppendToolbarTools has
 * to run before Populate for the stored view to be used from the start.
 */
#include "vwagui/VWAAnnotateWnd.h"

#include "vcm/VCMUtils.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateChangeset.h"
#include "vwagui/VWAAnnotateDialogs.h"
#include "vwagui/VWADataInterpreter.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"

#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/fdrepdlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include <algorithm>

namespace TARNIX::VWA
{

namespace
{

const wchar_t* const PSZ_SETTINGS = L"Annotations Frame";
const wchar_t* const PSZ_VIEW_KEY = L"View";
const long DEFAULT_VIEW = 3; // "Recent Changes"

} // namespace

// The menu entry matches every command id, so OnCommand must skip those it does not handle; update
// events arrive only for ids 20000 to 20393.
wxBEGIN_EVENT_TABLE(CAnnotateWnd, wxPanel) EVT_SIZE(CAnnotateWnd::OnSize)
    EVT_SCROLLWIN(CAnnotateWnd::OnScroll) EVT_MENU(wxID_ANY, CAnnotateWnd::OnCommand)
        EVT_UPDATE_UI_RANGE(20000, 20393, CAnnotateWnd::OnUpdateUI)
            EVT_FIND(wxID_ANY, CAnnotateWnd::OnFindEvt)
                EVT_FIND_NEXT(wxID_ANY, CAnnotateWnd::OnFindEvt) wxEND_EVENT_TABLE()

    // The keys of the view and their commands.
    struct TKey
{
    int m_nFlags;
    int m_nKey;
    int m_nCommand;
};
// Both the accelerator table and DoKeyDown read this list, so a key means the same whichever of
// them receives it.
const TKey KEYS[] = {
    {wxACCEL_SHIFT, WXK_F7, ANNOTATE_CMD_PREVIOUS_BLOCK},
    {wxACCEL_NORMAL, WXK_F7, ANNOTATE_CMD_NEXT_BLOCK},
    {wxACCEL_CTRL, 'C', ANNOTATE_CMD_COPY},
    {wxACCEL_CTRL, 'F', ANNOTATE_CMD_FIND},
    {wxACCEL_NORMAL, WXK_F3, ANNOTATE_CMD_FIND_NEXT},
    {wxACCEL_SHIFT, WXK_F3, ANNOTATE_CMD_FIND_PREVIOUS},
    {wxACCEL_CTRL, 'G', ANNOTATE_CMD_GOTO_LINE},
};
// Must equal the number of entries in KEYS. The constructor counts with it, while DoKeyDown walks
// the array itself, so a new entry without a new count would miss the accelerator table.
const int KEY_COUNT = 7;

CAnnotateWnd::CAnnotateWnd(wxWindow* parent, VWX::CPerspectivePtr perspective)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxVSCROLL | wxHSCROLL | wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_oPerspective(perspective), m_oTextColour(*wxBLACK),
      m_oBlankBrush(wxColour(255, 255, 255), wxBRUSHSTYLE_SOLID)
{
    wxAcceleratorEntry entries[KEY_COUNT];
    for (int i = 0; i < KEY_COUNT; ++i)
        entries[i].Set(KEYS[i].m_nFlags, KEYS[i].m_nKey, KEYS[i].m_nCommand);
    SetAcceleratorTable(wxAcceleratorTable(KEY_COUNT, entries));

    m_pTextCtrl = new VWX::CTextCtrl(this, this, L"DiffWndRight");
    m_pSummary = new VWX::CSummaryCtrl(this, this);
    m_pSizer = new wxBoxSizer(wxHORIZONTAL);
    m_pSizer->Add(m_pTextCtrl, 1, wxEXPAND | wxALL, 5);
    // The strip starts out both shown and in the sizer; LayoutCtrls relies on these two states
    // changing together.
    m_pSizer->Add(m_pSummary, 0, wxEXPAND | wxTOP | wxBOTTOM, 22);
    SetSizer(m_pSizer);
    SetSelectedBorder(true);
}

// Child windows are destroyed by the base class destructor, when members such as the data and the
// interpreter are already gone.
CAnnotateWnd::~CAnnotateWnd()
{
    // The dialogs are children of this window and go with it; they must not call back.
    if (m_pChangesetDlg)
        m_pChangesetDlg->Detach();
    if (m_pLegendDlg)
        m_pLegendDlg->Detach();
}

void CAnnotateWnd::Populate(CFileData* data, VWX::CReposNodeFactory* factory)
{
    m_pData.reset(data);
    m_pFactory = factory;
    // Selected line numbers refer to the previous text, so they are dropped when the data changes.
    SetSelection(VCM::CArray<unsigned int>());
    m_oFont = wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    GetSelectedFontColour() = m_oTextColour;
    GetSelectedBorderColour() = m_oTextColour;
    // Has to follow the assignment of the data, because the scroll widths are measured from its
    // lines.
    OnFontSizeChanged();
    UpdateInterpreter();
    SetInitialised(true);
}

void CAnnotateWnd::AppendToolbarTools(wxToolBar* toolbar, bool bigIcons)
{
    if (!toolbar)
        return;
    const bool small = !bigIcons;
    toolbar->SetToolBitmapSize(bigIcons ? wxSize(24, 24) : wxSize(16, 16));
    struct TTool
    {
        int m_nID;
        int m_nImage;
        const wchar_t* m_pLabel;
        const wchar_t* m_pHelp;
    };
    const TTool find[] = {
        {ANNOTATE_CMD_FIND, 6, L"Find... (Ctrl+F)", L"Launch the Find dialog"},
        {ANNOTATE_CMD_FIND_NEXT, 7, L"Find Next (F3)",
         L"Find the next occurance of the specified text"},
        {ANNOTATE_CMD_FIND_PREVIOUS, 33, L"Find Previous(Shift+F3)",
         L"Find the previous occurance of the specified text"},
    };
    for (const TTool& tool : find)
        VWX::CPerspective::AddTBTool(toolbar, tool.m_nID, small,
                                     static_cast<VWX::ETBImageId>(tool.m_nImage), tool.m_pLabel,
                                     tool.m_pHelp);
    toolbar->AddSeparator();
    VWX::CPerspective::AddTBTool(toolbar, ANNOTATE_CMD_LARGER, small,
                                 static_cast<VWX::ETBImageId>(9), L"Increase text size",
                                 L"Increases the text size");
    VWX::CPerspective::AddTBTool(toolbar, ANNOTATE_CMD_SMALLER, small,
                                 static_cast<VWX::ETBImageId>(3), L"Decrease text size",
                                 L"Decreases the text size");
    const int side = bigIcons ? 24 : 16;
    const auto lineNumbers = static_cast<VWX::ETBImageId>(22);
    VWX::CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    wxBitmap normal = frame ? (small ? frame->GetToolbarBitmap(lineNumbers)
                                     : frame->GetBigToolbarBitmap(lineNumbers))
                            : wxBitmap();
    wxBitmap disabled = frame ? (small ? frame->GetToolbarDisabledBitmap(lineNumbers)
                                       : frame->GetBigToolbarDisabledBitmap(lineNumbers))
                              : wxBitmap();
    if (!normal.IsOk())
    {
        // A fully masked square stands in when no bitmap is available, so the check tool still has
        // a valid image of the right size.
        wxImage blank(side, side);
        blank.SetRGB(wxRect(0, 0, side, side), 255, 255, 255);
        blank.SetMaskColour(255, 255, 255);
        normal = wxBitmap(blank);
    }
    if (!disabled.IsOk())
        disabled = normal;
    toolbar->AddCheckTool(ANNOTATE_CMD_LINE_NUMBERS, L"", normal, disabled,
                          L"Show/Hide line numbers",
                          L"Toggles whether the numbers for each line should be displayed down "
                          L"the left margin");
    toolbar->AddSeparator();
    VWX::CPerspective::AddTBTool(toolbar, ANNOTATE_CMD_DETAILS, small,
                                 static_cast<VWX::ETBImageId>(38),
                                 L"Show/Hide Changeset Information",
                                 L"Toggles whether to show the changeset information or not ");
    toolbar->AddSeparator();
    VWX::CPerspective::AddTBTool(toolbar, ANNOTATE_CMD_LEGEND, small,
                                 static_cast<VWX::ETBImageId>(39), L"Show/Hide the Legend",
                                 L"Toggles whether to show the legend or not ");
    toolbar->AddSeparator();
    toolbar->AddControl(new wxStaticText(toolbar, wxID_ANY, L" Showing  "));
    // The order is a contract: the index is what UpdateInterpreter switches on and what StoreView
    // writes to the settings.
    const wxString views[] = {L"Changes by Time", L"Changes by User", L"Changes by Stream",
                              L"Recent Changes"};
    m_pViewSelector = new wxChoice(toolbar, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, views);
    long view = VWX::CDlgConfig(PSZ_SETTINGS, 0, 0).Read(PSZ_VIEW_KEY, DEFAULT_VIEW);
    // A stored value outside the four entries, such as 7, falls back to 3 and so never reaches
    // SetSelection.
    if (view < 0 || view > 3)
        view = DEFAULT_VIEW;
    m_pViewSelector->SetSelection(static_cast<int>(view));
    toolbar->AddControl(m_pViewSelector);
}

void CAnnotateWnd::UpdateInterpreter()
{
    // Until the tool bar has been filled there is no selector, and the default view is used.
    const int view = m_pViewSelector ? m_pViewSelector->GetSelection() : DEFAULT_VIEW;
    switch (view)
    {
    case 1:
        m_pInterpreter = std::make_unique<CUserDataInterpreter>();
        break;
    case 2:
        m_pInterpreter = std::make_unique<CStreamDataInterpreter>();
        break;
    case 3:
        m_pInterpreter = std::make_unique<CChangeDataInterpreter>();
        break;
    // Takes index 0, and also the -1 that wxChoice reports when nothing is selected.
    default:
        m_pInterpreter = std::make_unique<CTimeDataInterpreter>();
        break;
    }
    // Brushes of the old view must go first, since chunk numbers of the new interpreter index this
    // array from zero.
    m_aBrushes.RemoveAll();
    if (m_pData)
        m_pInterpreter->Initialise(*m_pData, GetMaxNoChunks());
    m_pInterpreter->InitialiseBrushes(m_aBrushes, GetMaxNoChunks());
    AdjustScrollbars();
    m_pSummary->Refresh();
    LayoutCtrls();
    // Comes after AdjustScrollbars because it copies the scroll bar positions into the text view.
    UpdateTextCtrls();
    m_pTextCtrl->Refresh();
    // An existing legend describes the old chunks until its labels are set again.
    if (m_pLegendDlg)
        m_pLegendDlg->SetLabels();
}

// Turns a line number into an index in the change list. A negative result means the line has no
// change; that covers missing data, a line past the end and an index beyond the list. Callers can
// therefore pass line numbers unchecked.
int CAnnotateWnd::LineChangeIndex(unsigned line) const
{
    if (!m_pData || line >= static_cast<unsigned>(m_pData->GetLines().GetCount()))
        return -1;
    const int change = m_pData->GetLines()[static_cast<int>(line)].m_nChange;
    return change < m_pData->GetChanges().GetCount() ? change : -1;
}

// The pointer refers into the data's own change list, so it must not be kept across a Populate
// call, which replaces the data.
const TChange* CAnnotateWnd::LineChange(unsigned line) const
{
    const int change = LineChangeIndex(line);
    return change >= 0 ? &m_pData->GetChanges()[change] : nullptr;
}

unsigned int CAnnotateWnd::GetNumberOfLines() const
{
    return m_pData ? static_cast<unsigned>(m_pData->GetLines().GetCount()) : 0;
}

VCM::CString CAnnotateWnd::GetLineText(unsigned int line, const wchar_t*)
{
    if (line >= GetNumberOfLines())
        return VCM::CString();
    return m_pData->GetLines()[static_cast<int>(line)].m_strText;
}

void CAnnotateWnd::GetLineInfo(unsigned int line, const wchar_t* name, int& number,
                               VCM::CString& text)
{
    text = GetLineText(line, name);
    number = static_cast<int>(line) + 1;
}

wxColour CAnnotateWnd::GetBackgroundColour() const
{
    return wxPanel::GetBackgroundColour();
}

void CAnnotateWnd::EnsureLinesVisible(unsigned int line, unsigned int count)
{
    // Whole lines that fit the text view: 600 pixels at a font height of 15 give 40. A height of
    // zero, before any font is measured, counts as no visible lines and avoids a division by zero.
    const int height =
        GetFontHeight() > 0 ? m_pTextCtrl->GetClientSize().GetHeight() / GetFontHeight() : 0;
    SetScrollPos(wxVERTICAL,
                 static_cast<int>(TopLineFor(
                     line, count, static_cast<unsigned>(std::max(height, 0)), GetNumberOfLines())),
                 true);
    UpdateTextCtrls();
}

// Works on plain numbers without touching a window. A range smaller than the view is centred; a
// range that fills or exceeds it starts near the top instead.
unsigned CAnnotateWnd::TopLineFor(unsigned first, unsigned count, unsigned visible, unsigned lines)
{
    const unsigned shown = std::min(visible, lines);
    if (count < shown)
    {
        // With first 100, count 4, 20 visible and 200 lines, the top is 100 + 2 - 10 = 92. Signed
        // 64-bit arithmetic lets a range near the start go negative, as 3 + 0 - 10 = -7 does for
        // one line at 3, and be raised to 0 rather than wrap round.
        const long long top = static_cast<long long>(first) + count / 2 - shown / 2;
        return top > 0 ? static_cast<unsigned>(top) : 0;
    }
    return first > 0 ? first - 1 : 0;
}

void CAnnotateWnd::SetGDIColors(wxDC& dc, int line, const wchar_t*)
{
    const TChange* change = line >= 0 ? LineChange(static_cast<unsigned>(line)) : nullptr;
    int chunk = -1;
    if (change && m_pInterpreter)
        chunk = m_pInterpreter->GetChunkIndex(m_pData->GetLines()[line], *change);
    // The chunk is checked against the palette actually built, so a line with no change, no chunk
    // or no matching brush is painted with the blank brush.
    if (chunk >= 0 && chunk < m_aBrushes.GetCount())
        dc.SetBrush(m_aBrushes[chunk]);
    else
        dc.SetBrush(m_oBlankBrush);
    dc.SetFont(m_oFont);
    dc.SetTextForeground(m_oTextColour);
}

bool CAnnotateWnd::IsTopOfBlock(unsigned int line, const wchar_t*, bool, bool* drawSeparator)
{
    if (drawSeparator)
        *drawSeparator = false;
    return line == 0 || LineChangeIndex(line) != LineChangeIndex(line - 1);
}

bool CAnnotateWnd::IsBottomOfBlock(unsigned int line, const wchar_t*, bool, bool* drawSeparator)
{
    if (drawSeparator)
        *drawSeparator = false;
    // The last line always ends a block, and testing for it first means line + 1 is compared only
    // when it exists.
    return line + 1 >= GetNumberOfLines() || LineChangeIndex(line) != LineChangeIndex(line + 1);
}

// Recomputes everything that depends on the font: line height, widest line and width of the number
// column. It measures each line of text, so it belongs with font or data changes and not with
// painting. The scroll bars are adjusted last because they depend on these values.
void CAnnotateWnd::OnFontSizeChanged()
{
    m_oFont.SetPointSize(GetFontSize());
    wxClientDC dc(this);
    dc.SetFont(m_oFont);
    SetFontHeight(dc.GetCharHeight());
    // The widest line is measured once per font, not per paint.
    int widest = 0;
    const unsigned lines = GetNumberOfLines();
    for (unsigned i = 0; i < lines; ++i)
    {
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(GetLineText(i, nullptr), &width, &height);
        widest = std::max(widest, static_cast<int>(width));
    }
    SetMaxLineWidth(widest + 50);
    wxCoord width = 0, height = 0;
    // The line count is the highest number shown, so its width serves the whole column; for 1200
    // lines the text measured is "1200".
    dc.GetTextExtent(wxString::Format(L"%d", static_cast<int>(lines)), &width, &height);
    SetMaxLineNoWidth(static_cast<int>(width) + 10);
    AdjustScrollbars();
    if (m_pTextCtrl)
        m_pTextCtrl->Refresh();
}

void CAnnotateWnd::GetMaxTextCtrlSize(int& height, int& width)
{
    const wxSize size = m_pTextCtrl->GetClientSize();
    height = size.GetHeight();
    width = size.GetWidth();
}

void CAnnotateWnd::OnSelectionChanged()
{
    UpdateChangesetDlg();
}

bool CAnnotateWnd::PopulateContextMenu(wxMenu& menu, unsigned int, const wchar_t*)
{
    menu.Append(ANNOTATE_CMD_DETAILS, L"Show Changeset Details",
                L"Display changeset information for this change");
    menu.Append(ANNOTATE_CMD_LAUNCH_CHANGESET, L"Launch Changeset Dialog",
                L"Launch the changeset dialog associated with this change");
    return true;
}

void CAnnotateWnd::UpdateTextCtrls()
{
    // Scroll positions are clamped at zero before the cast, since a negative one would become a
    // huge unsigned line number.
    m_nFirstLine = static_cast<unsigned>(std::max(GetScrollPos(wxVERTICAL), 0));
    m_pTextCtrl->ScrollToPosition(m_nFirstLine,
                                  static_cast<unsigned>(std::max(GetScrollPos(wxHORIZONTAL), 0)));
}

VCM::CString CAnnotateWnd::GetToolTipText(unsigned line) const
{
    const TChange* change = LineChange(line);
    if (!change)
        return VCM::CString();
    // Server texts are arguments of the format, never the format itself.
    VCM::CString text;
    text.Format(L"Change: %s : Client: %s : Date: %s\n%s", VCM::CString(change->m_strName),
                VCM::CString(change->m_strClient), change->m_oTime.Format(wxDateTime::Local),
                VCM::GetBriefDescription(VCM::CString(change->m_strDescription), false));
    return text;
}

void CAnnotateWnd::OnMouseMoveOverLine(unsigned int line)
{
    const VCM::CString text = GetToolTipText(line);
    if (!text.empty())
        m_pTextCtrl->SetToolTipLabel(text);
}

void CAnnotateWnd::UpdateChangesetDlg()
{
    if (!m_pChangesetDlg)
        return;
    // Details are shown only when every selected line has an equal change. The comparison is by
    // value and stops at the first line that differs or has no change; an empty selection also
    // clears the labels.
    const int count = GetSelLineCount();
    const TChange* first = count > 0 ? LineChange(GetSelLineFromIdx(0)) : nullptr;
    bool same = first != nullptr;
    for (int i = 1; i < count && same; ++i)
    {
        const TChange* other = LineChange(GetSelLineFromIdx(i));
        same = other && *other == *first;
    }
    if (same)
        m_pChangesetDlg->SetLabels(*first);
    else
        m_pChangesetDlg->ResetLabels();
}

void CAnnotateWnd::OnClose()
{
    if (m_pChangesetDlg)
        m_pChangesetDlg->Close();
    if (m_pLegendDlg)
        m_pLegendDlg->Close();
    // The position is read from the selector itself, so the tool bar that holds it must still
    // exist when the view closes.
    StoreView();
}

void CAnnotateWnd::StoreView()
{
    if (m_pViewSelector)
        VWX::CDlgConfig(PSZ_SETTINGS, 0, 0)
            .Write(PSZ_VIEW_KEY, static_cast<long>(m_pViewSelector->GetSelection()));
}

bool CAnnotateWnd::Find(const wxString& text, bool down, bool matchCase)
{
    const unsigned start = GetSelLineCount() > 0 ? GetSelLineFromIdx(GetSelLineCount() - 1) : 0;
    return m_pTextCtrl->Find(text, down, matchCase, start);
}

void CAnnotateWnd::SelectBlock(bool next)
{
    const unsigned lines = GetNumberOfLines();
    if (lines == 0)
        return;
    unsigned line = GetSelLineCount() > 0 ? GetSelLineFromIdx(next ? GetSelLineCount() - 1 : 0)
                                          : (next ? 0 : lines);
    const bool none = GetSelLineCount() == 0;
    // The block after (before) the selection: the next (previous) run of one change.
    if (next)
    {
        if (!none)
        {
            // A selection may cover only part of a block, so the walk first reaches the block's
            // end; otherwise next could pick the same block again.
            while (line + 1 < lines && !IsBottomOfBlock(line, nullptr, false, nullptr))
                ++line;
            // The selection already lies in the last block, so it stays as it is.
            if (line + 1 >= lines)
                return;
            ++line;
        }
    }
    else
    {
        if (line == 0)
            return;
        // Skipped without a selection, because line is then one past the end and does not name a
        // real line.
        if (!none)
            while (line > 0 && !IsTopOfBlock(line, nullptr, false, nullptr))
                --line;
        if (line == 0)
            return;
        --line;
    }
    VCM::CArray<unsigned int> block;
    // The name is the one given to the text view in the constructor.
    GetBlockFromLine(line, L"DiffWndRight", block);
    if (block.GetCount() == 0)
        return;
    SetSelection(block);
    EnsureLinesVisible(block[0], static_cast<unsigned>(block.GetCount()));
    m_pTextCtrl->Refresh();
    m_pSummary->Refresh();
}

// Shows the summary strip only while there is a scroll bar. Visibility and sizer membership change
// together, and each branch tests the current state first, so repeated calls neither add the strip
// twice nor detach it twice.
void CAnnotateWnd::LayoutCtrls()
{
    int width = 0;
    const bool visible = IsScrollBarVisible(width);
    if (visible && !m_pSummary->IsShown())
    {
        m_pSummary->Show();
        m_pSizer->Add(m_pSummary, 0, wxEXPAND | wxTOP | wxBOTTOM, 22);
    }
    else if (!visible && m_pSummary->IsShown())
    {
        m_pSummary->Hide();
        m_pSizer->Detach(m_pSummary);
    }
}

void CAnnotateWnd::DoKeyDown(wxKeyEvent& event)
{
    int flags = wxACCEL_NORMAL;
    if (event.ControlDown())
        flags |= wxACCEL_CTRL;
    if (event.ShiftDown())
        flags |= wxACCEL_SHIFT;
    if (event.AltDown())
        flags |= wxACCEL_ALT;
    int key = event.GetKeyCode();
    // The table holds capital letters, so a lower-case code is raised: 'f' (102) becomes 'F' (70).
    if (key >= 'a' && key <= 'z')
        key -= 'a' - 'A';
    for (const TKey& entry : KEYS)
    {
        // Modifiers must match exactly, so Ctrl+Shift+F does not trigger the Ctrl+F entry.
        if (entry.m_nFlags == flags && entry.m_nKey == key)
        {
            // Sent as a menu event, so keys, menus and tools all end up in OnCommand.
            wxCommandEvent command(wxEVT_MENU, entry.m_nCommand);
            command.SetEventObject(this);
            GetEventHandler()->ProcessEvent(command);
            return;
        }
    }
    VWX::CTextCtrlParent::DoKeyDown(event);
}

void CAnnotateWnd::OnSize(wxSizeEvent& event)
{
    if (event.GetSize() == m_oLastSize)
        return;
    // Stored before the layout work, so an event of the same size raised during that work returns
    // at once instead of starting it again.
    m_oLastSize = event.GetSize();
    AdjustScrollbars();
    LayoutCtrls();
    Layout();
    event.Skip();
}

void CAnnotateWnd::OnScroll(wxScrollWinEvent& event)
{
    DoScroll(event);
}

void CAnnotateWnd::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    case ANNOTATE_CMD_LINE_NUMBERS:
        SetShowLineNos(event.IsChecked());
        m_pTextCtrl->Refresh();
        break;
    case ANNOTATE_CMD_FIND:
        DoFind();
        break;
    case ANNOTATE_CMD_FIND_NEXT:
        DoFindNext();
        break;
    case ANNOTATE_CMD_FIND_PREVIOUS:
        DoFindPrevious();
        break;
    case ANNOTATE_CMD_COPY:
        DoCopy();
        break;
    case ANNOTATE_CMD_SMALLER:
        DoDecreaseFontSize();
        break;
    case ANNOTATE_CMD_LARGER:
        DoIncreaseFontSize();
        break;
    case ANNOTATE_CMD_GOTO_LINE:
        DoGotoLine();
        break;
    case ANNOTATE_CMD_PREVIOUS_BLOCK:
        SelectBlock(false);
        break;
    case ANNOTATE_CMD_NEXT_BLOCK:
        SelectBlock(true);
        break;
    case ANNOTATE_CMD_LAUNCH_CHANGESET:
        if (GetSelLineCount() > 0)
        {
            // A selected line without a change launches nothing. Only the first selected line
            // decides which changeset is meant.
            if (const TChange* change = LineChange(GetSelLineFromIdx(0)))
                LaunchChangesetDlg(m_pFactory, change->m_nNumber, this);
        }
        break;
    case ANNOTATE_CMD_DETAILS:
        if (!m_pChangesetDlg)
        {
            m_pChangesetDlg = CChangesetDlg::Create(this);
            // Creation can yield null; the command then ends without showing anything.
            if (!m_pChangesetDlg)
                break;
            UpdateChangesetDlg();
        }
        // The same command shows and hides. A hidden dialog is kept and used again until
        // OnChangesetDlgDeleted clears the pointer.
        m_pChangesetDlg->Show(!m_pChangesetDlg->IsShown());
        break;
    case ANNOTATE_CMD_LEGEND:
        if (!m_pLegendDlg)
            m_pLegendDlg = new CLegendDlg(this);
        m_pLegendDlg->Show(!m_pLegendDlg->IsShown());
        break;
    default:
        // Skipping lets commands of other owners travel on to the parent windows.
        event.Skip();
        break;
    }
}

void CAnnotateWnd::OnUpdateUI(wxUpdateUIEvent& event)
{
    // Only the view's own commands are answered; the others go on to whoever handles them.
    switch (event.GetId())
    {
    case ANNOTATE_CMD_FIND_NEXT:
        event.Enable(CanFindNext());
        break;
    case ANNOTATE_CMD_FIND_PREVIOUS:
        event.Enable(CanFindPrevious());
        break;
    case ANNOTATE_CMD_SMALLER:
        event.Enable(CanDecreaseFontSize());
        break;
    case ANNOTATE_CMD_LARGER:
        event.Enable(CanIncreaseFontSize());
        break;
    case ANNOTATE_CMD_LAUNCH_CHANGESET:
        // Needs a factory as well as a selection, since the factory is passed on to
        // LaunchChangesetDlg.
        event.Enable(m_pFactory && GetSelLineCount() > 0);
        break;
    // The common menu's new and open commands mean nothing here.
    case VWX::CMENU_NEW:
    case VWX::CMENU_OPEN:
    case VWX::CMENU_OPEN_NEW_TAB:
    case VWX::CMENU_OPEN_NEW_WINDOW:
        event.Enable(false);
        break;
    case ANNOTATE_CMD_COPY:
    case ANNOTATE_CMD_DETAILS:
    case ANNOTATE_CMD_LEGEND:
    case ANNOTATE_CMD_FIND:
    case ANNOTATE_CMD_LINE_NUMBERS:
    case ANNOTATE_CMD_PREVIOUS_BLOCK:
    case ANNOTATE_CMD_NEXT_BLOCK:
    case ANNOTATE_CMD_GOTO_LINE:
        event.Enable(true);
        break;
    default:
        event.Skip();
        break;
    }
}

void CAnnotateWnd::OnFindEvt(wxFindDialogEvent& event)
{
    // The dialog's flags are a bit set: without wxFR_DOWN the search runs upwards, and without
    // wxFR_MATCHCASE it ignores case.
    Find(event.GetFindString(), (event.GetFlags() & wxFR_DOWN) != 0,
         (event.GetFlags() & wxFR_MATCHCASE) != 0);
}

} // namespace TARNIX::VWA
