/*
 * Keeps the issues a server sends and carries out calls that change them. OnListMsg collects
 * records until the end message sets m_bComplete, which the waiting readers depend on; the walk
 * then uses positions that are disguised indexes. Delete, modify and action calls go to the server
 * first and alter the stored list only on result 0. The last part counts, per connection and under
 * one mutex, the holds that DoAction checks before it reports a new issue.
 */
#include "vro/VROIssueEnum.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueCreatedReport.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueEnum, CListTarget);

namespace
{

// A position is the index plus one, so that index 0 differs from null; it must never be
// dereferenced. It holds only while the list is unchanged, since removing an earlier record shifts
// the indexes.
TARNIX::__POSITION* ToPos(int index)
{
    return reinterpret_cast<TARNIX::__POSITION*>(static_cast<uintptr_t>(index) + 1);
}

// The index a position names, or -1 when it names none of count records.
int FromPos(TARNIX::__POSITION* pos, int count)
{
    // With 3 records the values 1 to 3 give indexes 0 to 2, while null and 4 give -1.
    const uintptr_t value = reinterpret_cast<uintptr_t>(pos);
    return value != 0 && value <= static_cast<uintptr_t>(count) ? static_cast<int>(value - 1) : -1;
}

// Takes the result byte off the reply, so DoAction can read on right behind it. A reply with
// nothing left counts as a client failure instead of a read past the end.
unsigned char ResultOf(VCM::CBuffer& reply)
{
    if (reply.IsEndOfBuffer())
        return VRM::kResultClientFailure;
    unsigned char result = 0;
    reply.Get(result);
    return result;
}

} // namespace

CIssueEnum::CIssueEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

void CIssueEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case ISSUE_MSG_CLEAR:
        Empty();
        break;
    case ISSUE_MSG_RECORD:
    {
        TIssue issue;
        ReadIssue(msg, issue, TIssueWireGates::FromProxy(GetConnection()));
        // Taken by move: an issue's texts and field values are not copied again.
        m_aIssues.Add(std::move(issue));
        break;
    }
    case ISSUE_MSG_END:
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
    }
}

// Records alone do not satisfy the wait: only ISSUE_MSG_END sets the flag, so a partly received
// list is not taken for a whole one.
bool CIssueEnum::WaitForIssues()
{
    return WaitForList([this] { return m_bComplete; });
}

// Hands out the live list, not a copy: a later message, edit or TakeIssues changes what the caller
// sees through the pointer.
const VCM::CArray<TIssue>* CIssueEnum::GetIssues()
{
    return WaitForIssues() ? &m_aIssues : nullptr;
}

bool CIssueEnum::TakeIssues(VCM::CArray<TIssue>& out)
{
    out.RemoveAll();
    if (!WaitForIssues())
        return false;
    // Moved one by one: a record's texts and field values change hands, never copied.
    out.Reserve(m_aIssues.GetCount());
    for (int i = 0; i < m_aIssues.GetCount(); ++i)
        out.Add(std::move(m_aIssues[i]));
    // Drops the emptied shells left by the moves. m_bComplete stays set, so the list now counts as
    // complete with no issues.
    m_aIssues.RemoveAll();
    return true;
}

bool CIssueEnum::GetFirst(TIssue& issue, TARNIX::__POSITION*& pos)
{
    // Cleared before the wait, so that after a failure GetNext and GetPrevious refuse the
    // position.
    pos = nullptr;
    if (!WaitForIssues() || m_aIssues.GetCount() == 0)
        return false;
    issue = m_aIssues[0];
    pos = ToPos(0);
    return true;
}

bool CIssueEnum::GetLast(TIssue& issue, TARNIX::__POSITION*& pos)
{
    pos = nullptr;
    if (!WaitForIssues() || m_aIssues.GetCount() == 0)
        return false;
    issue = m_aIssues[m_aIssues.GetCount() - 1];
    pos = ToPos(m_aIssues.GetCount() - 1);
    return true;
}

