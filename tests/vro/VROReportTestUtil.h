#pragma once

// Shared pieces of the report tests: a peer fixture whose proxy can cancel at a chosen
// progress step, a recording stylesheet source, programs run as oracles, and the report data
// and stylesheets the cases use.

#include "common/TestTempDir.h"
#include "peer/PeerFrames.h"
#include "vrm/VRMException.h"
#include "vrm/VRMObjectTypes.h"
#include "vrm/VRMPeerFixture.h"
#include "vro/VROReportGeneration.h"
#include "vro/VROXMLGenerator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Handle the peer gives the XML generator in these tests.
constexpr uint16_t kGeneratorHandle = 40;

// Throws EProgressCancel when the step with the given index (0 = first) is updated.
class CCancelProxy : public CPeerClientProxy
{
public:
    using CPeerClientProxy::CPeerClientProxy;
    void OnProgressUpdate(int position, const wchar_t* text) override
    {
        CPeerClientProxy::OnProgressUpdate(position, text);
        if (m_nCancelAt >= 0 && static_cast<int>(m_aTitles.size()) == m_nCancelAt + 1 &&
            (!m_bOnlyWhileWaiting || !text))
            throw VRM::EProgressCancel();
    }
    int m_nCancelAt = -1;             // step index to cancel at; -1: never
    bool m_bOnlyWhileWaiting = false; // only the updates of a wait (no text) throw
};

// A stylesheet source that answers from its fields and records every request.
struct CRecordingSource : VRO::IReportStylesheetSource
{
    virtual ~CRecordingSource() = default;
    struct TRequest
    {
        unsigned int m_nID;
        bool m_bGeneration;
        bool m_bIntermediary;
        unsigned int m_nStreamData;
        bool m_bStartSet;
        bool m_bEndSet;
        VDB::TReportInterval m_eInterval;
    };
    unsigned char DownloadReportXSLT(unsigned int id, bool generation, bool intermediary,
                                     VCM::CString& text, unsigned int streamDataID,
                                     const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                     VDB::TReportInterval interval) override
    {
        m_aRequests.push_back(
            {id, generation, intermediary, streamDataID, !start.IsZero(), !end.IsZero(), interval});
        if (m_nResult == 0)
            text = intermediary ? m_strIntermediary : m_strMain;
        return m_nResult;
    }
    VCM::CString m_strMain;         // answered for the main stylesheet
    VCM::CString m_strIntermediary; // answered for the intermediary one
    unsigned char m_nResult = 0;    // answered result
    std::vector<TRequest> m_aRequests;
};

// Runs a program without a shell; its standard output goes to a file when one is named, and
// nowhere else: neither it nor anything it leaves behind (a browser's helpers) may hold the test
// runner's output open. It runs in a process group of its own, which is killed when it ends
// and when it outlives the time limit. The exit status, or -1 when it could not be started,
// died of a signal or ran out of time.
inline int RunProgram(const std::vector<std::string>& argv, const std::string& outputFile = {},
                      int limitSeconds = 120)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        int out = null;
        if (!outputFile.empty())
            out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (null < 0 || out < 0)
            ::_exit(127);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(child, child); // either side may set it first
    // Seen ended but not yet reaped, the child keeps its ID, so the group killed is its own.
    bool ended = false;
    for (int waited = 0; !ended && waited < limitSeconds * 100; ++waited)
    {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            break;
        ended = info.si_pid == child;
        if (!ended)
            ::usleep(10000);
    }
    ::kill(-child, SIGKILL);
    int status = 0;
    const bool reaped = ::waitpid(child, &status, 0) == child;
    if (!ended)
    {
        ADD_FAILURE() << argv[0] << " ran longer than " << limitSeconds << " s";
        return -1;
    }
    if (!reaped || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether a program is on the path.
inline bool HaveProgram(const std::string& name)
{
    return RunProgram({"sh", "-c", "command -v " + name}) == 0;
}

// The server's report data of the cases: commas, quotes, line breaks, markup and non-ASCII.
inline std::string ReportData()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<report name=\"Open issues\" generated=\"2026-12-17T10:00:00Z\">"
           "<data component=\"issues\">"
           "<record id=\"1\"><field name=\"Summary\">a, \"quoted\"\nline</field>"
           "<field name=\"Owner\">J\xC3\xBCrgen</field></record>"
           "<record id=\"2\"><field name=\"Summary\">&lt;script&gt;alert(1)&lt;/script&gt;"
           "</field><field name=\"Owner\">\xE2\x82\xAC uro</field></record>"
           "</data></report>\n";
}

