// The report schema against xmllint, the report properties a run sends, the image parameter,
// and the XML generator's pieces written byte for byte into a stream.

#include "VROReportTestUtil.h"

#include "vcm/VCMResources.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileWriteStream.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROReportXML.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/filesys.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VRO::CReportGeneration;

namespace
{
class VROReportXML : public CReportPeerTest
{
};
} // namespace

// xmllint and the library agree on what the schema accepts.
TEST_F(VROReportXML, SchemaAgreesWithXmllint)
{
    ASSERT_TRUE(HaveProgram("xmllint"));
    const std::string schema = ToUTF8(CReportGeneration::GetSchemaFilePath());
    const std::vector<std::pair<std::string, bool>> documents = {
        {ReportData(), true},
        {"<report name=\"r\"/>", true},
        {"<report name=\"r\" repository=\"\" generated=\"2026-01-01T00:00:00Z\"><parameters>"
         "<parameter name=\"p\">v</parameter></parameters><data component=\"c\"><record>"
         "<record id=\"4294967295\"><field name=\"f\"/></record></record></data></report>",
         true},
        {"<report/>", false},                                    // no name
        {"<report name=\"\"/>", false},                          // empty name
        {"<report name=\"r\"><data/></report>", false},          // no component
        {"<report name=\"r\"><other/></report>", false},         // unknown element
        {"<report name=\"r\" colour=\"red\"/>", false},          // unknown attribute
        {"<report name=\"r\" generated=\"yesterday\"/>", false}, // no date and time
        {"<report name=\"r\"><data component=\"c\"><record id=\"-1\"/></data></report>", false},
        {"<report name=\"r\"><data component=\"c\"/><parameters/></report>", false}, // order
        {"<report name=\"r\"><data component=\"c\"><record><field name=\"f\"><b/></field>"
         "</record></data></report>",
         false}, // markup in a field
    };
    VRO::CReportSchema library;
    ASSERT_EQ(library.Parse(FromUTF8(schema)), VRO::CReportSchema::SCHEMA_OK);
    for (size_t i = 0; i < documents.size(); ++i)
    {
        SCOPED_TRACE(documents[i].first);
        const std::string file =
            m_oDir.WriteFile("doc" + std::to_string(i) + ".xml", documents[i].first);
        const bool lint =
            RunProgram({"xmllint", "--noout", "--nonet", "--schema", schema, file}) == 0;
        _xmlDoc* document = VRO::ParseReportXMLFile(FromUTF8(file));
        ASSERT_NE(document, nullptr);
        const bool ours = library.Validate(document) == VRO::CReportSchema::SCHEMA_OK;
        VRO::FreeReportDocument(document);
        EXPECT_EQ(ours, lint);
        EXPECT_EQ(ours, documents[i].second);
    }
    VRO::TakeReportXMLErrors();
}

// Start and end by their date types (0 unset, 1 stored, 2 the caller's), and a stream-data id
// of 0xFFFFFFFF replaced by the caller's while any other stays.
TEST_F(VROReportXML, PropertiesFollowTheDateTypesAndStreamDataRule)
{
    const VCM::CTimestamp stored(1000000, 0);
    const VCM::CTimestamp caller(2000000, 0);
    struct TCase
    {
        VDB::TReportDateType m_eType;
        long m_nWant;
    };
    for (const TCase& test :
         {TCase{VDB::REPORT_DATE_NONE, 0}, TCase{VDB::REPORT_DATE_STORED, 1000000},
          TCase{VDB::REPORT_DATE_DYNAMIC, 2000000}})
    {
        SCOPED_TRACE(test.m_eType);
        VDB::CReportProperties properties;
        properties.SetStartDateType(test.m_eType);
        properties.SetEndDateType(test.m_eType);
        properties.SetStartTime(stored);
        properties.SetEndTime(stored);
        properties.SetStreamDataID(VDB::REPORT_STREAMDATA_AT_RUN);
        const VDB::CReportProperties prepared =
            CReportGeneration::PrepareProperties(properties, 8, caller, caller);
        EXPECT_EQ(prepared.GetStartTime().GetUTC(), test.m_nWant);
        EXPECT_EQ(prepared.GetEndTime().GetUTC(), test.m_nWant);
        EXPECT_EQ(prepared.GetStreamDataID(), 8u);
        properties.SetStreamDataID(3);
        EXPECT_EQ(
            CReportGeneration::PrepareProperties(properties, 8, caller, caller).GetStreamDataID(),
            3u);
    }
}

