// The disk side of the consistency check and the path maps both sides fill.
//
// The scan reads each folder once through a descriptor and examines its entries relative to
// it, never through a symbolic link: a link is entered as a file (its own time, no write bit,
// its target as content). A folder whose name is a workspace database folder's, in any case,
// is neither entered nor counted. What cannot be examined is entered with the unreadable bit,
// so that the database's entry of the same path meets it and is never taken for missing.

#include "vrw/VRWConsistencyCheck.h"

#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWorkspace.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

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

bool IsDatabaseFolderName(const wchar_t* name, size_t length)
{
    if (length != 7)
        return false;
    const CString item(std::wstring(name, length));
    return item.CmpNoCase(L".tarnix") == 0 || item.CmpNoCase(L"_tarnix") == 0;
}

// Closes a folder stream on every way out.
struct TDirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

// ---- path maps ----

CConsistencyCheck::TPathInfo&
CConsistencyCheck::CPathMap::Insert(const wchar_t* path, int length, long long time,
                                    unsigned int status, const unsigned char* digest,
                                    unsigned short options, VFH::TEncoding encoding,
                                    VFH::TEncoding storage)
{
    m_aEntries.emplace_back();
    TPathInfo& info = m_aEntries.back();
    SHA1(reinterpret_cast<const unsigned char*>(path),
         static_cast<size_t>(length) * sizeof(wchar_t), info.m_aPathDigest);
    info.m_nPathOffset = m_oPool.GetUsed();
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
    m_aIndex.push_back(&info);
    m_bSorted = false;
    return info;
}

void CConsistencyCheck::CPathMap::Sort()
{
    if (m_bSorted)
        return;
    std::sort(
        m_aIndex.begin(), m_aIndex.end(),
        [](const TPathInfo* a, const TPathInfo* b)
        { return std::memcmp(a->m_aPathDigest, b->m_aPathDigest, sizeof a->m_aPathDigest) < 0; });
    m_bSorted = true;
}

