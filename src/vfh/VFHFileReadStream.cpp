#include "vfh/VFHFileReadStream.h"

#include "vcm/VCMTimestamp.h"
#include "vfh/VFHZlib.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VFH
{

namespace
{

// Compressed bytes taken from the file per read.
const size_t ZIP_CHUNK = 1024;
// Bytes per read of the file, plain or to be converted: large reads keep the system calls
// few next to the work on the bytes.
const size_t PLAIN_CHUNK = 65536;
// A chunk read in place for a digest hashed beside the reader: one piece of the digest's.
const size_t BLOCK_CHUNK = 262144;
const size_t CONVERT_CHUNK = 65536;

// What a file still holds by its measured size, when that is not known.
constexpr unsigned long long UNKNOWN_LEFT = ~0ULL;

// Reads until length bytes or the end. ended is set once the end is seen: a read that gave
// nothing, or a short read that reached left, the bytes the file held by its measured size
// (a short read before that size reads on, so a file cut or grown meanwhile is read whole).
ssize_t ReadFully(int handle, unsigned char* buffer, size_t length, unsigned long long left,
                  bool& ended)
{
    size_t done = 0;
    while (done < length)
    {
        const ssize_t n = ::read(handle, buffer + done, length - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
        {
            ended = true;
            break;
        }
        done += static_cast<size_t>(n);
        if (done < length && left != UNKNOWN_LEFT && done >= left)
        {
            ended = true;
            break;
        }
    }
    return static_cast<ssize_t>(done);
}

} // namespace

CFileReadStream::CFileReadStream()
    : m_pZStream(nullptr), m_bZInitialised(false), m_bZEnded(false), m_bOpenPending(false),
      m_nHandle(-1), m_nLimit(0)
{
}

CFileReadStream::~CFileReadStream()
{
    try
    {
        if (GetHandle() >= 0)
        {
            ::close(m_nHandle);
            m_nHandle = -1;
            if (m_wFlags & STREAM_DELETE_ON_CLOSE)
                wxRemoveFile(m_strPath);
        }
    }
    catch (...)
    {
        // A destructor must not throw; the handle is closed before anything that can.
    }
    if (m_pZStream)
    {
        if (m_bZInitialised)
            inflateEnd(m_pZStream);
        delete m_pZStream;
    }
}

void CFileReadStream::ResetInflater()
{
    m_bZEnded = false;
    if (!m_bZInitialised)
        return;
    const int rc = inflateReset(m_pZStream);
    if (rc != Z_OK)
        throw EInflateException(rc);
}

bool CFileReadStream::Open(const wchar_t* path, unsigned short flags)
{
    // A file still open is closed first (with its own flags), so no descriptor leaks.
    if (m_nHandle >= 0)
        Close();
    m_bCalcHash = false;
    m_bHashStarted = false;
    m_oKeyword.ResetFlags();
    m_oOutBuffer.Allocate(PLAIN_CHUNK, false);
    m_oInBuffer.Allocate(PLAIN_CHUNK, false);
    m_oWideBuffer.Allocate(PLAIN_CHUNK, false);
    m_strPath = path ? path : L"";
    m_wFlags = flags;
    m_bOpenPending = true;
    m_nLimit = 0;
    m_bEndSeen = false;
    m_nBlockedSize = 0;
    ResetReadState();
    m_oOutBuffer.SetSize(0);
    m_oInBuffer.SetSize(0);
    if (flags & STREAM_ZLIB)
        ResetInflater();
    return true;
}

int CFileReadStream::GetHandle() const
{
    if (m_bOpenPending)
    {
        m_bOpenPending = false;
        const wxCharBuffer name = m_strPath.mb_str(wxConvLibc);
        m_nHandle = name.data()
                        ? ::open(name.data(), O_RDONLY | O_CLOEXEC | (m_bNoFollow ? O_NOFOLLOW : 0))
                        : -1;
    }
    return m_nHandle;
}

void CFileReadStream::AdoptHandle(int handle, unsigned long long size)
{
    if (handle < 0)
        return; // the path is opened at the first read, as Open left it
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = handle;
    m_bOpenPending = false;
    m_nLimit = size;
    m_bEndSeen = false;
    m_nBlockedSize = 0;
}

bool CFileReadStream::IsOpen() const
{
    return m_bOpenPending || m_nHandle >= 0;
}

ssize_t CFileReadStream::ReadChunk(int handle, unsigned char* into, size_t length)
{
    if (m_bEndSeen)
        return 0; // what one more read would find
    const unsigned long long left =
        m_nLimit != 0 && m_nLimit >= m_nSourceBytes ? m_nLimit - m_nSourceBytes : UNKNOWN_LEFT;
    return ReadFully(handle, into, length, left, m_bEndSeen);
}

void CFileReadStream::ReadIntoBuffer()
{
    const int handle = GetHandle();
    if (handle < 0)
        throw EReadException(m_strPath);

    const bool block = !(m_wFlags & STREAM_ZLIB) && WantsChunkBlock();
    if (!block)
        ReleaseChunkBlock();
    if (!(m_wFlags & STREAM_ZLIB))
    {
        size_t size;
        ssize_t n;
        if (block)
        {
            // Read where the digest takes it from, without a copy into its pieces.
            unsigned char* into = TakeChunkBlock(BLOCK_CHUNK);
            // The chunk before may have gone to the digest: nothing views it from here on.
            m_oOutBuffer.SetView(into, 0);
            // The first and the last block of a large file are read in quarters: the digest
            // has each as soon as the reader has handed all of it out (hashing ahead, as soon
            // as it is read), and so starts a quarter after the first bytes and ends a
            // quarter's hashing after the last, instead of a whole block's.
            if (m_nBlockedSize == 0 && m_nSourceBytes >= BLOCK_CHUNK)
            {
                struct stat info;
                m_nBlockedSize = ::fstat(handle, &info) == 0 && info.st_size > 0
                                     ? static_cast<unsigned long long>(info.st_size)
                                     : UNKNOWN_LEFT;
            }
            const bool last = m_nBlockedSize != 0 && m_nBlockedSize != UNKNOWN_LEFT &&
                              m_nBlockedSize <= m_nSourceBytes + BLOCK_CHUNK;
            const size_t want =
                m_nSourceBytes < BLOCK_CHUNK || last ? BLOCK_CHUNK / 4 : BLOCK_CHUNK;
            n = ReadChunk(handle, into, want);
            if (n < 0)
                throw EReadException(m_strPath);
            m_oOutBuffer.SetView(into, static_cast<size_t>(n));
            GiveChunkBlockAhead(static_cast<size_t>(n));
            m_nSourceBytes += static_cast<unsigned long long>(n);
            m_nBufferEnd = static_cast<size_t>(n);
            m_nBufferPos = 0;
            return;
        }
        if (ConvertNeeded(true))
        {
            n = ReadChunk(handle, m_oInBuffer.Allocate(CONVERT_CHUNK, false), CONVERT_CHUNK);
            if (n < 0)
                throw EReadException(m_strPath);
            m_oInBuffer.SetSize(static_cast<size_t>(n));
            size = n > 0 ? Convert() : 0;
        }
        else
        {
            n = ReadChunk(handle, m_oOutBuffer.Allocate(PLAIN_CHUNK, false), PLAIN_CHUNK);
            if (n < 0)
                throw EReadException(m_strPath);
            m_oOutBuffer.SetSize(static_cast<size_t>(n));
            size = static_cast<size_t>(n);
        }
        m_nSourceBytes += static_cast<unsigned long long>(n);
        m_nBufferEnd = size;
        m_nBufferPos = 0;
        return;
    }

    m_nBufferEnd = 0;
    m_nBufferPos = 0;
    if (m_bZEnded)
        return; // bytes after the compressed stream are not data
    const ssize_t n = ReadChunk(handle, m_oZipBuffer.Allocate(ZIP_CHUNK, false), ZIP_CHUNK);
    if (n < 0)
        throw EReadException(m_strPath);
    if (n == 0)
        throw EInflateException(Z_BUF_ERROR); // the file ends inside the compressed stream
    if (!m_pZStream)
    {
        m_pZStream = new z_stream;
        std::memset(m_pZStream, 0, sizeof(*m_pZStream));
    }
    if (!m_bZInitialised)
    {
        const int rc = inflateInit(m_pZStream);
        if (rc != Z_OK)
            throw EInflateException(rc);
        m_bZInitialised = true;
    }
    const bool converting = ConvertNeeded(false);
    VCM::CBinaryData& target = converting ? m_oInBuffer : m_oOutBuffer;
    target.SetSize(0);
    m_bZEnded = InflateInto(*m_pZStream, m_oZipBuffer.GetData(), static_cast<size_t>(n), target);
    m_nSourceBytes += static_cast<unsigned long long>(n);
    m_nBufferEnd = converting ? Convert() : target.GetSize();
}

unsigned long long CFileReadStream::GetLimit() const
{
    if (m_nLimit != 0)
        return m_nLimit;
    const int handle = GetHandle();
    if (handle < 0)
        throw EReadException(m_strPath);
    // Measured without seeking, so that a stream being read keeps its place.
    struct stat info;
    if (::fstat(handle, &info) != 0)
        throw EReadException(m_strPath);
    m_nLimit = static_cast<unsigned long long>(info.st_size);
    return m_nLimit;
}

void CFileReadStream::GetModificationTime(VCM::CTimestamp& time) const
{
    const int handle = GetHandle();
    struct stat info;
    if (handle >= 0 && ::fstat(handle, &info) == 0)
        time = VCM::CTimestamp(static_cast<long>(info.st_mtime), 0);
}

void CFileReadStream::Rewind()
{
    const int handle = GetHandle();
    if (handle < 0 || ::lseek(handle, 0, SEEK_SET) != 0)
        throw EReadException(m_strPath);
    ResetReadState();
    m_bEndSeen = false;
    m_nBlockedSize = 0;
    if (m_wFlags & STREAM_ZLIB)
        ResetInflater();
    m_oKeyword.ResetFlags();
}

void CFileReadStream::Close()
{
    if (m_nHandle < 0)
        return;
    ::close(m_nHandle);
    m_nHandle = -1;
    if ((m_wFlags & STREAM_ZLIB) && m_bZInitialised)
    {
        m_bZInitialised = false;
        const int rc = inflateEnd(m_pZStream);
        if (rc != Z_OK)
            throw EInflateException(rc);
    }
    if (m_wFlags & STREAM_DELETE_ON_CLOSE)
        wxRemoveFile(m_strPath);
    m_strPath.clear();
    FinishDigestOnClose();
}

} // namespace TARNIX::VFH
