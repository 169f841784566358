// Issue administration on the stateful test server.
//
// | list      | code | request                                          | reply                |
// |-----------|------|--------------------------------------------------|----------------------|
// | templates | 1    | type u32: a template made of the type            | {0}; {1} unknown     |
// | types     | 1    | type u32: deleted                                | {0}; {1} unknown     |
// | types     | 2    | name, format, u32 0, u32 0                       | {0, new type}        |
// | types     | 3    | the type, its child lists as u32 arrays          | {0}; {1} unknown     |
// | types     | 4    | name, format, template, u16 n x (template group  | {0}, then the type   |
// |           |      | u32, group u32), u16 m x (field u32, values)     | list sent again      |
// | types     | 5    | name, format, source type u32                    | {0, new type}        |
// | states    | 1    | state u32: deleted                               | {0}; {1} unknown     |
// | states    | 2    | the state without its ID                         | {0, new state}       |
// | states    | 3    | the state with its ID                            | {0}; {1} unknown     |
// | states    | 6    | state u32, its valid actions as a u32 array      | {0}; {1} unknown     |
// | actions   | 1    | action u32: deleted                              | {0}; {1} unknown     |
// | actions   | 2    | the action without its ID                        | {0, new action}      |
// | actions   | 3    | the action with its ID                           | {0}; {1} unknown     |
// | actions   | 6    | action u32, field u32, u8 mandatory or not       | {0}; {1} unknown     |
// | fields    | 1    | field u32: deleted                               | {0}; {1} unknown     |
// | any       | 0    | one-way: send the whole list again               | 0, records, 2        |
// The adds answer 1 when the model refuses them (a name taken, an unknown source or template).
// A type's child lists travel only from 2007.1 on. The template list itself is the
// connection's call 28 (SendIssueTemplates).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

void WriteIDs(CPeerWriter& out, const std::vector<uint32_t>& ids)
{
    out.U32(static_cast<uint32_t>(ids.size()));
    for (uint32_t id : ids)
        out.U32(id);
}

std::vector<uint32_t> ReadIDs(CPeerReader& in)
{
    std::vector<uint32_t> ids(in.U32());
    for (uint32_t& id : ids)
        id = in.U32();
    return ids;
}

TModelIssueAction ReadAction(CPeerReader& in, bool withID)
{
    TModelIssueAction action;
    if (withID)
        action.m_nID = in.U32();
    action.m_nType = in.U32();
    action.m_strName = in.Text();
    action.m_strLabel = in.Text();
    action.m_bNeedsDescription = in.U8() != 0;
    action.m_nEndState = in.U32();
    action.m_nEndUserType = in.U8();
    action.m_bRejectChanges = in.U8() != 0;
    action.m_bRequiresChange = in.U8() != 0;
    action.m_bRequiresTime = in.U8() != 0;
    action.m_aEndUsers = ReadIDs(in);
    action.m_aOperators = ReadIDs(in);
    action.m_aMandatory = ReadIDs(in);
    action.m_aNotified = ReadIDs(in);
    return action;
}

// A state as the client writes it, after its ID when it sends one.
TModelIssueState ReadState(CPeerReader& in, bool withID)
{
    TModelIssueState state;
    if (withID)
        state.m_nID = in.U32();
    state.m_nType = in.U32();
    state.m_strName = in.Text();
    state.m_strLabel = in.Text();
    state.m_nImage = in.U8();
    state.m_bActive = in.U8() != 0;
    state.m_bChangeAccept = in.U8() != 0;
    state.m_nActivation = in.U32();
    state.m_aEditable = ReadIDs(in);
    state.m_aActions = ReadIDs(in);
    return state;
}

TModelIssueType ReadType(CPeerReader& in)
{
    TModelIssueType record;
    record.m_nID = in.U32();
    record.m_strName = in.Text();
    record.m_strFormat = in.Text();
    record.m_nCreation = in.U32();
    record.m_nDisplayField = in.U32();
    record.m_nSubmitAction = in.U32();
    record.m_aChildCreators = ReadIDs(in);
    record.m_aChildTypes = ReadIDs(in);
    return record;
}

