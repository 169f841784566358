#pragma once

// The editable pane of the merge tool holding the merged result. It colours each line by the
// kind of chunk it belongs to (only the lines on screen: every placement asks the model),
// marks lines edited by hand with a yellow arrow, tells the model about every line inserted
// or deleted (typed, pasted, undone or redone) and replaces a chunk's lines when the user
// takes the base, file 1, file 2 or both sides for it.
//
// The text uses the result's line end (the model's choice), so typed line breaks and the
// saved result keep one style. Taking a side is one step of its own: the undo history is
// emptied after it, so no undo can bring back text whose chunk no longer knows it.
//
// The owner (the merge control) scrolls the pane: it has no scroll bars of its own.

#include "vwm/VWMMergeData.h"
#include "vwxeditors/VWXTextEditorCtrl.h"

namespace TARNIX::VWM
{

// What the merged pane asks of the control that owns it.
class IMergeTextOwner
{
public:
    virtual ~IMergeTextOwner() = default;
    // Whether there is a model now (the owner may have let it go).
    virtual bool HasMergeData() const = 0;
    virtual CMergeData& GetMergeData() = 0;
    // The background of the lines of a chunk kind (S_BASE to S_CONFLICT).
    virtual wxColour GetMergeColour(TMergeStatus status) = 0;
    // The pane now shows that line first.
    virtual void OnMergeCtrlScroll(int firstVisibleLine) = 0;
};

class CMergeTextCtrl : public VWX::CTextEditorCtrl
{
public:
    // The sides a chunk can be given.
    enum TSide : int
    {
        SIDE_BASE,
        SIDE_FILE_1,
        SIDE_FILE_2,
        SIDE_FILE_12, // file 1's lines, then file 2's
        SIDE_FILE_21, // file 2's lines, then file 1's
    };
    // Marker numbers: 0 hand-edited, 1 to 5 the chunk kinds S_BASE to S_CONFLICT.
    static constexpr int MARKER_MODIFIED = 0;

    CMergeTextCtrl(wxWindow* parent, IMergeTextOwner* owner);
    ~CMergeTextCtrl() override;

    // The owner's colours into the chunk markers.
    void InitialiseMarkers();
    // Fills the pane with the lines of every chunk in order, records the merged ranges and
    // empties the undo history.
    void Populate();
    // Fills the pane with a text already resolved (the output file read back); the chunks'
    // ranges must already describe it.
    void PopulateText(const wxString& text);
    void BeginPopulate();
    void FinishedPopulate();
    // Appends the lines the chunk shows at first and records where they went: base lines
    // (S_BASE), file-1 lines (S_FILE_1), as many empty lines as the longer side (S_CONFLICT),
    // else file-2 lines.
    void InsertChunk(VCM::TMergeChunk& chunk);
    // Replaces the chunk's merged lines by the side's lines and keeps the model in step: the
    // kind, the counts of this and the later chunks, no hand-edit marks. One step: the undo
    // history is emptied.
    void SelectChunk(int index, TSide side);
    // The lines a side gives a chunk, and the chunk kind it makes.
    std::vector<wxString> GetSideLines(const VCM::TMergeChunk& chunk, TSide side);
    static TMergeStatus GetSideStatus(TSide side);

    void SetMarkers(TMergeStatus status, unsigned line);
    // Places the markers of the lines on screen.
    void DrawMarkers();
    void RefreshStatus() { DrawMarkers(); }
    // Scrolls so that the line is the first visible one, without telling the owner.
    void SetLine(unsigned line);
    // Tells the owner the first visible line when it changed (or when forced).
    void DoPosChanged(bool force);
    void SetShowLineNos(bool show);
    // 10 shows the styles' own sizes.
    void SetFontSize(int size);
    // "\n" or "\r\n": the result's line end.
    const wchar_t* GetLineEnd() const;
    // The merged lines in the model's count (an empty text has none).
    unsigned GetMergedLineCount() const;

private:
    // Replaces the chunk's merged lines by lines; a break goes between lines and before a line
    // that follows them, never after the text's last line.
    void ReplaceChunkLines(const VCM::TMergeChunk& chunk, const std::vector<wxString>& lines);
    wxString SideLine(VCM::CDiffFile& file, int line) const;
    void OnModified(wxStyledTextEvent& event);
    void OnUpdateUI(wxStyledTextEvent& event);
    void OnSize(wxSizeEvent& event);

    IMergeTextOwner* m_pOwner;   // not owned
    int m_nLastFirstVisible = 0; // the first visible line last set or reported
    bool m_bPopulating = false;  // modifications are the pane's own
    bool m_bScrolling = false;   // position changes are the owner's own
    wxString m_strPending;       // text gathered while populating
    unsigned m_nPendingLines = 0;
};

} // namespace TARNIX::VWM
