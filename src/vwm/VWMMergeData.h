#pragma once

// The model behind the merge tool: the three inputs of a three-way merge (the common base,
// file 1 and file 2) as line models, the chunks of their merge, and for every chunk where its
// lines stand in the editable merged result and which of them were edited by hand.
//
// The chunks tile the merged text in order without gaps: each chunk's merged first line is
// the previous chunk's first line plus its line count. Chunk indices never change after a
// merge, so they key the hand-edit marks. The model never writes a file: the merged text
// lives in the merged pane, which saves it in the form chosen here.

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMMergeManager.h"

#include <map>
#include <vector>

class wxString;

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VWM
{

// The kind of a chunk, and the status of one merged line.
using TMergeStatus = VCM::TMergeChunkType;

// Lines of a chunk edited by hand; first is relative to the chunk's merged first line.
struct TModifiedLines
{
    unsigned m_nFirst = 0;
    unsigned m_nCount = 0;
};

class CMergeData : public VCM::CMergeManager
{
public:
    CMergeData();
    ~CMergeData() override;

    // Reads each stream whole (base, file 1, file 2) and chooses the form of the result: the
    // encoding, the line ends and the byte-order mark are file 2's where file 2 changed them
    // against the base, else file 1's. The streams stay the caller's.
    void Init(VFH::CReadStream* base, VFH::CReadStream* file1, VFH::CReadStream* file2);
    // Merges the three anew; the merged ranges are 0 until the merged pane is filled, and
    // no hand-edit mark of an earlier merge stays.
    void GenerateMergeChunks(bool ignoreWhitespace, bool ignoreCase);

    VCM::CArray<VCM::TMergeChunk>& GetMergeChunks() { return m_aMergeChunks; }
    const VCM::CArray<VCM::TMergeChunk>& GetMergeChunks() const { return m_aMergeChunks; }
    // Whether any chunk is still a conflict.
    bool HasConflict() const;

    // The merged line of a file-1 line (when at least 0), else of a file-2 line; a side line
    // beyond what its chunk now shows maps to the chunk's end. False (and 0) when both are
    // negative or no chunk holds the line.
    bool GetMergeLineFromFile12(int file1Line, int file2Line, unsigned& mergeLine) const;
    // The first chunk whose file-1 range (when file1Line is at least 0), else file-2 range,
    // ends after the line. False when both are negative (index and chunk untouched) or none
    // holds it (index the chunk count, chunk the last one examined).
    bool GetChunkFromFile12(int file1Line, int file2Line, int& index, VCM::TMergeChunk*& chunk);
    // The file-1 and file-2 lines of a merged line (-1 where the side has none); the line
    // just past a chunk still belongs to it. False when neither side has a line.
    bool GetFile12LinesFromMerge(unsigned mergeLine, int& file1Line, int& file2Line) const;

    // The chunk now shows newCount merged lines; the later chunks move by the difference.
    void PropogateMergeLineCountChanges(int index, unsigned newCount);
    // Whole lines were inserted (linesAdded above 0) or deleted (below 0) at mergeLine of the
    // merged text: the chunks' ranges and their hand-edit marks follow. A line at or beyond
    // the end of the merged text is in no chunk: nothing changes.
    void OnMergeLineCountChange(unsigned mergeLine, int linesAdded);
    // Marks count merged lines from mergeLine as edited by hand.
    void SetModifiedLines(unsigned mergeLine, unsigned count);
    // The chunk's lines were replaced by one side's: no line of it is edited by hand.
    void UnsetModifiedLinesFromChunk(int index);
    // The kind of the chunk holding the merged line, and whether the line was edited by hand.
    // False when no chunk holds it (status untouched).
    bool GetMergeLineStatus(unsigned mergeLine, TMergeStatus& status, bool& modified) const;
    // Appends to text the lines the chunk shows before anything is resolved (base lines for
    // S_BASE, file-1 lines for S_FILE_1, as many empty lines as the longer side for
    // S_CONFLICT, else file-2 lines), each but the text's first after lineEnd, and records
    // where they went; lines counts the text's lines so far.
    void AppendChunkText(VCM::TMergeChunk& chunk, const wchar_t* lineEnd, wxString& text,
                         unsigned& lines);
    // The whole merged text as it first shows, every chunk's range recorded.
    wxString GetInitialMergedText(const wchar_t* lineEnd);
    // The chunk's hand-edit marks, in the order they were added.
    std::vector<TModifiedLines> GetModifiedLines(int index) const;

    VCM::CDiffFile& GetBaseDiff() { return m_oBase; }
    VCM::CDiffFile& GetFile1Diff() { return m_oFile1; }
    VCM::CDiffFile& GetFile2Diff() { return m_oFile2; }
    VFH::TEncoding GetOutputEncoding() const { return m_eOutputEncoding; }
    bool HasLinuxLineEndings() const { return m_bLinuxLineEndings; }
    // Whether the side that gives the result's form began with a byte-order mark: the saved
    // result carries one only then.
    bool HasByteOrderMark() const { return m_bByteOrderMark; }
    // Whether an input held a character its text cannot carry (a NUL, read as "."): a result
    // saved from these lines would not hold the inputs' bytes.
    bool HasReplacedCharacters() const { return m_bReplaced; }
    bool IsMergePopulated() const { return m_bMergePopulated; }
    void SetMergePopulated(bool populated) { m_bMergePopulated = populated; }

private:
    // The chunk whose merged range holds the line (first <= line < first + count); -1: none.
    int FindChunk(unsigned mergeLine) const;
    // Shortens the marks of a chunk by the lines of [first, first + count) they hold and
    // moves the marks after the range up by count.
    void TrimModifiedLines(int index, unsigned first, unsigned count);

    VCM::CDiffFile m_oBase;
    VCM::CDiffFile m_oFile1;
    VCM::CDiffFile m_oFile2;
    std::map<int, std::vector<TModifiedLines>> m_mModified; // chunk index: its hand edits
    bool m_bMergePopulated = false;
    VFH::TEncoding m_eOutputEncoding = VFH::ENC_SYSTEM;
    bool m_bLinuxLineEndings = true;
    bool m_bByteOrderMark = false;
    bool m_bReplaced = false;
};

} // namespace TARNIX::VWM
