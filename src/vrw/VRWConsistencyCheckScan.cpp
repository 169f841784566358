// The disk side of the consistency check and the path maps both sides fill.
//
// The scan reads each folder once through a descriptor and examines its entries relative to
// it, never through a symbolic link: a link is entered as a file (its own time, no write bit,
// its target as content). A folder whose name is a workspace database folder's, in any case,
// is neither entered nor counted. What cannot be examined is entered with the unreadable bit,
// so that the database's entry of the same path meets it and is never taken for missing.

#include "vrw/VRWConsistencyCheck.h"

#include "vcm/VCMInvariant.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWorkspace.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_HASH_FAILED = 0x40000111;
constexpr int kScanShare = 1000;         // progress units of one checked folder
constexpr unsigned int kScanWorkers = 4; // most threads examining the disk at once
constexpr size_t kMaxItemLength = 127;   // longest item a path holds, in characters

bool IsDatabaseFolderName(const wchar_t* name, size_t length)
{
    if (length != 7)
        return false;
    const CString item(std::wstring(name, length));
    return item.CmpNoCase(L".tarnix") == 0 || item.CmpNoCase(L"_tarnix") == 0;
}

// SHA-1 of a path text's characters. The algorithm is fetched once and each thread keeps its
// own context, so that a digest costs no look-up or allocation.
class CPathHasher
{
public:
    CPathHasher() : m_pContext(EVP_MD_CTX_new()) {}
    ~CPathHasher() { EVP_MD_CTX_free(m_pContext); }
    CPathHasher(const CPathHasher&) = delete;
    CPathHasher& operator=(const CPathHasher&) = delete;

    void Digest(const wchar_t* path, int length, unsigned char* out)
    {
        static EVP_MD* const s_pSHA1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        unsigned int size = 0;
        const size_t bytes = static_cast<size_t>(length) * sizeof(wchar_t);
        if (!m_pContext || !s_pSHA1 || EVP_DigestInit_ex(m_pContext, s_pSHA1, nullptr) != 1 ||
            EVP_DigestUpdate(m_pContext, path, bytes) != 1 ||
            EVP_DigestFinal_ex(m_pContext, out, &size) != 1)
            SHA1(reinterpret_cast<const unsigned char*>(path), bytes, out);
    }

private:
    EVP_MD_CTX* m_pContext; // this thread's; null when none could be made
};

void PathDigest(const wchar_t* path, int length, unsigned char* out)
{
    thread_local CPathHasher hasher;
    hasher.Digest(path, length, out);
}

// Closes a folder stream on every way out.
struct TDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

// ---- path maps ----

unsigned long long CConsistencyCheck::CPathMap::KeyOf(const unsigned char* digest)
{
    unsigned long long key = 0;
    for (int i = 0; i < 8; ++i)
        key = (key << 8) | digest[i];
    return key;
}

bool CConsistencyCheck::CPathMap::Before(const TIndexEntry& a, const TIndexEntry& b)
{
    if (a.m_nKey != b.m_nKey)
        return a.m_nKey < b.m_nKey;
    return std::memcmp(a.m_pInfo->m_aPathDigest, b.m_pInfo->m_aPathDigest, 20) < 0;
}

CConsistencyCheck::TPathInfo&
CConsistencyCheck::CPathMap::Insert(const wchar_t* path, int length, long long time,
                                    unsigned int status, const unsigned char* digest,
                                    unsigned short options, VFH::TEncoding encoding,
                                    VFH::TEncoding storage)
{
    m_aEntries.emplace_back();
    TPathInfo& info = m_aEntries.back();
    PathDigest(path, length, info.m_aPathDigest);
    info.m_nPathOffset = m_oPool.GetUsed();
    info.m_nPart = 0;
    m_oPool.AddString(path, length);
    info.m_nTime = time;
    info.m_nStatus = status;
    if (digest)
        std::memcpy(info.m_aContentDigest, digest, sizeof info.m_aContentDigest);
    else
        std::memset(info.m_aContentDigest, 0, sizeof info.m_aContentDigest);
    info.m_nOptions = options;
    info.m_eEncoding = encoding;
    info.m_eStorage = storage;
    m_aIndex.push_back({KeyOf(info.m_aPathDigest), &info});
    m_bSorted = false;
    return info;
}

void CConsistencyCheck::CPathMap::Clear()
{
    m_aIndex.clear();
    m_aParts.clear();
    m_aEntries.clear();
    m_oPool.Reset();
    m_bSorted = true;
}

