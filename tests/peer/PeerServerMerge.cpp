// The stream merge object of the stateful test server (object type 31): the changesets of a
// parent stream that the workspace's stream has not integrated yet, item by item.
//
// The view's call 36 {u32 workspace, u32 stream} makes it and binds it to the view with 0
// {u16 view, u32 0} before the reply {0, handle}. Then, on its handle:
//
// | from the client               | the server                                            |
// |-------------------------------|-------------------------------------------------------|
// | 3 {u32 source stream}         | takes the source; without it the stream's parent      |
// | 4, 7-14 (set-up)              | notes them (GetMergeRequests); 9 with 10s narrows the |
// |                               | offer to the named changesets, 13 with 14s to those   |
// |                               | of the named issues; else all are merged              |
// | 0 (call)                      | the reply {0}, then the items (below), 20 per         |
// |                               | changeset merged, and 2                                |
// | 2 (committed)                 | 3                                                     |
// | 1 (given up)                  | nothing; noted as a refusal                            |
//
// Items, one per file or folder, with what the merged changesets did to it together, in the
// order they first touched it: folder add 12 {u32 ID, path}; file add 5 {path, type, no
// partial integrations}, its content in 10 blocks, 6 {SHA-1}; file edit 7 {path, type, no
// partial integrations, u32 base, no rename, SHA-1 of the base, SHA-1 of the new content},
// the base in 10 blocks, 8, the new content, 9; file delete 11 {path, type, no partial
// integrations, u32 base, ""}; folder delete 27 {u32 ID, path}. An edit's base is the source's
// content before the first merged changeset changed the file, its u32 that revision when the
// destination stream holds it too (the workspace then has it), else 0 (the client merges
// against the base content sent); the new content is the source's after the last one. A file
// added and edited comes as an add of its last content, one added and deleted not at all; a
// move comes as the edit's rename. Hostile mode adds a file add at the hostile path before the end.
// After a selected merge the child's mark moves only over the offer's leading changesets that were
// all selected: a changeset left out before a merged one is offered again, and so is the merged one
// after it.

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"

#include <algorithm>

