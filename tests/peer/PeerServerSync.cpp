// The change-item sync object of the stateful test server (object type 37): the workspaces'
// lock pulls, out-of-date checks and pushes of their queued work. Of the pushed work the
// server keeps the exclusive locks of files (lock flag 1 of an item), each with the changeset
// of its item, whose delete gives them back; the rest is taken and forgotten.
//
// The view's call 55 makes it (6 {h, 37}, the reply {0, h}). On its handle:
//
// | from the client                  | the server answers                                |
// |----------------------------------|---------------------------------------------------|
// | 4 {stream, workspace, ...}       | 13 (forget the other workspaces' locks), then per  |
// |                                  | lock another workspace holds 1 {client, host,      |
// |                                  | user} and 0 {client, workspace, file, 5, 0}, then  |
// |                                  | 2 {0, 0, 1}: the end of the lock list              |
// | 14 {stream, change, ...}         | 11 {the stream's last change}: nothing out of date |
// | 13 {stream, client, workspace,   | {0}; the push's identities name the holder of the  |
// |    ...} (begin a push)           | locks its items take                               |
// | 3 (finalise)                     | {0}                                                |
// | 2 {change, item, action, type,   | the file's lock is taken with flag 1, given back   |
// |    flags, file, ...}             | without it or by action 2; then shelving           |
// | 1 {change, description, action}  | action 2 (the changeset deleted): the locks its    |
// |                                  | items took for the push's workspace go; then       |
// |                                  | shelving                                           |
// | 16 {stream, client, workspace}   | nothing; the workspace's reviews go (it is being   |
// |                                  | deleted)                                           |
// | 0                                | nothing: queued work is dropped                    |
// | 5, 12, 15                        | {0}: no changeset to delete, no lock to reset      |
// | 1, 2, 6-11                       | shelving (PeerServerShelve.cpp)                    |

#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

// The download queue of a sync (object type 45), made by the view's call 72 {stream}: 6 {h,
// 45} and the reply {0, h}. On its handle:
//
// | from the client                          | the server answers                         |
// |------------------------------------------|--------------------------------------------|
// | 3 {workspace name}, 4 {change limit}     | nothing                                    |
// | 1 {request, path, revision, server file} | 1 {request}, the content in 2 blocks, 3;   |
// |                                          | 4 {request} for a revision it does not have |
// | 0 (the sync is done with it)             | the object's release 0/7 {h}               |
//
// Every answer goes on the first channel, in the order the requests came.
void CPeerServer::OnSyncProxy(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint16_t handle = frame.m_nHandle;
    switch (frame.m_nCode)
    {
    case 3:
    case 4:
        return;
    case 1:
    {
        const uint32_t request = in.U32();
        in.Bytes(in.U16()); // the path: the server goes by the file's ID
        const uint32_t number = in.U32();
        const uint32_t id = in.U32();
        const auto file = m_oModel.FindFile(id);
        const TModelRevision* revision = nullptr;
        if (file)
            for (const TModelRevision& one : file->m_aRevisions)
                if (one.m_nRevision == number)
                    revision = &one;
        if (!revision)
        {
            Note(m_aRefusals, "no revision " + std::to_string(number) + " of " +
                                  std::to_string(id) + " to sync");
            session.Send(handle, 4, CPeerWriter().U32(request).Get());
            return;
        }
        ++m_nSyncDownloads;
        session.Send(handle, 1, CPeerWriter().U32(request).Get());
        session.SendBlocks(handle, 2, revision->m_oContent);
        session.Send(handle, 3, "");
        return;
    }
    case 0:
        session.Send(0, 7, CPeerWriter().U16(handle).Get());
        session.m_mObjects.erase(handle);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "sync queue");
}

namespace
{

constexpr uint32_t kLockExclusive = 1;
constexpr uint8_t kLockCheckedOut = 4;
constexpr size_t kIdentity = 20;

} // namespace

void CPeerServer::OnChangeItemSync(TSession& session, const TPeerFrame& frame)
{
    TShelvingObject& sync = *session.m_mObjects[frame.m_nHandle].m_pShelving;
    if (frame.m_nCode == 1) // a changeset of the queue: a deleted one gives its locks back
    {
        CPeerReader in(frame.m_strBody);
        const std::string change = in.Text();
        in.Text();
        if (in.U8() == 2 && !sync.m_strPushWorkspace.empty())
            m_oModel.ReleaseChangesetLocks(sync.m_strPushWorkspace, change);
    }
    if (frame.m_nCode == 2) // an item of the queue: its lock, then what shelving keeps of it
    {
        CPeerReader in(frame.m_strBody);
        TModelFileLock lock;
        lock.m_strChange = in.Text();
        in.U32();
        const uint8_t action = in.U8();
        in.U16();
        const uint32_t flags = in.U32();
        lock.m_nFile = in.U32();
        lock.m_strUser = session.m_strUser;
        lock.m_strHost = session.m_strHost;
        lock.m_strClient = sync.m_strPushClient;
        lock.m_strWorkspace = sync.m_strPushWorkspace;
        if (lock.m_nFile != 0 && !lock.m_strWorkspace.empty() &&
            !m_oModel.LockFile(lock, action != 2 && (flags & kLockExclusive) != 0))
            Note(m_aRefusals,
                 "the lock of file " + std::to_string(lock.m_nFile) + " is another workspace's");
    }
    if (OnCurrentChangeDelete(session, frame) || OnShelvesetDelete(session, frame) ||
        OnShelving(session, frame))
        return;
    const uint32_t stream = frame.m_strBody.size() >= 4 ? CPeerReader(frame.m_strBody).U32() : 0;
    switch (frame.m_nCode)
    {
    case 4: // pull the locks
    {
        CPeerReader in(frame.m_strBody);
        in.U32();
        const std::string workspace = in.Bytes(kIdentity);
        const uint16_t handle = frame.m_nHandle;
        session.Send(handle, 13, "");
        for (const TModelFileLock& lock : m_oModel.GetFileLocks())
        {
            if (lock.m_strWorkspace == workspace)
                continue;
            session.Send(handle, 1,
                         CPeerWriter()
                             .Bytes(lock.m_strClient)
                             .Text(lock.m_strHost)
                             .Text(lock.m_strUser)
                             .Get());
            session.Send(handle, 0,
                         CPeerWriter()
                             .Bytes(lock.m_strClient)
                             .Bytes(lock.m_strWorkspace)
                             .U32(lock.m_nFile)
                             .U8(kLockExclusive | kLockCheckedOut)
                             .U16(0)
                             .Get());
        }
        session.Send(handle, 2, CPeerWriter().U32(0).U32(0).U32(1).Get());
        return;
    }
    case 13: // begin a push
    {
        CPeerReader in(frame.m_strBody);
        in.U32();
        sync.m_strPushClient = in.Bytes(kIdentity);
        sync.m_strPushWorkspace = in.Bytes(kIdentity);
        Reply(session, frame, 0);
        return;
    }
    case 14: // find the out-of-date files
        session.Send(frame.m_nHandle, 11, CPeerWriter().U32(m_oModel.GetLastChange(stream)).Get());
        return;
    case 3:
    case 5:
    case 12:
    case 15:
        Reply(session, frame, 0);
        return;
    case 16: // the workspace is being deleted
    {
        CPeerReader in(frame.m_strBody);
        in.U32();
        in.Bytes(kIdentity);
        m_oModel.DeleteWorkspaceReviews(in.Bytes(kIdentity));
        return;
    }
    case 0:
        return;
    default:
        break;
    }
    Unhandled(session, frame, "change-item sync");
}

} // namespace TARNIX::TEST
