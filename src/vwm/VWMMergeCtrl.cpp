/*
 * Shows two versions of a file side by side above an editable merged result and keeps the three
 * panes, the status bar and the saved file in step. Populate stores the merge data, and
 * GenerateDiffs turns its chunks into the table of row pairs in m_oDiffData and fills the merged
 * pane. Scrolling, navigation and selection work on row indexes of that table; a choice of side
 * maps the selected row back to a chunk and hands it to the merged pane. The constructor makes the
 * panes, the first Show sizes them, and a missing m_pData makes the steps that need it do nothing.
 */
#include "vwm/VWMMergeCtrl.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/fdrepdlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include <algorithm>
#include <vector>

namespace TARNIX::VWM
{

using VCM::TMergeChunk;
using VWX::TLineStatus;

namespace
{

// Tells the panes apart by window name. Whatever is not the right pane's name, null included,
// counts as the left pane, so callers need no test of their own.
bool IsRight(const wchar_t* pane)
{
    return pane != nullptr && wxString(pane) == VWX::DIFF_WND_RIGHT;
}

// A change for the navigation: neither matching nor a change of file 2 alone.
bool IsChange(TLineStatus status)
{
    return status != VWX::LINE_STATUS_MATCHING && status != VWX::LINE_STATUS_NEUTRAL;
}

wxColour ToColour(const VRO::CColour& colour)
{
    return wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue);
}

} // namespace

VCM::CString CMergeHeaders::GetTitle() const
{
    VCM::CString title;
    title.Format(L"Tarnix Merge - [%s]", m_strTitle);
    return title;
}

CMergeCtrl::CMergeCtrl(wxWindow* parent, VWX::CDiffStatusbar* statusBar)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxVSCROLL | wxHSCROLL | wxNO_BORDER | wxTAB_TRAVERSAL),
      m_pParent(parent), m_pStatusBar(statusBar)
{
    // The address of the first entry is taken below, so GetAcceleratorEntries must return at least
    // one entry.
    const wxVector<wxAcceleratorEntry> entries = GetAcceleratorEntries();
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), &entries[0]));
    CreateControls();
    // SetSizer, called at the end of CreateControls, switches automatic layout on. This line
    // therefore has to follow it: layout then runs where OnSize, Initialize and LayoutControls ask
    // for it, in step with the sashes and scroll bars.
    SetAutoLayout(false);

    Bind(wxEVT_SIZE, &CMergeCtrl::OnSize, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CMergeCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CMergeCtrl::OnScroll, this);
    // The bindings cover ranges of ids and so depend on the order in which the ids are declared. A
    // new command placed outside these ranges reaches neither OnCommand nor OnUpdate until a
    // binding is added for it.
    Bind(wxEVT_MENU, &CMergeCtrl::OnCommand, this, CMD_COPY, CMD_COPY);
    Bind(wxEVT_MENU, &CMergeCtrl::OnCommand, this, CMD_FIND, CMD_OPTIONS);
    Bind(wxEVT_MENU, &CMergeCtrl::OnCommand, this, CMD_SELECT_BASE, CMD_REDO);
    Bind(wxEVT_MENU, &CMergeCtrl::OnCommand, this, CMD_VIEW_ORIGINAL, CMD_VIEW_ORIGINAL);
    Bind(wxEVT_BUTTON, &CMergeCtrl::OnCommand, this, CMD_ACCEPT_FILE_1, CMD_ACCEPT_FILE_2);
    Bind(wxEVT_UPDATE_UI, &CMergeCtrl::OnUpdate, this, CMD_COPY, CMD_COPY);
    Bind(wxEVT_UPDATE_UI, &CMergeCtrl::OnUpdate, this, CMD_FIND, CMD_OPTIONS);
    Bind(wxEVT_UPDATE_UI, &CMergeCtrl::OnUpdate, this, CMD_SELECT_BASE, CMD_VIEW_ORIGINAL);
    Bind(wxEVT_FIND, &CMergeCtrl::OnFindEvt, this);
    Bind(wxEVT_FIND_NEXT, &CMergeCtrl::OnFindEvt, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMergeCtrl::OnCloseEvt, this);
}

CMergeCtrl::~CMergeCtrl() = default;

// Nests the windows: the outer splitter holds the inner one above and the merged pane below, and
// the inner one holds the two side panels. Each text pane sits in a panel with its own vertical
// sizer, so that LayoutControls can later put a header above the text. m_pMainSizer is set last,
// and LayoutControls does nothing before that.
void CMergeCtrl::CreateControls()
{
    m_pOuter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_LIVE_UPDATE | wxCLIP_CHILDREN, L"splitter");
    m_pInner = new wxSplitterWindow(m_pOuter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_LIVE_UPDATE | wxCLIP_CHILDREN, L"splitter");
    m_pLeftPanel = new wxPanel(m_pInner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxNO_BORDER | wxTAB_TRAVERSAL);
    m_pRightPanel = new wxPanel(m_pInner, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxNO_BORDER | wxTAB_TRAVERSAL);
    m_pLeftSizer = new wxBoxSizer(wxVERTICAL);
    m_pRightSizer = new wxBoxSizer(wxVERTICAL);
    m_pLeft = new VWX::CTextCtrl(m_pLeftPanel, this, VWX::DIFF_WND_LEFT);
    m_pRight = new VWX::CTextCtrl(m_pRightPanel, this, VWX::DIFF_WND_RIGHT);
    m_pMerged = new CMergeTextCtrl(m_pOuter, this);
    m_pLeftSizer->Add(m_pLeft, 1, wxEXPAND);
    m_pRightSizer->Add(m_pRight, 1, wxEXPAND);
    m_pLeftPanel->SetSizer(m_pLeftSizer);
    m_pRightPanel->SetSizer(m_pRightSizer);
    m_pInner->SplitVertically(m_pLeftPanel, m_pRightPanel);
    m_pOuter->SplitHorizontally(m_pInner, m_pMerged);
    // The least room of the panes: each text pane holds its own scroll bars, and a scroll bar
    // takes its two arrows and a thumb along its length; a side pane also has its header with
    // the Accept File button above its text. Given less, the toolkit would lay the scroll bars
    // and buttons out in less than their own least size.
    const int bar = std::max(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), 8);
    // With a scroll bar 16 wide and a label 70 wide, text is 64, button is 70 + 64 = 134 and side
    // is 134 + 5 + 64 = 203. The 5 is the gap LayoutControls puts between header and button, and
    // below the header.
    const int text = 4 * bar;
    const int button = GetTextExtent(_("Accept File")).GetWidth() + 4 * bar;
    const int header =
        std::max(GetCharHeight() + 2 * bar, wxButton::GetDefaultSize(this).GetHeight());
    const int side = std::max(100, button + 5 + text);
    const int top = header + 5 + text;
    m_pInner->SetMinimumPaneSize(side);
    m_pOuter->SetMinimumPaneSize(top);
    const int sash = 2 * std::max(m_pInner->GetSashSize(), 1);
    // Both directions hold two panes, the sash, the main sizer's border of 5 on either side, and
    // one more scroll bar for this panel itself. With side 203, a sash of 5 and a bar of 16 the
    // width is 406 + 10 + 10 + 16 = 442.
    SetMinSize(wxSize(2 * side + sash + 10 + bar, 2 * top + sash + 10 + bar));
    // Names the left pane as the focused one from the start, so that Find and the copy command
    // have a pane to work on before the user has clicked anywhere.
    OnTextCtrlSetFocus(VWX::DIFF_WND_LEFT);
    // The pane the keyboard moved to is the focused pane too: find, copy and the menu act on
    // it.
    for (VWX::CTextCtrl* pane : {m_pLeft, m_pRight})
        pane->Bind(wxEVT_SET_FOCUS,
                   [this, pane](wxFocusEvent& event)
                   {
                       // Focus events do not travel up to the parent window, so the handler is
                       // bound on each pane itself. It must skip the event, or the pane's own
                       // focus handling would not run.
                       OnTextCtrlSetFocus(pane->GetName().wc_str());
                       pane->Refresh();
                       event.Skip();
                   });
    m_pMainSizer = new wxBoxSizer(wxHORIZONTAL);
    m_pMainSizer->Add(m_pOuter, 1, wxEXPAND | wxALL, 5);
    SetSizer(m_pMainSizer);
}