namespace TARNIX::TEST
{

namespace
{

const std::string kHostileMergeContent = "hostile merge content\n";

} // namespace

void CPeerServer::BeginMerge(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t workspace = in.U32();
    const uint32_t streamID = in.U32();
    const auto stream = m_oModel.FindStream(streamID);
    if (!stream || !session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeMerge, repos);
    TMergeObject& merge = *session.m_mObjects[handle].m_pMerge;
    merge.m_nWorkspace = workspace;
    merge.m_nStream = streamID;
    merge.m_nSource = stream->m_nParentStream;
    merge.m_nView = frame.m_nHandle;
    // The merge binds itself to the view while the call waits, so that the set-up calls
    // already know the view's streams (the description names them).
    session.Send(handle, 0, CPeerWriter().U16(merge.m_nView).U32(0).Get());
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnMerge(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle = frame.m_nHandle;
    TMergeObject& merge = *session.m_mObjects[handle].m_pMerge;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 3:
        merge.m_nSource = in.U32();
        return;
    case 7:
        merge.m_oRequest.m_bAll = true;
        return;
    case 9:
        merge.m_oRequest.m_bSelected = true;
        return;
    case 10:
        merge.m_oRequest.m_aSelected.push_back(in.Text());
        return;
    case 11:
        merge.m_oRequest.m_bOptions = true;
        merge.m_oRequest.m_nOptions = in.U32();
        return;
    case 13:
        merge.m_oRequest.m_bIssues = true;
        return;
    case 14:
        merge.m_oRequest.m_aIssues.push_back(in.U32());
        return;
    case 4:
    case 8:
    case 12:
        return;
    case 1:
        Note(m_aRefusals,
             "the client gave up the merge into stream " + std::to_string(merge.m_nStream));
        return;
    case 2:
        session.Send(handle, 3, "");
        return;
    case 0:
        break;
    default:
        Unhandled(session, frame, "merge");
        return;
    }
    if (merge.m_bStarted || merge.m_nSource == 0)
    {
        Reply(session, frame, 1);
        return;
    }
    merge.m_bStarted = true;
    Reply(session, frame, 0);
    const std::vector<TModelChangeset> whole =
        m_oModel.GetMergeOffer(merge.m_nStream, merge.m_nSource);
    std::vector<TModelChangeset> offer;
    uint32_t mark = 0; // the last of the leading changesets that all go
    bool leading = true;
    for (const TModelChangeset& change : whole)
    {
        const std::vector<std::string>& names = merge.m_oRequest.m_aSelected;
        bool chosen =
            !merge.m_oRequest.m_bSelected ||
            std::find(names.begin(), names.end(), std::to_string(change.m_nID)) != names.end();
        if (merge.m_oRequest.m_bIssues)
        {
            // Only the changesets of the named issues.
            bool linked = false;
            for (uint32_t id : merge.m_oRequest.m_aIssues)
                if (const auto issue = m_oModel.FindIssue(id))
                    linked |= std::find(issue->m_aChanges.begin(), issue->m_aChanges.end(),
                                        change.m_nID) != issue->m_aChanges.end();
            chosen = chosen && linked;
        }
        leading = leading && chosen;
        if (leading)
            mark = change.m_nID;
        if (chosen)
            offer.push_back(change);
    }
    merge.m_oRequest.m_nStream = merge.m_nStream;
    merge.m_oRequest.m_nSource = merge.m_nSource;
    for (const TModelChangeset& change : offer)
        merge.m_oRequest.m_aMerged.push_back(change.m_nID);
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        m_aMergeRequests.push_back(merge.m_oRequest);
    }
    const std::string none = CPeerWriter().U32(0).Get(); // no partial integrations
    auto SendContent = [](TSession& to, uint16_t object, const std::string& bytes)
    {
        for (const std::string& block : ContentBlocks(bytes))
            to.Send(object, 10, block);
    };
    // The destination's revision that the item's base content is; 0 when it holds none.
    const auto BaseInDestination = [&](const TPeerMergeItem& item) -> uint32_t
    {
        const auto held = m_oModel.FindFileIn(merge.m_nStream, item.m_nID);
        if (held && item.m_nBaseRevision != 0)
            for (const TModelRevision& revision : held->m_aRevisions)
                if (revision.m_nRevision == item.m_nBaseRevision)
                    return item.m_nBaseRevision;
        return 0;
    };
    // One item per file or folder: what all the offered changesets did to it together, an
    // edit against the content the source had before the first of them.
    for (const TPeerMergeItem& item : PlanPeerMerge(m_oModel, offer, merge.m_nStream))
    {
        const std::string path = WirePeerPath(item.m_strPath);
        const std::string type = item.m_strType.empty() ? "text/plain" : item.m_strType;
        switch (item.m_eKind)
        {
        case TModelItemKind::ADD_FOLDER:
            session.Send(handle, 12, CPeerWriter().U32(item.m_nID).Bytes(path).Get());
            break;
        case TModelItemKind::DELETE_FOLDER:
            session.Send(handle, 27, CPeerWriter().U32(item.m_nID).Bytes(path).Get());
            break;
        case TModelItemKind::ADD_FILE:
            session.Send(handle, 5, CPeerWriter().Bytes(path).Text(type).Bytes(none).Get());
            SendContent(session, handle, item.m_strIncoming);
            session.Send(handle, 6, CPeerScript::Sha1(item.m_strIncoming));
            break;
        case TModelItemKind::EDIT_FILE:
        {
            CPeerWriter begin;
            begin.Bytes(path).Text(type).Bytes(none).U32(BaseInDestination(item));
            begin.Bytes(WirePeerPath(item.m_strNewPath.empty() ? "/" : item.m_strNewPath));
            begin.Bytes(CPeerScript::Sha1(item.m_strBase))
                .Bytes(CPeerScript::Sha1(item.m_strIncoming));
            session.Send(handle, 7, begin.Get());
            SendContent(session, handle, item.m_strBase);
            session.Send(handle, 8, "");
            SendContent(session, handle, item.m_strIncoming);
            session.Send(handle, 9, "");
            break;
        }
        case TModelItemKind::DELETE_FILE:
        {
            CPeerWriter out;
            out.Bytes(path).Text(type).Bytes(none).U32(BaseInDestination(item)).Text("");
            session.Send(handle, 11, out.Get());
            break;
        }
        }
    }
    std::vector<std::string> hostile;
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        hostile = m_aHostile;
    }
    if (!hostile.empty())
    {
        session.Send(handle, 5,
                     CPeerWriter().Bytes(WireItems(hostile)).Text("text/plain").Bytes(none).Get());
        SendContent(session, handle, kHostileMergeContent);
        session.Send(handle, 6, CPeerScript::Sha1(kHostileMergeContent));
    }
    for (const TModelChangeset& change : offer)
    {
        CPeerWriter integ;
        integ.U32(change.m_nID).U32(0).U32(merge.m_nSource).Text(std::to_string(change.m_nID));
        session.Send(handle, 20, integ.U8(1).Get());
    }
    if (mark != 0)
        m_oModel.OfferMerge(merge.m_nWorkspace, merge.m_nStream, merge.m_nSource, mark);
    session.Send(handle, 2, "");
}

} // namespace TARNIX::TEST
