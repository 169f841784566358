#include "vwx/diff/VWXDiffData.h"

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMMergeManager.h"

#include <algorithm>
#include <cwctype>

namespace TARNIX::VWX
{

namespace
{

bool IsBlank(wchar_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// Only "a".."z" fold, to upper case.
wchar_t Fold(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

void Append(std::wstring& script, wchar_t op, int count)
{
    script += op;
    script += std::to_wstring(count);
}

int CountNonBlank(const wchar_t* text, int length)
{
    int count = 0;
    for (int i = 0; i < length; ++i)
        if (!IsBlank(text[i]))
            ++count;
    return count;
}

} // namespace

std::wstring BuildIntraLineScript(const wchar_t* L, int nL, const wchar_t* R, int nR,
                                  bool ignoreCase, int& matched)
{
    std::wstring script;
    matched = 0;
    int a = 0;
    int b = 0;
    while (a < nL || b < nR)
    {
        if (a < nL && b < nR)
        {
            int run = 0;
            while (a < nL && b < nR && (ignoreCase ? Fold(L[a]) == Fold(R[b]) : L[a] == R[b]))
            {
                if (!IsBlank(L[a]))
                    ++matched;
                ++a;
                ++b;
                ++run;
            }
            Append(script, L'S', run);
        }
        if (a >= nL && b < nR)
        {
            Append(script, L'R', nR - b);
            b = nR;
        }
        else if (a < nL && b >= nR)
        {
            Append(script, L'L', nL - a);
            a = nL;
        }
        else if (a < nL && b < nR)
        {
            // Re-synchronise: the next place where a few non-blank characters of the left
            // line stand in the right line again.
            int sa = a;
            int sb = b;
            bool anchored = false;
            while (a < nL || b < nR)
            {
                if (a >= nL)
                {
                    a = nL + 1;
                    b = nR + 1;
                    break;
                }
                int q = b;
                while (q < nR && R[q] != L[a])
                    ++q;
                if (q >= nR)
                {
                    ++a;
                    if (a >= nL)
                    {
                        a = nL + 1;
                        b = nR + 1;
                    }
                    continue;
                }
                const int skip = q - b;
                b = q;
                int m = 0;
                int good = 0;
                while (a < nL && b < nR && good < 3 && L[a] == R[b])
                {
                    ++a;
                    ++b;
                    ++m;
                    if (a >= nL || !IsBlank(L[a]))
                        ++good;
                }
                if (good >= 3 || (good > 0 && (a >= nL || b >= nR)))
                {
                    a -= m;
                    b -= m;
                    if (a > sa)
                        Append(script, L'L', a - sa);
                    if (b > sb)
                        Append(script, L'R', b - sb);
                    sa = a;
                    sb = b;
                    anchored = true;
                    break;
                }
                if (m < 8)
                {
                    a = a - m + 1;
                    b = b - m - skip;
                    continue;
                }
                // A long run of nearly blank characters: kept as alike without an anchor.
                a -= m;
                b -= m;
                if (a > sa)
                    Append(script, L'L', a - sa);
                if (b > sb)
                    Append(script, L'R', b - sb);
                Append(script, L'S', m);
                a += m;
                b += m;
                sa = a;
                sb = b;
            }
            if (!anchored)
            {
                if (a > sa)
                {
                    Append(script, L'L', a - sa - 1);
                    --a;
                }
                if (b > sb)
                {
                    Append(script, L'R', b - sb - 1);
                    --b;
                }
            }
        }
    }
    return script;
}

CDiffData::CDiffData() : m_bHasLongLine(false), m_bHasTooManyLines(false) {}

CDiffData::~CDiffData()
{
    ClearLinePairArray();
}

void CDiffData::ClearLinePairArray()
{
    m_aPairs.RemoveAll();
    m_aDiffBlocks.RemoveAll();
    m_aConflictBlocks.RemoveAll();
    // No row refers to a script any more.
    m_oScriptPool.Reset();
}

void CDiffData::GenerateLinePairs(VCM::CDiffFile& file1, VCM::CDiffFile& file2, bool ignoreCase,
                                  unsigned short intraLinePercent, unsigned short tabSize)
{
    ClearLinePairArray();
    file1.ExpandTabs(tabSize);
    file2.ExpandTabs(tabSize);
    DoDiff(file1, file2);
    m_bHasLongLine = file1.HasLongLine() || file2.HasLongLine();
    m_bHasTooManyLines = file1.HasTooManyLines() || file2.HasTooManyLines();
    m_aLCSList.Sort(&CDiffManager::LCSSortSequence);
    m_aPairs.Reserve(std::max(file1.GetNoLines(), file2.GetNoLines()));

    int p1 = 0;
    int p2 = 0;
    for (int i = 0; i < m_aLCSList.GetCount();)
    {
        const VCM::TLCSSequence& run = m_aLCSList[i];
        if (p1 < run.m_nStart1 && p2 < run.m_nStart2)
        {
            AddEditedBlock(file1, p1, run.m_nStart1 - 1, file2, p2, run.m_nStart2 - 1, ignoreCase,
                           intraLinePercent, false);
            p1 = run.m_nStart1;
            p2 = run.m_nStart2;
        }
        else if (p1 < run.m_nStart1)
        {
            AddDeletedBlock(file1, p1, run.m_nStart1 - 1);
            p1 = run.m_nStart1;
        }
        else if (p2 < run.m_nStart2)
        {
            AddAddedBlock(file2, p2, run.m_nStart2 - 1);
            p2 = run.m_nStart2;
        }
        else
        {
            AddMatchingRows(file1, run.m_nStart1, file2, run.m_nStart2, run.m_nLength);
            p1 += run.m_nLength;
            p2 += run.m_nLength;
            ++i;
        }
    }
    // The run list ends at both line counts; should it not, no line is left out.
    if (p1 < file1.GetNoLines() && p2 < file2.GetNoLines())
        AddEditedBlock(file1, p1, file1.GetNoLines() - 1, file2, p2, file2.GetNoLines() - 1,
                       ignoreCase, intraLinePercent, false);
    else if (p1 < file1.GetNoLines())
        AddDeletedBlock(file1, p1, file1.GetNoLines() - 1);
    else if (p2 < file2.GetNoLines())
        AddAddedBlock(file2, p2, file2.GetNoLines() - 1);
}

void CDiffData::GenerateLinePairs(const VCM::CArray<VCM::TMergeChunk>& chunks,
                                  VCM::CDiffFile& file1, VCM::CDiffFile& file2, bool ignoreCase,
                                  unsigned short intraLinePercent, unsigned short tabSize)
{
    ClearLinePairArray();
    file1.ExpandTabs(tabSize);
    file2.ExpandTabs(tabSize);
    for (int i = 0; i < chunks.GetCount(); ++i)
    {
        const VCM::TMergeChunk& chunk = chunks[i];
        // A range without lines, however it is marked, is a side that is not there.
        const bool has1 = chunk.m_nFile1Start >= 0 && chunk.m_nFile1Length > 0;
        const bool has2 = chunk.m_nFile2Start >= 0 && chunk.m_nFile2Length > 0;
        const int first1 = chunk.m_nFile1Start;
        const int last1 = first1 + chunk.m_nFile1Length - 1;
        const int first2 = chunk.m_nFile2Start;
        const int last2 = first2 + chunk.m_nFile2Length - 1;
        if (chunk.m_nType == VCM::S_SAME)
        {
            if (has1 && has2)
                AddMatchingRows(file1, first1, file2, first2, chunk.m_nFile1Length);
        }
        else if (chunk.m_nType == VCM::S_CONFLICT)
        {
            if (has1 || has2)
                AddConflictBlock(file1, has1 ? first1 : 0, has1 ? last1 : -1, file2,
                                 has2 ? first2 : 0, has2 ? last2 : -1);
        }
        else if (!has1 && has2)
            AddAddedBlock(file2, first2, last2);
        else if (has1 && !has2)
            AddDeletedBlock(file1, first1, last1);
        else if (has1 && has2)
            AddEditedBlock(file1, first1, last1, file2, first2, last2, ignoreCase, intraLinePercent,
                           chunk.m_nType == VCM::S_FILE_2);
    }
}

void CDiffData::AddMatchingRows(VCM::CDiffFile& file1, int start1, VCM::CDiffFile& file2,
                                int start2, int count)
{
    for (int i = 0; i < count; ++i)
    {
        TLinePair pair;
        pair.m_nStatus = LINE_STATUS_MATCHING;
        pair.m_nLeftLine = start1 + i;
        pair.m_oLeft = file1.GetLineText(start1 + i, true);
        pair.m_nRightLine = start2 + i;
        pair.m_oRight = file2.GetLineText(start2 + i, true);
        pair.m_oScript = m_oEmpty;
        m_aPairs.Add(std::move(pair));
    }
}

void CDiffData::AddDeletedBlock(VCM::CDiffFile& file1, int first, int last)
{
    const int start = m_aPairs.GetCount();
    for (int line = first; line <= last; ++line)
    {
        TLinePair pair;
        pair.m_nStatus = LINE_STATUS_DELETED;
        pair.m_nLeftLine = line;
        pair.m_oLeft = file1.GetLineText(line, true);
        pair.m_nRightLine = -1;
        pair.m_oRight = m_oEmpty;
        pair.m_oScript = m_oEmpty;
        m_aPairs.Add(std::move(pair));
    }
    AddBlock(start, m_aDiffBlocks);
}

void CDiffData::AddAddedBlock(VCM::CDiffFile& file2, int first, int last)
{
    const int start = m_aPairs.GetCount();
    for (int line = first; line <= last; ++line)
    {
        TLinePair pair;
        pair.m_nStatus = LINE_STATUS_ADDED;
        pair.m_nLeftLine = -1;
        pair.m_oLeft = m_oEmpty;
        pair.m_nRightLine = line;
        pair.m_oRight = file2.GetLineText(line, true);
        pair.m_oScript = m_oEmpty;
        m_aPairs.Add(std::move(pair));
    }
    AddBlock(start, m_aDiffBlocks);
}

int CDiffData::AddPairedRows(VCM::CDiffFile& file1, int first1, int last1, VCM::CDiffFile& file2,
                             int first2, int last2, TLineStatus status)
{
    const int start = m_aPairs.GetCount();
    int line1 = first1;
    int line2 = first2;
    while (line1 <= last1 || line2 <= last2)
    {
        TLinePair pair;
        pair.m_nStatus = status;
        if (line1 <= last1)
        {
            pair.m_nLeftLine = line1;
            pair.m_oLeft = file1.GetLineText(line1++, true);
        }
        else
        {
            pair.m_nLeftLine = -1;
            pair.m_oLeft = m_oEmpty;
        }
        if (line2 <= last2)
        {
            pair.m_nRightLine = line2;
            pair.m_oRight = file2.GetLineText(line2++, true);
        }
        else
        {
            pair.m_nRightLine = -1;
            pair.m_oRight = m_oEmpty;
        }
        pair.m_oScript = m_oEmpty;
        m_aPairs.Add(std::move(pair));
    }
    return start;
}

void CDiffData::AddEditedBlock(VCM::CDiffFile& file1, int first1, int last1, VCM::CDiffFile& file2,
                               int first2, int last2, bool ignoreCase, unsigned short percent,
                               bool neutral)
{
    const int start = AddPairedRows(file1, first1, last1, file2, first2, last2,
                                    neutral ? LINE_STATUS_NEUTRAL : LINE_STATUS_EDITED);
    for (int i = start; i < m_aPairs.GetCount(); ++i)
    {
        TLinePair& pair = m_aPairs[i];
        if (pair.m_oLeft.GetLength() < MAX_SCRIPT_LINE &&
            pair.m_oRight.GetLength() < MAX_SCRIPT_LINE)
            GenerateIntraLineEdits(pair, ignoreCase, percent);
    }
    AddBlock(start, m_aDiffBlocks);
}

void CDiffData::AddConflictBlock(VCM::CDiffFile& file1, int first1, int last1,
                                 VCM::CDiffFile& file2, int first2, int last2)
{
    const int start =
        AddPairedRows(file1, first1, last1, file2, first2, last2, LINE_STATUS_CONFLICT);
    AddBlock(start, m_aDiffBlocks);
    AddBlock(start, m_aConflictBlocks);
}

void CDiffData::AddBlock(int first, VCM::CArray<TLineBlock>& blocks)
{
    // A block always holds rows.
    if (first >= m_aPairs.GetCount())
        return;
    TLineBlock block;
    block.m_nFirst = first;
    block.m_nLast = m_aPairs.GetCount() - 1;
    blocks.Add(block);
}

void CDiffData::GenerateIntraLineEdits(TLinePair& pair, bool ignoreCase, unsigned short percent)
{
    pair.m_oScript = m_oEmpty;
    // Copies: the texts' pool may move while the script is interned.
    const VCM::CString left = pair.m_oLeft.GetCString();
    const VCM::CString right = pair.m_oRight.GetCString();
    const wchar_t* l = left.wc_str();
    const wchar_t* r = right.wc_str();
    const int nL = static_cast<int>(left.length());
    const int nR = static_cast<int>(right.length());
    int matched = 0;
    m_strScript = BuildIntraLineScript(l, nL, r, nR, ignoreCase, matched);
    const int base = std::max(CountNonBlank(l, nL), CountNonBlank(r, nR));
    const long long limit = static_cast<long long>(base) * percent / 100;
    if (matched > limit && static_cast<int>(m_strScript.size()) < MAX_SCRIPT_LENGTH)
        pair.m_oScript =
            m_oScriptPool.AddString(m_strScript.c_str(), static_cast<int>(m_strScript.size()));
}

TLineStatus CDiffData::GetStatus1(unsigned pair) const
{
    const TLineStatus status = m_aPairs[static_cast<int>(pair)].m_nStatus;
    return status == LINE_STATUS_DELETED ? LINE_STATUS_MISSING : status;
}

TLineStatus CDiffData::GetStatus2(unsigned pair) const
{
    const TLineStatus status = m_aPairs[static_cast<int>(pair)].m_nStatus;
    return status == LINE_STATUS_ADDED ? LINE_STATUS_MISSING : status;
}

void CDiffData::GetLineInfo1(unsigned pair, int& line, VCM::CString& text) const
{
    const TLinePair& row = m_aPairs[static_cast<int>(pair)];
    line = row.m_nLeftLine;
    text = row.m_oLeft.GetCString();
}

void CDiffData::GetLineInfo2(unsigned pair, int& line, VCM::CString& text) const
{
    const TLinePair& row = m_aPairs[static_cast<int>(pair)];
    line = row.m_nRightLine;
    text = row.m_oRight.GetCString();
}

VCM::CString CDiffData::GetLineTxt1(unsigned pair) const
{
    return m_aPairs[static_cast<int>(pair)].m_oLeft.GetCString();
}

VCM::CString CDiffData::GetLineTxt2(unsigned pair) const
{
    return m_aPairs[static_cast<int>(pair)].m_oRight.GetCString();
}

int CDiffData::GetLineNo1(unsigned pair) const
{
    return m_aPairs[static_cast<int>(pair)].m_nLeftLine;
}

int CDiffData::GetLineNo2(unsigned pair) const
{
    return m_aPairs[static_cast<int>(pair)].m_nRightLine;
}

const wchar_t* CDiffData::GetIntraLineEdits(unsigned pair) const
{
    return m_aPairs[static_cast<int>(pair)].m_oScript;
}

unsigned CDiffData::CountBlocksFrom(const VCM::CArray<TLineBlock>& blocks, unsigned pair)
{
    // Blocks are in row order: count those whose first row is at most the row.
    int low = 0;
    int high = blocks.GetCount();
    while (low < high)
    {
        const int mid = low + (high - low) / 2;
        if (static_cast<unsigned>(blocks[mid].m_nFirst) <= pair)
            low = mid + 1;
        else
            high = mid;
    }
    return static_cast<unsigned>(low);
}

unsigned CDiffData::GetDiffCount(unsigned pair) const
{
    return CountBlocksFrom(m_aDiffBlocks, pair);
}

unsigned CDiffData::GetConflictCount(unsigned pair) const
{
    return CountBlocksFrom(m_aConflictBlocks, pair);
}

bool CDiffData::GetDiffLineFromFile12(int line1, int line2, unsigned& pair) const
{
    // A row's index is never below either of its line indexes.
    const int start = std::max(0, std::max(line1, line2));
    for (int i = start; i < m_aPairs.GetCount(); ++i)
    {
        const TLinePair& row = m_aPairs[i];
        if (row.m_nLeftLine == line1 && row.m_nRightLine == line2)
        {
            pair = static_cast<unsigned>(i);
            return true;
        }
    }
    return false;
}

} // namespace TARNIX::VWX
