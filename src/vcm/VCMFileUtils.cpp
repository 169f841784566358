#include "vcm/VCMFileUtils.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMReport.h"

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/strconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VCM
{

namespace
{

bool ToFs(const wchar_t* path, std::string& out)
{
    return ToFileSystemName(path != nullptr ? wxString(path) : wxString(), out);
}

bool FromFs(const std::string& name, wxString& out)
{
    out = wxString(name.data(), *wxConvFileName, name.size());
    return !out.empty() || name.empty();
}

// Mode bits that may change through chmod.
constexpr mode_t kPermissionBits = 07777;

bool MakeWritableFs(const std::string& fs, const wchar_t* shown, bool* wasReadOnly)
{
    struct stat st;
    if (::stat(fs.c_str(), &st) != 0)
        return false;
    if (wasReadOnly != nullptr)
        *wasReadOnly = (st.st_mode & S_IWUSR) == 0;
    const mode_t mode = st.st_mode & kPermissionBits;
    if ((mode & (S_IWUSR | S_IWGRP)) == (S_IWUSR | S_IWGRP))
        return true;
    const int result = ::chmod(fs.c_str(), mode | S_IWUSR | S_IWGRP);
    if (result == 0)
        return true;
    VCM::ReportWarning(L"chmod('%s') failed (%d)", shown != nullptr ? shown : L"", result);
    return false;
}

struct TEntry
{
    std::string m_strName; // entry name inside its folder, never "." or ".."
    bool m_bFolder;        // a real folder (a link to a folder is not one)
    bool m_bLink;          // the entry itself is a symbolic link
};

bool ListFolder(const std::string& folder, std::vector<TEntry>& entries)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent* e = ::readdir(dir))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        const std::string full = folder + "/" + name;
        if (::lstat(full.c_str(), &st) != 0)
            continue; // gone meanwhile
        entries.push_back({name, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    ::closedir(dir);
    return true;
}

bool DeleteFolderFs(const std::string& fs, bool recursive, bool deleteFiles)
{
    struct stat st;
    if (::lstat(fs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    std::vector<TEntry> entries;
    if (!ListFolder(fs, entries))
        return false;
    std::vector<TEntry> files;
    std::vector<TEntry> folders;
    for (auto& e : entries)
        (e.m_bFolder ? folders : files).push_back(std::move(e));

    bool ok = true;
    // Entries that fail are retried after each later success, until a pass removes nothing.
    auto removeAll = [](std::vector<TEntry>& pending, auto&& removeOne)
    {
        while (!pending.empty())
        {
            std::vector<TEntry> failed;
            bool progress = false;
            for (auto& e : pending)
            {
                if (removeOne(e))
                    progress = true;
                else
                    failed.push_back(std::move(e));
            }
            pending.swap(failed);
            if (!progress)
                break;
        }
        return pending.empty();
    };

    if (!files.empty())
    {
        if (!deleteFiles)
            ok = false;
        else if (!removeAll(files,
                            [&fs](const TEntry& e)
                            {
                                const std::string full = fs + "/" + e.m_strName;
                                // A link goes as the link: its target's mode is never touched.
                                if (!e.m_bLink)
                                {
                                    wxString shown;
                                    FromFs(full, shown);
                                    if (!MakeWritableFs(full, shown.wc_str(), nullptr))
                                        return false;
                                }
                                return ::unlink(full.c_str()) == 0;
                            }))
            ok = false;
    }
    if (!folders.empty())
    {
        if (!recursive)
            ok = false;
        else if (!removeAll(
                     folders, [&](const TEntry& e)
                     { return DeleteFolderFs(fs + "/" + e.m_strName, recursive, deleteFiles); }))
            ok = false;
    }
    if (ok && ::rmdir(fs.c_str()) != 0)
        ok = false;
    return ok;
}

bool MkdirOne(const std::string& fs, int mode)
{
    // Something there already counts only when it is a folder (or leads to one).
    struct stat st;
    if (::stat(fs.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    return ::mkdir(fs.c_str(), static_cast<mode_t>(mode)) == 0;
}

// Stored form, folded when names differ only in case count as one, as the key of a path.
std::string PathKey(const CFilePath& path)
{
    if (FileSystemIgnoresCase())
    {
        wxString upper = path.GeneratePath();
        upper.MakeUpper();
        return std::string(upper.utf8_str());
    }
    return std::string(static_cast<const char*>(path.GetBuffer()), path.GetBufferLength());
}

struct TWalk
{
    CArray<CFilePath>& m_aFiles;                  // receives the files
    CArray<CFilePath>& m_aFolders;                // receives the folders that hold files
    std::unordered_set<std::string> m_setFiles;   // keys of every path in m_aFiles
    std::unordered_set<std::string> m_setFolders; // keys of every path in m_aFolders
    std::set<std::pair<dev_t, ino_t>> m_setSeen;  // folders entered so far
    bool m_bFound = false;                        // at least one file was met

    void AddFile(const std::string& full)
    {
        wxString text;
        if (!FromFs(full, text))
            return;
        CFilePath path;
        try
        {
            if (!path.Parse(text.wc_str(), static_cast<int>(text.length()), false))
                return;
        }
        catch (const EBaseException&)
        {
            return;
        }
        m_bFound = true;
        if (m_setFiles.insert(PathKey(path)).second)
            m_aFiles.Add(path);
        path.RemoveLastItem();
        if (m_setFolders.insert(PathKey(path)).second)
            m_aFolders.Add(path);
    }

    void Walk(const std::string& folder)
    {
        struct stat st;
        if (::stat(folder.c_str(), &st) != 0 || !m_setSeen.insert({st.st_dev, st.st_ino}).second)
            return;
        std::vector<TEntry> entries;
        if (!ListFolder(folder, entries))
            return;
        std::vector<std::string> subfolders;
        for (const TEntry& e : entries)
        {
            const std::string full = folder + "/" + e.m_strName;
            bool isFolder = e.m_bFolder;
            if (e.m_bLink)
            {
                struct stat target;
                isFolder = ::stat(full.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            }
            if (isFolder)
                subfolders.push_back(full);
            else
                AddFile(full);
        }
        for (const std::string& sub : subfolders)
            Walk(sub);
    }
};

bool MatchItem(const CString& pattern, const CString& item)
{
    return wxMatchWild(pattern, item, false);
}

} // namespace

int CreateExclusiveFsFile(const std::function<std::string(unsigned long attempt)>& candidate,
                          std::string& name, int mode, unsigned long maxAttempts)
{
    name.clear();
    for (unsigned long attempt = 0; attempt < maxAttempts; ++attempt)
    {
        name = candidate(attempt);
        if (name.empty())
            return -1;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(mode));
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool SameFileState(const struct ::stat& a, const struct ::stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int CreateUnnamedFsFile(const std::string& folder, int mode)
{
#ifdef O_TMPFILE
    if (folder.empty())
        return -1;
    return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool LinkExclusiveFsFile(int fd, const std::function<std::string(unsigned long attempt)>& candidate,
                         std::string& name, unsigned long maxAttempts)
{
    name.clear();
    // Through the descriptor's entry in /proc, which needs no privilege; AT_EMPTY_PATH where
    // /proc is missing.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned long attempt = 0; attempt < maxAttempts; ++attempt)
    {
        name = candidate(attempt);
        if (name.empty())
            return false;
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        int error = errno;
        if (error == ENOENT && ::access(self.c_str(), F_OK) != 0)
        {
            if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
                return true;
            error = errno;
        }
        if (error != EEXIST)
        {
            errno = error;
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

int CreateExclusiveFile(const std::function<CString(unsigned long attempt)>& candidate,
                        CString& name, int mode, unsigned long maxAttempts)
{
    name.clear();
    std::string fs;
    return CreateExclusiveFsFile(
        [&](unsigned long attempt)
        {
            name = candidate(attempt);
            std::string converted;
            if (name.empty() || !ToFileSystemName(name, converted))
                converted.clear();
            return converted;
        },
        fs, mode, maxAttempts);
}

bool ReserveExclusiveFile(const std::function<CString(unsigned long attempt)>& candidate,
                          CString& name, unsigned long maxAttempts)
{
    const int fd = CreateExclusiveFile(candidate, name, 0600, maxAttempts);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ToFileSystemName(const wxString& path, std::string& out)
{
    out.clear();
    if (path.empty())
        return true;
    // Every file-name encoding a locale can have here keeps ASCII as it is: a text of ASCII
    // other than NUL (nearly every path) is copied, not converted.
    // The copy is made while the text is looked at, in one pass without an early exit that
    // the compiler can run many characters at a time; a text found not to be such ASCII is
    // converted over it.
    const wchar_t* const text = path.wc_str();
    const size_t length = path.length();
    out.resize(length);
    char* const copy = &out[0];
    unsigned int outside = 0; // nonzero once a character is NUL or not ASCII
    for (size_t i = 0; i < length; ++i)
    {
        const auto c = static_cast<std::uint32_t>(text[i]);
        outside |= static_cast<unsigned int>(c - 1u >= 0x7Fu);
        copy[i] = static_cast<char>(c);
    }
    if (outside == 0)
        return true;
    const wxCharBuffer buffer = path.mb_str(*wxConvFileName);
    if (buffer.length() == 0)
    {
        out.clear();
        return false;
    }
    out.assign(buffer.data(), buffer.length());
    return out.find('\0') == std::string::npos;
}

bool EnsureDirectoryExists(const wchar_t* path, bool createParents, int mode)
{
    std::string fs;
    if (!createParents)
        return ToFs(path, fs) && !fs.empty() && MkdirOne(fs, mode);
    CFilePath parsed;
    try
    {
        wxString text = path != nullptr ? wxString(path) : wxString();
        if (!text.empty() && text[0] != L'/' && text[0] != L'\\')
            text = CFilePath::Join(wxGetCwd(), text); // relative: below the current folder
        if (!parsed.Parse(text.wc_str(), static_cast<int>(text.length()), false))
            return false;
        CString built;
        for (unsigned long i = 0; i < parsed.GetItemCount(); ++i)
        {
            built = CFilePath::Join(built, parsed.GetItemText(i));
            if (i == 0)
                continue; // the first level below the root is taken to exist
            if (!ToFs(built.wc_str(), fs) || !MkdirOne(fs, mode))
                return false;
        }
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return true;
}

bool MakeFileReadOnly(const wchar_t* path, bool* changed)
{
    std::string fs;
    struct stat st;
    if (!ToFs(path, fs) || fs.empty() || ::stat(fs.c_str(), &st) != 0)
        return false;
    const mode_t mode = st.st_mode & kPermissionBits;
    if ((mode & ~static_cast<mode_t>(0555)) == 0)
    {
        if (changed != nullptr)
            *changed = false;
        return true;
    }
    if (changed != nullptr)
        *changed = true;
    return ::chmod(fs.c_str(), mode & 0555) == 0;
}

bool MakeFileWritable(const wchar_t* path, bool* wasReadOnly)
{
    std::string fs;
    if (!ToFs(path, fs) || fs.empty())
        return false;
    return MakeWritableFs(fs, path, wasReadOnly);
}

unsigned int CreationMask()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status != nullptr)
    {
        char line[256];
        unsigned int value = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr)
            found = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        if (found)
            return value & 0777;
    }
    const mode_t current = ::umask(022);
    ::umask(current);
    return static_cast<unsigned int>(current);
}

unsigned int ReplacementFileMode(const wchar_t* target, TReplaceWrite write, unsigned int exec)
{
    std::string fs;
    struct stat st;
    mode_t mode = 0;
    if (target != nullptr && ToFs(target, fs) && !fs.empty() && ::lstat(fs.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode))
        mode = st.st_mode & kPermissionBits;
    else
    {
        // Read once.
        static const mode_t mask = static_cast<mode_t>(CreationMask());
        mode = 0666 & ~mask;
    }
    mode |= static_cast<mode_t>(exec) & 0111;
    if (write == ReplaceWritable)
        mode |= S_IWUSR;
    else if (write == ReplaceReadOnly)
        mode &= 0555;
    return static_cast<unsigned int>(mode);
}

bool SetReplacementFileMode(const wchar_t* copy, const wchar_t* target, TReplaceWrite write,
                            unsigned int exec)
{
    std::string fs;
    if (copy == nullptr || !ToFs(copy, fs) || fs.empty())
        return false;
    const mode_t mode = static_cast<mode_t>(ReplacementFileMode(target, write, exec));
    struct stat st;
    // A link is never followed: its target is not the copy.
    if (::lstat(fs.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & kPermissionBits) == mode)
        return true;
    if (::chmod(fs.c_str(), mode) == 0)
        return true;
    VCM::ReportWarning(L"chmod('%s') failed (%d)", copy, errno);
    return false;
}

bool DeleteFolder(const wchar_t* path, bool recursive, bool deleteFiles)
{
    std::string fs;
    if (!ToFs(path, fs))
        return false;
    if (fs.empty())
        return true;
    return DeleteFolderFs(fs, recursive, deleteFiles);
}

void DeleteEmptyParentFolders(CFilePath path)
{
    try
    {
        while (path.GetItemCount() > 0)
        {
            path.RemoveLastItem();
            const CString text = path.GeneratePath();
            std::string fs;
            struct stat st;
            if (text.empty() || !ToFs(text.wc_str(), fs) || ::lstat(fs.c_str(), &st) != 0)
                return;
            if (!S_ISDIR(st.st_mode) || !DeleteFolderFs(fs, false, false))
                return;
        }
    }
    catch (const EBaseException&)
    {
        // Empty parents are tidied at best: a path that cannot be converted keeps its folders.
    }
}

bool MoveFolder(const wchar_t*, const wchar_t*)
{
    return false;
}

bool CheckFileExists(const wchar_t* path, bool* readOnly)
{
    if (readOnly != nullptr)
        *readOnly = false;
    std::string fs;
    struct stat st;
    if (!ToFs(path, fs) || fs.empty() || ::stat(fs.c_str(), &st) != 0)
        return false;
    if (readOnly != nullptr)
        *readOnly = (st.st_mode & S_IWUSR) == 0;
    return true;
}

bool GetFilesForDir(const CString& folder, CArray<CFilePath>& files, CArray<CFilePath>& folders)
{
    std::string fs;
    if (!ToFs(folder.wc_str(), fs) || fs.empty())
        return false;
    TWalk walk{files, folders, {}, {}, {}};
    for (int i = 0; i < files.GetCount(); ++i)
        walk.m_setFiles.insert(PathKey(files[i]));
    for (int i = 0; i < folders.GetCount(); ++i)
        walk.m_setFolders.insert(PathKey(folders[i]));
    while (fs.size() > 1 && fs.back() == '/')
        fs.pop_back();
    walk.Walk(fs);
    return walk.m_bFound;
}

int64_t GetFileModificationTime(const CString& path)
{
    std::string fs;
    struct stat st;
    if (!ToFs(path.wc_str(), fs) || fs.empty() || ::stat(fs.c_str(), &st) != 0)
        return 0;
    return static_cast<int64_t>(st.st_mtime);
}

bool IsSymbolicLink(const CString& path)
{
    std::string fs;
    struct stat st;
    if (!ToFs(path.wc_str(), fs) || fs.empty() || ::lstat(fs.c_str(), &st) != 0)
        return false;
    return S_ISLNK(st.st_mode);
}

bool MatchWildFolder(const CFilePath& pattern, const CFilePath& path, uint64_t i, uint64_t j)
{
    try
    {
        const uint64_t patternCount = pattern.GetItemCount();
        const uint64_t pathCount = path.GetItemCount();
        while (true)
        {
            if (i >= patternCount)
                return j >= pathCount;
            if (j >= pathCount)
                return false;
            const CString item(pattern.GetItemText(i));
            if (item != L"**")
            {
                if (!MatchItem(item, CString(path.GetItemText(j))))
                    return false;
                ++i;
                ++j;
                continue;
            }
            for (uint64_t k = j; k < pathCount; ++k)
                if (MatchWildFolder(pattern, path, i + 1, k))
                    return true;
            return false;
        }
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool MatchWild(const CFilePath& pattern, const CFilePath& path, bool preparePattern)
{
    try
    {
        if (preparePattern)
            return MatchWildFolder(pattern.InitPatternForMatchWild(true), path, 0, 0);
        return MatchWildFolder(pattern, path, 0, 0);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool MatchWild(const wchar_t* pattern, const wchar_t* path)
{
    CFilePath p;
    CFilePath f;
    try
    {
        if (!p.Parse(pattern, -1, false) || !f.Parse(path, -1, false))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return MatchWild(p, f, true);
}

CString FilePathToName(const CString& path, unsigned flags)
{
    CString name(path);
    if (flags & FPN_SEPARATORS)
    {
        name.Replace(L"/", L"_");
        name.Replace(L"\\", L"_");
    }
    if (flags & FPN_COLON)
        name.Replace(L":", L"_");
    if (flags & FPN_SPACE)
        name.Replace(L" ", L"_");
    if (flags & FPN_DOT)
        name.Replace(L".", L"_");
    return name;
}

CFilePath GetShortFilePath(const CFilePath& path, unsigned maxLength)
{
    const unsigned long n = path.GetItemCount();
    if (n < 3)
        return CFilePath(path); // nothing between first and last to elide
    try
    {
        const CString first(path.GetItemText(0));
        const CString second(path.GetItemText(1));
        const CString last(path.GetItemText(n - 1));
        unsigned long length = first.length() + last.length() + 5 + second.length() + 1;
        CFilePath result;
        result.Add(first);
        if (length > maxLength)
        {
            result.AddItem(L"...");
            result.Add(last);
            return result;
        }
        unsigned long keptFrom = n - 1; // middle items keptFrom..n-2 are kept
        for (unsigned long k = n - 2; k >= 2; --k)
        {
            unsigned long itemLength = 0;
            path.GetItemText(k, &itemLength);
            if (length + itemLength + 1 > maxLength)
                break;
            length += itemLength + 1;
            keptFrom = k;
        }
        result.Add(second);
        if (keptFrom > 2)
            result.AddItem(L"...");
        for (unsigned long k = keptFrom; k + 1 < n; ++k)
            result.AddItem(path.GetItemText(k));
        result.Add(last);
        return result;
    }
    catch (const EBaseException&)
    {
        return CFilePath(path);
    }
}

CString GetShortPath(const CString& path, unsigned maxLength, wchar_t separator)
{
    if (path.length() <= maxLength)
        return path;
    try
    {
        CFilePath parsed;
        if (!parsed.Parse(path.wc_str(), path.GetLength(), false) || parsed.GetItemCount() <= 2)
            return path;
        return GetShortFilePath(parsed, maxLength).GeneratePath(separator, false);
    }
    catch (const EBaseException&)
    {
        return path;
    }
}

} // namespace TARNIX::VCM