void CConsistencyCheck::CPathMap::Adopt(std::unique_ptr<CPathMap> part)
{
    if (!part || part->m_aIndex.empty())
        return;
    const unsigned short number = static_cast<unsigned short>(m_aParts.size() + 1);
    for (TPathInfo& entry : part->m_aEntries)
        entry.m_nPart = number;
    const bool merge = m_bSorted && part->m_bSorted;
    const size_t middle = m_aIndex.size();
    m_aIndex.insert(m_aIndex.end(), part->m_aIndex.begin(), part->m_aIndex.end());
    part->m_aIndex.clear();
    m_aParts.push_back(std::move(part));
    if (merge)
        std::inplace_merge(m_aIndex.begin(), m_aIndex.begin() + static_cast<long>(middle),
                           m_aIndex.end(), &Before);
    else
        m_bSorted = false;
}

void CConsistencyCheck::CPathMap::Sort()
{
    if (m_bSorted)
        return;
    std::sort(m_aIndex.begin(), m_aIndex.end(), &Before);
    m_bSorted = true;
}

CConsistencyCheck::TPathInfo* CConsistencyCheck::CPathMap::LookupInfo(const wchar_t* path,
                                                                      int length)
{
    Sort();
    TPathInfo probe;
    PathDigest(path, length, probe.m_aPathDigest);
    const TIndexEntry key{KeyOf(probe.m_aPathDigest), &probe};
    const auto found = std::lower_bound(m_aIndex.begin(), m_aIndex.end(), key, &Before);
    if (found == m_aIndex.end() ||
        std::memcmp(found->m_pInfo->m_aPathDigest, probe.m_aPathDigest, 20) != 0)
        return nullptr;
    return found->m_pInfo;
}

void CConsistencyCheck::CPathMap::UpdateStatus(const wchar_t* path, int length, unsigned int bits)
{
    if (TPathInfo* info = LookupInfo(path, length))
        info->m_nStatus |= bits;
}

bool CConsistencyCheck::CPathMap::LookupStatus(const wchar_t* path, int length,
                                               unsigned short& options, VFH::TEncoding& encoding,
                                               VFH::TEncoding& storage)
{
    const TPathInfo* info = LookupInfo(path, length);
    if (!info)
        return false;
    options = info->m_nOptions;
    encoding = info->m_eEncoding;
    storage = info->m_eStorage;
    return true;
}

// ---- the scan ----
//
// Folders are jobs of a queue that a few workers share (the scan's own thread among them):
// a worker lists one folder, examines its files and queues its subfolders, each with its share
// of the folder's progress. Each worker fills maps of its own; they are joined into the disk
// maps once every worker has ended. Any worker's cancel or error stops them all.

// One folder to scan.
struct CConsistencyCheck::TScanJob
{
    CFilePath m_oPath; // workspace path
    CString m_strText; // its "/"-text
    CString m_strDisk; // its disk path; empty: made from the workspace path
    int m_nShare = 0;  // progress units of the folder with everything below it
};

// What one worker found.
struct CConsistencyCheck::TScanOutput
{
    std::unique_ptr<CPathMap> m_pFiles = std::make_unique<CPathMap>();   // disk files
    std::unique_ptr<CPathMap> m_pFolders = std::make_unique<CPathMap>(); // disk folders
    std::vector<CString> m_aUnreadableFolders;                           // folders not opened
    std::vector<CString> m_aUnreadable;                                  // names no path item holds
    std::vector<std::pair<CString, CString>> m_aHashFailures;            // (reason, disk path)
    std::exception_ptr m_pError; // the exception that ended it
    bool m_bFirstStop = false;   // its exception stopped the scan (no stop was asked before)
};

class CConsistencyCheck::CScanQueue
{
public:
    explicit CScanQueue(std::atomic<bool>& stop) : m_rStop(stop) {}
    void Push(TScanJob&& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            m_aJobs.push_back(std::move(job));
        }
        m_oReady.notify_one();
    }
    // The next job; false once none is left and none is running, or when stopped.
    bool Pop(TScanJob& job)
    {
        std::unique_lock<std::mutex> lock(m_oMutex);
        m_oReady.wait(lock,
                      [this] { return m_rStop.load() || !m_aJobs.empty() || m_nActive == 0; });
        if (m_rStop.load() || m_aJobs.empty())
            return false;
        job = std::move(m_aJobs.back());
        m_aJobs.pop_back();
        ++m_nActive;
        return true;
    }
    // The job taken by Pop has ended (its subfolders are queued).
    void Done()
    {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            --m_nActive;
        }
        m_oReady.notify_all();
    }
    void Wake() { m_oReady.notify_all(); }

