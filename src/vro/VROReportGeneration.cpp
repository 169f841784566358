#include "vro/VROReportGeneration.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReportXML.h"
#include "vro/VROXMLGenerator.h"

#include <wx/filename.h>
#include <wx/filesys.h>

#include <sys/stat.h>

#include <utility>

namespace TARNIX::VRO
{

namespace
{

// Owners of what a run creates; every way out of a run frees them.
struct TDocument
{
    _xmlDoc* m_p = nullptr;
    ~TDocument() { FreeReportDocument(m_p); }
};
struct TStylesheet
{
    _xsltStylesheet* m_p = nullptr;
    ~TStylesheet() { FreeReportStylesheet(m_p); }
};
struct TGeneratorCleanup
{
    CXMLGenerator* m_p = nullptr;
    ~TGeneratorCleanup()
    {
        if (m_p)
            m_p->Cleanup();
    }
};

// One progress step of one unit, cancellable; ended however the step is left.
class CStep
{
public:
    explicit CStep(VRM::IConnectionProxyBase* proxy) : m_pProxy(proxy) {}
    ~CStep() { End(); }
    CStep(const CStep&) = delete;
    CStep& operator=(const CStep&) = delete;

    // Ends the step before, begins this one; a cancelled progress throws EProgressCancel.
    void Begin(const wchar_t* text)
    {
        End();
        if (!m_pProxy)
            return;
        m_pProxy->OnProgressBegin(text, 1, true, false);
        m_bBegun = true;
        m_pProxy->OnProgressUpdate(0, text);
    }
    void End()
    {
        if (m_bBegun)
        {
            m_bBegun = false;
            m_pProxy->OnProgressEnd();
        }
    }

private:
    VRM::IConnectionProxyBase* m_pProxy; // null: no progress
    bool m_bBegun = false;               // a step is open
};

class CMultiProgress
{
public:
    CMultiProgress(VRM::IConnectionProxyBase* proxy, int steps) : m_pProxy(proxy)
    {
        if (m_pProxy)
            m_pProxy->OnMultiProgressBegin(L"Generating Report", steps);
    }
    ~CMultiProgress()
    {
        if (m_pProxy)
            m_pProxy->OnMultiProgressEnd();
    }
    CMultiProgress(const CMultiProgress&) = delete;
    CMultiProgress& operator=(const CMultiProgress&) = delete;

private:
    VRM::IConnectionProxyBase* m_pProxy; // null: no progress
};

bool FileExists(const VCM::CString& path)
{
    struct stat info;
    return ::stat(path.fn_str(), &info) == 0 && S_ISREG(info.st_mode);
}

VCM::CString ResourceFile(const wchar_t* name)
{
    VCM::CString path;
    path.Format(L"%s%c%s", GetReportSupportFolder().wc_str(), L'/', name);
    return path;
}

} // namespace

CReportGeneration::CReportGeneration(VRM::IConnectionProxyBase* proxy,
                                     IReportStylesheetSource* source, CXMLGenerator* generator)
    : m_pProxy(proxy), m_pSource(source), m_pGenerator(generator)
{
}

VCM::CString CReportGeneration::GetSchemaFilePath()
{
    return ResourceFile(L"tarnix.xsd");
}

VCM::CString CReportGeneration::GetReportImageFilePath()
{
    return ResourceFile(L"reportlogo.png");
}

VCM::CString CReportGeneration::GetStandardCSVTransformationPath()
{
    return ResourceFile(L"tarnix-matrix2csv.xslt");
}

VCM::CString CReportGeneration::GetStandardHTMLTransformationPath()
{
    return ResourceFile(L"tarnix-matrix2html.xslt");
}

VCM::CString CReportGeneration::MakeImagePathValue(const VCM::CString& imageFile, bool imageURL)
{
    VCM::CString url(wxFileSystem::FileNameToURL(wxFileName(imageFile)));
    if (!imageURL)
        url.Replace(L"%3A", L":");
    return url;
}

VDB::CReportProperties
CReportGeneration::PrepareProperties(const VDB::CReportProperties& properties,
                                     unsigned int streamDataID, const VCM::CTimestamp& start,
                                     const VCM::CTimestamp& end)
{
    VDB::CReportProperties prepared(properties);
    if (prepared.StartDateType() == VDB::REPORT_DATE_DYNAMIC)
        prepared.SetStartTime(start);
    else if (prepared.StartDateType() == VDB::REPORT_DATE_NONE)
        prepared.SetStartTime(VCM::CTimestamp());
    if (prepared.EndDateType() == VDB::REPORT_DATE_DYNAMIC)
        prepared.SetEndTime(end);
    else if (prepared.EndDateType() == VDB::REPORT_DATE_NONE)
        prepared.SetEndTime(VCM::CTimestamp());
    if (prepared.GetStreamDataID() == VDB::REPORT_STREAMDATA_AT_RUN)
        prepared.SetStreamDataID(streamDataID);
    return prepared;
}

void CReportGeneration::Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2,
                               const VCM::CString& a3)
{
    if (m_pProxy)
        m_pProxy->ReportMessage(id, VCM::CSmartString(a1), VCM::CSmartString(a2),
                                VCM::CSmartString(a3));
}

