#include "tdb/TDBFileOps.h"

#include "tdb/TDBFile.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMOSError.h"
#include "vcm/VCMParallel.h"
#include "vcm/VCMReport.h"

#include <wx/log.h>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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

// What a step's path check saw at the last item of a path, right before the step.
struct TSeen
{
    bool m_bKnown = false;  // the check looked at that name itself
    bool m_bExists = false; // and something (a file, a folder, a link) was there
};

// The native name of path in native, and what the check that ran last in checked saw there.
TSeen SeenBy(const VCM::CCheckedFolders& checked, const VCM::CString& path, std::string& native)
{
    TSeen seen;
    unsigned int mode = 0;
    if (Native(path, native))
        seen.m_bKnown = checked.LastItem(native, seen.m_bExists, mode);
    else
        native.clear();
    return seen;
}

// Rule 3 for a rename whose old name is gone.
bool RenameOfNothing(const VCM::CString& from, const VCM::CString& to, const std::string& b,
                     VCM::CString* text)
{
    if (KindOf(b) != KindMissing)
        return true; // done by an earlier run of the same journal
    return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                       to.wc_str(), L"the file does not exist"));
}

// a, b: the native names of from and to (empty: none); seenFrom, seenTo: what the step's
// checks saw there, which stands in for a look of the rename's own.
bool Rename(const VCM::CString& from, const VCM::CString& to, const std::string& a,
            const std::string& b, const TSeen& seenFrom, const TSeen& seenTo, VCM::CString* text,
            CReleasedFiles* released)
{
    if (a.empty() || b.empty())
        return Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(),
                                           to.wc_str(), L"no file-system name"));
    if (!(seenFrom.m_bKnown ? seenFrom.m_bExists : KindOf(a) != KindMissing))
        return RenameOfNothing(from, to, b, text);
    // Nothing to hold where the check has just found no file to replace.
    const int replaced =
        released && !(seenTo.m_bKnown && !seenTo.m_bExists) ? CReleasedFiles::Hold(b) : -1;
    // rename(2) replaces the target in one step: at every moment one of the two exists.
    bool done = ::rename(a.c_str(), b.c_str()) == 0;
    if (!done && errno == ENOENT && seenFrom.m_bKnown)
    {
        const int error = errno;
        if (KindOf(a) == KindMissing)
        {
            // The old name went after the check saw it: the step finds it gone.
            if (released)
                released->Release(replaced);
            return RenameOfNothing(from, to, b, text);
        }
        errno = error; // the rename's reason
    }
    if (!done)
        Fail(text, wxString::Format(L"Failed to rename %s to %s (%s)", from.wc_str(), to.wc_str(),
                                    Reason().wc_str()));
    if (released)
        released->Release(replaced);
    return done;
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
        VCM::ReportWarning(L"Failed to delete folder (%s)", reason.wc_str());
        return true;
    }
    return Fail(
        text, wxString::Format(L"Failed to delete folder %s (%s)", path.wc_str(), reason.wc_str()));
}

bool DeletePath(const VCM::CString& path, VCM::CString* text, CReleasedFiles* released)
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
    {
        // Unlinking needs no write permission on the file, and a link is removed as the link:
        // its target's mode is never touched.
        const int removed = released ? CReleasedFiles::Hold(p) : -1;
        bool done = ::unlink(p.c_str()) == 0 || errno == ENOENT;
        if (!done)
            Fail(text, wxString::Format(L"Failed to delete file %s (%s)", path.wc_str(),
                                        Reason().wc_str()));
        if (released)
            released->Release(removed);
        return done;
    }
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

bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite,
                   bool followLast)
{
    return IsPathAllowed(root, path, forWrite, followLast, nullptr);
}

