// The write stream of a sync's temporary file (VROSyncFileStream.h).

#include "vroops/VROSyncFileStream.h"

#include "vcm/VCMTimestamp.h"
#include "vfh/VFHStreamBase.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace TARNIX::VRO
{

// Writes converted file content into a descriptor that arrives either with Open or, after Prepare,
// through Attach. Flush then drains the staged chunks into it, and Close sends the rest, sets mode
// and times and ends the digest. The handle is -1 whenever no descriptor is owned, so the
// destructor closes only what Close did not.
CSyncFileStream::~CSyncFileStream()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
}

int CSyncFileStream::OpenTemporary(const std::string& native, bool create)
{
    const int fd =
        ::open(native.c_str(),
               O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    struct stat info;
    // Checked on the descriptor, not the name, so the file tested is the one written even if the
    // name changes meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_size != 0 && ::ftruncate(fd, 0) != 0))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CSyncFileStream::Open(int fd, unsigned short flags)
{
    // On false the descriptor still belongs to the caller, who must close it.
    if (fd < 0 || !Prepare(flags))
        return false;
    Attach(fd);
    return true;
}

bool CSyncFileStream::Prepare(unsigned short flags)
{
    if (flags & VFH::STREAM_ZLIB)
        return false;
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
    m_nGivenMode = 0;
    m_bCalcHash = false;
    m_bHashStarted = false;
    m_bSetTimes = false;
    m_oOutBuffer.Allocate(STAGE_SIZE, false);
    m_oInBuffer.Allocate(STAGE_SIZE, false);
    BeginData(flags);
    return true;
}

void CSyncFileStream::Attach(int fd)
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = fd;
}

void CSyncFileStream::Flush(bool final)
{
    if (m_nHandle < 0)
        throw VFH::EWriteException(VCM::CString(L"<sync temporary>"));
    VCM::CBinaryData& chunk = PrepareChunk(final);
    const unsigned char* data = chunk.GetData();
    size_t left = chunk.GetSize();
    // A write may take only part: of 10 bytes, 4 taken leaves data advanced by 4 and left at 6.
    while (left > 0)
    {
        const ssize_t n = ::write(m_nHandle, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw VFH::EWriteException(VCM::CString(L"<sync temporary>"));
        data += n;
        left -= static_cast<size_t>(n);
    }
    m_nWritten += chunk.GetSize();
    ChunkSent();
}

void CSyncFileStream::Close()
{
    if (m_nHandle < 0)
        return;
    FinishText();
    if (HasUnflushed())
        Flush(true);
    // Given up before the steps that can fail, so neither a second Close nor the destructor closes
    // the number again.
    const int handle = m_nHandle;
    m_nHandle = -1;
    if (m_nFinalMode != 0 && ::fchmod(handle, static_cast<mode_t>(m_nFinalMode)) == 0)
        m_nGivenMode = m_nFinalMode;
    bool ok = true;
    if (m_bSetTimes)
    {
        struct timeval times[2];
        times[0] = m_oTime;
        times[1] = times[0];
        // Set after the last write, which would otherwise move the modification time.
        ok = ::futimes(handle, times) == 0;
    }
    ok = ::close(handle) == 0 && ok;
    m_oKeyword.ResetFlags();
    FinishDigestOnClose();
    if (!ok)
        throw VFH::EWriteException(VCM::CString(L"<sync temporary>"));
}

void CSyncFileStream::SetModificationTime(const VCM::CTimestamp& time)
{
    m_bSetTimes = true;
    time.GetTimeval(&m_oTime);
}

} // namespace TARNIX::VRO
