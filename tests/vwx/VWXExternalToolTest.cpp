// External tools and the hexadecimal dump: the command line reaches the program argument by
// argument (a python3 script logs what it got), synchronous tools keep the program waiting
// and disabled, a merge asks before it counts as saved, and the dump equals an independent
// python3 rendering.

#include "vdb/VDBMIMETable.h"
#include "vfh/VFHMemReadStream.h"
#include "vrm/VRMServerInfo.h"
#include "vrmgui/VRMConnectionProxyGUI.h"
#include "vrmgui/VRMExternalTool.h"
#include "vrmgui/VRMFileViewPreprocessor.h"
#include "vrmgui/VRMHexDump.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"

#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using VRM::CExternalTool;
using VRO::TMIMEApp;

// Ends in a slash, so a script's file name is appended directly, as in kTools + "log_argv.py".
const std::string kTools = std::string(TARNIX_TEST_SOURCE_DIR) + "/tests/vwx/tools/";

// The scripts are steered through environment variables of this process, which the programs it
// starts inherit. SetUp points them at a log in the temporary home and asks for exit code 0.
// TearDown removes both variables, so neither leaks into later tests of the same process.
class ExternalToolTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_strLog = m_tHome.Sub("argv.log");
        ::setenv("TARNIX_TOOL_LOG", m_strLog.c_str(), 1);
        ::setenv("TARNIX_TOOL_EXIT", "0", 1);
    }
    void TearDown() override
    {
        ::unsetenv("TARNIX_TOOL_LOG");
        ::unsetenv("TARNIX_TOOL_EXIT");
        CGuiTest::TearDown();
    }
    // The argument lists logged so far, one JSON array per run.
    std::vector<std::string> Logged() const
    {
        // Text after the last newline is dropped, so a line the script is still writing does not
        // count as a run. The editor test relies on this, because it polls while the script may
        // still be busy.
        std::vector<std::string> lines;
        std::string text = CTempDir::ReadFile(m_strLog);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    static TMIMEApp Script(const wchar_t* arguments, bool quote)
    {
        return TMIMEApp(L"logger", wxString::FromUTF8(kTools + "log_argv.py"), arguments, quote);
    }

    std::string m_strLog; // where the script logs its arguments
};

// Records the state of the program while the tool runs.
class CRecordingScope : public VRM::IToolScope
{
public:
    // Handed to a tool run to sample the program from inside it. The log file's existence tells
    // the order: absent in OnToolStart and present in OnToolEnd means the callbacks enclose the
    // script's work.
    explicit CRecordingScope(const std::string& log) : m_strLog(log) {}
    virtual ~CRecordingScope() = default;
    void OnToolStart() override
    {
        ++m_nStarts;
        m_bLogBefore = CTempDir::Exists(m_strLog);
        // The samples are taken inside the callback, so an expected count of 1 and a disabled
        // frame mean the wait and the disabling come before OnToolStart, not after it.
        m_nWaitDuring = wxGetApp().GetWaitCount();
        m_bFrameEnabled = wxGetApp().GetFrame()->GetFrameWindow()->IsEnabled();
    }
    void OnToolEnd() override
    {
        ++m_nEnds;
        m_bLogAfter = CTempDir::Exists(m_strLog);
    }
    std::string m_strLog;
    // The sampled values start as the opposite of what the tests expect (wait count -1, log
    // present before, log absent after, frame enabled), so a callback that never runs fails the
    // checks instead of passing by default.
    int m_nStarts = 0, m_nEnds = 0, m_nWaitDuring = -1;
    bool m_bLogBefore = true, m_bLogAfter = false, m_bFrameEnabled = true;
};

