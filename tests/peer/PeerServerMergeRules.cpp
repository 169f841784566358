// The merge rules of the stateful test server (view call 74) and the changesets along them
// (view call 75), as generic lists: the client's request (message 0) carries a filter set
// (2 the destination stream, 5 the source stream, 6 only the rules the user may read, 11 the
// state); the server answers every matching record (message 0), then the end (message 1).
//
// A rule goes out as u32 ID, u32 source, u32 destination, u16 options, property list (1 the
// include filter, 2 the exclude filter, texts with their zero byte), u32 the number of its
// pending changesets. A changeset along a rule goes out with the nine leading changeset fields,
// an empty linked item name and 6 (no item linked). The rules' writes (1 add, 2 delete by ID,
// 3 update) answer 0, 5 for a second rule of the same two streams, 1 for an unknown rule; the
// entries' writes (u32 ID, u32 changeset, u32 source, u32 destination, u16 state, property
// list) answer 0, or 1 when the entry is there already (add) or missing (update, delete).
// A changeset merged into the destination has left its rule: it is neither listed nor counted.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <map>
#include <string>

namespace TARNIX::TEST
{

namespace
{

std::map<uint16_t, std::string> RuleFilter(CPeerReader& in)
{
    std::map<uint16_t, std::string> values;
    const uint16_t length = in.U16();
    const std::string list = in.Bytes(length);
    CPeerReader entries(list);
    while (!entries.AtEnd())
    {
        const uint16_t id = entries.U16();
        values[id] = entries.Bytes(entries.U16());
    }
    return values;
}

uint32_t FilterNumber(const std::map<uint16_t, std::string>& filter, uint16_t id)
{
    const auto it = filter.find(id);
    if (it == filter.end())
        return 0;
    uint32_t number = 0;
    for (size_t i = 0; i < it->second.size() && i < 4; ++i)
        number = (number << 8) | static_cast<unsigned char>(it->second[i]);
    return number;
}

// A text property's value without its zero byte.
std::string PropertyText(const std::map<uint16_t, std::string>& props, uint16_t id)
{
    const auto it = props.find(id);
    if (it == props.end())
        return std::string();
    std::string text = it->second;
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::string Properties(const TModelMergeRule& rule)
{
    CPeerWriter entries;
    entries.U16(1).U16(static_cast<uint16_t>(rule.m_strInclude.size() + 1));
    entries.Bytes(rule.m_strInclude + std::string(1, '\0'));
    entries.U16(2).U16(static_cast<uint16_t>(rule.m_strExclude.size() + 1));
    entries.Bytes(rule.m_strExclude + std::string(1, '\0'));
    const std::string body = entries.Get();
    return CPeerWriter().U16(static_cast<uint16_t>(body.size())).Bytes(body).Get();
}

TModelMergeRule ReadRule(CPeerReader& in)
{
    TModelMergeRule rule;
    rule.m_nID = in.U32();
    rule.m_nSource = in.U32();
    rule.m_nDestination = in.U32();
    rule.m_nOptions = in.U16();
    const std::map<uint16_t, std::string> props = RuleFilter(in);
    rule.m_strInclude = PropertyText(props, 1);
    rule.m_strExclude = PropertyText(props, 2);
    return rule;
}

std::string RuleText(const TModelMergeRule& rule)
{
    return std::to_string(rule.m_nID) + " " + std::to_string(rule.m_nSource) + " " +
           std::to_string(rule.m_nDestination) + " opts " + std::to_string(rule.m_nOptions) +
           " inc " + rule.m_strInclude + " exc " + rule.m_strExclude;
}

std::string RuleTime()
{
    return CPeerWriter().U16(2026).U16(1).U16(2).U16(3).U16(4).U16(5).U16(0).Get();
}

} // namespace

std::vector<uint32_t> CPeerServer::ChangesAlongRule(uint32_t source, uint32_t destination,
                                                    uint16_t state) const
{
    std::vector<uint32_t> changes;
    for (const TModelChangeset& change : m_oModel.GetChangesetsAfter(source, 0))
        if (change.m_nStream == source && !m_oModel.IsMergedInto(destination, change.m_nID) &&
            m_oModel.MergeRules().State(source, destination, change.m_nID) == state)
            changes.push_back(change.m_nID);
    return changes;
}

bool CPeerServer::ListedAlongRule(uint16_t getType, uint32_t source, uint32_t destination,
                                  uint32_t change) const
{
    // 4: the changesets a rule has not merged and holds in no state; 13: those it merged in
    // part, which the model never does.
    if (getType == 4)
        return !m_oModel.IsMergedInto(destination, change) &&
               m_oModel.MergeRules().State(source, destination, change) == 0;
    return getType != 13;
}

void CPeerServer::OnMergeRules(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    CPeerMergeRules& rules = m_oModel.MergeRules();
    switch (frame.m_nCode)
    {
    case 0:
    {
        const std::map<uint16_t, std::string> filter = RuleFilter(in);
        const uint32_t destination = FilterNumber(filter, 2);
        const uint32_t source = FilterNumber(filter, 5);
        rules.Note("rules " + std::to_string(destination) + " " + std::to_string(source) + " " +
                   std::to_string(FilterNumber(filter, 6) ? 1 : 0));
        for (const TModelMergeRule& rule : rules.All())
        {
            if ((destination && rule.m_nDestination != destination) ||
                (source && rule.m_nSource != source))
                continue;
            CPeerWriter record;
            record.U32(rule.m_nID).U32(rule.m_nSource).U32(rule.m_nDestination);
            record.U16(rule.m_nOptions).Bytes(Properties(rule));
            record.U32(static_cast<uint32_t>(
                ChangesAlongRule(rule.m_nSource, rule.m_nDestination, 1).size()));
            session.Send(frame.m_nHandle, 0, record.Get());
        }
        session.Send(frame.m_nHandle, 1, "");
        return;
    }
    case 1:
    {
        TModelMergeRule rule = ReadRule(in);
        rules.Note("add rule " + RuleText(rule));
        rule.m_nID = rules.Add(rule);
        if (rule.m_nID == 0)
        {
            Reply(session, frame, 5);
            return;
        }
        CPeerWriter record;
        record.U32(rule.m_nID).U32(rule.m_nSource).U32(rule.m_nDestination);
        record.U16(rule.m_nOptions).Bytes(Properties(rule)).U32(0);
        Reply(session, frame, 0, record.Get());
        return;
    }
    case 2:
    {
        const uint32_t id = in.U32();
        rules.Note("delete rule " + std::to_string(id));
        Reply(session, frame, rules.Remove(id) ? 0 : 1);
        return;
    }
    case 3:
    {
        const TModelMergeRule rule = ReadRule(in);
        rules.Note("update rule " + RuleText(rule));
        Reply(session, frame, rules.Update(rule) ? 0 : 1);
        return;
    }
    case 200:
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    default:
        Unhandled(session, frame, "merge rule list");
        return;
    }
}

void CPeerServer::OnMergeRuleChanges(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    CPeerMergeRules& rules = m_oModel.MergeRules();
    if (frame.m_nCode == 0)
    {
        const std::map<uint16_t, std::string> filter = RuleFilter(in);
        const uint32_t source = FilterNumber(filter, 5);
        const uint32_t destination = FilterNumber(filter, 2);
        const uint16_t state = static_cast<uint16_t>(FilterNumber(filter, 11));
        rules.Note("list " + std::to_string(source) + " " + std::to_string(destination) +
                   " state " + std::to_string(state));
        for (uint32_t id : ChangesAlongRule(source, destination, state))
        {
            const auto change = m_oModel.FindChangeset(id);
            if (!change)
                continue;
            CPeerWriter record;
            record.U32(change->m_nID).Text(std::to_string(change->m_nID)).U32(0);
            record.U32(change->m_nID)
                .U32(change->m_nStream)
                .U32(0)
                .Bytes(WireChangesetTime(*change, RuleTime()));
            record.Text(change->m_strDescription).Text(change->m_strClient);
            record.Text("").U8(6);
            session.Send(frame.m_nHandle, 0, record.Get());
        }
        session.Send(frame.m_nHandle, 1, "");
        return;
    }
    if (frame.m_nCode == 200)
    {
        session.m_mObjects.erase(frame.m_nHandle);
        return;
    }
    if (frame.m_nCode < 1 || frame.m_nCode > 3)
    {
        Unhandled(session, frame, "merge rule change list");
        return;
    }
    in.U32(); // the entry's ID: the client sends 0
    const uint32_t change = in.U32();
    const uint32_t source = in.U32();
    const uint32_t destination = in.U32();
    const uint16_t state = in.U16();
    static const char* const kWrites[] = {"", "add", "delete", "update"};
    rules.Note(std::string(kWrites[frame.m_nCode]) + " " + std::to_string(change) + " " +
               std::to_string(source) + " " + std::to_string(destination) + " state " +
               std::to_string(state));
    bool done = false;
    if (frame.m_nCode == 1)
        done = state != 0 && rules.SetState(source, destination, change, state, false);
    else if (frame.m_nCode == 2)
        done = rules.ClearState(source, destination, change);
    else
        done = state != 0 && rules.SetState(source, destination, change, state, true);
    Reply(session, frame, done ? 0 : 1);
}

} // namespace TARNIX::TEST