private:
    std::atomic<bool>& m_rStop; // the check's stop flag
    std::mutex m_oMutex;        // guards the two below
    std::condition_variable m_oReady;
    std::vector<TScanJob> m_aJobs; // waiting jobs, taken from the back
    int m_nActive = 0;             // jobs taken and not yet done
};

wxThread::ExitCode CConsistencyCheck::Entry()
{
    m_bCancelled = false;
    try
    {
        Scan();
    }
    catch (VRM::EProgressCancel&)
    {
        // Cancelled here, unless the caller's side had already asked the scan to end.
        m_bCancelled = m_bScanStoppedFirst;
        m_bStop = true;
    }
    catch (...)
    {
        // Nothing may leave the thread; the caller reports the failed scan.
        m_bScanFailed = true;
        m_bStop = true;
    }
    return nullptr;
}

void CConsistencyCheck::Scan()
{
    // The force mode's workers look files up in the database map: sorted before they start,
    // it is only read. (In the normal mode the caller's thread is still filling it.)
    if (m_bForce)
        m_oDBFiles.Sort();
    CScanQueue queue(m_bStop);
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
    {
        TScanJob job;
        job.m_oPath = m_aFolders[i];
        job.m_strText = m_aFolders[i].GeneratePath();
        job.m_nShare = kScanShare;
        queue.Push(std::move(job));
    }
    const unsigned int hardware = std::thread::hardware_concurrency();
    const unsigned int count = std::max(1u, std::min(kScanWorkers, hardware));
    std::vector<std::unique_ptr<TScanOutput>> outputs;
    for (unsigned int i = 0; i < count; ++i)
        outputs.push_back(std::make_unique<TScanOutput>());
    std::vector<std::thread> helpers;
    try
    {
        for (unsigned int i = 1; i < count; ++i)
            helpers.emplace_back([this, &queue, &outputs, i] { ScanWorker(queue, *outputs[i]); });
    }
    catch (std::system_error&)
    {
        // Fewer helpers than asked for: the others do the work.
    }
    ScanWorker(queue, *outputs[0]);
    for (std::thread& helper : helpers)
        helper.join();

    VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection();
    // The worker that stopped the others tells why.
    for (const auto& out : outputs)
        if (out->m_bFirstStop)
        {
            m_bScanStoppedFirst = true;
            std::rethrow_exception(out->m_pError);
        }
    for (const auto& out : outputs)
        if (out->m_pError)
            std::rethrow_exception(out->m_pError);
    for (const auto& out : outputs)
    {
        m_oDiskFiles.Adopt(std::move(out->m_pFiles));
        m_oDiskFolders.Adopt(std::move(out->m_pFolders));
        m_aUnreadableFolders.insert(m_aUnreadableFolders.end(), out->m_aUnreadableFolders.begin(),
                                    out->m_aUnreadableFolders.end());
        m_aScanUnreadable.insert(m_aScanUnreadable.end(), out->m_aUnreadable.begin(),
                                 out->m_aUnreadable.end());
        if (connection)
            for (const auto& [reason, path] : out->m_aHashFailures)
                connection->ReportMessage(MSG_HASH_FAILED, reason, path);
    }
    m_oDiskFiles.Sort();
    m_oDiskFolders.Sort();
}

void CConsistencyCheck::ScanWorker(CScanQueue& queue, TScanOutput& out)
{
    TScanJob job;
    while (queue.Pop(job))
    {
        try
        {
            AnalyseFSFolder(job, queue, out);
        }
        catch (...)
        {
            if (!out.m_pError)
                out.m_pError = std::current_exception();
            if (!m_bStop.exchange(true))
                out.m_bFirstStop = true;
            queue.Wake();
        }
        queue.Done();
    }
    // Each worker sorts what it found; the parts are merged in order.
    out.m_pFiles->Sort();
    out.m_pFolders->Sort();
}

void CConsistencyCheck::ThrowIfStopped() const
{
    if (m_bStop.load())
        throw VRM::EProgressCancel();
}

void CConsistencyCheck::IncrementProgress(int units)
{
    VCM::CAutoMutex lock(m_oMutex);
    m_nScanProgress += units;
    if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
        connection->OnProgressUpdate(m_nScanProgress, nullptr);
}