TEST_F(ExternalToolTest, EachValueReachesTheProgramAsOneArgument)
{
    // Holds a blank, both kinds of quote, backslashes and a literal %2. The %2 must survive: a
    // second substitution pass over the finished command line would turn it into "second".
    const VCM::CString awkward = L"/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt";
    struct TCase
    {
        const wchar_t* arguments;
        bool quote;
        const char* expected; // JSON of the arguments the program got
    };
    // The expected texts are JSON in raw literals, so a backslash in the path appears doubled and
    // a double quote appears escaped. The first two cases differ only in the quote flag and expect
    // the same single argument. With empty arguments the file names are not added by themselves,
    // hence the empty list.
    const TCase cases[] = {
        {L"%1", true, R"(["/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt"])"},
        {L"%1", false, R"(["/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt"])"},
        {L"-a %1 -b %1", true,
         R"(["-a", "/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt", "-b", "/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt"])"},
        {L"--no-file", true, R"(["--no-file"])"},
        {L"", true, R"([])"},
        {L"%2 %1", true, R"(["second", "/tmp/a dir/it's \"quoted\" \\back\\slash %2.txt"])"},
    };
    CExternalTool tool(nullptr);
    // The log is deleted before each run. Without that, OnToolStart would find the log of the
    // previous case and the check for exactly one logged line would fail from the second case on.
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(wxString(c.arguments).utf8_string() + (c.quote ? " quoted" : " plain"));
        ::unlink(m_strLog.c_str());
        CRecordingScope scope(m_strLog);
        ASSERT_TRUE(tool.RunDiff(awkward, L"second", Script(c.arguments, c.quote), &scope));
        const auto logged = Logged();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0], c.expected);
        EXPECT_EQ(scope.m_nStarts, 1);
        EXPECT_EQ(scope.m_nEnds, 1);
        EXPECT_FALSE(scope.m_bLogBefore);
        EXPECT_TRUE(scope.m_bLogAfter);
        EXPECT_EQ(scope.m_nWaitDuring, 1);
        EXPECT_FALSE(scope.m_bFrameEnabled);
    }
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_TRUE(m_pFrame->IsEnabled());
    // Shows the quoting itself: the program path and the value each stand in double quotes,
    // separated by a blank.
    EXPECT_EQ(CExternalTool::BuildCommandLine(Script(L"%1", true), {L"x"}),
              L"\"" + wxString::FromUTF8(kTools) + L"log_argv.py\" \"x\"");
}

// Two files on disk (no workspace database detached): the program keeps its windows enabled
// and takes no wait while the tool runs; its events go on being processed.
TEST_F(ExternalToolTest, ADiffOfTwoDiskFilesLeavesTheWindowsEnabled)
{
    CExternalTool tool(nullptr);
    ::unlink(m_strLog.c_str());
    bool ran = false;
    bool enabled = false;
    int waits = -1;
    // The lambda is only queued here and runs when events are next processed. RunDiff returns
    // after the script has ended, so finding ran set afterwards proves that events were handled
    // during the run. The starting values of enabled and waits would fail the checks if it had not
    // run.
    wxGetApp().CallAfter(
        [&]
        {
            ran = true;
            enabled = m_pFrame->IsEnabled();
            waits = wxGetApp().GetWaitCount();
        });
    // No scope is passed, unlike in the test before, where a scope goes with one wait and a
    // disabled frame.
    ASSERT_TRUE(tool.RunDiff(L"one", L"two", Script(L"%1 %2", true), nullptr));
    EXPECT_EQ(Logged().back(), R"(["one", "two"])");
    EXPECT_TRUE(ran) << "events are processed while the tool runs";
    EXPECT_TRUE(enabled);
    EXPECT_EQ(waits, 0);
}

TEST_F(ExternalToolTest, AMergeCountsAsSavedOnlyAfterExitZeroAndYes)
{
    struct TCase
    {
        const char* exit;
        int answer;    // the user's answer to the question, 0: no question expected
        bool expected; // RunMerge's answer
    };
    // Exit code 0 leads to the question, and the answer decides the result. Exit code 1 gives
    // false without asking.
    const TCase cases[] = {{"0", wxID_YES, true}, {"0", wxID_NO, false}, {"1", 0, false}};
    CExternalTool tool(nullptr);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::string("exit ") + c.exit);
        ::setenv("TARNIX_TOOL_EXIT", c.exit, 1);
        CModalHook hook;
        wxString question;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                question = box->GetMessage();
            // A case that expects no question still answers with cancel, so an unexpected dialog
            // is closed. Its message would then be in question, and the comparison with the empty
            // text below would fail.
            return c.answer ? c.answer : static_cast<int>(wxID_CANCEL);
        };
        CRecordingScope scope(m_strLog);
        EXPECT_EQ(tool.RunMerge(L"base", L"one", L"two", L"out file", L"Title", L"Mine", L"Theirs",
                                Script(L"%1 %2 %3 %4 %5 %6 %7", true), &scope),
                  c.expected);
        EXPECT_EQ(question, c.answer ? L"Do you want to save the merged file?" : L"");
        EXPECT_EQ(scope.m_nEnds, 1);
    }
    // The log is not cleared between the cases, so the last line belongs to the third run. It
    // shows that all seven placeholders are filled in order and that "out file" stays one
    // argument.
    EXPECT_EQ(Logged().back(), R"(["base", "one", "two", "out file", "Title", "Mine", "Theirs"])");
}