// Gives null when the host passed no bar and the application's frame is not a VWX::CFrame. Callers
// have to test the result, as GenerateDiffs and SetSelection do.
VWX::CDiffStatusbar* CMergeCtrl::GetDiffStatusBar() const
{
    // The host's own bar when it gave one: a modal dialog's positions belong on its bar.
    if (m_pStatusBar)
        return m_pStatusBar;
    if (auto* frame = dynamic_cast<VWX::CFrame*>(wxGetApp().GetFrame()))
        return frame->GetDiffStatusBar();
    return nullptr;
}

// Brings the summary and the file headers into line with the current options. The windows are made
// the first time they are wanted and afterwards only hidden or shown, so the method can be called
// repeatedly, after each resize or toggle.
void CMergeCtrl::LayoutControls()
{
    if (!m_pMainSizer)
        return;
    if (ShowSummary())
    {
        // A new window already counts as shown, so IsShown alone would keep it out of the sizer.
        // The flag lets the first pass through.
        const bool made = !m_pSummary;
        if (made)
            m_pSummary = new VWX::CDiffSummaryCtrl(this, this);
        if (made || !m_pSummary->IsShown())
        {
            m_pSummary->Show();
            // Hiding detaches the summary from the sizer. The lookup keeps a window that is
            // already there from being added a second time.
            if (!m_pMainSizer->GetItem(m_pSummary))
                m_pMainSizer->Add(m_pSummary, 0, wxEXPAND | wxTOP | wxBOTTOM, 22);
        }
    }
    else if (m_pSummary && m_pSummary->IsShown())
    {
        m_pSummary->Hide();
        m_pMainSizer->Detach(m_pSummary);
    }
    if (ShowFileHeaders())
    {
        const bool made = !m_pLeftHeader;
        if (made)
        {
            m_pLeftHeaderSizer = new wxBoxSizer(wxHORIZONTAL);
            m_pRightHeaderSizer = new wxBoxSizer(wxHORIZONTAL);
            m_pLeftHeader = new VWX::CDiffHeaderCtrl(m_pLeftPanel, m_strFile1Header);
            m_pRightHeader = new VWX::CDiffHeaderCtrl(m_pRightPanel, m_strFile2Header);
            m_pAccept1 = new wxButton(m_pLeftPanel, CMD_ACCEPT_FILE_1, _("Accept File"));
            m_pAccept2 = new wxButton(m_pRightPanel, CMD_ACCEPT_FILE_2, _("Accept File"));
            m_pLeftHeaderSizer->Add(m_pLeftHeader, 1, wxEXPAND);
            m_pLeftHeaderSizer->Add(m_pAccept1, 0, wxEXPAND | wxLEFT, 5);
            m_pRightHeaderSizer->Add(m_pRightHeader, 1, wxEXPAND);
            m_pRightHeaderSizer->Add(m_pAccept2, 0, wxEXPAND | wxLEFT, 5);
            // Earlier calls of InitialiseColours passed over the headers because they did not
            // exist yet. Calling it here gives the new ones their file colours at once.
            InitialiseColours();
        }
        if (made || !m_pLeftHeader->IsShown())
        {
            for (wxWindow* window : std::initializer_list<wxWindow*>{m_pLeftHeader, m_pRightHeader,
                                                                     m_pAccept1, m_pAccept2})
                window->Show();
            // Index 0 puts the header row above the text pane, which was added to the sizer first.
            m_pLeftSizer->Insert(0, m_pLeftHeaderSizer, 0, wxEXPAND | wxBOTTOM, 5);
            m_pRightSizer->Insert(0, m_pRightHeaderSizer, 0, wxEXPAND | wxBOTTOM, 5);
        }
    }
    else if (m_pLeftHeader && m_pLeftHeader->IsShown())
    {
        for (wxWindow* window : std::initializer_list<wxWindow*>{m_pLeftHeader, m_pRightHeader,
                                                                 m_pAccept1, m_pAccept2})
            window->Hide();
        // Detach takes the header sizers out without deleting them, so the same two can be
        // inserted again when the headers come back. Remove would destroy them and leave the
        // members dangling.
        m_pLeftSizer->Detach(m_pLeftHeaderSizer);
        m_pRightSizer->Detach(m_pRightHeaderSizer);
    }
    m_pLeftPanel->Layout();
    m_pRightPanel->Layout();
    Layout();
}

// Loads a merge into the control. The data stay the caller's: only the pointer is kept, so they
// must live until Reset or the next Populate. Type, path and encoding are stored before
// GenerateDiffs, because the options, the colours, the syntax highlighting and the reading of a
// saved result are looked up by them.
void CMergeCtrl::Populate(CMergeData* data, const VCM::CString& path, const VDB::TMIMERecord& type,
                          const CMergeHeaders& headers)
{
    wxBusyCursor busy;
    m_pData = data;
    m_pType = std::make_unique<VDB::TMIMERecord>(type);
    SetMIMERecord(type, path);
    // A type with a fixed encoding decides how the result is written; ENC_DETECT falls back to the
    // encoding the data report. The mark is then kept only if both agree, so a type that forces
    // another encoding gives a result without one.
    m_eEncoding = type.GetEncodingType();
    if (m_eEncoding == VFH::ENC_DETECT)
        m_eEncoding = data->GetOutputEncoding();
    // The result carries a byte-order mark only when the input that gave its form had one.
    m_bByteOrderMark = m_eEncoding == data->GetOutputEncoding() && data->HasByteOrderMark();
    m_strFile1Header = headers.GetFile1Header();
    m_strFile2Header = headers.GetFile2Header();
    m_strFilePath = path;
    m_bSaved = false;
    if (m_pLeftHeader)
    {
        m_pLeftHeader->SetLabel(m_strFile1Header);
        m_pRightHeader->SetLabel(m_strFile2Header);
    }
    // Clears what was selected in the previous merge. Without a selection FindBlock starts before
    // the first row, so the ShowNextChanges below finds the first change of the new files.
    SetSelection(VCM::CArray<unsigned int>());
    GenerateDiffs(false);
    // SetScrollPos ignores the call while there are no row pairs, so this has to come after
    // GenerateDiffs.
    SetScrollPos(wxVERTICAL, 0, true);
    SetScrollPos(wxHORIZONTAL, 0, true);
    m_pInner->SetSashPosition(GetClientSize().GetWidth() / 2, true);
    m_pOuter->SetSashPosition(GetClientSize().GetHeight() / 2, true);
    if (HasNextChanges())
        ShowNextChanges();
    UpdateTextCtrls();
    UpdateMergeTextCtrlSettings();
    LayoutControls();
}

