// A standard report's last stage: a 50,000-row matrix (five columns, commas, quotes, markup
// and non-ASCII in the cells) rendered to HTML and to CSV by the standard stylesheets, against
// xsltproc on the same files in the same run.
//
// Tarnix/<kind>: what report generation does for the stage: parse the stylesheet and the
// matrix under the report parse rules, compile, transform under the security preferences with
// "gImagePath", save. Xsltproc/<kind>: the program on the same files (skipped when it is not
// installed), process start included; its cpu_ms counter is the child's user and system time
// per run, to compare with the CPU column of Tarnix on a loaded machine.

#include "vro/VROReportGeneration.h"
#include "vro/VROReportXML.h"

#include "bench_peer.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

using namespace TARNIX;

namespace
{

constexpr int ROWS = 50000;

std::string Folder()
{
    static const std::string folder = []
    {
        char templ[] = "/tmp/tarnix-bench-report-XXXXXX";
        const char* made = mkdtemp(templ);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

const std::string& Matrix()
{
    static const std::string path = []
    {
        const std::string file = Folder() + "/matrix.xml";
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<matrix><title>Open issues</title>"
               "<columns><column>ID</column><column>Summary</column><column>Owner</column>"
               "<column>State</column><column>Changed</column></columns>\n";
        for (int i = 0; i < ROWS; ++i)
            out << "<row><cell>" << i << "</cell><cell>Fix \"parser\", step " << i % 97
                << " &lt;b&gt;</cell><cell>J\xC3\xBCrgen " << i % 13
                << "</cell><cell>Open</cell><cell>2026-12-" << 10 + i % 18 << "</cell></row>\n";
        out << "</matrix>\n";
        return file;
    }();
    return path;
}

std::string StylesheetPath(int kind)
{
    return std::string((kind ? VRO::CReportGeneration::GetStandardCSVTransformationPath()
                             : VRO::CReportGeneration::GetStandardHTMLTransformationPath())
                           .fn_str());
}

const char* KindName(int kind)
{
    return kind ? "CSV" : "HTML";
}

void Tarnix(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string output = Folder() + "/tarnix." + KindName(kind);
    const VCM::CString image = VRO::CReportGeneration::MakeImagePathValue(
        VRO::CReportGeneration::GetReportImageFilePath(), true);
    VCM::CArray<VCM::CString> own;
    own.Add(VCM::CString(Matrix().c_str(), wxConvUTF8));
    for (auto _ : state)
    {
        _xsltStylesheet* stylesheet = VRO::CompileReportStylesheet(
            VRO::ParseReportXMLFile(VCM::CString(StylesheetPath(kind).c_str(), wxConvUTF8)));
        _xmlDoc* input = VRO::ParseReportXMLFile(own[0]);
        _xmlDoc* result = VRO::ApplyReportStylesheet(stylesheet, input, image, own);
        if (!result ||
            !VRO::SaveReportResult(VCM::CString(output.c_str(), wxConvUTF8), result, stylesheet))
            state.SkipWithError("the transformation failed");
        VRO::FreeReportDocument(result);
        VRO::FreeReportDocument(input);
        VRO::FreeReportStylesheet(stylesheet);
    }
    state.counters["rows"] = ROWS;
}

void Xsltproc(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const std::string output = Folder() + "/xsltproc." + KindName(kind);
    const std::string stylesheet = StylesheetPath(kind);
    const std::string image(VRO::CReportGeneration::MakeImagePathValue(
                                VRO::CReportGeneration::GetReportImageFilePath(), true)
                                .utf8_str());
    const char* argv[] = {"xsltproc",       "--nonet", "--stringparam", "gImagePath",
                          image.c_str(),    "-o",      output.c_str(),  stylesheet.c_str(),
                          Matrix().c_str(), nullptr};
    BENCH::RunPeerProgram(state, argv, 2, 0, "xsltproc is not installed", "xsltproc failed");
    state.counters["rows"] = ROWS;
}

} // namespace

BENCHMARK(Tarnix)->ArgName("csv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Xsltproc)->ArgName("csv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string folder = Folder();
    for (const char* name :
         {"/matrix.xml", "/tarnix.HTML", "/tarnix.CSV", "/xsltproc.HTML", "/xsltproc.CSV"})
        std::remove((folder + name).c_str());
    rmdir(folder.c_str());
    return 0;
}
