// The writer thread of a sync's download queue (VROSyncWriter.h).

#include "vroops/VROSyncWriter.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vfh/VFHStreamBase.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROSyncFileStream.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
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
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        m_bCreatorStop = true;
        m_plans.clear();
    }
    m_oWork.notify_all();
    m_oPlan.notify_all();
    m_oMade.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    if (m_creator.joinable())
        m_creator.join();
    for (const TDone& done : m_done)
        if (!done.temporary.empty())
            ::unlink(done.temporary.c_str());
    for (auto& [id, made] : m_made)
        Remove(made);
}

void CSyncWriter::Remove(TMade& made)
{
    if (made.fd >= 0)
        ::close(made.fd);
    if (!made.name.empty())
        ::unlink(made.name.c_str());
    made.fd = -1;
    made.name.clear();
}

void CSyncWriter::Plan(unsigned int requestID, std::string stem)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        if (!m_creator.joinable())
            m_creator = std::thread([this] { RunCreator(); });
        TMade& made = m_made[requestID];
        Remove(made);
        made = TMade();
        m_plans.push_back(TPlan{requestID, std::move(stem)});
        // A busy creator goes on to the plans waiting by itself; an idle one is woken by the
        // writer thread (WakeCreator, Open), or here once many wait.
        wake = m_plans.size() >= kSyncPlanWake;
    }
    if (wake)
        m_oPlan.notify_one();
}

void CSyncWriter::WakeCreator()
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        wake = !m_plans.empty() && !m_bCreating;
    }
    if (wake)
        m_oPlan.notify_one();
}

void CSyncWriter::Forget(unsigned int requestID)
{
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        auto found = m_made.find(requestID);
        if (found == m_made.end())
            return;
        // One the creator is making now goes when it is made.
        Remove(found->second);
        m_made.erase(found);
        for (auto it = m_plans.begin(); it != m_plans.end(); ++it)
            if (it->nRequestID == requestID)
            {
                m_plans.erase(it);
                break;
            }
    }
    m_oMade.notify_all();
}

void CSyncWriter::RunCreator()
{
    std::unique_lock<std::mutex> lock(m_createMutex);
    for (;;)
    {
        m_oPlan.wait(lock, [&] { return m_bCreatorStop || !m_plans.empty(); });
        if (m_bCreatorStop)
            break;
        TPlan plan = std::move(m_plans.front());
        m_plans.pop_front();
        m_bCreating = true;
        lock.unlock();
        TMade made;
        made.bDone = true;
        const size_t slash = plan.stem.rfind('/');
        if (slash != std::string::npos)
            made.fd = VCM::CreateUnnamedFsFile(plan.stem.substr(0, slash ? slash : 1), 0600);
        made.bUnnamed = made.fd >= 0;
        if (!made.bUnnamed)
            made.fd = VCM::CreateExclusiveFsFile([&](unsigned long attempt)
                                                 { return plan.stem + std::to_string(attempt); },
                                                 made.tried, 0600, kSyncTemporaryAttempts);
        if (made.fd < 0)
            made.nErrno = errno;
        else if (!made.bUnnamed)
            made.name.swap(made.tried);
        made.stem = std::move(plan.stem);
        lock.lock();
        m_bCreating = false;
        auto found = m_made.find(plan.nRequestID);
        if (found == m_made.end() || found->second.bDone)
            Remove(made); // forgotten meanwhile
        else
            found->second = std::move(made);
        // Woken outside the lock, so that neither the woken writer nor the next plan waits
        // for it behind the wake.
        lock.unlock();
        m_oMade.notify_all();
        lock.lock();
    }
}

void CSyncWriter::Push(TJob job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    const size_t size = job.nHeld;
    const auto room = [&] { return m_nBytes == 0 || m_nBytes + size <= kSyncWriterLimit; };
    if (!room())
    {
        // Only the thread makes room: it is working before this waits for it.
        if (WakeLocked(true))
            m_oWork.notify_one();
        m_oSpace.wait(lock, room);
    }
    if (m_bIdle && m_jobs.empty())
        m_tWakeFirst = std::chrono::steady_clock::now();
    m_nBytes += size;
    m_nWakeBytes += size;
    if (job.kind == EKind::End)
    {
        ++m_nOutstanding;
        ++m_nWakeEnds;
    }
    // A drop is rare, and what it closes should not stay open for the next blocks.
    const bool always = job.kind == EKind::Drop;
    m_jobs.push_back(std::move(job));
    // The storage the thread wrote comes back for the next block, not through the allocator:
    // the oldest first: the one longest out of the thread's cache, which the caller then
    // writes without taking its lines back from the other processor.
    if (!m_pNextSpare && !m_spare.empty())
    {
        m_pNextSpare = std::move(m_spare.front());
        m_spare.pop_front();
        m_nSpareBytes -= m_pNextSpare->GetCapacity();
    }
    const bool wake = WakeLocked(always);
    lock.unlock();
    if (wake)
        m_oWork.notify_one();
}