// Lets go of the merge data without deleting them. The path is emptied as well, which disables the
// save command and makes SaveFile return the cleared m_bSaved without writing.
void CMergeCtrl::Reset()
{
    m_strFile1Header.clear();
    m_strFile2Header.clear();
    m_strFilePath.clear();
    m_bSaved = false;
    m_oDiffData.ClearLinePairArray();
    m_pData = nullptr;
}

// Rebuilds everything that depends on the chunks. With force the chunks are computed afresh and
// the merged pane is filled from them, so choices and edits made so far are lost; without it, data
// merged before keep their chunks. Without data only fonts, options and colours are loaded.
void CMergeCtrl::GenerateDiffs(bool force)
{
    InitialiseFonts();
    // The options have to be loaded before the comparison below, which takes the whitespace, case,
    // percentage and tab settings from them.
    InitialiseOptions();
    InitialiseColours();
    if (!m_pData)
        return;
    if (force || !m_pData->IsMergePopulated())
        m_pData->GenerateMergeChunks(IgnoreWhitespace(), IgnoreCase());
    // The clamps come before the casts because a negative setting would wrap around in an unsigned
    // short: -1 would become 65535 instead of 0. A percentage of 150 is taken as 100.
    m_oDiffData.GenerateLinePairs(
        m_pData->GetMergeChunks(), m_pData->GetFile1Diff(), m_pData->GetFile2Diff(), IgnoreCase(),
        static_cast<unsigned short>(std::clamp(GetIntraLinePercent(), 0, 100)),
        static_cast<unsigned short>(std::clamp(GetTabSize(), 0, 64)));
    PopulateMergeCtrl(force);
    UpdateMergeTextCtrlSettings();
    // Measures the new rows and stores the line height and the widest line, so that these are
    // current when AdjustScrollbars runs next.
    OnFontSizeChanged();
    AdjustScrollbars();
    if (VWX::CDiffStatusbar* bar = GetDiffStatusBar())
    {
        bar->SetLineTotal(m_oDiffData.GetNoOfLinePairs());
        bar->SetDiffTotal(m_oDiffData.GetDiffTotal());
        bar->SetConflictTotal(m_oDiffData.GetConflictTotal());
    }
}

// Builds the merged pane's font from m_tMergeStyle, so InitialiseColours must have run before. A
// style or weight of 0 counts as not set and becomes normal, and the size is held at 1 or more
// because a font needs a positive size. Without a stored type an empty record is used for the
// highlighting.
void CMergeCtrl::ApplyMergeFont()
{
    const VRO::CFontsInfo& style = m_tMergeStyle.m_tText;
    wxFont font(
        wxFontInfo(std::max(GetFontSize(), 1))
            .Family(wxFONTFAMILY_TELETYPE)
            .Style(static_cast<wxFontStyle>(style.m_nStyle ? style.m_nStyle : wxFONTSTYLE_NORMAL))
            .Weight(style.m_nWeight ? style.m_nWeight : wxFONTWEIGHT_NORMAL)
            .Underlined(style.m_bUnderlined)
            .FaceName(style.m_strFaceName));
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    config.GetMIMEFilterFromType(GetMIMEType(), m_strFilePath, filter);
    const VDB::TMIMERecord type = m_pType ? *m_pType : VDB::TMIMERecord();
    m_pMerged->SetStyles(m_strFilePath, font,
                         m_pMerged->GetSyntaxHighlighting(type, config, filter));
}

// Fills the merged pane in one of two ways: from the chunks for a new or forced merge, or from the
// output file when the merge was populated before. Font, path and encoding are set first in both
// cases.
void CMergeCtrl::PopulateMergeCtrl(bool force)
{
    ApplyMergeFont();
    m_pMerged->SetFilePath(m_strFilePath, m_eEncoding, m_bByteOrderMark);
    if (force || !m_pData->IsMergePopulated())
    {
        m_pMerged->Populate();
        return;
    }
    // Shown again: the output file holds the work saved before, as long as it still matches
    // the chunks' ranges line for line; otherwise the pane is rebuilt from the chunks.
    long long total = 0;
    const auto& chunks = m_pData->GetMergeChunks();
    // Adds up the lines each chunk takes in the result. Chunks of 10, 3 and 7 merged lines require
    // a file of exactly 20 lines; any other count would shift the chunks' ranges against the text.
    for (int i = 0; i < chunks.GetSize(); ++i)
        total += chunks[i].m_nMergedLength;
    VCM::CDiffFile saved;
    bool read = false;
    try
    {
        VFH::CFileReadStream stream;
        if (stream.Open(m_strFilePath.wc_str(),
                        VFH::STREAM_TEXT | VFH::STREAM_DISABLE_LINE_ENDINGS))
        {
            stream.SetEncoding(m_eEncoding, VFH::ENC_UTF32);
            saved.ReadFileData(&stream, false);
            // Set only after the whole file has been read. A file that does not open leaves it
            // false, and an exception halfway sets it back, so partly read text is never shown.
            read = true;
        }
    }
    catch (const EBaseException&)
    {
        read = false;
    }
    if (!read || saved.GetNoLines() != total)
    {
        wxLogWarning(L"The merged file '%s' could not be read back as it was saved: the merge is "
                     L"shown again from the files' changes.",
                     m_strFilePath.wc_str());
        m_pMerged->Populate();
        return;
    }
    wxString text;
    for (int i = 0; i < saved.GetNoLines(); ++i)
    {
        // The line end goes between lines and not after the last one: three lines are joined by
        // two line ends. An added one at the end would give the pane a line that the chunks do not
        // count.
        if (i > 0)
            text += m_pMerged->GetLineEnd();
        int length = 0;
        const wchar_t* data = saved.GetLineData(i, length);
        text.append(data, static_cast<size_t>(length));
    }
    m_pMerged->PopulateText(text);
}

