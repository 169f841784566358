// What the stateful test server's initial update names beside a stream's live head: the files
// and folders the stream once held and has deleted since, so that the workspace knows every
// revision its changesets name, and the item of its changeset that made each revision.

#include "peer/PeerServer.h"

#include <unordered_set>

namespace TARNIX::TEST
{

namespace
{

std::string ParentPathOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

CPeerServer::TDeletedItems CPeerServer::DeletedItemsOf(uint32_t streamID) const
{
    const auto stream = m_oModel.FindStream(streamID);
    return stream ? DeletedItemsOf(*stream) : TDeletedItems();
}

CPeerServer::TDeletedItems CPeerServer::DeletedItemsOf(const TModelStream& held) const
{
    TDeletedItems deleted;
    const TModelStream* const stream = &held;
    const uint32_t streamID = held.m_nID;
    std::unordered_set<uint32_t> live;
    live.reserve(stream->m_mFiles.size());
    for (const auto& [path, id] : stream->m_mFiles)
        live.insert(id);
    // The folder of a path, live or deleted; 0 when the stream never had it.
    auto folderOf = [&](const std::string& path) -> uint32_t
    {
        if (path == "/")
            return stream->m_nRootFolder;
        const auto at = stream->m_mFolders.find(path);
        if (at != stream->m_mFolders.end())
            return at->second;
        const auto gone = stream->m_mDeletedFolders.find(path);
        return gone != stream->m_mDeletedFolders.end() ? gone->second : 0;
    };
    for (const auto& [id, revisions] : stream->m_mRevisions)
    {
        if (live.count(id) || revisions.empty())
            continue;
        const auto file = m_oModel.FindFileIn(streamID, id);
        if (!file || file->m_aRevisions.empty())
            continue;
        const uint32_t folder = folderOf(ParentPathOf(file->m_strPath));
        if (folder != 0)
            deleted.m_mFiles[folder].emplace_back(LeafOf(file->m_strPath), id);
    }
    for (const auto& [path, id] : stream->m_mDeletedFolders)
    {
        // A folder added again at the same path is live again.
        if (stream->m_mFolders.count(path))
            continue;
        const uint32_t parent = folderOf(ParentPathOf(path));
        if (parent == 0)
            continue;
        deleted.m_mFolders[parent].emplace_back(LeafOf(path), id);
        deleted.m_aFolders.push_back(id);
    }
    return deleted;
}

CPeerServer::TRevisionIndex CPeerServer::IndexRevisions(uint32_t stream) const
{
    TRevisionIndex index;
    for (const TModelChangeset& one : m_oModel.GetChangesets())
        for (size_t i = 0; i < one.m_aItems.size(); ++i)
        {
            const TModelItem& item = one.m_aItems[i];
            const uint32_t number = static_cast<uint32_t>(i + 1);
            // A delete makes the revision after the one it deleted, as a client records it.
            if (item.m_eKind == TModelItemKind::DELETE_FILE)
            {
                index.m_mItems[{one.m_nID, item.m_nID, item.m_nBase + 1}] = number;
                if (one.m_nStream == stream)
                    index.m_mDeletes[item.m_nID] = {one.m_nID, item.m_nBase};
            }
            else if (item.m_nRevision != 0)
                index.m_mItems[{one.m_nID, item.m_nID, item.m_nRevision}] = number;
        }
    return index;
}

uint32_t CPeerServer::TRevisionIndex::ItemOf(uint32_t change, uint32_t file,
                                             uint32_t revision) const
{
    const auto found = m_mItems.find({change, file, revision});
    return found == m_mItems.end() ? 1 : found->second;
}

std::optional<TModelRevision>
CPeerServer::TRevisionIndex::DeletedRevisionOf(const TModelFile& file) const
{
    const auto found = m_mDeletes.find(file.m_nID);
    if (found == m_mDeletes.end())
        return std::nullopt;
    const auto [change, base] = found->second;
    for (const TModelRevision& revision : file.m_aRevisions)
        if (revision.m_nRevision == base)
        {
            TModelRevision deleted = revision;
            deleted.m_nRevision = base + 1;
            deleted.m_nChange = change;
            return deleted;
        }
    return std::nullopt;
}

} // namespace TARNIX::TEST
