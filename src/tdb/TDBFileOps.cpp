#include "tdb/TDBFileOps.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMOSError.h"

#include <wx/log.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TDB::FileOps
{

namespace
{

bool Native(const VCM::CString& path, std::string& out)
{
    return !path.empty() && VCM::ToFileSystemName(path, out);
}

bool Fail(VCM::CString* text, const VCM::CString& message)
{
    if (text)
        *text = message;
    return false;
}

VCM::CString Reason()
{
    return VCM::CFormattedOSError();
}

bool Rename(const VCM::CString& from, const VCM::CString& to, VCM::CString* text)
{
    std::string a, b;
    if (!Native(from, a) || !Native(to, b))
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), L"no file-system name"));
    if (::rename(a.c_str(), b.c_str()) != 0)
    {
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), reason.wc_str()));
    }
    return true;
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeletePath(const VCM::CString& path, VCM::CString* text)
{
    std::string p;
    if (!Native(path, p))
        return Fail(text, wxString::Format(L"Failed to delete file %s (%s)", path.wc_str(),
                                           L"no file-system name"));
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return true;
    if (S_ISDIR(st.st_mode))
    {
        if (::rmdir(p.c_str()) == 0 || VCM::DeleteFolder(path.wc_str(), true, false))
            return true;
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to delete folder (%s)", reason.wc_str()));
    }
    if (::unlink(p.c_str()) != 0 && errno != ENOENT)
    {
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to delete file %s (%s)", path.wc_str(),
                                           reason.wc_str()));
    }
    return true;
}

} // namespace

bool Exists(const VCM::CString& path)
{
    std::string p;
    struct stat st;
    return Native(path, p) && ::lstat(p.c_str(), &st) == 0;
}

bool SameName(const VCM::CString& a, const VCM::CString& b)
{
    return a.CmpNoCase(b) == 0;
}

bool CarryOut(TCommand command, const VCM::CString& first, const VCM::CString& second,
              VCM::CString* text)
{
    switch (command)
    {
    case cmdFileAdd:
        return true;
    case cmdFileEdit:
        // rename(2) replaces the target in one step: at every moment one of the two exists.
        return Rename(first, second, text);
    case cmdFileRename:
        if (first == second)
            return true;
        return Rename(first, second, text);
    case cmdFileDelete:
        return DeletePath(first, text);
    case cmdFileReadonly:
        if (VCM::MakeFileReadOnly(first.wc_str()))
            return true;
        return Fail(text, wxString::Format(L"Failed to make file %s readonly (%s)", first.wc_str(),
                                           Reason().wc_str()));
    case cmdFileWriteable:
        if (VCM::MakeFileWritable(first.wc_str()))
            return true;
        return Fail(text, wxString::Format(L"Failed to make file %s writeable (%s)", first.wc_str(),
                                           Reason().wc_str()));
    case cmdFolderAdd:
        if (VCM::EnsureDirectoryExists(first.wc_str(), false, 0775))
            return true;
        return Fail(text, wxString::Format(L"Failed to create folder %s (%s)", first.wc_str(),
                                           Reason().wc_str()));
    case cmdFolderDelete:
        // Folders that still hold files stay; that is the command's meaning, not a failure.
        if (!VCM::DeleteFolder(first.wc_str(), true, false))
            wxLogWarning(L"Failed to delete folder (%s)", first.wc_str());
        return true;
    default:
        return true;
    }
}

bool Undo(TCommand command, const VCM::CString& first, VCM::CString* text)
{
    switch (command)
    {
    case cmdFileAdd:
    case cmdFileEdit:
    {
        std::string p;
        if (!Native(first, p) || IsFolder(p))
            return true;
        VCM::MakeFileWritable(first.wc_str());
        return DeletePath(first, text);
    }
    case cmdFolderAdd:
    {
        std::string p;
        if (!Native(first, p) || ::rmdir(p.c_str()) == 0 || errno == ENOENT)
            return true;
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to delete folder %s (%s)", first.wc_str(),
                                           reason.wc_str()));
    }
    default:
        return true;
    }
}

} // namespace TARNIX::TDB::FileOps