unsigned char CReportGeneration::Generate(const TReport& report, unsigned int streamDataID,
                                          unsigned int issueViewID, const VCM::CTimestamp& start,
                                          const VCM::CTimestamp& end, VDB::TReportInterval interval,
                                          const VCM::CString& outputPath,
                                          const VCM::CString& intermediatePath, bool imageURL,
                                          bool generation, const VCM::CString& mainXSLT,
                                          const VCM::CString& intermediaryXSLT,
                                          TReportOutput output)
{
    const bool oneStage = report.ExportType == VDB::TReportRecord::EXPORT_CUSTOM;
    CMultiProgress progress(m_pProxy, oneStage ? 7 : 12);
    if (oneStage)
        return GenerateFromServerXML(report, streamDataID, issueViewID, start, end, interval,
                                     outputPath, imageURL, generation, mainXSLT);
    const unsigned char result =
        GenerateFromServerXML(report, streamDataID, issueViewID, start, end, interval,
                              intermediatePath, imageURL, generation, mainXSLT);
    if (result != 0)
        return result;
    return GenerateFromFileXML(report, intermediatePath, outputPath, imageURL, generation,
                               intermediaryXSLT, output);
}

unsigned char CReportGeneration::GenerateFromServerXML(
    const TReport& report, unsigned int streamDataID, unsigned int issueViewID,
    const VCM::CTimestamp& start, const VCM::CTimestamp& end, VDB::TReportInterval interval,
    const VCM::CString& path, bool imageURL, bool generation, const VCM::CString& mainXSLT)
{
    try
    {
        return RunServerStage(report, streamDataID, issueViewID, start, end, interval, path,
                              imageURL, generation, mainXSLT);
    }
    catch (VRM::EProgressCancel&)
    {
        return 1;
    }
}

unsigned char CReportGeneration::GenerateFromFileXML(
    const TReport& report, const VCM::CString& inputPath, const VCM::CString& outputPath,
    bool imageURL, bool generation, const VCM::CString& secondXSLT, TReportOutput output)
{
    try
    {
        return RunFileStage(report, inputPath, outputPath, imageURL, generation, secondXSLT,
                            output);
    }
    catch (VRM::EProgressCancel&)
    {
        return 1;
    }
}

