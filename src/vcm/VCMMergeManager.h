#pragma once

#include "vcm/VCMDiffManager.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMStringPool.h"

namespace TARNIX::VCM
{

// A stretch of base lines unchanged in both versions.
struct TLCSBothSameSequence
{
    TLCSBothSameSequence() {}
    TLCSBothSameSequence(int seq1, int seq2, int start, int length)
        : m_nSeq1(seq1), m_nSeq2(seq2), m_nStart(start), m_nLength(length)
    {
    }
    bool operator==(const TLCSBothSameSequence& other) const
    {
        return m_nSeq1 == other.m_nSeq1 && m_nSeq2 == other.m_nSeq2 && m_nStart == other.m_nStart &&
               m_nLength == other.m_nLength;
    }
    bool operator!=(const TLCSBothSameSequence& other) const { return !operator==(other); }

    int m_nSeq1 = 0;   // run of the base-to-file-1 diff holding the stretch (-1: opening)
    int m_nSeq2 = 0;   // run of the base-to-file-2 diff holding it (-1: opening)
    int m_nStart = 0;  // first base line
    int m_nLength = 0; // lines
};

// The lines between two unchanged stretches; an empty range has start and end -1.
struct TBSSeqGapRange
{
    static int Length(int start, int end) { return start < 0 ? 0 : end - start + 1; }
    int BaseLength() const { return Length(m_nBaseStart, m_nBaseEnd); }
    int File1Length() const { return Length(m_nFile1Start, m_nFile1End); }
    int File2Length() const { return Length(m_nFile2Start, m_nFile2End); }

    int m_nBaseStart = 0;  // first base line
    int m_nBaseEnd = 0;    // last base line (inclusive)
    int m_nFile1Start = 0; // first file-1 line
    int m_nFile1End = 0;   // last file-1 line (inclusive)
    int m_nFile2Start = 0; // first file-2 line
    int m_nFile2End = 0;   // last file-2 line (inclusive)
};

// Kinds of merge chunk; the values are shared with the merge tool.
enum TMergeChunkType : int
{
    S_SAME = 0,     // unchanged in both versions: written as the file-2 lines
    S_BASE = 1,     // base lines (never produced by the merge; the tool makes them)
    S_FILE_1 = 2,   // only file 1 changed (or a conflict resolved for file 1)
    S_FILE_2 = 3,   // only file 2 changed: file-2 lines, or a conflict block when reviewed
    S_FILE_12 = 4,  // the same change in both: file-2 lines, or a conflict block when reviewed
    S_CONFLICT = 5, // changed differently in both: a conflict block
};

// One stretch of the merged text. The chunk list tiles the three texts: the non-empty
// ranges of each text follow each other in order without gap or overlap.
struct TMergeChunk
{
    int m_nType = S_BASE;    // a TMergeChunkType (other values are refused by the writer)
    int m_nBaseStart = 0;    // first base line; -1 may mark an empty range
    int m_nBaseLength = 0;   // base lines
    int m_nFile1Start = 0;   // first file-1 line; -1 may mark an empty range
    int m_nFile1Length = 0;  // file-1 lines
    int m_nFile2Start = 0;   // first file-2 line; -1 may mark an empty range
    int m_nFile2Length = 0;  // file-2 lines
    int m_nMergedStart = 0;  // position in the merge tool's text; 0 here, set by the tool
    int m_nMergedLength = 0; // lines in the merge tool's text; 0 here, set by the tool
};

// Three-way merge of two changed versions of a text against their common base: every
// stretch between lines unchanged in both becomes one chunk taken from file 1, from file 2,
// the same change in both, or a conflict. Changes conflict when they touch the same base
// lines or when only an insignificant stretch (at most 5 lines holding at most 10 non-blank
// characters) separates them.
//
// Merged text (WriteToFile): every line ends with a line ending except the last line of the
// text, which reproduces whether the chosen version ended with one. A conflict block is
//   "<<<<<<< <label>", the file-1 lines, "=======", the file-2 lines, ">>>>>>> <number>",
// each on a line of its own. The empty last line of a version that ends with a line feed is
// that line feed, so it is not written as a line inside a block; the block's closing marker
// ends with a line ending unless it ends the text and neither side of it ended with one.
class CMergeManager
{
public:
    CMergeManager();
    virtual ~CMergeManager();
    CMergeManager(const CMergeManager&) = delete;
    CMergeManager& operator=(const CMergeManager&) = delete;

