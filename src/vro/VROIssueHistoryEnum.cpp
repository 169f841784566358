/*
 * Holds three server-backed lists: issue history, the issue requirements of a stream, and
 * templates. History and requirements clear a completion flag, send a request and wait while
 * OnListMsg fills the arrays and sets the flag. History is asked for on every query, requirements
 * are kept for one stream at a time, and templates use the pushed list of the base class. Walk
 * positions live in the objects, so starting a walk ends the previous one.
 */
#include "vro/VROIssueHistoryEnum.h"

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CIssueHistoryEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CIssuePermissionEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CIssueTemplateEnum, CListTarget);

namespace
{

// Message code reported, with the stream number, when SetPermissions refuses to send.
constexpr unsigned int kMsgRequirementsRefused = 0x400003e4;

} // namespace

// History.

CIssueHistoryEnum::CIssueHistoryEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

void CIssueHistoryEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_ENTRY:
    {
        TIssueHistory entry;
        ReadIssueHistory(msg, entry, TIssueWireGates::FromProxy(GetConnection()));
        m_aEntries.Add(entry);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
    }
}

void CIssueHistoryEnum::Reset()
{
    m_aEntries.RemoveAll();
    m_nPos = 0;
    m_bComplete = false;
}

bool CIssueHistoryEnum::Fetch(unsigned short code, unsigned int id)
{
    // Reset comes before the send: an old m_bComplete would end the wait at once, and old entries
    // would mix with the new answer.
    Reset();
    VCM::CBuffer msg;
    msg.Add(id);
    SendMsg(code, msg);
    return WaitForList([this] { return m_bComplete; });
}

bool CIssueHistoryEnum::GetHistoryFromServer(unsigned int issueID)
{
    return Fetch(MSG_ISSUE, issueID);
}

bool CIssueHistoryEnum::GetChangeIssuesFromServer(unsigned int changeID)
{
    return Fetch(MSG_CHANGE, changeID);
}

bool CIssueHistoryEnum::GetReviewIssuesFromServer(unsigned int reviewID)
{
    return Fetch(MSG_REVIEW, reviewID);
}

bool CIssueHistoryEnum::First(unsigned short code, unsigned int id, TIssueHistory& entry)
{
    // On a failed fetch entry is left untouched, whereas GetNext sets its ID to 0 before returning
    // false.
    if (!Fetch(code, id))
        return false;
    m_nPos = 0;
    return GetNext(entry);
}

bool CIssueHistoryEnum::GetFirst(unsigned int issueID, TIssueHistory& entry)
{
    return First(MSG_ISSUE, issueID, entry);
}

bool CIssueHistoryEnum::GetFirstChangeIssue(unsigned int changeID, TIssueHistory& entry)
{
    return First(MSG_CHANGE, changeID, entry);
}

bool CIssueHistoryEnum::GetFirstReviewIssue(unsigned int reviewID, TIssueHistory& entry)
{
    return First(MSG_REVIEW, reviewID, entry);
}

bool CIssueHistoryEnum::GetNext(TIssueHistory& entry)
{
    entry.ID = 0;
    if (m_nPos >= m_aEntries.GetCount())
        return false;
    entry = m_aEntries[m_nPos++];
    return true;
}

bool CIssueHistoryEnum::GetByID(unsigned int issueID, unsigned int historyID, TIssueHistory& entry)
{
    // This is a full query, so it replaces the entries of a walk under way and puts the position
    // back to 0. If the wait fails, the entries that did arrive are still searched.
    GetHistoryFromServer(issueID);
    entry.ID = 0;
    for (int i = 0; i < m_aEntries.GetCount(); ++i)
        if (m_aEntries[i].ID == historyID)
        {
            entry = m_aEntries[i];
            return true;
        }
    return false;
}

unsigned char CIssueHistoryEnum::AssociateChangeWithPerformedAction(unsigned int historyID,
                                                                    const VCM::CString& change)
{
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2006, 4, 2, true))
        return 1;
    VCM::CBuffer msg;
    msg.Add(historyID);
    msg.Add(change);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_ASSOCIATE, msg));
    // The held entries predate the association, so they are dropped rather than patched; GetNext
    // then returns false until the next query.
    if (result == 0)
        Reset();
    return result;
}

// Requirements.

CIssuePermissionEnum::CIssuePermissionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

void CIssuePermissionEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_START:
        m_bComplete = false;
        Empty();
        break;
    case RX_OWN:
    case RX_INHERITED:
    {
        // Own and inherited requirements are read the same way; the message code alone decides
        // which array takes the record.
        TIssuePermission rec;
        ReadIssuePermission(msg, rec, TIssueWireGates::FromProxy(GetConnection()));
        (msg.GetMsgCode() == RX_OWN ? m_aOwn : m_aParent).Add(rec);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
    }
}

void CIssuePermissionEnum::Empty()
{
    m_aOwn.RemoveAll();
    m_aParent.RemoveAll();
}

bool CIssuePermissionEnum::GetDataFromServer()
{
    // Cleared here and not left to RX_START: until that message arrives, a flag from the previous
    // answer would end the wait at once.
    m_bComplete = false;
    VCM::CBuffer msg;
    msg.Add(m_nStream);
    SendMsg(MSG_GET, msg);
    return WaitForList([this] { return m_bComplete; });
}

bool CIssuePermissionEnum::EnsureStream(unsigned int streamID)
{
    // Both conditions are needed: m_nStream starts at 0, which also means the repository, so
    // m_bComplete tells a stream 0 never fetched from one that is held.
    if (m_bComplete && streamID == m_nStream)
        return true;
    m_nStream = streamID;
    return GetDataFromServer();
}

bool CIssuePermissionEnum::GetFirst(unsigned int streamID, TIssuePermission& rec)
{
    EnsureStream(streamID);
    m_nPos = 0;
    return GetNext(rec);
}

bool CIssuePermissionEnum::GetFirstParent(unsigned int streamID, TIssuePermission& rec)
{
    EnsureStream(streamID);
    // The own and inherited walks share m_nPos, so one has to be finished before the other is
    // started.
    m_nPos = 0;
    return GetNextParent(rec);
}

bool CIssuePermissionEnum::GetNext(TIssuePermission& rec)
{
    rec.UserID = 0;
    if (m_nPos >= m_aOwn.GetCount())
        return false;
    rec = m_aOwn[m_nPos++];
    return true;
}

bool CIssuePermissionEnum::GetNextParent(TIssuePermission& rec)
{
    rec.UserID = 0;
    if (m_nPos >= m_aParent.GetCount())
        return false;
    rec = m_aParent[m_nPos++];
    return true;
}

unsigned char
CIssuePermissionEnum::SetPermissions(unsigned int streamID,
                                     const VCM::CArray<TIssuePermission>& requirements)
{
    const TIssueWireGates gates = TIssueWireGates::FromProxy(GetConnection());
    VCM::CBuffer msg;
    msg.Add(streamID);
    msg.Add(static_cast<unsigned short>(requirements.GetCount()));
    // A count of 65536 is written above as 0, but fits is then false, the loop does not run and
    // the message is dropped unsent.
    bool fits = requirements.GetCount() <= 0xFFFF;
    for (int i = 0; fits && i < requirements.GetCount(); ++i)
        fits = WriteIssuePermission(msg, requirements[i], gates);
    if (!fits)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnection())
            proxy->ReportMessage(kMsgRequirementsRefused,
                                 VCM::CSmartString(VCM::CString().Format(L"%u", streamID)));
        return 1;
    }
    const unsigned char result = IssueReplyResult(MethodCall(CALL_SET, msg));
    // Marks the held lists stale so that the next GetFirst for this stream asks again. With stream
    // 7 held, a change to stream 9 leaves the flag alone.
    if (result == 0 && streamID == m_nStream)
        m_bComplete = false;
    return result;
}

// Templates.

CIssueTemplateEnum::CIssueTemplateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueTemplate>(proxy, handle)
{
}

bool CIssueTemplateEnum::GetFirst(TIssueTemplate& rec)
{
    WaitForRecords();
    m_nPos = 0;
    return GetNext(rec);
}

bool CIssueTemplateEnum::GetNext(TIssueTemplate& rec)
{
    // Name is the field that marks the end of this walk: it stays empty when false is returned.
    rec.Name.clear();
    if (m_nPos >= m_aRecords.GetCount())
        return false;
    rec = m_aRecords[m_nPos++];
    return true;
}

unsigned char CIssueTemplateEnum::AddTemplate(unsigned int typeID)
{
    VCM::CBuffer msg;
    msg.Add(typeID);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_ADD, msg));
    // The reply brings no record to cache, so Reset asks for the whole list. The old records stay
    // until the server's start message, and the next GetFirst waits for the end message.
    if (result == 0)
        Reset();
    return result;
}

} // namespace TARNIX::VRO
