// The update object of the stateful test server (object type 27): what a workspace of a stream
// lacks, from the model.
//
// The view's call 20 {u32 workspace, u32 stream, identity, u32} makes it; message 0
// {u16 view, u32 workspace} binds it before the reply {0, handle}. Then, on its handle:
//
// | from the client | the server answers                                              |
// |-----------------|-----------------------------------------------------------------|
// | 5 {path}        | nothing: the path maps of a workspace are all the stream's root |
// | 0 {path, u8 initial, u32 last change, u32 head only} | the data (below), the reply    |
// |                 | {0, u32 the stream's last change, u32 root folder, stream name, u8 locked by
// us,       | |                 | u16 file-type version, u32 0, u32 6, ""}, then 17               |
// | 2               | 18, the end (none after a 1), and the object's release 0/7 {h}  |
// | 1               | nothing: the client gave up, noted as a refusal                 |
//
// The data of an initial update is the stream's changesets as records, each as a later update
// sends it but with no content (2 then 4 per item) and never the workspace's own, so that the
// revisions that follow name them; then the stream's head and what it deleted: per folder, the
// deleted ones too, 6 {id} and 7 {id, 1, change, listings of files and subfolders, of deleted
// files and deleted subfolders, no properties}, per file, the deleted ones too, 8 {id} and per
// revision, oldest first, 9 {id, revision, change, the changeset's item, 2 (full text), SHA-1,
// type, time, no integrations}, 10, 11 {0, id, revision}, its content in 14 blocks and 15.
// In hostile mode the root's listing also names a file by the hostile path, as it stands.
// A later update gets every changeset after the workspace's last: 1 {"N", N, 0, 0, items + 1, time,
// description, client, ours, 0}, per item 2 {item, 0, type, folder, ID, base, new, path, new path,
// 0, 0; for files: time, SHA-1, type, no integrations}, a file's content as 3 {0}, 14 blocks, 4,
// the other items' 4, then 5. A changeset that came from the updated workspace is its own (ours 1):
// its added and edited files are matched with the workspace's own revisions, so no content and no
// end of item follow their item.
// With content on demand (SetContentOnDemand) an update of a workspace that asks for head
// revisions only leaves every revision's content here: an initial one sends options 0x20 and no
// 11 to 15, a later one no 14 blocks between an item's 3 and 4. Its sync fetches them.

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"

#include <ctime>

namespace TARNIX::TEST
{

namespace
{

// The change item types of message 2.
uint16_t ItemType(TModelItemKind kind)
{
    switch (kind)
    {
    case TModelItemKind::ADD_FILE:
        return 0;
    case TModelItemKind::EDIT_FILE:
        return 1;
    case TModelItemKind::ADD_FOLDER:
        return 2;
    case TModelItemKind::DELETE_FILE:
        return 3;
    case TModelItemKind::DELETE_FOLDER:
        return 4;
    }
    return 0;
}

// The server's IDs of what hostile mode sends, well away from the model's.
constexpr uint32_t kHostileFile = 990001;
constexpr uint32_t kHostileChange = 990000;
const std::string kHostileContent = "hostile content\n";

// The time stamp every revision of the model carries: seven u16 fields.
std::string WireTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

// The time of a changeset: one minute after the one before, from 2026-01-02 03:00:00 UTC on, so
// that a sync to a date and time falls between two of them.
std::string WireChangeTime(uint32_t id)
{
    const uint32_t minutes = 3 * 60 + id;
    return CPeerWriter()
        .U16(2026)
        .U16(1)
        .U16(static_cast<uint16_t>(2 + minutes / 1440))
        .U16(static_cast<uint16_t>(minutes / 60 % 24))
        .U16(static_cast<uint16_t>(minutes % 60))
        .U16(0)
        .U16(0)
        .Get();
}

// A directory listing: u32 length, then per entry u32 ID, u8 name length and the name.
std::string WireListing(const std::vector<std::pair<std::string, uint32_t>>& entries)
{
    CPeerWriter listing;
    for (const auto& [name, id] : entries)
        listing.U32(id).U8(static_cast<uint8_t>(name.size())).Bytes(name);
    return CPeerWriter()
        .U32(static_cast<uint32_t>(listing.Get().size()))
        .Bytes(listing.Get())
        .Get();
}

using Listing = std::vector<std::pair<std::string, uint32_t>>;

std::string NameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace

std::string WireItems(const std::vector<std::string>& items)
{
    std::string stored;
    for (const std::string& item : items)
        stored += item + std::string(1, '\0');
    return CPeerWriter().U16(static_cast<uint16_t>(stored.size())).Bytes(stored).Get();
}

// "/a/b" as the wire writes a path: u16 length, every item with a zero byte; "/" is empty.
std::string WireChangesetTime(const TModelChangeset& change, const std::string& fixed)
{
    if (change.m_nTime <= 0)
        return fixed;
    const std::time_t seconds = static_cast<std::time_t>(change.m_nTime);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc))
        return fixed;
    return CPeerWriter()
        .U16(static_cast<uint16_t>(utc.tm_year + 1900))
        .U16(static_cast<uint16_t>(utc.tm_mon + 1))
        .U16(static_cast<uint16_t>(utc.tm_mday))
        .U16(static_cast<uint16_t>(utc.tm_hour))
        .U16(static_cast<uint16_t>(utc.tm_min))
        .U16(static_cast<uint16_t>(utc.tm_sec))
        .U16(0)
        .Get();
}

