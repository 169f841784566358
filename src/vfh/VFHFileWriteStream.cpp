/*
 * Writes a local file by building the new content in a temporary file in the target's folder and
 * renaming it over the target on Close, so readers of the target see the old content until then.
 * Open picks the real target, creates the temporary and copies any head to be kept; Flush sends
 * each prepared chunk to it, plain or deflated; Close finishes the text, sets mode and times, and
 * renames. A failed write, or destruction without Close, goes through Abandon, which removes the
 * temporary and leaves the target as it was.
 */
#include "vfh/VFHFileWriteStream.h"

#include "vcm/VCMDigest.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMTimestamp.h"
#include "vfh/VFHWriteTemporaries.h"
#include "vfh/VFHZlib.h"

#include <wx/strconv.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace TARNIX::VFH
{

namespace
{

// Size of one piece of deflate output written at a time.
const size_t ZIP_PIECE = 8192;

// Loops because write may take less than asked: of 8192 bytes, 5000 may go first and 3192 on the
// next turn. An interrupted call is repeated, and false can leave part of the data written.
bool WriteAll(int handle, const unsigned char* data, size_t length)
{
    while (length > 0)
    {
        const ssize_t n = ::write(handle, data, length);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this, a write that takes nothing would repeat forever.
        if (n == 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the first length bytes of the file source into handle; a shorter source copies
// what it has.
bool CopyHead(const std::string& source, int handle, unsigned long long length)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    unsigned char buffer[16384];
    bool ok = true;
    while (length > 0)
    {
        // For a length of 20000 this asks for 16384 bytes, then for 3616, so nothing past the head
        // is copied.
        const size_t want = length < sizeof(buffer) ? static_cast<size_t>(length) : sizeof(buffer);
        const ssize_t n = ::read(in, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(handle, buffer, static_cast<size_t>(n)))
        {
            ok = false;
            break;
        }
        length -= static_cast<unsigned long long>(n);
    }
    ::close(in);
    return ok;
}

} // namespace

// Receives the deflated pieces from DeflateInto. With STREAM_ZLIB, m_nWritten therefore counts
// compressed bytes, each piece added after its write succeeded.
class CFileWriteStream::CSink final : public IDeflateSink
{
public:
    explicit CSink(CFileWriteStream& stream) : m_rStream(stream) {}
    void Put(const unsigned char* data, size_t length) override
    {
        m_rStream.WriteOut(data, length);
        m_rStream.m_nWritten += length;
    }

private:
    CFileWriteStream& m_rStream; // the stream whose temporary file receives the output
};

CFileWriteStream::CFileWriteStream()
    : m_nHandle(-1), m_pZStream(nullptr), m_bZInitialised(false), m_bKeepMode(false), m_nMode(0),
      m_bSetTimes(false), m_nTimeSeconds(0), m_nTimeMicros(0)
{
}

CFileWriteStream::~CFileWriteStream()
{
    // A handle still open here means Close did not complete, so the partial content is dropped,
    // not put in place.
    if (m_nHandle >= 0)
        Abandon();
    if (m_pZStream)
    {
        if (m_bZInitialised)
            deflateEnd(m_pZStream);
        delete m_pZStream;
    }
}

// Can be called repeatedly: the handle and the temporary's name are cleared, so a second call
// finds nothing to do. The name may be set without a handle, when Close fails at its rename.
void CFileWriteStream::Abandon()
{
    if (m_nHandle >= 0)
        ::close(m_nHandle);
    m_nHandle = -1;
    if (!m_strTemp.empty())
    {
        ::unlink(m_strTemp.c_str());
        NoteWriteTemporaryEnded(m_strTemp);
    }
    m_strTemp.clear();
}

bool CFileWriteStream::Open(const wchar_t* path, unsigned short flags, unsigned int offset)
{
    m_bCalcHash = false;
    m_bHashStarted = false;
    // Reopening without Close discards the earlier write; its target keeps its old content.
    if (m_nHandle >= 0)
        Abandon();
    m_bSetTimes = false;

    const VCM::CString given(path ? path : L"");
    const wxCharBuffer name = given.mb_str(wxConvLibc);
    if (!name.data() || !*name.data())
        return false;
    std::string target = name.data();
    struct stat info;
    // A rename onto a symbolic link would replace the link itself, so the file it leads to becomes
    // the target. A link that cannot be resolved fails the Open.
    if (::lstat(target.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    {
        char resolved[PATH_MAX];
        if (!::realpath(target.c_str(), resolved))
            return false;
        target = resolved;
    }
    const bool exists = ::stat(target.c_str(), &info) == 0;
    // Renaming needs write permission on the folder, not on the file, so without the access check
    // a read-only file would be replaced.
    if (exists && (!S_ISREG(info.st_mode) || ::access(target.c_str(), W_OK) != 0))
        return false;
    // errno is still the one stat set, since access is not called when stat failed. A missing file
    // is fine; other errors are not.
    if (!exists && errno != ENOENT)
        return false;

    // "/a/b.txt" gives folder "/a" and base "b.txt", and so a temporary such as
    // "/a/.b.txt.tnx-0123456789ab". Staying in the target's folder lets rename replace it in one
    // step.
    const size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The new content goes to a fresh file beside the target that becomes the target itself,
    // so it takes the user's usual mode (0666 less the umask) rather than 0600.
    try
    {
        m_nHandle = CreateNotedTemporary(
            [&](unsigned long)
            {
                unsigned char random[6];
                VCM::GenerateRandomBytes(random, sizeof(random));
                char suffix[16];
                std::snprintf(suffix, sizeof(suffix), "%02x%02x%02x%02x%02x%02x", random[0],
                              random[1], random[2], random[3], random[4], random[5]);
                return folder + "/." + base + ".tnx-" + suffix;
            },
            m_strTemp, 0666, 16);
    }
    catch (...)
    {
        m_nHandle = -1;
    }
    if (m_nHandle < 0)
    {
        m_strTemp.clear();
        return false;
    }
    // Noted before it was made; from here every road ends it through Close or Abandon.
    if (exists && offset > 0 && !CopyHead(target, m_nHandle, offset))
    {
        Abandon();
        return false;
    }
    // Brings the temporary to exactly offset bytes. With offset 100 and an old file of 60 bytes,
    // 60 are copied and the other 40 read as zeros; writing then starts at byte 100.
    if ((offset > 0 && ::ftruncate(m_nHandle, offset) != 0) ||
        ::lseek(m_nHandle, offset, SEEK_SET) != static_cast<off_t>(offset))
    {
        Abandon();
        return false;
    }

    m_strTarget = target;
    m_bKeepMode = exists;
    m_nMode = info.st_mode & 07777;
    m_oOutBuffer.Allocate(STAGE_SIZE, false);
    m_oInBuffer.Allocate(STAGE_SIZE, false);
    m_strPath = given;
    // Data written behind the head of a file kept continues it: no mark goes in its middle.
    BeginData(offset > 0 ? static_cast<unsigned short>(flags | STREAM_DISABLE_BOM) : flags);
    // The deflater is still initialised when an earlier compressed write was abandoned; its
    // leftover state must not run into the new stream.
    if ((flags & STREAM_ZLIB) && m_bZInitialised)
    {
        const int rc = deflateReset(m_pZStream);
        if (rc != Z_OK)
        {
            Abandon();
            throw EDeflateException(rc);
        }
    }
    return true;
}

void CFileWriteStream::WriteOut(const unsigned char* data, size_t length)
{
    // After a failure the handle is -1, so later flushes throw and a later Close returns at once.
    if (m_nHandle < 0 || !WriteAll(m_nHandle, data, length))
    {
        Abandon();
        throw EWriteException(m_strPath);
    }
}

void CFileWriteStream::Flush(bool final)
{
    if (m_nHandle < 0)
        throw EWriteException(m_strPath);
    VCM::CBinaryData& chunk = PrepareChunk(final);
    if (!(m_wFlags & STREAM_ZLIB))
    {
        WriteOut(chunk.GetData(), chunk.GetSize());
        m_nWritten += chunk.GetSize();
    }
    else
    {
        if (!m_pZStream)
        {
            m_pZStream = new z_stream;
            std::memset(m_pZStream, 0, sizeof(*m_pZStream));
        }
        if (!m_bZInitialised)
        {
            const int rc = deflateInit(m_pZStream, 1);
            if (rc != Z_OK)
                throw EDeflateException(rc);
            m_bZInitialised = true;
        }
        CSink sink(*this);
        DeflateInto(*m_pZStream, chunk.GetData(), chunk.GetSize(), final, m_oZipBuffer, ZIP_PIECE,
                    sink);
    }
    // Reached only when the whole chunk was written or deflated, as failures above throw.
    ChunkSent();
}

void CFileWriteStream::Close()
{
    if (m_nHandle < 0)
        return;
    try
    {
        FinishText();
        // A compressed stream needs its final Flush even with nothing pending, because that ends
        // the zlib data. It also ensures that the deflater exists for deflateEnd below.
        if (HasUnflushed() || (m_wFlags & STREAM_ZLIB))
            Flush(true);
        if (m_wFlags & STREAM_ZLIB)
        {
            // Cleared first so that the destructor does not end the deflater a second time if
            // deflateEnd reports an error.
            m_bZInitialised = false;
            const int rc = deflateEnd(m_pZStream);
            if (rc != Z_OK)
                throw EDeflateException(rc);
        }
        // Set on the handle before the rename, so the target does not appear with the temporary's
        // mode, and after the writes, which can clear set-user-ID bits.
        if (m_bKeepMode && ::fchmod(m_nHandle, m_nMode) != 0)
            throw EWriteException(m_strPath);
        if (m_bSetTimes)
        {
            struct timeval times[2];
            times[0].tv_sec = static_cast<time_t>(m_nTimeSeconds);
            times[0].tv_usec = m_nTimeMicros;
            // Access and modification time both get the requested value.
            times[1] = times[0];
            if (::futimes(m_nHandle, times) != 0)
                throw EWriteException(m_strPath);
        }
        // The member is cleared before close, so that Abandon in the handler below does not close
        // the same number twice. The result of close counts because a delayed write error can
        // surface there.
        const int handle = m_nHandle;
        m_nHandle = -1;
        if (::close(handle) != 0 || ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
            throw EWriteException(m_strPath);
        NoteWriteTemporaryEnded(m_strTemp);
        // The name now belongs to no file; clearing it keeps a later Abandon from unlinking it.
        m_strTemp.clear();
    }
    catch (...)
    {
        Abandon();
        m_strPath.clear();
        m_oKeyword.ResetFlags();
        throw;
    }
    m_strPath.clear();
    m_oKeyword.ResetFlags();
    FinishDigestOnClose();
}

void CFileWriteStream::SetModificationTime(const VCM::CTimestamp& time)
{
    // Applied when the new content is put in place, after its last write.
    struct timeval value;
    time.GetTimeval(&value);
    m_bSetTimes = true;
    m_nTimeSeconds = value.tv_sec;
    m_nTimeMicros = value.tv_usec;
}

} // namespace TARNIX::VFH
