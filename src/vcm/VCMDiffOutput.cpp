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
//   A side of 0 lines gives as its start the line after which it lies (0 before the first).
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

#include "vcm/VCMUtf8.h"

#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

namespace TARNIX::VCM
{

namespace
{

// Hands the lines of a diff to the C stream as the locale's multibyte text, a large block at
// a time. The C library's wide output converts and writes a few bytes at a time (several
// system calls per line), so a stream that is not wide-oriented is written as bytes: UTF-8
// through VCMUtf8 in a UTF-8 locale, otherwise each character converted by the locale
// (wcrtomb), and such a stream becomes byte-oriented. A wide-oriented stream takes only wide
// output and gets it as before, one call per line. A character the locale cannot encode
// (none read from a stream, which checks its text) is written as U+FFFD in UTF-8, "?"
// otherwise. Line texts are data, never formats, and a NUL in them is written as a NUL.
class CDiffWriter
{
public:
    explicit CDiffWriter(FILE* out)
        : m_pOut(out), m_bWide(std::fwide(out, 0) > 0),
          m_bUtf8(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
    {
    }
    ~CDiffWriter() { Flush(); }
    CDiffWriter(const CDiffWriter&) = delete;
    CDiffWriter& operator=(const CDiffWriter&) = delete;

    // The prefix, the line's text and a line feed.
    void Line(const wchar_t* prefix, const CDiffFile& file, int line)
    {
        int length = 0;
        const wchar_t* text = file.GetLineData(line, length);
        if (m_bWide)
        {
            WideLine(prefix, text, length);
            return;
        }
        Text(prefix, std::wcslen(prefix));
        Text(text, static_cast<size_t>(length));
        *Room(1) = '\n';
        ++m_nUsed;
        if (m_nUsed >= BLOCK)
            Flush();
    }

    void Lines(const wchar_t* prefix, const CDiffFile& file, int from, int to)
    {
        for (int i = from; i < to; ++i)
            Line(prefix, file, i);
    }

    // A line of the format's own: commands, hunk heads and separators.
    void Format(const wchar_t* format, ...)
    {
        va_list args;
        va_start(args, format);
        if (m_bWide)
            std::vfwprintf(m_pOut, format, args);
        else
        {
            wchar_t line[128];
            const int n = std::vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
            if (n > 0)
                Text(line, static_cast<size_t>(n));
        }
        va_end(args);
    }

    void Text(const wchar_t* text, size_t length)
    {
        if (m_bWide)
        {
            WideText(text, length);
            return;
        }
        size_t i = 0;
        while (i < length)
        {
            // Runs of ASCII need no conversion in any locale the C library supports: they
            // are narrowed straight into the block.
            char* const out = Room(length - i);
            size_t k = 0;
            while (i + k < length && static_cast<uint32_t>(text[i + k]) < 0x80)
            {
                out[k] = static_cast<char>(text[i + k]);
                ++k;
            }
            m_nUsed += k;
            i += k;
            if (i < length)
                Character(text[i++]);
        }
    }

    void Flush()
    {
        if (m_nUsed == 0)
            return;
        std::fwrite(m_pBlock.get(), 1, m_nUsed, m_pOut);
        m_nUsed = 0;
    }

private:
    static constexpr size_t BLOCK = 65536; // bytes collected before they go to the stream

    // Room for count more bytes after the used ones.
    char* Room(size_t count)
    {
        if (m_nUsed + count > m_nCapacity)
        {
            const size_t capacity = std::max(2 * m_nCapacity, m_nUsed + count);
            std::unique_ptr<char[]> block(new char[capacity]);
            if (m_nUsed > 0)
                std::memcpy(block.get(), m_pBlock.get(), m_nUsed);
            m_pBlock = std::move(block);
            m_nCapacity = capacity;
        }
        return m_pBlock.get() + m_nUsed;
    }

    void Append(const char* bytes, size_t count)
    {
        std::memcpy(Room(count), bytes, count);
        m_nUsed += count;
    }

    void Character(wchar_t ch)
    {
        const uint32_t code = static_cast<uint32_t>(ch);
        if (m_bUtf8)
        {
            unsigned char bytes[4];
            const unsigned char* end = VCM::Utf8CharLength(code) == 0 ? Utf8PutChar(bytes, 0xFFFD)
                                                                      : Utf8PutChar(bytes, code);
            Append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(end - bytes));
            return;
        }
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const size_t n = std::wcrtomb(bytes, ch, &state);
        if (n == static_cast<size_t>(-1))
            Append("?", 1);
        else
            Append(bytes, n);
    }

