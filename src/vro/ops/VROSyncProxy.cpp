// The download queue of a sync (VROSyncProxy.h).

#include "vroops/VROSyncProxy.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMInvariant.h"
#include "vdb/VDBException.h"
#include "vfh/VFHFileWriteStream.h"
#include "vfh/VFHStreamBase.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROSyncFileStream.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWSyncProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CSyncProxy, VRM::CMsgTarget);

namespace
{

constexpr unsigned int MSG_CANNOT_OPEN = 0x80000333;
constexpr unsigned int MSG_BEGIN_FAILED = 0x80000334;
constexpr unsigned int MSG_WRITE_FAILED = 0x80000335;
constexpr unsigned int MSG_HASH_MISMATCH = 0x80000336;
constexpr unsigned int MSG_CREATE_FAILED = 0x80000337;
constexpr unsigned int MSG_NOT_FOUND = 0x80000338;
constexpr unsigned int MSG_NO_READ_ACCESS = 0x80000339;

uint64_t SteadyMicroseconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t WallSeconds()
{
    return static_cast<uint64_t>(std::time(nullptr));
}

CSyncProxy::TClock s_pfnClock = &SteadyMicroseconds;
CSyncProxy::TClock s_pfnWallClock = &WallSeconds;

// The file a transfer writes: the sync's own temporary, opened without following a link; the
// file stream only for compressed content. Null when it cannot be opened.
std::unique_ptr<VFH::CWriteStream> OpenTarget(const VCM::CString& name, unsigned short options)
{
    std::string native;
    if (!VCM::ToFileSystemName(name, native))
        return nullptr;
    if (options & VFH::STREAM_ZLIB)
    {
        struct stat info;
        if (::lstat(native.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return nullptr;
        auto stream = std::make_unique<VFH::CFileWriteStream>();
        if (!stream->Open(name.wc_str(), options, 0))
            return nullptr;
        return stream;
    }
    const int fd = CSyncFileStream::OpenTemporary(native, true);
    if (fd < 0)
        return nullptr;
    auto stream = std::make_unique<CSyncFileStream>();
    if (!stream->Open(fd, options))
    {
        ::close(fd);
        return nullptr;
    }
    return stream;
}

// The text of a temporary the writer created: its file-system form is the stem's and a number,
// which is the stem's own text and that number (the file-system form keeps ASCII as it is);
// converted back only when the name is not so made.
// *same: the text is so made, so that name is the text's own file-system form.
VCM::CString TemporaryText(const CSyncProxy::TAction& action, const std::string& name, bool* same)
{
    *same = false;
    const std::string& stem = action.nativeStem;
    if (stem.empty() || name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0 ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return VCM::CString(name.c_str(), *wxConvFileName);
    VCM::CString text;
    text.reserve(action.localName.length() + (name.size() - stem.size()));
    text = action.localName;
    for (size_t i = stem.size(); i < name.size(); ++i)
        text += static_cast<wchar_t>(name[i]);
    *same = true;
    return text;
}

// The queue of a sync, asked of the repository view (call 72) for the workspace's stream.
class CQueueAdapter final : public ISyncDownloadQueue
{
public:
    explicit CQueueAdapter(VCM::TObjectInvokeRef<CSyncProxy> queue) : m_queue(queue) {}
    void AddFileSync(unsigned int folderID, VCM::TObjectInvokeRef<VRW::CFileRevision> rev,
                     const VCM::CFilePath& path, unsigned int serverRevision, VCM::CString target,
                     const VCM::CTimestamp& time) override
    {
        m_queue->AddFileSync(folderID, std::move(rev), path, serverRevision, std::move(target),
                             time, false, false, false);
    }
    void AddFileSyncCreating(unsigned int folderID, VCM::TObjectInvokeRef<VRW::CFileRevision> rev,
                             const VCM::CFilePath& path, unsigned int serverRevision,
                             VCM::CString stem, const VCM::CTimestamp& time,
                             unsigned int mode) override
    {
        m_queue->AddFileSync(folderID, std::move(rev), path, serverRevision, std::move(stem), time,
                             false, false, true, mode);
    }
    unsigned int FailedDownloads() const override { return m_queue->GetFailedCount(); }
    // A write that failed while the queue pumped was reported and its request counted failed;
    // so was a connection lost while waiting. Either fails the wait, never the caller.
    bool WaitForAllActionsToComplete() override
    {
        try
        {
            return m_queue->WaitForAllActionsToComplete();
        }
        catch (EBaseException&)
        {
            return false;
        }
    }
    void Release() override
    {
        m_queue->Release();
        delete this;
    }

private:
    VCM::TObjectInvokeRef<CSyncProxy> m_queue;
};

} // namespace

ISyncDownloadQueue* MakeSyncDownloadQueue(CSyncState& sync)
{
    VRW::CWorkspacePtr workspace = sync.GetWorkspace();
    if (!workspace.IsOk() || !workspace->GetReposViewProxy())
        return nullptr;
    // Only while connected: a sync never connects for its downloads.
    VRM::IConnectionProxyBase* online = workspace->GetConnection();
    if (!online || !online->GetRawConnection().IsOk() || !online->GetRawConnection()->IsConnected())
        return nullptr;
    VCM::TObjectInvokeRef<CReposView> view = workspace->GetReposViewProxy()->GetReposViewOnline();
    if (!view.IsOk())
        return nullptr;
    VCM::CBuffer args;
    args.Add(workspace->GetStreamID());
    VCM::CBuffer& reply = view->MethodCall(CReposView::METHOD_GET_SYNC_PROXY, args);
    return AdoptSyncDownloadQueue(SyncProxyOfReply(*view.GetObject(), reply), sync);
}

VCM::TObjectInvokeRef<CSyncProxy> SyncProxyOfReply(CReposView& view, VCM::CBuffer& reply)
{
    if (!VRM::CMsgTarget::IsServerReply(reply))
        return {};
    unsigned short handle = 0;
    try
    {
        unsigned char result = VRM::kResultClientFailure;
        reply.Get(result);
        if (result != 0)
            return {};
        reply.Get(handle);
    }
    catch (VCM::EBufferCorruption&)
    {
        return {};
    }
    VRM::IConnectionProxyBase* proxy = view.GetConnection();
    if (!proxy)
        return {};
    VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetRawConnection();
    if (!connection.IsOk())
        return {};
    VCM::TObjectInvokeRef<VRM::CMsgTarget> object =
        connection->ObjectFromHandle(handle, VRM::OBJECT_SYNC_PROXY);
    if (!object.IsOk() || !object->IsKindOf(&CSyncProxy::ms_classInfo))
        return {};
    return VCM::TObjectInvokeRef<CSyncProxy>(static_cast<CSyncProxy*>(object.GetObject()));
}

ISyncDownloadQueue* AdoptSyncDownloadQueue(VCM::TObjectInvokeRef<CSyncProxy> queue,
                                           CSyncState& sync)
{
    if (!queue.IsOk())
        return nullptr;
    queue->Initialise(sync.GetWorkspace(), &sync);
    queue->SetMaxChangeRef(sync.GetMaxChangeRef());
    return new CQueueAdapter(queue);
}

void CSyncProxy::SetClocks(TClock idleMicroseconds, TClock wallSeconds)
{
    s_pfnClock = idleMicroseconds ? idleMicroseconds : &SteadyMicroseconds;
    s_pfnWallClock = wallSeconds ? wallSeconds : &WallSeconds;
}

CSyncProxy::CSyncProxy(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
    m_nIdleStart = s_pfnClock();
    m_nNextRequestID = static_cast<unsigned int>(s_pfnWallClock() & 0xFFF);
}

CSyncProxy::~CSyncProxy() = default;

uint64_t CSyncProxy::Idle() const
{
    const uint64_t now = s_pfnClock();
    return now > m_nIdleStart ? now - m_nIdleStart : 0;
}

void CSyncProxy::Report(unsigned int id, const VCM::CString& a1, const VCM::CString& a2)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnection())
        proxy->ReportMessage(id, a1, a2);
}

void CSyncProxy::Initialise(VRW::CWorkspacePtr workspace, CSyncState* sync)
{
    m_workspace = workspace;
    m_pSync = sync;
    m_nFailed = 0;
    VCM::CBuffer msg;
    msg.Add(workspace.IsOk() ? workspace->GetName() : VCM::CString());
    SendMsg(TX_WORKSPACE_NAME, msg);
}

void CSyncProxy::SetMaxChangeRef(unsigned int changeRef)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (changeRef == 0 || !proxy || !m_workspace.IsOk() ||
        !proxy->IsServerVersionAtLeast(2010, 2, 1, false))
        return;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change = m_workspace->GetChangeByRef(changeRef);
    if (!change.IsOk())
        return;
    VCM::CBuffer msg;
    msg.Add(change->GetRecord().ParentRefNo);
    SendMsg(TX_MAX_CHANGE_REF, msg);
}