bool CSyncWriter::WakeLocked(bool always)
{
    // A busy thread goes on to the jobs queued by itself; an idle one with nothing queued has
    // nothing to wake for.
    if (!m_bIdle || m_jobs.empty())
        return false;
    if (!always && m_nWakeBytes < kSyncWriterWakeBytes && m_nWakeEnds < kSyncWriterWakeEnds &&
        std::chrono::steady_clock::now() - m_tWakeFirst < kSyncWriterWakeDelay)
        return false;
    m_bIdle = false;
    return true;
}

void CSyncWriter::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool wake = WakeLocked(true);
    lock.unlock();
    if (wake)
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
                         std::unique_ptr<CSyncFileStream> stream)
{
    TJob job;
    job.kind = EKind::Begin;
    job.nChannel = channel;
    job.nRequestID = requestID;
    job.pAttach = stream.get();
    job.stream = std::move(stream);
    Push(std::move(job));
}

std::unique_ptr<VCM::CBuffer> CSyncWriter::TakeSpare()
{
    if (!m_pNextSpare)
        return std::make_unique<VCM::CBuffer>();
    return std::move(m_pNextSpare);
}

void CSyncWriter::Data(int channel, const unsigned char* data, size_t size)
{
    if (size == 0)
        return;
    TJob job;
    job.nChannel = channel;
    job.block = TakeSpare();
    // Into the spare's room as it is: no zero fill of bytes about to be overwritten.
    std::memcpy(job.block->GetWritePtr(size), data, size);
    job.nSize = size;
    job.nHeld = job.block->GetCapacity();
    Push(std::move(job));
}

void CSyncWriter::DataInMessage(int channel, VCM::CBuffer& msg, const unsigned char* data,
                                size_t size)
{
    if (size == 0)
        return;
    const auto start = reinterpret_cast<uintptr_t>(msg.GetBuffer());
    const auto at = reinterpret_cast<uintptr_t>(data);
    const size_t length = msg.GetLength();
    // Only storage that no other buffer shares may change threads: the share count is the
    // caller's thread's alone.
    if (!msg.HoldsBlockAlone() || at < start || at - start > length || size > length - (at - start))
    {
        Data(channel, data, size);
        return;
    }
    TJob job;
    job.nChannel = channel;
    job.block = TakeSpare();
    job.block->Swap(msg);
    msg.Reset();
    job.nOffset = static_cast<size_t>(at - start);
    job.nSize = size;
    job.nHeld = job.block->GetCapacity();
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
    // A completion counted here is in m_done: the lock below makes it visible.
    if (!wait && m_nReady.load(std::memory_order_acquire) == 0)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (wait)
    {
        // The end waited for may be queued with the thread not woken for it yet.
        if (WakeLocked(true))
            m_oWork.notify_one();
        m_oDone.wait(lock, [&] { return !m_done.empty() || m_nOutstanding == 0; });
    }
    if (m_done.empty())
        return false;
    done = std::move(m_done.front());
    m_done.pop_front();
    m_nReady.store(m_done.size(), std::memory_order_release);
    --m_nOutstanding;
    return true;
}

size_t CSyncWriter::Outstanding() const
{
    // Counted and taken on the caller's thread only: no lock.
    return m_nOutstanding;
}

void CSyncWriter::Abort()
{
    std::deque<TJob> dropped;
    bool writing = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        writing = m_thread.joinable();
        dropped.swap(m_jobs);
        m_nBytes = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_createMutex);
        m_plans.clear();
        for (auto& [id, made] : m_made)
            Remove(made);
        m_made.clear();
    }
    m_oMade.notify_all();
    // Streams never handed to the thread close here; the thread closes its own.
    dropped.clear();
    if (writing)
    {
        Drop(0);
        Drop(1);
    }
    {
        std::unique_lock<std::mutex> creating(m_createMutex);
        m_oMade.wait(creating, [&] { return !m_bCreating; });
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_oSpace.wait(lock, [&] { return m_jobs.empty() && !m_bBusy; });
    for (const TDone& done : m_done)
        if (!done.temporary.empty())
            ::unlink(done.temporary.c_str());
    m_done.clear();
    m_nReady.store(0, std::memory_order_release);
    m_nOutstanding = 0;
}

