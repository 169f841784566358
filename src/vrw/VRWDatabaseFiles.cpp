#include "vrw/VRWDatabaseFiles.h"

#include "tdb/TDBFileOps.h"
#include "vcm/VCMFileUtils.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::VRW
{

using VCM::CString;

namespace
{

// Every file either engine keeps for a database path.
const wchar_t* const kAllSuffixes[] = {
    L".db",      L".db-wal",      L".db-shm",      L".db-journal",      L".db-old",
    L"_blob.db", L"_blob.db-wal", L"_blob.db-shm", L"_blob.db-journal", L".tdf",
    L".tbf",     L".tlf",         L".tpf",
};
// What a closed SQLite database may still hold outside its main file: a log its close could
// not check in. The native engine checkpoints its log at close, so its logs hold nothing the
// data file lacks and go with the swap.
const wchar_t* const kLogSuffixes[] = {L".db-wal", L"_blob.db-wal"};
// The files the new set brings, companion first, main file last.
const wchar_t* const kSQLiteSet[] = {L"_blob.db", L".db"};
const wchar_t* const kNativeSet[] = {L".tbf", L".tdf"};

std::atomic<TSwitchPointHook> s_pSwitchPointHook{nullptr};

CString Suffixed(const CString& base, const wchar_t* suffix)
{
    CString text;
    text.Format(L"%s%s", base, suffix);
    return text;
}

bool Native(const CString& path, std::string& out)
{
    return !path.empty() && VCM::ToFileSystemName(path, out);
}

// lstat: a link counts as what it is.
bool Stat(const CString& path, struct stat& st)
{
    std::string native;
    return Native(path, native) && ::lstat(native.c_str(), &st) == 0;
}

bool Exists(const CString& path)
{
    struct stat st;
    return Stat(path, st);
}

// True when the file is gone (or never was).
bool Remove(const CString& path)
{
    std::string native;
    if (!Native(path, native))
        return false;
    return ::unlink(native.c_str()) == 0 || errno == ENOENT;
}

bool InSet(const wchar_t* suffix, const wchar_t* const (&set)[2])
{
    return std::wcscmp(suffix, set[0]) == 0 || std::wcscmp(suffix, set[1]) == 0;
}

void SyncFolderOf(const CString& path)
{
    std::string native;
    if (!Native(path, native))
        return;
    const std::string::size_type slash = native.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

CString RebasePath(const CString& databasePath)
{
    return Suffixed(databasePath, L"_rb");
}

int DatabaseEngineAt(const CString& databasePath)
{
    if (Exists(Suffixed(databasePath, L".db")))
        return 1;
    if (Exists(Suffixed(databasePath, L".tdf")))
        return 2;
    return 0;
}

bool RemoveDatabaseFiles(const CString& databasePath)
{
    bool removed = true;
    for (const wchar_t* suffix : kAllSuffixes)
        removed = Remove(Suffixed(databasePath, suffix)) && removed;
    return removed;
}

bool DatabaseLogsEmpty(const CString& databasePath)
{
    for (const wchar_t* suffix : kLogSuffixes)
    {
        struct stat st;
        if (Stat(Suffixed(databasePath, suffix), st) && st.st_size > 0)
            return false;
    }
    return true;
}

bool SwapDatabaseFiles(const CString& databasePath, bool native, CString& reason)
{
    const CString rebase = RebasePath(databasePath);
    const wchar_t* const(&set)[2] = native ? kNativeSet : kSQLiteSet;
    for (const wchar_t* suffix : kAllSuffixes)
        if (!InSet(suffix, set) && !Remove(Suffixed(databasePath, suffix)))
        {
            const int error = errno;
            reason.Format(L"'%s' could not be removed: %s", Suffixed(databasePath, suffix),
                          CString(std::strerror(error), wxConvUTF8));
            return false;
        }
    SyncFolderOf(databasePath);
    // What the renames replace is freed after the swap, by the process's shared workers.
    TDB::FileOps::CReleasedFiles& replaced = TDB::FileOps::CReleasedFiles::Shared();
    for (const wchar_t* suffix : set)
    {
        const CString from = Suffixed(rebase, suffix);
        if (Exists(from))
        {
            std::string a;
            std::string b;
            const CString to = Suffixed(databasePath, suffix);
            int error = EINVAL;
            if (Native(from, a) && Native(to, b))
            {
                const int held = TDB::FileOps::CReleasedFiles::Hold(b);
                error = ::rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
                replaced.Release(held);
            }
            if (error != 0)
            {
                reason.Format(L"'%s' could not be renamed to '%s': %s", from, to,
                              CString(std::strerror(error), wxConvUTF8));
                return false;
            }
            SyncFolderOf(databasePath);
        }
        SwitchPoint(suffix == set[0] ? "renamed-companion" : "renamed-main");
    }
    RemoveDatabaseFiles(rebase);
    SyncFolderOf(databasePath);
    return true;
}

void SetSwitchPointHook(TSwitchPointHook hook)
{
    s_pSwitchPointHook.store(hook);
}

void SwitchPoint(const char* point)
{
    if (const TSwitchPointHook hook = s_pSwitchPointHook.load())
        hook(point);
}

} // namespace TARNIX::VRW