TEST_F(ExternalToolTest, AProgramThatCannotStartIsReported)
{
    CExternalTool tool(nullptr);
    // Called for its side effect: errors logged earlier are taken out, so the count of two below
    // covers just the two failed starts.
    TakeLoggedErrors();
    CRecordingScope scope(m_strLog);
    const TMIMEApp missing(L"gone", L"/nonexistent/tool", L"%1", true);
    EXPECT_FALSE(tool.RunDiff(L"a", L"b", missing, &scope));
    EXPECT_FALSE(tool.RunEditor(L"a", TMIMEApp(L"gone", L"no-such-tool-anywhere", L"%1", true)));
    // The scope was passed to RunDiff, yet its start callback must not run when no program came
    // up.
    EXPECT_EQ(scope.m_nStarts, 0);
    const auto errors = TakeLoggedErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Failed to start '/nonexistent/tool'.");

    // An editor is started and not waited for.
    EXPECT_TRUE(tool.RunEditor(L"file name", Script(L"%1", true)));
    // RunEditor returns before the script has written anything for certain, so the log is polled
    // for up to 2000 milliseconds while events are processed.
    EXPECT_TRUE(PumpUntil([this]() { return !Logged().empty(); }, 2000));
    EXPECT_EQ(Logged()[0], R"(["file name"])");
}

// The python3 renderings of the files, in order.
std::vector<std::string> RunPythonDumps(const std::vector<std::string>& files)
{
    std::string command = "python3 " + kTools + "hexdump.py";
    for (const std::string& file : files)
        command += " " + file;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n = 0;
    // If the pipe could not be opened, the loop is skipped and the result is a single empty dump,
    // which the caller's size check rejects.
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pipe)
        ::pclose(pipe);
    // A zero byte separates the dumps, so the list starts with one entry and each separator opens
    // another: 8 files give 7 separators and 8 dumps. A file with an empty dump keeps its place,
    // which the comparison by index needs.
    std::vector<std::string> dumps(1);
    for (char c : text)
        if (c == '\0')
            dumps.emplace_back();
        else
            dumps.back() += c;
    return dumps;
}

TEST_F(ExternalToolTest, HexDumpsEqualAnIndependentRendering)
{
    // The sizes sit at the edges of the 16-byte row and of the dump's limit: a partial row, one
    // full row, one byte more, 200 rows, 201 rows, 250 rows, which is past the limit, and nothing
    // at all.
    const std::vector<size_t> sizes = {3, 16, 17, 3200, 3216, 4000, 0};
    std::vector<std::string> inputs, ours;
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // 37 is odd, so any 256 consecutive bytes take each value once (11, 48, 85 and so on). The
        // long inputs therefore contain zero bytes, line ends and bytes above 127.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 37 + 11) % 256);
        inputs.push_back(m_tHome.WriteFile("input" + std::to_string(size), bytes));
        // The extra byte keeps the request above zero for the empty input, where malloc(0) may
        // return null.
        auto* data = static_cast<unsigned char*>(std::malloc(size + 1));
        std::memcpy(data, bytes.data(), size);
        VFH::CMemReadStream stream(data, size, true);
        const VCM::CString output = wxString::FromUTF8(m_tHome.Sub("dump" + std::to_string(size)));
        VRM::CFileViewPreprocessor preprocessor(nullptr);
        ASSERT_TRUE(preprocessor.GenerateBinaryHexFile(&stream, output));
        // The dump is stored in the wide form: four bytes a character.
        const std::string stored = CTempDir::ReadFile(output.utf8_string());
        ASSERT_EQ(stored.size() % 4, 0u);
        std::string narrow;
        // Keeps the first byte of each four, which on a little-endian machine is the whole
        // character as long as the dump is ASCII.
        for (size_t i = 0; i < stored.size(); i += 4)
            narrow += stored[i];
        ours.push_back(narrow);
    }
    inputs.push_back(m_tHome.WriteFile("three", "Hi\n"));
    const auto expected = RunPythonDumps(inputs);
    // One dump for each size, plus the "three" file added last, which is why expected.back() is
    // the three-byte example.
    ASSERT_EQ(expected.size(), sizes.size() + 1);
    // The example of three bytes, as the format describes it.
    EXPECT_EQ(expected.back(), "00000000: 48 69 0a " + std::string(13 * 3, ' ') + " Hi.\r\n");
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        SCOPED_TRACE(sizes[i]);
        // Written in text mode: the line ends are the platform's.
        std::string theirs = expected[i];
        // Each pass removes one carriage return and searches again from the start, so the loop
        // ends when no pair is left.
        for (size_t at; (at = theirs.find("\r\n")) != std::string::npos;)
            theirs.erase(at, 1);
        EXPECT_TRUE(ours[i] == theirs) << ours[i].substr(0, 200) << "\n--\n"
                                       << theirs.substr(0, 200);
        // Only the empty input may give an empty dump. This catches the case where both renderings
        // are wrongly empty and so compare equal.
        EXPECT_EQ(ours[i].empty(), sizes[i] == 0);
    }
    EXPECT_FALSE(VRM::CFileViewPreprocessor(nullptr).GenerateBinaryHexFile(nullptr, L"/tmp/x"));
}

