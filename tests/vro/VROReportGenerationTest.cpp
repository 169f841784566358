// Report generation against the scripted server peer: every export type and output kind with
// its steps, the oracles (xsltproc for both stages, Python's csv module, headless Chromium),
// the failure table, cancel at every step, and the date and image-path rules.

#include "VROReportTestUtil.h"

#include "vcm/VCMTimestamp.h"
#include "vro/VROReportXML.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VRO::CReportGeneration;

namespace
{

// Compared whole with the titles the proxy records, so wording and order both count. These seven
// titles are the full run of a custom report and the first part of a standard one.
const std::vector<std::wstring> kFirstStage = {L"Creating Report Stylesheet Document",
                                               L"Parsing Report Stylesheet Document",
                                               L"Downloading XML from server",
                                               L"Parsing Tarnix Schema",
                                               L"Validating XML against Tarnix Schema",
                                               L"Transforming XML using Stylesheet",
                                               L"Saving Output to File"};
// Follows kFirstStage in a standard report, making 7 + 5 = 12 titles, and stands alone when
// GenerateFromFileXML runs by itself. The saving title occurs in both lists because both stages
// write a file.
const std::vector<std::wstring> kSecondStage = {
    L"Creating Intermediary Report Stylesheet Document",
    L"Parsing Report Intermediary Stylesheet Document", L"Parsing Report Intermediary XML Document",
    L"Transforming XML using Intermediary Stylesheet", L"Saving Output to File"};

VRO::TReport StandardReport()
{
    // These values come back in later checks: ID 12 in the recorded download request, and Flags
    // 0x5 as the component mask in message 0. Change them together with those checks.
    VRO::TReport report;
    report.ID = 12;
    report.Name = L"Open issues";
    report.Flags = 0x5;
    report.ExportType = VDB::TReportRecord::EXPORT_STANDARD;
    return report;
}

std::string Read(const std::string& path)
{
    return CTempDir::ReadFile(path);
}

// The image parameter exactly as a run passes it.
std::string ImageValue(bool imageURL)
{
    // Asks the code under test for the value, so the expected cells and the xsltproc parameter
    // follow the image path of the machine the test runs on.
    return ToUTF8(CReportGeneration::MakeImagePathValue(CReportGeneration::GetReportImageFilePath(),
                                                        imageURL));
}

// Quotes UTF-8 text as a JSON string for the Python checks. It escapes quotes, backslashes and
// newlines, which is enough for ExpectedRows; other control characters would pass through raw, and
// Python's json rejects those by default. Bytes above 127 go out unchanged because the scripts
// read the file as UTF-8.
std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        // Adds just the backslash and falls through, so the character itself is appended at the
        // end of the loop body.
        if (c == '"' || c == '\\')
            out += '\\';
        // A newline becomes the two characters backslash and n; the continue keeps the raw newline
        // from being appended as well.
        if (c == '\n')
        {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// The rows every output of the report data must show.
std::vector<std::vector<std::string>> ExpectedRows()
{
    // Must agree with ReportData() in content and order, header row first. Row 1 has a comma,
    // quotes and a newline to force CSV quoting; row 2 has markup that must stay text, and a
    // three-byte character. A hex escape swallows any hex digits after it, so mind the next
    // character when editing these literals.
    return {{"ID", "Summary", "Owner", "Logo"},
            {"1", "a, \"quoted\"\nline", "J\xC3\xBCrgen", ImageValue(true)},
            {"2", "<script>alert(1)</script>", "\xE2\x82\xAC uro", ImageValue(true)}};
}

std::string ExpectedRowsJson()
{
    std::string json = "[";
    for (const auto& row : ExpectedRows())
    {
        // The text is one character long, the opening bracket, until the first row is added, so
        // the length tells whether a comma is due.
        json += json.size() > 1 ? ",[" : "[";
        for (size_t i = 0; i < row.size(); ++i)
            json += (i ? "," : "") + JsonString(row[i]);
        json += "]";
    }
    return json + "]";
}

class VROReportGeneration : public CReportPeerTest
{
protected:
    // Runs both stages with a fresh generation object on the fixture's shared proxy, source and
    // generator. The 7 is the issue view that message 0 must carry. The empty second-stage text
    // makes a standard report use the installed stylesheet for the output kind, with no download.
    unsigned char RunStandard(VRO::TReportOutput output, const std::string& outputPath,
                              const std::string& intermediatePath)
    {
        CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, m_pGenerator.GetObject());
        return generation.Generate(StandardReport(), 3, 7, VCM::CTimestamp(), VCM::CTimestamp(),
                                   VDB::REPORT_INTERVAL_WEEK, FromUTF8(outputPath),
                                   FromUTF8(intermediatePath), true, true,
                                   FromUTF8(MatrixStylesheet()), VCM::CString(), output);
    }
};

} // namespace

