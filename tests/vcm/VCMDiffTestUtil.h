#pragma once
// Helpers of the diff, merge and annotate tests: texts as line lists, loading them into
// CDiffFile, reading C-stream output back, running the external oracles, and a plain
// dynamic-programming LCS length as the reference of minimality.

#include "common/TestTempDir.h"
#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST::DIFF
{

using TLines = std::vector<std::wstring>;
using TRun = std::tuple<int, int, int>;

// The lines of a text as CDiffFile holds them: split at LF, with an empty last line after a
// final LF; the empty text has no line.
inline TLines Split(const std::wstring& text)
{
    TLines lines;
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

// The text of a line list: LF between lines (the empty last line gives the final LF).
inline std::wstring Join(const TLines& lines)
{
    std::wstring text;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i)
            text += L'\n';
        text += lines[i];
    }
    return text;
}

inline void Load(VCM::CDiffFile& file, const TLines& lines, bool ignoreWhitespace = false,
                 bool ignoreCase = false)
{
    file.Reset();
    for (const std::wstring& line : lines)
        file.AddLine(VCM::CString(line.c_str()));
    file.GenerateHash(ignoreWhitespace, ignoreCase);
}

inline std::vector<TRun> Runs(const VCM::CDiffManager& diff)
{
    std::vector<TRun> runs;
    const auto& list = diff.GetLCSList();
    for (int i = 0; i < list.GetCount(); ++i)
        runs.emplace_back(list[i].m_nStart1, list[i].m_nStart2, list[i].m_nLength);
    return runs;
}

// Every invariant of a run list; returns an empty text when all hold, else what failed.
inline std::string CheckRuns(const std::vector<TRun>& runs, const TLines& a, const TLines& b)
{
    if (runs.empty())
        return "no run";
    const auto& [f1, f2, fl] = runs.front();
    (void)fl;
    if (f1 != 0 || f2 != 0)
        return "first run not at (0, 0)";
    const auto& [l1, l2, ll] = runs.back();
    if (l1 + ll != static_cast<int>(a.size()) || l2 + ll != static_cast<int>(b.size()))
        return "last run does not end at the ends";
    int e1 = 0;
    int e2 = 0;
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const auto& [s1, s2, len] = runs[i];
        if (len < 0 || s1 < e1 || s2 < e2)
            return "runs overlap or go backwards at " + std::to_string(i);
        if (len == 0 && i != 0 && i != runs.size() - 1)
            return "empty inner run at " + std::to_string(i);
        for (int j = 0; j < len; ++j)
            if (a.at(s1 + j) != b.at(s2 + j))
                return "unequal lines in run " + std::to_string(i);
        e1 = s1 + len;
        e2 = s2 + len;
    }
    return std::string();
}

inline int CommonLines(const std::vector<TRun>& runs)
{
    int n = 0;
    for (const auto& r : runs)
        n += std::get<2>(r);
    return n;
}

