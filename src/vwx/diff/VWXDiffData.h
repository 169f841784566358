#pragma once

// The rows of the side-by-side views: two texts turned into aligned line pairs, each with a
// status that picks its colours, an intra-line edit script for changed lines, and the blocks
// of non-matching rows that give "Diff n of m" and the previous/next-difference navigation.
// The text diff control and the merge control each own one model and draw from it.

#include "vcm/VCMArray.h"
#include "vcm/VCMDiffManager.h"
#include "vcm/VCMStringPool.h"

#include <string>

namespace TARNIX::VCM
{
class CDiffFile;
struct TMergeChunk;
} // namespace TARNIX::VCM

namespace TARNIX::VWX
{

// Line status of a row; selects the colours and the font of a pane's line.
using TLineStatus = int;
enum : TLineStatus
{
    LINE_STATUS_NONE = 0,
    LINE_STATUS_MATCHING = 1, // the same line on both sides
    LINE_STATUS_DELETED = 2,  // a file-1 line with no file-2 counterpart
    LINE_STATUS_ADDED = 3,    // a file-2 line with no file-1 counterpart
    LINE_STATUS_EDITED = 4,   // a row of a changed block; one side may be empty
    LINE_STATUS_CONFLICT = 5, // a row of a conflict chunk of a merge
    LINE_STATUS_MISSING = 6,  // the empty side of a deleted or added row (per-pane reading only)
    LINE_STATUS_NEUTRAL = 7,  // a row of a merge chunk changed in file 2 only
};

// Intra-line edit script of two lines: letters and decimal counts, "S" n the next n characters
// alike in both, "L" n only in the left line, "R" n only in the right. The S and L segments in
// order rebuild the left line, the S and R segments the right. matched counts the non-blank
// left characters of the S segments found by the matching passes.
std::wstring BuildIntraLineScript(const wchar_t* left, int leftLength, const wchar_t* right,
                                  int rightLength, bool ignoreCase, int& matched);

class CDiffData : public VCM::CDiffManager
{
public:
    // Rows whose two texts are both shorter than this get a script.
    static constexpr int MAX_SCRIPT_LINE = 500;
    // A script of this many characters or more is dropped.
    static constexpr int MAX_SCRIPT_LENGTH = 64;

    // One display row.
    struct TLinePair
    {
        TLineStatus m_nStatus = LINE_STATUS_NONE;
        VCM::CStringRef m_oLeft;   // file-1 line, tabs expanded; empty when none
        int m_nLeftLine = 0;       // 0-based file-1 line; -1 when none
        VCM::CStringRef m_oRight;  // file-2 line, tabs expanded; empty when none
        int m_nRightLine = 0;      // 0-based file-2 line; -1 when none
        VCM::CStringRef m_oScript; // intra-line edit script; empty when none
    };

    // A run of rows, both ends inclusive.
    struct TLineBlock
    {
        int m_nFirst = 0;
        int m_nLast = 0;
    };

    CDiffData();
    ~CDiffData() override;

    // Rebuilds everything from two line models already hashed with the caller's whitespace
    // and case options. ignoreCase only affects the scripts; intraLinePercent is the share of
    // matching characters a row needs to keep its script.
    void GenerateLinePairs(VCM::CDiffFile& file1, VCM::CDiffFile& file2, bool ignoreCase,
                           unsigned short intraLinePercent, unsigned short tabSize);
    // Rebuilds everything from the chunks of a three-way merge of file 1 and file 2, showing
    // file 1 against file 2. The long-line and too-many-lines flags stay as they were.
    void GenerateLinePairs(const VCM::CArray<VCM::TMergeChunk>& chunks, VCM::CDiffFile& file1,
                           VCM::CDiffFile& file2, bool ignoreCase, unsigned short intraLinePercent,
                           unsigned short tabSize);
    // Empties the rows and both block lists.
    void ClearLinePairArray();

