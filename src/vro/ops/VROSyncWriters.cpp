/*
 * Spreads a sync's files over several writer threads while keeping the calling pattern of one. A
 * request is bound to a writer by its plan or by the start of its transfer, and the channel table
 * then carries blocks, end and drop to that writer. The queue of ends holds writer indices in
 * hand-over order, and completions are collected by asking the writer at its front. The tables
 * have no lock, so the calls must come from one thread.
 */
#include "vroops/VROSyncWriters.h"

#include "vfh/VFHWriteStream.h"
#include "vroops/VROSyncFileStream.h"

#include <utility>

namespace TARNIX::VRO
{

// Uses up the request's plan, so its entry lives only until the transfer begins. Without one the
// turn moves on: with three writers, requests go to 0, 1, 2, then 0 again.
size_t CSyncWriters::Assign(unsigned int requestID)
{
    auto planned = m_mapPlanned.find(requestID);
    if (planned != m_mapPlanned.end())
    {
        const size_t writer = planned->second;
        m_mapPlanned.erase(planned);
        return writer;
    }
    const size_t writer = m_nNext;
    m_nNext = (m_nNext + 1) % kSyncWriters;
    return writer;
}

void CSyncWriters::Plan(unsigned int requestID, std::string stem)
{
    auto planned = m_mapPlanned.find(requestID);
    size_t writer = 0;
    if (planned != m_mapPlanned.end())
        writer = planned->second; // planned again: the writer that made the first plan
    else
    {
        writer = m_nNext;
        m_nNext = (m_nNext + 1) % kSyncWriters;
        m_mapPlanned.emplace(requestID, writer);
    }
    m_writers[writer].Plan(requestID, std::move(stem));
}

void CSyncWriters::Forget(unsigned int requestID)
{
    auto planned = m_mapPlanned.find(requestID);
    if (planned != m_mapPlanned.end())
    {
        const size_t writer = planned->second;
        m_mapPlanned.erase(planned);
        m_writers[writer].Forget(requestID);
        return;
    }
    // Not planned, or begun already: a writer that holds nothing of it ignores the call.
    for (CSyncWriter& writer : m_writers)
        writer.Forget(requestID);
}

void CSyncWriters::Begin(int channel, unsigned int requestID,
                         std::unique_ptr<VFH::CWriteStream> stream)
{
    const size_t writer = Assign(requestID);
    m_aChannelWriter[channel ? 1 : 0] = writer;
    m_writers[writer].Begin(channel, requestID, std::move(stream));
}

void CSyncWriters::Create(int channel, unsigned int requestID,
                          std::unique_ptr<CSyncFileStream> stream)
{
    const size_t writer = Assign(requestID);
    m_aChannelWriter[channel ? 1 : 0] = writer;
    m_writers[writer].Create(channel, requestID, std::move(stream));
}

void CSyncWriters::Data(int channel, const unsigned char* data, size_t size)
{
    OfChannel(channel).Data(channel, data, size);
}

void CSyncWriters::DataInMessage(int channel, VCM::CBuffer& msg, const unsigned char* data,
                                 size_t size)
{
    OfChannel(channel).DataInMessage(channel, msg, data, size);
}

void CSyncWriters::End(int channel, const VCM::CTimestamp& time)
{
    // The index is read once, for the writer and the queue; it is queued after the writer accepted
    // the end, so an End that throws leaves no entry for Take.
    const size_t writer = m_aChannelWriter[channel ? 1 : 0];
    m_writers[writer].End(channel, time);
    m_aEnds.push_back(writer);
}

void CSyncWriters::Drop(int channel)
{
    OfChannel(channel).Drop(channel);
}

bool CSyncWriters::Take(TDone& done, bool wait)
{
    if (m_aEnds.empty())
        return false;
    // The later ends' writers work on while the first end's is waited for.
    if (wait)
        Flush();
    // Each writer returns its own completions in order, so the front writer's next one belongs to
    // the oldest end. With ends from writers 1, 2, 1, a finished writer 2 waits until writer 1 has
    // delivered.
    if (!m_writers[m_aEnds.front()].Take(done, wait))
        return false;
    m_aEnds.pop_front();
    return true;
}

size_t CSyncWriters::Outstanding() const
{
    return m_aEnds.size(); // an entry per end handed over and not taken, as each writer counts
}

void CSyncWriters::Flush()
{
    for (CSyncWriter& writer : m_writers)
        writer.Flush();
}

void CSyncWriters::Abort()
{
    for (CSyncWriter& writer : m_writers)
        writer.Abort();
    // The writers dropped their completions, so entries kept here would make Take ask for ones
    // that no longer come.
    m_aEnds.clear();
    m_mapPlanned.clear();
}

} // namespace TARNIX::VRO
