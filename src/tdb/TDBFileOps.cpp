#include "tdb/TDBFileOps.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMOSError.h"

#include <wx/log.h>

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TDB::FileOps
{

namespace
{

enum TKind
{
    KindMissing, // nothing at the path
    KindFile,    // a file or a link (links are acted on as links)
    KindFolder   // a real folder
};

TKind KindOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return KindMissing;
    return S_ISDIR(st.st_mode) ? KindFolder : KindFile;
}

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

// True when a file or a link lies anywhere below the folder (links are not followed).
bool HoldsFile(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (!found)
    {
        struct dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string full = folder + "/" + entry->d_name;
        switch (KindOf(full))
        {
        case KindFile:
            found = true;
            break;
        case KindFolder:
            found = HoldsFile(full);
            break;
        case KindMissing:
            break;
        }
    }
    ::closedir(dir);
    return found;
}

bool Rename(const VCM::CString& from, const VCM::CString& to, VCM::CString* text)
{
    std::string a, b;
    if (!Native(from, a) || !Native(to, b))
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), L"no file-system name"));
    if (KindOf(a) == KindMissing)
    {
        // Rule 3: done by an earlier run of the same journal.
        if (KindOf(b) != KindMissing)
            return true;
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), L"the file does not exist"));
    }
    // rename(2) replaces the target in one step: at every moment one of the two exists.
    if (::rename(a.c_str(), b.c_str()) != 0)
    {
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), reason.wc_str()));
    }
    return true;
}

// Rule 2: subfolders without files go, deepest first, then the folder when it is empty.
bool DeleteFolder(const VCM::CString& path, const std::string& native, VCM::CString* text)
{
    if (KindOf(native) != KindFolder)
        return true; // gone, or a file there now: no folder to delete
    if (::rmdir(native.c_str()) == 0 || VCM::DeleteFolder(path.wc_str(), true, false))
        return true;
    VCM::CString reason = Reason();
    if (KindOf(native) != KindFolder)
        return true;
    if (HoldsFile(native))
    {
        // Files nobody asked to delete keep their folder.
        wxLogWarning(L"Failed to delete folder (%s)", reason.wc_str());
        return true;
    }
    return Fail(
        text, wxString::Format(L"Failed to delete folder %s (%s)", path.wc_str(), reason.wc_str()));
}

bool DeletePath(const VCM::CString& path, VCM::CString* text)
{
    std::string p;
    if (!Native(path, p))
        return Fail(text, wxString::Format(L"Failed to delete file %s (%s)", path.wc_str(),
                                           L"no file-system name"));
    switch (KindOf(p))
    {
    case KindMissing:
        return true;
    case KindFolder:
        return DeleteFolder(path, p, text);
    case KindFile:
        // Unlinking needs no write permission on the file, and a link is removed as the link:
        // its target's mode is never touched.
        if (::unlink(p.c_str()) != 0 && errno != ENOENT)
        {
            VCM::CString reason = Reason();
            return Fail(text, wxString::Format(L"Failed to delete file %s (%s)", path.wc_str(),
                                               reason.wc_str()));
        }
        return true;
    }
    return true;
}

bool Refused(const VCM::CString& path, VCM::CString* text)
{
    return Fail(text,
                wxString::Format(L"File operation outside the database folder: %s", path.wc_str()));
}

bool TakesSecondPath(TCommand command)
{
    return command == cmdFileEdit || command == cmdFileRename;
}

} // namespace

bool Exists(const VCM::CString& path)
{
    std::string p;
    return Native(path, p) && KindOf(p) != KindMissing;
}

bool SameName(const VCM::CString& a, const VCM::CString& b)
{
    return a.CmpNoCase(b) == 0;
}

bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite)
{
    if (root.GetItemCount() == 0)
        return !path.empty();
    try
    {
        VCM::CFilePath parsed;
        if (!parsed.Parse(path))
            return false;
        VCM::CFilePath rest;
        if (!parsed.IsSupersetOf(root, &rest, false) || rest.GetItemCount() == 0)
            return false;
        VCM::CFilePath placed;
        if (!placed.AssignUnderRoot(root, rest))
            return false;
        return !forWrite || placed.IsWriteSafeUnder(root);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool IsFileCommand(TCommand command)
{
    return (command >= cmdFileAdd && command <= cmdFileWriteable) || command == cmdFolderAdd ||
           command == cmdFolderDelete;
}

bool CarryOut(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
              const VCM::CString& second, VCM::CString* text)
{
    if (!IsFileCommand(command))
        return true;
    if (!IsPathAllowed(root, first, true))
        return Refused(first, text);
    if (TakesSecondPath(command) && !IsPathAllowed(root, second, true))
        return Refused(second, text);
    switch (command)
    {
    case cmdFileAdd:
        return true;
    case cmdFileEdit:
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
    {
        std::string p;
        if (Native(first, p) && KindOf(p) == KindFolder)
            return true;
        if (VCM::EnsureDirectoryExists(first.wc_str(), true, 0775))
            return true;
        return Fail(text, wxString::Format(L"Failed to create folder %s (%s)", first.wc_str(),
                                           Reason().wc_str()));
    }
    case cmdFolderDelete:
    {
        std::string p;
        if (!Native(first, p))
            return Fail(text, wxString::Format(L"Failed to delete folder %s (%s)", first.wc_str(),
                                               L"no file-system name"));
        return DeleteFolder(first, p, text);
    }
    default:
        return true;
    }
}

bool Undo(const VCM::CFilePath& root, TCommand command, const VCM::CString& first,
          VCM::CString* text)
{
    if (command != cmdFileAdd && command != cmdFileEdit && command != cmdFolderAdd)
        return true;
    if (!IsPathAllowed(root, first, true))
        return Refused(first, text);
    std::string p;
    if (!Native(first, p))
        return true; // nothing of ours can be there
    if (command == cmdFolderAdd)
    {
        if (KindOf(p) != KindFolder || ::rmdir(p.c_str()) == 0 || errno == ENOENT)
            return true;
        VCM::CString reason = Reason();
        return Fail(text, wxString::Format(L"Failed to delete folder %s (%s)", first.wc_str(),
                                           reason.wc_str()));
    }
    // The added file or the edit's copy; a folder in its place is not ours.
    if (KindOf(p) != KindFile)
        return true;
    return DeletePath(first, text);
}

} // namespace TARNIX::TDB::FileOps
