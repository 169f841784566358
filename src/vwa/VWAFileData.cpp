/*
 * Finds for each line of a text the change that introduced it, and writes the result as two
 * tables. The constructor reads the lines, then goes through the records from newer to older,
 * carrying line positions back along the runs the revisions have in common. Lines refer to their
 * change by index into m_aChanges, which is also the key joining the two tables WriteDataToFiles
 * puts out. CLineOffsetAdjuster separately maps line numbers through a list of offsets.
 */
#include "vwa/VWAFileData.h"

#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"

#include <algorithm>
#include <vector>

namespace TARNIX::VWA
{

using VCM::CString;

void CFileData::CLineOffsetAdjuster::AddOffset(unsigned line, int offset)
{
    __POSITION* position = m_oOffsets.GetHeadPosition();
    while (position)
    {
        if (m_oOffsets.GetAt(position).m_nLine >= static_cast<long long>(line))
            break;
        m_oOffsets.GetNext(position);
    }
    TLineOffset entry;
    entry.m_nLine = line;
    entry.m_nOffset = offset;
    if (!position)
    {
        m_oOffsets.AddTail(entry);
        return;
    }
    m_oOffsets.InsertBefore(position, entry);
    while (position)
        m_oOffsets.GetNext(position).m_nLine -= offset;
}

unsigned CFileData::CLineOffsetAdjuster::AdjustLine(unsigned line) const
{
    const long long x = line;
    long long result = x;
    for (__POSITION* position = m_oOffsets.GetHeadPosition(); position;)
    {
        const TLineOffset& entry = m_oOffsets.GetNext(position);
        if (entry.m_nLine < x)
            result += entry.m_nOffset;
        else if (entry.m_nLine == x && entry.m_nOffset > 0)
            result += entry.m_nOffset;
        else
            break;
    }
    return static_cast<unsigned>(std::clamp<long long>(result, 0, 0xFFFFFFFFLL));
}

CFileData::CFileData() {}

CFileData::CFileData(VFH::CReadStream* stream, const VCM::CArray<TRevLCS>& records,
                     IFileDataGeneratorHelper& helper, int tabWidth)
{
    // A width of 0 or less keeps tabs. Otherwise each tab becomes the same number of spaces,
    // whatever its column.
    if (tabWidth > 0)
        m_strTabReplacement = CString(L' ', tabWidth);

    CString text;
    bool lineEnd = false;
    while (stream->ReadLine(text, lineEnd))
    {
        if (!m_strTabReplacement.empty() && text.Find(L'\t') >= 0)
            text.Replace(L"\t", m_strTabReplacement);
        TLine line;
        line.m_strText = m_oPool.AddString(text);
        // -1 marks a line whose change is still to be found.
        line.m_nChange = -1;
        m_aLines.Add(line);
    }

    // Every line is followed back through the records: its position in the revision of
    // the record at hand, until a record's runs do not carry it over to the older revision,
    // whose change then introduced it. (Composing line offsets instead cannot express lines
    // that intermediate revisions deleted and misplaces older lines near them.)
    const int count = m_aLines.GetCount();
    std::vector<long long> position(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        position[i] = i;
    // The last record has no older revision to compare with and is handled after the loop. Without
    // records this is -1 and the lines keep their -1.
    const int last = records.GetCount() - 1;
    for (int r = 0; r < last; ++r)
    {
        const TRevLCS& record = records[r];
        // Added even if no line ends up with it, so a change's index equals its record's.
        const int change =
            m_aChanges.Add(helper.GetChangeInfo(record.m_nChangeRef, record.m_nRevision, m_oPool));
        // Positions of the lines still open rise with the line, as runs do in both texts.
        int run = 0;
        for (int i = 0; i < count; ++i)
        {
            if (m_aLines[i].m_nChange >= 0)
                continue;
            const long long p = position[i];
            // Skips runs ending at or before p. run is not reset for each line, so a record costs
            // one pass over lines and runs.
            while (run < record.m_aRuns.GetCount() &&
                   static_cast<long long>(record.m_aRuns[run].m_nStart1) +
                           record.m_aRuns[run].m_nLength <=
                       p)
                ++run;
            // With a run from 4 to 2 of length 3, position 5 becomes 5 - 4 + 2 = 3; position 7
            // lies past the run and, unless another run covers it, the line takes this change.
            if (run < record.m_aRuns.GetCount() && record.m_aRuns[run].m_nStart1 <= p)
                position[i] = p - record.m_aRuns[run].m_nStart1 + record.m_aRuns[run].m_nStart2;
            else
                m_aLines[i].m_nChange = change;
        }
    }
    if (last >= 0)
    {
        const TRevLCS& record = records[last];
        const int change =
            m_aChanges.Add(helper.GetChangeInfo(record.m_nChangeRef, record.m_nRevision, m_oPool));
        // Lines carried all the way back were already in the oldest revision.
        for (int i = 0; i < count; ++i)
        {
            if (m_aLines[i].m_nChange < 0)
                m_aLines[i].m_nChange = change;
        }
    }
}

void CFileData::WriteDataToFiles(VFH::CWriteStream* lines, VFH::CWriteStream* changes)
{
    CString text;
    for (int i = 0; i < m_aLines.GetCount(); ++i)
    {
        const TLine& line = m_aLines[i];
        // Line numbers count from 1, change indices from 0. The text may contain ':', so a reader
        // must take the index after the last colon.
        text.DoFormatUnicode(L"%d:%s:%d", i + 1, line.m_strText.GetCString(), line.m_nChange);
        lines->WriteLine(text.wc_str(), text.length(), true);
    }
    for (int i = 0; i < m_aChanges.GetCount(); ++i)
    {
        const TChange& c = m_aChanges[i];
        text.DoFormatUnicode(L"%d:%d:%s:%s:%s:%s:%s:%s", i, c.m_nNumber, c.m_strName.GetCString(),
                             c.m_strClient.GetCString(), c.m_oTime.Format(wxDateTime::UTC),
                             c.m_strExtra.GetCString(), c.m_strDescription.GetCString(),
                             c.m_strStream.GetCString());
        changes->WriteLine(text.wc_str(), text.length(), true);
    }
}

} // namespace TARNIX::VWA