TEST_F(ExternalToolTest, DumpsArriveInAnyBlocksAndStopAtTheirLimit)
{
    // 4000 bytes in blocks of 1, 7 and 1024: the same text, 201 rows and the marker.
    std::string whole;
    for (size_t block : {size_t(1), size_t(7), size_t(1024)})
    {
        VRM::CHexDump dump;
        std::string bytes(4000, 'x');
        // Feeding ends early once Add answers false. The last block is cut to what remains: with
        // blocks of 1024 it is 928 bytes, with blocks of 7 it is 3.
        for (size_t at = 0; at < bytes.size() &&
                            dump.Add(reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                     std::min(block, bytes.size() - at));
             at += block)
        {
        }
        dump.Finish();
        const std::string text = dump.TakeText();
        // The first pass, byte by byte, supplies the reference that the other two block sizes are
        // compared with.
        if (whole.empty())
            whole = text;
        EXPECT_EQ(text, whole);
    }
    size_t lines = 0;
    for (char c : whole)
        lines += c == '\n';
    // 201 rows of 16 bytes show 3216 of the 4000 bytes, and the marker line makes 202.
    EXPECT_EQ(lines, 202u);
    EXPECT_EQ(whole.substr(whole.size() - 5), "...\r\n");
}

// The text of a stream that answers the internal wide form, as UTF-8.
std::string WideText(VFH::CReadStream* stream)
{
    // All bytes are gathered before they are read as wide characters, so a character split between
    // two reads comes out whole. A null stream gives an empty text. The stream is neither closed
    // nor deleted here.
    std::string bytes;
    char block[256];
    for (size_t n; stream && (n = stream->Read(block, sizeof block)) > 0;)
        bytes.append(block, n);
    const std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data()),
                            bytes.size() / sizeof(wchar_t));
    return wxString(wide).utf8_string();
}

