/*
 * Runs real shell commands through CProcessCapture and checks the exit status, both output streams
 * and the temporary files behind them. A test may first write to the input stream, then calls
 * Execute, then reads the output and error streams of that run. CTempFolderGuard points TMPDIR at
 * a folder of the test, so CountFiles can tell how many files a capture holds at a given moment.
 */
#include "vcm/VCMProcessCapture.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <wx/stream.h>

#include <cstdlib>
#include <dirent.h>
#include <string>

using namespace TARNIX::VCM;
using TARNIX::TEST::CTempDir;

namespace
{

// A null stream gives a marker text instead of an empty string, so a stream that was never opened
// can't pass for a command that printed nothing.
std::string ReadAll(wxInputStream* stream)
{
    std::string out;
    if (!stream)
        return "<null>";
    char buffer[256];
    while (!stream->Eof())
    {
        stream->Read(buffer, sizeof buffer);
        out.append(buffer, stream->LastRead());
        // A read that delivers nothing ends the loop even if the stream doesn't report its end,
        // which would otherwise loop forever.
        if (stream->LastRead() == 0)
            break;
    }
    return out;
}

void WriteAll(wxOutputStream* stream, const std::string& text)
{
    ASSERT_NE(stream, nullptr);
    stream->Write(text.data(), text.size());
}

// Sends the toolkit's temporary files into a folder of the test, so that they can be counted.
class CTempFolderGuard
{
public:
    // Must be constructed before the capture whose files are to be counted. Declared first, it is
    // also destroyed last, so TMPDIR stays redirected while the capture cleans up.
    explicit CTempFolderGuard(const std::string& folder)
    {
        const char* old = std::getenv("TMPDIR");
        m_bHadOld = old != nullptr;
        // The value is copied because setenv may invalidate the pointer that getenv returned.
        if (old)
            m_strOld = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~CTempFolderGuard()
    {
        if (m_bHadOld)
            ::setenv("TMPDIR", m_strOld.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    bool m_bHadOld = false; // TMPDIR was set before
    std::string m_strOld;   // its value
};

// Counts the entries whose names begin with "tarnix". A folder that can't be opened counts as 0.
int CountFiles(const std::string& folder)
{
    int count = 0;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).rfind("tarnix", 0) == 0)
                ++count;
        ::closedir(dir);
    }
    return count;
}

} // namespace

TEST(VCMProcessCapture, ExitStatusOutputAndErrorAreCaptured)
{
    CProcessCapture capture;
    EXPECT_EQ(capture.GetStdOutputStream(), nullptr);
    // Execute returns the wait status, not the plain exit code: exit 2 gives 2 * 256 = 512.
    EXPECT_EQ(capture.Execute(L"printf 'one\\ntwo\\nthree\\n'; exit 2"), 512);
    EXPECT_EQ(ReadAll(capture.GetStdOutputStream()), "one\ntwo\nthree\n");
    EXPECT_EQ(ReadAll(capture.GetStdErrorStream()), "");

    EXPECT_EQ(capture.Execute(L"echo failure >&2"), 0);
    EXPECT_EQ(ReadAll(capture.GetStdOutputStream()), "");
    EXPECT_EQ(ReadAll(capture.GetStdErrorStream()), "failure\n");

    // Redirections cover the whole line, and a trailing comment doesn't swallow them.
    EXPECT_EQ(capture.Execute(L"echo a >&2; echo b; exit 3 # done"), 3 * 256);
    EXPECT_EQ(ReadAll(capture.GetStdOutputStream()), "b\n");
    EXPECT_EQ(ReadAll(capture.GetStdErrorStream()), "a\n");
}

TEST(VCMProcessCapture, PreparedInputIsReadAndKeptForTheNextRun)
{
    CTempDir dir;
    CTempFolderGuard temp(dir.Path());
    {
        CProcessCapture capture;
        WriteAll(capture.GetStdInputStream(), "line 1\nline 2\n");
        // Asking again returns the stream already open, so the count below stays at one file.
        EXPECT_EQ(capture.GetStdInputStream(), capture.GetStdInputStream());
        EXPECT_EQ(CountFiles(dir.Path()), 1);
        EXPECT_EQ(capture.Execute(L"cat"), 0);
        EXPECT_EQ(ReadAll(capture.GetStdOutputStream()), "line 1\nline 2\n");
        // The input file is joined by one file for output and one for errors.
        EXPECT_EQ(CountFiles(dir.Path()), 3);

        // The second run drops the first run's files and reads the same input again.
        EXPECT_EQ(capture.Execute(L"wc -l"), 0);
        // Some versions of wc pad the number with blanks, so the digit is searched for instead of
        // comparing the whole text.
        EXPECT_EQ(ReadAll(capture.GetStdOutputStream()).find('2') != std::string::npos, true);
        EXPECT_EQ(CountFiles(dir.Path()), 3);
    }
    // The capture left its scope above, and its destructor must have removed all three files.
    EXPECT_EQ(CountFiles(dir.Path()), 0);
}

TEST(VCMProcessCapture, TemporaryPathsWithShellCharactersAreQuoted)
{
    CTempDir dir;
    // Unquoted, this name would end a quoted string, run two command substitutions and start a
    // second command.
    const std::string folder = dir.Sub("it's a $(touch pwned) `dir` ; x");
    dir.WriteFile("it's a $(touch pwned) `dir` ; x/.keep", "");
    CTempFolderGuard temp(folder);
    CProcessCapture capture;
    WriteAll(capture.GetStdInputStream(), "input\n");
    EXPECT_EQ(capture.Execute(L"cat; echo err >&2"), 0);
    EXPECT_EQ(ReadAll(capture.GetStdOutputStream()), "input\n");
    EXPECT_EQ(ReadAll(capture.GetStdErrorStream()), "err\n");
    EXPECT_EQ(CTempDir::ReadFile(dir.Sub("pwned")), "");
    EXPECT_NE(::access(dir.Sub("pwned").c_str(), F_OK), 0);
    // A touch with a relative name would create the file in the current folder, so that place is
    // checked besides the test folder.
    EXPECT_NE(::access("pwned", F_OK), 0);
}
