#include "vcm/VCMResources.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMFileUtils.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <cerrno>
#include <climits>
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
        name.Format(L"%s%ctnx-%lx.tmp", folder, L'/', n);
    else
        name.Format(L"%s%ctnx-%lx.%s", folder, L'/', n, extension);
    return name;
}

} // namespace

CString GetResourcesDir(void*)
{
    // The program lives in <prefix>/bin (or, in the build tree, one folder below the build
    // folder); its resources in <prefix>/share/tarnix.
    const wxString programFolder = ProgramFolder();
    const size_t slash = programFolder.rfind(L'/');
    if (slash == wxString::npos)
        return CString();
    const wxString folder = programFolder.substr(0, slash) + L"/share/tarnix";
    if (PathExists(folder + L"/" + kMarkerArchive))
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
    CString path;
    if (asArchiveUrl)
        path.Format(L"file:%s%ctarnix-%s-%s.prz#zip:", GetResourcesDir(), L'/', L"en",
                    GetGUIThemeString(theme));
    else
        path.Format(L"%s%ctarnix-%s-%s.prz", GetResourcesDir(), L'/', L"en",
                    GetGUIThemeString(theme));
    return path;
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

bool GetAppDataDir(CString& folder)
{
    folder.Format(L"%s%c%s", wxGetHomeDir(), L'/', L".tarnix");
    return true;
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
    // The toolkit creates the file under a unique name of its own choosing (mkstemp), so
    // nobody else can have it open.
    wxFileName name;
    name.AssignTempFileName(L"tarnix");
    if (name.IsOk())
        CString::operator=(name.GetFullPath());
}

CTempFilePath::CTempFilePath(const CString& folder, const CString& extension)
{
    unsigned long n = TimeSeed();
    for (;;)
    {
        const CString candidate = TempFileCandidate(folder, extension, n);
        CString::operator=(candidate);
        const int fd =
            ::open(candidate.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close(fd);
            return;
        }
        if (errno != EEXIST)
            return; // the folder can't take a file: keep the name, as the caller expects
        ++n;
    }
}

CString CTempFilePath::GenerateTempFileName(const CString& folder, const CString& extension)
{
    unsigned long n = TimeSeed();
    for (;;)
    {
        const CString candidate = TempFileCandidate(folder, extension, n);
        struct stat st;
        if (::lstat(candidate.fn_str(), &st) != 0)
            return candidate;
        ++n;
    }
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
    candidate.Format(L"%s%c%s", parent, L'/', name);
    struct stat st;
    if (::lstat(candidate.fn_str(), &st) != 0)
    {
        CString::operator=(candidate);
        return;
    }
    for (unsigned long n = TimeSeed();; ++n)
    {
        candidate.Format(L"%s%c%s-%lx", parent, L'/', name, n);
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