void CSyncWriter::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    bool woken = true;
    for (;;)
    {
        while (!m_bStop && m_jobs.empty())
        {
            // Idle: what is queued from now on counts towards the next wake.
            m_bIdle = true;
            m_nWakeBytes = 0;
            m_nWakeEnds = 0;
            m_oWork.wait(lock);
            woken = true;
        }
        m_bIdle = false;
        if (m_bStop)
            break;
        TJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_nBytes -= job.nHeld;
        m_bBusy = true;
        lock.unlock();
        m_oSpace.notify_all();
        // The batch's transfers find their temporaries made, or being made, as they begin.
        if (woken)
            WakeCreator();
        woken = false;
        Perform(job);
        lock.lock();
        m_bBusy = false;
        if (job.block && m_nSpareBytes + job.nHeld <= kSyncWriterLimit)
        {
            m_nSpareBytes += job.nHeld;
            m_spare.push_back(std::move(job.block));
        }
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
    slot.pOwn = nullptr;
    if (slot.nLinkFd >= 0)
        ::close(slot.nLinkFd);
    slot.nLinkFd = -1;
    slot.stem.clear();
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
    // The request's temporary, once the creator made it.
    TMade made;
    {
        std::unique_lock<std::mutex> lock(m_createMutex);
        auto found = m_made.end();
        // Its plan may be among those an idle creator was not woken for yet; a busy one goes
        // on to them by itself.
        if (!m_plans.empty() && !m_bCreating)
        {
            lock.unlock();
            m_oPlan.notify_one();
            lock.lock();
        }
        m_oMade.wait(lock,
                     [&]
                     {
                         found = m_made.find(job.nRequestID);
                         return m_bCreatorStop || found == m_made.end() || found->second.bDone;
                     });
        if (found != m_made.end() && found->second.bDone)
        {
            made = std::move(found->second);
            m_made.erase(found);
        }
    }
    if (!made.bDone)
    {
        slot.error =
            std::make_exception_ptr(VFH::EWriteException(VCM::CString(L"<sync temporary>")));
        slot.stream.reset();
        return;
    }
    if (made.fd < 0)
    {
        slot.bCreateFailed = true;
        slot.nErrno = made.nErrno;
        slot.tried = std::move(made.tried);
        slot.error = std::make_exception_ptr(
            VFH::EWriteException(VCM::CString(slot.tried.c_str(), *wxConvFileName)));
        slot.stream.reset();
        return;
    }
    if (made.bUnnamed)
    {
        slot.nLinkFd = ::fcntl(made.fd, F_DUPFD_CLOEXEC, 0);
        if (slot.nLinkFd < 0)
        {
            ::close(made.fd);
            slot.error = std::make_exception_ptr(
                VFH::EWriteException(VCM::CString(made.stem.c_str(), *wxConvFileName)));
            slot.stream.reset();
            return;
        }
        slot.stem = std::move(made.stem);
    }
    slot.temporary = std::move(made.name);
    job.pAttach->Attach(made.fd);
    slot.pOwn = job.pAttach;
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
        WriteBlock(slot, job);
        return;
    case EKind::End:
        Finish(slot, job);
        return;
    case EKind::Drop:
        Discard(slot);
        return;
    }
}

void CSyncWriter::WriteBlock(TSlot& slot, const TJob& job)
{
    if (!slot.stream)
        return;
    try
    {
        const auto* bytes =
            reinterpret_cast<const unsigned char*>(job.block->GetBuffer()) + job.nOffset;
        slot.digest.Update(bytes, static_cast<unsigned long>(job.nSize));
        slot.stream->Write(bytes, job.nSize);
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
}

void CSyncWriter::CloseWritten(TSlot& slot, const VCM::CTimestamp& time, TDone& done)
{
    if (slot.stream && !slot.error)
    {
        try
        {
            if (!time.IsZero())
                slot.stream->SetModificationTime(time);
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
}

void CSyncWriter::NameUnnamed(TSlot& slot)
{
    const std::string& stem = slot.stem;
    std::string name;
    if (VCM::LinkExclusiveFsFile(
            slot.nLinkFd, [&](unsigned long attempt) { return stem + std::to_string(attempt); },
            name, kSyncTemporaryAttempts))
        slot.temporary = std::move(name);
    else
    {
        slot.bCreateFailed = true;
        slot.nErrno = errno;
        slot.tried = std::move(name);
        slot.error = std::make_exception_ptr(
            VFH::EWriteException(VCM::CString(slot.tried.c_str(), *wxConvFileName)));
    }
}

void CSyncWriter::Finish(TSlot& slot, const TJob& job)
{
    TDone done;
    done.nRequestID = slot.nRequestID;
    CloseWritten(slot, job.time, done);
    // A whole unnamed temporary gets its name now.
    if (!slot.error && slot.nLinkFd >= 0)
    {
        NameUnnamed(slot);
        // Named, or failed with the name last tried.
        TARNIX_INVARIANT(slot.error || !slot.temporary.empty());
    }
    done.error = slot.error;
    done.bConversion = slot.bConversion;
    done.bCreateFailed = slot.bCreateFailed;
    done.tried = std::move(slot.tried);
    done.nErrno = slot.nErrno;
    // A failed file's temporary goes; a whole one is handed over.
    if (!done.error)
    {
        done.temporary = std::move(slot.temporary);
        done.nMode = slot.pOwn ? slot.pOwn->GetGivenMode() : 0;
    }
    Discard(slot);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done.push_back(std::move(done));
        m_nReady.store(m_done.size(), std::memory_order_release);
    }
    m_oDone.notify_all();
}

} // namespace TARNIX::VRO
