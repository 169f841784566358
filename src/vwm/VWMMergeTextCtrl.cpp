/*
 * Shows the merged text for editing and keeps the model's chunk ranges in step with it. Populate
 * fills the control from the model; later edits reach the model through OnModified, while
 * SelectChunk rewrites a chunk from one side or both and then reports its new line count.
 * m_bPopulating is set while the code itself replaces text, so that this is not taken for hand
 * edits. Markers exist only on the lines in view and are drawn again on scrolling and resizing.
 * The model belongs to the owner and may be gone, hence the HasMergeData checks.
 */
#include "vwm/VWMMergeTextCtrl.h"

#include <algorithm>

namespace TARNIX::VWM
{

using VCM::TMergeChunk;

namespace
{

// Marker and style changes are left out, so DrawMarkers does not set off OnModified. The notices
// that come before a change are left out too: an edit is reported once, after the text has
// changed.
constexpr int MOD_EVENTS = wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT | wxSTC_PERFORMED_USER |
                           wxSTC_PERFORMED_UNDO | wxSTC_PERFORMED_REDO;

// Lines of a side's range; an empty range may start at -1.
void AppendRange(std::vector<int>& lines, int start, int count)
{
    for (int i = 0; i < count; ++i)
        lines.push_back(start + i);
}

} // namespace

CMergeTextCtrl::CMergeTextCtrl(wxWindow* parent, IMergeTextOwner* owner)
    : CTextEditorCtrl(parent, wxBORDER_SIMPLE), m_pOwner(owner)
{
    // The owner scrolls every pane with its own bars.
    SetUseHorizontalScrollBar(false);
    SetUseVerticalScrollBar(false);
    SetMarginType(1, wxSTC_MARGIN_SYMBOL);
    SetMarginWidth(1, 16);
    // Margin 1 shows just the hand-edit arrow.
    SetMarginMask(1, 1 << MARKER_MODIFIED);
    SetMarginWidth(2, 0);
    SetMarginMask(2, 0);
    SetMarginLeft(0);
    MarkerDefine(MARKER_MODIFIED, wxSTC_MARK_ARROW, wxColour(L"BLACK"), wxColour(L"YELLOW"));
    // In no margin's mask: these paint the background of their lines.
    for (int marker = VCM::S_BASE; marker <= VCM::S_CONFLICT; ++marker)
        MarkerDefine(marker, wxSTC_MARK_DOTDOTDOT, wxColour(L"BLACK"), wxColour(L"WHITE"));
    SetModEventMask(MOD_EVENTS);
    SetReadOnly(false);
    Bind(wxEVT_STC_MODIFIED, &CMergeTextCtrl::OnModified, this);
    Bind(wxEVT_STC_UPDATEUI, &CMergeTextCtrl::OnUpdateUI, this);
    Bind(wxEVT_SIZE, &CMergeTextCtrl::OnSize, this);
}

CMergeTextCtrl::~CMergeTextCtrl() = default;

// Gives the chunk markers the owner's colours in place of the constructor's white. Only red, green
// and blue are taken over; any alpha is dropped.
void CMergeTextCtrl::InitialiseMarkers()
{
    for (int marker = VCM::S_BASE; marker <= VCM::S_CONFLICT; ++marker)
    {
        const wxColour colour = m_pOwner->GetMergeColour(static_cast<TMergeStatus>(marker));
        MarkerSetBackground(marker, wxColour(colour.Red(), colour.Green(), colour.Blue()));
    }
}

const wchar_t* CMergeTextCtrl::GetLineEnd() const
{
    if (!m_pOwner->HasMergeData())
        return L"\n";
    return m_pOwner->GetMergeData().HasLinuxLineEndings() ? L"\n" : L"\r\n";
}

// Sums the chunks and does not ask the control, whose line count is 1 even for an empty text. The
// sum can be 0, which ReplaceChunkLines needs to tell whether a line follows a chunk.
unsigned CMergeTextCtrl::GetMergedLineCount() const
{
    if (!m_pOwner->HasMergeData())
        return 0;
    const auto& chunks = m_pOwner->GetMergeData().GetMergeChunks();
    long long total = 0;
    for (int i = 0; i < chunks.GetSize(); ++i)
        total += chunks[i].m_nMergedLength;
    return static_cast<unsigned>(total);
}

// A line outside the file gives an empty string, so a side's list keeps as many entries as its
// range has lines.
wxString CMergeTextCtrl::SideLine(VCM::CDiffFile& file, int line) const
{
    if (line < 0 || line >= file.GetNoLines())
        return wxString();
    int length = 0;
    const wchar_t* data = file.GetLineData(line, length);
    return wxString(data, static_cast<size_t>(length));
}

// Opens a fill that FinishedPopulate closes. Text is gathered in m_strPending meanwhile, and
// changes to the control are not reported to the model.
void CMergeTextCtrl::BeginPopulate()
{
    m_bPopulating = true;
    m_strPending.clear();
    m_nPendingLines = 0;
}

void CMergeTextCtrl::FinishedPopulate()
{
    // Appended with its length: a NUL inside a line stays, as it does in the inputs.
    ClearAll();
    AppendText(m_strPending);
    m_strPending.clear();
    m_strPending.Shrink();
    m_bPopulating = false;
}

// Belongs between BeginPopulate and FinishedPopulate. m_nPendingLines carries the line count from
// chunk to chunk, from which the model records where each one starts.
void CMergeTextCtrl::InsertChunk(TMergeChunk& chunk)
{
    m_pOwner->GetMergeData().AppendChunkText(chunk, GetLineEnd(), m_strPending, m_nPendingLines);
}

void CMergeTextCtrl::Populate()
{
    CMergeData& data = m_pOwner->GetMergeData();
    SetEOLMode(data.HasLinuxLineEndings() ? wxSTC_EOL_LF : wxSTC_EOL_CRLF);
    BeginPopulate();
    // Assigned after BeginPopulate, which clears the pending text. The call also records every
    // chunk's merged range.
    m_strPending = data.GetInitialMergedText(GetLineEnd());
    FinishedPopulate();
    // Without this, undo could take the text back to before the fill, where the chunk ranges no
    // longer fit.
    EmptyUndoBuffer();
    SetSavePoint();
    data.SetMergePopulated(true);
    RefreshStatus();
}

// Like Populate, but with a given text and without recording any ranges: the chunks' merged ranges
// must already fit that text.
void CMergeTextCtrl::PopulateText(const wxString& text)
{
    CMergeData& data = m_pOwner->GetMergeData();
    SetEOLMode(data.HasLinuxLineEndings() ? wxSTC_EOL_LF : wxSTC_EOL_CRLF);
    BeginPopulate();
    m_strPending = text;
    FinishedPopulate();
    EmptyUndoBuffer();
    SetSavePoint();
    data.SetMergePopulated(true);
    RefreshStatus();
}

// Both orders of the two files share S_FILE_12; which file comes first shows only in the text.
TMergeStatus CMergeTextCtrl::GetSideStatus(TSide side)
{
    switch (side)
    {
    case SIDE_BASE:
        return VCM::S_BASE;
    case SIDE_FILE_1:
        return VCM::S_FILE_1;
    case SIDE_FILE_2:
        return VCM::S_FILE_2;
    default:
        return VCM::S_FILE_12;
    }
}

// Reads from the inputs and not from the merged text, so a chunk can be switched to another side
// at any time, even after hand edits.
std::vector<wxString> CMergeTextCtrl::GetSideLines(const TMergeChunk& chunk, TSide side)
{
    CMergeData& data = m_pOwner->GetMergeData();
    std::vector<wxString> lines;
    auto take = [&](VCM::CDiffFile& file, int start, int count)
    {
        std::vector<int> numbers;
        AppendRange(numbers, start, count);
        for (const int line : numbers)
            lines.push_back(SideLine(file, line));
    };
    switch (side)
    {
    case SIDE_BASE:
        take(data.GetBaseDiff(), chunk.m_nBaseStart, chunk.m_nBaseLength);
        break;
    case SIDE_FILE_1:
        take(data.GetFile1Diff(), chunk.m_nFile1Start, chunk.m_nFile1Length);
        break;
    case SIDE_FILE_2:
        take(data.GetFile2Diff(), chunk.m_nFile2Start, chunk.m_nFile2Length);
        break;
    case SIDE_FILE_12:
        take(data.GetFile1Diff(), chunk.m_nFile1Start, chunk.m_nFile1Length);
        take(data.GetFile2Diff(), chunk.m_nFile2Start, chunk.m_nFile2Length);
        break;
    case SIDE_FILE_21:
        take(data.GetFile2Diff(), chunk.m_nFile2Start, chunk.m_nFile2Length);
        take(data.GetFile1Diff(), chunk.m_nFile1Start, chunk.m_nFile1Length);
        break;
    }
    return lines;
}

// Swaps the chunk's lines in the control only. It relies on the chunk's old merged range, so the
// model must be updated afterwards. Line breaks are the delicate part: the result must gain or
// lose exactly one break per line.
void CMergeTextCtrl::ReplaceChunkLines(const TMergeChunk& chunk, const std::vector<wxString>& lines)
{
    const wxString end = GetLineEnd();
    const int start = chunk.m_nMergedStart;
    const int count = chunk.m_nMergedLength;
    const bool follows = static_cast<long long>(start) + count < GetMergedLineCount();
    wxString text;
    int from = 0;
    int to = 0;
    if (start > 0)
    {
        // After the line before the chunk: each new line comes with the break before it.
        from = GetLineEndPosition(start - 1);
        // In a, b, c with b as the chunk, the range runs from the end of a to the end of b. Lines
        // x and y insert break, x, break, y and give a, x, y, c; no lines remove b with the break
        // before it and give a, c.
        to = count > 0 ? GetLineEndPosition(start + count - 1) : from;
        for (const wxString& line : lines)
            text << end << line;
    }
    else
    {
        // The chunk starts the text: breaks between the lines, and one before a line that
        // follows; an empty side takes the following line's break with its lines.
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (i > 0)
                text << end;
            text << lines[i];
        }
        from = 0;
        // With a, b and chunk a emptied, the range reaches to the start of b, so no blank line
        // stays on top. If new lines come or nothing follows, it stops at the end of the chunk's
        // last line.
        if (count > 0)
            to = !lines.empty() || !follows ? GetLineEndPosition(count - 1)
                                            : PositionFromLine(count);
        // An empty chunk at the top has no break of its own: putting x before b needs one after x,
        // or the two would join into one line.
        if (count == 0 && !lines.empty() && follows)
            text << end;
    }
    // The model learns the new count in one step from SelectChunk; if OnModified also reported
    // this change, the lines would be counted twice.
    m_bPopulating = true;
    SetTargetStart(from);
    SetTargetEnd(to);
    ReplaceTarget(text);
    m_bPopulating = false;
}