TModelIssueTypeRequest ReadTypeRequest(CPeerReader& in, int call)
{
    TModelIssueTypeRequest request;
    request.m_nCall = call;
    request.m_strName = in.Text();
    request.m_strFormat = in.Text();
    if (call == 2)
    {
        in.U32();
        in.U32();
    }
    else if (call == 5)
        request.m_nSource = in.U32();
    else
    {
        request.m_strTemplate = in.Text();
        for (uint16_t n = in.U16(); n > 0; --n)
        {
            const uint32_t from = in.U32();
            request.m_aGroups.emplace_back(from, in.U32());
        }
        for (uint16_t n = in.U16(); n > 0; --n)
        {
            const uint32_t field = in.U32();
            request.m_aValues.emplace_back(field, in.Text());
        }
    }
    return request;
}

std::string TemplateRecord(const TModelIssueTemplate& one)
{
    CPeerWriter out;
    out.Text(one.m_strName).U32(static_cast<uint32_t>(one.m_aGroups.size()));
    for (const TModelIssueTemplate::TGroup& group : one.m_aGroups)
        out.U32(group.m_nID).Text(group.m_strName).Text(group.m_strDescription);
    out.U32(static_cast<uint32_t>(one.m_aFields.size()));
    for (const TModelIssueTemplate::TField& field : one.m_aFields)
        out.U32(field.m_nID)
            .Text(field.m_strName)
            .Text(field.m_strDescription)
            .Text(field.m_strValues);
    return out.Get();
}

} // namespace

std::string IssueTypeRecord(const TModelIssueType& one, bool lists)
{
    CPeerWriter out;
    out.U32(one.m_nID).Text(one.m_strName).Text(one.m_strFormat).U32(one.m_nCreation);
    out.U32(one.m_nDisplayField).U32(one.m_nSubmitAction);
    if (lists)
    {
        WriteIDs(out, one.m_aChildCreators);
        WriteIDs(out, one.m_aChildTypes);
    }
    return out.Get();
}

std::string IssueActionRecord(const TModelIssueAction& one)
{
    CPeerWriter out;
    out.U32(one.m_nID).U32(one.m_nType).Text(one.m_strName).Text(one.m_strLabel);
    out.U8(one.m_bNeedsDescription ? 1 : 0).U32(one.m_nEndState).U8(one.m_nEndUserType);
    out.U8(one.m_bRejectChanges ? 1 : 0).U8(one.m_bRequiresChange ? 1 : 0);
    out.U8(one.m_bRequiresTime ? 1 : 0);
    WriteIDs(out, one.m_aEndUsers);
    WriteIDs(out, one.m_aOperators);
    WriteIDs(out, one.m_aMandatory);
    WriteIDs(out, one.m_aNotified);
    return out.Get();
}

bool CPeerServer::SendsTypeLists() const
{
    const unsigned int* v = m_aVersion;
    return v[0] == 0 || v[0] > 2007 || (v[0] == 2007 && v[1] >= 1);
}

void CPeerServer::SendIssueTemplates(TSession& session, const TPeerFrame& frame)
{
    if (!session.m_bLoggedIn)
    {
        Reply(session, frame, 4);
        return;
    }
    const uint16_t handle = NewObject(session, kTypeIssueTemplates, 0);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    session.Send(handle, 0, "");
    for (const TModelIssueTemplate& one : m_oModel.GetIssueTemplates())
        session.Send(handle, 1, TemplateRecord(one));
    session.Send(handle, 2, "");
}

