#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMTextStream.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace TARNIX::VCM
{

class CDiffFile;
class CFilePath;
class CTimestamp;

// One run of lines equal in both texts.
struct TLCSSequence
{
    TLCSSequence() : m_nStart1(0), m_nStart2(0), m_nLength(0) {}
    TLCSSequence(int start1, int start2, int length)
        : m_nStart1(start1), m_nStart2(start2), m_nLength(length)
    {
    }
    bool operator==(const TLCSSequence& other) const
    {
        return m_nStart1 == other.m_nStart1 && m_nStart2 == other.m_nStart2 &&
               m_nLength == other.m_nLength;
    }
    bool operator!=(const TLCSSequence& other) const { return !operator==(other); }

    int m_nStart1; // zero-based first line in text 1
    int m_nStart2; // zero-based first line in text 2
    int m_nLength; // lines; 0 only for the boundary runs at (0, 0) and (count1, count2)
};

// One entry of the hunk list of the context and unified formats, one per run. Every field
// beyond the run is 0 for a run with no change before it; an entry that opens a hunk holds
// the totals of the whole hunk in its last three counts.
struct TLCSWithContext
{
    TLCSWithContext() {}
    TLCSWithContext& operator=(const TLCSSequence& run)
    {
        *this = TLCSWithContext();
        m_nStart1 = run.m_nStart1;
        m_nStart2 = run.m_nStart2;
        m_nLength = run.m_nLength;
        return *this;
    }
    bool operator==(const TLCSWithContext& other) const;
    bool operator!=(const TLCSWithContext& other) const { return !operator==(other); }

    int m_nStart1 = 0;        // the run's start in text 1
    int m_nStart2 = 0;        // the run's start in text 2
    int m_nLength = 0;        // the run's length
    int m_nContextStart = 0;  // one-based text-1 line of the first leading context line
    int m_nContextEnd = 0;    // zero-based exclusive text-1 end of the trailing context
    bool m_bNewHunk = false;  // this entry opens a hunk (else it joins an earlier one)
    int m_nContextLines = 0;  // context lines shown (hunk total on an opening entry)
    int m_nDeletedLines = 0;  // text-1 lines of the change (hunk total on an opening entry)
    int m_nInsertedLines = 0; // text-2 lines of the change (hunk total on an opening entry)
};

// Line diff of two hashed texts: the list of common runs, in order in both texts, from a
// longest-common-subsequence search by the divide-and-conquer middle-snake method in linear
// space, then a filter that drops short insignificant runs, then normalisation.
//
// After DoDiff on texts of count1 and count2 lines the runs:
// 1. increase in both texts and do not overlap;
// 2. hold lines equal in both texts (equal texts, not merely equal hashes);
// 3. begin with a run starting at (0, 0), possibly of length 0;
// 4. end with a run ending at (count1, count2), possibly of length 0 placed there;
// 5. leave as the change before each run the lines between it and the previous run: lines
//    only in text 1 are deleted, lines only in text 2 inserted.
//
// Equality is decided once per DoDiff: every line is put into a class of equal lines (its
// hash finds the candidates, its text decides), and the search compares class numbers. Lines
// whose class does not occur in the other text can belong to no common run; the search runs
// over the remaining lines only, which keeps it fast when most changes are new text and keeps
// the result a longest common subsequence. The divide-and-conquer works on an explicit stack;
// a middle-snake search of a large part that exceeds its cost limit splits at the furthest
// point reached instead, so that large texts with many differences cost a bounded amount of
// work rather than the product of their sizes. The limit is set from the searched lines so
// that texts of up to about eight thousand searched lines each are always diffed minimally.
class CDiffManager
{
public:
    // One entry of a search array: where the furthest snake on its diagonal starts and ends.
    struct TLCSSnakePoint
    {
        int m_nStart = 0; // x (text-1 line) where the snake starts
        int m_nEnd = 0;   // x where it ends
    };

    CDiffManager();
    virtual ~CDiffManager();
    CDiffManager(const CDiffManager&) = delete;
    CDiffManager& operator=(const CDiffManager&) = delete;

    // Runs of text 1 against text 2; both must carry hashes made with the same options.
    void DoDiff(CDiffFile& file1, CDiffFile& file2);
    const CArray<TLCSSequence>& GetLCSList() const { return m_aLCSList; }
    static int LCSSortSequence(const TLCSSequence* a, const TLCSSequence* b);

    // Output of the last DoDiff of the same two texts (text 1 old, text 2 new), as the
    // process locale's multibyte text. A stream that is not wide-oriented gets it as bytes in
    // large blocks (and is byte-oriented afterwards); a wide-oriented one through the C
    // library's wide-character output. Everything is handed to the stream before returning.
    int OutputAsDiff(FILE* out, CDiffFile& file1, CDiffFile& file2);
    void OutputAsDiffWithContext(FILE* out, int context, CDiffFile& file1, const CFilePath& path1,
                                 const CTimestamp& time1, CDiffFile& file2, const CFilePath& path2,
                                 const CTimestamp& time2);
    void OutputAsUnifiedDiff(FILE* out, int context, CDiffFile& file1, const CFilePath& path1,
                             const CTimestamp& time1, CDiffFile& file2, const CFilePath& path2,
                             const CTimestamp& time2);
    void CreateLCSContextList(int context, const CDiffFile& file1, CArray<TLCSWithContext>& list);
    void WriteContextHeader(FILE* out, const CFilePath& path1, const CTimestamp& time1,
                            const CFilePath& path2, const CTimestamp& time2);
    void WriteUnifiedHeader(FILE* out, const CFilePath& path1, const CTimestamp& time1,
                            const CFilePath& path2, const CTimestamp& time2);
    // Writes the common lines, from text 1, with a line ending after each but the last line
    // of the last run; true.
    bool WriteCommonFile(CDiffFile& file1, CDiffFile& file2, ITextSink* stream);

protected:
    // Divide and conquer over the searched lines h1[0..n1) and h2[0..n2) (class numbers)
    // with the sub-texts at offset1 and offset2; every run found goes to LCSAddFound in
    // text order.
    void LCSGenerate(CDiffFile& file1, CDiffFile& file2, unsigned* h1, int n1, unsigned* h2, int n2,
                     int offset1, int offset2);
    // Adds a run in whole-text coordinates: extended by one line at each end when the
    // neighbours are equal, then kept when forced, long, at the end of text 1, or holding
    // more than 10 non-blank characters.
    void LCSAddSequence(CDiffFile& file1, CDiffFile& file2, int start1, int start2, int length,
                        bool force);
    // Middle snake of a (n1 lines) and b (n2 lines), both non-empty: the edit distance with
    // the snake's start, end and diagonal (x - y), or -1 when no line is common.
    int LCSFindMiddleSnake(unsigned* a, int n1, unsigned* b, int n2, int& start, int& end,
                           int& diagonal);
    TLCSSnakePoint* LCSGetForwPtsBuffer(int halfWidth);
    TLCSSnakePoint* LCSGetBackPtsBuffer(int halfWidth);
    // One forward (backward) step on diagonal k of round d; returns the snake's length.
    int LCSfrfp2(unsigned* a, int n1, unsigned* b, int n2, TLCSSnakePoint* fwd, int d, int k);
    int LCSfrbp2(unsigned* a, int n1, unsigned* b, int n2, TLCSSnakePoint* bwd, int d, int k,
                 int delta);

    CArray<TLCSSequence> m_aLCSList; // runs of the last DoDiff

private:
    // A run of the searched lines, mapped back to whole-text runs for LCSAddSequence.
    void LCSAddFound(CDiffFile& file1, CDiffFile& file2, int start1, int start2, int length);
    // Numbers every line of both texts by its class of equal lines; true, with no classes
    // made, when the texts are equal line for line.
    bool AssignClasses(CDiffFile& file1, CDiffFile& file2);
    void Normalise();

    std::unique_ptr<TLCSSnakePoint[]> m_pForward;  // forward search array, 2 * cap + 1
    std::unique_ptr<TLCSSnakePoint[]> m_pBackward; // backward search array, 2 * cap + 1
    int m_nForwardCapacity = 0;                    // diagonals per side of m_pForward
    int m_nBackwardCapacity = 0;                   // diagonals per side of m_pBackward

    std::vector<unsigned> m_aClass1;  // class of each line of text 1 (last DoDiff)
    std::vector<unsigned> m_aClass2;  // class of each line of text 2
    std::vector<unsigned> m_aSearch1; // classes of the searched lines of text 1
    std::vector<unsigned> m_aSearch2; // classes of the searched lines of text 2
    std::vector<int> m_aIndex1;       // whole-text line of each searched line of text 1
    std::vector<int> m_aIndex2;       // whole-text line of each searched line of text 2
    int m_nCount1 = 0;                // lines of text 1 in the current DoDiff
    int m_nCount2 = 0;                // lines of text 2 in the current DoDiff
    int m_nMaxRounds = INT_MAX;       // rounds of one middle-snake search before it splits
                                      // at the furthest point; set by each DoDiff
};

} // namespace TARNIX::VCM
