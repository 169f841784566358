#include "vcm/VCMResources.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VCM
{

CString CResourcePath::s_pszResourceZipPath;

namespace
{

const wchar_t kMarkerArchive[] = L"tarnix-en-classic.prz";
// The program's folder inside each base folder, and the old data folder below the home folder.
const wchar_t kUserFolder[] = L"tarnix";
const wchar_t kOldAppDataFolder[] = L".tarnix";

// A base folder: the variable when it holds an absolute path, else the default below home.
CString BaseFolder(const char* variable, const wchar_t* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return CString(wxString(value, *wxConvFileName));
    return CFilePath::Join(wxGetHomeDir(), fallback);
}

// Folder of the running program, from the kernel's record of its file (links resolved).
wxString ProgramFolder()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return wxString();
    wxString path(buffer, *wxConvFileName, static_cast<size_t>(n));
    const size_t slash = path.rfind(L'/');
    return slash == wxString::npos ? wxString() : path.substr(0, slash);
}

bool PathExists(const wxString& path)
{
    return !path.empty() && ::access(path.fn_str(), F_OK) == 0;
}

unsigned long TimeSeed()
{
    return static_cast<unsigned long>(std::time(nullptr)) % 0x8000;
}

CString TempFileCandidate(const CString& folder, const CString& extension, unsigned long n)
{
    CString name;
    if (extension.empty())
        name.Format(L"tnx-%lx.tmp", n);
    else
        name.Format(L"tnx-%lx.%s", n, extension);
    return CFilePath::Join(folder, name);
}

// Creates "tnx-<hex>.<ext>" in folder, counting up from the time past names in use; name
// receives the new file, or the first candidate when the folder can't take a file.
bool CreateTempFileIn(const CString& folder, const CString& extension, CString& name)
{
    const unsigned long seed = TimeSeed();
    if (ReserveExclusiveFile([&](unsigned long attempt)
                             { return TempFileCandidate(folder, extension, seed + attempt); },
                             name))
        return true;
    name = TempFileCandidate(folder, extension, seed);
    return false;
}

} // namespace

CString GetResourcesDir(void*)
{
    // The program lives in <prefix>/bin (or, in the build tree, one folder below the build
    // folder); its resources in <prefix>/share/tarnix.
    const wxString programFolder = ProgramFolder();
    const size_t slash = programFolder.rfind(L'/');
    if (slash != wxString::npos)
    {
        const wxString folder =
            CFilePath::Join(CFilePath::Join(programFolder.substr(0, slash), L"share"), L"tarnix");
        if (PathExists(CFilePath::Join(folder, kMarkerArchive)))
            return CString(folder);
    }
    // Otherwise the first folder of the search path that holds the archive. Only absolute
    // folders count: an empty or relative entry would take the resources from whatever folder
    // the program was started in.
    wxPathList folders;
    folders.AddEnvList(L"PATH");
    for (const wxString& folder : folders)
        if (folder.StartsWith(L"/") && PathExists(CFilePath::Join(folder, kMarkerArchive)))
            return CString(folder);
    return CString();
}

const wchar_t* GetGUIThemeString(TGUITheme theme)
{
    switch (theme)
    {
    case GUI_THEME_LIGHT:
        return L"light";
    case GUI_THEME_DARK:
        return L"dark";
    default:
        return L"classic";
    }
}

CString GetResourcePath(TGUITheme theme, void*, const CString&, bool asArchiveUrl)
{
    CString archive;
    archive.Format(L"tarnix-%s-%s.prz", L"en", GetGUIThemeString(theme));
    const CString path = CFilePath::Join(GetResourcesDir(), archive);
    if (!asArchiveUrl)
        return path;
    CString url(L"file:");
    url += path;
    url += L"#zip:";
    return url;
}

CString GetLanguage(const CString&)
{
    return CString(L"en");
}