CConsistencyCheck::TPathInfo* CConsistencyCheck::CPathMap::LookupInfo(const wchar_t* path,
                                                                      int length)
{
    Sort();
    unsigned char digest[20];
    SHA1(reinterpret_cast<const unsigned char*>(path),
         static_cast<size_t>(length) * sizeof(wchar_t), digest);
    const auto found = std::lower_bound(m_aIndex.begin(), m_aIndex.end(), digest,
                                        [](const TPathInfo* entry, const unsigned char* key)
                                        { return std::memcmp(entry->m_aPathDigest, key, 20) < 0; });
    if (found == m_aIndex.end() || std::memcmp((*found)->m_aPathDigest, digest, 20) != 0)
        return nullptr;
    return *found;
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
        if (!m_bStop.exchange(true))
            m_bCancelled = true;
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
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
        AnalyseFSFolder(m_aFolders[i], m_aFolders[i].GeneratePath(), 1000);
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

void CConsistencyCheck::AnalyseFSFolder(const CFilePath& path, const CString& text, int share)
{
    ThrowIfStopped();
    if (path.GetItemCount() > 0)
    {
        const CString last(path.GetLastItemText());
        if (IsDatabaseFolderName(last.wc_str(), last.length()))
            return;
    }
    const CString disk = m_workspace->MakeExternalPath(path);
    const bool root = path.GetItemCount() == 0;
    struct stat st;
    const wxCharBuffer name = disk.mb_str(wxConvLibc);
    if (disk.empty() || !name.data() || ::lstat(name.data(), &st) != 0)
    {
        if (!root)
            m_oDiskFolders.Insert(text.wc_str(), static_cast<int>(text.length()), 0,
                                  STATUS_UNREADABLE, nullptr, 0, VFH::ENC_UNKNOWN,
                                  VFH::ENC_UNKNOWN);
        m_aUnreadableFolders.push_back(text);
        IncrementProgress(share);
        return;
    }
    if (!S_ISDIR(st.st_mode))
    {
        // A checked folder that is a link or a file is entered as a file.
        CFilePath parent(path);
        if (!root)
        {
            parent.RemoveLastItem();
            const CString parentDisk = m_workspace->MakeExternalPath(parent);
            const wxCharBuffer parentName = parentDisk.mb_str(wxConvLibc);
            const int fd = parentName.data()
                               ? ::open(parentName.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : -1;
            const wxCharBuffer item = CString(path.GetLastItemText()).mb_str(wxConvLibc);
            if (fd >= 0 && item.data())
                AnalyseFSFile(fd, item.data(), text, parentDisk);
            if (fd >= 0)
                ::close(fd);
        }
        IncrementProgress(share);
        return;
    }

    const int fd = ::open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::unique_ptr<DIR, TDirCloser> dir(fd >= 0 ? ::fdopendir(fd) : nullptr);
    if (!dir)
    {
        if (fd >= 0)
            ::close(fd);
        if (!root)
            m_oDiskFolders.Insert(text.wc_str(), static_cast<int>(text.length()), 0,
                                  STATUS_UNREADABLE, nullptr, 0, VFH::ENC_UNKNOWN,
                                  VFH::ENC_UNKNOWN);
        m_aUnreadableFolders.push_back(text);
        IncrementProgress(share);
        return;
    }

    std::vector<CString> subfolders;
    CString child;
    for (struct dirent* entry; (entry = ::readdir(dir.get())) != nullptr;)
    {
        const char* item = entry->d_name;
        if (std::strcmp(item, ".") == 0 || std::strcmp(item, "..") == 0)
            continue;
        const CString decoded(item, wxConvLibc);
        child = text;
        child += L'/';
        if (decoded.empty() || !IsPlainItem(decoded) || decoded.length() > 127)
        {
            if (!decoded.empty() && IsDatabaseFolderName(decoded.wc_str(), decoded.length()))
                continue;
            // No path item can name it: shown as far as its bytes go, never acted on.
            child += decoded.empty() ? CString(item, wxConvISO8859_1) : decoded;
            m_aScanUnreadable.push_back(child);
            continue;
        }
        child += decoded;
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
            AnalyseFSFile(::dirfd(dir.get()), item, child, disk);
    }
    dir.reset();

    const int subShare = share / (static_cast<int>(subfolders.size()) + 1);
    for (const CString& folder : subfolders)
    {
        CFilePath sub(path);
        sub.Add(folder);
        child = text;
        child += L'/';
        child += folder;
        AnalyseFSFolder(sub, child, subShare);
    }
    if (!root)
        m_oDiskFolders.Insert(text.wc_str(), static_cast<int>(text.length()), 0, 0, nullptr, 0,
                              VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
    IncrementProgress(subShare);
}

void CConsistencyCheck::AnalyseFSFile(int folderFD, const char* name, const CString& text,
                                      const CString& folderDisk)
{
    const int length = static_cast<int>(text.length());
    struct stat st;
    if (::fstatat(folderFD, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
    {
        // Its status cannot be read, or it is neither a file nor a link (a device, a pipe):
        // nothing the workspace could record or should remove.
        m_oDiskFiles.Insert(text.wc_str(), length, 0, STATUS_UNREADABLE, nullptr, 0,
                            VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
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
        if (m_oDBFiles.LookupStatus(text.wc_str(), length, options, encoding, storage))
        {
            bool unreadable = false;
            CString disk = folderDisk;
            disk += L'/';
            disk += CString(name, wxConvLibc);
            hashed = HashDiskFile(disk, link, options, encoding, storage, digest, unreadable);
            if (unreadable)
                status |= STATUS_UNREADABLE;
        }
    }
    m_oDiskFiles.Insert(text.wc_str(), length, static_cast<long long>(st.st_mtime), status,
                        hashed ? digest : nullptr, 0, VFH::ENC_UNKNOWN, VFH::ENC_UNKNOWN);
}

bool CConsistencyCheck::HashDiskFile(const CString& diskPath, bool link, unsigned short options,
                                     VFH::TEncoding encoding, VFH::TEncoding storage,
                                     unsigned char* digest, bool& unreadable)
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
        if (VRM::IConnectionProxyBase* const connection = m_workspace->GetConnection())
            connection->ReportMessage(MSG_HASH_FAILED, e.GetErrorMessage(), diskPath);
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
