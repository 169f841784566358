// The stateful test server's shelveset queries of the view and the release of a shelveset's
// ownership.
//
// | view call                      | the server                                            |
// |--------------------------------|-------------------------------------------------------|
// | 58 {stream, filter}            | a changeset list (message 1 each) of the stream's      |
// |                                | shelvesets, of every stream for stream 0               |
// | 59 {ID}                        | a changeset list of that shelveset alone               |
// | 60 {ID, filter}                | an item list (message 1 each) of the shelveset         |
// | 61 {ID, item, base}            | the shelved content (base 0) or the revision it        |
// |                                | started from (base 1), sent as a file revision is      |
// | 41 {ID, item, base}            | as 61: a changeset under review is kept as a shelveset |
//
// A shelveset's record: its ID, ID text, client 0, reference 0, stream, mapping 0, time,
// description, "user@host" of its client, state 0, not a merge. An item's record: shelveset
// ID, its text, item number (from 1), type, folder, file, path, empty rename path, file type,
// base revision, new revision 0, time, not reinstated, lock flags 0.
//
// View call 16 {reference, 0, ""} lists one submitted changeset; the list's call 1
// {reference, text} changes its description and is answered with the result the test set
// (SetDescriptionResult; 0 stores the text).
//
// Change-item sync call 12 {ID}: the shelveset no longer belongs to its client; {0}, or {1}
// when there is none.

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

// A shelveset's item list; the client releases it without a message.
constexpr uint8_t kTypeChangeItemList = 8;

std::string ShelvesetTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

uint16_t WireType(TModelItemKind kind)
{
    switch (kind)
    {
    case TModelItemKind::EDIT_FILE:
        return 1;
    case TModelItemKind::ADD_FOLDER:
        return 2;
    case TModelItemKind::DELETE_FILE:
        return 3;
    case TModelItemKind::DELETE_FOLDER:
        return 4;
    default:
        return 0;
    }
}

// The stream a shelveset came from: its own, else the stream of a file or folder it names.
uint32_t StreamOf(const CPeerModel& model, const TModelShelveset& shelveset)
{
    if (shelveset.m_nStream != 0)
        return shelveset.m_nStream;
    for (const TModelShelvedItem& item : shelveset.m_aItems)
    {
        if (item.m_nFile != 0)
            if (const auto file = model.FindFile(item.m_nFile))
                return file->m_nStream;
        for (const TModelRepos& repos : model.GetRepositories())
            for (uint32_t id : repos.m_aStreams)
            {
                const auto stream = model.FindStream(id);
                if (!stream)
                    continue;
                if (stream->m_nRootFolder == item.m_nFolder)
                    return id;
                for (const auto& [path, folder] : stream->m_mFolders)
                    if (folder == item.m_nFolder)
                        return id;
            }
    }
    return 0;
}

std::string ShelvesetRecord(const CPeerModel& model, const TModelShelveset& shelveset)
{
    CPeerWriter record;
    record.U32(shelveset.m_nID).Text(std::to_string(shelveset.m_nID)).U32(0).U32(0);
    record.U32(StreamOf(model, shelveset)).U32(0).Bytes(ShelvesetTime());
    record.Text(shelveset.m_strDescription).Text(shelveset.m_strClient).U8(0).U8(0);
    return record.Get();
}

} // namespace

bool CPeerModel::ReleaseShelveset(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto found = m_mShelvesets.find(id);
    if (found == m_mShelvesets.end())
        return false;
    found->second.m_strClient.clear();
    return true;
}

bool CPeerModel::SetChangesetDescription(uint32_t id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelChangeset& change : m_aChangesets)
        if (change.m_nID == id)
        {
            change.m_strDescription = text;
            return true;
        }
    return false;
}

