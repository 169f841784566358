/*
 * Shows two files side by side as paired rows and steps through the blocks where they differ.
 * Populate reads each stream into its own diff file, GenerateDiffs hashes both and pairs their
 * lines, and rows are then served by index, with the pane name picking the side. This window holds
 * the one scroll position, and UpdateTextCtrls copies it to both panes, so it has to follow a
 * change made in code. Comparing again works on the text already loaded. LayoutControls comes
 * after the data, because the captions, the summary and the warning strip depend on it.
 */
#include "vwxeditors/VWXTextDiffCtrl.h"

#include "vcm/VCMDiffHeaders.h"
#include "vfh/VFHReadStream.h"
#include "vrmgui/VRMFileViewPreprocessor.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/diff/VWXDiffHeaderCtrl.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"

#include <wx/dcclient.h>
#include <wx/fdrepdlg.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// Put once before the first warning; LayoutControls joins the later ones with "; ".
const wchar_t* const PSZ_WARNING = L"Warning: ";
const wchar_t* const PSZ_LONG_LINES =
    L"The diff window has truncated lines because they are too long.";
const wchar_t* const PSZ_TOO_MANY_LINES =
    L"The diff window will not show all lines because there are too many lines.";
// The %s takes m_strUnreadSides, which names one side or both joined by " and ".
const wchar_t* const PSZ_UNREAD = L"The diff window could not read %s: it shows it empty.";
// Applies only to content run through the XML parser. Exactly 10000 lines raise no warning, 10001
// do.
constexpr unsigned XML_MAX_LINES = 10000;

// A null pane counts as the left one, as does a name other than DIFF_WND_RIGHT.
bool IsRight(const wchar_t* pane)
{
    return pane != nullptr && wxString(pane) == DIFF_WND_RIGHT;
}

} // namespace

// Builds the fixed part of the view: the splitter with its two panes and the hidden warning strip.
// The captions and the summary are made later by LayoutControls, when first wanted. The panes must
// exist before the focus call and the size handler, since both lead to code that uses them.
CTextDiffCtrl::CTextDiffCtrl(wxWindow* parent, CDiffStatusbar* statusBar)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxVSCROLL | wxHSCROLL | wxNO_BORDER | wxTAB_TRAVERSAL),
      m_pParent(parent), m_pStatusBar(statusBar)
{
    // The table is built from the address of the first entry, so GetAcceleratorEntries must not
    // return an empty list.
    const wxVector<wxAcceleratorEntry> entries = GetAcceleratorEntries();
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), &entries[0]));

    m_pSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxSP_LIVE_UPDATE | wxCLIP_CHILDREN, L"splitter");
    m_pLeftPanel = new wxPanel(m_pSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pRightPanel = new wxPanel(m_pSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pLeftSizer = new wxBoxSizer(wxVERTICAL);
    m_pRightSizer = new wxBoxSizer(wxVERTICAL);
    m_pLeft = new CTextCtrl(m_pLeftPanel, this, DIFF_WND_LEFT);
    m_pRight = new CTextCtrl(m_pRightPanel, this, DIFF_WND_RIGHT);
    m_pLeftSizer->Add(m_pLeft, 1, wxEXPAND | wxLEFT | wxBOTTOM, 5);
    m_pRightSizer->Add(m_pRight, 1, wxEXPAND | wxRIGHT | wxBOTTOM, 5);
    m_pLeftPanel->SetSizer(m_pLeftSizer);
    m_pRightPanel->SetSizer(m_pRightSizer);
    // A sash position of 0 asks wxWidgets for an even split; OnSize centres it again whenever the
    // size changes.
    m_pSplitter->SplitVertically(m_pLeftPanel, m_pRightPanel, 0);
    m_pSplitter->SetMinimumPaneSize(100);

    m_pWarningPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxTAB_TRAVERSAL | wxNO_BORDER);
    auto* warningSizer = new wxBoxSizer(wxVERTICAL);
    m_pWarningPanel->SetBackgroundColour(wxColour(L"YELLOW"));
    m_pWarningText = new wxStaticText(m_pWarningPanel, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                      wxDefaultSize, wxST_NO_AUTORESIZE);
    m_pWarningText->SetFont(
        wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_BOLD)));
    m_pWarningText->SetForegroundColour(*wxBLACK);
    warningSizer->Add(m_pWarningText, 0, wxEXPAND | wxALL, 5);
    m_pWarningPanel->SetSizer(warningSizer);
    m_pWarningPanel->Hide();
    // The left pane starts as the focused one, so that find and copy have a target before the user
    // has clicked anywhere.
    OnTextCtrlSetFocus(DIFF_WND_LEFT);
    // The pane the keyboard moved to is the focused pane too, not only the one clicked last:
    // find, copy and the menu act on it.
    for (CTextCtrl* pane : {m_pLeft, m_pRight})
        pane->Bind(wxEVT_SET_FOCUS,
                   [this, pane](wxFocusEvent& event)
                   {
                       OnTextCtrlSetFocus(pane->GetName().wc_str());
                       pane->Refresh();
                       // Skipped so that the control's own focus handling still runs.
                       event.Skip();
                   });

    m_pMainSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pWarningPanel, 0, wxEXPAND);
    column->Add(m_pSplitter, 1, wxEXPAND);
    m_pMainSizer->Add(column, 1, wxEXPAND);
    SetSizer(m_pMainSizer);
    // SetSizer switches automatic layout on, so this has to come after it. Layout is then done by
    // LayoutControls, which OnSize calls after placing the sash and the scrollbars.
    SetAutoLayout(false);

    Bind(wxEVT_SIZE, &CTextDiffCtrl::OnSize, this);
    Bind(wxEVT_IDLE, &CTextDiffCtrl::OnIdle, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CTextDiffCtrl::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CTextDiffCtrl::OnScroll, this);
    // Bound as a range of ids: a command numbered outside CMD_CLOSE to CMD_OPTIONS does not reach
    // OnCommand or OnUpdate, even if a case is added for it there.
    Bind(wxEVT_MENU, &CTextDiffCtrl::OnCommand, this, CMD_CLOSE, CMD_OPTIONS);
    Bind(wxEVT_UPDATE_UI, &CTextDiffCtrl::OnUpdate, this, CMD_CLOSE, CMD_OPTIONS);
    Bind(wxEVT_FIND, &CTextDiffCtrl::OnFindEvt, this);
    Bind(wxEVT_FIND_NEXT, &CTextDiffCtrl::OnFindEvt, this);
    Bind(wxEVT_CLOSE_WINDOW, &CTextDiffCtrl::OnCloseEvt, this);
}