std::string WirePeerPath(const std::string& path)
{
    std::string stored;
    size_t from = 1;
    while (from < path.size())
    {
        size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        stored += path.substr(from, end - from) + std::string(1, '\0');
        from = end + 1;
    }
    return CPeerWriter().U16(static_cast<uint16_t>(stored.size())).Bytes(stored).Get();
}

bool CPeerServer::ContentsOnDemand(TSession& session, uint16_t handle) const
{
    const TUpdateObject* const update = session.m_mObjects[handle].m_pUpdate.get();
    return m_bContentOnDemand && update && update->m_bHeadOnly;
}

void CPeerServer::SendChanges(TSession& session, uint16_t handle, uint32_t streamID, uint32_t after,
                              uint32_t workspace, const std::string& identity, bool recordsOnly)
{
    const bool onDemand = ContentsOnDemand(session, handle);
    for (const TModelChangeset& change : m_oModel.GetChangesetsAfter(streamID, after))
    {
        // A workspace is known by its number with its database's identity: two clients may
        // each have a workspace 1.
        const bool ours = !recordsOnly && workspace != 0 && change.m_nWorkspace == workspace &&
                          change.m_strIdentity == identity;
        CPeerWriter head;
        head.Text(std::to_string(change.m_nID)).U32(change.m_nID).U32(0).U32(0);
        head.U32(static_cast<uint32_t>(change.m_aItems.size() + 1))
            .Bytes(WireChangesetTime(change, WireChangeTime(change.m_nID)));
        head.Text(change.m_strDescription).Text(change.m_strClient).U8(ours ? 1 : 0).U8(0);
        session.Send(handle, 1, head.Get());
        uint32_t number = 0;
        for (const TModelItem& item : change.m_aItems)
        {
            const uint16_t type = ItemType(item.m_eKind);
            CPeerWriter out;
            out.U32(++number).U32(0).U16(type).U32(item.m_nFolder).U32(item.m_nID);
            // Recorded only, a delete names the revision it makes, as the head then sends it.
            const bool recordedDelete = recordsOnly && item.m_eKind == TModelItemKind::DELETE_FILE;
            out.U32(item.m_nBase).U32(recordedDelete ? item.m_nBase + 1 : item.m_nRevision);
            out.Bytes(WirePeerPath(item.m_strPath));
            out.Bytes(item.m_strNewPath.empty() ? WirePeerPath("/")
                                                : WirePeerPath(item.m_strNewPath));
            out.U8(item.m_bReinstate ? 1 : 0).U8(0);
            const TModelRevision* revision = nullptr;
            const auto file = type <= 1 ? m_oModel.FindFile(item.m_nID) : std::nullopt;
            if (file)
                for (const TModelRevision& one : file->m_aRevisions)
                    if (one.m_nRevision == item.m_nRevision)
                        revision = &one;
            if (type <= 1)
                out.Bytes(WireChangesetTime(change, WireTime()))
                    .Bytes(revision ? revision->m_strSha1 : std::string(20, '\0'))
                    .Text(revision ? revision->m_strType : std::string())
                    .U32(0);
            session.Send(handle, 2, out.Get());
            if (type <= 1 && ours)
                continue;
            if (type <= 1 && !recordsOnly)
            {
                session.Send(handle, 3, CPeerWriter().U8(0).Get());
                if (revision && !onDemand)
                    session.SendBlocks(handle, 14, revision->m_oContent);
            }
            session.Send(handle, 4, "");
        }
        session.Send(handle, 5, "");
    }
}

