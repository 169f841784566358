// Configuration values read from files a user or a tool may edit: the colour and font forms,
// the file-type application filters and entries, path lists, connection strings and the
// configuration file image that writes back only its own changes. Any text must read without
// a crash; a colour that reads writes back as text that reads as the same colour, and a change
// the configuration image reports written reads again.
//
// Input: byte 0 picks the reader (0 colour, 1 "rgb()" colour, 2 font, 3 font with colours,
// 4 application filter, 5 application entry, 6 path list, 7 connection string, 8 configuration
// file); the rest is the text, UTF-8 when valid and one character per byte otherwise (the
// configuration file takes the bytes as they are).
#include "FuzzStart.h"
#include "FuzzToolkit.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBDatabase.h"
#include "vro/VROColours.h"
#include "vro/VROJournalConfig.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROOptionsConfig.h"

#include <wx/convauto.h>
#include <wx/log.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace TARNIX;

namespace
{

VCM::CString Text(const std::string& bytes)
{
    VCM::CString text(wxString::FromUTF8(bytes.data(), bytes.size()));
    if (text.empty() && !bytes.empty())
        text = VCM::CString(wxString(bytes.data(), wxConvISO8859_1, bytes.size()));
    return text;
}

const std::string& ConfigFile()
{
    static const std::string path = []
    {
        const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-config");
        return std::string(folder) + "/tarnix-clientrc";
    }();
    return path;
}

using FUZZ::Check;

// The image reads the file, takes changes in memory and writes back only those.
void ReadConfigFile(const std::string& bytes)
{
    FILE* out = std::fopen(ConfigFile().c_str(), "wb");
    if (!out)
        std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    const wxString file = wxString::FromUTF8(ConfigFile().c_str());
    bool written = false;
    {
        VRO::CJournalFileConfig config(file, wxCONFIG_USE_LOCAL_FILE);
        wxString group, value;
        long index = 0;
        for (bool more = config.GetFirstGroup(group, index); more;
             more = config.GetNextGroup(group, index))
            config.Read(L"/" + group + L"/Key", &value);
        config.Write(L"/Options/NoTimeout", L"1");
        config.DeleteEntry(L"/Options/Old");
        config.RenameGroup(L"Colours", L"Colours2");
        written = config.WriteBack();
    }
    // A file the image could not write back (one it cannot decode) stays as it was.
    if (!written)
        return;
    // What was written back reads again, in a text file: the toolkit's reader ends a line's
    // text at a zero character, so that the group a change lands in is not the one it names.
    // A file of 16- or 32-bit characters keeps the byte-order mark it was recognised by.
    const wxBOM mark = wxConvAuto::DetectBOM(bytes.data(), bytes.size());
    const wxString decoded(bytes.data(), wxConvAuto(), bytes.size());
    if (decoded.find(wxUniChar(0)) != wxString::npos)
        return;
    if (mark != wxBOM_None && mark != wxBOM_Unknown)
    {
        size_t length = 0;
        const char* const chars = wxConvAuto::GetBOMChars(mark, &length);
        FILE* in = std::fopen(ConfigFile().c_str(), "rb");
        Check(in != nullptr, "the file written back is gone");
        std::string start(length, '\0');
        const size_t got = std::fread(start.data(), 1, length, in);
        std::fclose(in);
        Check(got == length && start == std::string(chars, length),
              "the file written back lost its byte-order mark");
    }
    VRO::CJournalFileConfig again(file, wxCONFIG_USE_LOCAL_FILE);
    wxString value;
    Check(again.Read(L"/Options/NoTimeout", &value) && value == L"1",
          "the change written back did not read again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    wxLogNull quiet;
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const VCM::CString text = Text(bytes);
    switch (data[0] % 9)
    {
    case 0:
    {
        VRO::CColour colour, again;
        if (colour.Create(text))
            Check(again.Create(colour.ToString()) && again == colour,
                  "a colour read did not read back from its text");
        break;
    }
    case 1:
    {
        VRO::CColour colour, again;
        colour.CreateFromRGB(text);
        again.CreateFromRGB(colour.ToRGBString());
        Check(again == colour, "an rgb() colour did not read back from its text");
        break;
    }
    case 2:
    {
        VRO::CFont font;
        if (font.Create(text))
            (void)font.ToString();
        break;
    }
    case 3:
    {
        VRO::CFontsInfo info, again;
        if (info.Create(text))
            again.Create(info.ToString());
        break;
    }
    case 4:
    {
        const VRO::TMIMEAppFilter filter(text);
        (void)filter.GetString();
        (void)filter.IsMSWord();
        (void)filter.HasExtensions();
        break;
    }
    case 5:
    {
        const VRO::TMIMEApp app(text);
        (void)app.GetString();
        break;
    }
    case 6:
    {
        VCM::CArray<VCM::CFilePath> paths;
        VRO::COptionsConfig::GetFilePathsFromString(text, paths);
        (void)VRO::COptionsConfig::GetStringFromFilePaths(paths);
        break;
    }
    case 7:
    {
        VDB::TConnectParams params;
        VDB::CDatabaseFactory::ParseConnectionString(text.wc_str(), params);
        break;
    }
    default:
        ReadConfigFile(bytes);
        break;
    }
    return 0;
}
