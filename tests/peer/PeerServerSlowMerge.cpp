// The slow merge object of the stateful test server (object type 46): the server sends the
// client the changes of source changesets with every revision its merge needs, the client
// merges them and sends the result back, and the server stores it in the destination.
//
// The view's call 73 {} makes it, the reply {0, handle}. Then, on its handle:
//
// | from the client                         | the server                                     |
// |-----------------------------------------|------------------------------------------------|
// | 11 {change}                             | notes a changeset to merge, in order           |
// | 0 {u32 destination, last change, u32    | 4 for streams of another repository, the same  |
// |    source, bool rollback, bool pass-    | stream, a rollback (not served), a changeset   |
// |    through} (call)                      | the source does not have or a second start;    |
// |                                         | else {0} and the download (below)              |
// | 1 {description} (call)                  | {0} after a whole download: the upload begins; |
// |                                         | {4} otherwise                                  |
// | 3, 7, 8, 9, 12 {u32 item}               | file add, file edit without conflict (the      |
// |                                         | source's content), file delete, folder add,    |
// |                                         | folder delete: taken as the item was sent      |
// | 4 {u32 item}, 5 blocks, 6 {SHA-1}       | a file edit with the merged content, checked   |
// |                                         | against the SHA-1                              |
// | 2 (call: finalise)                      | stores the items: {0, "Change N"}; {5} when    |
// |                                         | none came; {4} when the upload was not sound   |
// | 10                                      | drops the object: 0/7 {handle}                 |
//
// The changesets are the ones of message 11, or the last change alone when none came, named
// by number or "Change N". The download: 3 {the last changeset's number, its number, 0, its
// workspace's name, its description, time}; then the net effect of the changesets on each
// file and folder, numbered by the source's ID: folder add 11 {ID, path} and delete 12 {ID,
// path} (when the destination has, or lacks, the folder); file add 4 {ID, path, type, 0, 1},
// its content in 10 blocks, 5 {SHA-1}; file edit: the source's revision before the
// changesets as 6 {ID, path, type, 1, 0}, the destination's head as 6 {.., 2, 0}, the
// source's revision after them as 6 {.., 0, 0, new path when it moved}, each with its
// content and 7 {SHA-1}; file delete 8 {ID, path, type, 1, 1} with the deleted content and
// 9; then 1. A file edit the destination has no file for, or an add where it has one, is
// reported (13 {path}) and fails the merge (0). Changesets a merge brought into the
// destination already are left out; when none is left: 35, then 2.

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

std::string FileHead(const TPeerMergeItem& item, const std::string& type, uint32_t kind,
                     uint32_t flag)
{
    return CPeerWriter().U32(item.m_nID).Get() + WirePeerPath(item.m_strPath) +
           CPeerWriter().Text(type).U32(kind).U32(flag).Get();
}

} // namespace