// Standard reports in both output kinds: 12 steps in order, message 0 as the generator sends
// it, and both stages byte for byte what xsltproc makes of the same input; the CSV reads
// back with Python's csv module into the rows of the data.
TEST_F(VROReportGeneration, StandardReportsMatchXsltprocInBothStages)
{
    ASSERT_TRUE(HaveProgram("xsltproc")) << "xsltproc is installed by scripts/install-deps.sh";
    const std::string data = ReportData();
    const std::string schema = ToUTF8(CReportGeneration::GetSchemaFilePath());
    // Checks the body of message 0. The reader moves forward as it reads, so the calls must keep
    // the order of the message: schema path, issue view, components. The result rests on why being
    // empty on entry. The schema is captured by value, so the check holds its own copy.
    auto checkInitialise = [schema](const std::string& body, std::string& why)
    {
        CPeerReader reader(body);
        if (reader.Text() != schema)
            why = "schema path";
        else
        {
            const uint32_t view = reader.U32();
            const uint32_t components = reader.U32();
            if (view != 7 || components != 0x5)
                why = "issue view " + std::to_string(view) + ", components " +
                      std::to_string(components);
        }
        return why.empty();
    };
    // Pieces cut inside a two-byte character and inside a tag.
    for (int run = 0; run < 2; ++run)
        ScriptGeneration(m_oPeer, Cut(data, {5, 200, data.find('\xBC'), 300}), checkInitialise);
    // Both generations are scripted by now, one for each output kind in the loop below; another
    // kind there needs another scripted run.
    Begin();

    const std::string main = m_oDir.WriteFile("main.xslt", MatrixStylesheet());
    // The same text the peer sends in pieces, so xsltproc starts from identical input.
    const std::string input = m_oDir.WriteFile("data.xml", data);
    for (VRO::TReportOutput output : {VRO::REPORT_OUTPUT_HTML, VRO::REPORT_OUTPUT_CSV})
    {
        SCOPED_TRACE(output == VRO::REPORT_OUTPUT_CSV ? "CSV" : "HTML");
        // The proxy outlives a single run; without this the second pass would compare 24 titles
        // with 12.
        m_pProxy->m_aTitles.clear();
        // Here and below, output is used as a condition: HTML counts as zero, CSV as nonzero.
        // Separate names keep out.csv for the Python check after the loop.
        const std::string out = m_oDir.Sub(output ? "out.csv" : "out.html");
        const std::string inter = m_oDir.Sub(output ? "inter-csv.xml" : "inter-html.xml");
        const unsigned char result = RunStandard(output, out, inter);
        // Comes before the assertion on the result, so a failed run still shows its message IDs
        // before the test stops.
        EXPECT_EQ(ShownIDs(), std::vector<std::string>());
        ASSERT_EQ(result, 0) << ToUTF8(VRO::TakeReportXMLErrors()) << m_oPeer.Transcript();
        std::vector<std::wstring> steps = kFirstStage;
        steps.insert(steps.end(), kSecondStage.begin(), kSecondStage.end());
        EXPECT_EQ(m_pProxy->m_aTitles, steps);
        EXPECT_EQ(m_pProxy->m_nBegun, 0);
        EXPECT_EQ(m_pProxy->m_nMultiBegun, 0);
        EXPECT_TRUE(m_oSource.m_aRequests.empty()); // both texts given or standard

        const std::string oracleInter = m_oDir.Sub("oracle-inter.xml");
        // With --stringparam the path is taken as literal text; --param would evaluate it as an
        // XPath expression.
        ASSERT_EQ(RunProgram({"xsltproc", "--nonet", "--stringparam", "gImagePath",
                              ImageValue(true), main, input},
                             oracleInter),
                  0);
        EXPECT_EQ(Read(inter), Read(oracleInter));
        const std::string oracleOut = m_oDir.Sub("oracle-out");
        const std::string standard =
            ToUTF8(output ? CReportGeneration::GetStandardCSVTransformationPath()
                          : CReportGeneration::GetStandardHTMLTransformationPath());
        // Starts from the run's own intermediate file, not the oracle's, so a difference in the
        // first stage does not also show up as one in the second.
        ASSERT_EQ(RunProgram({"xsltproc", "--nonet", "--stringparam", "gImagePath",
                              ImageValue(true), standard, inter},
                             oracleOut),
                  0);
        EXPECT_EQ(Read(out), Read(oracleOut));
        if (output == VRO::REPORT_OUTPUT_HTML) // the non-ASCII title came through in full
        {
            // Looks for the UTF-8 bytes themselves, so a title written with numeric character
            // references would fail.
            EXPECT_NE(Read(out).find("Offene F\xC3\xA4lle \xE2\x80\x93 Open issues"),
                      std::string::npos);
        }
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // Python reads the CSV back into exactly the rows of the data.
    const std::string script = m_oDir.WriteFile(
        "check.py", "import csv, json, sys\n"
                    "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                    "want = json.loads(open(sys.argv[2], encoding='utf-8').read())\n"
                    "sys.exit(0 if rows == want else 1)\n");
    const std::string want = m_oDir.WriteFile("want.json", ExpectedRowsJson());
    // The script opens the CSV with newline='' so that the line break inside the quoted cell of
    // row 1 reaches the csv module unchanged. The comparison covers row count, order and text;
    // numbers are strings on both sides.
    EXPECT_EQ(RunProgram({"python3", script, m_oDir.Sub("out.csv"), want}), 0)
        << Read(m_oDir.Sub("out.csv"));
    // Python's reader also accepts a bare newline as a row end, so the CRLF needs a check of its
    // own.
    EXPECT_NE(Read(m_oDir.Sub("out.csv")).find("\r\n"), std::string::npos);
}

// The HTML opened in headless Chromium: a screenshot that is not blank, and every cell in the
// DOM as text (the cell "<script>..." stays text, no script element appears).
TEST_F(VROReportGeneration, HtmlShowsEveryCellAsTextInChromium)
{
    std::string browser;
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
        if (HaveProgram(name))
        {
            browser = name;
            break;
        }
    // Skips before anything is scripted, so no generation is left waiting in the peer.
    if (browser.empty())
        GTEST_SKIP() << "no headless Chromium on this machine (scripts/install-deps.sh adds it)";
    const std::string data = ReportData();
    ScriptGeneration(m_oPeer, {data});
    Begin();
    const std::string html = m_oDir.Sub("report.html");
    ASSERT_EQ(RunStandard(VRO::REPORT_OUTPUT_HTML, html, m_oDir.Sub("inter.xml")), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // Needs an absolute path: its leading slash supplies the third slash of a local file URL.
    const std::string url = "file://" + html;
    // A private profile keeps the test apart from a browser already running under the user's own
    // profile, which could otherwise take over the launch.
    const std::string profile = m_oDir.Sub("profile");
    const std::vector<std::string> common = {browser,          "--headless",
                                             "--no-sandbox",   "--disable-gpu",
                                             "--no-first-run", "--user-data-dir=" + profile};
    std::vector<std::string> shot = common;
    const std::string png = m_oDir.Sub("shot.png");
    shot.insert(shot.end(), {"--window-size=800,400", "--screenshot=" + png, url});
    ASSERT_EQ(RunProgram(shot), 0);
    std::vector<std::string> dump = common;
    dump.insert(dump.end(), {"--dump-dom", url});
    const std::string dom = m_oDir.Sub("dom.html");
    ASSERT_EQ(RunProgram(dump, dom), 0);

    // The script walks the PNG chunks, each 12 bytes plus its data, and joins the IDAT parts
    // before inflating them because they form one stream. Fewer than 8 distinct byte values counts
    // as blank. HTMLParser turns character references back into text, so an escaped script cell
    // compares equal while a real script element is counted. Each tr on the page adds a row, so a
    // layout table would break the comparison.
    const std::string script = m_oDir.WriteFile(
        "check.py",
        "import json, struct, sys, zlib\n"
        "from html.parser import HTMLParser\n"
        "png = open(sys.argv[1], 'rb').read()\n"
        "assert png[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "pos, idat = 8, b''\n"
        "while pos < len(png):\n"
        "    n, kind = struct.unpack('>I4s', png[pos:pos + 8])\n"
        "    if kind == b'IDAT': idat += png[pos + 8:pos + 8 + n]\n"
        "    pos += 12 + n\n"
        "if len(set(zlib.decompress(idat))) < 8: sys.exit('blank screenshot')\n"
        "class Cells(HTMLParser):\n"
        "    def __init__(self):\n"
        "        super().__init__(); self.rows, self.cell, self.scripts = [], None, 0\n"
        "    def handle_starttag(self, tag, attrs):\n"
        "        if tag == 'tr': self.rows.append([])\n"
        "        if tag in ('td', 'th'): self.cell = ''\n"
        "        if tag == 'script': self.scripts += 1\n"
        "    def handle_endtag(self, tag):\n"
        "        if tag in ('td', 'th'): self.rows[-1].append(self.cell); self.cell = None\n"
        "    def handle_data(self, text):\n"
        "        if self.cell is not None: self.cell += text\n"
        "p = Cells(); p.feed(open(sys.argv[2], encoding='utf-8').read())\n"
        "want = json.loads(open(sys.argv[3], encoding='utf-8').read())\n"
        "if p.scripts: sys.exit('a script element in the DOM')\n"
        "if p.rows != want: sys.exit('cells %r' % p.rows)\n");
    const std::string want = m_oDir.WriteFile("want.json", ExpectedRowsJson());
    EXPECT_EQ(RunProgram({"python3", script, png, dom, want}), 0) << Read(dom);
}

// Export type 0: seven steps, the main stylesheet's output straight into the output file; the
// intermediate file, the second-stage text and the output kind are never touched.
TEST_F(VROReportGeneration, CustomReportRunsSevenStepsOnly)
{
    ScriptGeneration(m_oPeer, {ReportData()});
    Begin();
    // Existing content shows whether the run writes here: creating, emptying or replacing the file
    // would lose the word.
    const std::string inter = m_oDir.WriteFile("inter.xml", "kept");
    const std::string out = m_oDir.Sub("out.xml");
    VRO::TReport report = StandardReport();
    report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM;
    CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, m_pGenerator.GetObject());
    // The second-stage text cannot be parsed, so a second stage that used it would end the run
    // with 1 instead of 0.
    EXPECT_EQ(generation.Generate(report, 0, 0, VCM::CTimestamp(), VCM::CTimestamp(),
                                  VDB::REPORT_INTERVAL_DAY, FromUTF8(out), FromUTF8(inter), true,
                                  true, FromUTF8(MatrixStylesheet()), L"not even XML",
                                  VRO::REPORT_OUTPUT_CSV),
              0);
    EXPECT_EQ(m_pProxy->m_aTitles, kFirstStage);
    EXPECT_EQ(Read(inter), "kept");
    // The matrix element is what the main stylesheet produces, so finding it shows that no CSV
    // conversion followed.
    EXPECT_NE(Read(out).find("<matrix>"), std::string::npos);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Export type 1: an empty second-stage text is downloaded as the intermediary stylesheet with
// stream-data id 0, unset dates and interval 3; a given text is used and nothing downloaded.
TEST_F(VROReportGeneration, IntermediaryStylesheetIsDownloadedOnlyWhenNotGiven)
{
    const std::string input = m_oDir.WriteFile("inter.xml", "<matrix><title>T</title></matrix>");
    // The %s is a marker cut out with substr, not a printf format. With "downloaded" in its place
    // and the title T, the output is T-downloaded; the text output method adds no XML declaration,
    // so whole files can be compared.
    const std::string text = "<xsl:stylesheet version=\"1.0\" "
                             "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                             "<xsl:output method=\"text\"/><xsl:template match=\"/\">"
                             "<xsl:value-of select=\"matrix/title\"/>-%s</xsl:template>"
                             "</xsl:stylesheet>";
    VRO::TReport report = StandardReport();
    report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY;
    m_oSource.m_strIntermediary =
        FromUTF8(text.substr(0, text.find("%s")) + "downloaded" + text.substr(text.find("%s") + 2));
    // No generator, script or Begin() is needed, because the second stage works from a file and
    // never reaches the server.
    CReportGeneration generation(m_pProxy.GetObject(), &m_oSource, nullptr);
    const std::string out = m_oDir.Sub("out.txt");
    ASSERT_EQ(generation.GenerateFromFileXML(report, FromUTF8(input), FromUTF8(out), true, true,
                                             VCM::CString(), VRO::REPORT_OUTPUT_HTML),
              0);
    EXPECT_EQ(Read(out), "T-downloaded");
    ASSERT_EQ(m_oSource.m_aRequests.size(), 1u);
    // Refers to an element of the source's list, so it is read before the next run, which could
    // add a request and move the elements.
    const CRecordingSource::TRequest& request = m_oSource.m_aRequests[0];
    EXPECT_EQ(request.m_nID, 12u);
    EXPECT_TRUE(request.m_bGeneration);
    EXPECT_TRUE(request.m_bIntermediary);
    // GenerateFromFileXML takes no stream-data id, dates or interval, so these values are the ones
    // the generation fills in itself.
    EXPECT_EQ(request.m_nStreamData, 0u);
    EXPECT_FALSE(request.m_bStartSet);
    EXPECT_FALSE(request.m_bEndSet);
    EXPECT_EQ(request.m_eInterval, VDB::REPORT_INTERVAL_MONTH);

    const std::string given =
        text.substr(0, text.find("%s")) + "given" + text.substr(text.find("%s") + 2);
    ASSERT_EQ(generation.GenerateFromFileXML(report, FromUTF8(input), FromUTF8(out), true, true,
                                             FromUTF8(given), VRO::REPORT_OUTPUT_HTML),
              0);
    EXPECT_EQ(Read(out), "T-given");
    // The list was not cleared, so a count still at 1 means the second run downloaded nothing.
    EXPECT_EQ(m_oSource.m_aRequests.size(), 1u);
    std::vector<std::wstring> twice = kSecondStage;
    // The titles of both runs have piled up, 5 + 5 = 10: the steps shown are the same whether the
    // stylesheet is downloaded or given.
    twice.insert(twice.end(), kSecondStage.begin(), kSecondStage.end());
    EXPECT_EQ(m_pProxy->m_aTitles, twice);
}
