// Report generation when things go wrong: every message of the failure table from a case that
// causes it, cancel at every step, and hostile report XML and stylesheets, which are refused
// or bounded without reading, writing or fetching anything.

#include "VROReportTestUtil.h"

#include "vcm/VCMResources.h"
#include "vcm/VCMTimestamp.h"
#include "vro/VROReportXML.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VRO::CReportGeneration;

namespace
{

VRO::TReport Report(VDB::TReportRecord::ExportType type = VDB::TReportRecord::EXPORT_STANDARD)
{
    VRO::TReport report;
    report.ID = 4;
    report.Name = L"Weekly";
    report.ExportType = type;
    return report;
}

const char* const kNotAStylesheet = "<a>no stylesheet</a>";
const char* const kTerminates = "<xsl:stylesheet version=\"1.0\" "
                                "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                                "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">"
                                "stop</xsl:message></xsl:template></xsl:stylesheet>";

// A stylesheet whose template body is given, with text output.
std::string Stylesheet(const std::string& body, const std::string& top = std::string())
{
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" +
           top + "<xsl:output method=\"text\"/><xsl:template match=\"/\">" + body +
           "</xsl:template></xsl:stylesheet>";
}

// A listener on 127.0.0.1 that tells whether anyone connected.
class CListener
{
public:
    CListener()
    {
        m_nSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_nSocket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
    }
    ~CListener() { ::close(m_nSocket); }
    CListener(const CListener&) = delete;
    CListener& operator=(const CListener&) = delete;

    std::string URL(const std::string& name) const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + "/" + name;
    }
    bool SawConnection() const
    {
        pollfd entry{m_nSocket, POLLIN, 0};
        return ::poll(&entry, 1, 50) > 0;
    }

private:
    int m_nSocket = -1;         // listening
    unsigned short m_nPort = 0; // its port
};

class VROReportFailure : public CReportPeerTest
{
protected:
    void TearDown() override
    {
        VRO::SetReportSupportFolder(VCM::CString());
        VRO::SetReportXMLSizeLimit(512u * 1024u * 1024u);
        CReportPeerTest::TearDown();
    }
    // A support folder of copies of the real files, less those named.
    std::string SupportFolder(const std::string& name, const std::vector<std::string>& leaveOut,
                              const std::string& brokenSchema = std::string())
    {
        const std::string from = ToUTF8(VCM::GetResourcesDir());
        for (const char* file :
             {"tarnix.xsd", "tarnix-matrix2html.xslt", "tarnix-matrix2csv.xslt", "reportlogo.png"})
            if (std::find(leaveOut.begin(), leaveOut.end(), file) == leaveOut.end())
                m_oDir.WriteFile(name + "/" + file, CTempDir::ReadFile(from + "/" + file));
        if (!brokenSchema.empty())
            m_oDir.WriteFile(name + "/tarnix.xsd", brokenSchema);
        return m_oDir.Sub(name);
    }
    std::string Last() const
    {
        const std::vector<std::string> ids = ShownIDs();
        return ids.empty() ? std::string() : ids.back();
    }
};

} // namespace