// Starts from the default merge colours and replaces them only if the file type has a filter, the
// filter asks for the custom scheme and its fonts can be read. m_tMergeStyle must be complete
// before the markers, the headers and the summary are updated. Each of these may still be missing
// and is then passed over.
void CMergeCtrl::InitialiseColours()
{
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    VRO::TFontsScheme scheme = VRO::FONTS_SCHEME_DEFAULT;
    if (config.GetMIMEFilterFromType(GetMIMEType(), m_strFilePath, filter))
        scheme = config.GetMIMEMergeFontsScheme(filter);
    m_tMergeStyle = VRO::CMIMEAppConfig::GetMergeDefaultFontsScheme();
    if (scheme == VRO::FONTS_SCHEME_CUSTOM)
    {
        VRO::TMergeFonts own;
        if (config.GetMIMEMergeFonts(filter, own))
            m_tMergeStyle = own;
    }
    if (m_pMerged)
        m_pMerged->InitialiseMarkers();
    if (m_pLeftHeader)
    {
        m_pLeftHeader->SetColour(m_tMergeStyle.m_tFile1);
        m_pRightHeader->SetColour(m_tMergeStyle.m_tFile2);
    }
    if (m_pSummary)
        m_pSummary->Refresh();
}

// Maps the state of a chunk to its background in the current style. A state without a colour of
// its own, such as an unchanged chunk, gives white.
wxColour CMergeCtrl::GetMergeColour(TMergeStatus status)
{
    switch (status)
    {
    case VCM::S_BASE:
        return ToColour(m_tMergeStyle.m_tBase);
    case VCM::S_FILE_1:
        return ToColour(m_tMergeStyle.m_tFile1);
    case VCM::S_FILE_2:
        return ToColour(m_tMergeStyle.m_tFile2);
    case VCM::S_FILE_12:
        return ToColour(m_tMergeStyle.m_tFile12);
    case VCM::S_CONFLICT:
        return ToColour(m_tMergeStyle.m_tConflict);
    default:
        return *wxWHITE;
    }
}

// Copies the view options to the merged pane, whose text is two points larger than the setting: a
// size of 10 shows as 12. GenerateDiffs and OnOptions call this after ApplyMergeFont, whose font
// has the plain size. A tab width of 0 is raised to 1.
void CMergeCtrl::UpdateMergeTextCtrlSettings()
{
    m_pMerged->SetFontSize(GetFontSize() + 2);
    m_pMerged->SetShowLineNos(ShowLineNos());
    m_pMerged->SetUseTabs(!InsertTabSpaces());
    m_pMerged->SetTabWidth(std::max(GetTabSize(), 1));
    m_pMerged->SetViewWhiteSpace(ShowWhitespace() ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE);
}

// The first showing also runs Initialize, after the base class has shown the panel. Later calls
// only change the visibility and keep the sashes where they are.
bool CMergeCtrl::Show(bool show)
{
    const bool result = wxPanel::Show(show);
    if (show && !m_bInitialised)
        Initialize();
    return result;
}

// Sizes the panes once, when the panel is first shown. The flag is set before anything else so
// that a nested Show cannot start it again.
void CMergeCtrl::Initialize()
{
    m_bInitialised = true;
    m_pOuter->SetSashPosition(GetClientSize().GetHeight() / 2, false);
    // In the first pass the scroll bars are adjusted before LayoutControls may add the headers and
    // the summary, which take room from the text panes. The second pass adjusts them to the room
    // that is left.
    for (int i = 0; i < 2; ++i)
    {
        AdjustScrollbars();
        LayoutControls();
        Layout();
    }
    m_pMerged->DoPosChanged(true);
    // Remembered so that a size event repeating this size is ignored by OnSize.
    m_oLastSize = GetSize();
    m_pInner->SetSashPosition(GetClientSize().GetWidth() / 2, false);
    m_pOuter->SetSashPosition(GetClientSize().GetHeight() / 2, false);
    AdjustScrollbars();
    LayoutControls();
}

// Acts only on a real change of size, since the layout below can cause further size events. Both
// sashes go back to the middle, so a position the user dragged them to does not outlast a resize.
void CMergeCtrl::OnSize(wxSizeEvent& event)
{
    if (event.GetSize() == m_oLastSize)
        return;
    m_oLastSize = event.GetSize();
    Layout();
    m_pInner->SetSashPosition(GetClientSize().GetWidth() / 2, false);
    m_pOuter->SetSashPosition(GetClientSize().GetHeight() / 2, false);
    AdjustScrollbars();
    LayoutControls();
}

// Moves the scroll bar and, for the vertical one, takes the merged pane along: the row gives a
// line of each file, and those give the line of the result. It does not move the side panes;
// callers follow it with UpdateTextCtrls. Without rows nothing happens.
void CMergeCtrl::SetScrollPos(int orientation, int position, bool refresh)
{
    if (m_oDiffData.GetNoOfLinePairs() == 0)
        return;
    wxPanel::SetScrollPos(orientation, position, refresh);
    if (orientation != wxVERTICAL || !m_pData)
        return;
    // For a position outside the table both stay -1, and GetMergeLineFromFile12 decides whether
    // there is a merged line to go to.
    int line1 = -1;
    int line2 = -1;
    if (position >= 0 && static_cast<unsigned>(position) < m_oDiffData.GetNoOfLinePairs())
    {
        line1 = m_oDiffData.GetLineNo1(static_cast<unsigned>(position));
        line2 = m_oDiffData.GetLineNo2(static_cast<unsigned>(position));
    }
    unsigned merged = 0;
    if (m_pData->GetMergeLineFromFile12(line1, line2, merged))
        m_pMerged->SetLine(merged);
}

// Scrolls both side panes to this panel's scroll position, which keeps the two files on the same
// row. Negative positions are raised to 0 before the conversion to unsigned.
void CMergeCtrl::UpdateTextCtrls()
{
    const unsigned top = static_cast<unsigned>(std::max(GetScrollPos(wxVERTICAL), 0));
    const unsigned left = static_cast<unsigned>(std::max(GetScrollPos(wxHORIZONTAL), 0));
    m_pLeft->ScrollToPosition(top, left);
    m_pRight->ScrollToPosition(top, left);
}

void CMergeCtrl::OnScroll(wxScrollWinEvent& event)
{
    DoScroll(event);
}

// The opposite direction of SetScrollPos: the merged pane was scrolled, and its first visible line
// is traced to a line of each file and from there to a row. If either step finds nothing, the side
// panes stay where they are.
void CMergeCtrl::OnMergeCtrlScroll(int firstVisibleLine)
{
    if (!m_pData || firstVisibleLine < 0)
        return;
    int line1 = -1;
    int line2 = -1;
    if (!m_pData->GetFile12LinesFromMerge(static_cast<unsigned>(firstVisibleLine), line1, line2))
        return;
    unsigned pair = 0;
    if (!m_oDiffData.GetDiffLineFromFile12(line1, line2, pair))
        return;
    // Calls the base class directly. This class's own SetScrollPos would set the merged pane's
    // line again and so work against the scrolling that brought control here.
    wxPanel::SetScrollPos(wxVERTICAL, static_cast<int>(pair), true);
    UpdateTextCtrls();
}

