#include "vro/VROUserFiles.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMResources.h"
#include "vro/VROJournalConfig.h"

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace TARNIX::VRO
{

using VCM::CFilePath;
using VCM::CString;

const wchar_t* const kOptionsFileName = L"tarnix-clientrc";
const wchar_t* const kStateFileName = L"tarnixrc";
const wchar_t* const kAppsFileName = L"TARNIX Client";

namespace
{

bool Exists(const CString& path)
{
    struct stat st;
    return ::lstat(path.fn_str(), &st) == 0;
}

// Renames old to fresh when old exists and fresh does not; true when it moved. A move across
// file systems is not attempted: the old item then stays in use where it is.
bool MoveIfFree(const CString& old, const CString& fresh)
{
    if (!Exists(old) || Exists(fresh))
        return false;
    if (::rename(old.fn_str(), fresh.fn_str()) == 0)
        return true;
    wxLogWarning(L"Could not move '%s' to '%s' (error %d).", old.wc_str(), fresh.wc_str(), errno);
    return false;
}

// The stored database folder follows a moved data folder when it named the old one.
void FollowDataFolder(const CString& optionsFile, const CString& old, const CString& fresh)
{
    if (!Exists(optionsFile))
        return;
    CJournalFileConfig config(optionsFile, wxCONFIG_USE_LOCAL_FILE);
    wxString stored;
    if (!config.Read(L"/Options/BaseDatabaseDir", &stored))
        return;
    while (stored.length() > 1 && stored.EndsWith(L"/"))
        stored.RemoveLast();
    if (stored != static_cast<const wxString&>(old))
        return;
    config.Write(L"/Options/BaseDatabaseDir", static_cast<const wxString&>(fresh));
    config.WriteBack();
}

std::string EnvText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) + '\1' : std::string();
}

} // namespace

int MoveOldUserFiles()
{
    const CString home = wxGetHomeDir();
    const CString folder = VCM::GetUserConfigDir();
    VCM::EnsureDirectoryExists(folder.wc_str(), true, 0700);
    int moved = 0;
    const struct
    {
        const wchar_t* old;
        const wchar_t* fresh;
    } files[] = {
        {L"tarnix-clientrc", kOptionsFileName},
        {L".tarnixrc", kStateFileName},
        {L".TARNIX Client", kAppsFileName},
    };
    for (const auto& file : files)
        moved += MoveIfFree(CFilePath::Join(home, file.old), CFilePath::Join(folder, file.fresh));

    const CString oldData = VCM::GetOldAppDataDir();
    CString data;
    VCM::GetAppDataDir(data);
    if (Exists(oldData) && !Exists(data))
    {
        wxFileName parent = wxFileName::DirName(data);
        parent.RemoveLastDir();
        VCM::EnsureDirectoryExists(parent.GetFullPath().wc_str(), true, 0700);
        if (MoveIfFree(oldData, data))
        {
            ++moved;
            FollowDataFolder(CFilePath::Join(folder, kOptionsFileName), oldData, data);
        }
    }
    return moved;
}

CString UserSettingsFile(const wchar_t* name)
{
    // The move runs once per home and base folders: a process sees one of each, tests several.
    static std::mutex s_oLock;
    static std::string s_strDone;
    const std::string key =
        EnvText("HOME") + '\2' + EnvText("XDG_CONFIG_HOME") + '\2' + EnvText("XDG_DATA_HOME");
    {
        std::lock_guard<std::mutex> hold(s_oLock);
        if (s_strDone != key)
        {
            MoveOldUserFiles();
            s_strDone = key;
        }
    }
    return CFilePath::Join(VCM::GetUserConfigDir(), name ? name : L"");
}

} // namespace TARNIX::VRO