// The image parameter is the file URL; without the URL flag every "%3A" becomes ":". An
// apostrophe in the path reaches the stylesheet intact (a string parameter, not XPath).
TEST_F(VROReportXML, ImageParameterIsTheFileUrlAsAString)
{
    const VCM::CString path = L"/tmp/a:b/it's/reportlogo.png";
    const VCM::CString converted = CReportGeneration::MakeImagePathValue(path, true);
    VCM::CString url(wxFileSystem::FileNameToURL(wxFileName(path)));
    EXPECT_EQ(converted, url);
    EXPECT_EQ(converted.Left(8), L"file:///");
    url.Replace(L"%3A", L":");
    EXPECT_EQ(CReportGeneration::MakeImagePathValue(path, false), url);
    EXPECT_EQ(CReportGeneration::MakeImagePathValue(path, false).Find(L"%3A"), wxNOT_FOUND);

    const std::string folder = m_oDir.Sub("it's here");
    const std::string from = ToUTF8(VCM::GetResourcesDir());
    m_oDir.WriteFile("it's here/reportlogo.png", CTempDir::ReadFile(from + "/reportlogo.png"));
    VRO::SetReportSupportFolder(FromUTF8(folder));
    const std::string input = m_oDir.WriteFile("inter.xml", "<matrix/>");
    const std::string out = m_oDir.Sub("out.txt");
    CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, nullptr);
    VRO::TReport report;
    const unsigned char result = generation.GenerateFromFileXML(
        report, FromUTF8(input), FromUTF8(out), false, true,
        L"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        L"<xsl:output method=\"text\"/><xsl:param name=\"gImagePath\"/>"
        L"<xsl:template match=\"/\"><xsl:value-of select=\"$gImagePath\"/></xsl:template>"
        L"</xsl:stylesheet>",
        VRO::REPORT_OUTPUT_HTML);
    VRO::SetReportSupportFolder(VCM::CString());
    ASSERT_EQ(result, 0);
    EXPECT_EQ(CTempDir::ReadFile(out), ToUTF8(CReportGeneration::MakeImagePathValue(
                                           FromUTF8(folder + "/reportlogo.png"), false)));
    EXPECT_NE(CTempDir::ReadFile(out).find("it's"), std::string::npos);
}

