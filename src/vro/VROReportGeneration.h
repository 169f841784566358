#pragma once

// Report generation: the server's XML for a report, checked against "tarnix.xsd", becomes the
// output file through the report's stylesheet and, for two export types, a second stylesheet.
// The XML rules of every parse and transformation are those of vro/VROReportXML.h.
//
// Pipelines by the report's ExportType:
//
// | ExportType                | first stage (server XML)       | second stage              | steps
// |
// |---------------------------|--------------------------------|---------------------------|-------|
// | 0 custom                  | main stylesheet -> output      | none                      | 7 | |
// 1 custom, intermediary    | main stylesheet -> intermediate| intermediary stylesheet   | 12    |
// | 2 standard                | main stylesheet -> intermediate| "tarnix-matrix2csv.xslt"  | 12 |
// |                           |                                | (CSV) or "...2html.xslt"  | |
//
// Steps of the first stage: "Creating Report Stylesheet Document", "Parsing Report Stylesheet
// Document", "Downloading XML from server", "Parsing Tarnix Schema", "Validating XML against
// Tarnix Schema", "Transforming XML using Stylesheet", "Saving Output to File"; of the second:
// "Creating Intermediary Report Stylesheet Document", "Parsing Report Intermediary Stylesheet
// Document", "Parsing Report Intermediary XML Document", "Transforming XML using Intermediary
// Stylesheet", "Saving Output to File". Each step is one progress display of one unit that may
// be cancelled; a cancel at any step ends the run with 1 and no message.
//
// Every transformation passes the one string parameter "gImagePath": the file URL of
// "reportlogo.png" (with every "%3A" turned into ":" unless the caller asks for the URL as
// converted).
//
// Results: 0 success, 1 failure that has been reported (numbered messages below, each with
// the report's name first); GenerateXML answers true for failure.

#include "vcm/VCMString.h"
#include "vdb/VDBReportProperties.h"
#include "vro/VROReport.h"

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

class CReposViewProxy;
class CXMLGenerator;

// Output kind of a standard report.
enum TReportOutput : unsigned int
{
    REPORT_OUTPUT_HTML = 0,
    REPORT_OUTPUT_CSV = 1,
};

// What generation needs of the report list: the download of a report's stylesheet texts.
class IReportStylesheetSource
{
public:
    // 0 with the text; 4 access denied; 1 any other failure (already reported).
    virtual unsigned char DownloadReportXSLT(unsigned int id, bool generation, bool intermediary,
                                             VCM::CString& text, unsigned int streamDataID,
                                             const VCM::CTimestamp& start,
                                             const VCM::CTimestamp& end,
                                             VDB::TReportInterval interval) = 0;

protected:
    ~IReportStylesheetSource() = default;
};

// Numbered messages of generation.
enum : unsigned int
{
    kMsgReportNoEnum = 0x40000084,
    kMsgReportXSLTDownload = 0x40000083,
    kMsgReportXSLTNotXML = 0x40000073,
    kMsgReportXSLTNotStylesheet = 0x4000006d,
    kMsgReportNoGenerator = 0x40000078,
    kMsgReportXMLFailed = 0x4000007a,
    kMsgReportNoDocument = 0x4000006e,
    kMsgReportNoSchema = 0x400000a3,
    kMsgReportSchemaContext = 0x4000006f,
    kMsgReportSchemaParse = 0x40000070,
    kMsgReportValidContext = 0x40000071,
    kMsgReportInvalid = 0x40000072,
    kMsgReportTransform = 0x40000074,
    kMsgReportSave = 0x40000075,
    kMsgReportNoEnum2 = 0x40000087,
    kMsgReportXSLT2Download = 0x40000088,
    kMsgReportXSLT2NotXML = 0x40000089,
    kMsgReportXSLT2NotStylesheet = 0x4000008a,
    kMsgReportXML2NotParsed = 0x4000008d,
    kMsgReportTransform2 = 0x4000008b,
    kMsgReportSave2 = 0x4000008c,
    kMsgReportXMLFileOpen = 0x40000077,
    kMsgReportXMLFileFailed = 0x4000006c,
    kMsgReportXMLFileWrite = 0x40000076,
};

class CReportGeneration
{
public:
    // Messages and progress go to the proxy; source and generator are the repository view's
    // report list and XML generator (null: the view has none).
    CReportGeneration(VRM::IConnectionProxyBase* proxy, IReportStylesheetSource* source,
                      CXMLGenerator* generator);

