// The user and group lists of the stateful test server, as generic lists (handles 1 and 2 of
// the login's aftermath): the request (0) is answered with every record (0) and the end (1);
// calls 1 add (the reply carries the stored record), 2 delete {id}, 3 update; the user list's
// 6 and 7 and the group list's 5 and 6 add and remove a membership {group, user}. A refused
// call answers 1 and changes nothing.
//
// A user goes to the client as u32 id, name, description, e-mail, u8 password login, domain
// credentials, certificate name, u16 count and the group ids, u8 locked and, from 2006.4.2
// on, u8 Unix password login; it comes with the password after the password flag. A group
// both ways: u32 id, name, description, u16 count and the member ids.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

void WriteIDs(CPeerWriter& out, const std::vector<uint32_t>& ids)
{
    out.U16(static_cast<uint16_t>(ids.size()));
    for (uint32_t id : ids)
        out.U32(id);
}

std::vector<uint32_t> ReadIDs(CPeerReader& in)
{
    std::vector<uint32_t> ids(in.U16());
    for (uint32_t& id : ids)
        id = in.U32();
    return ids;
}

std::string UserRecord(const TModelUser& user, bool unixFlag)
{
    CPeerWriter out;
    out.U32(user.m_nID).Text(user.m_strName).Text(user.m_strDescription).Text(user.m_strEmail);
    out.U8(user.m_bPasswordAuth ? 1 : 0).Text(user.m_strDomain).Text(user.m_strCertificate);
    WriteIDs(out, user.m_aGroups);
    out.U8(user.m_bLocked ? 1 : 0);
    if (unixFlag)
        out.U8(user.m_bUnixAuth ? 1 : 0);
    return out.Get();
}

TModelUser ReadUser(CPeerReader& in, bool unixFlag)
{
    TModelUser user;
    user.m_nID = in.U32();
    user.m_strName = in.Text();
    user.m_strDescription = in.Text();
    user.m_strEmail = in.Text();
    user.m_bPasswordAuth = in.U8() != 0;
    user.m_strPassword = in.Text();
    user.m_strDomain = in.Text();
    user.m_strCertificate = in.Text();
    user.m_aGroups = ReadIDs(in);
    user.m_bLocked = in.U8() != 0;
    if (unixFlag)
        user.m_bUnixAuth = in.U8() != 0;
    return user;
}

std::string GroupRecord(const TModelGroup& group, const std::vector<uint32_t>& members)
{
    CPeerWriter out;
    out.U32(group.m_nID).Text(group.m_strName).Text(group.m_strDescription);
    WriteIDs(out, members);
    return out.Get();
}

} // namespace

bool CPeerServer::SendsUnixFlag() const
{
    const unsigned int* v = m_aVersion;
    if (v[0] == 0)
        return true; // 2016.1.1
    return v[0] > 2006 || (v[0] == 2006 && (v[1] > 4 || (v[1] == 4 && v[2] >= 2)));
}

void CPeerServer::OnUserList(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    const bool users = type == kTypeUserList;
    const bool unixFlag = SendsUnixFlag();
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
        ++m_aListRequests[users ? 0 : 1];
        if (users)
            for (const TModelUser& user : m_oModel.GetUsers())
                session.Send(frame.m_nHandle, 0, UserRecord(user, unixFlag));
        else
            for (const TModelGroup& group : m_oModel.GetGroups())
                session.Send(frame.m_nHandle, 0,
                             GroupRecord(group, m_oModel.GetGroupMembers(group.m_nID)));
        session.Send(frame.m_nHandle, 1, "");
        return;
    case 1:
    case 3:
        if (users)
        {
            TModelUser user = ReadUser(in, unixFlag);
            if (!m_oModel.StoreUser(user, frame.m_nCode == 1))
                return Reply(session, frame, 1);
            if (frame.m_nCode == 1)
                LogEvent(session, "USER_ADDED", "User '" + user.m_strName + "' was added.");
            return Reply(session, frame, 0,
                         frame.m_nCode == 1 ? UserRecord(user, unixFlag) : std::string());
        }
        else
        {
            TModelGroup group;
            group.m_nID = in.U32();
            group.m_strName = in.Text();
            group.m_strDescription = in.Text();
            ReadIDs(in); // members change by their own calls
            if (!m_oModel.StoreGroup(group, frame.m_nCode == 1))
                return Reply(session, frame, 1);
            if (frame.m_nCode == 1)
                LogEvent(session, "GROUP_ADDED", "Group '" + group.m_strName + "' was added.");
            return Reply(session, frame, 0,
                         frame.m_nCode == 1 ? GroupRecord(group, {}) : std::string());
        }
    case 2:
    {
        const uint32_t id = in.U32();
        return Reply(session, frame,
                     (users ? m_oModel.DeleteUser(id) : m_oModel.DeleteGroup(id)) ? 0 : 1);
    }
    default:
        break;
    }
    const int addCode = users ? 6 : 5;
    if (frame.m_nCode == addCode || frame.m_nCode == addCode + 1)
    {
        const uint32_t group = in.U32();
        const uint32_t user = in.U32();
        const bool done = frame.m_nCode == addCode ? m_oModel.AddMembership(group, user)
                                                   : m_oModel.DeleteMembership(group, user);
        return Reply(session, frame, done ? 0 : 1);
    }
    Unhandled(session, frame, users ? "user list" : "group list");
}

} // namespace TARNIX::TEST