void CConsistencyCheck::AnalyseFSFolder(const TScanJob& job, CScanQueue& queue, TScanOutput& out)
{
    ThrowIfStopped();
    const CFilePath& path = job.m_oPath;
    const CString& text = job.m_strText;
    if (path.GetItemCount() > 0)
    {
        const CString last(path.GetLastItemText());
        if (IsDatabaseFolderName(last.wc_str(), last.length()))
            return;
    }
    // Below a checked folder the disk path grows by the listed names, unless several roots
    // share the workspace and a folder may lie under another.
    const CString disk = job.m_strDisk.empty() || m_workspace->GetPathMapCount() > 1
                             ? m_workspace->MakeExternalPath(path)
                             : job.m_strDisk;
    const bool root = path.GetItemCount() == 0;
    const int length = static_cast<int>(text.length());
    // A folder the disk does not let the scan list: entered apart, never taken as missing.
    const auto enterUnreadable = [&]
    {
        if (!root)
            out.m_pFolders->Insert(text.wc_str(), length, 0, STATUS_UNREADABLE, nullptr, 0,
                                   VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
        out.m_aUnreadableFolders.push_back(text);
        IncrementProgress(job.m_nShare);
    };
    struct stat st;
    const wxCharBuffer name = disk.mb_str(wxConvLibc);
    if (disk.empty() || !name.data() || ::lstat(name.data(), &st) != 0)
    {
        enterUnreadable();
        return;
    }
    if (!S_ISDIR(st.st_mode))
    {
        AnalyseFSNonFolder(job, out);
        return;
    }
    std::vector<CString> subfolders;
    if (!ReadFSFolder(job, name.data(), disk, subfolders, out))
    {
        enterUnreadable();
        return;
    }
    const int subShare = QueueFSSubFolders(job, disk, subfolders, queue);
    if (!root)
        out.m_pFolders->Insert(text.wc_str(), length, 0, 0, nullptr, 0, VFH::ENC_UNKNOWN,
                               VFH::ENC_UNKNOWN);
    IncrementProgress(subShare);
}

void CConsistencyCheck::AnalyseFSNonFolder(const TScanJob& job, TScanOutput& out)
{
    const CFilePath& path = job.m_oPath;
    if (path.GetItemCount() > 0)
    {
        CFilePath parent(path);
        parent.RemoveLastItem();
        const CString parentDisk = m_workspace->MakeExternalPath(parent);
        const wxCharBuffer parentName = parentDisk.mb_str(wxConvLibc);
        const int fd =
            parentName.data() ? ::open(parentName.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        const wxCharBuffer item = CString(path.GetLastItemText()).mb_str(wxConvLibc);
        if (fd >= 0 && item.data())
            AnalyseFSFile(fd, item.data(), job.m_strText.wc_str(),
                          static_cast<int>(job.m_strText.length()), parentDisk, out);
        if (fd >= 0)
            ::close(fd);
    }
    IncrementProgress(job.m_nShare);
}

bool CConsistencyCheck::ReadFSFolder(const TScanJob& job, const char* diskName, const CString& disk,
                                     std::vector<CString>& subfolders, TScanOutput& out)
{
    const int fd = ::open(diskName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::unique_ptr<DIR, TDirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    const CString& text = job.m_strText;
    std::wstring child(text.wc_str(), text.length());
    child += L'/';
    const size_t base = child.size();
    CString decoded;
    for (struct dirent* entry; (entry = ::readdir(dir.get())) != nullptr;)
    {
        const char* item = entry->d_name;
        if (std::strcmp(item, ".") == 0 || std::strcmp(item, "..") == 0)
            continue;
        // Names in ASCII read the same in every file-name encoding: no conversion.
        size_t bytes = 0;
        bool ascii = true;
        for (; item[bytes]; ++bytes)
            ascii = ascii && static_cast<unsigned char>(item[bytes]) < 0x80;
        if (ascii)
            decoded = CString(std::wstring(item, item + bytes));
        else
            decoded = CString(item, wxConvLibc);
        child.resize(base);
        if (decoded.empty() || !IsPlainItem(decoded) || decoded.length() > kMaxItemLength)
        {
            if (!decoded.empty() && IsDatabaseFolderName(decoded.wc_str(), decoded.length()))
                continue;
            // No path item can name it: shown as far as its bytes go, never acted on.
            const CString shown = decoded.empty() ? CString(item, wxConvISO8859_1) : decoded;
            child.append(shown.wc_str(), shown.length());
            out.m_aUnreadable.push_back(CString(child));
            continue;
        }
        child.append(decoded.wc_str(), decoded.length());
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN)
        {
            struct stat info;
            isDir = ::fstatat(::dirfd(dir.get()), item, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(info.st_mode);
        }
        if (isDir)
            subfolders.push_back(decoded);
        else
            AnalyseFSFile(::dirfd(dir.get()), item, child.c_str(), static_cast<int>(child.size()),
                          disk, out);
    }
    return true;
}

int CConsistencyCheck::QueueFSSubFolders(const TScanJob& job, const CString& disk,
                                         const std::vector<CString>& subfolders, CScanQueue& queue)
{
    const int parts = static_cast<int>(subfolders.size()) + 1;
    const int subShare = job.m_nShare / parts;
    for (const CString& folder : subfolders)
    {
        TScanJob sub;
        sub.m_oPath = job.m_oPath;
        sub.m_oPath.Add(folder);
        sub.m_strText = job.m_strText;
        sub.m_strText += L'/';
        sub.m_strText += folder;
        sub.m_strDisk = disk;
        sub.m_strDisk += L'/';
        sub.m_strDisk += folder;
        sub.m_nShare = subShare;
        queue.Push(std::move(sub));
    }
    // The folder and its sub-folders never count more progress than the folder's share.
    TARNIX_INVARIANT(job.m_nShare < 0 || subShare * parts <= job.m_nShare);
    return subShare;
}

void CConsistencyCheck::AnalyseFSFile(int folderFD, const char* name, const wchar_t* text,
                                      int length, const CString& folderDisk, TScanOutput& out)
{
    struct stat st;
    if (::fstatat(folderFD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    {
        // Its status cannot be read, or it is neither a file nor a link (a device, a pipe):
        // nothing the workspace could record or should remove.
        out.m_pFiles->Insert(text, length, 0, STATUS_UNREADABLE, nullptr, 0, VFH::ENC_UNKNOWN,
                             VFH::ENC_UNKNOWN);
        return;
    }
    const bool link = S_ISLNK(st.st_mode);
    unsigned int status = 0;
    if (link)
        status = STATUS_DISK_LINK;
    else if (st.st_mode & S_IWUSR)
        status = STATUS_OWNER_WRITE;
    unsigned char digest[20] = {};
    bool hashed = false;
    if (m_bForce)
    {
        unsigned short options = 0;
        VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
        VFH::TEncoding storage = VFH::ENC_UNKNOWN;
        if (m_oDBFiles.LookupStatus(text, length, options, encoding, storage))
        {
            bool unreadable = false;
            CString error;
            CString disk = folderDisk;
            disk += L'/';
            disk += CString(name, wxConvLibc);
            hashed =
                HashDiskFile(disk, link, options, encoding, storage, digest, unreadable, error);
            if (unreadable)
                status |= STATUS_UNREADABLE;
            else if (!hashed)
                out.m_aHashFailures.emplace_back(error, disk);
        }
    }
    out.m_pFiles->Insert(text, length, static_cast<long long>(st.st_mtime), status,
                         hashed ? digest : nullptr, 0, VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
}

bool CConsistencyCheck::HashDiskFile(const CString& diskPath, bool link, unsigned short options,
                                     VFH::TEncoding encoding, VFH::TEncoding storage,
                                     unsigned char* digest, bool& unreadable, CString& error)
{
    unreadable = false;
    if (link)
    {
        VCM::CBinaryData target;
        if (!ReadLinkTarget(diskPath, target))
        {
            unreadable = true;
            return false;
        }
        SHA1(static_cast<const unsigned char*>(target.GetData()), target.GetSize(), digest);
        return true;
    }
    try
    {
        VFH::CFileReadStream stream;
        stream.Open(diskPath.wc_str(), options);
        stream.SetNoFollow(true);
        if (stream.GetHandle() < 0)
        {
            unreadable = true;
            return false;
        }
        stream.SetEncoding(encoding, storage);
        const VCM::TSHA1Digest& hash = stream.CalculateHash();
        std::memcpy(digest, hash.GetData(), VCM::TSHA1Digest::SIZE);
        return true;
    }
    catch (EBaseException& e)
    {
        // Content that cannot be read as its type reads it differs from any stored revision.
        error = e.GetErrorMessage();
        return false;
    }
}

bool CConsistencyCheck::IsDiskFileReadable(const wchar_t* path) const
{
    const CString disk = DiskPathOf(path);
    const wxCharBuffer name = disk.mb_str(wxConvLibc);
    if (disk.empty() || !name.data())
        return false;
    struct stat st;
    if (::lstat(name.data(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode))
    {
        VCM::CBinaryData target;
        return ReadLinkTarget(disk, target);
    }
    const int fd = ::open(name.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

CString CConsistencyCheck::DiskPathOf(const wchar_t* path) const
{
    CFilePath parsed;
    if (!parsed.Parse(path))
        return CString();
    return m_workspace->MakeExternalPath(parsed);
}

} // namespace TARNIX::VRW
