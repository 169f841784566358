/*
 * Checks what the tracer and the message log write, and to which files. The tracing tests set the
 * process-wide mask, run trace calls inside CaptureStdout() and compare the exact bytes;
 * TMaskGuard clears the mask afterwards so that no test affects the next. The last two tests look
 * at files on disk: the trace file in a folder taken from the environment, and the message log at
 * its fixed path. Both put a symbolic link at the expected name and check that its target stays
 * unchanged.
 */
#include "vcm/VCMTrace.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TARNIX::VCM;
using TARNIX::TEST::CTempDir;

namespace
{

// Runs body with standard output sent to a file and returns what it wrote.
template <typename F>
std::string CaptureStdout(F body)
{
    CTempDir dir;
    const std::string path = dir.Sub("stdout.txt");
    // Text buffered earlier must go out before the descriptor is switched, or it would end up in
    // the capture file.
    std::fflush(stdout);
    // The duplicate keeps the real output open while descriptor 1 points to the file. Switching
    // the descriptor itself catches output from all threads, whether or not it passes through
    // stdio.
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    body();
    // This flush has to come before the descriptor is switched back; otherwise buffered output of
    // the body would go to the real output and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return CTempDir::ReadFile(path);
}

// Restores the process-wide mask when a test ends.
struct TMaskGuard
{
    // A destructor also runs when an ASSERT leaves the test early. The mask is set to 0, not to an
    // earlier value.
    ~TMaskGuard() { CDebugTrace::SetTraceMask(0); }
};

// "HH:MM:SS:<ms> : " as the message log writes it; the length of that prefix, or 0.
size_t TimeStampLength(const std::string& line)
{
    // In the form a d stands for one digit and other characters for themselves.
    const char* form = "dd:dd:dd:";
    size_t i = 0;
    for (; form[i]; ++i)
        if (i >= line.size() ||
            (form[i] == 'd' ? !isdigit((unsigned char)line[i]) : line[i] != form[i]))
            return 0;
    const size_t digits = i;
    while (i < line.size() && isdigit((unsigned char)line[i]))
        ++i;
    // One to three digits of milliseconds are accepted. For "10:20:30:7 : hi" the digit sits at 9,
    // the separator at 10 to 12, and the result is 13, where the message starts.
    if (i == digits || i - digits > 3 || line.compare(i, 3, " : ") != 0)
        return 0;
    return i + 3;
}

// The cast allows values that combine categories, such as 0x82 for database and SDK together.
CDebugTrace::TTraceType Type(unsigned int bits)
{
    return static_cast<CDebugTrace::TTraceType>(bits);
}

} // namespace

TEST(VCMTrace, MaskSelectsCategoriesAndPrefixes)
{
    TMaskGuard guard;
    // An entry is written when mask and type share a bit: 0x80 & 0x82 is 0x80 and prints, 0x01 &
    // 0x82 is 0 and doesn't. Type 0 shares no bit with any mask, so even a nearly full mask prints
    // nothing.
    const struct
    {
        unsigned int mask;
        unsigned int type;
        const char* expected;
    } cases[] = {
        {0, CDebugTrace::TRACE_DB, ""},
        {0xFFFFFFFF & ~CDebugTrace::TRACE_POSITION, 0, ""},
        {0x80, CDebugTrace::TRACE_DB, "traceDB: x=5\n"},
        {0x80, CDebugTrace::TRACE_SERVER, ""},
        {0x02, CDebugTrace::TRACE_SDK, "traceSDK: x=5\n"},
        {0x04, CDebugTrace::TRACE_MSG, "traceMSG: x=5\n"},
        {0x08, CDebugTrace::TRACE_VS, "traceVS: x=5\n"},
        {0x10, CDebugTrace::TRACE_SHELL, "traceSHELL: x=5\n"},
        {0x20, CDebugTrace::TRACE_WSMON, "traceWSMON: x=5\n"},
        {0x40, CDebugTrace::TRACE_SERVER, "traceSERVER: x=5\n"},
        {0x100, CDebugTrace::TRACE_PROXY, "traceProxy: x=5\n"},
        // A combined type writes when any bit is enabled, without a prefix.
        {0x80, 0x82, "x=5\n"},
        {0x02, 0x82, "x=5\n"},
        {0x01, 0x82, ""},
    };
    for (const auto& c : cases)
    {
        CDebugTrace::SetTraceMask(c.mask);
        const std::string wide =
            CaptureStdout([&] { CDebugTrace(Type(c.type), "f.cpp", 1)(L"x=%d\n", 5); });
        EXPECT_EQ(wide, c.expected) << std::hex << c.mask << " " << c.type;
        // The narrow format must give the same bytes as the wide one for each row.
        const std::string narrow =
            CaptureStdout([&] { CDebugTrace(Type(c.type), "f.cpp", 1)("x=%d\n", 5); });
        EXPECT_EQ(narrow, c.expected) << std::hex << c.mask << " " << c.type;
    }
}