// The first stage's messages, each from a case that causes it. Cases that reach the server
// play their generation in the order of the table.
TEST_F(VROReportFailure, FirstStageReportsEachFailure)
{
    struct TCase
    {
        const char* m_pszWhat;
        std::string m_strMain;              // main stylesheet text; empty: download
        unsigned char m_nDownload;          // the source's answer
        bool m_bSource;                     // a report list exists
        bool m_bGenerator;                  // an XML generator exists
        std::vector<std::string> m_aPieces; // the server's XML; empty with m_bServer: none
        bool m_bServer;                     // the run reaches the server
        bool m_bServerFails;                // the server answers with its failure
        std::string m_strSupport;           // support folder; empty: the resources
        std::string m_strOutput;            // output file
        std::string m_strWant;              // message expected
    };
    const std::string good = MatrixStylesheet();
    const std::string data = ReportData();
    const std::string invalid = "<report><data/></report>"; // no name, no component
    const std::string out = m_oDir.Sub("out.xml");
    const std::string noSchema = SupportFolder("no-schema", {"tarnix.xsd"});
    const std::string badSchema = SupportFolder("bad-schema", {}, "<xs:schema>");
    const std::vector<TCase> cases = {
        {"no report list", good, 0, false, true, {}, false, false, "", out, "W0132"},
        {"download fails", "", 1, true, true, {}, false, false, "", out, "W0131"},
        {"text is no XML", "<xsl:stylesheet", 0, true, true, {}, false, false, "", out, "W0115"},
        {"text is no stylesheet",
         kNotAStylesheet,
         0,
         true,
         true,
         {},
         false,
         false,
         "",
         out,
         "W0109"},
        {"no generator", good, 0, true, false, {}, false, false, "", out, "W0120"},
        {"server fails", good, 0, true, true, {data.substr(0, 50)}, true, true, "", out, "W0122"},
        {"end before any piece", good, 0, true, true, {}, true, false, "", out, "W0110"},
        {"XML cut short",
         good,
         0,
         true,
         true,
         {data.substr(0, 120)},
         true,
         false,
         "",
         out,
         "W0110"},
        {"schema missing", good, 0, true, true, {data}, true, false, noSchema, out, "W0163"},
        {"schema broken", good, 0, true, true, {data}, true, false, badSchema, out, "W0112"},
        {"data breaks the schema", good, 0, true, true, {invalid}, true, false, "", out, "W0114"},
        {"transform stops", kTerminates, 0, true, true, {data}, true, false, "", out, "W0116"},
        {"output folder missing",
         good,
         0,
         true,
         true,
         {data},
         true,
         false,
         "",
         m_oDir.Sub("none/out.xml"),
         "W0117"},
    };
    for (const TCase& test : cases)
        if (test.m_bServer)
        {
            ScriptGeneration(m_oPeer, test.m_aPieces, {}, !test.m_bServerFails);
            if (test.m_bServerFails)
                m_oPeer.Send(kGeneratorHandle, 1, std::string());
        }
    Begin();
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        VRO::SetReportSupportFolder(FromUTF8(test.m_strSupport));
        m_oSource.m_nResult = test.m_nDownload;
        CReportGeneration generation(m_pProxy.GetObject(), test.m_bSource ? &m_oSource : nullptr,
                                     test.m_bGenerator ? m_pGenerator.GetObject() : nullptr);
        m_pProxy->m_aMessages.clear();
        EXPECT_EQ(generation.GenerateFromServerXML(Report(), 0, 0, VCM::CTimestamp(),
                                                   VCM::CTimestamp(), VDB::REPORT_INTERVAL_DAY,
                                                   FromUTF8(test.m_strOutput), true, true,
                                                   FromUTF8(test.m_strMain)),
                  1);
        ASSERT_EQ(ShownIDs(), std::vector<std::string>{test.m_strWant});
        const std::wstring& text = m_pProxy->m_aMessages.back().m_strText;
        EXPECT_NE(text.find(L"Weekly"), std::wstring::npos) << text;
        EXPECT_FALSE(CTempDir::Exists(out)); // no failure writes the output
        EXPECT_EQ(m_pProxy->m_nBegun, 0);
    }
    EXPECT_NE(m_pProxy->m_aMessages.back().m_strText.find(L"none/out.xml"), std::wstring::npos);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The second stage's messages, and those of XML to a file.
