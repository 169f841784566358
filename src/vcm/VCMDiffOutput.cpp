// Normal, context and unified output of a line diff, and the common lines of both texts.
//
// Normal format: for each change, a deletion and then an insertion (never a "c" command):
//   "<a>d<c>" or "<a>,<b>d<c>"  text-1 lines a..b deleted, then each as "< " + line
//   "<a>a<c>" or "<a>a<c>,<d>"  text-2 lines c..d inserted after text-1 line a, each "> " + line
// Every number refers to the unchanged texts, so the commands apply in order.
//
// Unified format (a display form: its two-character prefixes are not the one patch reads):
//   "--- <path 1> <time 1>", "+++ <path 2> <time 2>", then per hunk
//   "@@ -<start>,<lines> +<start>,<lines> @@" and its lines prefixed "  ", "- " or "+ ".
// Context format:
//   "*** <path 1>\t<time 1>", "--- <path 2>\t<time 2>", then per hunk "***************",
//   "*** <first>,<last> ****" with the text-1 lines (when any are deleted), and
//   "--- <first>,<last> ----" with the text-2 lines (when any are inserted); changed lines are
//   prefixed "! " (replaced), "- " (deleted) or "+ " (inserted), context lines "  ".
// Paths are "/"-joined items (the unified form without a leading "/"); times are
// "%Y-%m-%d %H:%M:%S" in local time.

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHWriteStream.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace TARNIX::VCM
{

namespace
{

// Writes a line's characters as they are: the text is data, never a format, and a NUL in it
// does not end it.
void WriteText(FILE* out, const wchar_t* text, int length)
{
    int i = 0;
    while (i < length)
    {
        int n = 0;
        while (i + n < length && text[i + n] != 0)
            ++n;
        if (n > 0)
            std::fwprintf(out, L"%.*ls", n, text + i);
        i += n;
        if (i < length)
        {
            std::fputwc(0, out);
            ++i;
        }
    }
}

void WriteLine(FILE* out, const wchar_t* prefix, const CDiffFile& file, int line)
{
    int length = 0;
    const wchar_t* text = file.GetLineData(line, length);
    if (std::wmemchr(text, 0, static_cast<size_t>(length)))
    {
        std::fputws(prefix, out);
        WriteText(out, text, length);
        std::fputwc(L'\n', out);
        return;
    }
    // One call per line: the prefix, the text and the line end put together.
    thread_local std::wstring buffer;
    buffer.assign(prefix);
    buffer.append(text, static_cast<size_t>(length));
    buffer += L'\n';
    std::fputws(buffer.c_str(), out);
}

void WriteLines(FILE* out, const wchar_t* prefix, const CDiffFile& file, int from, int to)
{
    for (int i = from; i < to; ++i)
        WriteLine(out, prefix, file, i);
}

void WriteHeaderLine(FILE* out, const wchar_t* marker, const wchar_t* separator,
                     const CString& path, const CTimestamp& time)
{
    const CString stamp = time.Format(wxDateTime::Local);
    std::fputws(marker, out);
    WriteText(out, path.wc_str(), path.GetLength());
    std::fputws(separator, out);
    WriteText(out, stamp.wc_str(), stamp.GetLength());
    std::fputwc(L'\n', out);
}

} // namespace

bool TLCSWithContext::operator==(const TLCSWithContext& other) const
{
    return m_nStart1 == other.m_nStart1 && m_nStart2 == other.m_nStart2 &&
           m_nLength == other.m_nLength && m_nContextStart == other.m_nContextStart &&
           m_nContextEnd == other.m_nContextEnd && m_bNewHunk == other.m_bNewHunk &&
           m_nContextLines == other.m_nContextLines && m_nDeletedLines == other.m_nDeletedLines &&
           m_nInsertedLines == other.m_nInsertedLines;
}

int CDiffManager::OutputAsDiff(FILE* out, CDiffFile& file1, CDiffFile& file2)
{
    int j = 0;
    int n = 0;
    for (int i = 0; i < m_aLCSList.GetCount(); ++i)
    {
        const TLCSSequence& run = m_aLCSList[i];
        const int s1 = run.m_nStart1;
        const int s2 = run.m_nStart2;
        if (s1 > j)
        {
            if (s1 - j >= 2)
                std::fwprintf(out, L"%d,%dd%d\n", j + 1, s1, s2);
            else
                std::fwprintf(out, L"%dd%d\n", j + 1, s2);
            WriteLines(out, L"< ", file1, j, s1);
        }
        if (s2 > n)
        {
            if (s2 - n >= 2)
                std::fwprintf(out, L"%da%d,%d\n", s1, n + 1, s2);
            else
                std::fwprintf(out, L"%da%d\n", s1, s2);
            WriteLines(out, L"> ", file2, n, s2);
        }
        j = s1 + run.m_nLength;
        n = s2 + run.m_nLength;
    }
    return m_aLCSList.GetCount();
}

void CDiffManager::CreateLCSContextList(int context, const CDiffFile& file1,
                                        CArray<TLCSWithContext>& list)
{
    const int count = m_aLCSList.GetCount();
    // The empty last line of a text that ends with a line feed is that line feed, not a
    // line: it is never shown as context.
    int contextLimit = file1.GetNoLines();
    if (contextLimit > 0)
    {
        int length = 0;
        file1.GetLineData(contextLimit - 1, length);
        if (length == 0)
            --contextLimit;
    }
    list.SetSize(count);
    int p1 = 0;
    int p2 = 0;
    int opening = 0;
    for (int i = 0; i < count; ++i)
    {
        const TLCSSequence& run = m_aLCSList[i];
        TLCSWithContext& entry = list[i];
        entry = run;
        const int s1 = run.m_nStart1;
        const int s2 = run.m_nStart2;
        if (s1 > p1 || s2 > p2)
        {
            entry.m_nContextStart = std::max(p1 - context + 1, 1);
            bool joins = false;
            if (i > 0 && entry.m_nContextStart <= list[i - 1].m_nContextEnd)
            {
                joins = true;
                entry.m_nContextStart = list[i - 1].m_nContextEnd + 1;
            }
            entry.m_nContextEnd =
                std::max(s1, std::min({s1 + context, s1 + run.m_nLength, contextLimit}));
            entry.m_nDeletedLines = s1 > p1 ? s1 - p1 : 0;
            entry.m_nInsertedLines = s2 > p2 ? s2 - p2 : 0;
            entry.m_nContextLines = (p1 + 1 - entry.m_nContextStart) + (entry.m_nContextEnd - s1);
            if (joins)
            {
                TLCSWithContext& head = list[opening];
                head.m_nContextLines += entry.m_nContextLines;
                head.m_nDeletedLines += entry.m_nDeletedLines;
                head.m_nInsertedLines += entry.m_nInsertedLines;
                entry.m_bNewHunk = false;
            }
            else
            {
                entry.m_bNewHunk = true;
                opening = i;
            }
        }
        p1 = s1 + run.m_nLength;
        p2 = s2 + run.m_nLength;
    }
}

void CDiffManager::WriteUnifiedHeader(FILE* out, const CFilePath& path1, const CTimestamp& time1,
                                      const CFilePath& path2, const CTimestamp& time2)
{
    WriteHeaderLine(out, L"--- ", L" ", path1.GeneratePath(L'/', false), time1);
    WriteHeaderLine(out, L"+++ ", L" ", path2.GeneratePath(L'/', false), time2);
}

void CDiffManager::WriteContextHeader(FILE* out, const CFilePath& path1, const CTimestamp& time1,
                                      const CFilePath& path2, const CTimestamp& time2)
{
    WriteHeaderLine(out, L"*** ", L"\t", path1.GeneratePath(), time1);
    WriteHeaderLine(out, L"--- ", L"\t", path2.GeneratePath(), time2);
}

void CDiffManager::OutputAsUnifiedDiff(FILE* out, int context, CDiffFile& file1,
                                       const CFilePath& path1, const CTimestamp& time1,
                                       CDiffFile& file2, const CFilePath& path2,
                                       const CTimestamp& time2)
{
    CArray<TLCSWithContext> list;
    CreateLCSContextList(context, file1, list);
    WriteUnifiedHeader(out, path1, time1, path2, time2);
    int shift = 0;
    int p1 = 0;
    int p2 = 0;
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const TLCSWithContext& e = list[i];
        const int s1 = e.m_nStart1;
        const int s2 = e.m_nStart2;
        if (s1 > p1 || s2 > p2)
        {
            if (e.m_bNewHunk)
                std::fwprintf(out, L"@@ -%d,%d +%d,%d @@\n", e.m_nContextStart,
                              e.m_nContextLines + e.m_nDeletedLines, e.m_nContextStart + shift,
                              e.m_nContextLines + e.m_nInsertedLines);
            WriteLines(out, L"  ", file1, e.m_nContextStart - 1, p1);
            WriteLines(out, L"- ", file1, p1, s1);
            WriteLines(out, L"+ ", file2, p2, s2);
            WriteLines(out, L"  ", file1, s1, e.m_nContextEnd);
            shift += (s2 - p2) - (s1 - p1);
        }
        p1 = s1 + e.m_nLength;
        p2 = s2 + e.m_nLength;
    }
}