// The child windows are destroyed by their wxWidgets parents, and the sizers by the windows they
// were set on, so nothing is deleted here.
CTextDiffCtrl::~CTextDiffCtrl() = default;

// The bar given at construction wins over the one in the application's frame. The result is null
// when there is neither, so callers have to test it.
CDiffStatusbar* CTextDiffCtrl::GetDiffStatusBar() const
{
    if (m_pStatusBar)
        return m_pStatusBar;
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        return frame->GetDiffStatusBar();
    return nullptr;
}

// Loads both sides, compares them and places the view. A side that cannot be read does not stop
// the other: it is shown empty and named in the warning strip. A topLine of 0 means there is no
// position to restore, and the view goes to the first change instead.
void CTextDiffCtrl::Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                             const VCM::CString& name1, VFH::CReadStream* stream2,
                             const VCM::CString& name2, const VDB::TMIMERecord& mime1,
                             const VDB::TMIMERecord& mime2, const CDiffHeaders& headers,
                             unsigned int topLine)
{
    wxBusyCursor busy;
    // The second file's type and name stand for the whole view. They are set before GenerateDiffs,
    // which reads the options again.
    SetMIMERecord(mime2, name2);
    m_strFile1Header = headers.GetFile1Header();
    m_strFile2Header = headers.GetFile2Header();
    if (m_pLeftHeader)
        m_pLeftHeader->SetLabel(m_strFile1Header);
    if (m_pRightHeader)
        m_pRightHeader->SetLabel(m_strFile2Header);
    // Selected rows are indexes into the old line pairs and would point at unrelated rows after
    // loading. With nothing selected, the search for the next change below also starts at the
    // first row.
    SetSelection(VCM::CArray<unsigned int>());

    m_strUnreadSides.clear();
    m_bXMLCut = false;
    bool cut1 = false;
    bool cut2 = false;
    // A first file without a name borrows the second one's, so that the filter lookup by name
    // still has something to match.
    if (!PopulateFileData(proxy, mime1, stream1, name1.empty() ? name2 : name1, m_oFile1, cut1))
    {
        wxLogVerbose(L"Failed to preprocess '%s'.", m_strFile1Header.wc_str());
        m_strUnreadSides = m_strFile1Header.empty() ? VCM::CString(L"the left file")
                                                    : VCM::CString(L"'" + m_strFile1Header + L"'");
    }
    if (!PopulateFileData(proxy, mime2, stream2, name2, m_oFile2, cut2))
    {
        wxLogVerbose(L"Failed to preprocess '%s'.", m_strFile2Header.wc_str());
        const VCM::CString side = m_strFile2Header.empty()
                                      ? VCM::CString(L"the right file")
                                      : VCM::CString(L"'" + m_strFile2Header + L"'");
        // With both sides unread the text becomes, for example, 'a.txt' and 'b.txt'; with one it
        // is that side alone.
        m_strUnreadSides =
            m_strUnreadSides.empty() ? side : VCM::CString(m_strUnreadSides + L" and " + side);
    }
    m_bXMLCut = cut1 || cut2;
    GenerateDiffs();
    // Set only after GenerateDiffs, which has fitted the scrollbars to the new number of rows.
    SetScrollPos(wxVERTICAL, static_cast<int>(topLine), true);
    SetScrollPos(wxHORIZONTAL, 0, true);
    if (topLine == 0 && HasNextChanges())
        ShowNextChanges();
    // Setting a scroll position in code sends no scroll event, so the panes have to be moved
    // explicitly.
    UpdateTextCtrls();
    LayoutControls();
}