unsigned char CReportGeneration::RunServerStage(
    const TReport& report, unsigned int streamDataID, unsigned int issueViewID,
    const VCM::CTimestamp& start, const VCM::CTimestamp& end, VDB::TReportInterval interval,
    const VCM::CString& path, bool imageURL, bool generation, const VCM::CString& mainXSLT)
{
    if (!m_pSource)
    {
        Report(kMsgReportNoEnum, report.Name);
        return 1;
    }
    TStylesheet stylesheet;
    TDocument document;
    TDocument result;
    TGeneratorCleanup cleanup;
    CStep step(m_pProxy);

    step.Begin(L"Creating Report Stylesheet Document");
    VCM::CString text(mainXSLT);
    if (text.empty() && m_pSource->DownloadReportXSLT(report.ID, generation, false, text,
                                                      streamDataID, start, end, interval) != 0)
    {
        Report(kMsgReportXSLTDownload, report.Name);
        return 1;
    }
    TDocument stylesheetDocument;
    stylesheetDocument.m_p = ParseReportXMLText(text);
    if (!stylesheetDocument.m_p)
    {
        Report(kMsgReportXSLTNotXML, report.Name);
        return 1;
    }

    step.Begin(L"Parsing Report Stylesheet Document");
    stylesheet.m_p = CompileReportStylesheet(std::exchange(stylesheetDocument.m_p, nullptr));
    if (!stylesheet.m_p)
    {
        Report(kMsgReportXSLTNotStylesheet, report.Name);
        return 1;
    }
    if (!m_pGenerator)
    {
        Report(kMsgReportNoGenerator, report.Name);
        return 1;
    }

    step.Begin(L"Downloading XML from server");
    cleanup.m_p = m_pGenerator;
    const VCM::CString schemaPath = GetSchemaFilePath();
    m_pGenerator->Initialise(schemaPath, issueViewID, report.Flags,
                             PrepareProperties(report.Props, streamDataID, start, end), nullptr);
    if (m_pGenerator->Generate())
    {
        Report(kMsgReportXMLFailed, report.Name);
        return 1;
    }
    document.m_p = m_pGenerator->TakeDocument();
    if (!document.m_p)
    {
        Report(kMsgReportNoDocument, report.Name);
        return 1;
    }
    if (!FileExists(schemaPath))
    {
        Report(kMsgReportNoSchema, report.Name, schemaPath);
        return 1;
    }

    step.Begin(L"Parsing Tarnix Schema");
    CReportSchema schema;
    switch (schema.Parse(schemaPath))
    {
    case CReportSchema::SCHEMA_OK:
        break;
    case CReportSchema::SCHEMA_NO_PARSER_CONTEXT:
        Report(kMsgReportSchemaContext, report.Name);
        return 1;
    default:
        Report(kMsgReportSchemaParse, report.Name);
        return 1;
    }

    step.Begin(L"Validating XML against Tarnix Schema");
    switch (schema.Validate(document.m_p))
    {
    case CReportSchema::SCHEMA_OK:
        break;
    case CReportSchema::SCHEMA_NO_VALID_CONTEXT:
        Report(kMsgReportValidContext, report.Name);
        return 1;
    default:
        Report(kMsgReportInvalid, report.Name);
        return 1;
    }

    step.Begin(L"Transforming XML using Stylesheet");
    result.m_p = ApplyReportStylesheet(stylesheet.m_p, document.m_p,
                                       MakeImagePathValue(GetReportImageFilePath(), imageURL),
                                       VCM::CArray<VCM::CString>());
    if (!result.m_p)
    {
        Report(kMsgReportTransform, report.Name);
        return 1;
    }

    step.Begin(L"Saving Output to File");
    if (!SaveReportResult(path, result.m_p, stylesheet.m_p))
    {
        Report(kMsgReportSave, report.Name, path);
        return 1;
    }
    return 0;
}

