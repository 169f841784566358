// The stateful test server's file-hash lists (view call 68 makes the list object) and folder
// IDs by path (view call 69).
//
// A list (one-way 0: u32 stream ID, u32 folder ID, 0 for the stream's top, string changeset,
// empty for the latest state): message 0 empties, then the folder itself and everything below
// it, each folder followed by its sub-folders (by name, each with all its contents) and then its
// files (by name); message 1 per entry (bool folder, u32 ID, u32 parent ID, u32 revision, name,
// a file's 20-byte SHA-1), message 3 at the end. At a changeset a file shows the last revision
// the stream held by then, and a file the stream had no revision of by then is left out. A
// stream, folder or changeset that is not there ends the list with message 2. One-way 1
// releases the object.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <functional>
#include <string>

namespace TARNIX::TEST
{

namespace
{

std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path)
{
    return path == "/" ? std::string() : path.substr(path.rfind('/') + 1);
}

} // namespace

void CPeerServer::SendFolderID(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    const std::string path = ReadPeerPath(in);
    const auto stream = m_oModel.FindStream(streamID);
    if (!session.m_bLoggedIn || !stream)
    {
        Reply(session, frame, 4);
        return;
    }
    if (path == "/")
    {
        Reply(session, frame, 0, CPeerWriter().U32(stream->m_nRootFolder).Get());
        return;
    }
    const auto found = stream->m_mFolders.find(path);
    if (found == stream->m_mFolders.end())
    {
        Note(m_aRefusals, "no folder " + path + " in stream " + std::to_string(streamID));
        Reply(session, frame, 5);
        return;
    }
    Reply(session, frame, 0, CPeerWriter().U32(found->second).Get());
}

void CPeerServer::OnFileHashes(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
        return; // 1: released
    CPeerReader in(frame.m_strBody);
    const uint32_t streamID = in.U32();
    const uint32_t folderID = in.U32();
    const std::string changeset = in.Text();
    const uint16_t handle = frame.m_nHandle;
    const auto stream = m_oModel.FindStream(streamID);
    uint32_t upTo = 0; // 0: the latest state
    bool known = stream.has_value();
    if (known && !changeset.empty())
    {
        known = false;
        for (const TModelChangeset& change : m_oModel.GetChangesets())
            if (std::to_string(change.m_nID) == changeset && change.m_nStream == streamID)
            {
                known = true;
                upTo = change.m_nID;
            }
    }
    std::string top = "/";
    if (known && folderID != 0 && folderID != stream->m_nRootFolder)
    {
        known = false;
        for (const auto& [path, id] : stream->m_mFolders)
            if (id == folderID)
            {
                top = path;
                known = true;
            }
    }
    if (!session.m_bLoggedIn || !known)
    {
        session.Send(handle, 2, "");
        return;
    }
    auto folderIDOf = [&](const std::string& path)
    {
        if (path == "/")
            return stream->m_nRootFolder;
        const auto found = stream->m_mFolders.find(path);
        return found == stream->m_mFolders.end() ? 0u : found->second;
    };
    session.Send(handle, 0, "");
    // Depth first from the top folder: the folder, its sub-folders with their contents, its files.
    std::function<void(const std::string&, uint32_t)> list =
        [&](const std::string& folder, uint32_t parent)
    {
        const uint32_t id = folderIDOf(folder);
        session.Send(handle, 1,
                     CPeerWriter().U8(1).U32(id).U32(parent).U32(0).Text(Name(folder)).Get());
        for (const auto& [path, sub] : stream->m_mFolders)
            if (Parent(path) == folder)
                list(path, id);
        for (const auto& [path, fileID] : stream->m_mFiles)
        {
            if (Parent(path) != folder)
                continue;
            const auto file = m_oModel.FindFileIn(streamID, fileID);
            if (!file)
                continue;
            const TModelRevision* shown = nullptr;
            for (const TModelRevision& revision : file->m_aRevisions)
                if (upTo == 0 || revision.m_nChange <= upTo)
                    shown = &revision;
            if (!shown)
                continue;
            session.Send(handle, 1,
                         CPeerWriter()
                                 .U8(0)
                                 .U32(fileID)
                                 .U32(id)
                                 .U32(shown->m_nRevision)
                                 .Text(Name(path))
                                 .Get() +
                             shown->m_strSha1);
        }
    };
    list(top, 0);
    session.Send(handle, 3, "");
}

} // namespace TARNIX::TEST