TEST_F(VROReportFailure, SecondStageAndXmlToFileReportEachFailure)
{
    const std::string input = m_oDir.WriteFile("inter.xml", "<matrix/>");
    struct TCase
    {
        const char* m_pszWhat;
        VDB::TReportRecord::ExportType m_eType;
        std::string m_strText; // second-stage text; empty: standard or download
        bool m_bSource;
        std::string m_strInput;
        std::string m_strOutput;
        std::string m_strWant;
    };
    const std::string out = m_oDir.Sub("out.txt");
    const std::string ok = Stylesheet("x");
    const std::vector<TCase> cases = {
        {"no report list", VDB::TReportRecord::EXPORT_STANDARD, ok, false, input, out, "W0135"},
        {"download fails", VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY, "", true, input, out,
         "W0136"},
        {"text is no XML", VDB::TReportRecord::EXPORT_STANDARD, "<<", true, input, out, "W0137"},
        {"text is no stylesheet", VDB::TReportRecord::EXPORT_STANDARD, kNotAStylesheet, true, input,
         out, "W0138"},
        {"input missing", VDB::TReportRecord::EXPORT_STANDARD, ok, true, m_oDir.Sub("gone.xml"),
         out, "W0141"},
        {"transform stops", VDB::TReportRecord::EXPORT_STANDARD, kTerminates, true, input, out,
         "W0139"},
        {"output folder missing", VDB::TReportRecord::EXPORT_STANDARD, ok, true, input,
         m_oDir.Sub("none/out.txt"), "W0140"},
    };
    m_oSource.m_nResult = 1;
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        CReportGeneration generation(m_pProxy.GetObject(), test.m_bSource ? &m_oSource : nullptr,
                                     nullptr);
        m_pProxy->m_aMessages.clear();
        EXPECT_EQ(generation.GenerateFromFileXML(Report(test.m_eType), FromUTF8(test.m_strInput),
                                                 FromUTF8(test.m_strOutput), true, true,
                                                 FromUTF8(test.m_strText), VRO::REPORT_OUTPUT_CSV),
                  1);
        EXPECT_EQ(ShownIDs(), std::vector<std::string>{test.m_strWant});
        EXPECT_FALSE(CTempDir::Exists(out));
        EXPECT_EQ(m_pProxy->m_nBegun, 0);
    }

    // XML to a file: an output that cannot be opened, and a server that fails; the target
    // keeps what it held.
    ScriptGeneration(m_oPeer, {"<report name=\"x\">"}, {}, false);
    m_oPeer.Send(kGeneratorHandle, 1, std::string());
    Begin();
    CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, m_pGenerator.GetObject());
    m_pProxy->m_aMessages.clear();
    EXPECT_TRUE(generation.GenerateXML(Report(), 0, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                       FromUTF8(m_oDir.Sub("none/raw.xml"))));
    EXPECT_EQ(Last(), "W0119");
    const std::string raw = m_oDir.WriteFile("raw.xml", "before");
    EXPECT_TRUE(generation.GenerateXML(Report(), 0, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                       FromUTF8(raw)));
    EXPECT_EQ(Last(), "W0108");
    EXPECT_EQ(CTempDir::ReadFile(raw), "before");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Cancelling at any of the twelve steps ends the run with 1 and no message, every step begun
// is ended and nothing after the cancelled step runs; a cancel while the XML downloads stops
// the server (message 2).
TEST_F(VROReportFailure, CancelAtEveryStepStopsTheRunQuietly)
{
    const std::string data = ReportData();
    for (int step = 3; step < 12; ++step)
        ScriptGeneration(m_oPeer, {data});
    m_oPeer.ExpectOneWay(kGeneratorHandle, 0)
        .ExpectOneWay(kGeneratorHandle, 1)
        .ExpectOneWay(kGeneratorHandle, 2);
    Begin();
    const std::string out = m_oDir.Sub("out.html");
    for (int step = 0; step < 13; ++step)
    {
        SCOPED_TRACE(step);
        const bool duringDownload = step == 12;
        m_pCancel->m_nCancelAt = duringDownload ? 2 : step;
        m_pCancel->m_bOnlyWhileWaiting = duringDownload;
        m_pProxy->m_aTitles.clear();
        CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, m_pGenerator.GetObject());
        EXPECT_EQ(generation.Generate(Report(), 0, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                      VDB::REPORT_INTERVAL_DAY, FromUTF8(out),
                                      FromUTF8(m_oDir.Sub("inter.xml")), true, true,
                                      FromUTF8(MatrixStylesheet()), VCM::CString(),
                                      VRO::REPORT_OUTPUT_HTML),
                  1);
        EXPECT_TRUE(m_pProxy->m_aMessages.empty());
        EXPECT_EQ(m_pProxy->m_aTitles.size(), duringDownload ? 3u : static_cast<size_t>(step + 1));
        EXPECT_EQ(m_pProxy->m_nBegun, 0);
        EXPECT_EQ(m_pProxy->m_nMultiBegun, 0);
        EXPECT_FALSE(CTempDir::Exists(out));
    }
    m_pCancel->m_nCancelAt = -1;
    m_pCancel->m_bOnlyWhileWaiting = false;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Hostile report XML from the server: a DOCTYPE with an external entity or a network DTD
