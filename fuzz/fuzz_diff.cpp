// Two or three texts split from arbitrary bytes go through the line diff, its three output
// formats and the three-way merge. Nothing may crash, and the results must agree: the runs
// hold equal lines in order and reach both ends, the normal output applied to text 1 gives
// text 2, and a merge whose file 1 is the base writes file 2 exactly.
//
// Input: byte 0 chooses the options (bit 0 ignore whitespace, bit 1 ignore case, bit 2 make
// file 1 the base, bits 4-5 context lines); the rest is split at NUL bytes into base, text 2
// and text 3. Each byte is one character (ISO-8859-1), lines end at LF.

#include "FuzzStart.h"
#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMMergeManager.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBDBWriteStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VCM;

namespace
{

using FUZZ::Check;

// Lines as the text model holds them: split at LF, an empty last line after a final LF.
std::vector<std::wstring> Split(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    if (text.empty())
        return lines;
    size_t pos = 0;
    for (;;)
    {
        const size_t lf = text.find(L'\n', pos);
        if (lf == std::wstring::npos)
        {
            lines.push_back(text.substr(pos));
            return lines;
        }
        lines.push_back(text.substr(pos, lf - pos));
        pos = lf + 1;
    }
}

void Load(CDiffFile& file, const std::vector<std::wstring>& lines, bool ws, bool nocase)
{
    for (const std::wstring& line : lines)
        file.AddLine(CString(line.c_str()));
    file.GenerateHash(ws, nocase);
}

// What a C stream received. A temporary file, since memory streams take no wide output.
std::string Output(const std::function<void(FILE*)>& write)
{
    FILE* out = std::tmpfile();
    if (!out)
        return std::string();
    write(out);
    std::fflush(out);
    std::rewind(out);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), out)) > 0)
        text.append(buffer, n);
    std::fclose(out);
    return text;
}

// Applies our normal format (d and a commands on the old line numbers) to text 1.
std::vector<std::string> ApplyNormal(const std::vector<std::string>& text1, const std::string& diff)
{
    std::vector<std::string> out;
    size_t next = 0; // first line of text 1 not yet copied or deleted
    size_t pos = 0;
    while (pos < diff.size())
    {
        const size_t end = diff.find('\n', pos);
        Check(end != std::string::npos, "normal output line without an end");
        const std::string command = diff.substr(pos, end - pos);
        pos = end + 1;
        const size_t op = command.find_first_of("ad");
        Check(op != std::string::npos, "normal output command without a or d");
        const long first = std::strtol(command.c_str(), nullptr, 10);
        const size_t comma = command.find(',');
        const long last = comma != std::string::npos && comma < op
                              ? std::strtol(command.c_str() + comma + 1, nullptr, 10)
                              : first;
        const char prefix = command[op] == 'd' ? '<' : '>';
        // Copy the unchanged lines before the command.
        const size_t upTo =
            command[op] == 'd' ? static_cast<size_t>(first - 1) : static_cast<size_t>(first);
        Check(upTo >= next && upTo <= text1.size(), "normal output command out of order");
        out.insert(out.end(), text1.begin() + static_cast<long>(next),
                   text1.begin() + static_cast<long>(upTo));
        next = upTo;
        const long count = command[op] == 'd' ? last - first + 1 : 0;
        while (pos < diff.size() && diff[pos] == prefix)
        {
            const size_t lineEnd = diff.find('\n', pos);
            Check(lineEnd != std::string::npos && diff.compare(pos + 1, 1, " ") == 0,
                  "normal output line without its prefix");
            if (prefix == '>')
                out.push_back(diff.substr(pos + 2, lineEnd - pos - 2));
            pos = lineEnd + 1;
        }
        next += static_cast<size_t>(count);
    }
    Check(next <= text1.size(), "normal output deletes beyond the text");
    out.insert(out.end(), text1.begin() + static_cast<long>(next), text1.end());
    return out;
}

std::string Utf8(const std::wstring& text)
{
    return std::string(wxString(text).utf8_str());
}

std::vector<std::string> Utf8Lines(const std::vector<std::wstring>& lines)
{
    std::vector<std::string> out;
    for (const std::wstring& line : lines)
        out.push_back(Utf8(line));
    return out;
}

