#pragma once

// The write stream of a sync's temporary file: the file types' conversions of CWriteStream
// (encoding, line ends, keywords) written straight into a descriptor the sync created
// exclusively, so no second temporary is made beside it. Compressed data (STREAM_ZLIB) is not
// taken: Open refuses it.

#include "vfh/VFHWriteStream.h"

#include <sys/time.h>

namespace TARNIX::VRO
{

class CSyncFileStream final : public VFH::CWriteStream
{
public:
    CSyncFileStream() {}
    ~CSyncFileStream() override;

    // Takes the descriptor (closed by Close or the destructor); false for compressed options.
    bool Open(int fd, unsigned short flags);
    void Flush(bool final) override;
    // Final flush, times, close; failures raise EWriteException.
    void Close() override;
    void SetModificationTime(const VCM::CTimestamp& time) override;
    bool IsOpen() const override { return m_nHandle >= 0; }
    void RemoveData() override {}

private:
    int m_nHandle = -1;          // the temporary, -1 when closed
    bool m_bSetTimes = false;    // SetModificationTime was called
    struct timeval m_oTime = {}; // the time given
};

} // namespace TARNIX::VRO
