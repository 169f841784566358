// Shelvesets of the stateful test server: the shelving messages of the change-item sync
// object (type 37) and the unshelve object (type 38).
//
// Shelving, on the change-item sync object:
//
// | from the client                                         | the server                       |
// |---------------------------------------------------------|----------------------------------|
// | 1 {name, description, action}                           | starts or drops (action 2) a draft |
// | 2 {name, item, action, type, lock flags, file, folder,  | records or drops (action 2) the  |
// |    path, new path, file type, latest revision}          | item                             |
// | 6 {revision, delta, name, item}, 7 blocks, 8            | the item's content; a delta is   |
// |                                                         | applied to the named revision    |
// | 11 {name, item}                                         | the item is shelved as 2 described it
// | | call 9 {name, revert}                                   | {0, ID}: the draft's items that  |
// |                                                         | were shelved (6-8 or 11) are stored;
// | |                                                         | revert gives its files' locks back
// | | call 10 {ID}                                            | {0}; {1} when there is none      |
//
// The unshelve: call 0 {ID} is answered {0, items}, then per item 3 {path, type}, the content
// in 8 blocks and 4 {SHA-1} for an added file; 5 {path, type, base, no new path, SHA-1 of the
// base}, the base in 8 blocks, 6, the content in 8 blocks and 7 for an edit (a moved file's new
// path in place of "no new path"); 9 {path, type,
// revision, ""} for a deleted file; 10 or 11 {folder, 0, path} for a folder; then 1
// {description}. The client's 2 (it committed) is answered 2; its 1 (it failed) ends it. Its
// call 3 {ID} gives up the shelveset's ownership, as the change-item sync's call 12 does: {0},
// or {1} when there is none.

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"
#include "zdelta/ZDelta.h"

#include <cstdlib>

namespace TARNIX::TEST
{

namespace
{

TModelItemKind KindOf(uint16_t type)
{
    switch (type)
    {
    case 1:
        return TModelItemKind::EDIT_FILE;
    case 2:
        return TModelItemKind::ADD_FOLDER;
    case 3:
        return TModelItemKind::DELETE_FILE;
    case 4:
        return TModelItemKind::DELETE_FOLDER;
    default:
        return TModelItemKind::ADD_FILE;
    }
}

constexpr uint8_t kActionDelete = 2;

} // namespace

bool RevisionContent(const CPeerModel& model, uint32_t file, uint32_t number, std::string& out)
{
    const auto found = model.FindFile(file);
    if (!found)
        return false;
    for (const TModelRevision& revision : found->m_aRevisions)
        if (revision.m_nRevision == number)
        {
            out = revision.m_oContent;
            return true;
        }
    return false;
}

bool CPeerServer::OnShelving(TSession& session, const TPeerFrame& frame)
{
    TShelvingObject& shelving = *session.m_mObjects[frame.m_nHandle].m_pShelving;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 1: // a changeset of the queue
    {
        const std::string name = in.Text();
        const std::string description = in.Text();
        if (in.U8() == kActionDelete)
            shelving.m_mDrafts.erase(name);
        else
            shelving.m_mDrafts[name].m_strDescription = description;
        shelving.m_pItem = nullptr;
        return true;
    }
    case 2: // an item of the queue
    {
        auto& draft = shelving.m_mDrafts[in.Text()];
        const uint32_t number = in.U32();
        const uint8_t action = in.U8();
        TModelShelvedItem item;
        item.m_eKind = KindOf(in.U16());
        in.U32(); // the lock flags
        item.m_nFile = in.U32();
        item.m_nFolder = in.U32();
        item.m_strPath = ReadPeerPath(in);
        item.m_strNewPath = ReadPeerPath(in);
        if (item.m_strNewPath == "/" || item.m_strNewPath == item.m_strPath)
            item.m_strNewPath.clear();
        item.m_strType = in.Text();
        item.m_nBase = in.U32();
        shelving.m_pItem = nullptr;
        if (action == kActionDelete)
            draft.m_mItems.erase(number);
        else
            draft.m_mItems[number] = item;
        return true;
    }
    case 6: // an item's content begins
    {
        const uint32_t latest = in.U32();
        shelving.m_bDelta = in.U8() != 0;
        auto& draft = shelving.m_mDrafts[in.Text()];
        const uint32_t number = in.U32();
        const auto item = draft.m_mItems.find(number);
        shelving.m_pItem = item == draft.m_mItems.end() ? nullptr : &item->second;
        draft.m_aShelved.insert(number);
        shelving.m_strData.clear();
        // The content is measured against the revision named here, delta or whole text: the
        // queued item's revision may be older than a merge the workspace made since.
        if (!shelving.m_pItem)
            Note(m_aRefusals, "content of an item the queue did not describe");
        else
            shelving.m_pItem->m_nBase = latest;
        return true;
    }
    case 7:
        shelving.m_strData += in.Block();
        return true;
    case 8: // the content ends
    {
        TModelShelvedItem* const item = shelving.m_pItem;
        shelving.m_pItem = nullptr;
        if (!item)
            return true;
        if (!shelving.m_bDelta)
        {
            item->m_strContent = shelving.m_strData;
            return true;
        }
        std::string base;
        uint8_t* rebuilt = nullptr;
        uint64_t size = 0;
        if (!RevisionContent(m_oModel, item->m_nFile, item->m_nBase, base) ||
            zd_uncompress1(reinterpret_cast<const uint8_t*>(base.data()), base.size(), &rebuilt,
                           &size, reinterpret_cast<const uint8_t*>(shelving.m_strData.data()),
                           shelving.m_strData.size()) != 0)
        {
            Note(m_aRefusals, "a shelved delta of " + item->m_strPath + " that does not apply");
            std::free(rebuilt);
            return true;
        }
        item->m_strContent.assign(reinterpret_cast<const char*>(rebuilt), size);
        std::free(rebuilt);
        return true;
    }
    case 11: // a deleted file or a folder is shelved as its item says
    {
        auto& draft = shelving.m_mDrafts[in.Text()];
        draft.m_aShelved.insert(in.U32());
        return true;
    }
    case 9: // store the shelveset
    {
        const std::string name = in.Text();
        const bool revert = in.U8() != 0;
        const auto draft = shelving.m_mDrafts.find(name);
        // Reverted, the changeset's files are no longer being changed: their locks go.
        if (revert && draft != shelving.m_mDrafts.end())
            for (const auto& entry : draft->second.m_mItems)
            {
                TModelFileLock lock;
                lock.m_nFile = entry.second.m_nFile;
                lock.m_strWorkspace = shelving.m_strPushWorkspace;
                m_oModel.LockFile(lock, false);
            }
        // The shelveset holds what the shelve sent: an item the server learnt of earlier (an
        // edit pushed with its lock) that the client no longer holds has no content to keep.
        std::vector<TModelShelvedItem> items;
        if (draft != shelving.m_mDrafts.end())
            for (const auto& [number, item] : draft->second.m_mItems)
                if (draft->second.m_aShelved.count(number))
                    items.push_back(item);
        if (items.empty())
        {
            Note(m_aRefusals, "no items to shelve for " + name);
            Reply(session, frame, 1);
            return true;
        }
        TModelShelveset shelveset;
        shelveset.m_strUser = session.m_strUser;
        shelveset.m_strChange = name;
        shelveset.m_strDescription = draft->second.m_strDescription;
        shelveset.m_strClient = session.m_strUser + "@" + session.m_strHost;
        shelveset.m_aItems = std::move(items);
        shelving.m_mDrafts.erase(draft);
        Reply(session, frame, 0, CPeerWriter().U32(m_oModel.Shelve(shelveset)).Get());
        return true;
    }
    case 10: // delete a shelveset
        Reply(session, frame, m_oModel.DeleteShelveset(in.U32()) ? 0 : 1);
        return true;
    default:
        return OnShelvesetOwnership(session, frame);
    }
}