// Does nothing without a model or for an index out of range. A conflict chunk stops being one
// here, because its type becomes that of the chosen side.
void CMergeTextCtrl::SelectChunk(int index, TSide side)
{
    if (!m_pOwner->HasMergeData())
        return;
    CMergeData& data = m_pOwner->GetMergeData();
    auto& chunks = data.GetMergeChunks();
    if (index < 0 || index >= chunks.GetSize())
        return;
    TMergeChunk& chunk = chunks[index];
    const std::vector<wxString> lines = GetSideLines(chunk, side);
    ReplaceChunkLines(chunk, lines);
    chunk.m_nType = GetSideStatus(side);
    data.UnsetModifiedLinesFromChunk(index);
    // Comes after ReplaceChunkLines, which needs the old count. If a chunk goes from 2 lines to 5,
    // the later chunks move down by 3.
    data.PropogateMergeLineCountChanges(index, static_cast<unsigned>(lines.size()));
    // The text before is gone from the model's view of the chunk: no undo may bring it back.
    EmptyUndoBuffer();
    RefreshStatus();
}

// The status value is itself the marker number, as defined in the constructor; a status outside
// that range gets no marker.
void CMergeTextCtrl::SetMarkers(TMergeStatus status, unsigned line)
{
    if (status >= VCM::S_BASE && status <= VCM::S_CONFLICT)
        MarkerAdd(static_cast<int>(line), status);
}