// Scrolls so that a block of rows is in view. A block smaller than the pane is centred: rows 100
// to 103 in a pane of 20 give 100 + 2 - 10 = 92 as the top row. A block that fills the pane or
// more starts one row below the top, so that the row before it can be seen.
void CMergeCtrl::EnsureLinesVisible(unsigned int first, unsigned int count)
{
    // The pane with fewer visible rows decides, so that the block fits in both.
    const int visible =
        static_cast<int>(std::min(m_pLeft->GetLineCount(), m_pRight->GetLineCount()));
    int top = 0;
    if (static_cast<int>(count) < visible)
        top = std::max(static_cast<int>(first) + static_cast<int>(count) / 2 - visible / 2, 0);
    else
        top = first == 0 ? 0 : static_cast<int>(first) - 1;
    SetScrollPos(wxVERTICAL, top, true);
    UpdateTextCtrls();
    // The original server change, while its window is open, shows the same rows.
    if (VWX::CDiffTextCtrlParent* original = GetOrigDiffView())
        original->EnsureLinesVisible(first, count);
}

unsigned int CMergeCtrl::GetNumberOfLines() const
{
    return m_oDiffData.GetNoOfLinePairs();
}

void CMergeCtrl::GetLineInfo(unsigned int line, const wchar_t* pane, int& number,
                             VCM::CString& text)
{
    if (IsRight(pane))
        m_oDiffData.GetLineInfo2(line, number, text);
    else
        m_oDiffData.GetLineInfo1(line, number, text);
    // The number handed out is one above the stored one: the table counts lines from 0, readers
    // from 1.
    number += 1;
}

VCM::CString CMergeCtrl::GetLineText(unsigned int line, const wchar_t* pane)
{
    return IsRight(pane) ? m_oDiffData.GetLineTxt2(line) : m_oDiffData.GetLineTxt1(line);
}

// A row past the end gives LINE_STATUS_NONE, so callers need not compare it with the size of the
// table first.
TLineStatus CMergeCtrl::GetLineStatus(unsigned int line, bool rightPane)
{
    if (line >= m_oDiffData.GetNoOfLinePairs())
        return VWX::LINE_STATUS_NONE;
    return rightPane ? m_oDiffData.GetStatus1(line) : m_oDiffData.GetStatus2(line);
}

// Tells whether a row has edits within the line to draw. Only edited and neutral rows are
// considered, and only with a script that is not empty. edits is written on success alone; after
// false the caller must not use it.
bool CMergeCtrl::LineNeedsCustomDraw(int line, const wchar_t* pane, const wchar_t*& edits)
{
    if (line < 0 || static_cast<unsigned>(line) >= m_oDiffData.GetNoOfLinePairs())
        return false;
    const TLineStatus status = GetLineStatus(static_cast<unsigned>(line), IsRight(pane));
    if (status != VWX::LINE_STATUS_EDITED && status != VWX::LINE_STATUS_NEUTRAL)
        return false;
    const wchar_t* script = m_oDiffData.GetIntraLineEdits(static_cast<unsigned>(line));
    if (!script || *script == L'\0')
        return false;
    edits = script;
    return true;
}

void CMergeCtrl::OnTextCtrlResized()
{
    AdjustScrollbars();
}

wxColour CMergeCtrl::GetBackgroundColour() const
{
    return wxPanel::GetBackgroundColour();
}

void CMergeCtrl::GetMaxTextCtrlSize(int& height, int& width)
{
    // One height serves for both panes, since LayoutControls shows the headers on both sides or on
    // neither. The width is that of the narrower pane, as the inner sash can be dragged off the
    // middle.
    height = m_pLeft->GetClientSize().GetHeight();
    width = std::min(m_pLeft->GetClientSize().GetWidth(), m_pRight->GetClientSize().GetWidth());
}

// Measures text in the matching font and stores the line height, the widest line and the width of
// the number column. The widest line is taken over both files, so one horizontal scroll range
// serves both panes. It goes through all rows and so costs more the longer the files are.
void CMergeCtrl::OnFontSizeChanged()
{
    CDiffTextCtrlParent::OnFontSizeChanged();
    wxClientDC dc(this);
    if (GetMatchingFont().IsOk())
        dc.SetFont(GetMatchingFont());
    SetFontHeight(dc.GetCharHeight());
    int widest = 0;
    const unsigned rows = m_oDiffData.GetNoOfLinePairs();
    for (unsigned i = 0; i < rows; ++i)
    {
        widest = std::max(widest, dc.GetTextExtent(m_oDiffData.GetLineTxt1(i)).GetWidth() + 50);
        widest = std::max(widest, dc.GetTextExtent(m_oDiffData.GetLineTxt2(i)).GetWidth() + 50);
    }
    SetMaxLineWidth(widest);
    int numbers = dc.GetTextExtent(L"1").GetWidth() + 10;
    // With no rows both the start and the bound are 0, the loop does not run, and the column keeps
    // the width of one digit plus 10.
    for (unsigned i = rows > 0 ? rows - 1 : 0; i < rows; ++i)
        numbers = std::max(
            {numbers,
             dc.GetTextExtent(wxString::Format(L"%d", m_oDiffData.GetLineNo1(i))).GetWidth() + 10,
             dc.GetTextExtent(wxString::Format(L"%d", m_oDiffData.GetLineNo2(i))).GetWidth() + 10});
    SetMaxLineNoWidth(numbers);
    m_pLeft->Refresh();
    m_pRight->Refresh();
}

// ---- navigation ----

bool CMergeCtrl::FindBlock(bool forward, bool conflicts, int& first, int& last) const
{
    const int n = static_cast<int>(m_oDiffData.GetNoOfLinePairs());
    auto status = [this](int pair) { return m_oDiffData.GetStatus1(static_cast<unsigned>(pair)); };
    auto wanted = [conflicts](TLineStatus s)
    { return conflicts ? s == VWX::LINE_STATUS_CONFLICT : IsChange(s); };
    // Forward search begins after the last selected row, or at row 0 without a selection. If the
    // selection reaches the last row, there is nothing left to find.
    if (forward)
    {
        const int start = GetSelLineCount() == 0
                              ? -1
                              : static_cast<int>(GetSelLineFromIdx(GetSelLineCount() - 1));
        if (start >= n - 1)
            return false;
        // Holds the status of the block being left, so that the rest of a partly selected block is
        // passed over rather than found again.
        TLineStatus prev = start < 0 ? 0 : status(start);
        for (int i = start + 1; i < n; ++i)
        {
            const TLineStatus s = status(i);
            if (s == prev)
                continue;
            if (wanted(s))
            {
                first = last = i;
                while (last + 1 < n && status(last + 1) == s)
                    ++last;
                return true;
            }
            // Once another row lies in between, a later block of the old status is a new one. With
            // rows matching, edited, edited, matching, edited and rows 1 and 2 selected, row 3
            // resets this and row 4 is found; without the reset row 4 would be taken for part of
            // the selected block.
            prev = 0;
        }
        return false;
    }
    // Going back needs a starting point: without a selection, or with one that begins at row 0,
    // there is no previous block.
    if (GetSelLineCount() == 0 || GetSelLineFromIdx(0) == 0)
        return false;
    const int start = static_cast<int>(GetSelLineFromIdx(0));
    TLineStatus prev = status(start);
    for (int i = start - 1; i >= 0; --i)
    {
        const TLineStatus s = status(i);
        if (s == prev)
            continue;
        if (wanted(s))
        {
            first = last = i;
            // The search comes from below and meets the last row of the block first, so the block
            // is extended upwards to its beginning.
            while (first > 0 && status(first - 1) == s)
                --first;
            return true;
        }
        prev = 0;
    }
    return false;
}