// Reads one side into content, through the preprocessing command and XML formatting its file type
// filter asks for. Returns true when the text is shown, even if only unformatted, and false with
// an empty file otherwise. The cut flag can become true only for parsed XML. Exceptions end here
// and count as a failed read, so Populate can go on with the other side.
bool CTextDiffCtrl::PopulateFileData(VRM::IConnectionProxyBase* proxy, const VDB::TMIMERecord& mime,
                                     VFH::CReadStream* stream, const VCM::CString& name,
                                     VCM::CDiffFileXMLParser& content, bool& cut)
{
    cut = false;
    // A side that cannot be read shows empty, never what an earlier population left.
    VCM::CDiffFile& file = content.GetDiffFile();
    file.Reset();
    // The parser object is kept between populations and may still carry the limit set for XML, so
    // the limit is put back to 0 before plain text is read.
    file.SetMaxLineCount(0);
    VFH::CReadStream* shown = nullptr;
    std::unique_ptr<VFH::CReadStream> made;
    bool result = false;
    try
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter filter;
        VCM::CString command;
        bool formatXML = false;
        // Without a filter the command stays empty and formatXML false, so the content is read as
        // plain lines.
        if (config.GetMIMEFilterFromType(mime.Type, name, filter))
        {
            command = config.GetDiffPreProcessCmd(filter);
            formatXML = config.FormatXML(filter);
        }
        bool converted = false;
        VRM::CFileViewPreprocessor preprocessor(proxy);
        const bool ok =
            preprocessor.Preprocess(stream, name, mime, mime.IsBinary(), command, shown, converted);
        // The preprocessor may hand back a stream other than the one passed in. That one is owned
        // here and freed on return, even when preprocessing reported failure; the caller's own
        // stream is not deleted.
        if (shown && shown != stream)
            made.reset(shown);
        if (ok && shown)
        {
            if (!formatXML)
            {
                file.ReadFileData(shown, true);
                result = true;
            }
            else
            {
                // The limit has to be in place before parsing, since it is applied while the lines
                // are produced.
                file.SetMaxLineCount(XML_MAX_LINES);
                if (content.ParseStream(shown))
                {
                    result = true;
                    cut = static_cast<unsigned>(file.GetNoLines()) > XML_MAX_LINES;
                }
                else
                {
                    wxLogVerbose(
                        L"Failed to parse xml. Reverting to displaying unformatted file content.");
                    // The failed parse may have left some lines behind and has moved the stream
                    // forward. The file is emptied, the limit put back to 0 and the stream
                    // rewound, so that the plain read starts from the first byte and isn't cut at
                    // the XML limit.
                    file.Reset();
                    file.SetMaxLineCount(0);
                    shown->Rewind();
                    file.ReadFileData(shown, true);
                    // Shown, only unformatted.
                    result = true;
                }
            }
        }
    }
    catch (...)
    {
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(L"Unhandled exception processing diff information", false);
        // Lines read before the exception are dropped: half a file would be compared as if it were
        // the whole and show false differences.
        file.Reset();
        result = false;
    }
    // Reached after success, failure and exceptions alike. It closes whichever stream was read,
    // the caller's included, and comes before the stream owned by made is destroyed at the end of
    // the function.
    if (shown)
        shown->Close();
    if (!result)
        file.Reset();
    return result;
}

// Compares the two loaded files under the current options, without reading the streams again;
// Populate, the recompare command and the options sheet all end up here. The order matters: the
// options decide how lines are hashed, the pairs are built after the hashes, the font step
// measures the paired rows, and the scrollbars need those measurements.
void CTextDiffCtrl::GenerateDiffs()
{
    InitialiseFonts();
    InitialiseOptions();
    m_oFile1.GetDiffFile().GenerateHash(IgnoreWhitespace(), IgnoreCase());
    m_oFile2.GetDiffFile().GenerateHash(IgnoreWhitespace(), IgnoreCase());
    // Both settings are clamped before they are narrowed to unsigned short, where a stored -1
    // would turn into 65535. A percentage of 150 becomes 100, and a tab size of -1 becomes 0.
    m_oDiffData.GenerateLinePairs(
        m_oFile1.GetDiffFile(), m_oFile2.GetDiffFile(), IgnoreCase(),
        static_cast<unsigned short>(std::clamp(GetIntraLinePercent(), 0, 100)),
        static_cast<unsigned short>(std::clamp(GetTabSize(), 0, 64)));
    OnFontSizeChanged();
    AdjustScrollbars();
    if (CDiffStatusbar* bar = GetDiffStatusBar())
    {
        bar->SetLineTotal(m_oDiffData.GetNoOfLinePairs());
        bar->SetDiffTotal(m_oDiffData.GetDiffTotal());
    }
    // The summary exists only once LayoutControls has needed it, so it may still be null on the
    // first comparison.
    if (m_pSummary)
        m_pSummary->Refresh();
}