bool CIssueEnum::GetNext(TIssue& issue, TARNIX::__POSITION*& pos)
{
    issue.ID = 0;
    const int at = FromPos(pos, m_aIssues.GetCount());
    const int next = at + 1;
    // The test of at matters: a null position gives at -1 and next 0, which would otherwise
    // restart the walk at the first record.
    if (at < 0 || next >= m_aIssues.GetCount())
        return false;
    issue = m_aIssues[next];
    pos = ToPos(next);
    return true;
}

bool CIssueEnum::GetPrevious(TIssue& issue, TARNIX::__POSITION*& pos)
{
    issue.ID = 0;
    // One test below covers both ends: the first record gives -1, an invalid position -2.
    const int previous = FromPos(pos, m_aIssues.GetCount()) - 1;
    if (previous < 0)
        return false;
    issue = m_aIssues[previous];
    pos = ToPos(previous);
    return true;
}

bool CIssueEnum::GetByID(unsigned int id, TIssue& issue)
{
    const bool waited = WaitForIssues();
    // A failed lookup leaves ID 0 in issue. Because id is passed by value, GetByID(issue.ID,
    // issue) still searches for the original ID.
    issue.ID = 0;
    if (!waited)
        return false;
    const int index = GetIssuePos(id);
    if (index < 0)
        return false;
    issue = m_aIssues[index];
    return true;
}

bool CIssueEnum::GetByRef(const VCM::CString& ref, TIssue& issue)
{
    if (!WaitForIssues())
        return false;
    for (int i = 0; i < m_aIssues.GetCount(); ++i)
        if (m_aIssues[i].Reference == ref)
        {
            issue = m_aIssues[i];
            return true;
        }
    return false;
}

// Does not wait, so it sees just the records held now; -1 means none of them has the ID.
int CIssueEnum::GetIssuePos(unsigned int id) const
{
    for (int i = 0; i < m_aIssues.GetCount(); ++i)
        if (m_aIssues[i].ID == id)
            return i;
    return -1;
}

// Shared start of the modify and action requests, so a change of its order or fields alters both.
void CIssueEnum::AddIssueHead(VCM::CBuffer& msg, const TIssue& issue)
{
    msg.Add(issue.ID);
    msg.Add(issue.TypeID);
    msg.Add(issue.StateID);
    msg.Add(issue.OwnerID);
    msg.Add(issue.FieldValues);
}

unsigned char CIssueEnum::DeleteIssue(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = ResultOf(MethodCall(ISSUE_CALL_DELETE, msg));
    if (result == 0)
    {
        // Looked up after the call, since the list may change while the reply is awaited. An issue
        // that is not in the list is still deleted on the server.
        const int index = GetIssuePos(id);
        if (index >= 0)
            m_aIssues.RemoveAt(index);
    }
    return result;
}

unsigned char CIssueEnum::ModifyIssueFieldValues(const TIssue& issue)
{
    VCM::CBuffer msg;
    AddIssueHead(msg, issue);
    const unsigned char result = ResultOf(MethodCall(ISSUE_CALL_MODIFY, msg));
    if (result == 0)
    {
        const int index = GetIssuePos(issue.ID);
        if (index >= 0)
            m_aIssues[index] = issue;
    }
    return result;
}

