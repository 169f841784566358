#pragma once

// The connection-wide issue lists (issue types, fields, states, actions, forms, templates):
// the server pushes the whole list and the client caches it until the server starts it again.
//
// | direction | code | body        | meaning                                           |
// |-----------|------|-------------|---------------------------------------------------|
// | to client | 0    | none        | the list starts again: cache emptied, incomplete  |
// | to client | 1    | one record  | appended                                          |
// | to client | 2    | none        | the list is complete                              |
// | to server | 0    | none        | send the whole list again (Reset)                 |
//
// Rules:
// 1. A new list is incomplete; a lookup waits (CListTarget) until message 2, then answers
//    from the cache until message 0 or Reset. A wait that fails leaves what arrived.
// 2. A record that cannot be read throws from the dispatch; nothing of it is cached.

#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vcm/VCMPosition.h"
#include "vrm/VRMMsgTarget.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROListTarget.h"

#include <cstdint>

namespace TARNIX::VRO
{

enum TIssueListMsg : unsigned short
{
    ISSUE_LIST_MSG_START = 0,
    ISSUE_LIST_MSG_RECORD = 1,
    ISSUE_LIST_MSG_END = 2,
    ISSUE_LIST_MSG_RESEND = 0,
};

// The result byte of a reply; kResultClientFailure when it holds none.
inline unsigned char IssueReplyResult(VCM::CBuffer& reply)
{
    if (reply.IsEndOfBuffer())
        return VRM::kResultClientFailure;
    unsigned char result = 0;
    reply.Get(result);
    return result;
}

// Reads what a reply owes after result 0; false (nothing thrown) when it is cut short.
template <class F>
bool ReadIssueReply(F read)
{
    try
    {
        read();
        return true;
    }
    catch (EBaseException&)
    {
        return false;
    }
}

// The result of a reply that owes a value after 0, read into value on 0 only; a reply cut
// short answers kResultClientFailure.
template <class V>
unsigned char IssueReplyValue(VCM::CBuffer& reply, V& value)
{
    const unsigned char result = IssueReplyResult(reply);
    if (result != 0)
        return result;
    return ReadIssueReply([&] { reply.Get(value); }) ? 0 : VRM::kResultClientFailure;
}

// Adds member to the end of list or removes its first occurrence.
void SetIssueListMember(VCM::CArray<unsigned int>& list, unsigned int member, bool present);

template <class T>
class CIssueListBase : public CListTarget
{
public:
    CIssueListBase(VRM::IConnectionProxyBase* proxy, unsigned short handle)
        : CListTarget(proxy, handle)
    {
    }

    bool IsComplete() const { return m_bComplete; }
    int GetCount() const { return m_aRecords.GetCount(); }
    // Asks the server for the whole list again.
    void Reset()
    {
        m_bComplete = false;
        VCM::CBuffer msg;
        SendMsg(ISSUE_LIST_MSG_RESEND, msg);
    }
    void Empty() { m_aRecords.RemoveAll(); }

protected:
    virtual void ReadRecord(VCM::CBuffer& msg, T& rec) = 0;

    void OnListMsg(VCM::CBuffer& msg) override
    {
        switch (msg.GetMsgCode())
        {
        case ISSUE_LIST_MSG_START:
            m_bComplete = false;
            Empty();
            break;
        case ISSUE_LIST_MSG_RECORD:
        {
            T rec;
            ReadRecord(msg, rec);
            m_aRecords.Add(rec);
            break;
        }
        case ISSUE_LIST_MSG_END:
            m_bComplete = true;
            break;
        default:
            CListTarget::OnListMsg(msg);
        }
    }
    bool WaitForRecords()
    {
        return WaitForList([this] { return m_bComplete; });
    }
    // Index of the first record matching, -1 when none.
    template <class P>
    int Find(P match) const
    {
        for (int i = 0; i < m_aRecords.GetCount(); ++i)
            if (match(m_aRecords[i]))
                return i;
        return -1;
    }
    // Removes every record matching.
    template <class P>
    void RemoveAll(P match)
    {
        for (int i = m_aRecords.GetCount() - 1; i >= 0; --i)
            if (match(m_aRecords[i]))
                m_aRecords.RemoveAt(i);
    }
    // Waits, then copies the first record matching; false (rec's ID 0) when none.
    template <class P>
    bool Lookup(T& rec, P match)
    {
        WaitForRecords();
        rec.ID = 0;
        const int index = Find(match);
        if (index < 0)
            return false;
        rec = m_aRecords[index];
        return true;
    }
    // The next record from index pos on that matches; pos moves past it.
    template <class P>
    bool Next(T& rec, int& pos, P match)
    {
        rec.ID = 0;
        for (; pos >= 0 && pos < m_aRecords.GetCount(); ++pos)
            if (match(m_aRecords[pos]))
            {
                rec = m_aRecords[pos++];
                return true;
            }
        return false;
    }

    // Walk positions carry the index of the next record to look at, plus one.
    static TARNIX::__POSITION* ToPos(int next)
    {
        return reinterpret_cast<TARNIX::__POSITION*>(static_cast<uintptr_t>(next) + 1);
    }
    static int FromPos(TARNIX::__POSITION* pos)
    {
        return pos ? static_cast<int>(reinterpret_cast<uintptr_t>(pos) - 1) : -1;
    }
    // Waits for the list, then the first record matching from the head.
    template <class P>
    bool WalkFirst(T& rec, TARNIX::__POSITION*& pos, P match)
    {
        WaitForRecords();
        pos = ToPos(0);
        return WalkNext(rec, pos, match);
    }
    template <class P>
    bool WalkNext(T& rec, TARNIX::__POSITION*& pos, P match)
    {
        int next = FromPos(pos);
        const bool found = Next(rec, next, match);
        pos = found ? ToPos(next) : nullptr;
        return found;
    }

    // The reply of an add call: on 0 rec takes the new ID the reply names and is cached.
    unsigned char CacheAdded(VCM::CBuffer& reply, T& rec)
    {
        unsigned int id = 0;
        const unsigned char result = IssueReplyValue(reply, id);
        if (result != 0)
            return result;
        rec.ID = id;
        m_aRecords.Add(rec);
        return 0;
    }
    // A call (id u32, member u32, flag) that puts member into or out of the list of the cached
    // record id: 1, unsent, when the record is not cached; 0, unsent, when the list already is
    // as asked. On 0 the list is changed, if the record is still cached.
    unsigned char SetMember(unsigned short code, unsigned int id, unsigned int member, bool present,
                            VCM::CArray<unsigned int> T::*list)
    {
        const auto byID = [id](const T& rec) { return rec.ID == id; };
        const int index = Find(byID);
        if (index < 0)
            return 1;
        if ((m_aRecords[index].*list).Find(member) == present)
            return 0;
        VCM::CBuffer msg;
        msg.Add(id);
        msg.Add(member);
        msg.Add(present);
        const unsigned char result = IssueReplyResult(MethodCall(code, msg));
        // The call pumped the connection: the list may have started again meanwhile.
        const int now = Find(byID);
        if (result == 0 && now >= 0)
            SetIssueListMember(m_aRecords[now].*list, member, present);
        return result;
    }

    VCM::CArray<T> m_aRecords; // in the order received
    bool m_bComplete = false;  // message 2 came after the last message 0 or Reset
};

} // namespace TARNIX::VRO