// Measures every paired row in the current font to get the line height, the widest line and the
// width of the number column. GenerateDiffs calls it too, as new text changes the widths just as a
// new font does.
void CTextDiffCtrl::OnFontSizeChanged()
{
    CDiffTextCtrlParent::OnFontSizeChanged();
    wxClientDC dc(this);
    // Without a usable font the device context keeps its own, so the measurements still give a
    // result.
    if (GetMatchingFont().IsOk())
        dc.SetFont(GetMatchingFont());
    SetFontHeight(dc.GetCharHeight());
    int widest = 0;
    const unsigned rows = m_oDiffData.GetNoOfLinePairs();
    for (unsigned i = 0; i < rows; ++i)
    {
        // Both sides feed one maximum, because the panes share a horizontal scroll position. With
        // widest lines of 300 and 420 pixels the result is 470, the extra 50 being room after the
        // text.
        widest = std::max(widest, dc.GetTextExtent(m_oDiffData.GetLineTxt1(i)).GetWidth() + 50);
        widest = std::max(widest, dc.GetTextExtent(m_oDiffData.GetLineTxt2(i)).GetWidth() + 50);
    }
    SetMaxLineWidth(widest);
    // With no rows the column is still wide enough for one digit.
    int numbers = dc.GetTextExtent(L"1").GetWidth() + 10;
    if (rows > 0)
    {
        // Shown one-based: the last row holds the largest numbers.
        const int left = m_oDiffData.GetLineNo1(rows - 1) + 1;
        const int right = m_oDiffData.GetLineNo2(rows - 1) + 1;
        numbers = std::max(dc.GetTextExtent(wxString::Format(L"%d", left)).GetWidth(),
                           dc.GetTextExtent(wxString::Format(L"%d", right)).GetWidth()) +
                  10;
    }
    SetMaxLineNoWidth(numbers);
    if (m_pLeft)
        m_pLeft->Refresh();
    if (m_pRight)
        m_pRight->Refresh();
}

// Asks whether the strip is shown rather than reading the label alone: LayoutControls hides the
// strip without clearing the text of an earlier warning.
wxString CTextDiffCtrl::GetWarningText() const
{
    return m_pWarningPanel->IsShown() ? m_pWarningText->GetLabel() : wxString();
}

// Brings the summary, the captions and the warning strip in line with the options and the loaded
// data. It can be called at any time and again: parts are made on first need, then hidden and
// detached rather than destroyed, and put back into their sizers only when not already there.
void CTextDiffCtrl::LayoutControls()
{
    if (!m_pMainSizer)
        return;
    int unused = 0;
    // The summary is wanted only when there is something to scroll to; if the rows fit in the
    // window it is left out, whatever the option says.
    if (ShowSummary() && IsScrollBarVisible(unused))
    {
        const bool made = !m_pSummary;
        if (made)
            m_pSummary = new CDiffSummaryCtrl(this, this);
        // A new window counts as shown from the start, so IsShown alone would skip adding it to
        // the sizer. The made flag covers that first time, here and for the captions below.
        if (made || !m_pSummary->IsShown())
        {
            m_pSummary->Show();
            if (!m_pMainSizer->GetItem(m_pSummary))
                m_pMainSizer->Add(m_pSummary, 0, wxEXPAND | wxTOP | wxBOTTOM, 22);
        }
    }
    else if (m_pSummary && m_pSummary->IsShown())
    {
        m_pSummary->Hide();
        m_pMainSizer->Detach(m_pSummary);
    }

    // Without a title for each pane the captions stay hidden in this view; the stored option
    // is left as the user set it.
    const bool headers =
        ShowFileHeaders() && !m_strFile1Header.empty() && !m_strFile2Header.empty();
    if (headers)
    {
        // The two captions are made, shown and hidden together, so testing the left one answers
        // for both.
        const bool made = !m_pLeftHeader;
        if (made)
        {
            m_pLeftHeader = new CDiffHeaderCtrl(m_pLeftPanel, m_strFile1Header);
            m_pRightHeader = new CDiffHeaderCtrl(m_pRightPanel, m_strFile2Header);
        }
        if (made || !m_pLeftHeader->IsShown())
        {
            m_pLeftHeader->Show();
            m_pRightHeader->Show();
            // Inserted at index 0 to sit above the text control, which the constructor added
            // first.
            if (!m_pLeftSizer->GetItem(m_pLeftHeader))
                m_pLeftSizer->Insert(0, m_pLeftHeader, 0, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 5);
            if (!m_pRightSizer->GetItem(m_pRightHeader))
                m_pRightSizer->Insert(0, m_pRightHeader, 0, wxEXPAND | wxTOP | wxBOTTOM | wxRIGHT,
                                      5);
        }
    }
    else if (m_pLeftHeader && m_pLeftHeader->IsShown())
    {
        m_pLeftHeader->Hide();
        m_pRightHeader->Hide();
        m_pLeftSizer->Detach(m_pLeftHeader);
        m_pRightSizer->Detach(m_pRightHeader);
    }
    // Each pane has its own sizer, and the final Layout call need not reach it when the pane keeps
    // its size, so a caption that came or went is laid out here.
    m_pLeftPanel->Layout();
    m_pRightPanel->Layout();

    wxString text;
    auto add = [&text](const wxString& part)
    {
        text += text.empty() ? wxString(PSZ_WARNING) : wxString(L"; ");
        text += part;
    };
    if (m_oDiffData.HasLongLine())
        add(PSZ_LONG_LINES);
    // Lines can be missing for two reasons: the comparison reached its own limit, or a parsed XML
    // file went over XML_MAX_LINES. The user sees the same message for both.
    if (m_oDiffData.HasTooManyLines() || m_bXMLCut)
        add(PSZ_TOO_MANY_LINES);
    if (!m_strUnreadSides.empty())
        add(wxString::Format(PSZ_UNREAD, m_strUnreadSides.wc_str()));
    if (text.empty())
        m_pWarningPanel->Hide();
    else
    {
        m_pWarningText->SetLabel(text);
        m_pWarningPanel->Show();
    }
    // Comes last, so that the strip's appearance or disappearance is included when the space is
    // shared out.
    Layout();
}