unsigned char CIssueEnum::DoAction(TIssue& issue, unsigned int action, unsigned int endUser,
                                   const VCM::CString& description, const VCM::CString& time)
{
    // Kept because the reply's ID overwrites issue.ID below, and the ID as sent tells a new issue
    // (0) from an existing one.
    const unsigned int sentID = issue.ID;
    VCM::CBuffer msg;
    AddIssueHead(msg, issue);
    msg.Add(action);
    msg.Add(endUser);
    msg.Add(description);
    msg.Add(time);
    VCM::CBuffer& reply = MethodCall(ISSUE_CALL_ACTION, msg);
    const unsigned char result = ResultOf(reply);
    if (result != 0)
        return result;
    // Read into a copy: if the reply ends after the reference, the caller's issue keeps its old ID
    // and reference too.
    TIssue updated = issue;
    try
    {
        reply.Get(updated.ID);
        reply.Get(updated.Reference);
        reply.Get(updated.StateID);
        reply.Get(updated.OwnerID);
    }
    catch (EBaseException&)
    {
        // The reply was cut short: the action's outcome is unknown, so nothing changes.
        return VRM::kResultClientFailure;
    }
    issue = updated;
    if (sentID != 0)
    {
        const int index = GetIssuePos(issue.ID);
        if (index >= 0)
            m_aIssues[index] = issue;
        return 0;
    }
    // Sent with ID 0 and answered with 57, the issue is added here and reported; sent as 57, it
    // was only replaced above. Adding comes before the report, so whatever the report sets off
    // finds the issue in the list.
    m_aIssues.Add(issue);
    if (VRM::IConnectionProxyBase* proxy = GetConnection();
        proxy && !CIssueCreatedReportHold::IsHeld(proxy))
        proxy->ReportMessage(kMsgIssueCreated, VCM::CSmartString(issue.Reference));
    return 0;
}

// Answers 1 with nothing sent when there is no connection or the server is older than 2007.1. The
// stored issues are not touched, even on 0.
unsigned char CIssueEnum::ChildCall(unsigned short code, unsigned int parent,
                                    const VCM::CArray<unsigned int>& children)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2007, 1, 0, true))
        return 1;
    VCM::CBuffer msg;
    msg.Add(parent);
    msg.Add(children);
    return ResultOf(MethodCall(code, msg));
}

unsigned char CIssueEnum::AddIssueChildren(unsigned int parent,
                                           const VCM::CArray<unsigned int>& children)
{
    return ChildCall(ISSUE_CALL_ADD_CHILDREN, parent, children);
}

unsigned char CIssueEnum::DeleteIssueChildren(unsigned int parent,
                                              const VCM::CArray<unsigned int>& children)
{
    return ChildCall(ISSUE_CALL_DELETE_CHILDREN, parent, children);
}

void CIssueEnum::Release()
{
    VCM::CBuffer msg;
    SendMsg(ISSUE_MSG_RELEASE, msg);
}

void CIssueEnum::Empty()
{
    m_aIssues.RemoveAll();
    // Must go with the removal, or a waiting reader would take the emptied list for a complete
    // one.
    m_bComplete = false;
}

// ---- the held creation report ----

namespace
{

// Guards HeldCounts, which is to be used only with this mutex locked. Both are function statics,
// built on first use and so ready whenever a hold is taken.
std::mutex& HeldMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<const VRM::IConnectionProxyBase*, int>& HeldCounts()
{
    static std::map<const VRM::IConnectionProxyBase*, int> counts;
    return counts;
}

} // namespace

CIssueCreatedReportHold::CIssueCreatedReportHold(const VRM::IConnectionProxyBase* proxy)
    : m_pProxy(proxy)
{
    if (!m_pProxy)
        return;
    std::lock_guard<std::mutex> lock(HeldMutex());
    ++HeldCounts()[m_pProxy];
}

CIssueCreatedReportHold::~CIssueCreatedReportHold()
{
    if (!m_pProxy)
        return;
    std::lock_guard<std::mutex> lock(HeldMutex());
    auto found = HeldCounts().find(m_pProxy);
    // The entry must go at zero, because IsHeld tests for its presence, not its count. With two
    // holds the first release leaves 1 and the report stays held; the second erases the entry.
    if (found != HeldCounts().end() && --found->second <= 0)
        HeldCounts().erase(found);
}

bool CIssueCreatedReportHold::IsHeld(const VRM::IConnectionProxyBase* proxy)
{
    std::lock_guard<std::mutex> lock(HeldMutex());
    // Uses count, not the subscript, which would insert an entry and so make the proxy held.
    return HeldCounts().count(proxy) != 0;
}

} // namespace TARNIX::VRO
