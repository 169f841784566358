// The file-type applications file as a user or another tool left it: its filters, the
// editor, diff and merge lists of each and the stored styles of the diff and merge viewers.
// Any file must read without a crash; an application read has a name; styles read whole
// write back as the texts they were read from would read again.
//
// Input: the file's bytes, as they are.
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROUserFiles.h"

#include <wx/log.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

// The user's folders, in a folder of the target's own, before anything reads them.
bool OwnHome()
{
    const std::string home = FUZZ::MakeTempFolder("fuzz-mime-apps");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    return FUZZ::StartToolkit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = OwnHome();
    if (!ready || size > 64 * 1024)
        return 0;
    wxLogNull quiet;
    static const std::string file = []
    {
        const std::string path =
            std::string(VRO::UserSettingsFile(VRO::kAppsFileName).utf8_str().data());
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            ::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
        return path;
    }();
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (!out)
            std::abort();
        if (size > 0)
            std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    VRO::CMIMEAppConfig config;
    std::vector<VRO::TMIMEAppFilter> filters;
    VRO::TMIMEAppFilter filter;
    for (bool more = config.GetFirstMIMEFilter(filter); more && filters.size() < 200;
         more = config.GetNextMIMEFilter(filter))
        filters.push_back(filter);
    for (const VRO::TMIMEAppFilter& f : filters)
    {
        VRO::TMIMEApp app;
        using TFirst = bool (VRO::CMIMEAppConfig::*)(const VRO::TMIMEAppFilter&, VRO::TMIMEApp&);
        for (TFirst first : {&VRO::CMIMEAppConfig::GetFirstMIMEEditorApp,
                             &VRO::CMIMEAppConfig::GetFirstMIMEDiffApp,
                             &VRO::CMIMEAppConfig::GetFirstMIMEMergeApp})
        {
            int count = 0;
            for (bool more = (config.*first)(f, app); more && count < 1000;
                 more = config.GetNextMIMEApp(app), ++count)
                FUZZ::Check(!app.m_strName.empty(), "an application read has no name");
        }
        VRO::TDiffFonts diff;
        if (config.GetMIMEDiffFonts(f, diff))
        {
            VRO::CFontsInfo again;
            FUZZ::Check(again.Create(diff.m_tMatching.ToString()),
                        "a style read does not read again from its text");
        }
        VRO::TMergeFonts merge;
        if (config.GetMIMEMergeFonts(f, merge))
        {
            VRO::CFontsInfo again;
            FUZZ::Check(again.Create(merge.m_tText.ToString()),
                        "a style read does not read again from its text");
        }
    }
    return 0;
}