bool IsPathAllowed(const VCM::CFilePath& root, const VCM::CString& path, bool forWrite,
                   bool followLast, VCM::CCheckedFolders* folders)
{
    if (root.GetItemCount() == 0)
        return !path.empty();
    VCM::CFilePath parsed;
    try
    {
        if (!parsed.Parse(path))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return IsParsedPathAllowed(root, path, parsed, forWrite, followLast, folders);
}

bool IsParsedPathAllowed(const VCM::CFilePath& root, const VCM::CString& path,
                         const VCM::CFilePath& parsed, bool forWrite, bool followLast,
                         VCM::CCheckedFolders* folders)
{
    if (root.GetItemCount() == 0)
        return !path.empty();
    try
    {
        // Below the root, with items that a path from outside may have there; the write
        // check makes sure of that itself before it looks at the disk.
        return forWrite ? parsed.IsWriteSafeUnder(root, followLast, folders)
                        : parsed.IsPlacedUnder(root);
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

namespace
{

// The text of a path as its check sees it: parsed and written again, so that a separator at
// its end ("link/") cannot make the system follow a link at the name the check takes as the
// name itself. False for a path that does not parse; the text as it is without a root.
bool AsChecked(const VCM::CFilePath& root, const VCM::CString& path, VCM::CString& checked)
{
    if (root.GetItemCount() == 0)
    {
        checked = path;
        return true;
    }
    VCM::CFilePath parsed;
    try
    {
        if (!parsed.Parse(path))
            return false;
    }
    catch (const EBaseException&)
    {
        return false;
    }
    checked = parsed.GeneratePath();
    return true;
}

} // namespace

bool CarryOut(const VCM::CFilePath& root, TCommand command, const VCM::CString& given,
              const VCM::CString& givenSecond, VCM::CString* text, CReleasedFiles* released,
              VCM::CCheckedFolders* folders)
{
    if (!IsFileCommand(command))
        return true;
    VCM::CString first, second = givenSecond;
    if (!AsChecked(root, given, first))
        return Refused(given, text);
    if (TakesSecondPath(command) && !AsChecked(root, givenSecond, second))
        return Refused(givenSecond, text);
    // A rename or a delete acts on the name itself: a link there is moved, replaced or removed
    // as the link, so only the folders on its way must stay inside the root. A mode change
    // goes through a link and a folder step may create or empty what a link names.
    const bool followLast = !(TakesSecondPath(command) || command == cmdFileDelete);
    // The two paths of a step mostly share their folders: each is looked at once, and only
    // for this step.
    VCM::CCheckedFolders own;
    VCM::CCheckedFolders& checked = folders ? *folders : own;
    const VCM::CCheckedFolders::CStep step(checked);
    if (!IsPathAllowed(root, first, true, followLast, &checked))
        return Refused(first, text);
    // What each check saw at its path's own name serves the rename, which looks there again
    // only where a check did not.
    TSeen seenFirst, seenSecond;
    std::string nativeFirst, nativeSecond;
    if (TakesSecondPath(command))
    {
        seenFirst = SeenBy(checked, first, nativeFirst);
        if (!IsPathAllowed(root, second, true, followLast, &checked))
            return Refused(second, text);
        seenSecond = SeenBy(checked, second, nativeSecond);
    }
    switch (command)
    {
    case cmdFileAdd:
        return true;
    case cmdFileEdit:
        return Rename(first, second, nativeFirst, nativeSecond, seenFirst, seenSecond, text,
                      released);
    case cmdFileRename:
        if (first == second)
            return true;
        return Rename(first, second, nativeFirst, nativeSecond, seenFirst, seenSecond, text,
                      released);
    case cmdFileDelete:
        return DeletePath(first, text, released);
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
    return DeletePath(first, text, nullptr);
}

// Worker threads running jobs from a bounded queue, in no fixed order; started on the first
// job, stopped by Drain. Waking a sleeping thread costs its poster a system call, so a job is
// left to the workers already running one while there are at least as many of them as jobs
// waiting: each takes the next job as it finishes its own. Drain wakes them all.
class CFileWorkers
{
public:
    CFileWorkers(size_t workers, size_t maxWaiting) : m_nWorkers(workers), m_nMaxWaiting(maxWaiting)
    {
    }
    ~CFileWorkers() { Drain(); }

    // Runs job on a worker, waiting while the queue is full; runs it on the caller's thread
    // when no worker can be started.
    void Post(std::function<void()> job)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_aWorkers.empty())
                try
                {
                    m_bDraining = false;
                    while (m_aWorkers.size() < m_nWorkers)
                        m_aWorkers.emplace_back([this] { Work(); });
                }
                catch (const std::system_error&)
                {
                    // Fewer workers, or none: the ones that started do the work.
                }
            if (!m_aWorkers.empty())
            {
                m_oRoom.wait(lock, [this] { return m_aJobs.size() < m_nMaxWaiting; });
                m_aJobs.push_back(std::move(job));
                const bool wake = m_aJobs.size() > m_nBusy;
                lock.unlock();
                if (wake)
                    m_oJobs.notify_one();
                return;
            }
        }
        job();
    }

    // Returns once every job posted has run; the workers stop.
    void Drain()
    {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bDraining = true;
            workers.swap(m_aWorkers);
        }
        m_oJobs.notify_all();
        for (std::thread& worker : workers)
            worker.join();
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_oJobs.wait(lock, [this] { return !m_aJobs.empty() || m_bDraining; });
            if (m_aJobs.empty())
                return;
            std::function<void()> job = std::move(m_aJobs.front());
            m_aJobs.pop_front();
            ++m_nBusy;
            lock.unlock();
            m_oRoom.notify_one();
            job();
            lock.lock();
            --m_nBusy; // and it looks at the queue before it sleeps
        }
    }

    const size_t m_nWorkers;                   // threads started on the first job
    const size_t m_nMaxWaiting;                // jobs queued at most; Post waits beyond
    std::mutex m_mutex;                        // guards the members below
    std::condition_variable m_oJobs;           // a job came, or Drain began: for the workers
    std::condition_variable m_oRoom;           // a job was taken: for a Post that waits
    std::deque<std::function<void()>> m_aJobs; // posted, not yet taken by a worker
    size_t m_nBusy = 0;                        // workers running a job
    bool m_bDraining = false;                  // workers leave once the queue is empty
    std::vector<std::thread> m_aWorkers;       // empty until the first job and after Drain
};