void CMergeTextCtrl::DrawMarkers()
{
    // Once the owner let its model go there is nothing to mark (a redraw may still be due).
    if (!m_pOwner->HasMergeData())
        return;
    CMergeData& data = m_pOwner->GetMergeData();
    MarkerDeleteAll(-1);
    const int first = GetFirstVisibleLine();
    // One line more than fits is included, for a partly visible last line. With first 10, 30 lines
    // on screen and 35 in the text, last is min(40, 34), so 34.
    const int last = std::min(first + LinesOnScreen(), GetLineCount() - 1);
    for (int line = first; line <= last; ++line)
    {
        TMergeStatus status = VCM::S_SAME;
        bool modified = false;
        if (!data.GetMergeLineStatus(static_cast<unsigned>(line), status, modified))
            continue;
        SetMarkers(status, static_cast<unsigned>(line));
        if (modified)
            MarkerAdd(line, MARKER_MODIFIED);
    }
    m_nLastFirstVisible = first;
}

// Scrolls to a line without telling the owner. m_bScrolling blocks notices during the call, and
// DrawMarkers stores the new first line, so a later update event finds nothing changed.
void CMergeTextCtrl::SetLine(unsigned line)
{
    m_bScrolling = true;
    SetFirstVisibleLine(static_cast<int>(line));
    m_bScrolling = false;
    DrawMarkers();
}

