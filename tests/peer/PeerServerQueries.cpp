// The stateful test server's queries of a stream: the listing of one folder (view call 22),
// the revision list of one file (view call 18) and the stream's submitted changesets (view call
// 15), each an object of its own that the server fills at once and the client releases; and
// the unlock of a file through a folder listing (its call 1).
//
// A file's revision record (message 1 of the revision list): change ID text, revision (u32),
// time (seven u16), file type text, integrations (u32 count, none), client name text, change
// item type (u16, 1 an edit), the file's path.
//
// A listed file that a workspace holds locked carries state 0x2 and "user@host" of the lock.
// With deleted items asked for (the listing's second flag), the deleted folders (message 7)
// and deleted files (message 8) right in the folder follow the files; a deleted folder may
// then be listed itself.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <string>

namespace TARNIX::TEST
{

namespace
{

// The time stamp every changeset and revision of the model carries: seven u16 fields.
std::string QueryTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

// The time of a revision: its changeset's.
std::string RevisionTime(const CPeerModel& model, uint32_t change)
{
    TModelChangeset stamped;
    stamped.m_nTime = model.GetChangesetTime(change);
    return WireChangesetTime(stamped, QueryTime());
}

// The item of a path right below the folder, or empty when the path is not directly in it.
std::string ChildName(const std::string& folder, const std::string& path)
{
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    const std::string rest = path.substr(prefix.size());
    return rest.find('/') == std::string::npos ? rest : std::string();
}

} // namespace

std::vector<std::string> CPeerServer::GetFolderListings() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aFolderListings;
}