void CPeerServer::OnUnshelve(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle = frame.m_nHandle;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
    {
        const auto shelveset = m_oModel.FindShelveset(in.U32());
        if (!shelveset)
        {
            Reply(session, frame, 1);
            return;
        }
        Reply(session, frame, 0,
              CPeerWriter().U32(static_cast<uint32_t>(shelveset->m_aItems.size())).Get());
        auto content = [&](const std::string& bytes)
        {
            for (const std::string& block : ContentBlocks(bytes))
                session.Send(handle, 8, block);
        };
        for (const TModelShelvedItem& item : shelveset->m_aItems)
        {
            const std::string path = WirePeerPath(item.m_strPath);
            switch (item.m_eKind)
            {
            case TModelItemKind::ADD_FILE:
                session.Send(handle, 3, CPeerWriter().Bytes(path).Text(item.m_strType).Get());
                content(item.m_strContent);
                session.Send(handle, 4, CPeerScript::Sha1(item.m_strContent));
                break;
            case TModelItemKind::EDIT_FILE:
            {
                std::string base;
                if (!RevisionContent(m_oModel, item.m_nFile, item.m_nBase, base))
                    Note(m_aRefusals, "no base revision of " + item.m_strPath + " to unshelve");
                CPeerWriter begin;
                begin.Bytes(path).Text(item.m_strType).U32(item.m_nBase);
                begin.Bytes(WirePeerPath(item.m_strNewPath.empty() ? "/" : item.m_strNewPath))
                    .Bytes(CPeerScript::Sha1(base));
                session.Send(handle, 5, begin.Get());
                content(base);
                session.Send(handle, 6, "");
                content(item.m_strContent);
                session.Send(handle, 7, "");
                break;
            }
            case TModelItemKind::DELETE_FILE:
                session.Send(handle, 9,
                             CPeerWriter()
                                 .Bytes(path)
                                 .Text(item.m_strType)
                                 .U32(item.m_nBase)
                                 .Text("")
                                 .Get());
                break;
            case TModelItemKind::ADD_FOLDER:
            case TModelItemKind::DELETE_FOLDER:
                session.Send(handle, item.m_eKind == TModelItemKind::ADD_FOLDER ? 10 : 11,
                             CPeerWriter().U32(item.m_nFolder).U32(0).Bytes(path).Get());
                break;
            }
        }
        session.Send(handle, 1, CPeerWriter().Text(shelveset->m_strDescription).Get());
        return;
    }
    case 2: // the client committed what it received
        session.Send(handle, 2, "");
        return;
    case 1: // the client failed
        return;
    case 3: // give up the ownership
        Reply(session, frame, m_oModel.ReleaseShelveset(in.U32()) ? 0 : 1);
        return;
    default:
        break;
    }
    Note(m_aUnhandled, "unshelve code " + std::to_string(frame.m_nCode));
    if (frame.m_nField == 0 || frame.m_nField >= 100)
        Reply(session, frame, 1);
}

} // namespace TARNIX::TEST