bool CMergeCtrl::HasNextChanges() const
{
    int first = 0;
    int last = 0;
    return FindBlock(true, false, first, last);
}

bool CMergeCtrl::HasPrevChanges() const
{
    int first = 0;
    int last = 0;
    return FindBlock(false, false, first, last);
}

bool CMergeCtrl::HasNextConflict() const
{
    int first = 0;
    int last = 0;
    return FindBlock(true, true, first, last);
}

bool CMergeCtrl::HasPrevConflict() const
{
    int first = 0;
    int last = 0;
    return FindBlock(false, true, first, last);
}

// Selects the rows first to last, both included, and scrolls to them: 5 to 7 makes three rows. The
// new selection is also where the next call of FindBlock starts, which is how repeated commands
// step through the file.
void CMergeCtrl::SelectBlock(int first, int last)
{
    VCM::CArray<unsigned int> lines;
    for (int i = first; i <= last; ++i)
        lines.Add(static_cast<unsigned int>(i));
    SetSelection(lines);
    EnsureLinesVisible(static_cast<unsigned>(first), static_cast<unsigned>(last - first + 1));
}

void CMergeCtrl::ShowNextChanges()
{
    int first = 0;
    int last = 0;
    if (FindBlock(true, false, first, last))
        SelectBlock(first, last);
}

void CMergeCtrl::ShowPrevChanges()
{
    int first = 0;
    int last = 0;
    if (FindBlock(false, false, first, last))
        SelectBlock(first, last);
}

void CMergeCtrl::ShowNextConflict()
{
    int first = 0;
    int last = 0;
    if (FindBlock(true, true, first, last))
        SelectBlock(first, last);
}

void CMergeCtrl::ShowPrevConflict()
{
    int first = 0;
    int last = 0;
    if (FindBlock(false, true, first, last))
        SelectBlock(first, last);
}

// Passes the selection to the base class and shows its first row on the status bar. An empty
// selection clears the bar, and a first row outside the table leaves it as it was.
void CMergeCtrl::SetSelection(const VCM::CArray<unsigned int>& lines)
{
    CTextCtrlParent::SetSelection(lines);
    VWX::CDiffStatusbar* bar = GetDiffStatusBar();
    if (!bar)
        return;
    if (GetSelLineCount() == 0)
    {
        bar->Clear();
        return;
    }
    const unsigned pair = GetSelLineFromIdx(0);
    if (pair >= m_oDiffData.GetNoOfLinePairs())
        return;
    bar->SetLineTotal(m_oDiffData.GetNoOfLinePairs());
    bar->SetDiffTotal(m_oDiffData.GetDiffTotal());
    bar->SetConflictTotal(m_oDiffData.GetConflictTotal());
    // Rows count from 0 and the bar shows them from 1. The number of the current difference is
    // shown unless the row matches, that of the conflict only on a conflict row.
    bar->SetLineCurrent(pair + 1);
    const TLineStatus status = m_oDiffData.GetStatus1(pair);
    if (status == VWX::LINE_STATUS_MATCHING)
        bar->ClearDiffs();
    else
        bar->SetDiffCurrent(m_oDiffData.GetDiffCount(pair));
    if (status == VWX::LINE_STATUS_CONFLICT)
        bar->SetConflictCurrent(m_oDiffData.GetConflictCount(pair));
    else
        bar->ClearConflicts();
}

// ---- the original change ----

VWX::CDiffTextCtrlParent* CMergeCtrl::GetOrigDiffView() const
{
    if (m_nOrigDiffWnd == 0)
        return nullptr;
    wxWindow* window = wxWindow::FindWindowById(m_nOrigDiffWnd);
    if (!window || window->IsBeingDeleted())
        return nullptr;
    // The first difference view inside the window, depth first.
    std::vector<wxWindow*> pending{window};
    while (!pending.empty())
    {
        wxWindow* at = pending.back();
        pending.pop_back();
        if (auto* view = dynamic_cast<VWX::CDiffTextCtrlParent*>(at))
            return view;
        const wxWindowList& children = at->GetChildren();
        // The children go onto the stack last to first, so that the first child is taken off next
        // and the search follows the order of the children.
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(*child);
    }
    return nullptr;
}

// Shows in the original window the row with the same index as the first selected row here; without
// such a window or a selection it does nothing.
void CMergeCtrl::ViewOriginal()
{
    VWX::CDiffTextCtrlParent* view = GetOrigDiffView();
    if (!view || GetSelLineCount() == 0)
        return;
    view->EnsureLinesVisible(GetSelLineFromIdx(0), 1);
}

// ---- resolution ----

bool CMergeCtrl::GetSelectedChunk(int& index, TMergeChunk*& chunk)
{
    if (!m_pData || GetSelLineCount() == 0)
        return false;
    const unsigned pair = GetSelLineFromIdx(0);
    if (pair >= m_oDiffData.GetNoOfLinePairs())
        return false;
    return m_pData->GetChunkFromFile12(m_oDiffData.GetLineNo1(pair), m_oDiffData.GetLineNo2(pair),
                                       index, chunk);
}

// Applies a choice of side to the selected chunk through the merged pane, which holds the result.
// Without a chunk under the selection nothing changes.
void CMergeCtrl::SelectSide(CMergeTextCtrl::TSide side)
{
    int index = 0;
    TMergeChunk* chunk = nullptr;
    if (GetSelectedChunk(index, chunk))
        m_pMerged->SelectChunk(index, side);
}

// Takes one file's side for every chunk in which the inputs differ, earlier choices included;
// S_SAME chunks have nothing to choose. Drawing is held back until the loop is done, and
// RefreshStatus runs once at the end instead of after each chunk.
void CMergeCtrl::AcceptFile(CMergeTextCtrl::TSide side)
{
    if (!m_pData)
        return;
    auto& chunks = m_pData->GetMergeChunks();
    m_pMerged->Freeze();
    for (int i = 0; i < chunks.GetSize(); ++i)
        if (chunks[i].m_nType != VCM::S_SAME)
            m_pMerged->SelectChunk(i, side);
    m_pMerged->Thaw();
    m_pMerged->RefreshStatus();
}

void CMergeCtrl::DoLeftDClick(unsigned int line, const wchar_t* pane)
{
    const TLineStatus status = GetLineStatus(line, IsRight(pane));
    // The test depends on the order of the status values: those from LINE_STATUS_DELETED to
    // LINE_STATUS_NEUTRAL offer a choice. A double click on any other row does nothing.
    if (status < VWX::LINE_STATUS_DELETED || status > VWX::LINE_STATUS_NEUTRAL)
        return;
    SelectSide(IsRight(pane) ? CMergeTextCtrl::SIDE_FILE_2 : CMergeTextCtrl::SIDE_FILE_1);
}

