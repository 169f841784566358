// The reinstate of a deleted file in the stateful test server's model.
//
// A submitted edit marked reinstate of a path the stream no longer lists brings back the file
// last deleted at that path, under its own ID. The delete counts as a revision of the file, as
// the client counts it: revision h + 1, with the content of h, is the base the reinstate names,
// and the reinstate makes h + 2. The update sends such an item with its reinstate flag 1.
//
// On the wire the submit's file edit (message 5) carries, after the file type, the integration
// list (u32 count, then the integrations) and the reinstate flag (u8); this server reads the
// flag of an edit without integrations only.

#include "peer/PeerModel.h"
#include "peer/PeerReinstate.h"

namespace TARNIX::TEST
{

std::map<std::string, uint32_t>::iterator
CPeerModel::ReinstateAt(TModelStream& stream, std::map<uint32_t, TModelFile>& files,
                        const std::string& path)
{
    const auto live = stream.m_mFiles.find(path);
    if (live != stream.m_mFiles.end() || stream.m_mFolders.count(path) != 0)
        return live;
    uint32_t found = 0;
    for (const auto& [id, revisions] : stream.m_mRevisions)
    {
        const auto changed = files.find(id);
        const TModelFile* file = changed != files.end() ? &changed->second : nullptr;
        if (!file)
        {
            const auto kept = m_mFiles.find(id);
            file = kept != m_mFiles.end() ? &kept->second : nullptr;
        }
        if (file && file->m_bDeleted && file->m_strPath == path && !revisions.empty())
            found = id;
    }
    if (found == 0)
        return stream.m_mFiles.end();
    auto it = files.find(found);
    if (it == files.end())
        it = files.emplace(found, m_mFiles.at(found)).first;
    TModelFile& file = it->second;
    file.m_bDeleted = false;
    std::vector<uint32_t>& history = stream.m_mRevisions[found];
    // The deleted revision: the content of the one before it.
    const TModelRevision* last = &file.m_aRevisions.back();
    for (const TModelRevision& one : file.m_aRevisions)
        if (one.m_nRevision == history.back())
            last = &one;
    TModelRevision deleted = *last;
    deleted.m_nRevision = file.m_aRevisions.back().m_nRevision + 1;
    deleted.m_nChange = m_nNextChange;
    file.m_aRevisions.push_back(deleted);
    history.push_back(deleted.m_nRevision);
    return stream.m_mFiles.emplace(path, found).first;
}

bool ReadSubmitReinstate(CPeerReader& in)
{
    if (in.Left() < 5 || in.U32() != 0)
        return false;
    return in.U8() != 0;
}

} // namespace TARNIX::TEST
