#pragma once

#include "vfh/VFHReadStream.h"

#include <memory>
#include <sys/types.h>

struct z_stream_s;

namespace TARNIX::VFH
{

// Read stream over a local file. The file is opened only when data is first needed, read in
// chunks (2048 bytes, 4096 when converting), inflated when STREAM_ZLIB is set, and deleted on
// close with STREAM_DELETE_ON_CLOSE.
//
// A compressed file is one zlib stream (RFC 1950). It is valid only when the stream reaches
// its end before the file does; a file that ends first (cut short, or empty) raises
// EInflateException with Z_BUF_ERROR. Bytes after the stream's end are ignored.
//
// A large file read raw with its digest hashed ahead (a submit's content) is read by a thread
// of its own a few blocks ahead of the caller, with the same reads in the same order: the
// caller's thread takes each block as it comes, hands it to the digest and copies it out.
class CFileReadStream : public CReadStream
{
public:
    CFileReadStream();
    ~CFileReadStream() override;

    // Always true; a missing or unreadable file shows at the first read.
    bool Open(const wchar_t* path, unsigned short flags);
    // The descriptor, opening the file when pending; -1 when it cannot be opened.
    int GetHandle() const;
    // After Open: reads this descriptor of the same file, positioned at its start, instead of
    // opening the path, and closes it as its own. size: the file's size as its opener saw it
    // on that descriptor (0: measured when asked for).
    void AdoptHandle(int handle, unsigned long long size = 0);
    // The file is not opened through a symbolic link (set before the first read): a link
    // makes the opening fail.
    void SetNoFollow(bool on) { m_bNoFollow = on; }
    bool IsOpen() const override;
    const VCM::CString& GetPath() const { return m_strPath; }
    // The file's size in bytes; the reading position is not moved.
    unsigned long long GetLimit() const;
    bool SourceSize(unsigned long long& bytes) const override
    {
        bytes = GetLimit();
        return true;
    }
    void GetModificationTime(VCM::CTimestamp& time) const override;
    void Rewind() override;
    void Close() override;
    void ReadIntoBuffer() override;

private:
    void ResetInflater();
    // One chunk's read of the file: nothing once the end was seen, and no read after a short
    // one that reached the measured size (the file's end then).
    ssize_t ReadChunk(int handle, unsigned char* into, size_t length);
    // The reads ahead begin on their own thread, at the file's position; false when no thread
    // is to be had (the caller then reads on).
    bool StartReadAhead(int handle);
    // The next block the reads ahead filled, put in place of the chunk block; its length.
    size_t TakeReadAhead();
    // Ends the reads ahead and their thread, dropping the blocks not taken. true when blocks
    // or a read still running were dropped: the file's position is then past the caller's.
    bool StopReadAhead();

    struct TReadAhead;

    VCM::CString m_strPath;              // the file's path; empty when closed
    VCM::CBinaryData m_oZipBuffer;       // compressed bytes of the current read
    z_stream_s* m_pZStream;              // the inflater; owned, null until first use
    bool m_bZInitialised;                // inflateInit succeeded on m_pZStream
    bool m_bZEnded;                      // the compressed stream has reached its end
    mutable bool m_bOpenPending;         // Open was called and the file is not opened yet
    bool m_bNoFollow = false;            // refuse to open through a symbolic link
    mutable int m_nHandle;               // the descriptor, -1 when none
    mutable unsigned long long m_nLimit; // size once measured; 0 means measure again
    bool m_bEndSeen = false;             // a read met the end since Open, AdoptHandle or Rewind
    // The size measured once a file read in blocks for the digest has filled its first block
    // (it sets where the last blocks are cut, never what is read); 0 until then.
    unsigned long long m_nBlockedSize = 0;
    std::unique_ptr<TReadAhead> m_pReadAhead; // the reads ahead and their thread; null when none
};

} // namespace TARNIX::VFH