// With a write stream the pieces reach it byte for byte (a character cut between pieces
// included) and no parser is made.
TEST_F(VROReportXML, GeneratorWritesPiecesByteForByte)
{
    const std::string data = ReportData();
    ScriptGeneration(m_oPeer, Cut(data, {1, data.find('\xBC'), 150}));
    Begin();
    const std::string file = m_oDir.Sub("raw.xml");
    VFH::CFileWriteStream stream;
    ASSERT_TRUE(stream.Open(FromUTF8(file).wc_str(), 0, 0));
    m_pGenerator->Initialise(L"/x/tarnix.xsd", 1, 2, VDB::CReportProperties(), &stream);
    EXPECT_FALSE(m_pGenerator->Generate());
    EXPECT_FALSE(m_pGenerator->HasParser());
    EXPECT_EQ(m_pGenerator->TakeDocument(), nullptr);
    stream.Close();
    EXPECT_EQ(CTempDir::ReadFile(file), data);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A silent server ends every wait of the report objects after the method-call limit: the XML
// download (which then stops the server), the template list and the stylesheet download.
TEST_F(VROReportXML, SilentServerEndsEveryWait)
{
    const uint64_t limit = VRM::kMethodCallLimitMicroseconds + 1000;
    std::atomic<bool> listed{false};
    m_oPeer.ExpectOneWay(kGeneratorHandle, 0)
        .ExpectOneWay(kGeneratorHandle, 1)
        .AdvanceClock(limit)
        .ExpectOneWay(kGeneratorHandle, 2)
        .Do(
            [this, &listed]
            {
                // Until the template list has given up (a minute at most): a wait that began
                // after a move of the clock needs another.
                const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!listed.load() && std::chrono::steady_clock::now() < end)
                {
                    m_oPeer.GetClock().Advance(limit);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            },
            "move the clock past the limit of the template list")
        .ExpectOneWay(41, 8)
        .AdvanceClock(limit);
    Begin();
    m_pGenerator->Initialise(L"/x/tarnix.xsd", 1, 2, VDB::CReportProperties(), nullptr);
    EXPECT_TRUE(m_pGenerator->Generate());
    EXPECT_EQ(m_pGenerator->GetState(), VRO::CXMLGenerator::STATE_FAILED);

    VCM::TObjectInvokeRef<VRO::CReportTemplateEnum> templates(
        new VRO::CReportTemplateEnum(m_pProxy.GetObject(), 42));
    Conn()->SetObjectHandleMap(42, templates.GetObject(), VRM::OBJECT_REPORT_TEMPLATE_ENUM);
    VRO::TReportTemplate report;
    EXPECT_FALSE(templates->GetFirst(report));
    listed = true;
    EXPECT_FALSE(templates->IsLoaded());

    VCM::TObjectInvokeRef<VRO::CReportEnum> reports(new VRO::CReportEnum(m_pProxy.GetObject(), 41));
    Conn()->SetObjectHandleMap(41, reports.GetObject(), VRM::OBJECT_REPORT_ENUM);
    VCM::CString text;
    EXPECT_EQ(reports->GetReportXSLT(1, false, false, text, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                     VDB::REPORT_INTERVAL_DAY),
              1);
    EXPECT_EQ(ShownIDs(), (std::vector<std::string>{"E0886", "E0886", "E0886"}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A file is parsed as it is read under the report rules: within the size limit, a regular
// file only (a pipe is refused at once, never waited on), no document type.
TEST_F(VROReportXML, FilesAreParsedWithinTheLimitAndOnlyWhenRegular)
{
    const std::string body = "<matrix><row><cell>a &amp; b</cell></row></matrix>";
    const std::string plain = m_oDir.WriteFile("plain.xml", body);
    const std::string typed =
        m_oDir.WriteFile("typed.xml", "<!DOCTYPE matrix [<!ENTITY e \"x\">]>" + body);
    const std::string pipe = m_oDir.Sub("pipe.xml");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct TCase
    {
        const char* m_pszWhat;
        std::string m_strPath;
        size_t m_nLimit;
        const char* m_pszNote; // part of the notes; null when the parse succeeds
    };
    const TCase cases[] = {
        {"within the limit", plain, body.size(), nullptr},
        {"one byte over the limit", plain, body.size() - 1, "larger than the limit"},
        {"a document type", typed, 4096, "document type"},
        {"a pipe", pipe, 4096, "could not be read"},
        {"a folder", m_oDir.Sub(""), 4096, "could not be read"},
        {"no file", m_oDir.Sub("none.xml"), 4096, "could not be read"},
    };
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.m_pszWhat);
        VRO::TakeReportXMLErrors();
        VRO::SetReportXMLSizeLimit(test.m_nLimit);
        _xmlDoc* document = VRO::ParseReportXMLFile(FromUTF8(test.m_strPath));
        VRO::SetReportXMLSizeLimit(512u * 1024u * 1024u);
        const std::string notes = ToUTF8(VRO::TakeReportXMLErrors());
        EXPECT_EQ(document != nullptr, test.m_pszNote == nullptr) << notes;
        if (test.m_pszNote)
        {
            EXPECT_NE(notes.find(test.m_pszNote), std::string::npos) << notes;
        }
        VRO::FreeReportDocument(document);
    }
}