CReleasedFiles::CReleasedFiles(size_t held)
    : m_pWorkers(std::make_unique<CFileWorkers>(kWorkers, held - kWorkers))
{
}

CReleasedFiles::~CReleasedFiles() = default;

int CReleasedFiles::Hold(const std::string& native)
{
#if defined(O_PATH)
    return ::open(native.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
#else
    (void)native;
    return -1;
#endif
}

void CReleasedFiles::Release(int reference)
{
    if (reference < 0)
        return;
    const int error = errno; // the step's reason stays readable for its caller
    m_pWorkers->Post([reference] { ::close(reference); });
    errno = error;
}

void CReleasedFiles::Finish()
{
    m_pWorkers->Drain();
}

namespace
{
// The shared object of one process; the one a parent left in a child stays reachable behind
// it, unused.
struct TSharedReleases
{
    CReleasedFiles* m_pFiles;
    pid_t m_nOwner;
    TSharedReleases* m_pInherited;
};
std::atomic<TSharedReleases*> s_pSharedReleases{nullptr};

// References the shared object holds at most: a quarter of the descriptors the process may
// open, so that a commit of some thousands of deletions hands them all over and returns, and
// never fewer than any other object holds.
size_t SharedHeld()
{
    constexpr size_t kMost = 4096;
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return CReleasedFiles::kMaxHeld;
    const size_t quarter = static_cast<size_t>(limit.rlim_cur / 4);
    return std::min(kMost, std::max(CReleasedFiles::kMaxHeld, quarter));
}
} // namespace

CReleasedFiles& CReleasedFiles::Shared()
{
    // No lock: a fork while another thread held one would leave it held in the child.
    const pid_t self = ::getpid();
    TSharedReleases* now = s_pSharedReleases.load();
    while (!now || now->m_nOwner != self)
    {
        auto* made = new TSharedReleases{new CReleasedFiles(SharedHeld()), self, now};
        if (s_pSharedReleases.compare_exchange_strong(now, made))
            return *made->m_pFiles;
        // Another thread made one first; this one never had a worker.
        delete made->m_pFiles;
        delete made;
    }
    return *now->m_pFiles;
}

namespace
{

// The regular file at native opened for reading (never through a link), or -1.
int OpenContent(const std::string& native, struct stat& st)
{
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens, one after another, the files a syncing thread takes, as rule 1 lets it act on them:
// from the root down each folder on the way is opened as itself (O_DIRECTORY | O_NOFOLLOW),
// so no link there is followed and nothing outside the root is reached, and the file is then
// opened in the last folder as OpenContent opens it. A path that meets anything but a real
// folder on its way (a link, which may lead inside the root, or a folder it may not open) is
// checked item by item (IsPathAllowed) and opened by its name instead. The folder opened last
// serves the next file in it: a thread only reads what it opens, and Finish and the file steps
// look at every path again by its name.
class CContentOpener
{
public:
    // rootNative: root's file-system name; empty when it has none.
    CContentOpener(const VCM::CFilePath& root, const std::string& rootNative)
        : m_rRoot(root), m_rRootNative(rootNative)
    {
    }
    ~CContentOpener()
    {
        CloseFolder();
        if (m_nRoot >= 0)
            ::close(m_nRoot);
    }
    CContentOpener(const CContentOpener&) = delete;
    CContentOpener& operator=(const CContentOpener&) = delete;

    // The regular file at native, the file-system name of path (placed below the root as a
    // path), opened for reading; -1 when rule 1 refuses it or it is no regular file.
    int Open(const std::string& native, const VCM::CString& path, struct stat& st)
    {
        if (m_rRoot.GetItemCount() == 0)
            return OpenContent(native, st); // without a root any path is taken
        // The items below the root start after its name and a "/".
        const size_t start = m_rRootNative.size() + 1;
        const size_t slash = native.rfind('/');
        if (m_rRootNative.empty() || native.size() <= start ||
            native.compare(0, start - 1, m_rRootNative) != 0 || native[start - 1] != '/' ||
            !PlainItems(native, start))
            return ByName(native, path, st);
        const int folder =
            Folder(slash < start ? std::string() : native.substr(start, slash - start));
        if (folder < 0)
            return errno == ENOENT ? -1 : ByName(native, path, st); // nothing there to sync
        const int fd = ::openat(folder, native.c_str() + slash + 1,
                                O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)))
        {
            ::close(fd);
            return -1;
        }
        return fd;
    }

private:
#if defined(O_PATH)
    static constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    static constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

    // The path's own check and an open by its name.
    int ByName(const std::string& native, const VCM::CString& path, struct stat& st) const
    {
        return IsPathAllowed(m_rRoot, path, true) ? OpenContent(native, st) : -1;
    }

    // Every item from start on is a name: not empty, ".", or "..".
    static bool PlainItems(const std::string& native, size_t start)
    {
        while (start <= native.size())
        {
            size_t end = native.find('/', start);
            if (end == std::string::npos)
                end = native.size();
            const size_t n = end - start;
            if (n == 0 ||
                (native[start] == '.' && (n == 1 || (n == 2 && native[start + 1] == '.'))))
                return false;
            start = end + 1;
        }
        return true;
    }

    // The folder at relative below the root (empty: the root), each item opened as itself;
    // -1 with errno when one is not there or is no real folder.
    int Folder(const std::string& relative)
    {
        if (m_nFolder >= 0 && relative == m_strFolder)
            return m_nFolder;
        CloseFolder();
        if (m_nRoot < 0)
            m_nRoot = ::open(m_rRootNative.c_str(), kFolderFlags); // the root may be a link
        if (m_nRoot < 0)
            return -1;
        int current = m_nRoot;
        for (size_t start = 0; start < relative.size();)
        {
            size_t end = relative.find('/', start);
            if (end == std::string::npos)
                end = relative.size();
            const int next = ::openat(current, relative.substr(start, end - start).c_str(),
                                      kFolderFlags | O_NOFOLLOW);
            const int error = errno;
            if (current != m_nRoot)
                ::close(current);
            if (next < 0)
            {
                errno = error;
                return -1;
            }
            current = next;
            start = end + 1;
        }
        m_nFolder = current;
        m_strFolder = relative;
        return current;
    }

    void CloseFolder()
    {
        if (m_nFolder >= 0 && m_nFolder != m_nRoot)
            ::close(m_nFolder);
        m_nFolder = -1;
        m_strFolder.clear();
    }

    const VCM::CFilePath& m_rRoot;    // the syncer's root
    const std::string& m_rRootNative; // its file-system name; empty: none
    int m_nRoot = -1;                 // the root, opened on the first file; -1: not yet
    int m_nFolder = -1;               // the folder opened last (may be m_nRoot); -1: none
    std::string m_strFolder;          // its name below the root, without a leading "/"
};

VCM::CString SyncFailure(const VCM::CString& path, int error)
{
    return wxString::Format(L"Failed to write %s to disk (%s)", path.wc_str(),
                            VCM::CFormattedOSError(static_cast<unsigned int>(error)).wc_str());
}

void StartWriteback(int fd)
{
#if defined(__linux__)
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
#endif
}

// Beyond this many files one sync of each file system they lie on stands in for their own
// syncs: each of those writes the file's inode on its own and flushes the device cache,
// while one file system's sync writes everything it holds and flushes once.
constexpr size_t kSyncEachUpTo = 64;
// Contents left to their file system's sync whose write-back was started: past this many
// bytes a worker syncs the file system early (one such sync at a time).
constexpr uint64_t kEarlySyncBytes = uint64_t(128) << 20;

// Syncs the root's file system while the contents of a large commit still come in, so that
// the device writes out and flushes what came so far meanwhile and the sync at the end has
// only the last part left. Its result is not looked at: that last sync goes through a
// descriptor opened before any of these files was added, and reports every write-back error
// since, whatever this one reported. It goes through a descriptor of its own: a file system's
// sync reports an error once per open file (a duplicate shares the count), so one taken from
// a file, whose duplicate may watch its file system, could take the end's report away. The
// sync made for durability stays the one at the end. rootNative empty: nothing.
void EarlySync(const std::string& rootNative)
{
#if defined(__linux__)
    if (rootNative.empty())
        return;
    const int fd = ::open(rootNative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    while (::syncfs(fd) < 0 && errno == EINTR)
    {
    }
    ::close(fd);
#else
    (void)rootNative;
#endif
}

// One open descriptor per file system (device) that new contents were written to, opened
// before their syncs: a file system's sync through it reports every write-back error there
// since it was opened. A file system whose sync does not cover its files is remembered
// without one, and its files are synced one by one.
class CWitnesses
{
public:
    CWitnesses() = default;
    CWitnesses(const CWitnesses&) = delete;
    CWitnesses& operator=(const CWitnesses&) = delete;
    ~CWitnesses() { Clear(); }

    // True when device's file system is synced as a whole.
    bool Has(dev_t device) const
    {
        const auto found = m_aByDevice.find(device);
        return found != m_aByDevice.end() && found->second.m_nFd >= 0;
    }
    // Keeps a duplicate of fd for device unless the device was seen; name stands for the
    // device in a failure's text. True when the device's file system is synced as a whole.
    bool Add(dev_t device, int fd, const VCM::CString& name)
    {
        const auto found = m_aByDevice.find(device);
        if (found != m_aByDevice.end())
            return found->second.m_nFd >= 0;
        const int copy = CUnixFile::FileSystemSyncCovers(fd) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
        m_aByDevice.emplace(device, TWitness{copy, name});
        return copy >= 0;
    }
    // Syncs every file system held, one failure line each in failures; empties the set.
    void SyncAll(VCM::CString& failures)
    {
        for (auto& witness : m_aByDevice)
            if (witness.second.m_nFd >= 0 && CUnixFile::SyncFileSystem(witness.second.m_nFd) != 0)
                failures += SyncFailure(witness.second.m_strName, errno) + L"\n";
        Clear();
    }
    void Clear()
    {
        for (auto& witness : m_aByDevice)
            if (witness.second.m_nFd >= 0)
                ::close(witness.second.m_nFd);
        m_aByDevice.clear();
    }
    void Swap(CWitnesses& other) { m_aByDevice.swap(other.m_aByDevice); }

private:
    struct TWitness
    {
        int m_nFd;              // owned; -1 for a file system synced file by file
        VCM::CString m_strName; // the root or the first file seen there
    };
    std::map<dev_t, TWitness> m_aByDevice;
};

// Syncs the file systems of the many paths of a commit once each, where such a sync covers
// them and reports their errors; the paths it does not cover are left in rest, for their
// own syncs. Paths are taken as SyncContents takes them.
void SyncByFileSystem(const VCM::CFilePath& root, const std::vector<VCM::CString>& paths,
                      VCM::CString& failures, std::vector<VCM::CString>& rest)
{
    if (paths.size() <= kSyncEachUpTo || !CUnixFile::FileSystemSyncReportsErrors())
    {
        rest = paths;
        return;
    }
    CWitnesses witnesses;
    for (const VCM::CString& path : paths)
    {
        std::string native;
        struct stat st;
        if (!IsPathAllowed(root, path, true) || !Native(path, native) ||
            ::lstat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || witnesses.Has(st.st_dev))
            continue; // left to its step, or covered
        const int fd = OpenContent(native, st);
        if (fd < 0)
            continue;
        if (!witnesses.Add(st.st_dev, fd, path))
            rest.push_back(path);
        ::close(fd);
    }
    witnesses.SyncAll(failures);
}

} // namespace

struct CContentSyncer::TState
{
    struct TSynced
    {
        struct stat m_oState; // the file as it stood when synced (VCM::SameFileState)
        int m_nError;         // errno of a failed sync; 0 when it succeeded
    };
    VCM::CFilePath m_oRoot;                   // paths must stay below it (rule 1)
    std::string m_strRootNative;              // its file-system name; empty: none, or no root
    size_t m_nAdded = 0;                      // files added since the last Finish or Forget
    std::mutex m_mutex;                       // guards the four below
    std::map<std::string, TSynced> m_aSynced; // by native name; written by the workers
    CWitnesses m_oWitnesses;                  // the file systems of files not synced alone
    // Emptied batches the workers give back with their storage, for the next ones.
    std::vector<CContentSyncer::TBatch> m_aSpare;
    // Bytes whose write-back was started since the last early sync, and whether one runs.
    uint64_t m_nStarted = 0;
    bool m_bEarlySync = false;
};

CContentSyncer::CContentSyncer(const VCM::CFilePath& root)
    : m_pState(std::make_unique<TState>()),
      m_pWorkers(std::make_unique<CFileWorkers>(kWorkers, kMaxWaiting))
{
    m_pState->m_oRoot = root;
    if (root.GetItemCount() == 0 || !Native(root.GeneratePath(), m_pState->m_strRootNative))
        m_pState->m_strRootNative.clear();
}

CContentSyncer::~CContentSyncer()
{
    m_pWorkers->Drain(); // before the state the workers write goes
}

void CContentSyncer::Add(const VCM::CString& path, bool checked)
{
    // Below the root as a path; what the disk holds on its way is looked at by the worker
    // that opens the file, right before it does (CContentOpener).
    std::string native;
    if (!(checked || IsPathAllowed(m_pState->m_oRoot, path, false)) || !Native(path, native))
        return;
    TState* state = m_pState.get();
    // The first files are synced one by one, as a small commit is best served; the files of
    // a larger one only get their write-back started, a batch to a job, and Finish syncs
    // their file systems.
    if (state->m_nAdded++ < kSyncEachUpTo || !CUnixFile::FileSystemSyncReportsErrors())
    {
        m_pWorkers->Post(
            [state, native, path]
            {
                struct stat st;
                CContentOpener opener(state->m_oRoot, state->m_strRootNative);
                const int fd = opener.Open(native, path, st);
                if (fd < 0)
                    return;
                StartWriteback(fd);
                const int error = CUnixFile::SyncDescriptor(fd) == 0 ? 0 : errno;
                ::close(fd);
                std::lock_guard<std::mutex> lock(state->m_mutex);
                state->m_aSynced.insert_or_assign(native, TState::TSynced{st, error});
            });
        return;
    }
    if (state->m_nAdded == kSyncEachUpTo + 1)
    {
        // The root's file system is watched from before the first file left to it.
        const VCM::CString rootText =
            state->m_oRoot.GetItemCount() == 0 ? VCM::CString() : state->m_oRoot.GeneratePath();
        std::string rootNative;
        struct stat st;
        const int fd = Native(rootText, rootNative)
                           ? ::open(rootNative.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
        if (fd >= 0 && ::fstat(fd, &st) == 0)
        {
            std::lock_guard<std::mutex> lock(state->m_mutex);
            state->m_oWitnesses.Add(st.st_dev, fd, rootText);
        }
        if (fd >= 0)
            ::close(fd);
    }
    if (m_aBatch.capacity() == 0)
        m_aBatch.reserve(kWritebackBatch); // a batch fills to its size before it goes
    m_aBatch.emplace_back(std::move(native), path);
    if (m_aBatch.size() >= kWritebackBatch)
        PostBatch(kWritebackBatch);
}

void CContentSyncer::Expect(size_t count)
{
    if (count > kSyncEachUpTo && m_pState->m_nAdded == 0 &&
        CUnixFile::FileSystemSyncReportsErrors())
        m_pState->m_nAdded = kSyncEachUpTo;
}

void CContentSyncer::PostBatch(size_t most)
{
    TState* state = m_pState.get();
    while (!m_aBatch.empty())
    {
        TBatch batch;
        {
            std::lock_guard<std::mutex> lock(state->m_mutex);
            if (!state->m_aSpare.empty())
            {
                batch.swap(state->m_aSpare.back());
                state->m_aSpare.pop_back();
            }
        }
        if (m_aBatch.size() <= most)
            batch.swap(m_aBatch); // the one that fills next keeps the spare's storage
        else
        {
            const auto from = m_aBatch.end() - static_cast<std::ptrdiff_t>(most);
            batch.assign(std::make_move_iterator(from), std::make_move_iterator(m_aBatch.end()));
            m_aBatch.erase(from, m_aBatch.end());
        }
        m_pWorkers->Post(
            [state, batch = std::move(batch)]() mutable
            {
                CContentOpener opener(state->m_oRoot, state->m_strRootNative);
                bool early = false; // this job passed the mark: it syncs early
                for (const auto& file : batch)
                {
                    struct stat st;
                    const int fd = opener.Open(file.first, file.second, st);
                    if (fd < 0)
                        continue;
                    StartWriteback(fd);
                    // A file on another file system than the root's gets that one watched.
                    std::lock_guard<std::mutex> lock(state->m_mutex);
                    state->m_oWitnesses.Add(st.st_dev, fd, file.second);
                    state->m_nStarted += static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
                    if (!early && !state->m_bEarlySync && state->m_nStarted >= kEarlySyncBytes)
                    {
                        state->m_bEarlySync = true;
                        state->m_nStarted = 0;
                        early = true;
                    }
                    ::close(fd);
                }
                if (early)
                    EarlySync(state->m_strRootNative);
                batch.clear();
                std::lock_guard<std::mutex> lock(state->m_mutex);
                if (early)
                    state->m_bEarlySync = false;
                if (state->m_aSpare.size() < kWorkers)
                    state->m_aSpare.push_back(std::move(batch));
            });
    }
}

namespace
{

// What Finish finds at a path by its name.
template <class TSynced>
struct TLook
{
    const TSynced* m_pSynced = nullptr; // what a worker found when it synced the file; null: none
    bool m_bNamed = false;              // the path has a file-system name
    bool m_bThere = false;              // lstat of it succeeded, and m_oState holds what it gave
    struct stat m_oState;               // read only when m_bThere
};

// Paths that Finish looks at together; a split takes kLookSlice of them at a time.
constexpr size_t kLookSlice = 64;

// The looks of Finish, spread over the shared threads; each path's own slot is written, and
// the workers' findings are only read.
template <class TSynced>
class CLookAtFiles final : public VCM::IParallelWork
{
public:
    CLookAtFiles(const std::vector<const VCM::CString*>& paths,
                 const std::map<std::string, TSynced>& synced, std::vector<TLook<TSynced>>& looks)
        : m_rPaths(paths), m_rSynced(synced), m_rLooks(looks)
    {
    }

    void Run(size_t begin, size_t end) override
    {
        try
        {
            std::string native; // each path's in turn, in the same storage
            for (size_t i = begin; i < end; ++i)
            {
                TLook<TSynced>& look = m_rLooks[i];
                look.m_bNamed = Native(*m_rPaths[i], native);
                if (!look.m_bNamed)
                    continue;
                const auto found = m_rSynced.find(native);
                look.m_pSynced = found == m_rSynced.end() ? nullptr : &found->second;
                look.m_bThere = ::lstat(native.c_str(), &look.m_oState) == 0;
            }
        }
        catch (...)
        {
            // Out of memory for a name: thrown to Finish's caller once the split is done.
            std::lock_guard<std::mutex> lock(m_oMutex);
            if (!m_pError)
                m_pError = std::current_exception();
        }
    }

    void Rethrow()
    {
        if (m_pError)
            std::rethrow_exception(m_pError);
    }

private:
    const std::vector<const VCM::CString*>& m_rPaths; // none null
    const std::map<std::string, TSynced>& m_rSynced;  // by native name
    std::vector<TLook<TSynced>>& m_rLooks;            // one per path
    std::mutex m_oMutex;                              // guards m_pError
    std::exception_ptr m_pError;                      // the first thrown; null: none
};

} // namespace

bool CContentSyncer::Finish(const std::vector<VCM::CString>& paths, VCM::CString* text)
{
    std::vector<const VCM::CString*> held;
    held.reserve(paths.size());
    for (const VCM::CString& path : paths)
        held.push_back(&path);
    return Finish(held, text);
}

bool CContentSyncer::Finish(const std::vector<const VCM::CString*>& paths, VCM::CString* text)
{
    PostBatch(kFinishBatch);
    m_pWorkers->Drain();
    std::map<std::string, TState::TSynced> synced;
    synced.swap(m_pState->m_aSynced);
    CWitnesses witnesses;
    witnesses.Swap(m_pState->m_oWitnesses);
    m_pState->m_nAdded = 0;
    // Every file is looked at by its name now, after its last write was started: on the
    // shared threads, as the looks do not depend on one another.
    std::vector<TLook<TState::TSynced>> looks(paths.size());
    CLookAtFiles<TState::TSynced> look(paths, synced, looks);
    VCM::ParallelFor(paths.size(), kLookSlice, 2 * kLookSlice, look);
    look.Rethrow();
    std::vector<VCM::CString> again;
    VCM::CString failures;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const VCM::CString& path = *paths[i];
        const TLook<TState::TSynced>& seen = looks[i];
        if (seen.m_pSynced != nullptr && seen.m_pSynced->m_nError != 0)
            // A sync that failed may have dropped the data it could not write: a second one
            // would succeed without bringing it back.
            failures += SyncFailure(path, seen.m_pSynced->m_nError) + L"\n";
        else if (seen.m_pSynced != nullptr)
        {
            if (!seen.m_bThere || !VCM::SameFileState(seen.m_oState, seen.m_pSynced->m_oState))
                again.push_back(path);
        }
        // Whatever lies on a watched file system, changed since it was added or never added,
        // is written by that file system's sync below.
        else if (!seen.m_bNamed || !seen.m_bThere || !S_ISREG(seen.m_oState.st_mode) ||
                 !witnesses.Has(seen.m_oState.st_dev))
            again.push_back(path);
    }
    witnesses.SyncAll(failures);
    VCM::CString later;
    if (!SyncContents(m_pState->m_oRoot, again, &later))
        failures += later + L"\n";
    if (failures.empty())
        return true;
    failures.RemoveLast();
    return Fail(text, failures);
}

void CContentSyncer::Forget()
{
    m_aBatch.clear();
    m_pWorkers->Drain();
    m_pState->m_aSynced.clear();
    m_pState->m_oWitnesses.Clear();
    m_pState->m_nAdded = 0;
}

namespace
{

// Files whose data SyncContents waits for together; bounds the descriptors held at once.
constexpr size_t kSyncBatch = 256;

// The syncs of one batch, spread over the shared threads.
class CSyncBatch final : public VCM::IParallelWork
{
public:
    CSyncBatch(const std::vector<int>& descriptors, std::vector<int>& errors)
        : m_aDescriptors(descriptors), m_aErrors(errors)
    {
    }

    void Run(size_t begin, size_t end) override
    {
        for (size_t i = begin; i < end; ++i)
            if (m_aDescriptors[i] >= 0 && CUnixFile::SyncDescriptor(m_aDescriptors[i]) != 0)
                m_aErrors[i] = errno;
    }

private:
    const std::vector<int>& m_aDescriptors; // one per file of the batch; -1: not opened
    std::vector<int>& m_aErrors;            // errno of a failed sync, 0 where it succeeded
};

} // namespace

bool SyncContents(const VCM::CFilePath& root, const std::vector<VCM::CString>& paths,
                  VCM::CString* text)
{
    VCM::CString failures;
    std::vector<VCM::CString> each;
    SyncByFileSystem(root, paths, failures, each);
    for (size_t start = 0; start < each.size(); start += kSyncBatch)
    {
        const size_t count = std::min(kSyncBatch, each.size() - start);
        std::vector<int> descriptors(count, -1);
        std::vector<int> errors(count, 0);
        for (size_t i = 0; i < count; ++i)
        {
            std::string native;
            if (!IsPathAllowed(root, each[start + i], true) || !Native(each[start + i], native))
                continue;
            struct stat st;
            descriptors[i] = OpenContent(native, st);
            // Every file's write-back is under way before the first wait.
            if (descriptors[i] >= 0)
                StartWriteback(descriptors[i]);
        }
        CSyncBatch work(descriptors, errors);
        VCM::ParallelFor(count, 16, 32, work);
        for (size_t i = 0; i < count; ++i)
        {
            if (descriptors[i] >= 0)
                ::close(descriptors[i]);
            if (errors[i] != 0)
                failures += SyncFailure(each[start + i], errors[i]) + L"\n";
        }
    }
    if (failures.empty())
        return true;
    failures.RemoveLast(); // the last line's end
    return Fail(text, failures);
}

} // namespace TARNIX::TDB::FileOps