    // Merges file 1 and file 2 against base (all hashed with the same options); with
    // preferFile1 a region changed differently becomes S_FILE_1. True when no S_CONFLICT.
    bool DoMerge(CDiffFile& base, CDiffFile& file1, CDiffFile& file2, bool preferFile1);
    // Writes the merged text of the last DoMerge of the same texts in the encoding, with LF
    // line endings when linuxLineEndings, else CR LF. False at a chunk of an unknown kind
    // (writing stops there).
    bool WriteToFile(CDiffFile& base, CDiffFile& file1, CDiffFile& file2, ITextSink* stream,
                     const CString& label, unsigned number, VFH::TEncoding encoding,
                     bool linuxLineEndings, bool reviewFile2Changes);
    // One line per chunk: kind, then "cmn={s:l} file1={s:l} file2={s:l}".
    void DumpMergeChunks(FILE* out);

    const CArray<TMergeChunk>& GetMergeChunks() const { return m_aMergeChunks; }

protected:
    void CreateBothSameSequence(CDiffFile& base, CDiffFile& file1, CDiffFile& file2);
    void AddBothSameSequence(int seq1, int seq2, int start, int length, CDiffFile& base,
                             bool force);
    void GetBSGapLineInfo(const TLCSBothSameSequence& previous, const TLCSBothSameSequence& current,
                          TBSSeqGapRange& gap);
    // At most one chunk for a gap; false when it is a conflict.
    bool ProcessBSGapLineInfo(CDiffFile& base, CDiffFile& file1, CDiffFile& file2,
                              const TBSSeqGapRange& gap, bool file1Changed, bool file2Changed,
                              bool preferFile1);

    void WriteBaseLines(int chunk, const TMergeChunk& c, CDiffFile& base, ITextSink* stream);
    void WriteFile1Lines(int chunk, const TMergeChunk& c, CDiffFile& file1, ITextSink* stream,
                         bool forceLineEnding);
    void WriteFile2Lines(int chunk, const TMergeChunk& c, CDiffFile& file2, ITextSink* stream,
                         bool forceLineEnding);
    void WriteConflictLines(int chunk, const TMergeChunk& c, CDiffFile& file1, CDiffFile& file2,
                            ITextSink* stream, const CString& label, unsigned number);

    // Appends one chunk; the Generate*Block members decide whether a chunk is due.
    void AddChunk(int type, int baseStart, int baseLength, int file1Start, int file1Length,
                  int file2Start, int file2Length);
    void GenerateSameBlock(int baseStart, int file1Start, int file2Start, int length);
    void GenerateFile12Block(int baseStart, int baseLength, int file1Start, int file2Start,
                             int length);
    void GenerateFile1Block(int baseStart, int baseLength, int file1Start, int file1Length,
                            int file2Start, int file2Length);
    void GenerateFile2Block(int baseStart, int file1Start, int length, int file2Start,
                            int file2Length);
    void GenerateConflictBlock(int baseStart, int baseLength, int file1Start, int file1Length,
                               int file2Start, int file2Length);

    CDiffManager m_oDiff1;                    // base against file 1
    CDiffManager m_oDiff2;                    // base against file 2
    CArray<TLCSBothSameSequence> m_aBothSame; // unchanged stretches, with both boundaries
    CArray<TMergeChunk> m_aMergeChunks;       // the chunks in text order
    CStringRef m_oLine;                       // scratch reference while writing

private:
    // Writes count lines of a text from start; the last one without a line ending when
    // lastOfText (and not forced).
    void WriteLines(CDiffFile& file, int start, int count, ITextSink* stream, bool forceLineEnding,
                    bool lastOfText);

    int m_nLastWriter = -1; // index of the last chunk that writes anything (WriteToFile)
};

} // namespace TARNIX::VCM
