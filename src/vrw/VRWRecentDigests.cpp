/*
 * Answers a digest request from an in-memory map while the file's state on disk equals the stored
 * one, and otherwise reads and hashes the file. Digest tries Find first, stamps the open
 * descriptor before its first read, and calls Remember only if that stamp had settled. One mutex
 * guards the map and is not held during file access or hashing.
 */
#include "vrw/VRWRecentDigests.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFileUtils.h"
#include "vfh/VFHFileReadStream.h"

#include <cstring>
#include <ctime>

namespace TARNIX::VRW
{

namespace
{

bool SameState(const struct stat& a, const struct stat& b)
{
    // The type test rejects a path that has become a link, since lstat reports the link itself.
    return VCM::SameFileState(a, b) && S_ISREG(a.st_mode) && S_ISREG(b.st_mode);
}

long long Milliseconds(const struct timespec& t)
{
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Empty when the path can't be converted; Remember stores nothing under an empty key, so Find
// never matches one.
std::string Key(const VCM::CString& path)
{
    std::string native;
    if (!VCM::ToFileSystemName(path, native))
        native.clear();
    return native;
}

} // namespace

bool CRecentDigests::StampBeforeRead(int descriptor, struct stat& stamp)
{
    struct timespec now;
    if (descriptor < 0 || ::fstat(descriptor, &stamp) != 0 || !S_ISREG(stamp.st_mode) ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    // With nanoseconds present, a change at 10.950 s stamped at 11.000 s fails, as 11050 < 11000
    // is false. A change at exactly 10.000 s needs a clock past 13.000 s.
    const long settled = stamp.st_ctim.tv_nsec == 0 ? kCoarseSettledMs : kSettledMs;
    return Milliseconds(stamp.st_ctim) + settled < Milliseconds(now);
}

void CRecentDigests::Remember(const VCM::CString& path, const TReading& reading,
                              const struct stat& stamp, const unsigned char* digest)
{
    const std::string key = Key(path);
    if (key.empty())
        return;
    TEntry entry;
    entry.m_oReading = reading;
    entry.m_oStamp = stamp;
    std::memcpy(entry.m_abyDigest, digest, sizeof entry.m_abyDigest);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A full map is emptied even if this key is already in it, which bounds memory without
    // tracking age.
    if (m_aFiles.size() >= kMaxFiles)
        m_aFiles.clear();
    m_aFiles.insert_or_assign(key, entry);
}

bool CRecentDigests::Find(const VCM::CString& path, const TReading& reading,
                          unsigned char* digest) const
{
    const std::string key = Key(path);
    TEntry entry;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_aFiles.find(key);
        if (found == m_aFiles.end())
            return false;
        // Copied so that lstat can run unlocked while another thread may clear the map.
        entry = found->second;
    }
    if (entry.m_oReading.m_wOptions != reading.m_wOptions ||
        entry.m_oReading.m_nEncoding != reading.m_nEncoding ||
        entry.m_oReading.m_nStorage != reading.m_nStorage)
        return false;
    struct stat now;
    if (key.empty() || ::lstat(key.c_str(), &now) != 0 || !SameState(entry.m_oStamp, now))
        return false;
    std::memcpy(digest, entry.m_abyDigest, sizeof entry.m_abyDigest);
    return true;
}

bool CRecentDigests::Digest(const VCM::CString& path, const TReading& reading,
                            unsigned char* digest)
{
    if (path.empty())
        return false;
    if (Find(path, reading, digest))
        return true;
    VFH::CFileReadStream stream;
    if (!stream.Open(path.wc_str(), reading.m_wOptions))
        return false;
    stream.SetNoFollow(true);
    if (stream.GetHandle() < 0)
        return false;
    struct stat stamp;
    // False only prevents storing; the digest is still computed and returned.
    const bool keep = StampBeforeRead(stream.GetHandle(), stamp);
    stream.SetEncoding(static_cast<VFH::TEncoding>(reading.m_nEncoding),
                       static_cast<VFH::TEncoding>(reading.m_nStorage));
    VCM::CSHA1Digest sha;
    sha.Init();
    unsigned char buffer[16384];
    for (size_t n; (n = stream.Read(buffer, sizeof buffer, false)) > 0;)
        sha.Update(buffer, static_cast<unsigned long>(n));
    std::memcpy(digest, sha.GetDigest().GetData(), 20);
    if (keep)
        Remember(path, reading, stamp, digest);
    return true;
}

} // namespace TARNIX::VRW