// Length of a longest common subsequence by dynamic programming.
inline int ReferenceLCS(const TLines& a, const TLines& b)
{
    std::vector<int> prev(b.size() + 1, 0), cur(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i)
    {
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = a[i - 1] == b[j - 1] ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Reads everything a C stream received, as bytes.
inline std::string ReadBack(FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, n);
    return out;
}

// Captures the output of fn(FILE*) through a temporary file.
template <typename F>
std::string Capture(F fn)
{
    FILE* file = std::tmpfile();
    if (!file)
        return std::string();
    fn(file);
    std::string out = ReadBack(file);
    std::fclose(file);
    return out;
}

// UTF-8 of a wide text (the tests run in the C.UTF-8 locale).
inline std::string Utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text)
    {
        const char32_t c = static_cast<char32_t>(wc);
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// True when the program can be found on the search path.
// Runs a program found on the search path with its arguments, its standard output and error
// going to a file; its exit status, or -1 when it could not be run. Spawned rather than
// forked: copying the page tables of a sanitised test process for every run would dominate
// the run time.
inline int RunProgram(const std::vector<std::string>& args, const std::string& outputPath)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when the program runs (its version query succeeds).
inline bool HaveProgram(const std::string& name)
{
    return RunProgram({name, "--version"}, "/dev/null") == 0;
}

// Random lines of more than 10 visible characters from a vocabulary of a given size, so
// every common run counts as significant; small vocabularies give many repeated lines.
inline TLines RandomLines(std::mt19937& rng, int count, int vocabulary)
{
    TLines lines;
    std::uniform_int_distribution<int> pick(0, vocabulary - 1);
    for (int i = 0; i < count; ++i)
        lines.push_back(L"line number " + std::to_wstring(pick(rng)) + L" of the text");
    return lines;
}

// A copy of the lines with random edits: deletions, insertions of new lines and of lines
// taken from elsewhere, and replacements.
inline TLines Mutate(std::mt19937& rng, const TLines& base, int edits, int vocabulary)
{
    TLines out = base;
    std::uniform_int_distribution<int> kind(0, 3);
    for (int e = 0; e < edits; ++e)
    {
        const int size = static_cast<int>(out.size());
        const int at = size ? static_cast<int>(rng() % (size + 1)) : 0;
        switch (kind(rng))
        {
        case 0:
            if (at < size)
                out.erase(out.begin() + at);
            break;
        case 1:
            out.insert(out.begin() + at,
                       L"inserted line " + std::to_wstring(rng() % 100000) + L" here");
            break;
        case 2:
            out.insert(out.begin() + at,
                       L"line number " + std::to_wstring(rng() % vocabulary) + L" of the text");
            break;
        default:
            if (at < size)
                out[at] = L"replaced line " + std::to_wstring(rng() % 100000) + L" here";
            break;
        }
    }
    return out;
}

// The bytes of a text as its lines stand in CDiffFile, each ended by a line feed: the file
// on which GNU diff and patch see the same lines as our engine (the empty last line after a
// final line feed included), so that their results compare with ours.
inline std::string ModelBytes(const TLines& lines)
{
    std::string bytes;
    for (const std::wstring& line : lines)
        bytes += Utf8(line) + "\n";
    return bytes;
}

// Lines of a source-like text: a few statements repeat often, some calls now and then, the
// rest are unique. Every line holds more than 10 visible characters, so that no common run
// is dropped as insignificant and the common lines are a longest common subsequence.
inline TLines SourceLikeLines(std::mt19937& rng, int count, int& serial)
{
    static const wchar_t* const COMMON[] = {
        L"        return result;",      L"    } // end of the block",
        L"        ++index_count;",      L"    if (state == nullptr)",
        L"        break_out_here();",   L"    // ------------------------",
        L"    std::size_t total = 0;",  L"        result += value;",
        L"    for (auto& item : list)", L"        throw EFailure(code);",
    };
    TLines lines;
    for (int i = 0; i < count; ++i)
    {
        const unsigned r = rng() % 100;
        if (r < 30)
            lines.push_back(COMMON[rng() % 10]);
        else if (r < 45)
            lines.push_back(L"    call_number_" + std::to_wstring(rng() % 60) + L"(argument);");
        else
            lines.push_back(L"    value_" + std::to_wstring(serial++) + L" = compute(" +
                            std::to_wstring(rng() % 1000) + L");");
    }
    return lines;
}

// A rewrite of a source-like text block by block: each block of 1 to 60 lines is kept with
// the given chance in percent, else deleted or replaced by new lines; new blocks are
// inserted and blocks of elsewhere copied in now and then.
inline TLines RewriteBlocks(std::mt19937& rng, const TLines& base, int keepPercent, int& serial)
{
    TLines out;
    size_t at = 0;
    while (at < base.size())
    {
        const size_t length = std::min<size_t>(1 + rng() % 60, base.size() - at);
        const unsigned r = rng() % 100;
        if (r < static_cast<unsigned>(keepPercent))
            out.insert(out.end(), base.begin() + at, base.begin() + at + length);
        else if (r % 3 == 0)
        {
            const TLines fresh = SourceLikeLines(rng, static_cast<int>(1 + rng() % 40), serial);
            out.insert(out.end(), fresh.begin(), fresh.end());
        }
        at += length;
        if (rng() % 10 == 0)
        {
            const size_t from = rng() % base.size();
            const size_t copied = std::min<size_t>(1 + rng() % 30, base.size() - from);
            out.insert(out.end(), base.begin() + from, base.begin() + from + copied);
        }
    }
    return out;
}

} // namespace TARNIX::TEST::DIFF