unsigned int CTextDiffCtrl::GetNumberOfLines() const
{
    return m_oDiffData.GetNoOfLinePairs();
}

void CTextDiffCtrl::GetLineInfo(unsigned int line, const wchar_t* pane, int& number,
                                VCM::CString& text)
{
    if (IsRight(pane))
        m_oDiffData.GetLineInfo2(line, number, text);
    else
        m_oDiffData.GetLineInfo1(line, number, text);
    // One-based; 0 where the pane has no line.
    number += 1;
}

VCM::CString CTextDiffCtrl::GetLineText(unsigned int line, const wchar_t* pane)
{
    return IsRight(pane) ? m_oDiffData.GetLineTxt2(line) : m_oDiffData.GetLineTxt1(line);
}

TLineStatus CTextDiffCtrl::GetLineStatus(unsigned int line, bool rightPane)
{
    return rightPane ? m_oDiffData.GetStatus1(line) : m_oDiffData.GetStatus2(line);
}

// Tells whether a row has changes inside the line to draw, and hands out the edit script if so. On
// false, edits is left untouched. On true it is the pointer held by m_oDiffData, not a copy made
// here.
bool CTextDiffCtrl::LineNeedsCustomDraw(int line, const wchar_t* pane, const wchar_t*& edits)
{
    // A negative row is refused before the cast, and a row past the last pair gets the plain
    // drawing too.
    if (line < 0 || static_cast<unsigned>(line) >= m_oDiffData.GetNoOfLinePairs())
        return false;
    const TLineStatus status = GetLineStatus(static_cast<unsigned>(line), IsRight(pane));
    if (status != LINE_STATUS_EDITED && status != LINE_STATUS_NEUTRAL)
        return false;
    const wchar_t* script = m_oDiffData.GetIntraLineEdits(static_cast<unsigned>(line));
    if (!script || *script == L'\0')
        return false;
    edits = script;
    return true;
}

void CTextDiffCtrl::OnTextCtrlResized()
{
    AdjustScrollbars();
}

wxColour CTextDiffCtrl::GetBackgroundColour() const
{
    return wxPanel::GetBackgroundColour();
}

// The narrower pane sets the width, since one horizontal position serves both: with panes of 500
// and 380 pixels the answer is 380, so the end of a long line can be reached in either.
void CTextDiffCtrl::GetMaxTextCtrlSize(int& height, int& width)
{
    height = m_pLeft->GetClientSize().GetHeight();
    width = std::min(m_pLeft->GetClientSize().GetWidth(), m_pRight->GetClientSize().GetWidth());
}

// Copies this window's scroll position to both panes, which keeps paired rows level with each
// other. Negative positions are taken as 0, because the panes expect unsigned values.
void CTextDiffCtrl::UpdateTextCtrls()
{
    const unsigned top = static_cast<unsigned>(std::max(GetScrollPos(wxVERTICAL), 0));
    const unsigned left = static_cast<unsigned>(std::max(GetScrollPos(wxHORIZONTAL), 0));
    m_pLeft->ScrollToPosition(top, left);
    m_pRight->ScrollToPosition(top, left);
}

int CTextDiffCtrl::GetTopLine() const
{
    return GetScrollPos(wxVERTICAL);
}

// Scrolls so that a block of rows sits in the middle, even if it was visible already; the
// horizontal position stays.
void CTextDiffCtrl::EnsureLinesVisible(unsigned int first, unsigned int count)
{
    const int visible =
        static_cast<int>(std::min(m_pLeft->GetLineCount(), m_pRight->GetLineCount()));
    int top = 0;
    // A block that fills the pane or more starts one row below the top, leaving a row of context:
    // first 100 gives top 99. A smaller one is centred: with 40 visible rows, first 100 and count
    // 4, the top is 100 + 2 - 20 = 82. For first 5 and count 2 the sum is -14, which becomes 0
    // below.
    if (static_cast<int>(count) >= visible)
        top = first == 0 ? 0 : static_cast<int>(first) - 1;
    else
        top = static_cast<int>(first) + static_cast<int>(count) / 2 - visible / 2;
    SetScrollPos(wxVERTICAL, std::max(top, 0), true);
    UpdateTextCtrls();
}