class PreprocessTest : public ExternalToolTest
{
protected:
    void SetUp() override
    {
        ExternalToolTest::SetUp();
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", 1, false, false,
                               L"", L"", false, false, false);
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>(
            new VRM::CConnectionProxyGUI(entry, false));
        // Ties the proxy to the test frame, whose Messages() the tests inspect for warnings.
        m_oProxy->SetFrame(m_pFrame);
        m_tText.SetMIMEType(L"text", L"plain");
        m_tText.SetEncodingType(VFH::ENC_UTF8);
    }
    void TearDown() override
    {
        // The proxy was given the frame, so this reference is dropped before the base class tears
        // down.
        m_oProxy = VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI>();
        ExternalToolTest::TearDown();
    }
    // The outcome of one call, the stream's text read and the stream gone.
    struct TOutcome
    {
        bool result = false;
        bool converted = false;
        bool sameStream = false; // the input was answered
        bool stream = false;     // a stream was answered
        std::string text;
    };
    TOutcome Run(VFH::CReadStream* input, const std::string& path, const VDB::TMIMERecord& type,
                 bool binary, const VCM::CString& command)
    {
        VRM::CFileViewPreprocessor preprocessor(m_oProxy.GetObject());
        TOutcome outcome;
        VFH::CReadStream* show = nullptr;
        outcome.result = preprocessor.Preprocess(input, wxString::FromUTF8(path), type, binary,
                                                 command, show, outcome.converted);
        outcome.stream = show != nullptr;
        // With a null input and no stream answered, both pointers are null and this is true as
        // well, so it says something only when an input was given.
        outcome.sameStream = show == input;
        outcome.text = WideText(show);
        // A stream other than the input belongs to this method and goes away after its text is
        // read. The input is held by the caller's unique_ptr, and deleting it here would free it
        // twice.
        if (show && show != input)
        {
            show->Close();
            delete show;
        }
        return outcome;
    }
    static VCM::CString Command(const std::string& arguments)
    {
        return wxString::FromUTF8("python3 " + kTools + "preprocess.py " + arguments);
    }
    // A memory stream over a copy of the bytes; encodings for text of UTF-8.
    static std::unique_ptr<VFH::CMemReadStream> Stream(const std::string& bytes, bool text)
    {
        auto* data = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
        std::memcpy(data, bytes.data(), bytes.size());
        auto stream = std::make_unique<VFH::CMemReadStream>(data, bytes.size(), true);
        // Text is marked as such and converted from UTF-8 to UTF-32, the four-byte form WideText
        // decodes. Without the flag the bytes keep the stream's defaults.
        if (text)
        {
            stream->SetFlags(VFH::STREAM_TEXT);
            stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
        }
        return stream;
    }

    VCM::TObjectInvokeRef<VRM::CConnectionProxyGUI> m_oProxy;
    VDB::TMIMERecord m_tText; // text/plain in UTF-8
};

TEST_F(PreprocessTest, FilesLinksAndBinaryContent)
{
    const std::string file = m_tHome.WriteFile("plain.txt", "first\nsecond\n");
    TOutcome plain = Run(nullptr, file, m_tText, false, VCM::CString());
    EXPECT_TRUE(plain.result);
    EXPECT_FALSE(plain.converted);
    EXPECT_EQ(plain.text, "first\nsecond\n");

    TOutcome missing = Run(nullptr, m_tHome.Sub("gone.txt"), m_tText, false, VCM::CString());
    EXPECT_FALSE(missing.result);
    EXPECT_FALSE(missing.stream);

    // A link on disk, and one whose target comes as a revision's content.
    ASSERT_EQ(::symlink("some/where else", m_tHome.Sub("link").c_str()), 0);
    VDB::TMIMERecord link = m_tText;
    link.SetSymbolicLink(true);
    // The link's target does not exist, so the expected text can only come from reading the link
    // itself, not from following it.
    TOutcome onDisk = Run(nullptr, m_tHome.Sub("link"), link, false, VCM::CString());
    EXPECT_TRUE(onDisk.result);
    EXPECT_FALSE(onDisk.converted);
    EXPECT_EQ(onDisk.text, "Symbolic link: some/where else");
    // Only the first line of the content is taken as the target. The answer is a new stream, and
    // its wording differs from that for a link on disk.
    auto revision = Stream("../target\nignored\n", true);
    TOutcome fromServer = Run(revision.get(), "", link, false, VCM::CString());
    EXPECT_EQ(fromServer.text, "Symbolic Link to ../target");
    EXPECT_FALSE(fromServer.sameStream);

    // Binary content: the dump, as the independent rendering has it.
    const std::string bytes = "Hi\n";
    auto binary = Stream(bytes, false);
    // The binary argument decides on the dump, even though the record still says text/plain.
    TOutcome dumped = Run(binary.get(), "", m_tText, true, VCM::CString());
    EXPECT_TRUE(dumped.result);
    EXPECT_TRUE(dumped.converted);
    EXPECT_EQ(dumped.text, "00000000: 48 69 0a " + std::string(13 * 3, ' ') + " Hi.\n");
    // This covers the missing file too: it is told by the result alone, without a logged error or
    // a message.
    EXPECT_TRUE(TakeLoggedErrors().empty());
    EXPECT_TRUE(m_pFrame->Messages().empty());
}