void CPeerServer::SendHostileChange(TSession& session, uint16_t handle, uint32_t root)
{
    std::vector<std::string> items;
    uint32_t set = 0;
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        items = m_aHostile;
        set = m_nHostileSet;
    }
    if (items.empty())
        return;
    const uint32_t change = kHostileChange + 2 * set;
    const uint32_t file = kHostileFile + 2 * set;
    CPeerWriter head;
    head.Text(std::to_string(change)).U32(change).U32(0).U32(0).U32(2);
    head.Bytes(WireTime()).Text("hostile").Text("elsewhere").U8(0).U8(0);
    session.Send(handle, 1, head.Get());
    CPeerWriter item;
    item.U32(1).U32(0).U16(0).U32(root).U32(file).U32(0).U32(1);
    item.Bytes(WireItems(items)).Bytes(WirePeerPath("/")).U8(0).U8(0);
    item.Bytes(WireTime()).Bytes(CPeerScript::Sha1(kHostileContent)).Text("text/plain").U32(0);
    session.Send(handle, 2, item.Get());
    session.Send(handle, 3, CPeerWriter().U8(0).Get());
    for (const std::string& block : ContentBlocks(kHostileContent))
        session.Send(handle, 14, block);
    session.Send(handle, 4, "");
    session.Send(handle, 5, "");
}

