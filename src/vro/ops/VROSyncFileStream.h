#pragma once

// The write stream of a sync's temporary file: the file types' conversions of CWriteStream
// (encoding, line ends, keywords) written straight into a descriptor the sync created
// exclusively, so no second temporary is made beside it. Compressed data (STREAM_ZLIB) is not
// taken: Open refuses it.

#include "vfh/VFHWriteStream.h"

#include <string>

#include <sys/time.h>

namespace TARNIX::VRO
{

class CSyncFileStream final : public VFH::CWriteStream
{
public:
    CSyncFileStream() {}
    ~CSyncFileStream() override;

    // The sync's own temporary at native for writing: never through a link, regular files
    // only, emptied when it holds anything (an empty one is not truncated: on some file systems
    // closing a truncated file starts its write-back at once). -1 when it cannot be opened.
    static int OpenTemporary(const std::string& native, bool create);
    // Takes the descriptor (closed by Close or the destructor); false for compressed options.
    bool Open(int fd, unsigned short flags);
    // Open without the descriptor, which Attach gives later: the conversions can be set up
    // first (on the queue's thread) and the file created where it is written (the writer
    // thread). Nothing may be written before Attach.
    bool Prepare(unsigned short flags);
    void Attach(int fd);
    // The mode the file gets at Close, after its last write (0: it keeps the one it was made
    // with). A file system that refuses it leaves the mode to whoever checks the file next.
    void SetFinalMode(unsigned int mode) { m_nFinalMode = mode; }
    // The mode Close gave the file through its descriptor; 0 when it gave none (none was set,
    // or the file system refused it).
    unsigned int GetGivenMode() const { return m_nGivenMode; }
    void Flush(bool final) override;
    // Final flush, times, close; failures raise EWriteException.
    void Close() override;
    void SetModificationTime(const VCM::CTimestamp& time) override;
    bool IsOpen() const override { return m_nHandle >= 0; }
    void RemoveData() override {}

private:
    int m_nHandle = -1;            // the temporary, -1 when closed
    bool m_bSetTimes = false;      // SetModificationTime was called
    unsigned int m_nFinalMode = 0; // permission bits given at Close; 0: none
    unsigned int m_nGivenMode = 0; // m_nFinalMode once fchmod took it at Close; 0 until then
    struct timeval m_oTime = {};   // the time given
};

} // namespace TARNIX::VRO