TEST(VCMTrace, PositionBitAddsFileAndLine)
{
    TMaskGuard guard;
    CDebugTrace::SetTraceMask(CDebugTrace::TRACE_POSITION | CDebugTrace::TRACE_SDK);
    const std::string out = CaptureStdout(
        [] { CDebugTrace(CDebugTrace::TRACE_SDK, "a.cpp", 42)(L"TNX_Connect(%s)\n", L"srv"); });
    EXPECT_EQ(out, "traceSDK: [a.cpp:42] TNX_Connect(srv)\n");
}

TEST(VCMTrace, TextArgumentsAreWideAndNotAppended)
{
    TMaskGuard guard;
    CDebugTrace::SetTraceMask(CDebugTrace::TRACE_DB);
    const CString name(L"caf\u00e9");
    const std::string out = CaptureStdout(
        [&]
        {
            CDebugTrace(CDebugTrace::TRACE_DB, "db.cpp", 7)(L"open %s", name.wc_str());
            CDebugTrace(CDebugTrace::TRACE_DB, "db.cpp", 8)(" %s=%u\n", L"pages", 12u);
            DebugTrace(L"[%d%%]", 50);
        });
    // No line end is added, so the second entry continues on the first one's line. The é comes out
    // as its two UTF-8 bytes, and DebugTrace() writes without a category prefix.
    EXPECT_EQ(out, "traceDB: open caf\xc3\xa9traceDB:  pages=12\n[50%]");
}

// String objects go in as they are, in both format widths; each argument is read as what it
// is, so a mismatched or missing one can't make the tracer read foreign memory.
TEST(VCMTrace, ArgumentsAreCapturedWithTheirTypes)
{
    TMaskGuard guard;
    CDebugTrace::SetTraceMask(CDebugTrace::TRACE_DB);
    const CString path(L"/ws/caf\u00e9.db");
    const wxString reason(L"locked");
    const std::string narrowText("n");
    const std::string out = CaptureStdout(
        [&]
        {
            CDebugTrace(CDebugTrace::TRACE_DB, "db.cpp", 1)(L"'%s' %s %d\n", path, reason, 7);
            CDebugTrace(CDebugTrace::TRACE_DB, "db.cpp", 2)("'%s' %ld %s\n", path, 9L, narrowText);
            // Three mismatches in one call: text for %d prints as text, a number for %s prints as
            // 3, and the last %s has no argument and prints nothing.
            CDebugTrace(CDebugTrace::TRACE_DB, "db.cpp", 3)(L"%d %s|%s\n", path, 3);
            DebugTrace(L"<%s>", path);
        });
    EXPECT_EQ(out, "traceDB: '/ws/caf\xc3\xa9.db' locked 7\n"
                   "traceDB: '/ws/caf\xc3\xa9.db' 9 n\n"
                   "traceDB: /ws/caf\xc3\xa9.db 3|\n"
                   "</ws/caf\xc3\xa9.db>");
}

