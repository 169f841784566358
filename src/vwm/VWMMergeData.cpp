/*
 * Merges two edited files against their base into a list of chunks and keeps that list in step
 * with the merged text while it is edited. Init loads the three inputs and GenerateMergeChunks
 * builds the chunks. GetInitialMergedText then lays them out as text and records where each one
 * starts and how long it is in merged lines. Later edits arrive as line count changes, which
 * resize the chunk concerned and shift those after it. Hand-edited lines are marked per chunk
 * index, counted from the chunk's start, so moving a chunk leaves its own marks valid.
 */
#include "vwm/VWMMergeData.h"

#include "vfh/VFHReadStream.h"

#include <wx/string.h>

#include <algorithm>

namespace TARNIX::VWM
{

using VCM::TMergeChunk;

CMergeData::CMergeData() = default;
CMergeData::~CMergeData() = default;

// The three streams must not be null, since each is dereferenced for the form of the output.
void CMergeData::Init(VFH::CReadStream* base, VFH::CReadStream* file1, VFH::CReadStream* file2)
{
    // No line limit: every line of every input takes part in the merge.
    m_oBase.ReadFileData(base, false);
    m_oFile1.ReadFileData(file1, false);
    m_oFile2.ReadFileData(file2, false);
    m_bReplaced =
        base->ReplacedNullChars() || file1->ReplacedNullChars() || file2->ReplacedNullChars();
    // File 2's encoding wins if it differs from the base's, even when file 1 changed its encoding
    // too; otherwise file 1's is used, changed or not. The byte order mark comes from the same
    // stream as the encoding, so the two belong together.
    const bool encodingOf2 = base->GetInputEncoding() != file2->GetInputEncoding();
    VFH::CReadStream* form = encodingOf2 ? file2 : file1;
    m_eOutputEncoding = form->GetInputEncoding();
    m_bByteOrderMark = form->HadByteOrderMark();
    // Decided by the same rule but separately, so the output can take its encoding from one file
    // and its line endings from the other.
    m_bLinuxLineEndings = base->HasLinuxLineEndings() != file2->HasLinuxLineEndings()
                              ? file2->HasLinuxLineEndings()
                              : file1->HasLinuxLineEndings();
}

void CMergeData::GenerateMergeChunks(bool ignoreWhitespace, bool ignoreCase)
{
    m_oBase.GenerateHash(ignoreWhitespace, ignoreCase);
    m_oFile1.GenerateHash(ignoreWhitespace, ignoreCase);
    m_oFile2.GenerateHash(ignoreWhitespace, ignoreCase);
    DoMerge(m_oBase, m_oFile1, m_oFile2, false);
    // The marks belong to the chunks of the merge before.
    m_mModified.clear();
}

bool CMergeData::HasConflict() const
{
    for (int i = 0; i < m_aMergeChunks.GetSize(); ++i)
        if (m_aMergeChunks[i].m_nType == VCM::S_CONFLICT)
            return true;
    return false;
}

// File 1's line decides when it is not negative, and file 2's is looked at only otherwise. A line
// beyond the last chunk gives false with mergeLine 0.
bool CMergeData::GetMergeLineFromFile12(int file1Line, int file2Line, unsigned& mergeLine) const
{
    mergeLine = 0;
    if (file1Line < 0 && file2Line < 0)
        return false;
    const bool first = file1Line >= 0;
    const int line = first ? file1Line : file2Line;
    for (int i = 0; i < m_aMergeChunks.GetSize(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        const int start = first ? c.m_nFile1Start : c.m_nFile2Start;
        const int length = first ? c.m_nFile1Length : c.m_nFile2Length;
        if (line < start + length)
        {
            const long long offset = std::max(0, line - start);
            mergeLine = static_cast<unsigned>(
                std::min<long long>(c.m_nMergedStart + offset,
                                    static_cast<long long>(c.m_nMergedStart) + c.m_nMergedLength));
            return true;
        }
    }
    return false;
}

// Picks the side as GetMergeLineFromFile12 does. Use index and chunk only after true: when no
// chunk matches, index has run to the chunk count while chunk still points at the last one tried.
bool CMergeData::GetChunkFromFile12(int file1Line, int file2Line, int& index, TMergeChunk*& chunk)
{
    if (file1Line < 0 && file2Line < 0)
        return false;
    const bool first = file1Line >= 0;
    const int line = first ? file1Line : file2Line;
    for (index = 0; index < m_aMergeChunks.GetSize(); ++index)
    {
        chunk = &m_aMergeChunks[index];
        const int start = first ? chunk->m_nFile1Start : chunk->m_nFile2Start;
        const int length = first ? chunk->m_nFile1Length : chunk->m_nFile2Length;
        if (line < start + length)
            return true;
    }
    return false;
}

// Each side is answered on its own. At offset 3 of a chunk with 5 lines from file 1 and 2 from
// file 2, file1Line is set and file2Line stays -1.
bool CMergeData::GetFile12LinesFromMerge(unsigned mergeLine, int& file1Line, int& file2Line) const
{
    file1Line = -1;
    file2Line = -1;
    for (int i = 0; i < m_aMergeChunks.GetSize(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        const long long end = static_cast<long long>(c.m_nMergedStart) + c.m_nMergedLength;
        if (end < mergeLine)
            continue;
        const long long offset = static_cast<long long>(mergeLine) - c.m_nMergedStart;
        if (offset >= 0 && offset < c.m_nFile1Length)
            file1Line = c.m_nFile1Start + static_cast<int>(offset);
        if (offset >= 0 && offset < c.m_nFile2Length)
            file2Line = c.m_nFile2Start + static_cast<int>(offset);
        return file1Line >= 0 || file2Line >= 0;
    }
    return false;
}

// Growing a chunk from 3 rows to 5 moves the start of each later chunk down by 2, which keeps the
// chunks adjoining. The modified marks are not adjusted here; that is left to the caller.
void CMergeData::PropogateMergeLineCountChanges(int index, unsigned newCount)
{
    if (index < 0 || index >= m_aMergeChunks.GetSize())
        return;
    TMergeChunk& chunk = m_aMergeChunks[index];
    const int delta = static_cast<int>(newCount) - chunk.m_nMergedLength;
    chunk.m_nMergedLength = static_cast<int>(newCount);
    for (int i = index + 1; i < m_aMergeChunks.GetSize(); ++i)
        m_aMergeChunks[i].m_nMergedStart += delta;
}

// Chunks with no merged rows are passed over, as no row lies before their end. The result is -1
// for a row behind the last chunk. The search relies on merged starts that ascend with the index.
int CMergeData::FindChunk(unsigned mergeLine) const
{
    for (int i = 0; i < m_aMergeChunks.GetSize(); ++i)
    {
        const TMergeChunk& c = m_aMergeChunks[i];
        if (static_cast<long long>(mergeLine) <
            static_cast<long long>(c.m_nMergedStart) + c.m_nMergedLength)
            return static_cast<long long>(mergeLine) >= c.m_nMergedStart ? i : -1;
    }
    return -1;
}

// Takes a deleted range, relative to the chunk, out of its marks. With rows 4 to 9 marked and 4
// rows deleted from row 2, the start falls in the range and becomes 2, and the end 10 becomes 6,
// leaving rows 2 to 5 marked. An entry deleted whole stays in the list with count 0 and matches no
// row.
void CMergeData::TrimModifiedLines(int index, unsigned first, unsigned count)
{
    auto found = m_mModified.find(index);
    if (found == m_mModified.end() || count == 0)
        return;
    const unsigned long long a = first;
    const unsigned long long b = a + count;
    for (TModifiedLines& entry : found->second)
    {
        // What stays of the entry's lines: those before the range, and those after it moved
        // up by the range's length.
        const unsigned long long f = entry.m_nFirst;
        const unsigned long long e = f + entry.m_nCount;
        const unsigned long long nf = f < a ? f : (f < b ? a : f - count);
        const unsigned long long ne = e <= a ? e : (e <= b ? a : e - count);
        entry.m_nFirst = static_cast<unsigned>(nf);
        entry.m_nCount = static_cast<unsigned>(ne > nf ? ne - nf : 0);
    }
}

// A positive linesAdded is an insertion at mergeLine, a negative one a deletion of that many rows
// from mergeLine on, which may run across several chunks.
void CMergeData::OnMergeLineCountChange(unsigned mergeLine, int linesAdded)
{
    if (linesAdded == 0)
        return;
    const int index = FindChunk(mergeLine);
    if (index < 0)
        return;
    TMergeChunk& chunk = m_aMergeChunks[index];
    // FindChunk only returns a chunk that holds the row, so rel is below the merged length and the
    // unsigned subtraction further down cannot wrap.
    const unsigned rel = mergeLine - static_cast<unsigned>(chunk.m_nMergedStart);
    if (linesAdded > 0)
    {
        PropogateMergeLineCountChanges(index,
                                       static_cast<unsigned>(chunk.m_nMergedLength + linesAdded));
        auto found = m_mModified.find(index);
        if (found == m_mModified.end())
            return;
        const unsigned added = static_cast<unsigned>(linesAdded);
        for (TModifiedLines& entry : found->second)
        {
            // An insertion inside a marked run widens it, so the new rows count as modified as
            // well; one before the run only moves it.
            if (rel >= entry.m_nFirst && rel < entry.m_nFirst + entry.m_nCount)
                entry.m_nCount += added;
            else if (entry.m_nFirst > rel)
                entry.m_nFirst += added; // the marked lines moved down with the insertion
        }
        return;
    }
    long long remaining = -static_cast<long long>(linesAdded);
    long long removed = 0;
    // The holding chunk gives up its lines from rel on, as many as the deletion takes.
    const long long here = std::min<long long>(chunk.m_nMergedLength - rel, remaining);
    chunk.m_nMergedLength -= static_cast<int>(here);
    remaining -= here;
    removed += here;
    TrimModifiedLines(index, rel, static_cast<unsigned>(here));
    for (int i = index + 1; i < m_aMergeChunks.GetSize(); ++i)
    {
        TMergeChunk& later = m_aMergeChunks[i];
        // The start moves by what was removed before this chunk, so this must come before its own
        // loss is added to removed. Take chunks of 5, 3 and 4 rows and delete 6 from row 3: the
        // first loses 2, the second starts at 3 and loses all 3, the third also starts at 3 and
        // loses 1.
        later.m_nMergedStart -= static_cast<int>(removed);
        if (remaining <= 0)
            continue;
        const long long take = std::min<long long>(later.m_nMergedLength, remaining);
        later.m_nMergedLength -= static_cast<int>(take);
        remaining -= take;
        removed += take;
        if (later.m_nMergedLength == 0)
            m_mModified.erase(i);
        else
            TrimModifiedLines(i, 0, static_cast<unsigned>(take));
    }
}

void CMergeData::SetModifiedLines(unsigned mergeLine, unsigned count)
{
    if (count == 0)
        return;
    const int index = FindChunk(mergeLine);
    if (index < 0)
        return;
    const unsigned rel = mergeLine - static_cast<unsigned>(m_aMergeChunks[index].m_nMergedStart);
    std::vector<TModifiedLines>& entries = m_mModified[index];
    for (TModifiedLines& entry : entries)
    {
        // A range that begins inside a marked run extends that run instead of adding an entry.
        // With rows 2 to 4 marked, marking 4 rows from row 4 makes the count 8 - 2 = 6; a range
        // already covered changes nothing.
        if (rel >= entry.m_nFirst && rel < entry.m_nFirst + entry.m_nCount)
        {
            if (rel + count > entry.m_nFirst + entry.m_nCount)
                entry.m_nCount = rel + count - entry.m_nFirst;
            return;
        }
    }
    entries.push_back(TModifiedLines{rel, count});
}

void CMergeData::UnsetModifiedLinesFromChunk(int index)
{
    m_mModified.erase(index);
}

// On false, status is left as the caller had it, while modified is always set.
bool CMergeData::GetMergeLineStatus(unsigned mergeLine, TMergeStatus& status, bool& modified) const
{
    modified = false;
    const int index = FindChunk(mergeLine);
    if (index < 0)
        return false;
    const TMergeChunk& chunk = m_aMergeChunks[index];
    // The cast relies on TMergeStatus using the same numbers as the chunk types.
    status = static_cast<TMergeStatus>(chunk.m_nType);
    const auto found = m_mModified.find(index);
    if (found != m_mModified.end())
    {
        const unsigned rel = mergeLine - static_cast<unsigned>(chunk.m_nMergedStart);
        for (const TModifiedLines& entry : found->second)
            if (rel >= entry.m_nFirst && rel < entry.m_nFirst + entry.m_nCount)
                modified = true;
    }
    return true;
}

// Adds the text of the side the chunk's type selects and sets its merged start and length. The
// counter lines runs on through all chunks, so each starts where the one before ended.
void CMergeData::AppendChunkText(TMergeChunk& chunk, const wchar_t* lineEnd, wxString& text,
                                 unsigned& lines)
{
    auto add = [&](VCM::CDiffFile* file, int line)
    {
        // The line end goes before each line but the very first, so the text does not finish with
        // one.
        if (lines > 0)
            text += lineEnd;
        // Without a file, or with a line outside it, the row stays blank but is still counted,
        // which keeps the rows in step with the merged length.
        if (file && line >= 0 && line < file->GetNoLines())
        {
            int length = 0;
            const wchar_t* data = file->GetLineData(line, length);
            text.append(data, static_cast<size_t>(length));
        }
        ++lines;
    };
    chunk.m_nMergedStart = static_cast<int>(lines);
    VCM::CDiffFile* file = nullptr;
    int start = 0;
    int count = 0;
    switch (chunk.m_nType)
    {
    case VCM::S_BASE:
        file = &m_oBase;
        start = chunk.m_nBaseStart;
        count = chunk.m_nBaseLength;
        break;
    case VCM::S_FILE_1:
        file = &m_oFile1;
        start = chunk.m_nFile1Start;
        count = chunk.m_nFile1Length;
        break;
    case VCM::S_CONFLICT:
        // Blank lines until the user decides, as many as the longer side.
        count = std::max(chunk.m_nFile1Length, chunk.m_nFile2Length);
        break;
    case VCM::S_SAME:
    case VCM::S_FILE_2:
    case VCM::S_FILE_12:
        file = &m_oFile2;
        start = chunk.m_nFile2Start;
        count = chunk.m_nFile2Length;
        break;
    // Any other type adds no rows and gets merged length 0.
    default:
        break;
    }
    for (int i = 0; i < count; ++i)
        add(file, start + i);
    chunk.m_nMergedLength = count;
}

wxString CMergeData::GetInitialMergedText(const wchar_t* lineEnd)
{
    // Only a size to reserve, with 2 characters allowed per line end; the string still grows if
    // the text turns out longer.
    size_t size = 0;
    for (const VCM::CDiffFile* file : {&m_oFile1, &m_oFile2})
        for (int i = 0; i < file->GetNoLines(); ++i)
            size += file->GetLineCharCount(i, false) + 2;
    wxString text;
    text.reserve(size);
    unsigned lines = 0;
    for (int i = 0; i < m_aMergeChunks.GetSize(); ++i)
        AppendChunkText(m_aMergeChunks[i], lineEnd, text, lines);
    return text;
}

// Returns a copy, so later edits do not change what the caller holds. The rows are relative to the
// chunk's merged start.
std::vector<TModifiedLines> CMergeData::GetModifiedLines(int index) const
{
    const auto found = m_mModified.find(index);
    return found == m_mModified.end() ? std::vector<TModifiedLines>() : found->second;
}

} // namespace TARNIX::VWM