    // Readers; a row out of range throws the array's range error.
    unsigned GetNoOfLinePairs() const { return static_cast<unsigned>(m_aPairs.GetCount()); }
    // The row's status in the right pane: deleted reads as missing.
    TLineStatus GetStatus1(unsigned pair) const;
    // The row's status in the left pane: added reads as missing.
    TLineStatus GetStatus2(unsigned pair) const;
    void GetLineInfo1(unsigned pair, int& line, VCM::CString& text) const;
    void GetLineInfo2(unsigned pair, int& line, VCM::CString& text) const;
    VCM::CString GetLineTxt1(unsigned pair) const;
    VCM::CString GetLineTxt2(unsigned pair) const;
    int GetLineNo1(unsigned pair) const;
    int GetLineNo2(unsigned pair) const;
    // The row's script, empty when none; valid as long as the model is not regenerated.
    const wchar_t* GetIntraLineEdits(unsigned pair) const;
    const TLinePair& GetLinePair(unsigned pair) const { return m_aPairs[static_cast<int>(pair)]; }

    unsigned GetDiffTotal() const { return static_cast<unsigned>(m_aDiffBlocks.GetCount()); }
    // Blocks that start at or above the row: the 1-based number of the block holding it or
    // of the last block above it; 0 above the first block.
    unsigned GetDiffCount(unsigned pair) const;
    unsigned GetConflictTotal() const
    {
        return static_cast<unsigned>(m_aConflictBlocks.GetCount());
    }
    unsigned GetConflictCount(unsigned pair) const;
    const VCM::CArray<TLineBlock>& GetDiffBlocks() const { return m_aDiffBlocks; }
    const VCM::CArray<TLineBlock>& GetConflictBlocks() const { return m_aConflictBlocks; }
    // The row whose line indexes are exactly line1 and line2 (either may be -1).
    bool GetDiffLineFromFile12(int line1, int line2, unsigned& pair) const;

    bool HasLongLine() const { return m_bHasLongLine; }
    bool HasTooManyLines() const { return m_bHasTooManyLines; }

    // Computes the row's script and keeps it when enough characters match.
    void GenerateIntraLineEdits(TLinePair& pair, bool ignoreCase, unsigned short percent);

private:
    void AddMatchingRows(VCM::CDiffFile& file1, int start1, VCM::CDiffFile& file2, int start2,
                         int count);
    void AddDeletedBlock(VCM::CDiffFile& file1, int first, int last);
    void AddAddedBlock(VCM::CDiffFile& file2, int first, int last);
    // An edited (or, with neutral, a neutral) block; first > last marks a side without lines.
    void AddEditedBlock(VCM::CDiffFile& file1, int first1, int last1, VCM::CDiffFile& file2,
                        int first2, int last2, bool ignoreCase, unsigned short percent,
                        bool neutral);
    void AddConflictBlock(VCM::CDiffFile& file1, int first1, int last1, VCM::CDiffFile& file2,
                          int first2, int last2);
    // Rows pairing the k-th line of each side; returns the block over them (none added).
    int AddPairedRows(VCM::CDiffFile& file1, int first1, int last1, VCM::CDiffFile& file2,
                      int first2, int last2, TLineStatus status);
    void AddBlock(int first, VCM::CArray<TLineBlock>& blocks);
    static unsigned CountBlocksFrom(const VCM::CArray<TLineBlock>& blocks, unsigned pair);

    VCM::CArray<TLinePair> m_aPairs;           // rows in display order
    VCM::CStringPool m_oScriptPool;            // the kept scripts
    std::wstring m_strScript;                  // scratch of the script being built
    VCM::CStringRef m_oEmpty;                  // the empty text of a missing side
    VCM::CArray<TLineBlock> m_aDiffBlocks;     // blocks of non-matching rows, in row order
    VCM::CArray<TLineBlock> m_aConflictBlocks; // conflict blocks of a merge
    bool m_bHasLongLine;                       // an input had a line over the length limit
    bool m_bHasTooManyLines;                   // an input was cut at the line-count limit
};

} // namespace TARNIX::VWX