TEST(VCMTrace, EntriesOfDifferentThreadsDontInterleave)
{
    TMaskGuard guard;
    CDebugTrace::SetTraceMask(CDebugTrace::TRACE_MSG);
    const int threads = 4;
    const int lines = 200;
    const std::string out = CaptureStdout(
        [&]
        {
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t)
                workers.emplace_back(
                    [t]
                    {
                        for (int i = 0; i < 200; ++i)
                            CDebugTrace(CDebugTrace::TRACE_MSG, "m.cpp",
                                        t)(L"thread %d line %d end\n", t, i);
                    });
            // Joining inside the captured body makes sure that all entries are written before
            // standard output is switched back.
            for (auto& w : workers)
                w.join();
        });
    std::istringstream in(out);
    std::string line;
    int count = 0;
    while (std::getline(in, line))
    {
        // Starting at -1 makes the range check below fail as well when the scan doesn't reach a
        // number.
        int t = -1;
        int i = -1;
        char end[8] = "";
        // A mixed-up line would fail to give all three items, and a lost or split one would change
        // the final count of 4 * 200 = 800.
        EXPECT_EQ(std::sscanf(line.c_str(), "traceMSG: thread %d line %d %7s", &t, &i, end), 3)
            << line;
        EXPECT_STREQ(end, "end") << line;
        EXPECT_TRUE(t >= 0 && t < threads && i >= 0 && i < lines) << line;
        ++count;
    }
    EXPECT_EQ(count, threads * lines);
}

TEST(VCMTrace, TraceFileNeedsAFolderAndIsCreatedAfresh)
{
    CTempDir dir;
    const std::string name = dir.Sub("tarnix-trace." + std::to_string(::getpid()) + ".log");
    CDebugTrace::SetTraceDir(CString());
    const char* oldTemp = std::getenv("TEMP");
    // The text is copied because changing the environment may invalidate the pointer from
    // getenv(). Later the pointer serves only to tell whether the variable was set.
    const std::string savedTemp = oldTemp ? oldTemp : "";
    ::unsetenv("TEMP");
    // With no trace folder and no TEMP there is nowhere to write. This call must not count as
    // opened, or the later one would create no file.
    CDebugTrace::EnsureTraceFileOpen();
    struct stat st;
    EXPECT_NE(::lstat(name.c_str(), &st), 0);

    // A link planted at the predictable name must not be written through.
    const std::string victim = dir.WriteFile("victim.txt", "keep");
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    ::setenv("TEMP", dir.Path().c_str(), 1);
    CDebugTrace::EnsureTraceFileOpen();
    CDebugTrace::EnsureTraceFileOpen(); // once open, nothing more happens
    if (oldTemp)
        ::setenv("TEMP", savedTemp.c_str(), 1);
    else
        ::unsetenv("TEMP");
    // lstat() looks at the name itself, so a link still in place would show up here instead of its
    // target.
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(CTempDir::ReadFile(victim), "keep");
}

TEST(VCMTrace, MessageLogAppendsTimeStampedLinesToItsOwnFileOnly)
{
    const char* log = "/tmp/tarnix.log";
    struct stat st;
    // Remembered so that the test removes the log only if it wasn't there at the start.
    const bool existed = ::lstat(log, &st) == 0;
    if (existed && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        GTEST_SKIP() << log << " belongs to someone else";

    // The link can be tried only while the name is free. It is removed afterwards so that the next
    // message can create a regular file.
    if (!existed)
    {
        CTempDir dir;
        const std::string victim = dir.WriteFile("victim.txt", "keep");
        ASSERT_EQ(::symlink(victim.c_str(), log), 0);
        LogMessages(L"must not arrive");
        EXPECT_EQ(CTempDir::ReadFile(victim), "keep");
        ::unlink(log);
    }

    // The process id sets this run's line apart from those that earlier runs may have left in the
    // log.
    const std::string marker = "marker " + std::to_string(::getpid());
    LogMessages(CString(marker.c_str(), wxConvUTF8));
    LogMessages(L"second");
    std::istringstream in(CTempDir::ReadFile(log));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 2u);
    // Messages are appended, so this run's two entries are the last two lines, whatever the log
    // held before.
    const std::string& first = lines[lines.size() - 2];
    const std::string& second = lines.back();
    ASSERT_GT(TimeStampLength(first), 0u) << first;
    ASSERT_GT(TimeStampLength(second), 0u) << second;
    EXPECT_EQ(first.substr(TimeStampLength(first)), marker);
    EXPECT_EQ(second.substr(TimeStampLength(second)), "second");
    if (!existed)
        ::unlink(log);
}