// Stores the selection, then makes the status bar follow its first row. Without a bar the
// selection still changes.
void CTextDiffCtrl::SetSelection(const VCM::CArray<unsigned int>& lines)
{
    CTextCtrlParent::SetSelection(lines);
    CDiffStatusbar* bar = GetDiffStatusBar();
    if (!bar)
        return;
    if (GetSelLineCount() == 0)
    {
        bar->Clear();
        return;
    }
    const unsigned pair = GetSelLineFromIdx(0);
    // A row past the last pair has no status to look up, so the bar is left as it was.
    if (pair >= m_oDiffData.GetNoOfLinePairs())
        return;
    bar->SetLineTotal(m_oDiffData.GetNoOfLinePairs());
    bar->SetDiffTotal(m_oDiffData.GetDiffTotal());
    // Rows count from 0 here and from 1 in the status bar.
    bar->SetLineCurrent(pair + 1);
    if (m_oDiffData.GetStatus1(pair) == LINE_STATUS_MATCHING)
        bar->ClearDiffs();
    else
        bar->SetDiffCurrent(m_oDiffData.GetDiffCount(pair));
}

// Finds the next run of rows with one non-matching status below the selection. With rows matching,
// edited, edited, matching, added and row 1 selected, row 2 is skipped as the same block, row 3
// ends it, and the result is first 4, last 4. Two touching runs of different status are separate
// blocks. On false, first and last keep their values.
bool CTextDiffCtrl::FindNextBlock(int& first, int& last) const
{
    const int n = static_cast<int>(m_oDiffData.GetNoOfLinePairs());
    const int c =
        GetSelLineCount() == 0 ? -1 : static_cast<int>(GetSelLineFromIdx(GetSelLineCount() - 1));
    // This also covers an empty comparison: with n of 0 and nothing selected, c is -1 and so is n
    // - 1.
    if (c >= n - 1)
        return false;
    TLineStatus p = c < 0 ? 0 : m_oDiffData.GetStatus1(static_cast<unsigned>(c));
    for (int i = c + 1; i < n; ++i)
    {
        const TLineStatus s = m_oDiffData.GetStatus1(static_cast<unsigned>(i));
        if (s == p)
            continue;
        if (s != LINE_STATUS_MATCHING)
        {
            first = i;
            last = i;
            while (last + 1 < n && m_oDiffData.GetStatus1(static_cast<unsigned>(last + 1)) == s)
                ++last;
            return true;
        }
        // A matching row ends the current block, so a later run counts as new even if it has the
        // status the search started from.
        p = 0;
    }
    return false;
}

// The mirror of FindNextBlock, going up from the first selected row, so it needs a selection that
// doesn't start at row 0. The scan meets a block at its last row and then walks up to its first:
// for rows matching, edited, edited, matching with row 3 selected, it returns first 1, last 2.
bool CTextDiffCtrl::FindPrevBlock(int& first, int& last) const
{
    if (GetSelLineCount() == 0 || GetSelLineFromIdx(0) == 0)
        return false;
    const int start = static_cast<int>(GetSelLineFromIdx(0));
    TLineStatus p = m_oDiffData.GetStatus1(static_cast<unsigned>(start));
    for (int i = start - 1; i >= 0; --i)
    {
        const TLineStatus s = m_oDiffData.GetStatus1(static_cast<unsigned>(i));
        if (s == p)
            continue;
        if (s != LINE_STATUS_MATCHING)
        {
            last = i;
            first = i;
            while (first > 0 && m_oDiffData.GetStatus1(static_cast<unsigned>(first - 1)) == s)
                --first;
            return true;
        }
        p = 0;
    }
    return false;
}

// Runs the same search as ShowNextChanges without moving the view, so the command is enabled
// exactly when it would find something. OnUpdate calls this repeatedly, and each call scans rows
// until a block turns up.
bool CTextDiffCtrl::HasNextChanges() const
{
    int first = 0;
    int last = 0;
    return FindNextBlock(first, last);
}

bool CTextDiffCtrl::HasPrevChanges() const
{
    int first = 0;
    int last = 0;
    return FindPrevBlock(first, last);
}

// Selects the rows first to last inclusive and scrolls to them. The selection is also the starting
// point of the next search, which is how repeated commands step from block to block.
void CTextDiffCtrl::SelectBlock(int first, int last)
{
    VCM::CArray<unsigned int> lines;
    for (int i = first; i <= last; ++i)
        lines.Add(static_cast<unsigned int>(i));
    SetSelection(lines);
    EnsureLinesVisible(static_cast<unsigned>(first), static_cast<unsigned>(last - first + 1));
}

void CTextDiffCtrl::ShowNextChanges()
{
    int first = 0;
    int last = 0;
    if (FindNextBlock(first, last))
        SelectBlock(first, last);
}

void CTextDiffCtrl::ShowPrevChanges()
{
    int first = 0;
    int last = 0;
    if (FindPrevBlock(first, last))
        SelectBlock(first, last);
}

