// The quick merge object of the stateful test server (object type 41): one changeset of a
// source stream merged into a destination stream on the server, with no workspace involved.
//
// The view's call 64 {} makes it, the reply {0, handle}. Then, on its handle:
//
// | from the client                                   | the server                           |
// |---------------------------------------------------|--------------------------------------|
// | 0 {u32 source, changeset, u32 destination,        | 4 for streams of another repository, |
// |    description, u16 options} (call)               | a changeset the source does not have |
// |                                                   | or a second start; else the reply    |
// |                                                   | {0, destination's name}, the reports |
// |                                                   | (below), then 1 (merged) or 0        |
// | 1 (call: finalise)                                | stores the merge: {0}; {5} when there|
// |                                                   | was nothing to merge; {4} otherwise  |
// | 2 (release)                                       | drops the object: 0/7 {handle}       |
//
// The changeset is named by its number or "Change N". The merge applies the changeset's own
// changes to the destination's files at the same paths: an edit is merged three ways (the
// source's revision before the changeset, the destination's head, the source's revision
// after it; a side that did not change gives way to the other), adds, deletes and moves are
// taken as they are. Reports, each with the path (the new path for a move):
//   3 file added, 4 file merged with the destination's own changes, 5 file edit taken,
//   6 file deleted, 7 file moved, 14 folder added, 19 folder deleted; problems, after which
//   the merge fails and nothing is stored: 8 the destination has no file there, 13 both
//   sides changed the same lines (or a binary file), the destination changed a file the
//   changeset deletes, or holds another file where the changeset adds one.
// A changeset a merge brought into the destination already gets 17 and then 1, one whose
// changes the destination holds already 27 and then 1; the finalise of either answers 5. The stored
// changeset records the source changeset as integrated.

#include "peer/PeerLineMerge.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

bool IsBinaryType(const CPeerModel& model, const std::string& type)
{
    for (const TModelFileType& one : model.GetFileTypes())
        if (one.m_strType == type)
            return one.m_strFlags.find('b') != std::string::npos;
    return type == "application/symlink";
}

// What the merge does with one item: the report's code and path, the destination's item, or
// a problem (false).
bool QuickMergeItem(const CPeerModel& model, const TPeerMergeItem& item, uint16_t& report,
                    std::string& reported, std::vector<TModelSubmitItem>& out)
{
    reported = item.m_strPath;
    switch (item.m_eKind)
    {
    case TModelItemKind::ADD_FOLDER:
        report = 14;
        if (item.m_nDestination == 0)
            out.push_back(PeerMergeSubmitItem(item, ""));
        return true;
    case TModelItemKind::DELETE_FOLDER:
        report = 19;
        if (item.m_nDestination != 0)
            out.push_back(PeerMergeSubmitItem(item, ""));
        return true;
    case TModelItemKind::ADD_FILE:
        report = 3;
        if (item.m_nDestination == 0)
        {
            out.push_back(PeerMergeSubmitItem(item, item.m_strIncoming));
            return true;
        }
        // The same file there already is no change; another one is a clash.
        if (item.m_strDestination == item.m_strIncoming)
            return true;
        report = 13;
        return false;
    case TModelItemKind::DELETE_FILE:
        report = 6;
        if (item.m_nDestination == 0)
            return true; // gone already
        if (item.m_strDestination != item.m_strBase)
        {
            report = 13;
            return false;
        }
        out.push_back(PeerMergeSubmitItem(item, ""));
        return true;
    case TModelItemKind::EDIT_FILE:
        break;
    }
    if (item.m_nDestination == 0)
    {
        report = 8;
        return false;
    }
    std::string merged;
    if (item.m_strDestination == item.m_strBase)
    {
        report = 5;
        merged = item.m_strIncoming;
    }
    else if (item.m_strIncoming == item.m_strBase || item.m_strIncoming == item.m_strDestination)
    {
        report = 5;
        merged = item.m_strDestination;
    }
    else if (IsBinaryType(model, item.m_strType) ||
             !PeerLineMerge(item.m_strBase, item.m_strDestination, item.m_strIncoming, merged))
    {
        report = 13;
        return false;
    }
    else
        report = 4;
    if (!item.m_strNewPath.empty())
    {
        report = 7;
        reported = item.m_strNewPath;
    }
    out.push_back(PeerMergeSubmitItem(item, merged));
    return true;
}

} // namespace