void CPeerServer::SendSubmittedChange(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    const auto change = m_oModel.FindChangeset(id);
    if (!session.m_bLoggedIn || !change)
    {
        Note(m_aRefusals, "no submitted changeset " + std::to_string(id));
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle =
        NewObject(session, kTypeChangeList, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    CPeerWriter record;
    record.U32(change->m_nID).Text(std::to_string(change->m_nID)).U32(0).U32(change->m_nID);
    record.U32(change->m_nStream).U32(0).Bytes(ShelvesetTime()).Text(change->m_strDescription);
    record.Text(change->m_strClient).U8(2).U8(0);
    session.Send(handle, 1, record.Get());
    session.Send(handle, 2, "");
}

bool CPeerServer::OnChangeDescription(TSession& session, const TPeerFrame& frame)
{
    // Call 1 of a changeset list; its one-way release is message 2.
    if (frame.m_nCode != 1)
        return false;
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    const std::string text = in.Text();
    const uint8_t result = m_nDescriptionResult;
    if (result == 0 && !m_oModel.SetChangesetDescription(id, text))
    {
        Reply(session, frame, 1);
        return true;
    }
    Reply(session, frame, result);
    return true;
}

bool CPeerServer::OnShelvesetOwnership(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 12)
        return false;
    CPeerReader in(frame.m_strBody);
    Reply(session, frame, m_oModel.ReleaseShelveset(in.U32()) ? 0 : 1);
    return true;
}

bool CPeerServer::OnShelvesetQuery(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return true;
    }
    switch (frame.m_nCode)
    {
    case 58:
    case 59:
    {
        const uint16_t handle = NewObject(session, kTypeChangeList, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        session.Send(handle, 0, "");
        for (const TModelShelveset& shelveset : m_oModel.GetShelvesets())
        {
            const bool wanted = frame.m_nCode == 59
                                    ? shelveset.m_nID == id
                                    : id == 0 || StreamOf(m_oModel, shelveset) == id;
            if (wanted)
                session.Send(handle, 1, ShelvesetRecord(m_oModel, shelveset));
        }
        session.Send(handle, 2, "");
        return true;
    }
    case 40: // a review's items (PeerServerReviews.cpp)
    case 60:
    {
        const auto shelveset = m_oModel.FindShelveset(id);
        if (!shelveset)
        {
            Note(m_aRefusals, "no shelveset " + std::to_string(id) + " to list items of");
            Reply(session, frame, 4);
            return true;
        }
        const uint16_t handle = NewObject(session, kTypeChangeItemList, repos);
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        session.Send(handle, 0, "");
        uint32_t number = 0;
        for (const TModelShelvedItem& item : shelveset->m_aItems)
        {
            CPeerWriter record;
            record.U32(id).Text(std::to_string(id)).U32(++number).U16(WireType(item.m_eKind));
            record.U32(item.m_nFolder).U32(item.m_nFile);
            record.Bytes(WirePeerPath(item.m_strPath)).Bytes(WirePeerPath("/"));
            record.Text(item.m_strType).U32(item.m_nBase).U32(0).Bytes(ShelvesetTime());
            record.U8(0).U32(0);
            session.Send(handle, 1, record.Get());
        }
        session.Send(handle, 2, "");
        return true;
    }
    case 41: // a reviewed file
    case 61:
    {
        const uint32_t number = in.U32();
        const bool base = in.U8() != 0;
        const auto shelveset = m_oModel.FindShelveset(id);
        const TModelShelvedItem* item = nullptr;
        if (shelveset && number >= 1 && number <= shelveset->m_aItems.size())
            item = &shelveset->m_aItems[number - 1];
        std::string content;
        const bool found =
            item && (base ? RevisionContent(m_oModel, item->m_nFile, item->m_nBase, content)
                          : (content = item->m_strContent, true));
        if (!found)
        {
            Note(m_aRefusals, "no shelved file " + std::to_string(number) + " of shelveset " +
                                  std::to_string(id));
            Reply(session, frame, 4);
            return true;
        }
        Reply(session, frame, 0);
        const bool binary = item->m_strType.compare(0, 5, "text/") != 0;
        session.Send(frame.m_nHandle, 0,
                     CPeerWriter()
                         .U8(binary ? 1 : 0)
                         .U8(0)
                         .U16(binary ? 4 : 0)
                         .Text(item->m_strType)
                         .U8(0)
                         .Get());
        session.SendBlocks(frame.m_nHandle, 1, content);
        session.Send(frame.m_nHandle, 2, "");
        return true;
    }
    default:
        return false;
    }
}

} // namespace TARNIX::TEST