TEST_F(ExternalToolTest, ACapturedCommandKeepsTheProgramWaitingAndDisabled)
{
    // The script is handed the path of a file that does not exist yet. The timer creates it after
    // taking its samples, so that the command lasts long enough to be observed.
    const std::string go = m_tHome.Sub("go");
    ::setenv("TARNIX_TOOL_WAIT", go.c_str(), 1);
    int waiting = -1;
    bool enabled = true;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   // The timer repeats every 20 milliseconds, but only the first tick samples. A
                   // later one could overwrite the values once the command is ending.
                   if (waiting != -1)
                       return;
                   waiting = wxGetApp().GetWaitCount();
                   enabled = m_pFrame->IsEnabled();
                   m_tHome.WriteFile("go", "");
               });
    timer.Start(20);
    EXPECT_EQ(CExternalTool::RunCaptured(wxString::FromUTF8("python3 " + kTools + "log_argv.py a")),
              0);
    timer.Stop();
    ::unsetenv("TARNIX_TOOL_WAIT");
    EXPECT_EQ(waiting, 1);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_TRUE(m_pFrame->IsEnabled());
    EXPECT_EQ(Logged(), std::vector<std::string>{R"(["a"])"});
    // -1 stands for a command that could not start, as opposed to the exit code 0 above.
    EXPECT_EQ(CExternalTool::RunCaptured(L"/nonexistent/command"), -1);
}

TEST_F(PreprocessTest, ThePreprocessorCommandsOutputIsShown)
{
    // Each path reaches the command as one argument, blanks and quotes included.
    ASSERT_EQ(::mkdir(m_tHome.Sub("a \"dir\"").c_str(), 0700), 0);
    const std::string file = m_tHome.WriteFile("a \"dir\"/in put.txt", "make me loud\n");
    TOutcome upper = Run(nullptr, file, m_tText, false, Command("upper %1 %2"));
    EXPECT_TRUE(upper.result);
    EXPECT_TRUE(upper.converted);
    EXPECT_EQ(upper.text, "MAKE ME LOUD\n");
    const auto logged = Logged();
    ASSERT_EQ(logged.size(), 1u);
    std::string quoted = file; // as JSON has it
    // Advancing by two steps over the inserted backslash and the quote behind it. In a "dir" the
    // quote at index 2 moves to 3 and the search resumes at 4; advancing by one would find the
    // same quote forever.
    for (size_t at = 0; (at = quoted.find('"', at)) != std::string::npos; at += 2)
        quoted.insert(at, 1, '\\');
    // Compares only the beginning, up to the opening quote of the third argument, because the test
    // does not know the name of the output file.
    EXPECT_EQ(logged[0].find("[\"upper\", \"" + quoted + "\", \""), 0u) << logged[0];
    EXPECT_EQ(wxGetApp().GetWaitCount(), 0);
    EXPECT_TRUE(m_pFrame->IsEnabled());

    // Only a stream: the command gets a copy, and the copy is converted content too.
    auto stream = Stream("from a revision\n", true);
    TOutcome copied = Run(stream.get(), "", m_tText, false, Command("upper %1 %2"));
    EXPECT_TRUE(copied.result);
    EXPECT_TRUE(copied.converted);
    EXPECT_EQ(copied.text, "FROM A REVISION\n");

    // Output that is no text is shown as its dump.
    TOutcome binary = Run(nullptr, file, m_tText, false, Command("binary %1 %2"));
    EXPECT_TRUE(binary.converted);
    EXPECT_EQ(binary.text.find("00000000: 00 01 02 ff 48 69 00 00 "), 0u) << binary.text;

    // No placeholders: the output file is read as the command left it, empty.
    TOutcome none = Run(nullptr, file, m_tText, false, Command("none"));
    EXPECT_TRUE(none.result);
    EXPECT_TRUE(none.converted);
    EXPECT_EQ(none.text, "");
    EXPECT_TRUE(m_pFrame->Messages().empty());

    // A failing command, and one that cannot start: reported, the file itself shown.
    for (const VCM::CString& command :
         {Command("fail %1 %2"), VCM::CString(L"/nonexistent/preprocessor %1")})
    {
        SCOPED_TRACE(command.utf8_string());
        TOutcome failed = Run(nullptr, file, m_tText, false, command);
        EXPECT_FALSE(failed.result);
        EXPECT_FALSE(failed.converted);
        EXPECT_EQ(failed.text, "make me loud\n");
        // Events are processed before the messages are read, so a warning that is delivered
        // through the event queue has arrived.
        Pump();
        const auto messages = m_pFrame->Messages();
        // Must stop the test here, since back() on an empty list is undefined.
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().find("warning: Failed to perform '"), 0u) << messages.back();
        EXPECT_NE(messages.back().find("'. Unable to preprocess input"), std::string::npos);
    }
}

} // namespace
} // namespace TARNIX::TEST