void CSyncProxy::AddFileSync(unsigned int folderID,
                             VCM::TObjectInvokeRef<VRW::CFileRevision> revision,
                             const VCM::CFilePath& path, unsigned int serverRevision,
                             VCM::CString localName, const VCM::CTimestamp& time, bool doNotWait,
                             bool raw, bool create, unsigned int mode)
{
    if (!doNotWait)
    {
        VRM::IConnectionProxyBase* proxy = GetConnection();
        VCM::TObjectInvokeRef<VRM::CConnection> connection;
        if (proxy)
            connection = proxy->GetRawConnection();
        // A file whose transfer ended is no longer the server's: the next request goes out
        // while the writers finish it, up to their own bound.
        while ((Pending() >= kSyncQueueLimit || m_writer.Outstanding() >= kSyncWritingLimit) &&
               Idle() < kSyncSilenceLimit)
        {
            if (!connection.IsOk())
                throw VRM::EServerDisconnected();
            // Files the writers finish need no message: their completions are waited for.
            const bool server = Pending() >= kSyncQueueLimit;
            if (server)
                connection->ProcessMsgs();
            TakeCompletions(!server);
            m_oHeld.Raise();
            // The user's cancel, also while the server is silent: taken as one a handler met.
            if (VRM::CCancellableWait::Cancelled(proxy))
                throw VRM::EProgressCancel();
        }
    }
    TAction action;
    action.nFolderID = folderID;
    action.revision = std::move(revision);
    action.path = path;
    action.nServerRevision = serverRevision;
    action.localName = std::move(localName);
    action.time = time;
    action.bRaw = raw;
    action.bCreate = create;
    action.nMode = mode;
    Queue(std::move(action));
}