// (nothing connects), an entity bomb, deep nesting, and XML past the size limit, in memory
// and into a file. Each is refused, the server is told to stop (message 2, once) and the run
// reports the failed generation.
TEST_F(VROReportFailure, HostileServerXmlIsRefused)
{
    CListener listener;
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY a \"aaaaaaaaaa\">";
    for (char name = 'b'; name <= 'j'; ++name)
    {
        const std::string previous(1, static_cast<char>(name - 1));
        bomb += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&" + previous + ";";
        bomb += "\">";
    }
    bomb += "]><report name=\"&j;\"/>";
    std::string deep = "<report name=\"deep\"><data component=\"c\">";
    for (int i = 0; i < 2000; ++i)
        deep += "<record>";
    const std::string big = "<report name=\"big\">" + std::string(4000, ' ') + "</report>";
    struct TCase
    {
        const char* m_pszWhat;
        std::vector<std::string> m_aPieces;
        bool m_bToFile;
    };
    const std::vector<TCase> cases = {
        {"external entity",
         {"<?xml version=\"1.0\"?><!DOCTYPE report [<!ENTITY x SYSTEM \"" + listener.URL("e") +
              "\">]>",
          "<report name=\"&x;\"/>"},
         false},
        {"network DTD",
         {"<!DOCTYPE report SYSTEM \"" + listener.URL("d.dtd") + "\"><report name=\"n\"/>"},
         false},
        {"entity bomb", {bomb}, false},
        {"deep nesting", {deep}, false},
        {"past the size limit", Cut(big, {1000, 2000, 3000}), false},
        {"past the size limit, into a file", Cut(big, {1000, 2000, 3000}), true},
    };
    for (const TCase& test : cases)
    {
        m_oPeer.ExpectOneWay(kGeneratorHandle, 0).ExpectOneWay(kGeneratorHandle, 1);
        for (const std::string& piece : test.m_aPieces)
            m_oPeer.Send(kGeneratorHandle, 0, piece);
        m_oPeer.ExpectOneWay(kGeneratorHandle, 2);
    }
    // Whatever comes after the refusal is ignored, and message 2 is not sent again. (Only
    // after the last run: pieces in flight would be taken by the next run of the object.)
    m_oPeer.Send(kGeneratorHandle, 0, "<more/>").Send(kGeneratorHandle, 2, std::string());
    Begin();
    VRO::SetReportXMLSizeLimit(2500);
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        m_pProxy->m_aMessages.clear();
        CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, m_pGenerator.GetObject());
        if (test.m_bToFile)
        {
            const std::string file = m_oDir.Sub("big.xml");
            EXPECT_TRUE(generation.GenerateXML(Report(), 0, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                               FromUTF8(file)));
            EXPECT_EQ(Last(), "W0108");
            EXPECT_FALSE(CTempDir::Exists(file));
        }
        else
        {
            EXPECT_EQ(generation.GenerateFromServerXML(Report(), 0, 0, VCM::CTimestamp(),
                                                       VCM::CTimestamp(), VDB::REPORT_INTERVAL_DAY,
                                                       FromUTF8(m_oDir.Sub("out.xml")), true, true,
                                                       FromUTF8(MatrixStylesheet())),
                      1);
            EXPECT_EQ(Last(), "W0122");
        }
        EXPECT_EQ(m_pGenerator->GetState(), VRO::CXMLGenerator::STATE_FAILED);
        EXPECT_FALSE(m_pGenerator->HasParser());
    }
    VRO::TakeReportXMLErrors();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_EQ(m_pGenerator->GetState(), VRO::CXMLGenerator::STATE_FAILED);
    int stops = 0;
    for (const TPeerFrame& frame : m_oPeer.GetReceived())
        stops += frame.m_nHandle == kGeneratorHandle && frame.m_nCode == 2;
    EXPECT_EQ(stops, static_cast<int>(cases.size()));
    EXPECT_FALSE(listener.SawConnection());
}

