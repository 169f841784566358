// The stateful test server's clobber of a stream folder (submit call 12): the destination
// folder made equal to the source folder in one new changeset of the destination stream; a
// feature among the items it is linked to whose stream was the source is completed by it.
//
// The call: string description, u32 source stream, u32 source changeset (0: the latest state,
// the only one served), path source folder, u32 destination stream, path destination folder,
// bool flag, string text and, from servers of 2010.1.4, the project items the changeset is
// linked to (u32 count, u32 each). Result 0 with the new changeset's number; 5 when the two
// folders are already equal; 4 when the destination is locked by another user; 1 otherwise.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <map>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// The part of the path below the folder ("" for the folder itself); false when outside it.
bool Below(const std::string& folder, const std::string& path, std::string& rest)
{
    if (folder == "/")
    {
        rest = path;
        return true;
    }
    if (path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size())
    {
        rest.clear();
        return true;
    }
    if (path[folder.size()] != '/')
        return false;
    rest = path.substr(folder.size());
    return true;
}

std::string Under(const std::string& folder, const std::string& rest)
{
    return folder == "/" ? rest : folder + rest;
}

} // namespace

void CPeerServer::OnClobber(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const std::string description = in.Text();
    const uint32_t srcStreamID = in.U32();
    const uint32_t srcChange = in.U32();
    const std::string srcPath = ReadPeerPath(in);
    const uint32_t dstStreamID = in.U32();
    const std::string dstPath = ReadPeerPath(in);
    in.U8();   // the flag
    in.Text(); // the text
    std::vector<uint32_t> tasks;
    if (!in.AtEnd())
        for (uint32_t n = in.U32(); n > 0 && !in.AtEnd(); --n)
            tasks.push_back(in.U32());
    Note(m_aClobbers, "clobber " + std::to_string(srcStreamID) + ":" + srcPath + " -> " +
                          std::to_string(dstStreamID) + ":" + dstPath);

    const auto source = m_oModel.FindStream(srcStreamID);
    const auto destination = m_oModel.FindStream(dstStreamID);
    if (!session.m_bLoggedIn || !source || !destination || srcChange != 0 ||
        srcStreamID == dstStreamID)
    {
        Reply(session, frame, 1);
        return;
    }
    if (!destination->m_strLockedBy.empty() && destination->m_strLockedBy != session.m_strUser)
    {
        Reply(session, frame, 4);
        return;
    }

    // Both folders by their paths below them.
    std::map<std::string, std::string> srcFiles, dstFiles; // rest -> full path
    std::map<std::string, bool> srcFolders, dstFolders;
    std::string rest;
    for (const auto& entry : source->m_mFiles)
        if (Below(srcPath, entry.first, rest) && !rest.empty())
            srcFiles[rest] = entry.first;
    for (const auto& entry : source->m_mFolders)
        if (Below(srcPath, entry.first, rest) && !rest.empty())
            srcFolders[rest] = true;
    for (const auto& entry : destination->m_mFiles)
        if (Below(dstPath, entry.first, rest) && !rest.empty())
            dstFiles[rest] = entry.first;
    for (const auto& entry : destination->m_mFolders)
        if (Below(dstPath, entry.first, rest) && !rest.empty())
            dstFolders[rest] = true;
    if ((srcPath != "/" && !source->m_mFolders.count(srcPath)) ||
        (dstPath != "/" && !destination->m_mFolders.count(dstPath)))
    {
        Note(m_aRefusals, "clobber of a folder that is not there");
        Reply(session, frame, 1);
        return;
    }

    std::vector<TModelSubmitItem> items;
    uint32_t clientID = 1;
    // Files that go, then folders that go, deepest first; folders that come, then files.
    for (const auto& [name, path] : dstFiles)
        if (!srcFiles.count(name))
        {
            const auto file = m_oModel.FindFileAt(dstStreamID, path);
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::DELETE_FILE;
            item.m_strPath = path;
            item.m_nBase = file ? file->m_aRevisions.back().m_nRevision : 0;
            items.push_back(item);
        }
    for (auto folder = dstFolders.rbegin(); folder != dstFolders.rend(); ++folder)
        if (!srcFolders.count(folder->first))
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::DELETE_FOLDER;
            item.m_strPath = Under(dstPath, folder->first);
            items.push_back(item);
        }
    for (const auto& folder : srcFolders)
        if (!dstFolders.count(folder.first))
        {
            TModelSubmitItem item;
            item.m_eKind = TModelItemKind::ADD_FOLDER;
            item.m_nClientID = clientID++;
            item.m_strPath = Under(dstPath, folder.first);
            items.push_back(item);
        }
    for (const auto& [name, path] : srcFiles)
    {
        const auto from = m_oModel.FindFileAt(srcStreamID, path);
        if (!from)
            continue;
        const TModelRevision& head = from->m_aRevisions.back();
        TModelSubmitItem item;
        item.m_strType = head.m_strType;
        item.m_strContent = head.m_oContent.Get();
        const auto at = dstFiles.find(name);
        if (at == dstFiles.end())
        {
            item.m_eKind = TModelItemKind::ADD_FILE;
            item.m_nClientID = clientID++;
            item.m_strPath = Under(dstPath, name);
        }
        else
        {
            const auto into = m_oModel.FindFileAt(dstStreamID, at->second);
            if (into && into->m_aRevisions.back().m_strSha1 == head.m_strSha1)
                continue;
            item.m_eKind = TModelItemKind::EDIT_FILE;
            item.m_strPath = at->second;
            item.m_nBase = into ? into->m_aRevisions.back().m_nRevision : 0;
        }
        items.push_back(item);
    }
    if (items.empty())
    {
        Reply(session, frame, 5);
        return;
    }
    TModelSubmitResult result;
    std::string why;
    if (!m_oModel.Submit(dstStreamID, session.m_strUser, description, items, result, why))
    {
        Note(m_aRefusals, "clobber refused: " + why);
        Reply(session, frame, 1);
        return;
    }
    for (uint32_t task : tasks)
        if (auto item = m_oModel.Projects().Find(task))
        {
            item->m_nChangeset = result.m_nChange;
            // A feature whose whole stream came in is complete, and nobody's any more.
            if (item->m_nType == 2 && item->m_nStream == srcStreamID && item->m_nState == 0)
            {
                item->m_nState = 1;
                item->m_nOwner = 0;
            }
            m_oModel.Projects().Replace(*item);
            m_oModel.Projects().Note("clobber task " + std::to_string(task) + " changeset " +
                                     std::to_string(result.m_nChange));
        }
    Reply(session, frame, 0, CPeerWriter().U32(result.m_nChange).Get());
}

std::vector<std::string> CPeerServer::GetClobbers() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aClobbers;
}

} // namespace TARNIX::TEST