// Searches only the pane that has the focus, starting from the selection, or from row 0 when
// nothing is selected. A focus name other than the right pane's means the left pane.
bool CTextDiffCtrl::Find(const wxString& text, bool down, bool matchCase)
{
    const int count = GetSelLineCount();
    if (IsRight(GetFocusWndName().wc_str()))
        return m_pRight->Find(text, down, matchCase, count ? GetSelLineFromIdx(count - 1) : 0);
    return m_pLeft->Find(text, down, matchCase, count ? GetSelLineFromIdx(0) : 0);
}

// The tool tips and the context menu spell these keys out as text, so a key changed here has to be
// changed there too.
wxVector<wxAcceleratorEntry> CTextDiffCtrl::GetAcceleratorEntries() const
{
    wxVector<wxAcceleratorEntry> entries;
    entries.push_back(wxAcceleratorEntry(wxACCEL_SHIFT, WXK_F7, CMD_PREV_CHANGES));
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F7, CMD_NEXT_CHANGES));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'C', CMD_COPY));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'F', CMD_FIND));
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F3, CMD_FIND_NEXT));
    entries.push_back(wxAcceleratorEntry(wxACCEL_SHIFT, WXK_F3, CMD_FIND_PREVIOUS));
    entries.push_back(wxAcceleratorEntry(wxACCEL_CTRL, 'G', CMD_GOTO_LINE));
    entries.push_back(wxAcceleratorEntry(wxACCEL_NORMAL, WXK_ESCAPE, CMD_CLOSE));
    return entries;
}

// Adds this view's tools to a bar owned by the caller. They appear once Realize is called on the
// bar, which is left to the caller.
void CTextDiffCtrl::AppendToolbarTools(wxToolBar* toolBar, bool large)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    const int size = large ? 24 : 16;
    toolBar->SetToolBitmapSize(wxSize(size, size));
    auto bitmap = [frame, large](int image, bool disabled)
    {
        // The images come from the application's frame; without one the tools are added with empty
        // bitmaps.
        if (!frame)
            return wxBitmap();
        const auto id = static_cast<ETBImageId>(image);
        if (large)
            return disabled ? frame->GetBigToolbarDisabledBitmap(id)
                            : frame->GetBigToolbarBitmap(id);
        return disabled ? frame->GetToolbarDisabledBitmap(id) : frame->GetToolbarBitmap(id);
    };
    auto add = [&](int id, int image, const wchar_t* shortHelp, const wchar_t* longHelp,
                   wxItemKind kind = wxITEM_NORMAL)
    {
        toolBar->AddTool(id, wxEmptyString, bitmap(image, false), bitmap(image, true), kind,
                         shortHelp, longHelp);
    };
    add(CMD_FIND, 6, L"Find... (Ctrl+F)", L"Launch the Find dialog");
    add(CMD_FIND_NEXT, 7, L"Find Next (F3)", L"Find the next occurance of the specified text");
    add(CMD_FIND_PREVIOUS, 33, L"Find Previous(Shift+F3)",
        L"Find the previous occurance of the specified text");
    toolBar->AddSeparator();
    add(CMD_PREV_CHANGES, 25, L"Show previous changes (Shift+F7)",
        L"Navigate to the previous changes");
    add(CMD_NEXT_CHANGES, 23, L"Show next changes (F7)", L"Navigate to the next changes");
    toolBar->AddSeparator();
    add(CMD_INCREASE_FONT, 9, L"Increase text size", L"Increases the text size");
    add(CMD_DECREASE_FONT, 3, L"Decrease text size", L"Decreases the text size");
    toolBar->AddSeparator();
    // A check tool, because OnCommand reads the new state from the event and OnUpdate sets the
    // mark from the option.
    add(CMD_SHOW_LINE_NOS, 22, L"Show/Hide line numbers",
        L"Toggles whether the numbers for each line should be displayed down the left margin",
        wxITEM_CHECK);
    toolBar->AddSeparator();
    add(CMD_OPTIONS, 14, L"Options", L"Launch the options dialog");
}

// The items are the same for each row and pane, so both arguments are ignored.
bool CTextDiffCtrl::PopulateContextMenu(wxMenu& menu, unsigned int, const wchar_t*)
{
    menu.Append(CMD_COPY, L"C&opy\tCtrl+C", L"Copy the selected text into the clipboard");
    menu.AppendSeparator();
    menu.Append(CMD_FIND, L"&Find\tCtrl+F", L"Find specified text in the document");
    menu.Append(CMD_GOTO_LINE, L"&Goto\tCtrl+G", L"Goto a specified line within the document");
    return true;
}

