#include "vfh/VFHFileReadStream.h"

#include "vcm/VCMTimestamp.h"
#include "vfh/VFHZlib.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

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
// Blocks the reads ahead may hold read and not yet taken, besides the one being filled: the
// memory stays a few blocks whatever the file's size.
constexpr size_t AHEAD_BLOCKS = 3;
// The reads ahead are worth their thread only for a file with more than this left to read.
constexpr unsigned long long AHEAD_FROM = 2 * BLOCK_CHUNK;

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
    // A file cut while it was read: the system may hand out the cut-off part of the last page
    // read as zeros, and it makes the new size known before it clears them. Bytes past the
    // size the file has now are no longer its bytes: they are left out and the end is seen.
    struct stat now;
    const off_t at = done != 0 ? ::lseek(handle, 0, SEEK_CUR) : -1;
    if (at >= 0 && ::fstat(handle, &now) == 0 && S_ISREG(now.st_mode) && now.st_size < at)
    {
        done -= std::min(done, static_cast<size_t>(at - now.st_size));
        ended = true;
    }
    return static_cast<ssize_t>(done);
}

// The reads of the block size a hashed file's block takes: a whole block, or a quarter where
// the first or the last block of the file is read in quarters.
size_t BlockReadSize(unsigned long long read, unsigned long long blockedSize)
{
    const bool last =
        blockedSize != 0 && blockedSize != UNKNOWN_LEFT && blockedSize <= read + BLOCK_CHUNK;
    return read < BLOCK_CHUNK || last ? BLOCK_CHUNK / 4 : BLOCK_CHUNK;
}

} // namespace

// The reads ahead: a thread reads the file's blocks in order, as the caller's reads would have,
// into the empty blocks it is given, and queues each filled one; it ends at the file's end, at
// a failed read, or once asked to stop, and a read never starts after that.
struct CFileReadStream::TReadAhead
{
    struct TFilled
    {
        VCM::TDigestBlock m_aBytes;
        size_t m_nLength = 0;
        bool m_bEnded = false;  // the end was seen by this read
        bool m_bFailed = false; // this read failed: nothing after it was read
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;       // a block filled or given, or the stop asked for
    std::deque<TFilled> m_aFilled;           // filled blocks, oldest first
    std::vector<VCM::TDigestBlock> m_aEmpty; // blocks to fill
    std::thread m_oThread;
    bool m_bStop = false; // the caller asks the thread to end
    // The thread's own: the descriptor, the bytes read so far, the size the stream knew when
    // the reads began (0: not known) and the size measured for the last blocks' quarters.
    int m_nHandle = -1;
    unsigned long long m_nRead = 0;
    unsigned long long m_nLimit = 0;
    unsigned long long m_nBlockedSize = 0;

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            // Woken for two blocks at a time, or for one the caller waits for.
            m_changed.wait(lock,
                           [this] {
                               return m_bStop || m_aEmpty.size() >= 2 ||
                                      (!m_aEmpty.empty() && m_aFilled.empty());
                           });
            if (m_bStop)
                return;
            TFilled filled;
            filled.m_aBytes = std::move(m_aEmpty.back());
            m_aEmpty.pop_back();
            lock.unlock();
            const size_t want = BlockReadSize(m_nRead, m_nBlockedSize);
            ssize_t n = -1;
            try
            {
                if (filled.m_aBytes.size() < BLOCK_CHUNK)
                    filled.m_aBytes.resize(BLOCK_CHUNK);
                const unsigned long long left =
                    m_nLimit != 0 && m_nLimit >= m_nRead ? m_nLimit - m_nRead : UNKNOWN_LEFT;
                n = ReadFully(m_nHandle, filled.m_aBytes.data(), want, left, filled.m_bEnded);
            }
            catch (const std::bad_alloc&)
            {
                n = -1; // as a failed read: the caller reports the file unreadable
            }
            filled.m_bFailed = n < 0;
            filled.m_nLength = n > 0 ? static_cast<size_t>(n) : 0;
            m_nRead += filled.m_nLength;
            lock.lock();
            const bool last = filled.m_bFailed || filled.m_bEnded;
            m_aFilled.push_back(std::move(filled));
            m_changed.notify_all();
            if (last)
                return;
        }
    }
};