void CSyncProxy::Queue(TAction action)
{
    action.nRequestID = m_nNextRequestID++;
    unsigned int serverID = 0;
    if (action.revision.IsOk())
    {
        VCM::TObjectInvokeRef<VRW::CFile> file = action.revision->GetFile();
        if (file.IsOk())
            serverID = file->GetRecord().ParentID;
    }
    VCM::CBuffer msg;
    msg.Add(action.nRequestID);
    msg.Add(action.path);
    msg.Add(action.nServerRevision);
    msg.Add(serverID);
    SendMsg(TX_REQUEST, msg);
    // Its temporary is made while the server works on the request.
    std::string stem;
    if (action.bCreate && VCM::ToFileSystemName(action.localName, stem) && !stem.empty())
    {
        action.nativeStem = stem;
        m_writer.Plan(action.nRequestID, std::move(stem));
    }
    m_queue.push_back(std::move(action));
}

int CSyncProxy::GetQueueState() const
{
    const size_t n = Pending();
    if (n == 0)
        return 0;
    if (n < kSyncQueueLimit)
        return 1;
    return n < 64 ? 2 : 3;
}

bool CSyncProxy::WaitForAllActionsToComplete()
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    VCM::TObjectInvokeRef<VRM::CConnection> connection;
    if (proxy)
        connection = proxy->GetRawConnection();
    m_nIdleStart = s_pfnClock();
    while (!m_queue.empty())
    {
        if (OnlyWriting())
        {
            TakeCompletions(true);
            m_oHeld.Raise();
            continue;
        }
        // A connection that is gone answers nothing: give up at once rather than after the
        // silence limit. The files that came whole are finished first.
        if (Idle() >= kSyncSilenceLimit || !connection.IsOk() || !connection->IsConnected())
        {
            TakeCompletions(true);
            m_oHeld.Raise();
            m_writer.Abort();
            for (const TAction& action : m_queue)
            {
                if (proxy)
                    proxy->DisplayWarningMsg(L"Timeout whilst syncing %s", action.localName);
                ++m_nFailed;
            }
            m_queue.clear();
            DropChannel(m_channels[0]);
            DropChannel(m_channels[1]);
            return false;
        }
        connection->ProcessMsgs();
        TakeCompletions(false);
        // Raised here, out of the dispatch, so that the connection stays up.
        m_oHeld.Raise();
        // The user's cancel, also while the server is silent: taken as one a handler met.
        if (!m_queue.empty() && VRM::CCancellableWait::Cancelled(proxy))
            throw VRM::EProgressCancel();
    }
    return m_nFailed == 0;
}