void CDiffManager::OutputAsDiffWithContext(FILE* out, int context, CDiffFile& file1,
                                           const CFilePath& path1, const CTimestamp& time1,
                                           CDiffFile& file2, const CFilePath& path2,
                                           const CTimestamp& time2)
{
    CArray<TLCSWithContext> list;
    CreateLCSContextList(context, file1, list);
    WriteContextHeader(out, path1, time1, path2, time2);
    const int count = list.GetCount();
    // Where each entry's change starts: the ends of the previous run in both texts.
    std::vector<int> prev1(static_cast<size_t>(count), 0);
    std::vector<int> prev2(static_cast<size_t>(count), 0);
    for (int i = 1; i < count; ++i)
    {
        prev1[i] = list[i - 1].m_nStart1 + list[i - 1].m_nLength;
        prev2[i] = list[i - 1].m_nStart2 + list[i - 1].m_nLength;
    }
    auto hasChange = [&](int i)
    { return list[i].m_nStart1 > prev1[i] || list[i].m_nStart2 > prev2[i]; };
    auto marker = [&](int i)
    {
        const bool deletes = list[i].m_nStart1 > prev1[i];
        const bool inserts = list[i].m_nStart2 > prev2[i];
        return deletes && inserts ? L"! " : (deletes ? L"- " : L"+ ");
    };

    int shift = 0;
    int i = 0;
    while (i < count)
    {
        if (!hasChange(i) || !list[i].m_bNewHunk)
        {
            ++i;
            continue;
        }
        int last = i + 1;
        while (last < count && hasChange(last) && !list[last].m_bNewHunk)
            ++last;
        const TLCSWithContext& head = list[i];
        const int start = head.m_nContextStart;
        std::fputws(L"***************\n", out);
        std::fwprintf(out, L"*** %d,%d ****\n", start,
                      start + head.m_nContextLines + head.m_nDeletedLines - 1);
        if (head.m_nDeletedLines > 0)
        {
            for (int j = i; j < last; ++j)
            {
                const TLCSWithContext& e = list[j];
                WriteLines(out, L"  ", file1, e.m_nContextStart - 1, prev1[j]);
                WriteLines(out, marker(j), file1, prev1[j], e.m_nStart1);
                WriteLines(out, L"  ", file1, e.m_nStart1, e.m_nContextEnd);
            }
        }
        std::fwprintf(out, L"--- %d,%d ----\n", start + shift,
                      start + shift + head.m_nContextLines + head.m_nInsertedLines - 1);
        if (head.m_nInsertedLines > 0)
        {
            for (int j = i; j < last; ++j)
            {
                const TLCSWithContext& e = list[j];
                WriteLines(out, L"  ", file1, e.m_nContextStart - 1, prev1[j]);
                WriteLines(out, marker(j), file2, prev2[j], e.m_nStart2);
                WriteLines(out, L"  ", file1, e.m_nStart1, e.m_nContextEnd);
            }
        }
        shift += head.m_nInsertedLines - head.m_nDeletedLines;
        i = last;
    }
}

bool CDiffManager::WriteCommonFile(CDiffFile& file1, CDiffFile& /*file2*/,
                                   VFH::CWriteStream* stream)
{
    const int count = m_aLCSList.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const TLCSSequence& run = m_aLCSList[i];
        for (int j = 0; j < run.m_nLength; ++j)
        {
            const bool lastLine = i == count - 1 && j == run.m_nLength - 1;
            int length = 0;
            const wchar_t* text = file1.GetLineData(run.m_nStart1 + j, length);
            stream->WriteLine(text, static_cast<size_t>(length), !lastLine);
        }
    }
    return true;
}

} // namespace TARNIX::VCM
