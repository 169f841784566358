/*
 * Folds a run of source changesets into one net entry per file or folder, then looks each entry's
 * path up in the destination stream. The folding runs oldest changeset first, because the first
 * touch fixes the base and later ones overwrite the outcome. PeerMergeSubmitItem turns an entry
 * into an item the model can store, and OrderPeerMergeItems sorts such items so that one does not
 * block the next. The model is read through calls that return copies, so no lock is held here
 * between them.
 */
#include "peer/PeerMergePlan.h"

#include "peer/PeerServerSession.h"

#include <algorithm>
#include <map>

namespace TARNIX::TEST
{

bool PeerStreamOfRepos(const CPeerModel& model, uint32_t repos, uint32_t stream)
{
    const auto known = model.FindRepos(repos);
    if (!known)
        return false;
    for (uint32_t id : known->m_aStreams)
        if (id == stream)
            return true;
    return false;
}

std::optional<TModelChangeset> FindPeerChange(const CPeerModel& model, uint32_t stream,
                                              const std::string& name)
{
    // Takes "12" and "Change 12" alike. What is left must be one to nine digits: nine always fit
    // in 32 bits, while ten, as in 4294967296, may not.
    std::string number = name;
    if (number.compare(0, 7, "Change ") == 0)
        number = number.substr(7);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        number.size() > 9)
        return std::nullopt;
    const uint32_t id = static_cast<uint32_t>(std::stoul(number));
    for (const TModelChangeset& change : model.GetChangesets())
        if (change.m_nID == id && change.m_nStream == stream)
            return change;
    return std::nullopt;
}

std::vector<TPeerMergeItem> PlanPeerMerge(const CPeerModel& model,
                                          const std::vector<TModelChangeset>& changes,
                                          uint32_t destination)
{
    std::vector<TPeerMergeItem> plan;
    // Files and folders are numbered by separate counters in the model, so file 3 and folder 3 can
    // both occur and the flag must be part of the key.
    std::map<std::pair<bool, uint32_t>, size_t> at; // (folder, ID) -> index in plan
    std::vector<bool> addedFirst;                   // by index: the first item added it
    for (const TModelChangeset& change : changes)
        for (const TModelItem& item : change.m_aItems)
        {
            const bool folder = item.m_eKind == TModelItemKind::ADD_FOLDER ||
                                item.m_eKind == TModelItemKind::DELETE_FOLDER;
            const auto known = at.find({folder, item.m_nID});
            if (known == at.end())
            {
                TPeerMergeItem one;
                one.m_eKind = item.m_eKind;
                one.m_nID = item.m_nID;
                one.m_strPath = item.m_strPath;
                // The base is fixed at the first touch: edits from revision 4 to 5 and then 5 to 6
                // leave base 4 and incoming 6.
                if (!folder && item.m_nBase != 0)
                {
                    RevisionContent(model, item.m_nID, item.m_nBase, one.m_strBase);
                    one.m_nBaseRevision = item.m_nBase;
                }
                at[{folder, item.m_nID}] = plan.size();
                plan.push_back(one);
                addedFirst.push_back(item.m_eKind == TModelItemKind::ADD_FILE ||
                                     item.m_eKind == TModelItemKind::ADD_FOLDER);
            }
            // Looked up again because the push_back above may have moved the entries of plan; an
            // index survives that, a reference would not.
            const size_t index = at[{folder, item.m_nID}];
            TPeerMergeItem& one = plan[index];
            // A later changeset changes what the earlier ones did.
            if (item.m_eKind == TModelItemKind::DELETE_FILE ||
                item.m_eKind == TModelItemKind::DELETE_FOLDER)
                one.m_eKind = item.m_eKind; // one added first is dropped below
            else if (item.m_eKind == TModelItemKind::EDIT_FILE &&
                     one.m_eKind == TModelItemKind::DELETE_FILE)
                // Deleted, then brought back by the edit.
                one.m_eKind =
                    addedFirst[index] ? TModelItemKind::ADD_FILE : TModelItemKind::EDIT_FILE;
            // The path before the changesets stays in m_strPath, so a move from /a to /b and back
            // to /a ends as no move.
            if (item.m_eKind == TModelItemKind::EDIT_FILE && !item.m_strNewPath.empty())
                one.m_strNewPath = item.m_strNewPath == one.m_strPath ? "" : item.m_strNewPath;
            // Set for adds and edits, so the last of them decides the incoming content. Revisions
            // of a file are numbered from 1 without gaps, which makes revision n the element n -
            // 1.
            if (item.m_nRevision != 0)
            {
                RevisionContent(model, item.m_nID, item.m_nRevision, one.m_strIncoming);
                if (const auto file = model.FindFile(item.m_nID))
                    one.m_strType = file->m_aRevisions[item.m_nRevision - 1].m_strType;
            }
            else if (!folder && one.m_strType.empty())
                if (const auto file = model.FindFile(item.m_nID))
                    one.m_strType = file->m_aRevisions.back().m_strType;
        }
    // Added and deleted again: nothing of it reaches the destination.
    std::vector<TPeerMergeItem> kept;
    // addedFirst goes by the index in plan, so the survivors are copied to a second list instead
    // of erasing from plan.
    for (size_t i = 0; i < plan.size(); ++i)
    {
        const bool deleted = plan[i].m_eKind == TModelItemKind::DELETE_FILE ||
                             plan[i].m_eKind == TModelItemKind::DELETE_FOLDER;
        if (addedFirst[i] && deleted)
            continue;
        if (addedFirst[i] && plan[i].m_eKind == TModelItemKind::ADD_FILE)
        {
            // Added, then edited or moved: an add of the last content at the last path.
            if (!plan[i].m_strNewPath.empty())
                plan[i].m_strPath = plan[i].m_strNewPath;
            plan[i].m_strNewPath.clear();
        }
        kept.push_back(plan[i]);
    }
    const auto stream = model.FindStream(destination);
    for (TPeerMergeItem& one : kept)
    {
        if (!stream)
            break;
        if (one.m_eKind == TModelItemKind::ADD_FOLDER ||
            one.m_eKind == TModelItemKind::DELETE_FOLDER)
        {
            const auto folder = stream->m_mFolders.find(one.m_strPath);
            one.m_nDestination = folder == stream->m_mFolders.end() ? 0 : folder->second;
            continue;
        }
        // Without a file at the path the destination fields stay 0 and empty.
        const auto file = stream->m_mFiles.find(one.m_strPath);
        if (file == stream->m_mFiles.end())
            continue;
        // The destination's own history of the file: its head, not another stream's.
        const auto found = model.FindFileIn(destination, file->second);
        one.m_nDestination = file->second;
        one.m_nDestinationHead = found->m_aRevisions.back().m_nRevision;
        one.m_strDestination = found->m_aRevisions.back().m_oContent;
        one.m_strDestinationType = found->m_aRevisions.back().m_strType;
    }
    return kept;
}