void CSyncProxy::Release()
{
    VCM::CBuffer msg;
    SendMsg(TX_RELEASE, msg);
    // Nothing the writer still holds is finished: its temporaries are the sync's to remove.
    m_writer.Abort();
    m_queue.clear();
    DropChannel(m_channels[0]);
    DropChannel(m_channels[1]);
    m_workspace = VRW::CWorkspacePtr();
    m_pSync = nullptr;
}

std::list<CSyncProxy::TAction>::iterator CSyncProxy::Find(unsigned int requestID)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
        if (it->nRequestID == requestID)
            return it;
    return m_queue.end();
}

void CSyncProxy::DropChannel(TChannel& channel)
{
    if (channel.bStream)
        m_writer.Drop(&channel == &m_channels[1] ? 1 : 0);
    channel.bStream = false;
    channel.bCurrent = false;
    channel.nRequestID = 0;
}

template <class F>
void CSyncProxy::Guarded(F&& part)
{
    try
    {
        part();
    }
    catch (VCM::EBufferCorruption&)
    {
        // A message cut short names nothing: it is dropped.
    }
    catch (VRM::EProgressCancel&)
    {
        m_oHeld.Hold();
    }
    catch (VDB::EDatabaseError&)
    {
        m_oHeld.Hold();
    }
    catch (EBaseException& e)
    {
        // Whatever else a transfer meets fails that file, not the connection.
        ++m_nFailed;
        Report(MSG_WRITE_FAILED, e.GetErrorMessage());
    }
}

void CSyncProxy::OnRxMsg(VCM::CBuffer& msg)
{
    m_nIdleStart = s_pfnClock();
    const unsigned short code = msg.GetMsgCode();
    if (code > RX_LAST)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    Guarded(
        [&]
        {
            switch (code)
            {
            case RX_BEGIN_FILE:
            case RX_BEGIN_FILE_2:
                OnBeginFile(msg, code == RX_BEGIN_FILE_2);
                break;
            case RX_FILE_DATA:
            case RX_FILE_DATA_2:
                OnFileData(msg, code == RX_FILE_DATA_2);
                break;
            case RX_END_FILE:
            case RX_END_FILE_2:
                OnEndFile(code == RX_END_FILE_2);
                break;
            case RX_NOT_FOUND:
                OnFileMissing(msg, MSG_NOT_FOUND);
                break;
            case RX_NOT_READABLE:
                OnFileMissing(msg, MSG_NO_READ_ACCESS);
                break;
            default: // RX_IGNORED and RX_IGNORED_6: nothing to do
                break;
            }
        });
    TakeCompletions(false);
}