void CPeerServer::BeginSlowMerge(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeSlowMerge, repos);
    session.m_mObjects[handle].m_pSlowMerge = std::make_unique<TSlowMergeObject>();
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnSlowMerge(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle = frame.m_nHandle;
    TServerObject& object = session.m_mObjects[handle];
    TSlowMergeObject& merge = *object.m_pSlowMerge;
    CPeerReader in(frame.m_strBody);
    const auto fault = [&](const std::string& why)
    {
        if (merge.m_strFault.empty())
            merge.m_strFault = why;
    };
    // The item a one-way message of the upload names, when it is of the kind.
    const auto sent = [&](TModelItemKind kind) -> const TPeerMergeItem*
    {
        const uint32_t number = in.U32();
        const auto it = merge.m_mItems.find(number);
        if (!merge.m_bUploading || merge.m_nStreaming != 0 || it == merge.m_mItems.end() ||
            it->second.m_eKind != kind || merge.m_mTaken[number])
        {
            fault("item " + std::to_string(number) + " was not sent so or came twice");
            return nullptr;
        }
        merge.m_mTaken[number] = true;
        return &it->second;
    };
    switch (frame.m_nCode)
    {
    case 11:
        merge.m_aChanges.push_back(in.Text());
        return;
    case 10: // released, or the client gave up: the client lets its object go too
        session.Send(0, 7, CPeerWriter().U16(handle).Get());
        session.m_mObjects.erase(handle);
        return;
    case 0:
        break;
    case 1: // the upload begins
        if (!merge.m_bDownloaded || merge.m_bUploading)
        {
            Reply(session, frame, 4);
            return;
        }
        merge.m_strDescription = in.Text();
        merge.m_bUploading = true;
        merge.m_aItems.clear();
        merge.m_mTaken.clear();
        merge.m_strFault.clear();
        Reply(session, frame, 0);
        return;
    case 3:
        if (const TPeerMergeItem* item = sent(TModelItemKind::ADD_FILE))
            merge.m_aItems.push_back(PeerMergeSubmitItem(*item, item->m_strIncoming));
        return;
    case 7:
        if (const TPeerMergeItem* item = sent(TModelItemKind::EDIT_FILE))
            merge.m_aItems.push_back(PeerMergeSubmitItem(*item, item->m_strIncoming));
        return;
    case 8:
        if (const TPeerMergeItem* item = sent(TModelItemKind::DELETE_FILE))
            merge.m_aItems.push_back(PeerMergeSubmitItem(*item, ""));
        return;
    case 9:
        if (const TPeerMergeItem* item = sent(TModelItemKind::ADD_FOLDER))
            merge.m_aItems.push_back(PeerMergeSubmitItem(*item, ""));
        return;
    case 12:
        if (const TPeerMergeItem* item = sent(TModelItemKind::DELETE_FOLDER))
            merge.m_aItems.push_back(PeerMergeSubmitItem(*item, ""));
        return;
    case 4:
        if (const TPeerMergeItem* item = sent(TModelItemKind::EDIT_FILE))
        {
            merge.m_nStreaming = item->m_nID;
            merge.m_strData.clear();
        }
        return;
    case 5:
        if (merge.m_nStreaming == 0)
            fault("merged content outside a file edit");
        else
            merge.m_strData += in.Block();
        return;
    case 6:
        if (merge.m_nStreaming == 0)
        {
            fault("a digest outside a file edit");
            return;
        }
        if (in.Bytes(20) != CPeerScript::Sha1(merge.m_strData))
            fault("the merged content does not match its SHA-1");
        merge.m_aItems.push_back(
            PeerMergeSubmitItem(merge.m_mItems[merge.m_nStreaming], merge.m_strData));
        merge.m_nStreaming = 0;
        return;
    case 2: // finalise
    {
        if (!merge.m_bUploading)
        {
            Reply(session, frame, 4);
            return;
        }
        merge.m_bUploading = false;
        if (merge.m_nStreaming != 0)
            fault("the upload ended inside a file's content");
        if (!merge.m_strFault.empty())
        {
            Note(m_aRefusals, "slow merge upload refused: " + merge.m_strFault);
            Reply(session, frame, 4);
            return;
        }
        if (merge.m_aItems.empty())
        {
            Reply(session, frame, 5);
            return;
        }
        OrderPeerMergeItems(merge.m_aItems);
        TModelSubmitResult result;
        std::string why;
        if (!m_oModel.SubmitMerge(merge.m_nDestination, session.m_strUser, merge.m_strDescription,
                                  merge.m_aItems, merge.m_aSources, result, why))
        {
            Note(m_aRefusals, "slow merge refused: " + why);
            Reply(session, frame, 4);
            return;
        }
        merge.m_bDownloaded = false; // one merge per object
        Reply(session, frame, 0,
              CPeerWriter().Text("Change " + std::to_string(result.m_nChange)).Get());
        return;
    }
    default:
        Unhandled(session, frame, "slow merge");
        return;
    }

    // The start.
    const uint32_t destination = in.U32();
    const std::string last = in.Text();
    const uint32_t source = in.U32();
    const bool rollback = in.U8() != 0;
    in.U8(); // pass-through: every merge here goes through the client
    std::vector<std::string> names = merge.m_aChanges;
    if (names.empty())
        names.push_back(last);
    std::vector<TModelChangeset> changes;
    bool known = true;
    for (const std::string& name : names)
    {
        const auto change = FindPeerChange(m_oModel, source, name);
        known &= change.has_value();
        if (change && !m_oModel.IsMergedInto(destination, change->m_nID))
            changes.push_back(*change);
    }
    if (merge.m_bStarted || !known || rollback || source == destination ||
        !PeerStreamOfRepos(m_oModel, object.m_nRepos, source) ||
        !PeerStreamOfRepos(m_oModel, object.m_nRepos, destination))
    {
        Note(m_aRefusals, "slow merge of " + last + " refused");
        Reply(session, frame, 4);
        return;
    }
    merge.m_bStarted = true;
    merge.m_nDestination = destination;
    Reply(session, frame, 0);
    if (changes.empty())
    {
        session.Send(handle, 35, "");
        session.Send(handle, 2, "");
        return;
    }
    const std::vector<TPeerMergeItem> plan = PlanPeerMerge(m_oModel, changes, destination);
    for (const TPeerMergeItem& item : plan)
    {
        const bool missing = item.m_eKind == TModelItemKind::EDIT_FILE && item.m_nDestination == 0;
        const bool taken = item.m_eKind == TModelItemKind::ADD_FILE && item.m_nDestination != 0;
        if (missing || taken)
        {
            Note(m_aRefusals, "slow merge cannot bring " + item.m_strPath);
            session.Send(handle, 13, WirePeerPath(item.m_strPath));
            session.Send(handle, 0, "");
            return;
        }
    }
    // A revision: its begin message, its content in blocks, the end with the content's SHA-1.
    const auto SendRevision =
        [&](uint16_t begin, const std::string& head, const std::string& content)
    {
        session.Send(handle, begin, head);
        for (const std::string& block : ContentBlocks(content))
            session.Send(handle, 10, block);
        session.Send(handle, static_cast<uint16_t>(begin + 1), CPeerScript::Sha1(content));
    };
    const TModelChangeset& head = changes.back();
    session.Send(handle, 3,
                 CPeerWriter()
                         .Text(std::to_string(head.m_nID))
                         .U32(head.m_nID)
                         .U32(0)
                         .Text(head.m_strClient.empty() ? head.m_strUser : head.m_strClient)
                         .Text(head.m_strDescription)
                         .Get() +
                     WirePeerTime());
    for (const TPeerMergeItem& item : plan)
    {
        switch (item.m_eKind)
        {
        case TModelItemKind::ADD_FOLDER:
            if (item.m_nDestination != 0)
                continue;
            session.Send(handle, 11,
                         CPeerWriter().U32(item.m_nID).Get() + WirePeerPath(item.m_strPath));
            break;
        case TModelItemKind::DELETE_FOLDER:
            if (item.m_nDestination == 0)
                continue;
            session.Send(handle, 12,
                         CPeerWriter().U32(item.m_nID).Get() + WirePeerPath(item.m_strPath));
            break;
        case TModelItemKind::ADD_FILE:
            SendRevision(4, FileHead(item, item.m_strType, 0, 1), item.m_strIncoming);
            break;
        case TModelItemKind::DELETE_FILE:
            if (item.m_nDestination == 0)
                continue;
            SendRevision(8, FileHead(item, item.m_strType, 1, 1), item.m_strBase);
            break;
        case TModelItemKind::EDIT_FILE:
        {
            SendRevision(6, FileHead(item, item.m_strType, 1, 0), item.m_strBase);
            SendRevision(6, FileHead(item, item.m_strDestinationType, 2, 0), item.m_strDestination);
            std::string incoming = FileHead(item, item.m_strType, 0, 0);
            if (!item.m_strNewPath.empty())
                incoming += WirePeerPath(item.m_strNewPath);
            SendRevision(6, incoming, item.m_strIncoming);
            break;
        }
        }
        merge.m_mItems[item.m_nID] = item;
    }
    for (const TModelChangeset& change : changes)
        merge.m_aSources.push_back(change.m_nID);
    merge.m_bDownloaded = true;
    session.Send(handle, 1, "");
}

} // namespace TARNIX::TEST