// Writes the merged text and remembers in m_bSaved whether that worked. Without a pane or a path
// it tries nothing and returns the result of the last attempt. It does not ask about open
// conflicts; OnSave does that before calling it.
bool CMergeCtrl::SaveFile()
{
    if (!m_pMerged || m_strFilePath.empty())
        return m_bSaved;
    if (m_pData && m_pData->HasReplacedCharacters())
    {
        // The panes show a NUL as "."; saved, the result would not hold the files' bytes.
        wxGetApp().DisplayMessage(L"The merged file cannot be saved: the files hold NUL "
                                  L"characters, which the merge tool cannot keep.",
                                  wxOK | wxICON_ERROR, this, VCM::CString(), VCM::CString());
        m_bSaved = false;
        return false;
    }
    m_bSaved = m_pMerged->SaveFile();
    return m_bSaved;
}

void CMergeCtrl::OnSave()
{
    // Unresolved chunks would be saved as the blank lines they show: both sides lost.
    if (m_pData && m_pData->HasConflict() &&
        wxGetApp().DisplayMessage(
            L"The merged file still has unresolved conflicts. Do you want to save it anyway?",
            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this, VCM::CString(),
            VCM::CString()) != wxID_YES)
        return;
    SaveFile();
}

// ---- find, menus and commands ----

bool CMergeCtrl::Find(const wxString& text, bool down, bool matchCase)
{
    const int count = GetSelLineCount();
    if (IsRight(GetFocusWndName().wc_str()))
        return m_pRight->Find(text, down, matchCase, count ? GetSelLineFromIdx(count - 1) : 0);
    return m_pLeft->Find(text, down, matchCase, count ? GetSelLineFromIdx(0) : 0);
}

wxVector<wxAcceleratorEntry> CMergeCtrl::GetAcceleratorEntries() const
{
    wxVector<wxAcceleratorEntry> entries;
    entries.push_back(wxAcceleratorEntry(wxACCEL_SHIFT, WXK_F7, CMD_PREV_CHANGES));
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F7, CMD_NEXT_CHANGES));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'C', CMD_COPY));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'F', CMD_FIND));
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F3, CMD_FIND_NEXT));
    entries.push_back(wxAcceleratorEntry(wxACCEL_SHIFT, WXK_F3, CMD_FIND_PREVIOUS));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'G', CMD_GOTO_LINE));
    // OnCommand has no case for CMD_CLOSE, so the event goes on to the parent windows, and closing
    // is up to the host.
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_ESCAPE, CMD_CLOSE));
    return entries;
}

// The entries depend on the row under the mouse: rows that need a decision offer all five choices,
// a neutral row only its own side and the base, any other row just copy, find and goto. The
// choices themselves act on the selection, through SelectSide.
bool CMergeCtrl::PopulateContextMenu(wxMenu& menu, unsigned int line, const wchar_t* pane)
{
    menu.Append(CMD_COPY, L"C&opy\tCtrl+C", L"Copy the selected text into the clipboard");
    menu.AppendSeparator();
    menu.Append(CMD_FIND, L"&Find\tCtrl+F", L"Find specified text in the document");
    menu.Append(CMD_GOTO_LINE, L"&Goto\tCtrl+G", L"Goto a specified line within the document");
    const TLineStatus status = GetLineStatus(line, IsRight(pane));
    if (status >= VWX::LINE_STATUS_DELETED && status <= VWX::LINE_STATUS_MISSING)
    {
        menu.AppendSeparator();
        menu.Append(CMD_SELECT_LEFT, L"Select Left", L"Insert the left change into the merge file");
        menu.Append(CMD_SELECT_RIGHT, L"Select Right",
                    L"Insert the right change into the merge file");
        menu.Append(CMD_SELECT_BASE, L"Select Base", L"Insert the base change into the merge file");
        menu.Append(CMD_SELECT_LEFT_RIGHT, L"Select Left Then Right",
                    L"Insert the left change then the right change into the merge file");
        menu.Append(CMD_SELECT_RIGHT_LEFT, L"Select Right Then Left",
                    L"Insert the right change then the left change into the merge file");
        menu.AppendSeparator();
        menu.Append(CMD_VIEW_ORIGINAL, L"View the original change",
                    L"View the original server change");
    }
    else if (status == VWX::LINE_STATUS_NEUTRAL)
    {
        menu.AppendSeparator();
        // The pane that was clicked decides which file's text is offered as this change.
        menu.Append(IsRight(pane) ? CMD_SELECT_RIGHT : CMD_SELECT_LEFT, L"Insert this change",
                    L"Insert this change into the merge file");
        menu.Append(CMD_SELECT_BASE, L"Insert the base change",
                    L"Insert the base change into the merge file");
    }
    return true;
}

// Runs the options sheet for the file's type and applies what was changed. The options belong to a
// filter, so without one for this type the user is told to create it and nothing else happens.
void CMergeCtrl::OnOptions()
{
    VRO::TMIMEAppFilter filter;
    {
        VRO::CMIMEAppConfig config;
        if (!config.GetMIMEFilterFromType(GetMIMEType(), m_strFilePath, filter))
        {
            VCM::CString text;
            text.Format(L"You must create a file type filter for '%s' using 'Tools | Options...'",
                        GetMIMEType());
            wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING, this, VCM::CString(),
                                      VCM::CString());
            return;
        }
    }
    if (!VWX::CFileTypePageMakers::HasMergePages())
        return;
    {
        VWX::CMergeOptions sheet(this, filter);
        if (sheet.RunPropertySheet() != 5100)
            return;
    }
    // A fresh configuration object reads what the sheet has stored, while IgnoreWhitespace and
    // IgnoreCase still give the values the current chunks were made with. Only a difference in
    // these two calls for a new comparison, which costs the user's changes and is therefore asked
    // about.
    bool regenerate = false;
    {
        VRO::CMIMEAppConfig config;
        if (config.GetMIMEFilterFromType(GetMIMEType(), m_strFilePath, filter) &&
            (config.IgnoreMIMEWhitespace(filter) != IgnoreWhitespace() ||
             config.IgnoreMIMECase(filter) != IgnoreCase()))
            regenerate =
                wxGetApp().DisplayMessage(
                    L"Do you want to apply the options to the current file (all changes will be "
                    L"lost)?",
                    wxYES_NO | wxICON_QUESTION, this, VCM::CString(), VCM::CString()) == wxID_YES;
    }
    if (regenerate)
        GenerateDiffs(true);
    // Fonts, colours and the other options are applied whatever the answer was. After a no the
    // chunks stay as they are, and the new comparison rules take effect at the next forced
    // GenerateDiffs.
    InitialiseFonts();
    InitialiseOptions();
    InitialiseColours();
    OnFontSizeChanged();
    AdjustScrollbars();
    UpdateTextCtrls();
    ApplyMergeFont();
    UpdateMergeTextCtrlSettings();
}

