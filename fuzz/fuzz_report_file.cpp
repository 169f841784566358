// A report's intermediate XML read back from a file (the second stage of a report run) and
// the check of report XML against the schema: arbitrary bytes as the file, the standard CSV or
// HTML stylesheet or a custom intermediary one over it, the output saved. Nothing may crash,
// read past the file or write anywhere but the output; the run answers 0 or 1.
//
// Input: byte 0 chooses the run (bit 0 CSV, else HTML; bit 1 a custom intermediary stylesheet
// that copies the document, else the standard one; bit 2 the XML parsed in memory as well);
// the rest is the file.
#include "FuzzCopyStylesheet.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vro/VROReportGeneration.h"
#include "vro/VROReportXML.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace TARNIX;

namespace
{

using FUZZ::CCopySource;

bool Initialise()
{
    const bool started = FUZZ::StartToolkit();
    VRO::SetReportSupportFolder(VCM::CString(TARNIX_FUZZ_RESOURCES_DIR, wxConvUTF8));
    return started;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Initialise();
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-report-file");
    if (!ready || size < 1 || size > 256 * 1024)
        return 0;
    const uint8_t control = data[0];
    const std::string input = folder + "/report.xml";
    const std::string output = folder + "/report.out";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::remove(output.c_str());

    // The schema check of the document as the file holds it.
    _xmlDoc* document = VRO::ParseReportXMLFile(VCM::CString(input.c_str(), wxConvUTF8));
    if (control & 4)
        VRO::FreeReportDocument(
            VRO::ParseReportXMLMemory(reinterpret_cast<const char*>(data + 1), size - 1));
    if (document)
    {
        static VRO::CReportSchema* schema = []
        {
            auto* parsed = new VRO::CReportSchema;
            if (parsed->Parse(VRO::CReportGeneration::GetSchemaFilePath()) !=
                VRO::CReportSchema::SCHEMA_OK)
            {
                std::fprintf(stderr, "fuzz_report_file: the schema does not parse\n");
                std::abort();
            }
            return parsed;
        }();
        schema->Validate(document);
        VRO::FreeReportDocument(document);
    }

    CCopySource source;
    VRO::CReportGeneration generation(nullptr, &source, nullptr);
    VRO::TReport report;
    report.Name = L"fuzz";
    report.ExportType = (control & 2) ? VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY
                                      : VDB::TReportRecord::EXPORT_STANDARD;
    const unsigned char result = generation.GenerateFromFileXML(
        report, VCM::CString(input.c_str(), wxConvUTF8), VCM::CString(output.c_str(), wxConvUTF8),
        false, true, VCM::CString(),
        (control & 1) ? VRO::REPORT_OUTPUT_CSV : VRO::REPORT_OUTPUT_HTML);
    if (result > 1)
    {
        std::fprintf(stderr, "fuzz_report_file: result %u\n", result);
        std::abort();
    }
    VRO::TakeReportXMLErrors();
    return 0;
}