// Redraws and tells the owner when the first visible line has moved, or regardless of that when
// forced.
void CMergeTextCtrl::DoPosChanged(bool force)
{
    if (m_bScrolling)
        return;
    const int first = GetFirstVisibleLine();
    if (!force && first == m_nLastFirstVisible)
        return;
    DrawMarkers();
    m_pOwner->OnMergeCtrlScroll(first);
}

void CMergeTextCtrl::SetShowLineNos(bool show)
{
    if (!show)
    {
        SetMarginWidth(0, 0);
        SetMarginWidth(1, 16);
        return;
    }
    SetMarginType(0, wxSTC_MARGIN_NUMBER);
    // Wide enough for the highest line number at this moment, plus 4 pixels.
    SetMarginWidth(0,
                   TextWidth(wxSTC_STYLE_LINENUMBER, wxString::Format(L"%d", GetLineCount())) + 4);
    SetMarginWidth(1, 12);
}

void CMergeTextCtrl::SetFontSize(int size)
{
    // Zoom is relative to size 10: size 12 gives 2 and size 8 gives -2. The number margin is in
    // pixels, so it is measured again if shown.
    SetZoom(size - 10);
    if (GetMarginWidth(0) > 0)
        SetShowLineNos(true);
    DrawMarkers();
}

// Passes edits on to the model, undo and redo included. Changes made while populating are ignored.
void CMergeTextCtrl::OnModified(wxStyledTextEvent& event)
{
    event.Skip();
    if (m_bPopulating || !m_pOwner->HasMergeData())
        return;
    const int type = event.GetModificationType();
    const int added = event.GetLinesAdded();
    // Where the change is, not where the caret stands: a drop or an undo may be elsewhere.
    const int line = LineFromPosition(event.GetPosition());
    if (line < 0)
        return;
    CMergeData& data = m_pOwner->GetMergeData();
    if (type & wxSTC_MOD_INSERTTEXT)
    {
        if (added > 0)
            data.OnMergeLineCountChange(static_cast<unsigned>(line), added);
        data.SetModifiedLines(static_cast<unsigned>(line), static_cast<unsigned>(added + 1));
    }
    else if ((type & wxSTC_MOD_DELETETEXT) && added < 0)
    {
        data.OnMergeLineCountChange(static_cast<unsigned>(line), added);
    }
    else
    {
        return;
    }
    // Markers are placed once the change is complete.
    CallAfter([this] { RefreshStatus(); });
}

void CMergeTextCtrl::OnUpdateUI(wxStyledTextEvent& event)
{
    event.Skip();
    DoPosChanged(false);
}

void CMergeTextCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Put off until the control has handled the new size, so that LinesOnScreen counts by it.
    CallAfter([this] { DrawMarkers(); });
}

} // namespace TARNIX::VWM