void CSyncProxy::OnBeginFile(VCM::CBuffer& msg, bool second)
{
    unsigned int requestID = 0;
    msg.Get(requestID);
    auto found = Find(requestID);
    if (found == m_queue.end())
        return;
    TChannel& channel = m_channels[second ? 1 : 0];
    try
    {
        // A temporary still to be created is the writer's to create: only its stream is
        // prepared here.
        std::unique_ptr<CSyncFileStream> prepared;
        std::unique_ptr<VFH::CWriteStream> opened;
        // The sync's proxy reads the options from the database it holds attached.
        unsigned short options =
            !found->revision.IsOk() ? 0
            : m_pSync ? m_pSync->GetSyncProxy()->GetFileOptions(*found->revision.GetObject())
                      : found->revision->GetFileOptions();
        // Text the type cannot hold is written as stored: no mark in front of it.
        if (found->bRaw)
            options = static_cast<unsigned short>(options | VFH::STREAM_DISABLE_BOM);
        if (found->revision.IsOk() && found->bCreate)
        {
            prepared = std::make_unique<CSyncFileStream>();
            if (!prepared->Prepare(options))
                prepared.reset();
            else
                prepared->SetFinalMode(found->nMode);
        }
        else if (found->revision.IsOk())
            opened = OpenTarget(found->localName, options);
        VFH::CWriteStream* const stream = prepared ? prepared.get() : opened.get();
        if (!stream)
        {
            m_writer.Forget(requestID);
            Report(MSG_CANNOT_OPEN, found->localName);
            DropChannel(channel);
            channel.bCurrent = true;
            channel.nRequestID = requestID;
            return;
        }
        // The sync's types are shared, one copy per type.
        found->type = m_pSync ? m_pSync->GetSyncProxy()->GetMIMEType(*found->revision.GetObject())
                              : found->revision->GetMIMEType();
        const VCM::TObjectInvokeRef<VRW::CMIMEType>& type = found->type;
        const VFH::TEncoding source = type.IsOk() ? type->GetStorageEncoding() : VFH::ENC_BINARY;
        const VFH::TEncoding target = found->bRaw ? VFH::ENC_UTF8
                                      : type.IsOk()
                                          ? static_cast<VFH::TEncoding>(type->GetEncodingType())
                                          : VFH::ENC_BINARY;
        stream->SetEncoding(source, target);
        // The revision came from the sync's proxy with its record as the proxy read it.
        if (m_pSync)
            m_pSync->GetSyncProxy()->InitKeywordValues(stream, found->path,
                                                       found->revision->GetRecord());
        DropChannel(channel);
        if (prepared)
            m_writer.Create(second ? 1 : 0, requestID, std::move(prepared));
        else
            m_writer.Begin(second ? 1 : 0, requestID, std::move(opened));
        channel.bStream = true;
        channel.bCurrent = true;
        channel.nRequestID = requestID;
    }
    catch (EBaseException& e)
    {
        m_writer.Forget(requestID);
        Report(MSG_BEGIN_FAILED, e.GetErrorMessage());
    }
}

void CSyncProxy::OnFileData(VCM::CBuffer& msg, bool second)
{
    TChannel& channel = m_channels[second ? 1 : 0];
    if (!channel.bStream)
        return;
    msg.GetAsRef(m_receiveBlock);
    if (!m_receiveBlock.IsView())
    {
        // A compressed block was expanded into the receive block: its bytes are copied.
        m_writer.Data(second ? 1 : 0, m_receiveBlock.GetData(), m_receiveBlock.GetSize());
        return;
    }
    // A stored block is read where it lies: the message goes to the writer with it, uncopied.
    const unsigned char* data = m_receiveBlock.GetData();
    const size_t size = m_receiveBlock.GetSize();
    m_receiveBlock.SetView(nullptr, 0);
    m_writer.DataInMessage(second ? 1 : 0, msg, data, size);
}

void CSyncProxy::OnEndFile(bool second)
{
    TChannel& channel = m_channels[second ? 1 : 0];
    if (!channel.bCurrent)
        return;
    auto found = Find(channel.nRequestID);
    if (found == m_queue.end())
        return;
    if (!channel.bStream)
    {
        // The file could not be opened: its transfer is dropped.
        m_queue.erase(found);
        DropChannel(channel);
        ++m_nFailed;
        return;
    }
    // The writer closes the file and hands back its digest; the channel is free for the next.
    m_writer.End(second ? 1 : 0, found->time);
    found->bWriting = true;
    channel.bStream = false;
    channel.bCurrent = false;
    channel.nRequestID = 0;
}

void CSyncProxy::TakeCompletions(bool wait)
{
    if (m_bCompleting)
        return;
    m_bCompleting = true;
    CSyncWriters::TDone done;
    while (m_writer.Take(done, wait))
        Guarded([&] { Complete(done); });
    m_bCompleting = false;
}