// The base is the destination's head, not the source's revision, because a submit compares an
// edit's base with the head in the stream it goes to.
TModelSubmitItem PeerMergeSubmitItem(const TPeerMergeItem& item, const std::string& content)
{
    TModelSubmitItem out;
    out.m_eKind = item.m_eKind;
    out.m_strPath = item.m_strPath;
    out.m_strNewPath = item.m_strNewPath;
    out.m_strType = item.m_strType.empty() ? item.m_strDestinationType : item.m_strType;
    out.m_strContent = content;
    out.m_nBase = item.m_nDestinationHead;
    return out;
}

// A submit applies its items one by one: an add needs its parent folder to exist, and a folder
// delete takes along whatever lies below it, after which a delete of something inside would be
// refused.
void OrderPeerMergeItems(std::vector<TModelSubmitItem>& items)
{
    const auto rank = [](const TModelSubmitItem& item)
    {
        switch (item.m_eKind)
        {
        case TModelItemKind::ADD_FOLDER:
            return 0;
        case TModelItemKind::ADD_FILE:
        case TModelItemKind::EDIT_FILE:
            return 1;
        case TModelItemKind::DELETE_FILE:
            return 2;
        case TModelItemKind::DELETE_FOLDER:
            return 3;
        }
        return 1;
    };
    // Counts slashes: /a has depth 1 and /a/b depth 2, so /a is added first and deleted last.
    const auto depth = [](const std::string& path)
    { return std::count(path.begin(), path.end(), '/'); };
    std::stable_sort(items.begin(), items.end(),
                     [&](const TModelSubmitItem& a, const TModelSubmitItem& b)
                     {
                         if (rank(a) != rank(b))
                             return rank(a) < rank(b);
                         if (rank(a) == 0)
                             return depth(a.m_strPath) < depth(b.m_strPath);
                         if (rank(a) == 3)
                             return depth(a.m_strPath) > depth(b.m_strPath);
                         // Equal as far as the sort is concerned, so stable_sort keeps the order
                         // in which the items came.
                         return false;
                     });
}

} // namespace TARNIX::TEST
