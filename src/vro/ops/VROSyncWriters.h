#pragma once

// The download queue's writers: the files of a sync go to the writer threads in turn, so that
// one file's writing and hashing runs beside the next ones', with the calls and the order of
// completions of a single writer (VROSyncWriter.h). A request goes to a writer when it is
// planned (or, without a plan, when its transfer begins) and stays with it; a channel's blocks,
// end and drop go to the writer of the transfer it carries; completions are handed out in the
// order the ends were handed over, whichever writer finishes first. Every call comes from the
// queue's one thread.

#include "vroops/VROSyncWriter.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VCM
{
class CBuffer;
class CTimestamp;
} // namespace TARNIX::VCM

namespace TARNIX::VRO
{

class CSyncFileStream;

// Writer threads of one download queue. Writing a file into the page cache costs more than
// receiving it, so two writers fall behind the server and the receiving thread; a third keeps
// up, a fourth gains nothing.
constexpr size_t kSyncWriters = 3;

class CSyncWriters
{
public:
    using TDone = CSyncWriter::TDone;

    CSyncWriters() = default;
    CSyncWriters(const CSyncWriters&) = delete;
    CSyncWriters& operator=(const CSyncWriters&) = delete;

    // As CSyncWriter's calls of the same names.
    void Begin(int channel, unsigned int requestID, std::unique_ptr<VFH::CWriteStream> stream);
    void Plan(unsigned int requestID, std::string stem);
    void Forget(unsigned int requestID);
    void Create(int channel, unsigned int requestID, std::unique_ptr<CSyncFileStream> stream);
    void Data(int channel, const unsigned char* data, size_t size);
    void DataInMessage(int channel, VCM::CBuffer& msg, const unsigned char* data, size_t size);
    void End(int channel, const VCM::CTimestamp& time);
    void Drop(int channel);
    // The next completion in the order of the ends: false when it is not there yet (wait:
    // when none is still to come), even if a later one is.
    bool Take(TDone& done, bool wait);
    size_t Outstanding() const;
    void Flush();
    void Abort();

private:
    // The writer a request was given: the one of its plan, else the next in turn.
    size_t Assign(unsigned int requestID);
    CSyncWriter& OfChannel(int channel) { return m_writers[m_aChannelWriter[channel ? 1 : 0]]; }

    CSyncWriter m_writers[kSyncWriters];
    std::map<unsigned int, size_t> m_mapPlanned; // planned requests not begun -> writer
    size_t m_aChannelWriter[2] = {0, 0};         // the writer of each channel's transfer
    std::deque<size_t> m_aEnds;                  // the writer of each end not taken, in order
    size_t m_nNext = 0;                          // the writer the next request goes to
};

} // namespace TARNIX::VRO
