// The work submitted to a stream (query 8 of the project item list) and the recent activity of
// a project and version (query 0 of the item history) on the stateful test server.
//
// Submitted work: the changesets go first (message 3, each followed by its integrations,
// message 4, and the no-merge message 5 where set), then the records in their order: an entry
// without an item goes out as a blank record carrying the changeset's reference.
// Activity: the history entries of the items of the project (and of the version when one is
// given), in the order they were added.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

std::string SubmittedChangeTime()
{
    return CPeerWriter().U16(2026).U16(2).U16(3).U16(4).U16(5).U16(6).U16(0).Get();
}

bool ActivityIncludes(const TModelProjectItem& item, uint32_t project, uint32_t version)
{
    const bool ofProject = item.m_nID == project || item.m_nProject == project;
    if (!ofProject)
        return false;
    return version == 0 || item.m_nID == version || item.m_nVersion == version;
}

} // namespace

void CPeerServer::SendSubmittedWork(TSession& session, const TPeerFrame& frame, uint32_t stream,
                                    uint32_t count)
{
    m_oModel.Projects().Note("submitted " + std::to_string(stream) + " " + std::to_string(count));
    std::vector<TModelSubmitted> entries = m_oModel.ProjectStats().Submitted(stream);
    if (count != 0 && entries.size() > count)
        entries.resize(count);
    for (const TModelSubmitted& entry : entries)
    {
        if (entry.m_strChangeID.empty())
            continue;
        CPeerWriter change;
        change.U32(entry.m_nChangeRef).Text(entry.m_strChangeID).U32(1).U32(entry.m_nChangeRef);
        change.U32(stream).U32(0).Bytes(SubmittedChangeTime()).Text(entry.m_strDescription);
        change.Text(entry.m_strClient);
        session.Send(frame.m_nHandle, 3, change.Get());
        for (uint32_t integrated : entry.m_aIntegrations)
            session.Send(
                frame.m_nHandle, 4,
                CPeerWriter().U32(integrated).U32(0).U32(stream).U32(integrated).U8(1).Get());
        if (entry.m_bNoMerge)
            session.Send(frame.m_nHandle, 5, CPeerWriter().U8(1).Get());
    }
    for (const TModelSubmitted& entry : entries)
    {
        TModelProjectItem record;
        if (entry.m_nItem != 0)
        {
            const auto item = m_oModel.Projects().Find(entry.m_nItem);
            if (!item)
                continue;
            record = *item;
        }
        record.m_nChangeset = entry.m_nChangeRef;
        session.Send(frame.m_nHandle, 0, ProjectItemRecord(record));
    }
    session.Send(frame.m_nHandle, 1, "");
}

void CPeerServer::SendActivity(TSession& session, const TPeerFrame& frame, uint32_t project,
                               uint32_t version)
{
    m_oModel.Projects().Note("activity " + std::to_string(project) + " " + std::to_string(version));
    for (const TModelProjectItem& item : m_oModel.Projects().All())
    {
        if (!ActivityIncludes(item, project, version))
            continue;
        for (const TModelItemHistory& entry : m_oModel.ItemHistory().Of(item.m_nID))
        {
            // The item's layout without the three flags the item list adds after it.
            std::string record = ProjectItemRecord(entry.m_tItem);
            record.resize(record.size() - 3);
            CPeerWriter out;
            out.Bytes(record);
            out.U32(entry.m_nHistoryID).U32(entry.m_nUser).U32(entry.m_nFlags);
            out.U32(entry.m_nCopiedFrom).U32(entry.m_nLinked);
            session.Send(frame.m_nHandle, 0, out.Get());
        }
    }
    session.Send(frame.m_nHandle, 1, "");
}

} // namespace TARNIX::TEST
