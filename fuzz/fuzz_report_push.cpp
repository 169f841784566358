// Arbitrary bytes as report XML streamed by the server: fed to the push parser in pieces (the
// first byte chooses the piece length), ended, and the document taken.
#include "FuzzStart.h"
#include "vro/VROReportXML.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();
    using namespace TARNIX::VRO;
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64;
    _xmlParserCtxt* parser = NewReportPushParser();
    if (!parser)
        return 0;
    bool ok = true;
    for (size_t offset = 1; ok && offset < size; offset += piece)
    {
        const size_t length = size - offset < piece ? size - offset : piece;
        ok = FeedReportPushParser(parser, reinterpret_cast<const char*>(data) + offset, length,
                                  false);
    }
    if (ok)
        FeedReportPushParser(parser, nullptr, 0, true);
    FreeReportDocument(TakeReportPushDocument(parser));
    FreeReportPushParser(parser);
    TakeReportXMLErrors();
    return 0;
}