// The report's own stylesheet: report data to a matrix, with a non-ASCII title and the
// image parameter in a column of its own.
inline std::string MatrixStylesheet()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>"
           "<xsl:param name=\"gImagePath\" select=\"''\"/>"
           "<xsl:template match=\"/report\"><matrix>"
           "<title>Offene F\xC3\xA4lle \xE2\x80\x93 <xsl:value-of select=\"@name\"/></title>"
           "<columns><column>ID</column><column>Summary</column><column>Owner</column>"
           "<column>Logo</column></columns>"
           "<xsl:for-each select=\"data/record\"><row>"
           "<cell><xsl:value-of select=\"@id\"/></cell>"
           "<cell><xsl:value-of select=\"field[@name='Summary']\"/></cell>"
           "<cell><xsl:value-of select=\"field[@name='Owner']\"/></cell>"
           "<cell><xsl:value-of select=\"$gImagePath\"/></cell>"
           "</row></xsl:for-each></matrix></xsl:template></xsl:stylesheet>\n";
}

inline VCM::CString FromUTF8(const std::string& text)
{
    return VCM::CString(wxString::FromUTF8(text.data(), text.size()));
}

inline std::string ToUTF8(const VCM::CString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// The peer's side of one generation: the client's message 0 (checked by check when given)
// and 1, then the pieces, then the end message (or, with fail, the server's failure).
inline void ScriptGeneration(CPeerScript& peer, const std::vector<std::string>& pieces,
                             CPeerScript::TBodyCheck check = {}, bool end = true)
{
    peer.ExpectOneWay(kGeneratorHandle, 0, check).ExpectOneWay(kGeneratorHandle, 1);
    for (const std::string& piece : pieces)
        peer.Send(kGeneratorHandle, 0, piece);
    if (end)
        peer.Send(kGeneratorHandle, 2, std::string());
}

// Cuts text into pieces at the given offsets.
inline std::vector<std::string> Cut(const std::string& text, std::vector<size_t> offsets)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    std::sort(offsets.begin(), offsets.end());
    offsets.push_back(text.size());
    for (size_t offset : offsets)
    {
        if (offset > text.size())
            offset = text.size();
        if (offset > from)
            pieces.push_back(text.substr(from, offset - from));
        from = offset;
    }
    return pieces;
}

// A peer test with a cancelling proxy, a temporary folder and the XML generator mapped.
class CReportPeerTest : public CPeerTest
{
protected:
    void SetUp() override
    {
        m_pCancel = new CCancelProxy(m_oPeer.GetPort());
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(m_pCancel);
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
        m_oPeer.ExpectHello("127.0.0.1");
    }
    void TearDown() override
    {
        m_pGenerator = VCM::TObjectInvokeRef<VRO::CXMLGenerator>();
        CPeerTest::TearDown();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
    }
    // Starts the script and maps a generator under kGeneratorHandle.
    void Begin(unsigned short major = 2016, unsigned char minor = 1)
    {
        StartAndConnect();
        // The server version as the login would have told it.
        Conn()->SetServerVersion(VRM::TPlatform(), major, minor, 0, 0);
        m_pGenerator = VCM::TObjectInvokeRef<VRO::CXMLGenerator>(
            new VRO::CXMLGenerator(m_pProxy.GetObject(), kGeneratorHandle));
        Conn()->SetObjectHandleMap(kGeneratorHandle, m_pGenerator.GetObject(),
                                   VRM::OBJECT_XML_GENERATOR);
    }
    // The codes of the numbered messages shown, as their texts start ("W0114 - ...").
    std::vector<std::string> ShownIDs() const
    {
        std::vector<std::string> ids;
        for (const auto& message : m_pProxy->m_aMessages)
            ids.push_back(VCM::CString(message.m_strText).Left(5).ToStdString());
        return ids;
    }

    CCancelProxy* m_pCancel = nullptr; // the fixture's proxy, held by m_pProxy
    VCM::TObjectInvokeRef<VRO::CXMLGenerator> m_pGenerator;
    CRecordingSource m_oSource;
    CTempDir m_oDir;
};

} // namespace TARNIX::TEST