unsigned char CReportGeneration::RunFileStage(const TReport& report, const VCM::CString& inputPath,
                                              const VCM::CString& outputPath, bool imageURL,
                                              bool generation, const VCM::CString& secondXSLT,
                                              TReportOutput output)
{
    if (!m_pSource)
    {
        Report(kMsgReportNoEnum2, report.Name);
        return 1;
    }
    TStylesheet stylesheet;
    TDocument document;
    TDocument result;
    CStep step(m_pProxy);

    step.Begin(L"Creating Intermediary Report Stylesheet Document");
    TDocument stylesheetDocument;
    if (!secondXSLT.empty())
        stylesheetDocument.m_p = ParseReportXMLText(secondXSLT);
    else if (report.ExportType == VDB::TReportRecord::EXPORT_STANDARD)
        stylesheetDocument.m_p =
            ParseReportXMLFile(output == REPORT_OUTPUT_CSV ? GetStandardCSVTransformationPath()
                                                           : GetStandardHTMLTransformationPath());
    else
    {
        VCM::CString text;
        if (m_pSource->DownloadReportXSLT(report.ID, generation, true, text, 0, VCM::CTimestamp(),
                                          VCM::CTimestamp(), VDB::REPORT_INTERVAL_MONTH) != 0)
        {
            Report(kMsgReportXSLT2Download, report.Name);
            return 1;
        }
        stylesheetDocument.m_p = ParseReportXMLText(text);
    }
    if (!stylesheetDocument.m_p)
    {
        Report(kMsgReportXSLT2NotXML, report.Name);
        return 1;
    }

    step.Begin(L"Parsing Report Intermediary Stylesheet Document");
    stylesheet.m_p = CompileReportStylesheet(std::exchange(stylesheetDocument.m_p, nullptr));
    if (!stylesheet.m_p)
    {
        Report(kMsgReportXSLT2NotStylesheet, report.Name);
        return 1;
    }

    step.Begin(L"Parsing Report Intermediary XML Document");
    document.m_p = ParseReportXMLFile(inputPath);
    if (!document.m_p)
    {
        Report(kMsgReportXML2NotParsed, report.Name);
        return 1;
    }

    step.Begin(L"Transforming XML using Intermediary Stylesheet");
    VCM::CArray<VCM::CString> ownFiles;
    ownFiles.Add(inputPath);
    result.m_p =
        ApplyReportStylesheet(stylesheet.m_p, document.m_p,
                              MakeImagePathValue(GetReportImageFilePath(), imageURL), ownFiles);
    if (!result.m_p)
    {
        Report(kMsgReportTransform2, report.Name);
        return 1;
    }

    step.Begin(L"Saving Output to File");
    if (!SaveReportResult(outputPath, result.m_p, stylesheet.m_p))
    {
        Report(kMsgReportSave2, report.Name, outputPath);
        return 1;
    }
    return 0;
}

bool CReportGeneration::GenerateXML(const TReport& report, unsigned int streamDataID,
                                    unsigned int issueViewID, const VCM::CTimestamp& start,
                                    const VCM::CTimestamp& end, const VCM::CString& path)
{
    if (!m_pGenerator)
        return true;
    VFH::CFileWriteStream stream;
    // The document as generated: no byte-order mark in front of its XML declaration.
    if (!stream.Open(path.wc_str(), VFH::STREAM_TEXT | VFH::STREAM_CRLF | VFH::STREAM_DISABLE_BOM,
                     0))
    {
        Report(kMsgReportXMLFileOpen, path);
        return true;
    }
    stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
    TGeneratorCleanup cleanup{m_pGenerator};
    VCM::CString writeError;
    // The download is the run's one step: its progress says so and has the Cancel, and an
    // update of the wait never finds a progress that nobody began.
    CMultiProgress progress(m_pProxy, 1);
    CStep step(m_pProxy);
    try
    {
        step.Begin(L"Downloading XML from server");
        m_pGenerator->Initialise(GetSchemaFilePath(), issueViewID, report.Flags,
                                 PrepareProperties(report.Props, streamDataID, start, end),
                                 &stream);
        const bool failed = m_pGenerator->Generate();
        if (m_pGenerator->GetWriteError(writeError))
        {
            Report(kMsgReportXMLFileWrite, report.Name, path, writeError);
            return true;
        }
        if (failed)
        {
            // The stream is dropped unclosed: the file keeps what it held before.
            Report(kMsgReportXMLFileFailed, report.Name);
            return true;
        }
        stream.Close();
    }
    catch (VFH::EWriteException& e)
    {
        Report(kMsgReportXMLFileWrite, report.Name, path, e.GetErrorMessage());
        return true;
    }
    catch (VRM::EProgressCancel&)
    {
        return true;
    }
    return false;
}

} // namespace TARNIX::VRO