void CPeerServer::SendHead(TSession& session, uint16_t handle, uint32_t streamID)
{
    const auto stream = m_oModel.FindStream(streamID);
    if (!stream)
        return;
    const uint32_t last = m_oModel.GetLastChange(streamID);
    const bool onDemand = ContentsOnDemand(session, handle);
    // Each folder's listings, the root's under "/".
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> files, folders;
    std::map<std::string, uint32_t> ids = stream->m_mFolders;
    ids["/"] = stream->m_nRootFolder;
    for (const auto& [path, id] : stream->m_mFiles)
        files[ParentOf(path)].emplace_back(NameOf(path), id);
    for (const auto& [path, id] : stream->m_mFolders)
        folders[ParentOf(path)].emplace_back(NameOf(path), id);
    // Hostile mode: the root also lists a file named by the hostile path as it stands.
    std::vector<std::string> hostile;
    uint32_t hostileSet = 0;
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        hostile = m_aHostile;
        hostileSet = m_nHostileSet;
    }
    std::string hostileName;
    for (const std::string& item : hostile)
        hostileName += (hostileName.empty() ? "" : "/") + item;
    const uint32_t hostileFile = kHostileFile + 2 * hostileSet;
    if (!hostile.empty())
        files["/"].emplace_back(hostileName, hostileFile);
    // What the stream deleted goes along, in its folders' deleted listings.
    TDeletedItems deleted = DeletedItemsOf(*stream);
    std::vector<uint32_t> folderIDs;
    for (const auto& [path, id] : ids)
        folderIDs.push_back(id);
    folderIDs.insert(folderIDs.end(), deleted.m_aFolders.begin(), deleted.m_aFolders.end());
    std::map<uint32_t, std::string> pathOf;
    for (const auto& [path, id] : ids)
        pathOf[id] = path;
    for (const uint32_t id : folderIDs)
    {
        const auto at = pathOf.find(id);
        const std::string path = at == pathOf.end() ? std::string() : at->second;
        session.Send(handle, 6, CPeerWriter().U32(id).Get());
        session.Send(handle, 7,
                     CPeerWriter()
                         .U32(id)
                         .U32(1)
                         .U32(last)
                         .Bytes(WireListing(path.empty() ? Listing() : files[path]))
                         .Bytes(WireListing(path.empty() ? Listing() : folders[path]))
                         .Bytes(WireListing(deleted.m_mFiles[id]))
                         .Bytes(WireListing(deleted.m_mFolders[id]))
                         .U16(0)
                         .Get());
    }
    // Made once the folders are on their way: the client works on them meanwhile.
    const TRevisionIndex index = IndexRevisions(streamID);
    std::vector<uint32_t> fileIDs;
    std::map<uint32_t, bool> live;
    for (const auto& [path, id] : stream->m_mFiles)
    {
        fileIDs.push_back(id);
        live[id] = true;
    }
    for (const auto& [folder, entries] : deleted.m_mFiles)
        for (const auto& [name, id] : entries)
            fileIDs.push_back(id);
    // The time of each revision is its changeset's, looked up once per changeset.
    std::map<uint32_t, std::string> times;
    const auto timeOf = [&](uint32_t change) -> const std::string&
    {
        auto at = times.find(change);
        if (at == times.end())
        {
            TModelChangeset stamped;
            stamped.m_nTime = m_oModel.GetChangesetTime(change);
            at = times.emplace(change, WireChangesetTime(stamped, WireTime())).first;
        }
        return at->second;
    };
    for (const uint32_t id : fileIDs)
    {
        const auto file = m_oModel.FindFileIn(streamID, id);
        if (!file)
            continue;
        session.Send(handle, 8, CPeerWriter().U32(id).Get());
        // Every revision the stream holds, oldest first, each with its content; a deleted
        // file's delete last.
        std::optional<TModelRevision> gone;
        if (!live.count(id))
            gone = index.DeletedRevisionOf(*file);
        const size_t count = file->m_aRevisions.size() + (gone ? 1 : 0);
        for (size_t at = 0; at < count; ++at)
        {
            const TModelRevision& one =
                at < file->m_aRevisions.size() ? file->m_aRevisions[at] : *gone;
            session.Send(handle, 9,
                         CPeerWriter()
                             .U32(id)
                             .U32(one.m_nRevision)
                             .U32(one.m_nChange)
                             .U32(index.ItemOf(one.m_nChange, id, one.m_nRevision))
                             .U32(onDemand ? 0x20 : 2) // its full text follows, or stays here
                             .Bytes(one.m_strSha1)
                             .Text(one.m_strType)
                             .Bytes(timeOf(one.m_nChange))
                             .U32(0)
                             .Get());
            session.Send(handle, 10, "");
            if (onDemand)
                continue;
            session.Send(handle, 11, CPeerWriter().U8(0).U32(id).U32(one.m_nRevision).Get());
            session.SendBlocks(handle, 14, one.m_oContent);
            session.Send(handle, 15, "");
        }
    }
    if (hostile.empty())
        return;
    session.Send(handle, 8, CPeerWriter().U32(hostileFile).Get());
    session.Send(handle, 9,
                 CPeerWriter()
                     .U32(hostileFile)
                     .U32(1)
                     .U32(0)
                     .U32(1)
                     .U32(onDemand ? 0x20 : 2)
                     .Bytes(CPeerScript::Sha1(kHostileContent))
                     .Text("text/plain")
                     .Bytes(WireTime())
                     .U32(0)
                     .Get());
    session.Send(handle, 10, "");
    if (onDemand)
        return;
    session.Send(handle, 11, CPeerWriter().U8(0).U32(hostileFile).U32(1).Get());
    for (const std::string& block : ContentBlocks(kHostileContent))
        session.Send(handle, 14, block);
    session.Send(handle, 15, "");
}