// Hostile stylesheets: document() outside the resource folder or over the network, the
// writer elements, imports over the network or from outside. Nothing is read, written or
// fetched; the run's own input and the resource folder stay readable.
TEST_F(VROReportFailure, HostileStylesheetsReadWriteAndFetchNothing)
{
    CListener listener;
    const std::string input = m_oDir.WriteFile("inter.xml", "<matrix><title>own</title></matrix>");
    const std::string secret = m_oDir.WriteFile("secret.xml", "<s>secret</s>");
    const std::string written = m_oDir.Sub("written.txt");
    const std::string schema = ToUTF8(CReportGeneration::GetSchemaFilePath());
    struct TCase
    {
        const char* m_pszWhat;
        std::string m_strStylesheet;
        bool m_bRuns;            // the run succeeds (what is refused leaves no trace)
        std::string m_strOutput; // the output, when the run succeeds
    };
    const std::vector<TCase> cases = {
        {"document() of a file outside",
         Stylesheet("<xsl:value-of select=\"document('" + secret + "')/s\"/>"), false, ""},
        {"document() of a relative path outside",
         Stylesheet("<xsl:value-of select=\"document('secret.xml')/s\"/>"), false, ""},
        {"document() over the network",
         Stylesheet("<xsl:value-of select=\"document('" + listener.URL("x.xml") + "')\"/>"), false,
         ""},
        {"xsl:document writes a file",
         Stylesheet("<xsl:document href=\"" + written + "\">x</xsl:document>"), false, ""},
        {"import over the network",
         Stylesheet("x", "<xsl:import href=\"" + listener.URL("i.xsl") + "\"/>"), false, ""},
        {"include from outside",
         Stylesheet("x",
                    "<xsl:include href=\"" + m_oDir.WriteFile("inc.xsl", Stylesheet("i")) + "\"/>"),
         false, ""},
        {"the run's own input",
         Stylesheet("<xsl:value-of select=\"document('" + input + "')/matrix/title\"/>"), true,
         "own"},
        {"a file of the resource folder",
         Stylesheet("<xsl:value-of select=\"count(document('" + schema + "')/*)\"/>"), true, "1"},
    };
    CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, nullptr);
    const std::string out = m_oDir.Sub("out.txt");
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        CTempDir::ReadFile(out);
        ::unlink(out.c_str());
        const unsigned char result =
            generation.GenerateFromFileXML(Report(), FromUTF8(input), FromUTF8(out), true, true,
                                           FromUTF8(test.m_strStylesheet), VRO::REPORT_OUTPUT_HTML);
        if (test.m_bRuns)
        {
            EXPECT_EQ(result, 0) << ToUTF8(VRO::TakeReportXMLErrors());
            EXPECT_EQ(CTempDir::ReadFile(out), test.m_strOutput);
        }
        else
        {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(CTempDir::ReadFile(out).find("secret"), std::string::npos);
        }
        EXPECT_FALSE(CTempDir::Exists(written));
        VRO::TakeReportXMLErrors();
    }
    EXPECT_FALSE(listener.SawConnection());
}