    // The whole run in a multi-step progress "Generating Report" of 7 or 12 steps.
    unsigned char Generate(const TReport& report, unsigned int streamDataID,
                           unsigned int issueViewID, const VCM::CTimestamp& start,
                           const VCM::CTimestamp& end, VDB::TReportInterval interval,
                           const VCM::CString& outputPath, const VCM::CString& intermediatePath,
                           bool imageURL, bool generation, const VCM::CString& mainXSLT,
                           const VCM::CString& intermediaryXSLT, TReportOutput output);
    unsigned char GenerateFromServerXML(const TReport& report, unsigned int streamDataID,
                                        unsigned int issueViewID, const VCM::CTimestamp& start,
                                        const VCM::CTimestamp& end, VDB::TReportInterval interval,
                                        const VCM::CString& path, bool imageURL, bool generation,
                                        const VCM::CString& mainXSLT);
    unsigned char GenerateFromFileXML(const TReport& report, const VCM::CString& inputPath,
                                      const VCM::CString& outputPath, bool imageURL,
                                      bool generation, const VCM::CString& secondXSLT,
                                      TReportOutput output);
    // The raw XML into a file as it arrives; nothing is parsed or validated. A failed run
    // leaves the file as it was.
    bool GenerateXML(const TReport& report, unsigned int streamDataID, unsigned int issueViewID,
                     const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                     const VCM::CString& path);

    // The same runs on a repository (VROReposViewReports.cpp): its online view's report list
    // and XML generator, messages and progress to its connection proxy. Without an online
    // view the run fails (1, or true for GenerateXML) with no message; without the report list
    // or the generator it fails with the message of the missing piece, except GenerateXML,
    // which fails silently.
    static unsigned char Generate(CReposViewProxy* repos, const TReport& report,
                                  unsigned int streamDataID, unsigned int issueViewID,
                                  const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                  VDB::TReportInterval interval, const VCM::CString& outputPath,
                                  const VCM::CString& intermediatePath, bool imageURL,
                                  bool generation, const VCM::CString& mainXSLT,
                                  const VCM::CString& intermediaryXSLT, TReportOutput output);
    static unsigned char GenerateFromServerXML(CReposViewProxy* repos, const TReport& report,
                                               unsigned int streamDataID, unsigned int issueViewID,
                                               const VCM::CTimestamp& start,
                                               const VCM::CTimestamp& end,
                                               VDB::TReportInterval interval,
                                               const VCM::CString& path, bool imageURL,
                                               bool generation, const VCM::CString& mainXSLT);
    static unsigned char GenerateFromFileXML(CReposViewProxy* repos, const TReport& report,
                                             const VCM::CString& inputPath,
                                             const VCM::CString& outputPath, bool imageURL,
                                             bool generation, const VCM::CString& secondXSLT,
                                             TReportOutput output);
    static bool GenerateXML(CReposViewProxy* repos, const TReport& report,
                            unsigned int streamDataID, unsigned int issueViewID,
                            const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                            const VCM::CString& path);

    // The support files in the resource folder.
    static VCM::CString GetSchemaFilePath();
    static VCM::CString GetReportImageFilePath();
    static VCM::CString GetStandardCSVTransformationPath();
    static VCM::CString GetStandardHTMLTransformationPath();
    // The value of "gImagePath" for a path.
    static VCM::CString MakeImagePathValue(const VCM::CString& imageFile, bool imageURL);
    // The report's properties as the XML generator gets them: start and end by their date
    // types (0 unset, 1 stored, 2 the caller's), a stream-data id of 0xFFFFFFFF replaced.
    static VDB::CReportProperties PrepareProperties(const VDB::CReportProperties& properties,
                                                    unsigned int streamDataID,
                                                    const VCM::CTimestamp& start,
                                                    const VCM::CTimestamp& end);

private:
    unsigned char RunServerStage(const TReport& report, unsigned int streamDataID,
                                 unsigned int issueViewID, const VCM::CTimestamp& start,
                                 const VCM::CTimestamp& end, VDB::TReportInterval interval,
                                 const VCM::CString& path, bool imageURL, bool generation,
                                 const VCM::CString& mainXSLT);
    unsigned char RunFileStage(const TReport& report, const VCM::CString& inputPath,
                               const VCM::CString& outputPath, bool imageURL, bool generation,
                               const VCM::CString& secondXSLT, TReportOutput output);
    void Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2 = VCM::CString(),
                const VCM::CString& a3 = VCM::CString());

    VRM::IConnectionProxyBase* m_pProxy; // messages and progress; may be null
    IReportStylesheetSource* m_pSource;  // stylesheet downloads; null: none
    CXMLGenerator* m_pGenerator;         // the view's XML generator; null: none
};

} // namespace TARNIX::VRO