CFileReadStream::CFileReadStream()
    : m_pZStream(nullptr), m_bZInitialised(false), m_bZEnded(false), m_bOpenPending(false),
      m_nHandle(-1), m_nLimit(0)
{
}

CFileReadStream::~CFileReadStream()
{
    StopReadAhead();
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
    StopReadAhead();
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
    StopReadAhead();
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
    {
        ReleaseChunkBlock();
        // Read otherwise from here on: the reading goes on from the caller's place, past
        // which the reads ahead may have gone.
        if (StopReadAhead() && ::lseek(handle, static_cast<off_t>(m_nSourceBytes), SEEK_SET) !=
                                   static_cast<off_t>(m_nSourceBytes))
            throw EReadException(m_strPath);
    }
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
            // A large file's reads go on ahead on a thread of their own once its size is
            // known: the digest's thread then sets the pace, not these reads.
            if (!m_pReadAhead && m_bHashAhead && !m_bEndSeen && m_nBlockedSize != UNKNOWN_LEFT &&
                m_nBlockedSize > m_nSourceBytes + AHEAD_FROM)
                StartReadAhead(handle);
            if (m_pReadAhead)
            {
                n = static_cast<ssize_t>(TakeReadAhead());
                into = m_aBlock.data();
            }
            else
            {
                n = ReadChunk(handle, into, BlockReadSize(m_nSourceBytes, m_nBlockedSize));
                if (n < 0)
                    throw EReadException(m_strPath);
            }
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

bool CFileReadStream::StartReadAhead(int handle)
{
    auto ahead = std::make_unique<TReadAhead>();
    ahead->m_nHandle = handle;
    ahead->m_nRead = m_nSourceBytes;
    ahead->m_nLimit = m_nLimit;
    ahead->m_nBlockedSize = m_nBlockedSize;
    // Sized by the thread, which is the first to touch their pages.
    ahead->m_aEmpty.resize(AHEAD_BLOCKS);
    try
    {
        ahead->m_oThread = std::thread([reads = ahead.get()] { reads->Run(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    m_pReadAhead = std::move(ahead);
    return true;
}

size_t CFileReadStream::TakeReadAhead()
{
    TReadAhead& ahead = *m_pReadAhead;
    TReadAhead::TFilled filled;
    {
        std::unique_lock<std::mutex> lock(ahead.m_mutex);
        // The chunk block is filled next, in exchange for the oldest one filled: the blocks of
        // the reads stay as many as they began with.
        if (!m_aBlock.empty())
            ahead.m_aEmpty.push_back(std::move(m_aBlock));
        if (ahead.m_aEmpty.size() >= 2 || ahead.m_aFilled.empty())
            ahead.m_changed.notify_all();
        // The thread ends only after queueing its last block, which ends the reads here: a
        // block is always to come.
        ahead.m_changed.wait(lock, [&ahead] { return !ahead.m_aFilled.empty(); });
        filled = std::move(ahead.m_aFilled.front());
        ahead.m_aFilled.pop_front();
    }
    m_aBlock = std::move(filled.m_aBytes);
    if (filled.m_bFailed || filled.m_bEnded)
    {
        // The thread has ended with this block; a read after a failure starts anew here.
        StopReadAhead();
        if (filled.m_bFailed)
            throw EReadException(m_strPath);
        m_bEndSeen = true;
    }
    return filled.m_nLength;
}

bool CFileReadStream::StopReadAhead()
{
    if (!m_pReadAhead)
        return false;
    TReadAhead& ahead = *m_pReadAhead;
    {
        std::lock_guard<std::mutex> lock(ahead.m_mutex);
        ahead.m_bStop = true;
    }
    ahead.m_changed.notify_all();
    // A read already running ends first: one block at most.
    ahead.m_oThread.join();
    const bool past = ahead.m_nRead != m_nSourceBytes;
    m_pReadAhead.reset();
    return past;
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
    StopReadAhead();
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
    StopReadAhead();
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