void CSyncProxy::Complete(CSyncWriters::TDone& done)
{
    // A temporary the writer created is removed unless the sync takes it.
    struct TOwned
    {
        std::string name;
        ~TOwned()
        {
            if (!name.empty())
                ::unlink(name.c_str());
        }
    } owned{std::move(done.temporary)};
    auto found = Find(done.nRequestID);
    if (found == m_queue.end() || !found->bWriting)
        return;
    TAction action = std::move(*found);
    m_queue.erase(found);
    if (EndedUnwritten(done, action))
        return;
    VCM::TSHA1Digest expected;
    expected = action.revision->GetFileHash();
    if (done.digest != expected)
    {
        // Not the revision asked for: the temporary is dropped (the writer's here, one the
        // sync made with the sync's), the file on disk stays.
        Report(MSG_HASH_MISMATCH, action.localName);
        ++m_nFailed;
        return;
    }
    VCM::CString target;
    if (!PlaceWritten(action, done.nMode, owned.name, target))
        return;
    // A created file's temporary is the sync's now: nothing here removes it.
    TARNIX_INVARIANT(!action.bCreate || owned.name.empty());
    if (m_workspace.IsOk() && m_workspace->GetDB())
        m_workspace->GetDB()->CreateMSSCCPROJFile(target.wc_str());
}

bool CSyncProxy::EndedUnwritten(CSyncWriters::TDone& done, TAction& action)
{
    if (done.bCreateFailed)
    {
        ++m_nFailed;
        Report(MSG_CREATE_FAILED, VCM::CString(done.tried.c_str(), *wxConvFileName),
               VCM::CString(std::strerror(done.nErrno), wxConvLibc));
        return true;
    }
    if (!done.error)
        return false;
    try
    {
        std::rethrow_exception(done.error);
    }
    catch (EBaseException& e)
    {
        if (done.bConversion && !action.bRaw)
        {
            // Asked again, written without conversion.
            action.bRaw = true;
            action.bWriting = false;
            Queue(std::move(action));
            return true;
        }
        ++m_nFailed;
        Report(MSG_WRITE_FAILED, e.GetErrorMessage());
    }
    catch (...)
    {
        ++m_nFailed;
        Report(MSG_WRITE_FAILED, action.localName);
    }
    return true;
}

bool CSyncProxy::PlaceWritten(TAction& action, unsigned int mode, std::string& temporary,
                              VCM::CString& target)
{
    bool nativeKnown = false; // the temporary's text is its file-system name's
    target = action.bCreate ? TemporaryText(action, temporary, &nativeKnown) : action.localName;
    const VCM::TObjectInvokeRef<VRW::CMIMEType> type =
        action.type.IsOk() ? std::move(action.type) : action.revision->GetMIMEType();
    bool placed = true;
    if (action.bCreate)
    {
        CSyncState::TPlannedTemp plan;
        if (temporary.empty() || !m_pSync || !m_pSync->AdoptTemporary(action.localName, plan))
        {
            // The sync no longer waits for the file: it is not in place.
            ++m_nFailed;
            Report(MSG_CANNOT_OPEN, action.localName);
            return false;
        }
        const std::string native = std::move(temporary);
        temporary.clear();
        placed =
            m_pSync->PostProcessAdopted(plan, action.nFolderID, action.revision, target,
                                        nativeKnown ? &native : nullptr, type, action.time, mode);
    }
    else if (m_pSync)
        placed = m_pSync->PostProcessFileRevision(action.nFolderID, action.revision, target, type,
                                                  action.time, 0);
    if (!placed)
    {
        // Its temporary went, or something else took its name, while the file was written:
        // the file on disk and its entry stay as they were.
        ++m_nFailed;
        Report(MSG_CANNOT_OPEN, action.localName);
        return false;
    }
    return true;
}

void CSyncProxy::OnFileMissing(VCM::CBuffer& msg, unsigned int reportID)
{
    unsigned int requestID = 0;
    msg.Get(requestID);
    for (auto it = m_queue.begin(); it != m_queue.end();)
    {
        if (it->nRequestID != requestID)
        {
            ++it;
            continue;
        }
        Report(reportID, it->localName);
        ++m_nFailed;
        m_writer.Forget(it->nRequestID);
        it = m_queue.erase(it);
    }
}

} // namespace TARNIX::VRO