    // Wide output, text between NULs as "%ls" arguments so that the text is never a format.
    void WideText(const wchar_t* text, size_t length)
    {
        size_t i = 0;
        while (i < length)
        {
            size_t n = 0;
            while (i + n < length && text[i + n] != 0)
                ++n;
            if (n > 0)
                std::fwprintf(m_pOut, L"%.*ls", static_cast<int>(n), text + i);
            i += n;
            if (i < length)
            {
                std::fputwc(0, m_pOut);
                ++i;
            }
        }
    }

    void WideLine(const wchar_t* prefix, const wchar_t* text, int length)
    {
        if (std::wmemchr(text, 0, static_cast<size_t>(length)))
        {
            std::fputws(prefix, m_pOut);
            WideText(text, static_cast<size_t>(length));
            std::fputwc(L'\n', m_pOut);
            return;
        }
        // One call per line: the prefix, the text and the line end put together.
        m_strWideLine.assign(prefix);
        m_strWideLine.append(text, static_cast<size_t>(length));
        m_strWideLine += L'\n';
        std::fputws(m_strWideLine.c_str(), m_pOut);
    }

    FILE* m_pOut;                     // the caller's stream
    bool m_bWide;                     // the stream is wide-oriented: wide output only
    bool m_bUtf8;                     // the locale's multibyte text is UTF-8
    std::unique_ptr<char[]> m_pBlock; // bytes not yet handed to the stream (byte output)
    size_t m_nUsed = 0;               // bytes in m_pBlock
    size_t m_nCapacity = 0;           // bytes m_pBlock holds
    std::wstring m_strWideLine;       // one line being put together (wide output)
};

void WriteHeaderLine(CDiffWriter& out, const wchar_t* marker, const wchar_t* separator,
                     const CString& path, const CTimestamp& time)
{
    const CString stamp = time.Format(wxDateTime::Local);
    out.Text(marker, std::wcslen(marker));
    out.Text(path.wc_str(), path.GetLength());
    out.Text(separator, std::wcslen(separator));
    out.Text(stamp.wc_str(), stamp.GetLength());
    out.Text(L"\n", 1);
}

void WriteUnifiedHeaderLines(CDiffWriter& out, const CFilePath& path1, const CTimestamp& time1,
                             const CFilePath& path2, const CTimestamp& time2)
{
    WriteHeaderLine(out, L"--- ", L" ", path1.GeneratePath(L'/', false), time1);
    WriteHeaderLine(out, L"+++ ", L" ", path2.GeneratePath(L'/', false), time2);
}

void WriteContextHeaderLines(CDiffWriter& out, const CFilePath& path1, const CTimestamp& time1,
                             const CFilePath& path2, const CTimestamp& time2)
{
    WriteHeaderLine(out, L"*** ", L"\t", path1.GeneratePath(), time1);
    WriteHeaderLine(out, L"--- ", L"\t", path2.GeneratePath(), time2);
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

int CDiffManager::OutputAsDiff(FILE* stream, CDiffFile& file1, CDiffFile& file2)
{
    CDiffWriter out(stream);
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
                out.Format(L"%d,%dd%d\n", j + 1, s1, s2);
            else
                out.Format(L"%dd%d\n", j + 1, s2);
            out.Lines(L"< ", file1, j, s1);
        }
        if (s2 > n)
        {
            if (s2 - n >= 2)
                out.Format(L"%da%d,%d\n", s1, n + 1, s2);
            else
                out.Format(L"%da%d\n", s1, s2);
            out.Lines(L"> ", file2, n, s2);
        }
        j = s1 + run.m_nLength;
        n = s2 + run.m_nLength;
    }
    return m_aLCSList.GetCount();
}

void CDiffManager::CreateLCSContextList(int context, const CDiffFile& /*file1*/,
                                        CArray<TLCSWithContext>& list)
{
    const int count = m_aLCSList.GetCount();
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
            // Never beyond the run, and so never beyond the text. The empty last line of a
            // text that ends with a line feed is a line like any other here: leaving it out
            // would give the hunk less trailing than leading context, which a patch program
            // takes to mean that the hunk ends the text.
            entry.m_nContextEnd = std::min(s1 + context, s1 + run.m_nLength);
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

void CDiffManager::WriteUnifiedHeader(FILE* stream, const CFilePath& path1, const CTimestamp& time1,
                                      const CFilePath& path2, const CTimestamp& time2)
{
    CDiffWriter out(stream);
    WriteUnifiedHeaderLines(out, path1, time1, path2, time2);
}

void CDiffManager::WriteContextHeader(FILE* stream, const CFilePath& path1, const CTimestamp& time1,
                                      const CFilePath& path2, const CTimestamp& time2)
{
    CDiffWriter out(stream);
    WriteContextHeaderLines(out, path1, time1, path2, time2);
}

void CDiffManager::OutputAsUnifiedDiff(FILE* stream, int context, CDiffFile& file1,
                                       const CFilePath& path1, const CTimestamp& time1,
                                       CDiffFile& file2, const CFilePath& path2,
                                       const CTimestamp& time2)
{
    CArray<TLCSWithContext> list;
    CreateLCSContextList(context, file1, list);
    CDiffWriter out(stream);
    WriteUnifiedHeaderLines(out, path1, time1, path2, time2);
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
            {
                // A side of no lines is placed by the line after which it lies: with no
                // context (or an empty text 1) the first line of the hunk would place an
                // insertion one line too late.
                const int lines1 = e.m_nContextLines + e.m_nDeletedLines;
                const int lines2 = e.m_nContextLines + e.m_nInsertedLines;
                const int start1 = e.m_nContextStart;
                const int start2 = e.m_nContextStart + shift;
                out.Format(L"@@ -%d,%d +%d,%d @@\n", lines1 > 0 ? start1 : start1 - 1, lines1,
                           lines2 > 0 ? start2 : start2 - 1, lines2);
            }
            out.Lines(L"  ", file1, e.m_nContextStart - 1, p1);
            out.Lines(L"- ", file1, p1, s1);
            out.Lines(L"+ ", file2, p2, s2);
            out.Lines(L"  ", file1, s1, e.m_nContextEnd);
            shift += (s2 - p2) - (s1 - p1);
        }
        p1 = s1 + e.m_nLength;
        p2 = s2 + e.m_nLength;
    }
}