bool CPeerServer::OnIssueAdmin(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    if (type < kTypeIssueTemplates || type > kTypeIssueFields)
        return false;
    CPeerReader in(frame.m_strBody);
    const auto answer = [&](bool done, const char* refusal)
    {
        if (!done)
            Note(m_aRefusals, refusal);
        Reply(session, frame, done ? 0 : 1);
        return true;
    };
    if (frame.m_nCode == 0)
    {
        // The list again, as it stands now.
        session.Send(frame.m_nHandle, 0, "");
        if (type == kTypeIssueTemplates)
            for (const TModelIssueTemplate& one : m_oModel.GetIssueTemplates())
                session.Send(frame.m_nHandle, 1, TemplateRecord(one));
        else
            for (const std::string& record : IssueRecords(m_oModel, type, SendsTypeLists()))
                session.Send(frame.m_nHandle, 1, record);
        session.Send(frame.m_nHandle, 2, "");
        return true;
    }
    switch (type)
    {
    case kTypeIssueTemplates:
        if (frame.m_nCode != 1)
            return false;
        return answer(m_oModel.MakeIssueTemplate(in.U32()), "issue template refused: no such type");
    case kTypeIssueStates:
        switch (frame.m_nCode)
        {
        case 1:
            return answer(m_oModel.DeleteIssueState(in.U32()),
                          "issue state delete refused: no such state");
        case 2:
        {
            const uint32_t id = m_oModel.StoreIssueState(ReadState(in, false));
            Reply(session, frame, 0, CPeerWriter().U32(id).Get());
            return true;
        }
        case 3:
            return answer(m_oModel.StoreIssueState(ReadState(in, true)) != 0,
                          "issue state update refused: no such state");
        case 6:
        {
            const uint32_t state = in.U32();
            return answer(m_oModel.SetValidActions(state, ReadIDs(in)),
                          "valid actions refused: no such state");
        }
        default:
            return false;
        }
    case kTypeIssueActions:
        switch (frame.m_nCode)
        {
        case 1:
            return answer(m_oModel.DeleteIssueAction(in.U32()),
                          "issue action delete refused: no such action");
        case 2:
            Reply(session, frame, 0,
                  CPeerWriter().U32(m_oModel.AddIssueActionRecord(ReadAction(in, false))).Get());
            return true;
        case 3:
            return answer(m_oModel.UpdateIssueActionRecord(ReadAction(in, true)),
                          "issue action update refused: no such action");
        case 6:
        {
            const uint32_t action = in.U32();
            const uint32_t field = in.U32();
            return answer(m_oModel.SetMandatoryField(action, field, in.U8() != 0),
                          "mandatory field refused: no such action");
        }
        default:
            return false;
        }
    case kTypeIssueFields:
        if (frame.m_nCode != 1)
            return false;
        return answer(m_oModel.DeleteIssueField(in.U32()),
                      "issue field delete refused: no such field");
    default:
        break;
    }
    // The type list.
    if (frame.m_nCode == 1)
        return answer(m_oModel.DeleteIssueType(in.U32()),
                      "issue type delete refused: no such type");
    if (frame.m_nCode == 3)
        return answer(m_oModel.ModifyIssueType(ReadType(in)),
                      "issue type modify refused: no such type");
    if (frame.m_nCode < 2 || frame.m_nCode > 5)
        return false;
    const TModelIssueTypeRequest request = ReadTypeRequest(in, frame.m_nCode);
    const uint32_t id = m_oModel.AddIssueTypeRequest(request);
    if (id == 0)
    {
        Note(m_aRefusals, "new issue type refused: " + request.m_strName);
        Reply(session, frame, 1);
        return true;
    }
    if (frame.m_nCode != 4)
    {
        Reply(session, frame, 0, CPeerWriter().U32(id).Get());
        return true;
    }
    Reply(session, frame, 0);
    // The server made the type, its fields, states and actions: the type list starts again.
    session.Send(frame.m_nHandle, 0, "");
    for (const TModelIssueType& one : m_oModel.GetIssueTypes())
        session.Send(frame.m_nHandle, 1, IssueTypeRecord(one, SendsTypeLists()));
    session.Send(frame.m_nHandle, 2, "");
    return true;
}

} // namespace TARNIX::TEST
