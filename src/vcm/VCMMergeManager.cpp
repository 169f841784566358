/*
 * Merges two changed texts against a common base in two phases: DoMerge turns two line diffs into
 * a list of chunks, and WriteToFile later renders that list. DoMerge intersects the unchanged runs
 * of both diffs, drops intersections too small to separate changes, and classifies the gap between
 * each two neighbours that remain. Chunks hold a kind and line ranges but no text, so the writer
 * needs the same three texts again. WriteToFile passes over the list twice, first to find the
 * chunk that writes the final line and then to write, because only that chunk may leave out a line
 * ending.
 */
#include "vcm/VCMMergeManager.h"

#include "vcm/VCMDiffFile.h"

#include <algorithm>

namespace TARNIX::VCM
{

namespace
{

constexpr int SHORT_STRETCH_LINES = 5;
constexpr unsigned MIN_STRETCH_CHARS = 10;

// The line's run in the diff mapped from base line to version line.
int MapThrough(const TLCSSequence& run, int baseLine)
{
    return baseLine - run.m_nStart1 + run.m_nStart2;
}

// The last line of a text that ends with a line feed is empty and stands for that line feed.
bool EndsWithLineFeedLine(const CDiffFile& file, int start, int count)
{
    // An empty line in the middle of the text is a real line, so the range must reach the last
    // line of the file before its length matters.
    if (count <= 0 || start + count != file.GetNoLines())
        return false;
    int length = 0;
    file.GetLineData(start + count - 1, length);
    return length == 0;
}

void WriteMarker(ITextSink* stream, const CString& text, bool lineEnd)
{
    stream->SinkWriteLine(text.wc_str(), text.length(), lineEnd);
}

} // namespace

CMergeManager::CMergeManager() {}

CMergeManager::~CMergeManager() {}

bool CMergeManager::DoMerge(CDiffFile& base, CDiffFile& file1, CDiffFile& file2, bool preferFile1)
{
    // Results of an earlier merge have to go first, since both arrays are only appended to below.
    m_aBothSame.RemoveAll(false);
    m_aMergeChunks.RemoveAll(false);
    m_oDiff1.DoDiff(base, file1);
    m_oDiff2.DoDiff(base, file2);
    CreateBothSameSequence(base, file1, file2);

    const CArray<TLCSSequence>& runs1 = m_oDiff1.GetLCSList();
    const CArray<TLCSSequence>& runs2 = m_oDiff2.GetLCSList();
    bool clean = true;
    for (int i = 1; i < m_aBothSame.GetCount(); ++i)
    {
        // A copy, because the opening entry carries run index -1, which is raised to 0 below
        // before it is used as an index; the stored entry keeps its -1.
        TLCSBothSameSequence previous = m_aBothSame[i - 1];
        const TLCSBothSameSequence& current = m_aBothSame[i];
        previous.m_nSeq1 = std::max(previous.m_nSeq1, 0);
        previous.m_nSeq2 = std::max(previous.m_nSeq2, 0);
        TBSSeqGapRange gap;
        GetBSGapLineInfo(previous, current, gap);
        // Two stretches in the same run of a diff have no change between them in that version, so
        // a change shows as a rising run index. With previous in runs 2 and 3 and current in runs
        // 2 and 4, only file 2 changed in the gap.
        if (!ProcessBSGapLineInfo(base, file1, file2, gap, previous.m_nSeq1 < current.m_nSeq1,
                                  previous.m_nSeq2 < current.m_nSeq2, preferFile1))
            clean = false;
        // The gap's chunk is added before the stretch that follows it, which keeps the list in
        // text order. The closing boundary has length 0 and adds no chunk of its own.
        if (current.m_nLength > 0)
            GenerateSameBlock(
                current.m_nStart, MapThrough(runs1[current.m_nSeq1], current.m_nStart),
                MapThrough(runs2[current.m_nSeq2], current.m_nStart), current.m_nLength);
    }
    return clean;
}

// Walks both run lists in step, like merging two sorted lists, and records the base lines covered
// by a run in each. It needs both lists in ascending base order and with at least one run, since
// the boundaries are mapped through the first and last runs.
void CMergeManager::CreateBothSameSequence(CDiffFile& base, CDiffFile& /*file1*/,
                                           CDiffFile& /*file2*/)
{
    const CArray<TLCSSequence>& runs1 = m_oDiff1.GetLCSList();
    const CArray<TLCSSequence>& runs2 = m_oDiff2.GetLCSList();
    m_aBothSame.Add(TLCSBothSameSequence(-1, -1, 0, 0));
    int i = 0;
    int j = 0;
    while (i < runs1.GetCount() && j < runs2.GetCount())
    {
        const TLCSSequence& a = runs1[i];
        const TLCSSequence& b = runs2[j];
        const int aEnd = a.m_nStart1 + a.m_nLength;
        const int bEnd = b.m_nStart1 + b.m_nLength;
        if (a.m_nLength > 0 && b.m_nLength > 0)
        {
            int start = -1;
            if (a.m_nStart1 >= b.m_nStart1 && a.m_nStart1 < bEnd)
                start = a.m_nStart1;
            else if (b.m_nStart1 >= a.m_nStart1 && b.m_nStart1 < aEnd)
                start = b.m_nStart1;
            if (start >= 0)
                AddBothSameSequence(i, j, start, std::min(aEnd, bEnd) - start, base, false);
        }
        // The run that ends first cannot overlap anything further in the other list, so only that
        // one is left behind. Empty runs advance the same way without giving a stretch.
        if (aEnd <= bEnd)
            ++i;
        else
            ++j;
    }
    // The closing boundary is an empty stretch just past the last base line. It is forced because
    // a length of 0 would otherwise be dropped, and with it the changes after the last common
    // stretch.
    AddBothSameSequence(runs1.GetCount() - 1, runs2.GetCount() - 1, base.GetNoLines(), 0, base,
                        true);
}

void CMergeManager::AddBothSameSequence(int seq1, int seq2, int start, int length, CDiffFile& base,
                                        bool force)
{
    // A dropped stretch becomes part of the surrounding gap, so changes on either side of it are
    // judged as one. Six lines are kept whatever they hold; five lines are kept with 11 counted
    // characters and dropped with 10.
    bool keep = force || length > SHORT_STRETCH_LINES;
    if (!keep && length > 0)
    {
        unsigned chars = 0;
        // Counting stops as soon as the threshold is passed, as the exact total is not needed.
        for (int i = 0; i < length && chars <= MIN_STRETCH_CHARS; ++i)
            chars += base.GetLineCharCount(start + i, true);
        keep = chars > MIN_STRETCH_CHARS;
    }
    if (keep)
        m_aBothSame.Add(TLCSBothSameSequence(seq1, seq2, start, length));
}

void CMergeManager::GetBSGapLineInfo(const TLCSBothSameSequence& previous,
                                     const TLCSBothSameSequence& current, TBSSeqGapRange& gap)
{
    // Run indexes must already be 0 or more here; DoMerge raises the opening entry's -1 before the
    // call.
    const CArray<TLCSSequence>& runs1 = m_oDiff1.GetLCSList();
    const CArray<TLCSSequence>& runs2 = m_oDiff2.GetLCSList();
    const int prevEnd = previous.m_nStart + previous.m_nLength;
    const auto range = [](int start, int endExclusive, int& outStart, int& outEnd)
    {
        if (endExclusive - 1 < start)
        {
            outStart = -1;
            outEnd = -1;
        }
        else
        {
            outStart = start;
            outEnd = endExclusive - 1;
        }
    };
    range(prevEnd, current.m_nStart, gap.m_nBaseStart, gap.m_nBaseEnd);
    range(MapThrough(runs1[previous.m_nSeq1], prevEnd),
          MapThrough(runs1[current.m_nSeq1], current.m_nStart), gap.m_nFile1Start, gap.m_nFile1End);
    range(MapThrough(runs2[previous.m_nSeq2], prevEnd),
          MapThrough(runs2[current.m_nSeq2], current.m_nStart), gap.m_nFile2Start, gap.m_nFile2End);
}

bool CMergeManager::ProcessBSGapLineInfo(CDiffFile& base, CDiffFile& file1, CDiffFile& file2,
                                         const TBSSeqGapRange& gap, bool file1Changed,
                                         bool file2Changed, bool preferFile1)
{
    const int lb = gap.BaseLength();
    const int l1 = gap.File1Length();
    const int l2 = gap.File2Length();
    if (file1Changed && file2Changed)
    {
        // Two versions that both deleted the lines have length 0 on each side and count as the
        // same change without any comparison.
        bool same = l1 == l2;
        if (same && l1 > 0)
        {
            same = gap.m_nFile1Start >= 0 && gap.m_nFile1End < file1.GetNoLines() &&
                   gap.m_nFile2Start >= 0 && gap.m_nFile2End < file2.GetNoLines();
            for (int i = 0; same && i < l1; ++i)
                same = file1.IsLineEqual(gap.m_nFile1Start + i, file2, gap.m_nFile2Start + i);
        }
        if (same)
        {
            GenerateFile12Block(gap.m_nBaseStart, lb, gap.m_nFile1Start, gap.m_nFile2Start, l1);
            return true;
        }
        if (preferFile1)
        {
            // Returns true although the versions differ, so a preferred file 1 does not make
            // DoMerge report a conflict.
            GenerateFile1Block(gap.m_nBaseStart, lb, gap.m_nFile1Start, l1, gap.m_nFile2Start, l2);
            return true;
        }
        GenerateConflictBlock(gap.m_nBaseStart, lb, gap.m_nFile1Start, l1, gap.m_nFile2Start, l2);
        return false;
    }
    // A version without a change maps both ends of the gap through one run, so its length equals
    // the base length. That is why the file-2 and same blocks take a single length for more than
    // one text.
    if (file1Changed)
        GenerateFile1Block(gap.m_nBaseStart, lb, gap.m_nFile1Start, l1, gap.m_nFile2Start, l2);
    else if (file2Changed)
        GenerateFile2Block(gap.m_nBaseStart, gap.m_nFile1Start, l1, gap.m_nFile2Start, l2);
    else if (lb > 0 || l1 > 0 || l2 > 0)
        GenerateSameBlock(gap.m_nBaseStart, gap.m_nFile1Start, gap.m_nFile2Start, lb);
    (void)base;
    return true;
}

void CMergeManager::AddChunk(int type, int baseStart, int baseLength, int file1Start,
                             int file1Length, int file2Start, int file2Length)
{
    TMergeChunk c;
    c.m_nType = type;
    c.m_nBaseStart = baseStart;
    c.m_nBaseLength = baseLength;
    c.m_nFile1Start = file1Start;
    c.m_nFile1Length = file1Length;
    c.m_nFile2Start = file2Start;
    c.m_nFile2Length = file2Length;
    m_aMergeChunks.Add(c);
}

void CMergeManager::GenerateSameBlock(int baseStart, int file1Start, int file2Start, int length)
{
    if (length == 0)
        return;
    AddChunk(S_SAME, baseStart, length, file1Start, length, file2Start, length);
}

void CMergeManager::GenerateFile12Block(int baseStart, int baseLength, int file1Start,
                                        int file2Start, int length)
{
    // A deletion made in both versions still gets a chunk: three deleted base lines give base
    // length 3 and file lengths 0.
    if (baseLength == 0 && length == 0)
        return;
    AddChunk(S_FILE_12, baseStart, baseLength, file1Start, length, file2Start, length);
}

void CMergeManager::GenerateFile1Block(int baseStart, int baseLength, int file1Start,
                                       int file1Length, int file2Start, int file2Length)
{
    if (baseLength == 0 && file1Length == 0)
        return;
    AddChunk(S_FILE_1, baseStart, baseLength, file1Start, file1Length, file2Start, file2Length);
}

void CMergeManager::GenerateFile2Block(int baseStart, int file1Start, int length, int file2Start,
                                       int file2Length)
{
    if (length == 0 && file2Length == 0)
        return;
    // The one length stands for both base and file 1, which is unchanged here.
    AddChunk(S_FILE_2, baseStart, length, file1Start, length, file2Start, file2Length);
}

void CMergeManager::GenerateConflictBlock(int baseStart, int baseLength, int file1Start,
                                          int file1Length, int file2Start, int file2Length)
{
    // Needs no test for emptiness: two empty sides compare as the same change, so at least one
    // side has lines here.
    AddChunk(S_CONFLICT, baseStart, baseLength, file1Start, file1Length, file2Start, file2Length);
}

bool CMergeManager::WriteToFile(CDiffFile& base, CDiffFile& file1, CDiffFile& file2,
                                ITextSink* stream, const CString& label, unsigned number,
                                VFH::TEncoding encoding, bool linuxLineEndings,
                                bool reviewFile2Changes)
{
    // Both settings are made before the first line is written so that they can cover the whole
    // text.
    stream->SinkSetEncoding(VFH::ENC_UTF32, encoding);
    stream->SinkSetLineEndings(linuxLineEndings);

    // Both passes use this test, so they agree on which chunks become blocks. A block writes its
    // markers even when both sides are empty and therefore always counts as a writer.
    const auto isBlock = [&](const TMergeChunk& c)
    {
        return c.m_nType == S_CONFLICT ||
               (reviewFile2Changes && (c.m_nType == S_FILE_2 || c.m_nType == S_FILE_12));
    };
    // The last line of the merged text is the last one the last writing chunk writes.
    m_nLastWriter = -1;
    // A trailing chunk that writes nothing, such as a deletion at the end, must not be chosen, or
    // the final line would wrongly get a line ending from an earlier chunk.
    for (int i = 0; i < m_aMergeChunks.GetCount(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        int lines = 0;
        switch (c.m_nType)
        {
        case S_BASE:
            lines = c.m_nBaseLength;
            break;
        case S_FILE_1:
            lines = c.m_nFile1Length;
            break;
        default:
            lines = c.m_nFile2Length;
            break;
        }
        if (isBlock(c) || lines > 0)
            m_nLastWriter = i;
        // The writing pass stops at an unknown kind, so chunks after it cannot hold the last line.
        if (c.m_nType < S_SAME || c.m_nType > S_CONFLICT)
            break;
    }

    for (int i = 0; i < m_aMergeChunks.GetCount(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        // Lines of earlier chunks have already gone to the sink when this returns false.
        if (c.m_nType < S_SAME || c.m_nType > S_CONFLICT)
            return false;
        if (isBlock(c))
            WriteConflictLines(i, c, file1, file2, stream, label, number);
        else if (c.m_nType == S_BASE)
            WriteBaseLines(i, c, base, stream);
        else if (c.m_nType == S_FILE_1)
            WriteFile1Lines(i, c, file1, stream, false);
        else
            WriteFile2Lines(i, c, file2, stream, false);
    }
    return true;
}

void CMergeManager::WriteLines(CDiffFile& file, int start, int count, ITextSink* stream,
                               bool forceLineEnding, bool lastOfText)
{
    // An empty range may start at -1; with count 0 the loop does not run and that start is never
    // used as a line number.
    for (int i = 0; i < count; ++i)
    {
        int length = 0;
        const wchar_t* text = file.GetLineData(start + i, length);
        const bool lineEnd = forceLineEnding || !lastOfText || i + 1 < count;
        stream->SinkWriteLine(text, static_cast<size_t>(length), lineEnd);
    }
}

void CMergeManager::WriteBaseLines(int chunk, const TMergeChunk& c, CDiffFile& base,
                                   ITextSink* stream)
{
    WriteLines(base, c.m_nBaseStart, c.m_nBaseLength, stream, false, chunk == m_nLastWriter);
}

void CMergeManager::WriteFile1Lines(int chunk, const TMergeChunk& c, CDiffFile& file1,
                                    ITextSink* stream, bool forceLineEnding)
{
    WriteLines(file1, c.m_nFile1Start, c.m_nFile1Length, stream, forceLineEnding,
               chunk == m_nLastWriter);
}

void CMergeManager::WriteFile2Lines(int chunk, const TMergeChunk& c, CDiffFile& file2,
                                    ITextSink* stream, bool forceLineEnding)
{
    WriteLines(file2, c.m_nFile2Start, c.m_nFile2Length, stream, forceLineEnding,
               chunk == m_nLastWriter);
}

void CMergeManager::WriteConflictLines(int chunk, const TMergeChunk& c, CDiffFile& file1,
                                       CDiffFile& file2, ITextSink* stream, const CString& label,
                                       unsigned number)
{
    // A side that reaches its text's final line feed shows it as the line end of its last
    // line, not as an empty line of its own.
    const bool end1 = EndsWithLineFeedLine(file1, c.m_nFile1Start, c.m_nFile1Length);
    const bool end2 = EndsWithLineFeedLine(file2, c.m_nFile2Start, c.m_nFile2Length);
    CString marker;
    WriteMarker(stream, marker.DoFormatUnicode(L"<<<<<<< %s", label), true);
    // Line endings are forced because a marker always follows and must begin on its own line, even
    // if the side ends its file without a line feed.
    WriteLines(file1, c.m_nFile1Start, c.m_nFile1Length - (end1 ? 1 : 0), stream, true, false);
    WriteMarker(stream, L"=======", true);
    WriteLines(file2, c.m_nFile2Start, c.m_nFile2Length - (end2 ? 1 : 0), stream, true, false);
    // A block that ends the text keeps the text's ending: no line end after the closing
    // marker when neither version ends with one.
    const bool anyEnding = EndsWithLineFeedLine(file1, 0, file1.GetNoLines()) ||
                           EndsWithLineFeedLine(file2, 0, file2.GetNoLines());
    // The ending test covers each version as a whole, not just the block's ranges, so a version
    // whose side is empty still has its say.
    WriteMarker(stream, marker.DoFormatUnicode(L">>>>>>> %d", number),
                chunk != m_nLastWriter || anyEnding);
}

void CMergeManager::DumpMergeChunks(FILE* out)
{
    // Indexed by the chunk kind, so the order must follow the values of TMergeChunkType from 0 to
    // 5.
    static const char* const names[] = {
        "S_SAME: ", "S_BASE: ", "S_FILE_1: ", "S_FILE_2: ", "S_FILE_12: ", "S_CONFLICT: "};
    for (int i = 0; i < m_aMergeChunks.GetCount(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        // A chunk of an unknown kind is listed without a name, but its ranges are still printed.
        if (c.m_nType >= S_SAME && c.m_nType <= S_CONFLICT)
            std::fputs(names[c.m_nType], out);
        std::fprintf(out, "cmn={%d:%d} file1={%d:%d} file2={%d:%d}\n", c.m_nBaseStart,
                     c.m_nBaseLength, c.m_nFile1Start, c.m_nFile1Length, c.m_nFile2Start,
                     c.m_nFile2Length);
    }
}

} // namespace TARNIX::VCM