void CDiffManager::OutputAsDiffWithContext(FILE* stream, int context, CDiffFile& file1,
                                           const CFilePath& path1, const CTimestamp& time1,
                                           CDiffFile& file2, const CFilePath& path2,
                                           const CTimestamp& time2)
{
    CArray<TLCSWithContext> list;
    CreateLCSContextList(context, file1, list);
    CDiffWriter out(stream);
    WriteContextHeaderLines(out, path1, time1, path2, time2);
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
        out.Format(L"***************\n");
        out.Format(L"*** %d,%d ****\n", start,
                   start + head.m_nContextLines + head.m_nDeletedLines - 1);
        if (head.m_nDeletedLines > 0)
        {
            for (int j = i; j < last; ++j)
            {
                const TLCSWithContext& e = list[j];
                out.Lines(L"  ", file1, e.m_nContextStart - 1, prev1[j]);
                out.Lines(marker(j), file1, prev1[j], e.m_nStart1);
                out.Lines(L"  ", file1, e.m_nStart1, e.m_nContextEnd);
            }
        }
        out.Format(L"--- %d,%d ----\n", start + shift,
                   start + shift + head.m_nContextLines + head.m_nInsertedLines - 1);
        if (head.m_nInsertedLines > 0)
        {
            for (int j = i; j < last; ++j)
            {
                const TLCSWithContext& e = list[j];
                out.Lines(L"  ", file1, e.m_nContextStart - 1, prev1[j]);
                out.Lines(marker(j), file2, prev2[j], e.m_nStart2);
                out.Lines(L"  ", file1, e.m_nStart1, e.m_nContextEnd);
            }
        }
        shift += head.m_nInsertedLines - head.m_nDeletedLines;
        i = last;
    }
}

bool CDiffManager::WriteCommonFile(CDiffFile& file1, CDiffFile& /*file2*/, ITextSink* stream)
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
            stream->SinkWriteLine(text, static_cast<size_t>(length), !lastLine);
        }
    }
    return true;
}

} // namespace TARNIX::VCM