void CPeerServer::SendFolderListing(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    const std::string folder = ReadPeerPath(in);
    Note(m_aFolderListings, std::to_string(streamID) + " " + folder);
    in.U8();
    const bool deleted = in.Left() > 0 && in.U8() != 0; // deleted items asked for too
    const auto stream = m_oModel.FindStream(streamID);
    const bool gone = stream && stream->m_mDeletedFolders.count(folder) != 0;
    if (!session.m_bLoggedIn || !stream ||
        (folder != "/" && stream->m_mFolders.count(folder) == 0 && !(deleted && gone)))
    {
        Note(m_aRefusals, "no folder " + folder + " in stream " + std::to_string(streamID));
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle =
        NewObject(session, kTypeFileList, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    const std::vector<TModelSharedFolder> links = m_oModel.GetSharedFolders(streamID);
    for (const auto& [path, id] : stream->m_mFolders)
    {
        const std::string name = ChildName(folder, path);
        // The last byte: a shared folder is placed at the folder.
        const bool shared =
            std::any_of(links.begin(), links.end(),
                        [&, p = path](const TModelSharedFolder& link)
                        { return link.m_nStream == streamID && link.m_strPath == p; });
        if (!name.empty())
            session.Send(handle, 2,
                         CPeerWriter().U32(id).Text(name).U32(0).U8(shared ? 1 : 0).Get());
    }
    for (const auto& [path, id] : stream->m_mFiles)
    {
        const std::string name = ChildName(folder, path);
        const auto file = name.empty() ? std::nullopt : m_oModel.FindFileIn(streamID, id);
        if (!file)
            continue;
        const TModelRevision& head = file->m_aRevisions.back();
        uint16_t state = 0;
        std::string lockedBy;
        for (const TModelFileLock& lock : m_oModel.GetFileLocks())
            if (lock.m_nFile == id)
            {
                state = 0x2;
                lockedBy = lock.m_strUser + "@" + lock.m_strHost;
            }
        CPeerWriter record;
        record.U32(id).Text(name).U32(head.m_nRevision).U32(head.m_nRevision);
        record.Bytes(RevisionTime(m_oModel, head.m_nChange))
            .U16(state)
            .Text(lockedBy)
            .U32(0)
            .Text(head.m_strType)
            .U32(0);
        session.Send(handle, 3, record.Get());
    }
    if (deleted)
    {
        for (const auto& [path, id] : stream->m_mDeletedFolders)
        {
            const std::string name = ChildName(folder, path);
            if (!name.empty())
                session.Send(handle, 7, CPeerWriter().U32(id).Text(name).Get());
        }
        // A file the stream holds revisions of but no longer lists was deleted in it.
        for (const auto& [id, revisions] : stream->m_mRevisions)
        {
            bool live = false;
            for (const auto& entry : stream->m_mFiles)
                live |= entry.second == id;
            const auto file = live ? std::nullopt : m_oModel.FindFile(id);
            const std::string name = file ? ChildName(folder, file->m_strPath) : std::string();
            if (!name.empty())
                session.Send(handle, 8, CPeerWriter().U32(id).Text(name).Get());
        }
    }
    session.Send(handle, 4, "");
}

// The filter set of a changeset or issue list: get type (entry 1) and the stream merged into
// (entry 2); get type 1 asks for what is not yet merged into that stream, 2 for what is.
void ReadMergeFilter(CPeerReader& in, uint16_t& getType, uint32_t& into)
{
    getType = 0;
    into = 0;
    if (in.Left() < 2)
        return;
    const uint16_t length = in.U16();
    const std::string blob = in.Bytes(std::min<size_t>(length, in.Left()));
    CPeerReader filter(blob); // reads the string in place: it must outlive the reader
    while (filter.Left() >= 4)
    {
        const uint16_t id = filter.U16();
        const uint16_t size = filter.U16();
        if (filter.Left() < size)
            break;
        const std::string bytes = filter.Bytes(size);
        CPeerReader value(bytes);
        if (id == 1 && size == 2)
            getType = value.U16();
        else if (id == 2 && size == 4)
            into = value.U32();
    }
}

void CPeerServer::SendSubmittedChanges(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    uint16_t getType = 0;
    uint32_t into = 0;
    ReadMergeFilter(in, getType, into);
    if (!session.m_bLoggedIn || !m_oModel.FindStream(streamID))
    {
        Note(m_aRefusals, "no stream " + std::to_string(streamID) + " to list changesets of");
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle =
        NewObject(session, kTypeChangeList, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    // Newest first, as a server lists them: the first is the stream's latest changeset.
    const std::vector<TModelChangeset> changes = m_oModel.GetChangesetsAfter(streamID, 0);
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
    {
        const TModelChangeset& change = *it;
        const bool merged = into != 0 && m_oModel.IsMergedInto(into, change.m_nID);
        if ((getType == 1 && merged) || (getType == 2 && !merged) ||
            !ListedAlongRule(getType, streamID, into, change.m_nID))
            continue;
        CPeerWriter record;
        record.U32(change.m_nID).Text(std::to_string(change.m_nID)).U32(0).U32(change.m_nID);
        record.U32(change.m_nStream)
            .U32(change.m_nWorkspace)
            .Bytes(WireChangesetTime(change, QueryTime()))
            .Text(change.m_strDescription);
        record.Text(change.m_strClient).U8(getType == 1 ? 0 : 2);
        record.U8(change.m_aIntegrated.empty() ? 0 : 1);
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

void CPeerServer::SendMergedIssues(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    in.U32(); // the issue view: the model has none, so every issue is in it
    uint16_t getType = 0;
    uint32_t into = 0;
    ReadMergeFilter(in, getType, into);
    const uint16_t handle =
        NewObject(session, kTypeIssues, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    for (const TModelIssue& issue : m_oModel.GetIssues())
    {
        // An issue has changes to merge into the stream when one of its changesets of another
        // stream is not merged into it yet.
        bool unmerged = false;
        for (uint32_t change : issue.m_aChanges)
        {
            const auto found = m_oModel.FindChangeset(change);
            unmerged |= found && found->m_nStream != into && !m_oModel.IsMergedInto(into, change);
        }
        if (getType != 1 || unmerged)
            session.Send(handle, 1, IssueRecord(issue));
    }
    session.Send(handle, 2, "");
}

void CPeerServer::SendFileRevisions(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    const uint32_t fileID = in.U32();
    const auto file = session.m_bLoggedIn ? m_oModel.FindFileIn(streamID, fileID) : std::nullopt;
    if (!file)
    {
        Note(m_aRefusals, "no file " + std::to_string(fileID) + " in stream " +
                              std::to_string(streamID) + " to list revisions of");
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle =
        NewObject(session, kTypeFileRevisions, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    for (const TModelRevision& revision : file->m_aRevisions)
    {
        CPeerWriter record;
        record.Text(std::to_string(revision.m_nChange)).U32(revision.m_nRevision);
        record.Bytes(RevisionTime(m_oModel, revision.m_nChange)).Text(revision.m_strType).U32(0);
        record.Text("").U16(1).Bytes(WirePeerPath(file->m_strPath));
        session.Send(handle, 1, record.Get());
    }
    session.Send(handle, 2, "");
}

void CPeerServer::SendFileHistory(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    const uint32_t fileID = in.U32();
    in.U32(); // the options: the model has no parent or child entries to add
    const auto file = session.m_bLoggedIn ? m_oModel.FindFileIn(streamID, fileID) : std::nullopt;
    if (!file)
    {
        Note(m_aRefusals, "no file " + std::to_string(fileID) + " in stream " +
                              std::to_string(streamID) + " to list the history of");
        Reply(session, frame, 4);
        return;
    }
    // A record list: its entries go out when the client asks for them.
    const uint16_t handle =
        NewObject(session, kTypeFileHistory, session.m_mObjects[frame.m_nHandle].m_nRepos);
    session.m_mObjects[handle].m_nStream = streamID;
    session.m_mObjects[handle].m_nFile = fileID;
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::SendFileHistoryEntries(TSession& session, uint16_t handle)
{
    const TServerObject& list = session.m_mObjects[handle];
    const auto file = m_oModel.FindFileIn(list.m_nStream, list.m_nFile);
    if (!file)
    {
        session.Send(handle, 2, "");
        return;
    }
    // Newest first, each a revision entry (kind 1) of the stream: integrations (none), then
    // the stream, then the file.
    for (auto it = file->m_aRevisions.rbegin(); it != file->m_aRevisions.rend(); ++it)
    {
        CPeerWriter record;
        const auto change = m_oModel.FindChangeset(it->m_nChange);
        record.U8(1)
            .Text(std::to_string(it->m_nChange))
            .Text(change ? change->m_strDescription : "");
        record.U32(it->m_nRevision);
        record.Bytes(change ? WireChangesetTime(*change, QueryTime()) : QueryTime())
            .Text(it->m_strType)
            .Text("user@host")
            .U16(1);
        record.Bytes(WirePeerPath(file->m_strPath)).U32(0).U32(list.m_nStream).U32(file->m_nID);
        session.Send(handle, 0, record.Get());
    }
    session.Send(handle, 1, "");
}

void CPeerServer::UnlockFile(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    in.U32(); // the stream: a lock belongs to the file
    const uint32_t fileID = in.U32();
    for (const TModelFileLock& lock : m_oModel.GetFileLocks())
        if (lock.m_nFile == fileID && m_oModel.LockFile(lock, false))
        {
            Reply(session, frame, 0);
            return;
        }
    Note(m_aRefusals, "no lock of file " + std::to_string(fileID) + " to remove");
    Reply(session, frame, 1);
}

void CPeerServer::OnQueryList(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    // A file's history is a record list: 0 asks for the entries, one-way 200 releases it.
    if (type == kTypeFileHistory && frame.m_nCode == 0)
    {
        SendFileHistoryEntries(session, frame.m_nHandle);
        return;
    }
    if (type == kTypeFileHistory && frame.m_nCode == 200)
    {
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    }
    // The release: one-way 0 of a file list or a revision list, one-way 2 of a changeset list.
    if (((type == kTypeFileList || type == kTypeFileRevisions) && frame.m_nCode == 0) ||
        (type == kTypeChangeList && frame.m_nCode == 2))
    {
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    }
    if (type == kTypeFileList && frame.m_nCode == 1)
    {
        UnlockFile(session, frame);
        return;
    }
    Unhandled(session, frame,
              type == kTypeFileList
                  ? "file list"
                  : (type == kTypeFileRevisions
                         ? "revision list"
                         : (type == kTypeFileHistory ? "file history" : "changeset list")));
}

} // namespace TARNIX::TEST
