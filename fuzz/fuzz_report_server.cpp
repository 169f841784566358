// A report's first stage against a scripted server: the server streams the input's bytes as
// the report XML in pieces, then ends the run as complete or failed (or stays silent); the
// client parses them as they come, checks the document against the schema, transforms it with
// a stylesheet that copies it and saves the output. Whatever the pieces hold (no XML, a
// DOCTYPE, a document cut short, one the schema refuses), the run must answer 0 or 1, never
// crash or read past a piece.
//
// Input: byte 0 chooses the end (bits 0-1: 0 complete, 1 failed, 2 silence, 3 complete twice)
// and bit 2 the server version (2016.1.1, else 2006.1.0); byte 1 the piece length (1 to 256);
// the rest is the XML.
#include "FuzzCopyStylesheet.h"
#include "FuzzReplyPeer.h"
#include "FuzzTempFolder.h"
#include "peer/PeerClientProxy.h"
#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReportGeneration.h"
#include "vro/VROReportXML.h"
#include "vro/VROXMLGenerator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace TARNIX;

namespace
{

constexpr uint16_t kGeneratorHandle = 64;

using FUZZ::CCopySource;

// The pieces of the XML and the run's end, as the server sends them once asked to generate.
std::string Stream(const std::string& xml, size_t piece, unsigned int end)
{
    std::string out;
    for (size_t at = 0; at < xml.size(); at += piece)
        out += TEST::EncodePeerOneWay(kGeneratorHandle, VRO::CXMLGenerator::RX_PIECE,
                                      xml.substr(at, piece), TEST::TPeerChecksum::RIGHT);
    const auto finish = [&](uint16_t code)
    { out += TEST::EncodePeerOneWay(kGeneratorHandle, code, "", TEST::TPeerChecksum::RIGHT); };
    switch (end)
    {
    case 0:
        finish(VRO::CXMLGenerator::RX_COMPLETE);
        break;
    case 1:
        finish(VRO::CXMLGenerator::RX_FAILED);
        break;
    case 3:
        finish(VRO::CXMLGenerator::RX_COMPLETE);
        finish(VRO::CXMLGenerator::RX_COMPLETE);
        break;
    default:
        break;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    static const bool ready = []
    {
        VRO::SetReportSupportFolder(VCM::CString(TARNIX_FUZZ_RESOURCES_DIR, wxConvUTF8));
        return true;
    }();
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-report-server");
    if (!ready || size < 2 || size > 64 * 1024)
        return 0;
    const unsigned int end = data[0] & 3;
    const bool current = (data[0] & 4) != 0;
    const size_t piece = 1 + data[1];
    const std::string stream =
        Stream(std::string(reinterpret_cast<const char*>(data) + 2, size - 2), piece, end);
    const std::string output = folder + "/report.out";
    std::remove(output.c_str());
    const unsigned short major = current ? 2016 : 2006;
    const unsigned char minor = 1, letter = current ? 1 : 0;

    TEST::CPeerScript peer;
    peer.PresentVersion(major, minor, letter).ExpectHello("127.0.0.1");
    peer.AdvanceClockWhenSilent(50, VRM::kMethodCallLimitMicroseconds);
    peer.AnswerFramesWith(
        [&](const TEST::TPeerFrame& frame)
        {
            if (frame.m_nHandle == kGeneratorHandle &&
                frame.m_nCode == VRO::CXMLGenerator::MSG_GENERATE)
                return stream;
            return std::string();
        });
    peer.Start();
    {
        VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(
            new TEST::CPeerClientProxy(peer.GetPort()));
        FUZZ::THolds holds;
        if (proxy->Connect())
        {
            VRM::CConnectionImpl* connection = proxy->Impl();
            connection->SetServerVersion(VRM::TPlatform(), major, minor, letter, 0);
            VRM::IConnectionProxyBase* base = proxy.GetObject();
            VRO::CXMLGenerator* generator =
                FUZZ::MapObject(connection, new VRO::CXMLGenerator(base, kGeneratorHandle),
                                VRM::OBJECT_XML_GENERATOR, holds);
            CCopySource source;
            VRO::CReportGeneration generation(nullptr, &source, generator);
            VRO::TReport report;
            report.Name = L"fuzz";
            report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM;
            try
            {
                const unsigned char result = generation.GenerateFromServerXML(
                    report, 0, 0, VCM::CTimestamp(), VCM::CTimestamp(), VDB::REPORT_INTERVAL_MONTH,
                    VCM::CString(output.c_str(), wxConvUTF8), false, true, VCM::CString());
                if (result > 1)
                {
                    std::fprintf(stderr, "fuzz_report_server: result %u\n", result);
                    std::abort();
                }
            }
            catch (const EBaseException&)
            {
                // A lost connection is reported to the caller, which is all a piece may cause.
            }
        }
        proxy->DropConnection();
        holds.clear();
    }
    peer.Finish();
    VRO::TakeReportXMLErrors();
    return 0;
}