bool AddCatalog(wxLocale* locale)
{
    if (!locale)
        return false;
    CString name;
    name.Format(L"tarnix-%s.mo", L"en");
    const CString folder = GetResourcesDir();
    if (!folder.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    return locale->AddCatalog(name);
}

CString GetUserConfigDir()
{
    return CFilePath::Join(BaseFolder("XDG_CONFIG_HOME", L".config"), kUserFolder);
}

bool GetAppDataDir(CString& folder)
{
    folder = CFilePath::Join(BaseFolder("XDG_DATA_HOME", L".local/share"), kUserFolder);
    return true;
}

CString GetOldAppDataDir()
{
    return CFilePath::Join(wxGetHomeDir(), kOldAppDataFolder);
}

CResourcePath::CResourcePath(const wchar_t* name)
{
    Format(L"%s%s.xrc", s_pszResourceZipPath, name ? name : L"");
}

void CResourcePath::SetZipPath(const wchar_t* url)
{
    s_pszResourceZipPath = url ? url : L"";
}

CTempFilePath::CTempFilePath()
{
    // "tarnix" and twelve random hexadecimal digits in the system's temporary folder.
    const CString folder(wxFileName::GetTempDir());
    CString name;
    try
    {
        if (ReserveExclusiveFile(
                [&](unsigned long)
                {
                    unsigned char random[6];
                    GenerateRandomBytes(random, sizeof random);
                    CString item;
                    item.Format(L"tarnix%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2],
                                random[3], random[4], random[5]);
                    return CFilePath::Join(folder, item);
                },
                name, 64))
            CString::operator=(name);
    }
    catch (const EBaseException&)
    {
        // No random bytes, no name of our own: the path stays empty.
    }
}

CTempFilePath::CTempFilePath(const CString& folder, const CString& extension)
{
    CString name;
    CreateTempFileIn(folder, extension, name);
    CString::operator=(name);
}

CString CTempFilePath::GenerateTempFileName(const CString& folder, const CString& extension)
{
    CString name;
    CreateTempFileIn(folder, extension, name);
    return name;
}

CString CTempFilePath::GetFileName() const
{
    try
    {
        CFilePath path;
        if (path.Parse(*this) && path.GetItemCount() > 0)
            return CString(path.GetLastItemText());
    }
    catch (...)
    {
        // A text without a UTF-8 form has no item we could return.
    }
    return CString();
}

CTempDir::CTempDir(const CString& parent, const CString& name)
{
    GenerateTempDir(parent, name);
}

void CTempDir::GenerateTempDir(const CString& parent, const CString& name)
{
    CString candidate;
    candidate = CFilePath::Join(parent, name);
    struct stat st;
    if (::lstat(candidate.fn_str(), &st) != 0)
    {
        CString::operator=(candidate);
        return;
    }
    for (unsigned long n = TimeSeed();; ++n)
    {
        CString item;
        item.Format(L"%s-%lx", name, n);
        candidate = CFilePath::Join(parent, item);
        if (::lstat(candidate.fn_str(), &st) != 0)
        {
            CString::operator=(candidate);
            return;
        }
    }
}

bool CTempDir::Exists() const
{
    return PathExists(*this);
}

bool CTempDir::EnsureExists(bool createParents, int mode)
{
    if (empty())
        return false;
    if (createParents)
    {
        const size_t slash = rfind(L'/');
        if (slash != npos && slash > 0 &&
            !EnsureDirectoryExists(substr(0, slash).wc_str(), true, mode))
            return false;
    }
    const wxScopedCharBuffer path = fn_str();
    if (::mkdir(path.data(), static_cast<mode_t>(mode)) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    return ::lstat(path.data(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool CTempDir::RemoveDir() const
{
    return DeleteFolder(wc_str(), true, true);
}

CFilePath CTempDir::GetFilePath() const
{
    CFilePath path;
    try
    {
        path.Parse(*this);
    }
    catch (...)
    {
        path.Empty();
    }
    return path;
}

} // namespace TARNIX::VCM
