// The issue views of the stateful test server and the issue lists the views ask for.
//
// View calls: 2 lists one issue, 10 makes the history list (object 21: message 0 with an
// issue ID answers its entries, 0 each, and the end, 1; messages 1 and 2, a changeset's and a
// review's entries, only the end), 11 makes the issue view list (object type
// 22), a generic list: the request (0) is answered with every record (0) and the end (1); calls 1
// add (the reply carries the stored record), 2 delete {id} (a folder with all it holds), 3 update;
// 5 answers the rights at the top (u32, no result byte), 6 the permission entries of a view or
// folder (result, u8 inherit, u16 n, n x (id, bits)), 7 sets them (the reply carries the entry's
// rights for the user). 51 lists the issues whose condition text (the request's first value) holds,
// at most the fetch count of the request's filter set (with the second flag, only the user's own);
// 42 searches the field values for a text (u8 case flag, u32 n and the issue types to search, none:
// all); 65 lists an issue's children, 67 its parents. Each makes an issue list (object 13), whose
// calls 4 and 5 add and remove children. A view record goes to the client as u32 id, u32 parent,
// name, u8 view flag, u8 n, n x (u32 type, condition), u32 rights, u8 top-level flag; it comes back
// without the rights. Every request is noted (CPeerIssueViews::GetCalls); RefuseNext refuses
// "add", "update", "permissions" (call 7) and "get permissions <id>" (call 6).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <cctype>