void CPeerServer::SendRevision(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    in.U32(); // the stream: a file's revisions are the same in every stream that has it
    const uint32_t id = in.U32();
    const uint32_t number = in.U32();
    const auto file = m_oModel.FindFile(id);
    const TModelRevision* revision = nullptr;
    if (file)
        for (const TModelRevision& one : file->m_aRevisions)
            if (one.m_nRevision == number)
                revision = &one;
    if (!revision)
    {
        Note(m_aRefusals, "no revision " + std::to_string(number) + " of " + std::to_string(id));
        Reply(session, frame, 4);
        return;
    }
    Reply(session, frame, 0);
    const bool binary = revision->m_strType.compare(0, 5, "text/") != 0;
    session.Send(frame.m_nHandle, 0,
                 CPeerWriter()
                     .U8(binary ? 1 : 0)
                     .U8(0)
                     .U16(binary ? 4 : 0)
                     .Text(revision->m_strType)
                     .U8(0)
                     .Get());
    session.SendBlocks(frame.m_nHandle, 1, revision->m_oContent);
    session.Send(frame.m_nHandle, 2, "");
}

void CPeerServer::OnUpdate(TSession& session, const TPeerFrame& frame)
{
    TUpdateObject& update = *session.m_mObjects[frame.m_nHandle].m_pUpdate;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 5: // a path map's source: every workspace here maps the stream's root
        return;
    case 0: // the start
    {
        in.U16(); // the path, always empty
        const bool initial = in.U8() != 0;
        const uint32_t last = in.U32();
        update.m_bHeadOnly = !in.AtEnd() && in.U32() != 0;
        const auto stream = m_oModel.FindStreamSummary(update.m_nStream);
        if (update.m_bStarted || !stream)
        {
            Reply(session, frame, 1);
            return;
        }
        update.m_bStarted = true;
        if (initial)
        {
            SendChanges(session, frame.m_nHandle, update.m_nStream, 0, 0, std::string(), true);
            SendHead(session, frame.m_nHandle, update.m_nStream);
        }
        else
        {
            SendChanges(session, frame.m_nHandle, update.m_nStream, last, update.m_nWorkspace,
                        update.m_strIdentity);
            SendHostileChange(session, frame.m_nHandle, stream->m_nRootFolder);
        }
        CPeerWriter reply;
        // The stream's last change, which the workspace names at its next update.
        reply.U32(m_oModel.GetLastChange(update.m_nStream)).U32(stream->m_nRootFolder);
        reply.Text(stream->m_strName);
        reply.U8(stream->m_strLockedBy == session.m_strUser ? 1 : 0);
        reply.U16(m_oModel.GetFileTypeVersion()).U32(0).U32(6).Text("");
        Reply(session, frame, 0, reply.Get());
        session.Send(frame.m_nHandle, 17, "");
        return;
    }
    case 2: // the client has committed what came, or ends a failed update
    {
        const uint16_t handle = frame.m_nHandle;
        if (!update.m_bFailed)
            session.Send(handle, 18, "");
        // The object is done with: the client lets it go.
        session.Send(0, 7, CPeerWriter().U16(handle).Get());
        session.m_mObjects.erase(handle);
        return;
    }
    case 1: // the client gave up
        update.m_bFailed = true;
        Note(m_aRefusals,
             "the client failed the update of stream " + std::to_string(update.m_nStream));
        return;
    default:
        break;
    }
    Unhandled(session, frame, "update");
}

} // namespace TARNIX::TEST