// Collects what a blob write stream stores.
class CStringPeer : public VDB::CBinWritePeer
{
public:
    explicit CStringPeer(std::string& out) : m_rOut(out) {}
    void Write(const unsigned char* data, unsigned long length) override
    {
        m_rOut.append(reinterpret_cast<const char*>(data), length);
    }
    void Close() override {}
    bool RevisionDataExists() override { return true; }
    void RemoveData() override {}
    void RemoveAllRevisions() override {}
    void EnableSnappy() override {}

private:
    std::string& m_rOut; // the stored bytes
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialised = FUZZ::StartToolkit();
    if (!initialised || size == 0 || size > 20000)
        return 0;
    const uint8_t options = data[0];
    const bool ws = options & 1;
    const bool nocase = options & 2;
    const bool file1IsBase = options & 4;
    const int context = (options >> 4) & 3;
    std::wstring texts[3];
    int part = 0;
    for (size_t i = 1; i < size; ++i)
    {
        if (data[i] == 0 && part < 2)
            ++part;
        else
            texts[part] += static_cast<wchar_t>(data[i] ? data[i] : '.');
    }
    const std::vector<std::wstring> lines1 = Split(texts[0]);
    const std::vector<std::wstring> lines2 = Split(texts[1]);
    const std::vector<std::wstring> lines3 = Split(texts[2]);

    CDiffFile f1;
    CDiffFile f2;
    Load(f1, lines1, ws, nocase);
    Load(f2, lines2, ws, nocase);
    CDiffManager diff;
    diff.DoDiff(f1, f2);
    const CArray<TLCSSequence>& runs = diff.GetLCSList();
    Check(runs.GetCount() >= 1 && runs[0].m_nStart1 == 0 && runs[0].m_nStart2 == 0,
          "first run not at the start");
    int e1 = 0;
    int e2 = 0;
    for (int i = 0; i < runs.GetCount(); ++i)
    {
        const TLCSSequence& r = runs[i];
        Check(r.m_nLength >= 0 && r.m_nStart1 >= e1 && r.m_nStart2 >= e2, "runs out of order");
        for (int j = 0; j < r.m_nLength; ++j)
            Check(f1.IsLineEqual(r.m_nStart1 + j, f2, r.m_nStart2 + j), "unequal lines in a run");
        e1 = r.m_nStart1 + r.m_nLength;
        e2 = r.m_nStart2 + r.m_nLength;
    }
    Check(e1 == f1.GetNoLines() && e2 == f2.GetNoLines(), "runs do not reach the ends");

    const std::string normal = Output([&](FILE* out) { diff.OutputAsDiff(out, f1, f2); });
    if (!ws && !nocase)
        Check(ApplyNormal(Utf8Lines(lines1), normal) == Utf8Lines(lines2),
              "normal output does not turn text 1 into text 2");
    CFilePath path;
    path.Parse(L"dir/file.txt");
    const CTimestamp time(1700000000L, 0);
    const std::string ctx =
        Output([&](FILE* out)
               { diff.OutputAsDiffWithContext(out, context, f1, path, time, f2, path, time); });
    const std::string unified = Output(
        [&](FILE* out) { diff.OutputAsUnifiedDiff(out, context, f1, path, time, f2, path, time); });
    Check(ctx.rfind("*** /dir/file.txt\t", 0) == 0, "context header");
    Check(unified.rfind("--- dir/file.txt ", 0) == 0, "unified header");

    CDiffFile base;
    CDiffFile one;
    CDiffFile two;
    Load(base, lines1, ws, nocase);
    Load(one, file1IsBase ? lines1 : lines2, ws, nocase);
    Load(two, lines3, ws, nocase);
    CMergeManager merge;
    const bool clean = merge.DoMerge(base, one, two, false);
    int pb = 0;
    int p1 = 0;
    int p2 = 0;
    bool conflict = false;
    for (int i = 0; i < merge.GetMergeChunks().GetCount(); ++i)
    {
        const TMergeChunk& c = merge.GetMergeChunks()[i];
        Check((!c.m_nBaseLength || c.m_nBaseStart == pb) &&
                  (!c.m_nFile1Length || c.m_nFile1Start == p1) &&
                  (!c.m_nFile2Length || c.m_nFile2Start == p2),
              "merge chunks do not tile the texts");
        pb += c.m_nBaseLength;
        p1 += c.m_nFile1Length;
        p2 += c.m_nFile2Length;
        conflict |= c.m_nType == S_CONFLICT;
    }
    Check(pb == base.GetNoLines() && p1 == one.GetNoLines() && p2 == two.GetNoLines(),
          "merge chunks do not cover the texts");
    Check(clean == !conflict, "merge result and chunks disagree");

    std::string merged;
    VFH::CDBWriteStream stream;
    // Line ends pass as written, so that a CR at a line's end stays part of the line.
    stream.Open(new CStringPeer(merged), VFH::STREAM_TEXT | VFH::STREAM_LF |
                                             VFH::STREAM_DISABLE_BOM |
                                             VFH::STREAM_DISABLE_LINE_ENDINGS);
    Check(merge.WriteToFile(base, one, two, &stream, L"mine", 1, VFH::ENC_UTF8, true, false),
          "merge chunk of an unknown kind");
    stream.Close();
    if (file1IsBase && !ws && !nocase)
        Check(merged == Utf8(texts[2]), "merge with file 1 unchanged is not file 2");
    return 0;
}
