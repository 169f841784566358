// The writes of the custom-action list of the stateful test server: call 1 adds a record and
// answers it as stored (with its new ID), call 3 replaces the record of its ID, call 2
// deletes one by ID. An unknown ID answers 1. A record travels as u8 is-action, u32 ID, u32
// repository, u32 stream, name, value, u32 availability.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

TModelCustomAction ReadRecord(CPeerReader& in)
{
    TModelCustomAction action;
    action.m_bAction = in.U8() != 0;
    action.m_nID = in.U32();
    action.m_nRepos = in.U32();
    action.m_nStream = in.U32();
    action.m_strName = in.Text();
    action.m_strValue = in.Text();
    action.m_nAvailability = in.U32();
    return action;
}

} // namespace

std::vector<TModelCustomAction> CPeerModel::GetAllCustomActions() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aCustomActions;
}

void CPeerModel::NoteCustomActionAdd(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aCustomActionWrites.push_back("add " + name);
}

std::vector<std::string> CPeerModel::GetCustomActionWrites() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aCustomActionWrites;
}

bool CPeerModel::UpdateCustomAction(const TModelCustomAction& action)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aCustomActionWrites.push_back("update " + std::to_string(action.m_nID) + " " +
                                    action.m_strName);
    for (TModelCustomAction& one : m_aCustomActions)
        if (one.m_nID == action.m_nID)
        {
            one = action;
            return true;
        }
    return false;
}

bool CPeerModel::DeleteCustomAction(uint32_t id)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aCustomActionWrites.push_back("delete " + std::to_string(id));
    for (auto it = m_aCustomActions.begin(); it != m_aCustomActions.end(); ++it)
        if (it->m_nID == id)
        {
            m_aCustomActions.erase(it);
            return true;
        }
    return false;
}

void CPeerServer::OnCustomActionWrite(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 1:
    {
        TModelCustomAction action = ReadRecord(in);
        m_oModel.NoteCustomActionAdd(action.m_strName);
        action.m_nID = m_oModel.AddCustomAction(action);
        CPeerWriter stored;
        stored.U8(action.m_bAction ? 1 : 0).U32(action.m_nID).U32(action.m_nRepos);
        stored.U32(action.m_nStream).Text(action.m_strName).Text(action.m_strValue);
        stored.U32(action.m_nAvailability);
        Reply(session, frame, 0, stored.Get());
        return;
    }
    case 2:
        Reply(session, frame, m_oModel.DeleteCustomAction(in.U32()) ? 0 : 1);
        return;
    case 3:
        Reply(session, frame, m_oModel.UpdateCustomAction(ReadRecord(in)) ? 0 : 1);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "custom-action list");
}

} // namespace TARNIX::TEST