namespace TARNIX::TEST
{

namespace
{

constexpr uint8_t kTypeIssueViewList = 22;
constexpr uint8_t kTypeIssueHistory = 21;

std::string ViewRecord(const TModelIssueView& view)
{
    CPeerWriter out;
    out.U32(view.m_nID).U32(view.m_nParent).Text(view.m_strName).U8(view.m_bView ? 1 : 0);
    out.U8(static_cast<uint8_t>(view.m_aFilters.size()));
    for (const auto& [type, text] : view.m_aFilters)
        out.U32(type).Text(text);
    out.U32(view.m_nRights).U8(view.m_bTopLevelOnly ? 1 : 0);
    return out.Get();
}

TModelIssueView ReadView(CPeerReader& in)
{
    TModelIssueView view;
    view.m_nID = in.U32();
    view.m_nParent = in.U32();
    view.m_strName = in.Text();
    view.m_bView = in.U8() != 0;
    const uint8_t n = in.U8();
    for (uint8_t i = 0; i < n; ++i)
    {
        const uint32_t type = in.U32();
        view.m_aFilters.emplace_back(type, in.Text());
    }
    if (!in.AtEnd())
        view.m_bTopLevelOnly = in.U8() != 0;
    return view;
}

// An issue with its review changeset and its has-children and has-parent flags as the
// relations say.
std::string RelatedIssueRecord(const TModelIssue& issue, CPeerIssueViews& views)
{
    CPeerWriter out;
    out.U32(issue.m_nID).Text(issue.m_strRef).U32(issue.m_nType).U32(issue.m_nState);
    out.U32(issue.m_nOwner).U32(views.Review(issue.m_nID));
    out.Bytes(issue.m_strProps.empty() ? CPeerWriter().U16(0).Get() : issue.m_strProps);
    out.U8(views.Children(issue.m_nID).empty() ? 0 : 1);
    out.U8(views.Parents(issue.m_nID).empty() ? 0 : 1);
    return out.Get();
}

// The texts of the issue's field values.
std::vector<std::string> FieldTexts(const TModelIssue& issue)
{
    std::vector<std::string> out;
    const std::string& p = issue.m_strProps;
    size_t at = p.size() >= 2 ? 2 : p.size();
    while (at + 4 <= p.size())
    {
        const size_t n = (uint8_t(p[at + 2]) << 8) | uint8_t(p[at + 3]);
        if (at + 4 + n > p.size())
            break;
        std::string value = p.substr(at + 4, n);
        if (!value.empty() && value.back() == '\0')
            value.pop_back();
        out.push_back(value);
        at += 4 + n;
    }
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The fetch count of a filter set: entry 0, four bytes.
uint32_t CountOf(const std::string& props)
{
    size_t at = 2;
    while (at + 4 <= props.size())
    {
        const uint16_t id =
            static_cast<uint16_t>((uint8_t(props[at]) << 8) | uint8_t(props[at + 1]));
        const size_t n = (uint8_t(props[at + 2]) << 8) | uint8_t(props[at + 3]);
        if (id == 0 && n == 4 && at + 8 <= props.size())
            return (uint32_t(uint8_t(props[at + 4])) << 24) |
                   (uint32_t(uint8_t(props[at + 5])) << 16) |
                   (uint32_t(uint8_t(props[at + 6])) << 8) | uint32_t(uint8_t(props[at + 7]));
        at += 4 + n;
    }
    return 0;
}

std::vector<uint32_t> ReadUIntArray(CPeerReader& in)
{
    std::vector<uint32_t> ids(in.U32());
    for (uint32_t& id : ids)
        id = in.U32();
    return ids;
}

} // namespace

bool CPeerServer::OnIssueViewsCall(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    CPeerIssueViews& views = m_oModel.IssueViews();
    CPeerReader in(frame.m_strBody);
    if (type == kTypeReposView)
    {
        const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
        auto sendIssues = [&](const std::vector<TModelIssue>& issues)
        {
            const uint16_t handle = NewObject(session, kTypeIssues, repos);
            Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
            for (const TModelIssue& issue : issues)
                session.Send(handle, 1, RelatedIssueRecord(issue, views));
            session.Send(handle, 2, "");
        };
        switch (frame.m_nCode)
        {
        case 2: // the list of one issue (ID 0: an empty list, for a new issue)
        {
            const uint32_t id = in.U32();
            std::vector<TModelIssue> issues;
            if (const auto issue = m_oModel.FindIssue(id))
                issues.push_back(*issue);
            sendIssues(issues);
            return true;
        }
        case 10:
        {
            const uint16_t handle = NewObject(session, kTypeIssueHistory, repos);
            Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
            return true;
        }
        case 11:
        {
            views.Note("view list");
            const uint16_t handle = NewObject(session, kTypeIssueViewList, repos);
            Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
            return true;
        }
        case 51:
        {
            const std::string filter = in.Text();
            const uint16_t n = in.U16();
            const uint32_t count = CountOf(CPeerWriter().U16(n).Get() + in.Bytes(n));
            in.U8();
            const bool mine = in.U8() != 0; // the user's own issues
            views.Note("issues count=" + std::to_string(count) + (mine ? " mine " : " ") + filter);
            const auto user = m_oModel.FindUser(session.m_strUser);
            std::vector<TModelIssue> issues;
            for (const TModelIssue& issue : m_oModel.GetIssues())
                if (PeerConditionHolds(filter, issue) && (count == 0 || issues.size() < count) &&
                    (!mine || (user && issue.m_nOwner == user->m_nID)))
                    issues.push_back(issue);
            sendIssues(issues);
            return true;
        }
        case 42:
        {
            const std::string text = in.Text();
            const bool matchCase = in.U8() != 0;
            std::vector<uint32_t> types(in.U32());
            for (uint32_t& one : types)
                one = in.U32();
            std::string note = "search " + text + (matchCase ? " case" : "") + " types";
            for (uint32_t one : types)
                note += " " + std::to_string(one);
            views.Note(note);
            std::vector<TModelIssue> issues;
            for (const TModelIssue& issue : m_oModel.GetIssues())
            {
                if (!types.empty() &&
                    std::find(types.begin(), types.end(), issue.m_nType) == types.end())
                    continue;
                for (const std::string& value : FieldTexts(issue))
                    if ((matchCase ? value : Lower(value)).find(matchCase ? text : Lower(text)) !=
                        std::string::npos)
                    {
                        issues.push_back(issue);
                        break;
                    }
            }
            sendIssues(issues);
            return true;
        }
        case 65:
        case 67:
        {
            const uint32_t id = in.U32();
            views.Note((frame.m_nCode == 65 ? "children " : "parents ") + std::to_string(id));
            std::vector<TModelIssue> issues;
            for (uint32_t other : frame.m_nCode == 65 ? views.Children(id) : views.Parents(id))
                if (const auto issue = m_oModel.FindIssue(other))
                    issues.push_back(*issue);
            sendIssues(issues);
            return true;
        }
        default:
            return false;
        }
    }
    if (type == kTypeIssues && (frame.m_nCode == 4 || frame.m_nCode == 5))
    {
        const uint32_t parent = in.U32();
        const std::vector<uint32_t> children = ReadUIntArray(in);
        std::string note = (frame.m_nCode == 4 ? "add children " : "remove children ") +
                           std::to_string(parent) + ":";
        for (uint32_t child : children)
            note += " " + std::to_string(child);
        views.Note(note);
        Reply(session, frame,
              frame.m_nCode == 4 ? views.AddChildren(parent, children)
                                 : views.DeleteChildren(parent, children));
        return true;
    }
    if (type == kTypeIssueHistory)
    {
        if (frame.m_nCode == 1 || frame.m_nCode == 2)
        {
            // The entries of a changeset or of a review: the model links no issue to either.
            session.Send(frame.m_nHandle, 1, "");
            return true;
        }
        if (frame.m_nCode == 3) // an entry linked to a changeset (PeerServerIssueForms.cpp)
            return OnIssueHistoryAssociate(session, frame), true;
        if (frame.m_nCode != 0)
        {
            Unhandled(session, frame, "issue history");
            return true;
        }
        const uint32_t issue = in.U32();
        uint32_t id = 0;
        for (const auto& [one, user, action] : views.History())
        {
            ++id;
            if (one != issue)
                continue;
            CPeerWriter entry;
            entry.U32(id).U32(one).U32(m_oModel.IssueHistoryChange(id)).U32(action).U32(user);
            entry.U32(0).U16(0);
            entry.Text("").Text("");
            for (int i = 0; i < 7; ++i)
                entry.U16(0);
            session.Send(frame.m_nHandle, 0, entry.Get());
        }
        session.Send(frame.m_nHandle, 1, "");
        return true;
    }
    if (type != kTypeIssueViewList)
        return false;
    switch (frame.m_nCode)
    {
    case 0:
        for (const TModelIssueView& view : views.All())
            session.Send(frame.m_nHandle, 0, ViewRecord(view));
        session.Send(frame.m_nHandle, 1, "");
        return true;
    case 1:
    {
        TModelIssueView view = ReadView(in);
        views.Note("add view " + view.m_strName);
        if (const uint8_t refused = views.TakeRefusal("add"))
            return Reply(session, frame, refused), true;
        view.m_nID = views.Add(view);
        const auto object = session.m_mObjects.find(frame.m_nHandle);
        LogEvent(session, "ISSUE_VIEW_ADDED", "Issue view '" + view.m_strName + "' was added.",
                 object == session.m_mObjects.end() ? 0 : object->second.m_nRepos);
        Reply(session, frame, 0, ViewRecord(*views.Find(view.m_nID)));
        return true;
    }
    case 2:
    {
        const uint32_t id = in.U32();
        views.Note("delete view " + std::to_string(id));
        Reply(session, frame, views.Delete(id));
        return true;
    }
    case 3:
    {
        const TModelIssueView view = ReadView(in);
        views.Note("update view " + std::to_string(view.m_nID) + " parent " +
                   std::to_string(view.m_nParent) + " " + view.m_strName);
        Reply(session, frame, views.Update(view));
        return true;
    }
    case 5:
        session.Queue(EncodePeerFrame(frame.m_nField, frame.m_nHandle,
                                      static_cast<uint16_t>(frame.m_nCode | 0x8000),
                                      CPeerWriter().U32(views.GetRootRights()).Get()));
        return true;
    case 6:
    {
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        bool inherit = false;
        const uint32_t entry = in.U32();
        if (const uint8_t refused = views.TakeRefusal("get permissions " + std::to_string(entry)))
            return Reply(session, frame, refused), true;
        if (!views.GetPermissions(entry, entries, inherit))
            return Reply(session, frame, 1), true;
        CPeerWriter out;
        out.U8(inherit ? 1 : 0).U16(static_cast<uint16_t>(entries.size()));
        for (const auto& [id, bits] : entries)
            out.U32(id).U32(bits);
        Reply(session, frame, 0, out.Get());
        return true;
    }
    case 7:
    {
        const uint32_t id = in.U32();
        std::vector<std::pair<uint32_t, uint32_t>> entries(in.U16());
        for (auto& [who, bits] : entries)
        {
            who = in.U32();
            bits = in.U32();
        }
        std::string note = "set permissions " + std::to_string(id);
        for (const auto& [who, bits] : entries)
            note += " " + std::to_string(who) + ":" + std::to_string(bits);
        views.Note(note);
        if (const uint8_t refused = views.TakeRefusal("permissions"))
            return Reply(session, frame, refused), true;
        views.SetPermissions(id, entries);
        const auto view = views.Find(id);
        // Folder 0 is the top of the tree, which holds rights of its own.
        Reply(session, frame, view || id == 0 ? 0 : 1,
              CPeerWriter().U32(view ? view->m_nRights : views.GetRootRights()).Get());
        return true;
    }
    default:
        Unhandled(session, frame, "issue view list");
        return true;
    }
}

} // namespace TARNIX::TEST