// Carries out the commands of menus, keys and the two accept buttons. An id without a case is
// skipped, which lets it travel on to the parent windows.
void CMergeCtrl::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    case CMD_SELECT_BASE:
        SelectSide(CMergeTextCtrl::SIDE_BASE);
        break;
    case CMD_SELECT_LEFT:
        SelectSide(CMergeTextCtrl::SIDE_FILE_1);
        break;
    case CMD_SELECT_RIGHT:
        SelectSide(CMergeTextCtrl::SIDE_FILE_2);
        break;
    case CMD_SELECT_LEFT_RIGHT:
        SelectSide(CMergeTextCtrl::SIDE_FILE_12);
        break;
    case CMD_SELECT_RIGHT_LEFT:
        SelectSide(CMergeTextCtrl::SIDE_FILE_21);
        break;
    case CMD_ACCEPT_FILE_1:
        AcceptFile(CMergeTextCtrl::SIDE_FILE_1);
        break;
    case CMD_ACCEPT_FILE_2:
        AcceptFile(CMergeTextCtrl::SIDE_FILE_2);
        break;
    case CMD_PREV_CHANGES:
        ShowPrevChanges();
        break;
    case CMD_NEXT_CHANGES:
        ShowNextChanges();
        break;
    case CMD_PREV_CONFLICT:
        ShowPrevConflict();
        break;
    case CMD_NEXT_CONFLICT:
        ShowNextConflict();
        break;
    case CMD_UNDO:
        m_pMerged->Undo();
        break;
    case CMD_REDO:
        m_pMerged->Redo();
        break;
    case CMD_CUT:
        m_pMerged->Cut();
        break;
    case CMD_PASTE:
        m_pMerged->Paste();
        break;
    case CMD_COPY:
        // The merged pane is an editor with its own clipboard commands and is not one of the two
        // panes tracked as focused. The real keyboard focus therefore decides whose text is
        // copied.
        if (wxWindow::FindFocus() == m_pMerged)
            m_pMerged->Copy();
        else
            DoCopy();
        break;
    case CMD_SHOW_LINE_NOS:
    {
        const bool show = event.IsChecked();
        {
            VRO::CMIMEAppConfig config;
            VRO::TMIMEAppFilter filter;
            if (config.GetMIMEFilterFromType(GetMIMEType(), m_strFilePath, filter))
                config.SetShowMIMELineNo(filter, show);
        }
        SetShowLineNos(show);
        // Stored already: the control must not store it again over a later change.
        InitialiseOptions();
        m_pLeft->Refresh();
        m_pRight->Refresh();
        m_pMerged->SetShowLineNos(show);
        break;
    }
    case CMD_DECREASE_FONT:
        DoDecreaseFontSize();
        UpdateMergeTextCtrlSettings();
        break;
    case CMD_INCREASE_FONT:
        DoIncreaseFontSize();
        UpdateMergeTextCtrlSettings();
        break;
    case CMD_FIND:
        DoFind();
        break;
    case CMD_FIND_NEXT:
        DoFindNext();
        break;
    case CMD_FIND_PREVIOUS:
        DoFindPrevious();
        break;
    case CMD_GOTO_LINE:
        DoGotoLine();
        break;
    case CMD_VIEW_HEADERS:
        SetShowFileHeaders(!ShowFileHeaders());
        // Adding or removing the headers changes the space inside the splitters, so these are laid
        // out again after LayoutControls.
        LayoutControls();
        m_pOuter->Layout();
        m_pInner->Layout();
        break;
    case CMD_VIEW_SUMMARY:
        SetShowSummary(!ShowSummary());
        LayoutControls();
        break;
    case CMD_RECOMPARE:
        if (wxGetApp().DisplayMessage(L"Recomparing the files will loose all manual changes.\nAre "
                                      L"you sure you want to continue?",
                                      wxYES_NO, this, VCM::CString(), VCM::CString()) == wxID_YES)
        {
            GenerateDiffs(true);
            UpdateTextCtrls();
            UpdateMergeTextCtrlSettings();
        }
        break;
    case CMD_OPTIONS:
        OnOptions();
        break;
    case CMD_SAVE:
        OnSave();
        break;
    case CMD_VIEW_ORIGINAL:
        ViewOriginal();
        break;
    default:
        event.Skip();
        break;
    }
}

// Enables and checks the menu and toolbar items from the current state. The toolkit asks
// repeatedly while idle, and each navigation item runs a FindBlock scan over the rows, so what is
// added here should stay cheap.
void CMergeCtrl::OnUpdate(wxUpdateUIEvent& event)
{
    switch (event.GetId())
    {
    case CMD_DECREASE_FONT:
        event.Enable(CanDecreaseFontSize());
        break;
    case CMD_INCREASE_FONT:
        event.Enable(CanIncreaseFontSize());
        break;
    case CMD_PREV_CHANGES:
        event.Enable(HasPrevChanges());
        break;
    case CMD_NEXT_CHANGES:
        event.Enable(HasNextChanges());
        break;
    case CMD_PREV_CONFLICT:
        event.Enable(HasPrevConflict());
        break;
    case CMD_NEXT_CONFLICT:
        event.Enable(HasNextConflict());
        break;
    case CMD_FIND_NEXT:
        event.Enable(CanFindNext());
        break;
    case CMD_FIND_PREVIOUS:
        event.Enable(CanFindPrevious());
        break;
    case CMD_UNDO:
        event.Enable(m_pMerged->CanUndo());
        break;
    case CMD_SHOW_LINE_NOS:
        event.Check(ShowLineNos());
        event.Enable(true);
        break;
    case CMD_OPTIONS:
        // The sheet is made of the file-type pages; without them there is nothing to run.
        event.Enable(VWX::CFileTypePageMakers::HasMergePages());
        break;
    case CMD_SAVE:
        event.Enable(!m_strFilePath.empty());
        break;
    case CMD_VIEW_ORIGINAL:
        event.Enable(GetOrigDiffView() != nullptr);
        break;
    case CMD_REDO:
    case CMD_CUT:
    case CMD_COPY:
    case CMD_PASTE:
    case CMD_FIND:
    case CMD_SELECT_BASE:
    case CMD_SELECT_LEFT:
    case CMD_SELECT_RIGHT:
    case CMD_SELECT_LEFT_RIGHT:
    case CMD_SELECT_RIGHT_LEFT:
    case CMD_ACCEPT_FILE_1:
    case CMD_ACCEPT_FILE_2:
        event.Enable(true);
        break;
    default:
        event.Skip();
        break;
    }
}

void CMergeCtrl::OnFindEvt(wxFindDialogEvent& event)
{
    Find(event.GetFindString(), (event.GetFlags() & wxFR_DOWN) != 0,
         (event.GetFlags() & wxFR_MATCHCASE) != 0);
}

void CMergeCtrl::OnCloseEvt(wxCloseEvent& event)
{
    // The base class closes first; skipping the event then lets the normal close handling go on.
    CTextCtrlParent::OnClose();
    event.Skip();
}

} // namespace TARNIX::VWM