void CPeerServer::BeginQuickMerge(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeQuickMerge, repos);
    session.m_mObjects[handle].m_pQuickMerge = std::make_unique<TQuickMergeObject>();
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnQuickMerge(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle = frame.m_nHandle;
    TServerObject& object = session.m_mObjects[handle];
    TQuickMergeObject& merge = *object.m_pQuickMerge;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
        break;
    case 1: // finalise
    {
        if (merge.m_eOutcome == TQuickMergeObject::NOTHING)
        {
            Reply(session, frame, 5);
            return;
        }
        if (merge.m_eOutcome != TQuickMergeObject::READY)
        {
            Reply(session, frame, 4);
            return;
        }
        TModelSubmitResult result;
        std::string why;
        OrderPeerMergeItems(merge.m_aItems);
        if (!m_oModel.SubmitMerge(merge.m_nDestination, session.m_strUser, merge.m_strDescription,
                                  merge.m_aItems, {merge.m_nSource}, result, why))
        {
            Note(m_aRefusals, "quick merge refused: " + why);
            merge.m_eOutcome = TQuickMergeObject::FAILED;
            Reply(session, frame, 4);
            return;
        }
        merge.m_eOutcome = TQuickMergeObject::STORED;
        Reply(session, frame, 0);
        return;
    }
    case 2: // released: the client lets its object go too
        session.Send(0, 7, CPeerWriter().U16(handle).Get());
        session.m_mObjects.erase(handle);
        return;
    default:
        Unhandled(session, frame, "quick merge");
        return;
    }
    const uint32_t source = in.U32();
    const std::string name = in.Text();
    const uint32_t destination = in.U32();
    const std::string description = in.Text();
    in.U16(); // the options: a re-merge is a merge like any other here
    const auto change = FindPeerChange(m_oModel, source, name);
    if (merge.m_bStarted || !change || source == destination ||
        !PeerStreamOfRepos(m_oModel, object.m_nRepos, source) ||
        !PeerStreamOfRepos(m_oModel, object.m_nRepos, destination))
    {
        Note(m_aRefusals, "quick merge of " + name + " refused");
        Reply(session, frame, 4);
        return;
    }
    merge.m_bStarted = true;
    merge.m_nDestination = destination;
    merge.m_nSource = change->m_nID;
    merge.m_strDescription = description;
    Reply(session, frame, 0, CPeerWriter().Text(m_oModel.FindStream(destination)->m_strName).Get());
    if (m_oModel.IsMergedInto(destination, change->m_nID))
    {
        merge.m_eOutcome = TQuickMergeObject::NOTHING;
        session.Send(handle, 17, "");
        session.Send(handle, 1, "");
        return;
    }
    bool clean = true;
    for (const TPeerMergeItem& item : PlanPeerMerge(m_oModel, {*change}, destination))
    {
        uint16_t report = 0;
        std::string path;
        clean &= QuickMergeItem(m_oModel, item, report, path, merge.m_aItems);
        session.Send(handle, report, WirePeerPath(path));
    }
    if (clean && merge.m_aItems.empty())
    {
        // The destination has every change already: nothing to store.
        merge.m_eOutcome = TQuickMergeObject::NOTHING;
        session.Send(handle, 27, "");
        session.Send(handle, 1, "");
        return;
    }
    if (!clean)
    {
        Note(m_aRefusals, "quick merge of " + name + " failed");
        merge.m_eOutcome = TQuickMergeObject::FAILED;
        merge.m_aItems.clear();
        session.Send(handle, 0, "");
        return;
    }
    merge.m_eOutcome = TQuickMergeObject::READY;
    session.Send(handle, 1, "");
}

} // namespace TARNIX::TEST