void CTextDiffCtrl::OnCommand(wxCommandEvent& event)
{
    switch (event.GetId())
    {
    // Compares the loaded text again under the current options; the files are not read anew.
    case CMD_RECOMPARE:
        GenerateDiffs();
        UpdateTextCtrls();
        break;
    case CMD_SHOW_LINE_NOS:
    {
        const bool show = event.IsChecked();
        {
            // Written out before the options are read again below.
            VRO::CMIMEAppConfig config;
            VRO::TMIMEAppFilter filter;
            if (config.GetMIMEFilterFromType(GetMIMEType(), GetFileName(), filter))
                config.SetShowMIMELineNo(filter, show);
        }
        SetShowLineNos(show);
        // Stored already: closing the view must not store it again over a later change.
        InitialiseOptions();
        m_pLeft->Refresh();
        m_pRight->Refresh();
        break;
    }
    case CMD_DECREASE_FONT:
        DoDecreaseFontSize();
        break;
    case CMD_INCREASE_FONT:
        DoIncreaseFontSize();
        break;
    case CMD_PREV_CHANGES:
        ShowPrevChanges();
        break;
    case CMD_NEXT_CHANGES:
        ShowNextChanges();
        break;
    case CMD_COPY:
        DoCopy();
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
        // Only the option is flipped here. LayoutControls makes or hides the captions, and keeps
        // them hidden while either title is empty.
        SetShowFileHeaders(!ShowFileHeaders());
        LayoutControls();
        m_pSplitter->Layout();
        break;
    case CMD_VIEW_SUMMARY:
        SetShowSummary(!ShowSummary());
        LayoutControls();
        break;
    case CMD_CLOSE:
        // Closes the parent window rather than this panel. Passing false lets its close handler
        // refuse.
        if (m_pParent)
            m_pParent->Close(false);
        break;
    case CMD_OPTIONS:
        OnOptions();
        break;
    default:
        event.Skip();
        break;
    }
}

// Runs the options sheet for the filter that matches the file shown, then compares again. Without
// such a filter there is nothing to edit, and the user is told to create one.
void CTextDiffCtrl::OnOptions()
{
    if (!CFileTypePageMakers::HasDiffPages())
        return;
    VRO::TMIMEAppFilter filter;
    {
        VRO::CMIMEAppConfig config;
        if (!config.GetMIMEFilterFromType(GetMIMEType(), GetFileName(), filter))
        {
            wxLogWarning(L"You must create a file type filter for '%s' using 'Tools | Options...'",
                         GetMIMEType().wc_str());
            return;
        }
    }
    CDiffOptions sheet(this, filter);
    // With any other result the comparison on screen is left as it is.
    if (sheet.RunPropertySheet() != 5100)
        return;
    GenerateDiffs();
    UpdateTextCtrls();
}

void CTextDiffCtrl::OnUpdate(wxUpdateUIEvent& event)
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
    case CMD_FIND_NEXT:
        event.Enable(CanFindNext());
        break;
    case CMD_FIND_PREVIOUS:
        event.Enable(CanFindPrevious());
        break;
    case CMD_SHOW_LINE_NOS:
        // The mark follows the stored option and not the last click, so the tool stays right when
        // the option changes elsewhere.
        event.Check(ShowLineNos());
        event.Enable(true);
        break;
    case CMD_OPTIONS:
        // The sheet is made of the file-type pages; without them there is nothing to run.
        event.Enable(CFileTypePageMakers::HasDiffPages());
        break;
    case CMD_RECOMPARE:
    case CMD_COPY:
    case CMD_FIND:
    case CMD_VIEW_HEADERS:
    case CMD_VIEW_SUMMARY:
        event.Enable(true);
        break;
    default:
        event.Skip();
        break;
    }
}

// Serves both the first search and the repeated one from the dialog. A missing wxFR_DOWN flag
// means searching upwards.
void CTextDiffCtrl::OnFindEvt(wxFindDialogEvent& event)
{
    Find(event.GetFindString(), (event.GetFlags() & wxFR_DOWN) != 0,
         (event.GetFlags() & wxFR_MATCHCASE) != 0);
}

void CTextDiffCtrl::OnCloseEvt(wxCloseEvent& event)
{
    CTextCtrlParent::OnClose();
    // Skipped so that the normal close handling goes on once the base class has finished its own.
    event.Skip();
}

void CTextDiffCtrl::OnScroll(wxScrollWinEvent& event)
{
    DoScroll(event);
}

void CTextDiffCtrl::OnSize(wxSizeEvent& event)
{
    const wxSize size = event.GetSize();
    // Repeated events for the same size are ignored. The new size is stored before the layout
    // work, so a size event raised by that work, with the size unchanged, doesn't start it again.
    if (size != m_oLastSize)
    {
        m_oLastSize = size;
        // Both panes get half the width after each size change, which discards a sash position the
        // user dragged: a client width of 1000 puts it at 500. UpdateSize applies this at once, so
        // the scrollbars are fitted to the new pane widths.
        m_pSplitter->SetSashPosition(GetClientSize().GetWidth() / 2, false);
        m_pSplitter->UpdateSize();
        AdjustScrollbars();
        LayoutControls();
    }
    event.Skip();
}

// Finishes the layout once, at the first idle moment. Populate may have run before the window had
// its real size, so the scrollbars are fitted again and the selected block, usually the first
// change, is centred by the rows that now fit.
void CTextDiffCtrl::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (m_bInitialLayoutDone)
        return;
    m_bInitialLayoutDone = true;
    m_oLastSize = GetSize();
    AdjustScrollbars();
    LayoutControls();
    if (GetSelLineCount() > 0)
        EnsureLinesVisible(GetSelLineFromIdx(0), static_cast<unsigned>(GetSelLineCount()));
}

} // namespace TARNIX::VWX
