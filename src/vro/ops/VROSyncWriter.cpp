// The writer thread of a sync's download queue (VROSyncWriter.h).

#include "vroops/VROSyncWriter.h"

#include "vcm/VCMFileUtils.h"
#include "vfh/VFHStreamBase.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROSyncFileStream.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace TARNIX::VRO
{

CSyncWriter::~CSyncWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_jobs.clear();
        m_nBytes = 0;
    }
    m_oWork.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    for (const TDone& done : m_done)
        if (!done.temporary.empty())
            ::unlink(done.temporary.c_str());
}

void CSyncWriter::Push(TJob job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    const size_t size = job.data.size();
    m_oSpace.wait(lock, [&] { return m_nBytes == 0 || m_nBytes + size <= kSyncWriterLimit; });
    m_nBytes += size;
    if (job.kind == EKind::End)
        ++m_nOutstanding;
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_oWork.notify_one();
}

void CSyncWriter::Begin(int channel, unsigned int requestID,
                        std::unique_ptr<VFH::CWriteStream> stream)
{
    TJob job;
    job.kind = EKind::Begin;
    job.nChannel = channel;
    job.nRequestID = requestID;
    job.stream = std::move(stream);
    Push(std::move(job));
}

void CSyncWriter::Create(int channel, unsigned int requestID,
                         std::unique_ptr<CSyncFileStream> stream, std::string stem)
{
    TJob job;
    job.kind = EKind::Begin;
    job.nChannel = channel;
    job.nRequestID = requestID;
    job.pAttach = stream.get();
    job.stream = std::move(stream);
    job.stem = std::move(stem);
    Push(std::move(job));
}

void CSyncWriter::Data(int channel, const unsigned char* data, size_t size)
{
    if (size == 0)
        return;
    TJob job;
    job.nChannel = channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_spare.empty())
        {
            job.data = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    job.data.resize(size);
    std::memcpy(job.data.data(), data, size);
    Push(std::move(job));
}

void CSyncWriter::End(int channel, const VCM::CTimestamp& time)
{
    TJob job;
    job.kind = EKind::End;
    job.nChannel = channel;
    job.time = time;
    Push(std::move(job));
}

void CSyncWriter::Drop(int channel)
{
    TJob job;
    job.kind = EKind::Drop;
    job.nChannel = channel;
    Push(std::move(job));
}

bool CSyncWriter::Take(TDone& done, bool wait)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait)
        m_oDone.wait(lock, [&] { return !m_done.empty() || m_nOutstanding == 0; });
    if (m_done.empty())
        return false;
    done = std::move(m_done.front());
    m_done.pop_front();
    --m_nOutstanding;
    return true;
}

size_t CSyncWriter::Outstanding() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nOutstanding;
}

void CSyncWriter::Abort()
{
    std::deque<TJob> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        dropped.swap(m_jobs);
        m_nBytes = 0;
    }
    // Streams never handed to the thread close here; the thread closes its own.
    dropped.clear();
    Drop(0);
    Drop(1);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_oSpace.wait(lock, [&] { return m_jobs.empty() && !m_bBusy; });
    for (const TDone& done : m_done)
        if (!done.temporary.empty())
            ::unlink(done.temporary.c_str());
    m_done.clear();
    m_nOutstanding = 0;
}

void CSyncWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_oWork.wait(lock, [&] { return m_bStop || !m_jobs.empty(); });
        if (m_bStop)
            break;
        TJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_nBytes -= job.data.size();
        m_bBusy = true;
        lock.unlock();
        m_oSpace.notify_all();
        Perform(job);
        lock.lock();
        m_bBusy = false;
        if (!job.data.empty() && m_spare.size() < 8)
            m_spare.push_back(std::move(job.data));
        if (m_jobs.empty())
            m_oSpace.notify_all();
    }
    // Whatever the thread still held closes with it.
    lock.unlock();
    for (TSlot& slot : m_slots)
        Discard(slot);
}

void CSyncWriter::Discard(TSlot& slot)
{
    slot.stream.reset();
    if (!slot.temporary.empty())
        ::unlink(slot.temporary.c_str());
    slot.temporary.clear();
    slot.error = nullptr;
    slot.bConversion = false;
    slot.bCreateFailed = false;
    slot.tried.clear();
    slot.nErrno = 0;
    slot.nRequestID = 0;
}

void CSyncWriter::Open(TSlot& slot, TJob& job)
{
    Discard(slot);
    slot.stream = std::move(job.stream);
    slot.nRequestID = job.nRequestID;
    try
    {
        slot.digest.Init();
    }
    catch (...)
    {
        slot.error = std::current_exception();
        slot.stream.reset();
        return;
    }
    if (!job.pAttach)
        return;
    const std::string& stem = job.stem;
    const int fd = VCM::CreateExclusiveFsFile([&](unsigned long attempt)
                                              { return stem + std::to_string(attempt); },
                                              slot.tried, 0600, kSyncTemporaryAttempts);
    if (fd < 0)
    {
        slot.bCreateFailed = true;
        slot.nErrno = errno;
        slot.error = std::make_exception_ptr(
            VFH::EWriteException(VCM::CString(slot.tried.c_str(), *wxConvFileName)));
        slot.stream.reset();
        return;
    }
    slot.temporary = slot.tried;
    slot.tried.clear();
    job.pAttach->Attach(fd);
}

void CSyncWriter::Perform(TJob& job)
{
    TSlot& slot = m_slots[job.nChannel & 1];
    switch (job.kind)
    {
    case EKind::Begin:
        Open(slot, job);
        return;
    case EKind::Data:
        if (!slot.stream)
            return;
        try
        {
            slot.digest.Update(job.data.data(), static_cast<unsigned long>(job.data.size()));
            slot.stream->Write(job.data.data(), job.data.size());
        }
        catch (VFH::EConversionException&)
        {
            slot.error = std::current_exception();
            slot.bConversion = true;
            slot.stream.reset();
        }
        catch (...)
        {
            slot.error = std::current_exception();
            slot.stream.reset();
        }
        return;
    case EKind::End:
    {
        TDone done;
        done.nRequestID = slot.nRequestID;
        if (slot.stream && !slot.error)
        {
            try
            {
                if (!job.time.IsZero())
                    slot.stream->SetModificationTime(job.time);
                slot.stream->Close();
                done.digest = slot.digest.GetDigest();
            }
            catch (VFH::EConversionException&)
            {
                slot.error = std::current_exception();
                slot.bConversion = true;
            }
            catch (...)
            {
                slot.error = std::current_exception();
            }
        }
        else if (!slot.error)
            slot.error =
                std::make_exception_ptr(VFH::EWriteException(VCM::CString(L"<sync temporary>")));
        done.error = slot.error;
        done.bConversion = slot.bConversion;
        done.bCreateFailed = slot.bCreateFailed;
        done.tried = std::move(slot.tried);
        done.nErrno = slot.nErrno;
        // A failed file's temporary goes; a whole one is handed over.
        if (!done.error)
            done.temporary = std::move(slot.temporary);
        Discard(slot);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(std::move(done));
        }
        m_oDone.notify_all();
        return;
    }
    case EKind::Drop:
        Discard(slot);
        return;
    }
}

} // namespace TARNIX::VRO
