#pragma once

#include "vfh/VFHWriteStream.h"

#include <string>
#include <sys/types.h>

struct z_stream_s;

namespace TARNIX::VFH
{

// Write stream over a local file, starting at a byte offset: the file's first offset bytes
// are kept, everything after them is replaced by what is written (optionally deflated, level
// 1), and the file can be given a chosen modification time.
//
// The new content is written to a temporary file in the same folder (its first offset bytes
// copied from the old file) and renamed over the file by Close, so the file always holds
// either its old content or the complete new one: a failed write, a failed Close or a stream
// destroyed without Close leaves the old file as it was. The file keeps its permission bits;
// a new file gets 0666 less the process's file-creation mask. A symbolic link is followed:
// the file it leads to is replaced.
class CFileWriteStream : public CWriteStream
{
public:
    CFileWriteStream();
    ~CFileWriteStream() override;

    // False when the file cannot be written (not writable, not a regular file, no folder) or
    // the temporary copy cannot be made.
    bool Open(const wchar_t* path, unsigned short flags, unsigned int offset);
    void Flush(bool final) override;
    // Flushes, finishes the compressed data and puts the new content in place with its mode
    // and, after SetModificationTime, its times. Failures raise EWriteException.
    void Close() override;
    void SetModificationTime(const VCM::CTimestamp& time) override;
    bool IsOpen() const override { return m_nHandle >= 0; }
    void RemoveData() override {}

    const VCM::CString& GetPath() const { return m_strPath; }

private:
    class CSink;
    // Writes all bytes to the temporary file; a failure abandons it and raises.
    void WriteOut(const unsigned char* data, size_t length);
    // Closes and deletes the temporary file; the target stays as it was.
    void Abandon();

    VCM::CString m_strPath;        // the file's path as given; empty when closed
    std::string m_strTarget;       // the file to replace (links resolved), locale-encoded
    std::string m_strTemp;         // the temporary file beside it; empty when none
    VCM::CBinaryData m_oZipBuffer; // deflate output of the current flush
    int m_nHandle;                 // descriptor of the temporary file, -1 when closed
    z_stream_s* m_pZStream;        // the deflater; owned, null until first use
    bool m_bZInitialised;          // deflateInit succeeded on m_pZStream
    bool m_bKeepMode;              // the file existed: its mode goes to the new content
    mode_t m_nMode;                // permission bits of the existing file
    bool m_bSetTimes;              // SetModificationTime was called on this stream
    long long m_nTimeSeconds;      // the time given: POSIX seconds
    long m_nTimeMicros;            // and microseconds
};

} // namespace TARNIX::VFH
