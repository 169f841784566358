// The stream-data list of the stateful test server (view call 76): project items listed by
// their parent and a type-and-state mask, by ID or by stream, added, updated, deleted and moved,
// their streams made, and the project's streams organised. A write by a user whose access word
// lacks the project bit 0x100000 is refused with 4.
//
// Records go out in the layout of message version 4 (servers from 2010.2 on) with the three
// flags of newer servers after them: pending merges, source and destination of merge rules.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <cstdio>
#include <set>

namespace TARNIX::TEST
{

namespace
{

constexpr uint32_t kAccessProjects = 0x100000;

std::map<uint16_t, uint32_t> ItemFilterValues(const std::string& body)
{
    std::map<uint16_t, uint32_t> values;
    CPeerReader in(body);
    const uint16_t length = in.U16();
    const std::string list = in.Bytes(length);
    CPeerReader entries(list);
    while (!entries.AtEnd())
    {
        const uint16_t id = entries.U16();
        const std::string value = entries.Bytes(entries.U16());
        uint32_t number = 0;
        for (size_t i = 0; i < value.size() && i < 4; ++i)
            number = (number << 8) | static_cast<unsigned char>(value[i]);
        values[id] = number;
    }
    return values;
}

std::string ItemTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

std::string ItemRecord(const TModelProjectItem& item)
{
    CPeerWriter record;
    record.U32(item.m_nID).U32(item.m_nStream).U32(item.m_nCreateFrom);
    record.U8(item.m_bCreateNewStream ? 1 : 0).U32(item.m_nParent);
    record.Text(item.m_strName).Text(item.m_strDescription).U8(item.m_nType);
    record.U32(item.m_nProject).U32(item.m_nVersion).U8(item.m_bWorkStarted ? 1 : 0);
    record.U32(item.m_nOwner).U8(0);
    record.U8(item.m_nPriority).U8(item.m_nState).U32(item.m_nChangeset);
    record.Text("").Bytes(ItemTime()).U32(item.m_nTaskNumber);
    record.U32(0).U32(0).U32(0).U32(0).Text(item.m_strURL);
    record.U8(item.m_bPendingMerges ? 1 : 0).U8(item.m_bMergeRuleSource ? 1 : 0);
    record.U8(item.m_bMergeRuleDestination ? 1 : 0);
    return record.Get();
}

// A record as the client writes it (message version 4, no flags after it; versions 2 and 3 end
// before the URL).
TModelProjectItem ReadItem(CPeerReader& in)
{
    TModelProjectItem item;
    item.m_nID = in.U32();
    item.m_nStream = in.U32();
    item.m_nCreateFrom = in.U32();
    item.m_bCreateNewStream = in.U8() != 0;
    item.m_nParent = in.U32();
    item.m_strName = in.Text();
    item.m_strDescription = in.Text();
    item.m_nType = in.U8();
    item.m_nProject = in.U32();
    item.m_nVersion = in.U32();
    item.m_bWorkStarted = in.U8() != 0; // active: work on it started
    item.m_nOwner = in.U32();
    in.U8(); // units
    item.m_nPriority = in.U8();
    item.m_nState = in.U8();
    item.m_nChangeset = in.U32();
    in.Text(); // owner name
    in.Bytes(14);
    item.m_nTaskNumber = in.U32();
    for (int i = 0; i < 4; ++i)
        in.U32();
    if (!in.AtEnd())
        item.m_strURL = in.Text();
    return item;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

std::string ProjectItemRecord(const TModelProjectItem& item)
{
    return ItemRecord(item);
}

void CPeerServer::AddProjectItem(uint32_t id, const std::string& name, uint32_t stream)
{
    TModelProjectItem item;
    item.m_nID = id;
    item.m_strName = name;
    item.m_nStream = stream;
    item.m_nType = 1; // a version
    m_oModel.Projects().Put(item);
}

uint32_t CPeerServer::GetProjectItemStream(uint32_t id) const
{
    const auto item = m_oModel.Projects().Find(id);
    return item ? item->m_nStream : 0;
}

void CPeerServer::BeginStreamData(TSession& session, const TPeerFrame& frame)
{
    const uint16_t handle =
        NewObject(session, kTypeStreamData, session.m_mObjects[frame.m_nHandle].m_nRepos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnStreamData(TSession& session, const TPeerFrame& frame)
{
    CPeerProjects& projects = m_oModel.Projects();
    const uint32_t reposID = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const auto repos = m_oModel.FindRepos(reposID);
    const bool mayWrite = repos && (repos->m_nAccess & kAccessProjects) != 0;
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0: // the request
    {
        std::map<uint16_t, uint32_t> filter = ItemFilterValues(frame.m_strBody);
        std::vector<TModelProjectItem> items;
        const uint32_t getType = filter[1];
        if (getType == 3)
        {
            projects.Note("children " + std::to_string(filter[12]) + " " + Hex(filter[16]));
            items = projects.Children(filter[12], filter[16]);
        }
        else if (getType == 6 && filter.count(5) != 0)
        {
            projects.Note("stream " + std::to_string(filter[5]));
            items = projects.OfStream(filter[5]);
        }
        else if (getType == 6)
        {
            projects.Note("item " + std::to_string(filter[12]));
            if (const auto item = projects.Find(filter[12]))
                items.push_back(*item);
        }
        else if (getType == 5)
        {
            // The item's parents, from its own up to the top.
            projects.Note("parents " + std::to_string(filter[12]));
            std::set<uint32_t> seen{filter[12]};
            const auto self = projects.Find(filter[12]);
            for (auto item = self ? projects.Find(self->m_nParent) : std::nullopt;
                 item && seen.insert(item->m_nID).second; item = projects.Find(item->m_nParent))
                items.push_back(*item);
        }
        else if (getType == 7)
        {
            projects.Note("my tasks " + Hex(filter[16]));
            items = MyTaskItems(session, filter[16]);
        }
        else if (getType == 2)
            items = TasksOfChangeset(filter[13]);
        else if (getType == 4)
        {
            projects.Note("my merges " + std::to_string(filter[12]));
            items = MyPendingMergeItems(session, filter[12]);
        }
        else if (getType == 14)
        {
            projects.Note("creation " + std::to_string(filter[12]));
            SendCreationHierarchy(session, frame, filter[12]);
            return;
        }
        else if (getType == 8) // the work submitted to a stream (PeerServerSubmittedWork.cpp)
            return SendSubmittedWork(session, frame, filter[5], filter[0]);
        else if (getType == 11) // the releases that include a task (PeerProjectStats.h)
            items = ReleasesOfTask(filter[12]);
        else if (getType == 10)
        {
            // The user's open items of one type (field 15); the state and option words
            // (fields 16 and 17) are noted, not read.
            projects.Note("open of type " + std::to_string(filter[15]) + " " + Hex(filter[16]) +
                          " " + Hex(filter[17]));
            const auto user = m_oModel.FindUser(session.m_strUser);
            for (const TModelProjectItem& item : projects.All())
                if (user && item.m_nType == filter[15] && item.m_nState == 0 &&
                    item.m_nOwner == user->m_nID)
                    items.push_back(item);
        }
        else
            projects.Note("query " + std::to_string(getType));
        for (const TModelProjectItem& item : items)
            session.Send(frame.m_nHandle, 0, ItemRecord(item));
        session.Send(frame.m_nHandle, 1, "");
        return;
    }
    case 1: // add
    {
        TModelProjectItem item = ReadItem(in);
        projects.Note("add " + item.m_strName + " type " + std::to_string(item.m_nType) +
                      " parent " + std::to_string(item.m_nParent));
        uint8_t result = projects.TakeRefusal(1);
        if (result == 0xFF)
            result = mayWrite ? 0 : 4;
        if (result != 0)
        {
            Reply(session, frame, result);
            return;
        }
        item.m_nID = projects.Add(item);
        Reply(session, frame, 0, ItemRecord(item));
        return;
    }
    case 2: // delete
    {
        const uint32_t id = in.U32();
        projects.Note("delete " + std::to_string(id));
        uint8_t result = projects.TakeRefusal(2);
        if (result == 0xFF)
            result = !mayWrite ? 4 : (projects.Remove(id) ? 0 : 1);
        Reply(session, frame, result);
        return;
    }
    case 3: // update
    {
        const TModelProjectItem item = ReadItem(in);
        projects.Note(
            "update " + std::to_string(item.m_nID) + " type " + std::to_string(item.m_nType) +
            " state " + std::to_string(item.m_nState) + " owner " + std::to_string(item.m_nOwner) +
            (item.m_bWorkStarted ? " working" : "") + " priority " +
            std::to_string(item.m_nPriority) + " stream " + std::to_string(item.m_nStream) +
            " new " + std::to_string(item.m_bCreateNewStream ? 1 : 0));
        uint8_t result = projects.TakeRefusal(3);
        if (result == 0xFF)
            result = !mayWrite ? 4 : 0;
        if (result == 0)
        {
            // The server keeps what the client cannot change.
            const auto old = projects.Find(item.m_nID);
            TModelProjectItem stored = item;
            if (old)
            {
                stored.m_bPendingMerges = old->m_bPendingMerges;
                stored.m_bMergeRuleSource = old->m_bMergeRuleSource;
                stored.m_bMergeRuleDestination = old->m_bMergeRuleDestination;
                stored.m_nOwnerGroup = stored.m_nOwner == 0 ? old->m_nOwnerGroup : 0;
            }
            result = projects.Replace(stored) ? 0 : 1;
        }
        Reply(session, frame, result);
        return;
    }
    case 5: // change parent
    {
        const uint32_t id = in.U32();
        const uint32_t parent = in.U32();
        projects.Note("change parent " + std::to_string(id) + " " + std::to_string(parent));
        uint8_t result = projects.TakeRefusal(5);
        if (result == 0xFF)
            result = mayWrite ? 0 : 4;
        auto item = projects.Find(id);
        if ((result == 0 || result == 3) && item)
        {
            item->m_nParent = parent;
            projects.Replace(*item);
        }
        Reply(session, frame, result);
        return;
    }
    case 6: // the item's stream
    {
        const uint32_t id = in.U32();
        projects.Note("create stream " + std::to_string(id));
        uint8_t result = projects.TakeRefusal(6);
        if (result == 0xFF)
            result = mayWrite ? 0 : 4;
        auto item = projects.Find(id);
        if (result != 0 || !item)
        {
            Reply(session, frame, result == 0 ? 1 : result);
            return;
        }
        // Made from the stream of the item it is to come from, else of the nearest item above
        // it that has one.
        uint32_t parentStream = 0;
        if (const auto from = projects.Find(item->m_nCreateFrom))
            parentStream = from->m_nStream;
        std::set<uint32_t> seen{item->m_nID};
        for (auto above = projects.Find(item->m_nParent);
             parentStream == 0 && above && seen.insert(above->m_nID).second;
             above = projects.Find(above->m_nParent))
            parentStream = above->m_nStream;
        item->m_nStream = m_oModel.AddStream(reposID, item->m_strName, parentStream);
        item->m_bCreateNewStream = false;
        projects.Replace(*item);
        Reply(session, frame, 0, CPeerWriter().U32(item->m_nStream).Get());
        return;
    }
    case 8: // link a changeset to an item
    {
        const uint32_t id = in.U32();
        const uint32_t change = in.U32();
        projects.Note("link " + std::to_string(id) + " changeset " + std::to_string(change));
        auto item = projects.Find(id);
        const uint8_t refused = projects.TakeRefusal(8);
        if (!mayWrite || !item || (refused != 0xFF && refused != 0))
        {
            Reply(session, frame, refused != 0xFF && refused != 0 ? refused : mayWrite ? 1 : 4);
            return;
        }
        item->m_nChangeset = change;
        projects.Replace(*item);
        Reply(session, frame, 0);
        return;
    }
    case 10: // the item a stream is linked to (0 none)
    {
        const uint32_t stream = in.U32();
        projects.Note("linked item " + std::to_string(stream));
        const std::vector<TModelProjectItem> linked = projects.OfStream(stream);
        // The answer is the number alone, without a result.
        session.Queue(EncodePeerFrame(
            frame.m_nField, frame.m_nHandle, static_cast<uint16_t>(frame.m_nCode | 0x8000),
            CPeerWriter().U32(linked.empty() ? 0 : linked[0].m_nID).Get()));
        return;
    }
    case 11: // is the parent's stream empty
        projects.Note("parent stream empty " + std::to_string(in.U32()));
        // The answer is the flag alone, without a result.
        session.Queue(EncodePeerFrame(
            frame.m_nField, frame.m_nHandle, static_cast<uint16_t>(frame.m_nCode | 0x8000),
            CPeerWriter().U8(projects.GetParentStreamEmpty() ? 1 : 0).Get()));
        return;
    case 12: // organise the project's streams
    {
        projects.Note("organise " + std::to_string(in.U32()));
        uint8_t result = projects.TakeRefusal(12);
        if (result == 0xFF)
            result = mayWrite ? 0 : 4;
        Reply(session, frame, result);
        return;
    }
    default:
        return; // the release: nothing kept per list
    }
}

} // namespace TARNIX::TEST
