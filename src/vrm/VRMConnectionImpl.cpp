#include "vrm/VRMConnectionImpl.h"

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMReport.h"
#include "vcm/VCMTrace.h"
#include "vcm/VCMUtils.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnectionMessages.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"

#include <snappy.h>
#include <wx/app.h>
#include <wx/log.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/uio.h>

#define MSG_TRACE VCM::CDebugTrace(VCM::CDebugTrace::TRACE_MSG, __FILE__, __LINE__)

namespace TARNIX::VRM
{

namespace
{

// Data messages keep the block length's top bit clear.
constexpr unsigned long kMaxDataBlock = 0x7FFF;
// Bit of a block's length word that marks its bytes as Snappy-compressed.
constexpr unsigned long kCompressedBlockFlag = 0x8000;
// Blocks of a stream sent raw without a compression attempt after one that did not shrink;
// each retry that does not shrink doubles the run (plus one), up to the longest.
constexpr unsigned int kRawBlocksAfterNoGain = 15;
constexpr unsigned int kLongestRawRun = 1023;
// Data messages one gathered write takes at the least: fewer (a small file's, a stream read in
// small chunks) go into the queue and out with the messages after them, in fewer writes.
constexpr unsigned int kLeastDirectFrames = 32;

std::atomic<uint64_t> s_nNextSerial{1};

} // namespace

VCM::CString EServerDisconnected::GetErrorMessage() const
{
    return VCM::CString(L"Connection to server lost");
}

CConnection::CConnection() : CMsgTarget(nullptr, 0), m_nSerial(s_nNextSerial.fetch_add(1)) {}

CConnection::~CConnection() {}

namespace
{
thread_local int t_nOwnCallsWaiting = 0; // method calls of this thread waiting for replies
thread_local int t_nPumps = 0;           // pumps of this thread, one inside the other
} // namespace

CConnection::CCallWaiting::CCallWaiting(CConnection& connection) : m_rConnection(connection)
{
    ++t_nOwnCallsWaiting;
    m_rConnection.m_nCallsWaiting.fetch_add(1);
}

CConnection::CCallWaiting::~CCallWaiting()
{
    --t_nOwnCallsWaiting;
    if (m_rConnection.m_nCallsWaiting.fetch_sub(1) == 1)
        m_rConnection.OnCallsWaitingEnded();
}

bool CConnection::IsCallWaitingElsewhere() const
{
    return t_nOwnCallsWaiting == 0 && t_nPumps == 0 && m_nCallsWaiting.load() > 0;
}

CConnection::CPumping::CPumping()
{
    ++t_nPumps;
    CCancellableWait::EnterPump();
}

CConnection::CPumping::~CPumping()
{
    CCancellableWait::LeavePump();
    --t_nPumps;
}

CConnectionImpl::CConnectionImpl(IConnectionProxyBase* proxy) : m_pOwningProxy(proxy)
{
    BindOwningProxy(proxy, this);
}

CConnectionImpl::~CConnectionImpl()
{
    m_aEvents.clear();
    ReleaseAllObjectHandles();
}

CServerInfo& CConnectionImpl::GetServerInfo() const
{
    return m_pOwningProxy->GetServerInfo();
}

void CConnectionImpl::SetServerInfo(const CServerInfo& entry)
{
    m_pOwningProxy->SetServerInfo(entry);
}

// Handle map ------------------------------------------------------------------------------------

void CConnectionImpl::SetObjectHandleMap(unsigned short handle, CMsgTarget* target)
{
    SetObjectHandleMap(handle, target, kObjectTypeNone);
}

void CConnectionImpl::SetObjectHandleMap(unsigned short handle, CMsgTarget* target,
                                         unsigned char type)
{
    VCM::TObjectInvokeRef<CMsgTarget> replaced; // let go of after the map is consistent
    VCM::CAutoMutex lock(m_oMutex);
    m_oHandleMap.Lookup(handle, replaced);
    m_oHandleMap.SetAt(handle, VCM::TObjectInvokeRef<CMsgTarget>(target));
    m_oHandleTypes.SetAt(handle, type);
}

bool CConnectionImpl::ReleaseObjectHandle(unsigned short handle)
{
    VCM::TObjectInvokeRef<CMsgTarget> released; // let go of after the map is consistent
    VCM::CAutoMutex lock(m_oMutex);
    if (!m_oHandleMap.Lookup(handle, released))
        return false;
    m_oHandleMap.RemoveAt(handle);
    m_oHandleTypes.RemoveAt(handle);
    return true;
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::ObjectFromHandle(unsigned short handle)
{
    VCM::CAutoMutex lock(m_oMutex);
    VCM::TObjectInvokeRef<CMsgTarget> target;
    if (!m_oHandleMap.Lookup(handle, target) || !target.IsOk())
        return {};
    if (!IsMsgTargetPresentInMap(target.GetObject(), this))
        return {};
    return target;
}

VCM::TObjectInvokeRef<CMsgTarget> CConnectionImpl::ObjectFromHandle(unsigned short handle,
                                                                    unsigned char type)
{
    VCM::CAutoMutex lock(m_oMutex);
    unsigned char mapped = kObjectTypeNone;
    if (type == kObjectTypeNone || !m_oHandleTypes.Lookup(handle, mapped) || mapped != type)
        return {};
    return ObjectFromHandle(handle);
}

void CConnectionImpl::ReleaseAllObjectHandles()
{
    // Targets released here may queue messages of their own as they go.
    VCM::CMap<unsigned short, VCM::TObjectInvokeRef<CMsgTarget>> released;
    {
        VCM::CAutoMutex lock(m_oMutex);
        released = m_oHandleMap;
        m_oHandleMap.RemoveAll();
        m_oHandleTypes.RemoveAll();
    }
    // The lists kept from the map go with it.
    for (VCM::TObjectInvokeRef<CMsgTarget>* list :
         {&m_oUserEnum, &m_oGroupEnum, &m_oEventEnum, &m_oPolicySetEnum, &m_oScriptEnum,
          &m_oConnectionEnum, &m_oIssueTypeEnum, &m_oIssueStateEnum, &m_oIssueActionEnum,
          &m_oIssueFormEnum, &m_oIssueFormCtrlEnum, &m_oIssueFieldEnum, &m_oIssueTemplateEnum,
          &m_oMIMEEnum, &m_oCustomActionEnum})
        *list = VCM::TObjectInvokeRef<CMsgTarget>();
}

// Lifecycle -------------------------------------------------------------------------------------

bool CConnectionImpl::WaitForConnection(bool authenticated)
{
    const uint64_t start = ClockNowMicroseconds();
    CLastLook lastLook;
    for (;;)
    {
        if (m_bClosed || AuthenticationFailure())
            return false;
        if (IsConnected() && (!authenticated || IsAuthenticated()))
            return true;
        if (lastLook.GiveUp(ClockNowMicroseconds() - start > kLoginLimitMicroseconds))
            return false;
        // The user's cancel ends the wait; the login goes on without it.
        if (CCancellableWait::Cancelled(m_pOwningProxy))
            throw EProgressCancel();
        ProcessEvents(nullptr, nullptr, 5);
        DispatchQueuedMsgs();
    }
}

void CConnectionImpl::Closedown()
{
    // Held before the lock: the lock is given back before the last hold may let go.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    VCM::CAutoMutex lock(m_oMutex);
    if (m_bClosing)
        return;
    m_bClosing = true;
    try
    {
        if (m_bConnected && IsAuthenticated())
        {
            ReleaseAllObjectHandles();
            if (m_bConnected)
                FlushWritesToPeer();
        }
    }
    catch (EBaseException& e)
    {
        VCM::ReportError(L"Caught exception when closing down connection: %s",
                         e.GetErrorMessage().wc_str());
    }
    m_bConnected = false;
    m_bClosing = false;
}

void CConnectionImpl::OnDisconnected()
{
    // A call cut off by the lost connection ends as failed, so that a poller stops.
    for (TAsyncMethodInfo& call : m_aAsyncCalls)
    {
        if (call.m_bDone)
            continue;
        call.m_bDone = true;
        call.m_bFailed = true;
        call.m_oReply = VCM::CBuffer();
        call.m_oReply.SetCallerID(call.m_nID);
        call.m_oReply.SetHandle(call.m_nHandle);
        call.m_oReply.SetMsgCode(static_cast<unsigned short>(call.m_nCode | kReplyBit));
        call.m_oReply.Add(kResultClientFailure);
    }
    m_aDelayed.clear();
    if (m_pOwningProxy)
        m_pOwningProxy->OnConnectionLost(this);
}

// Server version --------------------------------------------------------------------------------

VCM::CString CConnectionImpl::GetServerVersion() const
{
    VCM::CString text;
    if (m_nLetter != 0)
        text.Format(L"%d/%d%c (%d)", static_cast<int>(m_nMajor), static_cast<int>(m_nMinor),
                    static_cast<wchar_t>(96 + m_nLetter), static_cast<int>(m_nBuild));
    else
        text.Format(L"%d/%d (%d)", static_cast<int>(m_nMajor), static_cast<int>(m_nMinor),
                    static_cast<int>(m_nBuild));
    return text;
}

void CConnectionImpl::GetServerVersion(unsigned short& major, unsigned char& minor,
                                       unsigned char& letter) const
{
    major = m_nMajor;
    minor = m_nMinor;
    letter = m_nLetter;
}

void CConnectionImpl::GetServerVersion(TPlatform& platform, unsigned short& major,
                                       unsigned char& minor, unsigned char& letter) const
{
    platform = m_ePlatform;
    GetServerVersion(major, minor, letter);
}

void CConnectionImpl::SetServerVersion(TPlatform platform, unsigned short major,
                                       unsigned char minor, unsigned char letter,
                                       unsigned int build)
{
    m_ePlatform = platform;
    m_nMajor = major;
    m_nMinor = minor;
    m_nLetter = letter;
    m_nBuild = build;
    m_bServerDetails = true;
}

bool CConnectionImpl::IsServerVersionAtLeast(unsigned int major, unsigned int minor,
                                             unsigned int letter) const
{
    return m_bServerDetails &&
           VCM::IsVersionAtLeast(major, minor, letter, m_nMajor, m_nMinor, m_nLetter);
}

// Asynchronous calls and events -----------------------------------------------------------------

unsigned int CConnectionImpl::AsyncMethodCall(unsigned short handle, unsigned short code,
                                              VCM::CBuffer& msg)
{
    VCM::CAutoMutex lock(m_oMutex);
    const unsigned int id = m_nNextRequestID++;
    TAsyncMethodInfo call;
    call.m_nID = id;
    call.m_nHandle = handle;
    call.m_nCode = code;
    msg.SetCallerID(id);
    QueueMsgData(msg.GetBuffer(), static_cast<unsigned long>(msg.GetLength()));
    m_aAsyncCalls.push_back(call);
    if (!m_bConnected || !FlushWritesToPeer())
        OnDisconnected(); // no reply can come: the call ends as failed at once
    return id;
}

bool CConnectionImpl::AsyncMethodCallFinished(unsigned int id)
{
    VCM::CAutoMutex lock(m_oMutex);
    for (const TAsyncMethodInfo& call : m_aAsyncCalls)
        if (call.m_nID == id)
            return call.m_bDone;
    return false;
}

void CConnectionImpl::GetAsyncMethodCallResult(unsigned int id, VCM::CBuffer& reply)
{
    VCM::CAutoMutex lock(m_oMutex);
    for (auto it = m_aAsyncCalls.begin(); it != m_aAsyncCalls.end(); ++it)
        if (it->m_nID == id)
        {
            reply = it->m_oReply;
            reply.Rewind();
            m_aAsyncCalls.erase(it);
            return;
        }
}

bool CConnectionImpl::WaitForEvent(TEvent* event, VCM::CEvent* wakeUp)
{
    if (!m_bNotificationsEnabled)
    {
        VCM::CBuffer enable;
        enable.Add(static_cast<unsigned char>(1));
        SendMsg(CONN_TX_NOTIFICATIONS, enable);
        m_bNotificationsEnabled = true;
    }
    const uint64_t start = ClockNowMicroseconds();
    CLastLook lastLook;
    for (;;)
    {
        {
            VCM::CAutoMutex lock(m_oMutex);
            if (!m_aEvents.empty())
            {
                if (event)
                    *event = m_aEvents.front();
                m_aEvents.pop_front();
                return true;
            }
        }
        bool flag = false;
        if (lastLook.GiveUp(ClockNowMicroseconds() - start > kEventWaitMicroseconds))
            return false;
        if (wakeUp)
            wakeUp->Reset();
        ProcessEvents(wakeUp, &flag, 5);
        DispatchQueuedMsgs();
        if (flag)
            return false;
    }
}

bool CConnectionImpl::PollEvent(TEvent* event, unsigned int waitMs)
{
    if (!m_bNotificationsEnabled)
    {
        VCM::CBuffer enable;
        enable.Add(static_cast<unsigned char>(1));
        SendMsg(CONN_TX_NOTIFICATIONS, enable);
        m_bNotificationsEnabled = true;
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        {
            VCM::CAutoMutex lock(m_oMutex);
            if (!m_aEvents.empty())
            {
                if (event)
                    *event = m_aEvents.front();
                m_aEvents.pop_front();
                return true;
            }
        }
        if (pass == 0)
        {
            ProcessEvents(nullptr, nullptr, waitMs);
            DispatchQueuedMsgs();
        }
    }
    return false;
}

// Queueing --------------------------------------------------------------------------------------

void CConnectionImpl::QueueMsgData(const void* data, unsigned long length)
{
    CDataWriteLocker lock(this);
    if (!m_oOutgoing.WriteMsg(data, length))
    {
        Disconnect();
        throw EServerDisconnected();
    }
}

// Content that does not shrink (packed media, archives) seldom shrinks a block later: after
// such a block the stream's next ones go raw without an attempt. A retry that does not shrink
// either makes the next run of raw blocks twice as long, so that a large file of such content
// costs few attempts; content that shrinks again is found within the longest run.
bool CConnectionImpl::WorthCompressing(const void* stream)
{
    if (m_pRawStream != stream)
    {
        m_pRawStream = nullptr;
        m_nRawBlocks = 0;
        m_nRawRun = 0;
    }
    if (m_nRawBlocks == 0)
        return true;
    --m_nRawBlocks;
    return false;
}

void CConnectionImpl::NoGainFrom(const void* stream)
{
    if (m_pRawStream != stream)
        m_nRawRun = 0;
    m_pRawStream = stream;
    m_nRawRun =
        m_nRawRun == 0 ? kRawBlocksAfterNoGain : std::min(m_nRawRun * 2 + 1, kLongestRawRun);
    m_nRawBlocks = m_nRawRun;
}

void CConnectionImpl::GainFrom(const void* stream)
{
    if (m_pRawStream == stream)
        m_nRawRun = 0;
}

unsigned long CConnectionImpl::QueueDataMsg(unsigned short handle, unsigned short code,
                                            VFH::CReadStream* stream, unsigned long size,
                                            bool compress)
{
    if (!stream || size == 0)
        return 0;
    CDataWriteLocker lock(this);
    return QueueOneDataMsg(handle, code, stream, std::min(size, kMaxDataBlock), compress,
                           !IsServerVersionAtLeast(2005, 1, 0));
}

uint64_t CConnectionImpl::QueueDataMsgs(unsigned short handle, unsigned short code,
                                        VFH::CReadStream* stream, unsigned long size, bool compress,
                                        unsigned int most, unsigned int& queued)
{
    queued = 0;
    if (!stream || size == 0 || most == 0)
        return 0;
    size = std::min(size, kMaxDataBlock);
    // One lock for the run: each message is built exactly as a single one would be.
    CDataWriteLocker lock(this);
    const bool checksum = !IsServerVersionAtLeast(2005, 1, 0);
    uint64_t taken = 0;
    while (queued < most)
    {
        if (!m_bOutgoingCompressed && !checksum && m_nSocket >= 0 && m_bConnected &&
            m_oOutgoing.IsEmpty())
        {
            unsigned int frames = 0;
            bool ended = false;
            taken +=
                SendDataDirect(handle, code, stream, size, compress, most - queued, frames, ended);
            queued += frames;
            // One write a step: the next begins with the stream's next block, so that each
            // write takes a whole block rather than its end and the next one's start.
            if (ended || frames > 0)
                break;
        }
        if (!m_bOutgoingCompressed && !checksum)
        {
            // Frames go into the queue's write area in one piece of work, without asking for
            // an area per frame; an area without room for one whole frame takes one by itself.
            unsigned int frames = 0;
            bool ended = false;
            taken +=
                QueueDataRun(handle, code, stream, size, compress, most - queued, frames, ended);
            queued += frames;
            if (ended || (frames > 0 && HasAdequateDataQueued()))
                break;
            if (frames > 0)
                continue;
        }
        const unsigned long n = QueueOneDataMsg(handle, code, stream, size, compress, checksum);
        if (n == 0)
            break;
        taken += n;
        ++queued;
        if (HasAdequateDataQueued())
            break;
    }
    return taken;
}

unsigned long CConnectionImpl::QueueOneDataMsg(unsigned short handle, unsigned short code,
                                               VFH::CReadStream* stream, unsigned long size,
                                               bool compress, bool checksum)
{
    VCM::CBinaryData block;
    // The block as a whole data message, compressed by itself when asked for and when that
    // makes it smaller (the block's length word tells the server which).
    const auto queueBlock = [&](bool compressBlock) -> unsigned long
    {
        const size_t n = stream->Read(block.Allocate(size, false), size);
        if (n == 0)
            return 0;
        block.SetSize(n);
        compressBlock = compressBlock && WorthCompressing(stream);
        VCM::CBuffer msg;
        msg.Add(block, compressBlock);
        if (compressBlock && msg.GetLength() >= 8 + 2 + n)
        {
            NoGainFrom(stream);
            msg = VCM::CBuffer();
            msg.Add(block, false);
        }
        else if (compressBlock)
            GainFrom(stream);
        msg.SetHandle(handle);
        msg.SetMsgCode(code);
        if (checksum && msg.GetLength() > 16)
            msg.CalculateCRC();
        else
            msg.ZeroCRC();
        QueueMsgData(msg.GetBuffer(), static_cast<unsigned long>(msg.GetLength()));
        return static_cast<unsigned long>(n);
    };
    if (m_bOutgoingCompressed || checksum)
        return queueBlock(!m_bOutgoingCompressed && compress);
    // Straight into the ring: prefix, header and block length around the stream's bytes. A
    // block to compress is compressed from there into a scratch area and copied back only
    // when it came out smaller; else its raw bytes stay where they were read.
    char* area = nullptr;
    unsigned long room = 0;
    if (m_oOutgoing.GetPtrForWrite(area, room))
    {
        if (room >= size + 12)
        {
            size_t n = 0;
            try
            {
                n = stream->Read(area + 12, size);
            }
            catch (...)
            {
                m_oOutgoing.FinaliseWrite(0);
                throw;
            }
            if (n == 0)
            {
                m_oOutgoing.FinaliseWrite(0);
                return 0;
            }
            const size_t stored = FinishDataFrame(handle, code, stream, area, n, size, compress);
            m_oOutgoing.FinaliseWrite(static_cast<unsigned long>(stored + 12));
            return static_cast<unsigned long>(n);
        }
        m_oOutgoing.FinaliseWrite(0);
    }
    return queueBlock(compress);
}

uint64_t CConnectionImpl::SendDataDirect(unsigned short handle, unsigned short code,
                                         VFH::CReadStream* stream, unsigned long size,
                                         bool compress, unsigned int most, unsigned int& frames,
                                         bool& ended)
{
    frames = 0;
    ended = false;
    const void* view = nullptr;
    size_t length = 0;
    if (!stream->PeekRaw(view, length))
        return 0;
    if (length == 0)
    {
        ended = true;
        return 0;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(view);
    // Two pieces a message; the bound keeps one write within what one call may gather.
    const unsigned int bound = std::min<unsigned long>(IOV_MAX / 2, length / size);
    most = std::min(most, bound);
    if (most < kLeastDirectFrames)
        return 0;
    m_aHeads.resize(static_cast<size_t>(most) * 12);
    std::vector<iovec>& pieces = m_aPieces;
    pieces.clear();
    size_t total = 0;
    while (frames < most)
    {
        const unsigned char* block = bytes + static_cast<size_t>(frames) * size;
        if (compress && WorthCompressing(stream))
        {
            // Tried as the queue's way tries it; a block that shrinks is left to that way,
            // which then tries it again with the same outcome.
            m_aPacked.resize(snappy::MaxCompressedLength(size));
            size_t packed = 0;
            snappy::RawCompress(reinterpret_cast<const char*>(block), size, m_aPacked.data(),
                                &packed);
            if (packed < size)
                break;
            NoGainFrom(stream);
        }
        unsigned char* head = m_aHeads.data() + static_cast<size_t>(frames) * 12;
        PutDataHeader(head, handle, code, size, size);
        pieces.push_back({head, 12});
        pieces.push_back({const_cast<unsigned char*>(block), size});
        total += 12 + size;
        ++frames;
    }
    if (frames == 0)
        return 0;
    msghdr message{};
    message.msg_iov = pieces.data();
    message.msg_iovlen = pieces.size();
    ssize_t written;
    do
        written = ::sendmsg(m_nSocket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (written < 0 && errno == EINTR);
    // A failed write queues everything: the flush that follows meets the failure and drops
    // the connection, as it would have for these bytes queued.
    size_t sent = written > 0 ? static_cast<size_t>(written) : 0;
    if (sent > 0)
    {
        m_nFlushed += static_cast<unsigned long>(sent);
        MSG_TRACE(L"Written %ld bytes\n", static_cast<long>(sent));
    }
    const size_t blocks = static_cast<size_t>(frames) * size;
    if (sent < total)
    {
        // The rest goes into the queue before the stream's bytes are handed out, while the
        // view still holds them.
        for (const iovec& piece : pieces)
        {
            if (sent >= piece.iov_len)
            {
                sent -= piece.iov_len;
                continue;
            }
            if (!m_oOutgoing.Write(static_cast<const char*>(piece.iov_base) + sent,
                                   static_cast<unsigned long>(piece.iov_len - sent)))
            {
                Disconnect();
                throw EServerDisconnected();
            }
            sent = 0;
        }
    }
    stream->SkipRaw(blocks);
    return blocks;
}

void CConnectionImpl::PutDataHeader(unsigned char* frame, unsigned short handle,
                                    unsigned short code, size_t stored, unsigned long word)
{
    VCM::PutBE(frame, stored + 10, 2);
    VCM::PutBE(frame + 2, 0, 4);
    VCM::PutBE(frame + 6, handle, 2);
    VCM::PutBE(frame + 8, code, 2);
    VCM::PutBE(frame + 10, word, 2);
}

size_t CConnectionImpl::FinishDataFrame(unsigned short handle, unsigned short code,
                                        const void* stream, char* area, size_t n,
                                        unsigned long size, bool compress)
{
    size_t stored = n;
    unsigned long word = static_cast<unsigned long>(n);
    if (compress && WorthCompressing(stream))
    {
        m_aPacked.resize(snappy::MaxCompressedLength(size));
        size_t packed = 0;
        snappy::RawCompress(area + 12, n, m_aPacked.data(), &packed);
        if (packed < n)
        {
            std::memcpy(area + 12, m_aPacked.data(), packed);
            stored = packed;
            word = kCompressedBlockFlag | static_cast<unsigned long>(packed);
            GainFrom(stream);
        }
        else
            NoGainFrom(stream);
    }
    PutDataHeader(reinterpret_cast<unsigned char*>(area), handle, code, stored, word);
    return stored;
}

uint64_t CConnectionImpl::QueueDataRun(unsigned short handle, unsigned short code,
                                       VFH::CReadStream* stream, unsigned long size, bool compress,
                                       unsigned int most, unsigned int& frames, bool& ended)
{
    frames = 0;
    ended = false;
    char* area = nullptr;
    unsigned long room = 0;
    if (!m_oOutgoing.GetPtrForWrite(area, room))
        return 0;
    // The frame that brings the queue to "enough" is the run's last, as when each frame was
    // queued and the level looked at after it.
    const unsigned long long enough = m_oOutgoing.GetBytesBeforeLevel(2);
    unsigned long used = 0;
    uint64_t taken = 0;
    try
    {
        while (frames < most && room - used >= size + 12)
        {
            char* frame = area + used;
            const size_t n = stream->Read(frame + 12, size);
            if (n == 0)
            {
                ended = true;
                break;
            }
            used += static_cast<unsigned long>(
                FinishDataFrame(handle, code, stream, frame, n, size, compress) + 12);
            taken += n;
            ++frames;
            if (used >= enough)
                break;
        }
    }
    catch (...)
    {
        // The frames whole before the failure stay queued, as they would one by one.
        m_oOutgoing.FinaliseWrite(used);
        throw;
    }
    m_oOutgoing.FinaliseWrite(used);
    return taken;
}

// Dispatch --------------------------------------------------------------------------------------

bool CConnectionImpl::TakeFrame(VCM::CBuffer& msg)
{
    // The pass that calls this holds the connection's lock.
    switch (NextFrame(msg))
    {
    case TCut::kFrame:
        return true;
    case TCut::kNone:
        return false;
    case TCut::kIllegal:
        MSG_TRACE(L"** Invalid message for connection 0x%p\n", static_cast<void*>(this));
        m_pOwningProxy->DisplayErrorMsg(L"Message with illegal size received");
        Disconnect();
        throw EServerDisconnected();
    case TCut::kEnded:
        // The server closed the connection, or the socket failed, after the frames before.
        Disconnect();
        return false;
    }
    return false;
}

void CConnectionImpl::OnDispatchFailure(const EBaseException& e)
{
    if (!m_bConnected)
        return;
    const VCM::CString text = e.GetErrorMessage();
    MSG_TRACE(L"** Handled exception during dispatch: %s\n", text.wc_str());
    m_pOwningProxy->DisplayErrorMsg(L"Handled exception during message dispatch (%s)", text);
    // Dropped first: going offline may throw to end the work in progress. It may also drop
    // the proxy's hold on this connection; the caller holds it.
    Disconnect();
    m_pOwningProxy->GoOffline();
}

void CConnectionImpl::DispatchQueuedMsgs()
{
    // Held before the lock: the lock is given back before the last hold may let go.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    VCM::CAutoMutex lock(m_oMutex);
    try
    {
        // One buffer for every frame of this pass: a frame reuses the block the one before it
        // left, unless a handler kept a share of it (the block is then left to the handler) or
        // took it whole (the block the handler gave back in exchange is used). The block the
        // last pass left starts it, and the one this pass leaves is kept for the next.
        VCM::CBuffer msg;
        msg.Swap(m_oFrameStorage);
        struct TKeep
        {
            VCM::CBuffer& m_rFrame;
            VCM::CBuffer& m_rStorage;
            ~TKeep()
            {
                // A pass nested in a handler may have left its block already.
                if (m_rFrame.HoldsBlockAlone() && m_rFrame.GetCapacity() <= kKeptFrameStorage &&
                    !m_rStorage.HoldsBlockAlone())
                {
                    m_rStorage.Swap(m_rFrame);
                    m_rStorage.Reset();
                }
            }
        } keep{msg, m_oFrameStorage};
        // Held-back messages go before the next frame; with none held back (nearly always)
        // the pass goes straight to the frame.
        while (m_bConnected)
        {
            if (!m_aDelayed.empty())
                DispatchDelayedMsgs();
            if (!m_bConnected)
                break;
            if (!TakeFrame(msg))
            {
                if (!m_aDelayed.empty())
                    DispatchDelayedMsgs();
                break;
            }
            if (!DispatchMsg(msg, false))
                break;
        }
        if (m_bConnected)
            FlushWritesToPeer();
    }
    catch (EBaseException& e)
    {
        OnDispatchFailure(e);
        throw;
    }
}

bool CConnectionImpl::IsBusy(const CMsgTarget* target) const
{
    for (const VCM::TObjectInvokeRef<CMsgTarget>& busy : m_aDispatching)
        if (busy.GetObject() == target)
            return true;
    return false;
}

bool CConnectionImpl::HasHeldBack(unsigned short handle) const
{
    for (const VCM::CBuffer& held : m_aDelayed)
        if (held.GetHandle() == handle)
            return true;
    return false;
}

bool CConnectionImpl::MustHoldBack(unsigned short handle, unsigned short code)
{
    if (handle == 0)
        return false;
    VCM::TObjectInvokeRef<CMsgTarget> target;
    if (!m_oHandleMap.Lookup(handle, target) || !target.IsOk() || !IsBusy(target.GetObject()))
        return false;
    // A reply to one of the busy target's own calls completes it at once.
    if ((code & kReplyBit) != 0 && target->AnswersMethodCall(code))
        return false;
    return true;
}

bool CConnectionImpl::DispatchMsg(VCM::CBuffer& msg, bool fromDelayedQueue)
{
    const unsigned short handle = msg.GetHandle();
    const unsigned short code = msg.GetMsgCode();

    for (TAsyncMethodInfo& call : m_aAsyncCalls)
    {
        if (!call.m_bDone && call.m_nHandle == handle &&
            static_cast<unsigned short>(call.m_nCode | kReplyBit) == code &&
            msg.GetCallerID() == call.m_nID)
        {
            MSG_TRACE(L"Async Request ID %d has completed\n", static_cast<int>(call.m_nID));
            call.m_bDone = true;
            call.m_oReply = msg;
            // A poller waiting at idle time for this reply looks again at once.
            wxWakeUpIdle();
            return true;
        }
    }

    if (handle == 0)
    {
        MSG_TRACE(L"Dispatching connection msgcode %d\n", static_cast<int>(code));
        OnRxMsg(msg);
        return true;
    }

    VCM::TObjectInvokeRef<CMsgTarget> target;
    if (!m_oHandleMap.Lookup(handle, target) || !target.IsOk())
    {
        MSG_TRACE(L"** Message for invalid handle (%d) received with message code %d "
                  L"(this=0x%p)\n",
                  static_cast<int>(handle), static_cast<int>(code), static_cast<void*>(this));
        Disconnect();
        return false;
    }

    if (IsBusy(target.GetObject()))
    {
        if ((code & kReplyBit) != 0 && target->CompleteMethodCall(msg))
            return true;
        MSG_TRACE(L"Trying to dispatch when object already dispatching handle %d (method call "
                  L"count %d)\n",
                  static_cast<int>(handle), static_cast<int>(m_pOwningProxy->MethodCallCount()));
        if (fromDelayedQueue)
            return false;
        m_aDelayed.push_back(msg);
        return true;
    }
    // Older messages for the same target go first.
    if (!fromDelayedQueue && HasHeldBack(handle))
    {
        m_aDelayed.push_back(msg);
        return true;
    }

    if (!IsMsgTargetPresentInMap(target.GetObject(), this))
    {
        MSG_TRACE(L"** Invalid object %p with handle %d and msgcode %d during dispatch\n",
                  static_cast<void*>(target.GetObject()), static_cast<int>(handle),
                  static_cast<int>(code));
        return true;
    }

    // Leaves the dispatching list however the handler ends.
    struct TDispatching
    {
        std::vector<VCM::TObjectInvokeRef<CMsgTarget>>& m_rList;
        CMsgTarget* m_pTarget;
        ~TDispatching()
        {
            for (auto it = m_rList.rbegin(); it != m_rList.rend(); ++it)
                if (it->GetObject() == m_pTarget)
                {
                    m_rList.erase(std::next(it).base());
                    break;
                }
        }
    };
    m_aDispatching.push_back(target);
    TDispatching leave{m_aDispatching, target.GetObject()};
    MSG_TRACE(L"Dispatching message to handle %d msgcode %d\n", static_cast<int>(handle),
              static_cast<int>(code));
    target->OnRxMsg(msg);
    return true;
}

bool CConnectionImpl::DispatchDelayedMsgs()
{
    // Held before the lock: the lock is given back before the last hold may let go.
    VCM::TObjectInvokeRef<CConnection> hold(this);
    VCM::CAutoMutex lock(m_oMutex);
    bool workedOff = true;
    try
    {
        std::vector<unsigned short> held; // handles whose oldest message must wait
        size_t i = 0;
        while (m_bConnected && i < m_aDelayed.size())
        {
            if (m_aDelayed[i].GetLength() < 8)
            {
                // A frame of an envelope too short for its header.
                MSG_TRACE(L"** Invalid message for connection 0x%p\n", static_cast<void*>(this));
                m_pOwningProxy->DisplayErrorMsg(L"Message with illegal size received");
                m_aDelayed.clear();
                Disconnect();
                throw EServerDisconnected();
            }
            const unsigned short handle = m_aDelayed[i].GetHandle();
            const unsigned short code = m_aDelayed[i].GetMsgCode();
            if (std::find(held.begin(), held.end(), handle) != held.end() ||
                MustHoldBack(handle, code))
            {
                held.push_back(handle);
                workedOff = false;
                ++i;
                continue;
            }
            VCM::CBuffer msg = m_aDelayed[i];
            m_aDelayed.erase(m_aDelayed.begin() + static_cast<std::ptrdiff_t>(i));
            if (!DispatchMsg(msg, true))
            {
                if (m_bConnected)
                    m_aDelayed.insert(m_aDelayed.begin() + static_cast<std::ptrdiff_t>(i), msg);
                return false;
            }
            // A handler may have changed the queue: look again from its start.
            held.clear();
            i = 0;
        }
    }
    catch (EBaseException& e)
    {
        OnDispatchFailure(e);
        throw;
    }
    return workedOff;
}

// Connection messages ---------------------------------------------------------------------------

void CConnectionImpl::OnRxMsg(VCM::CBuffer& msg)
{
    msg.Rewind();
    const unsigned short code = msg.GetMsgCode();
    switch (code)
    {
    case CONN_RX_SERVER_DETAILS:
        OnServerDetails(msg);
        break;
    case CONN_RX_CHALLENGE:
        OnChallenge(msg);
        break;
    case CONN_RX_ANSWER_VERDICT:
    case CONN_RX_HOST_VERDICT:
    case CONN_RX_LOGIN_FAILURE:
    {
        unsigned char value = 0;
        msg.Get(value);
        OnVerdict(code, value);
        break;
    }
    case CONN_RX_SYSTEM_LOGIN_REPLY:
    case CONN_RX_NOTHING:
        break;
    case CONN_RX_CREATE_OBJECT:
        OnCreateObject(msg);
        break;
    case CONN_RX_RELEASE_HANDLE:
    {
        unsigned short handle = 0;
        msg.Get(handle);
        ReleaseObjectHandle(handle);
        break;
    }
    case CONN_RX_USER_LIST:
    case CONN_RX_GROUP_LIST:
    {
        unsigned short handle = 0;
        msg.Get(handle);
        if (code == CONN_RX_USER_LIST)
            m_oUserEnum = ObjectFromHandle(handle, OBJECT_USER_ENUM);
        else
            m_oGroupEnum = ObjectFromHandle(handle, OBJECT_GROUP_ENUM);
        break;
    }
    case CONN_RX_USER_ACCESS:
        OnUserAccess(msg);
        break;
    case CONN_RX_USER_REPOS:
        SyncUserReposTbl(msg);
        break;
    case CONN_RX_REFUSED:
    {
        VCM::CString reason;
        msg.Get(reason);
        m_pOwningProxy->DisplayWarningMsg(L"Connection Refused: %s", reason);
        // As a failed dispatch ends: the connection is dropped, the proxy goes offline.
        Disconnect();
        m_pOwningProxy->GoOffline();
        break;
    }
    case CONN_RX_AUTHENTICATED:
        OnAuthenticated();
        break;
    case CONN_RX_NOTIFICATION:
    {
        unsigned int a = 0, b = 0, c = 0;
        msg.Get(a);
        msg.Get(b);
        msg.Get(c);
        m_pOwningProxy->OnNotification(a, b, c);
        break;
    }
    case CONN_RX_FILE_ACCESS:
        ReadAccessList(msg, m_aAccessUsers, m_aAccessPermissions);
        break;
    case CONN_RX_STREAM_ACCESS:
        ReadAccessList(msg, m_aStreamAccessUsers, m_aStreamAccessPermissions);
        break;
    case CONN_RX_CUSTOM_ACTION_OUTCOME:
        OnGetCustomActionReply(msg);
        break;
    case CONN_RX_PROXY_REFERRAL:
        OnProxyReferral(msg);
        break;
    case CONN_RX_STANDARD_OUTPUT:
    {
        VCM::CString text;
        msg.Get(text);
        const wxScopedCharBuffer utf8 = text.utf8_str();
        std::fprintf(stdout, "%s\n", utf8.data() ? utf8.data() : "");
        std::fflush(stdout);
        break;
    }
    case CONN_RX_ENABLE_COMPRESSION:
        OnEnableCompression();
        break;
    case CONN_RX_ECHO:
    {
        unsigned int value = 0;
        msg.Get(value);
        VCM::CBuffer reply;
        reply.Add(value);
        SendMsg(CONN_TX_ECHO_REPLY, reply);
        break;
    }
    case CONN_RX_SYSTEM_EVENT:
    {
        TEvent event;
        msg.Get(event.m_oProperties);
        m_aEvents.push_back(event);
        break;
    }
    case CONN_RX_COMPRESSED_ENVELOPE:
        OnCompressedEnvelope(msg);
        break;
    default:
        CMsgTarget::OnRxMsg(msg);
        break;
    }
}

void CConnectionImpl::OnEnableCompression()
{
    m_pOwningProxy->DisplayInfoMsg(L"Enabling data compression");
    // A read-ahead thread stopped at this frame; the pumps read the compressed stream.
    StopReadAhead();
    if (!m_oIncoming.EnableDecompression())
        throw VCM::EBufferCompressException(0);
    m_bIncomingCompressed = true;
    // The acknowledgement is the last frame that leaves raw.
    VCM::CBuffer ack;
    SendMsg(CONN_TX_COMPRESSION_ON, ack);
    if (!m_oOutgoing.EnableCompression(!IsServerVersionAtLeast(2006, 4, 2)))
        throw VCM::EBufferCompressException(0);
    m_bOutgoingCompressed = true;
}

void CConnectionImpl::OnCompressedEnvelope(VCM::CBuffer& msg)
{
    VCM::CBinaryData block;
    msg.Get(block);
    const unsigned char* bytes = block.GetData();
    const size_t size = block.GetSize();
    // Every frame is checked before any is queued: an envelope that does not hold whole
    // frames delivers nothing. A frame too short to hold a header is queued as it is, and
    // nothing after it: the frames before it are dispatched, then it drops the connection as
    // the same frame read from the socket does.
    std::vector<VCM::CBuffer> frames;
    size_t pos = 0;
    while (pos < size)
    {
        if (size - pos < 2)
            throw VCM::EBufferCorruption();
        uint64_t length = VCM::GetBE(bytes + pos, 2);
        size_t header = 2;
        if (length == 0xFFFF)
        {
            if (size - pos < 6)
                throw VCM::EBufferCorruption();
            length = VCM::GetBE(bytes + pos + 2, 4);
            header = 6;
        }
        if (length > kMaxFrameLength || length > size - pos - header)
            throw VCM::EBufferCorruption();
        const unsigned char* frame = bytes + pos + header;
        if (length < 8)
        {
            VCM::CBuffer illegal;
            std::memcpy(illegal.GetWritePtr(static_cast<size_t>(length)), frame,
                        static_cast<size_t>(length));
            frames.push_back(illegal);
            break;
        }
        if (VCM::GetBE(frame + 4, 2) == 0 &&
            VCM::GetBE(frame + 6, 2) == CONN_RX_COMPRESSED_ENVELOPE)
            throw VCM::EBufferCorruption();
        VCM::CBuffer inner;
        std::memcpy(inner.GetWritePtr(static_cast<size_t>(length)), frame,
                    static_cast<size_t>(length));
        frames.push_back(inner);
        pos += header + static_cast<size_t>(length);
    }
    for (VCM::CBuffer& frame : frames)
        m_aDelayed.push_back(frame);
}

} // namespace TARNIX::VRM
