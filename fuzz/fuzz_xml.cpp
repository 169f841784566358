// Arbitrary bytes as an XML document: parsed by events (through a toolkit stream, with the
// pretty-printer on top), into a tree, and as base64 content in pieces.
#include "FuzzStart.h"
#include "vcm/VCMXMLFormatter.h"
#include "vcm/VCMXMLParser.h"

#include <wx/log.h>
#include <wx/mstream.h>

#include <cstddef>
#include <cstdint>

namespace
{

class CCountingFormatter : public TARNIX::VCM::CXMLFormatter
{
public:
    void AddFormattedLine(const TARNIX::VCM::CString& line) override
    {
        ++m_nLines;
        m_nCharacters += line.length();
    }
    void ResetFormatter() override { m_nLines = 0; }
    bool ProcessMoreLines() const override { return m_nLines < 10000; }

    size_t m_nLines = 0;      // lines since the last reset
    size_t m_nCharacters = 0; // characters of all lines
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();
    wxLogNull quiet;

    {
        wxMemoryInputStream stream(data, size);
        CCountingFormatter formatter;
        formatter.ParseStream(&stream);
    }
    {
        TARNIX::VCM::CXMLParser parser(0);
        _xmlNode* root = nullptr;
        const TARNIX::VCM::CString text(
            wxString(reinterpret_cast<const char*>(data), wxConvISO8859_1, size));
        parser.ParseStringToDoc(text, root);
        const TARNIX::VCM::CString utf8(
            wxString::FromUTF8(reinterpret_cast<const char*>(data), size));
        parser.ParseStringToDoc(utf8, root);
    }
    {
        TARNIX::VCM::CXMLParser::CBase64DecodeState state;
        const size_t half = size / 2;
        state.Process(data, half);
        state.Process(data + half, size - half);
    }
    return 0;
}
