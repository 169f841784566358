/*
 * Turns the server's list messages into cached changesets and items, and hands copies of them out
 * by position. OnListMsg fills the arrays in arrival order and switches the completion flag, which
 * the calls that start a walk wait for; the steps after that read the cache without waiting.
 * Integration and merge messages name no changeset and apply to the one added last, so messages
 * must be handled in the order they arrive.
 */
#include "vro/VROChangeEnum.h"

#include "vcm/VCMBuffer.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"

#include <climits>

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CChangeEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CChangeItemEnum, CListTarget);

namespace
{

// A position is the index plus one, because a null position has to mean "none": index 0 becomes 1
// and index 4 becomes 5.
POSITION PositionOf(int index)
{
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(index + 1));
}

// The index a position names; -1 for none.
int IndexOf(POSITION pos)
{
    const uintptr_t value = reinterpret_cast<uintptr_t>(pos);
    // The range test comes before the cast, so null or a value above INT_MAX gives -1 and not a
    // wrapped index. Value 1 gives 0.
    return value != 0 && value <= static_cast<uintptr_t>(INT_MAX) ? static_cast<int>(value - 1)
                                                                  : -1;
}

} // namespace

void TChange::ReadLeadingFields(VCM::CBuffer& msg)
{
    // Each read moves on through the message, so the order of these lines is the wire format. A
    // swapped or dropped read would shift every field after it.
    msg.Get(m_nChangeID);
    msg.Get(m_strChangeID);
    msg.Get(m_nClientID);
    msg.Get(m_nRefNo);
    // One wire value fills both reference numbers, so they start out equal.
    m_nServerRefNo = m_nRefNo;
    msg.Get(m_nStreamID);
    msg.Get(m_nMappingID);
    msg.Get(m_tTime);
    msg.Get(m_strDescription);
    msg.Get(m_strClientName);
}

// Without a proxy the server counts as an old one: the state byte is dropped and the merge flag is
// not read.
TChange::TChange(VCM::CBuffer& msg, VRM::IConnectionProxyBase* proxy)
{
    ReadLeadingFields(msg);
    if (proxy && proxy->IsServerVersionAtLeast(2005, 1, false))
    {
        unsigned char state = 0;
        msg.Get(state);
        m_nIntegState = state;
    }
    else
    {
        // The byte is there for old servers too and must be consumed to keep the buffer aligned.
        // The integration state then keeps its default of 2.
        unsigned char discarded = 0;
        msg.Get(discarded);
    }
    // The merge flag is optional even on new servers. When the message ends here, the flag stays
    // false.
    if (proxy && proxy->IsServerVersionAtLeast(2010, 2, 2, false) && !msg.IsEndOfBuffer())
        msg.Get(m_bIsMergeChange);
}

bool TChange::operator==(const TChange& other) const
{
    if (this == &other)
        return true;
    // Local state such as the pending and conflict flags counts too, so two copies of the same
    // changeset can differ. A field added to the struct must be added here to take part.
    return m_nChangeID == other.m_nChangeID && m_strChangeID == other.m_strChangeID &&
           m_nClientID == other.m_nClientID && m_nRefNo == other.m_nRefNo &&
           m_nServerRefNo == other.m_nServerRefNo && m_nStreamID == other.m_nStreamID &&
           m_nMappingID == other.m_nMappingID && m_tTime == other.m_tTime &&
           m_strDescription == other.m_strDescription && m_strClientName == other.m_strClientName &&
           m_nItemCount == other.m_nItemCount && m_oIntegrations == other.m_oIntegrations &&
           m_bDirtyIntegrations == other.m_bDirtyIntegrations && m_bPending == other.m_bPending &&
           m_bHasConflicts == other.m_bHasConflicts && m_bIsOurChange == other.m_bIsOurChange &&
           m_bLocalFlag == other.m_bLocalFlag && m_bIsMergeChange == other.m_bIsMergeChange &&
           m_nIntegState == other.m_nIntegState && m_bIsDefault == other.m_bIsDefault &&
           m_strMergePath == other.m_strMergePath && m_nMergeState == other.m_nMergeState;
}

CChangeEnum::CChangeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CChangeEnum::WaitComplete()
{
    // The condition reads the flag that OnListMsg sets on the completion message and clears when
    // the list is emptied.
    return WaitForList([this] { return m_bComplete; });
}

bool CChangeEnum::GetFirst(TChange& rec, POSITION& pos)
{
    if (!WaitComplete())
        return false;
    // An empty list gives a null position, which GetNext turns into false with the record
    // untouched.
    pos = m_aChanges.GetCount() > 0 ? PositionOf(0) : nullptr;
    return GetNext(rec, pos);
}

// The position names the record to return now, not the one returned last. It then moves on, or
// becomes null after the tail: with three changesets, position 3 yields index 2 and leaves null.
// On failure neither argument changes.
bool CChangeEnum::GetNext(TChange& rec, POSITION& pos)
{
    const int index = IndexOf(pos);
    if (index < 0 || index >= m_aChanges.GetCount())
        return false;
    rec = m_aChanges[index];
    pos = index + 1 < m_aChanges.GetCount() ? PositionOf(index + 1) : nullptr;
    return true;
}

bool CChangeEnum::GetLast(TChange& rec, POSITION& pos)
{
    if (!WaitComplete())
        return false;
    // With three changesets the tail is index 2, passed on as position 3.
    pos = m_aChanges.GetCount() > 0 ? PositionOf(m_aChanges.GetCount() - 1) : nullptr;
    return GetPrevious(rec, pos);
}

// Takes the same kind of position as GetNext, so changing direction midway does not step back from
// the last record. If GetNext has just returned index 1 of three, the position names index 2, and
// that is what this returns.
bool CChangeEnum::GetPrevious(TChange& rec, POSITION& pos)
{
    const int index = IndexOf(pos);
    if (index < 0 || index >= m_aChanges.GetCount())
        return false;
    rec = m_aChanges[index];
    pos = index > 0 ? PositionOf(index - 1) : nullptr;
    return true;
}

void CChangeEnum::Fields(const TChange& rec, VCM::CString& id, unsigned int& clientID,
                         unsigned int& refNo, VCM::CString& description, VCM::CString& clientName,
                         VCM::CTimestamp& time)
{
    // This is the changeset's name, not its numeric id.
    id = rec.m_strChangeID;
    clientID = rec.m_nClientID;
    refNo = rec.m_nRefNo;
    description = rec.m_strDescription;
    clientName = rec.m_strClientName;
    time = rec.m_tTime;
}

bool CChangeEnum::GetFirst(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                           VCM::CString& description, VCM::CString& clientName,
                           VCM::CTimestamp& time, POSITION& pos)
{
    // The walk runs on a temporary record, so the caller's fields are written only on success. The
    // position may still have been set to null.
    TChange rec;
    if (!GetFirst(rec, pos))
        return false;
    Fields(rec, id, clientID, refNo, description, clientName, time);
    return true;
}

bool CChangeEnum::GetNext(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                          VCM::CString& description, VCM::CString& clientName,
                          VCM::CTimestamp& time, POSITION& pos)
{
    TChange rec;
    if (!GetNext(rec, pos))
        return false;
    Fields(rec, id, clientID, refNo, description, clientName, time);
    return true;
}

bool CChangeEnum::GetLast(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                          VCM::CString& description, VCM::CString& clientName,
                          VCM::CTimestamp& time, POSITION& pos)
{
    TChange rec;
    if (!GetLast(rec, pos))
        return false;
    Fields(rec, id, clientID, refNo, description, clientName, time);
    return true;
}

bool CChangeEnum::GetPrevious(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                              VCM::CString& description, VCM::CString& clientName,
                              VCM::CTimestamp& time, POSITION& pos)
{
    TChange rec;
    if (!GetPrevious(rec, pos))
        return false;
    Fields(rec, id, clientID, refNo, description, clientName, time);
    return true;
}

// Searches only what has arrived so far and returns the first match in arrival order. A false
// answer before completion does not mean the server lacks the changeset.
bool CChangeEnum::GetByID(const VCM::CString& id, TChange& rec) const
{
    for (int i = 0; i < m_aChanges.GetCount(); ++i)
        if (m_aChanges[i].m_strChangeID == id)
        {
            rec = m_aChanges[i];
            return true;
        }
    return false;
}

bool CChangeEnum::GetByID(unsigned int id, TChange& rec) const
{
    for (int i = 0; i < m_aChanges.GetCount(); ++i)
        if (m_aChanges[i].m_nChangeID == id)
        {
            rec = m_aChanges[i];
            return true;
        }
    return false;
}

unsigned char CChangeEnum::UpdateDescription(unsigned int changeID, const VCM::CString& text)
{
    if (!IsServerAtLeast(2007, 2))
        return 7;
    VCM::CBuffer msg;
    msg.Add(changeID);
    msg.Add(text);
    VCM::CBuffer& reply = MethodCall(CALL_DESCRIPTION, msg);
    // Starts as a client failure, which is the answer if the read leaves it unchanged.
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    return result;
}

void CChangeEnum::Release()
{
    if (m_bReleased)
        return;
    // Set before either branch acts, so a nested or repeated call returns at once.
    m_bReleased = true;
    if (!GetConnection())
    {
        ReleaseProxyless();
        return;
    }
    VCM::CBuffer msg;
    SendMsg(MSG_RELEASE, msg);
}

void CChangeEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        // A list being refilled is incomplete again, so a later GetFirst or GetLast waits for the
        // next completion message. The repository view is kept.
        m_bComplete = false;
        Empty();
        break;
    case RX_CHANGESET:
        m_aChanges.Add(TChange(msg, GetConnection()));
        break;
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    case RX_CHANGE_INTEG:
    {
        VDB::TChangeInteg integ;
        msg.Get(integ.ID);
        msg.Get(integ.ParentID);
        msg.Get(integ.StreamID);
        msg.Get(integ.ChangeRef);
        unsigned char full = 0;
        msg.Get(full);
        integ.IsFull = full != 0;
        // Without a changeset to attach to, the integration is read and dropped.
        if (m_aChanges.GetCount() > 0)
        {
            TChange& tail = m_aChanges[m_aChanges.GetCount() - 1];
            tail.m_oIntegrations.AddInteg(integ);
            tail.m_bIsMergeChange = true;
        }
        break;
    }
    case RX_ISSUE_INTEG:
    {
        VDB::TIssueInteg integ;
        msg.Get(integ.ID);
        msg.Get(integ.ParentID);
        msg.Get(integ.IssueRef);
        unsigned char full = 0;
        msg.Get(full);
        integ.IsFull = full != 0;
        // Unlike a change integration, this leaves the merge flag alone.
        if (m_aChanges.GetCount() > 0)
            m_aChanges[m_aChanges.GetCount() - 1].m_oIntegrations.AddInteg(integ);
        break;
    }
    case RX_REPOS_VIEW:
    {
        unsigned short handle = 0;
        msg.Get(handle);
        // The old view is dropped first, so each failure below leaves the reference empty and not
        // pointing at an earlier view.
        m_pReposView = VCM::TObjectInvokeRef<VRM::CMsgTarget>();
        VRM::IConnectionProxyBase* proxy = GetConnection();
        VCM::TObjectInvokeRef<VRM::CConnection> connection =
            proxy ? proxy->GetRawConnection() : VCM::TObjectInvokeRef<VRM::CConnection>();
        if (!connection.IsOk())
            break;
        // Only a repository view is kept: an object the server made as one and whose class is
        // the repository view's.
        VCM::TObjectInvokeRef<VRM::CMsgTarget> view =
            connection->ObjectFromHandle(handle, VRM::OBJECT_REPOS_VIEW);
        // The class is looked up by name at run time. If it is not registered the lookup gives
        // null, and no view is kept.
        const wxClassInfo* viewClass = wxClassInfo::FindClass(L"CReposView");
        if (view.IsOk() && viewClass && view->IsKindOf(viewClass))
            m_pReposView = view;
        break;
    }
    case RX_NOT_MERGE:
        // Overrides the flag set by an earlier integration but keeps the integrations: after
        // messages 1, 3 and 6 the changeset has one integration and is no merge change.
        if (m_aChanges.GetCount() > 0)
            m_aChanges[m_aChanges.GetCount() - 1].m_bIsMergeChange = false;
        break;
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

CChangeItemEnum::CChangeItemEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CChangeItemEnum::GetFirst(TChangeItem& rec, POSITION& pos)
{
    if (!WaitForList([this] { return m_bComplete; }))
        return false;
    pos = m_aItems.GetCount() > 0 ? PositionOf(0) : nullptr;
    return GetNext(rec, pos);
}

// Positions work as in the changeset list: with two items, position 2 yields index 1 and leaves
// null.
bool CChangeItemEnum::GetNext(TChangeItem& rec, POSITION& pos)
{
    const int index = IndexOf(pos);
    if (index < 0 || index >= m_aItems.GetCount())
        return false;
    rec = m_aItems[index];
    pos = index + 1 < m_aItems.GetCount() ? PositionOf(index + 1) : nullptr;
    return true;
}

void CChangeItemEnum::Release()
{
    if (!GetConnection())
        ReleaseProxyless();
}

void CChangeItemEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bComplete = false;
        Empty();
        break;
    case RX_ITEM:
    {
        // A fresh item for each message, so the fields that are not on the wire keep their
        // defaults.
        TChangeItem item;
        msg.Get(item.m_nChangeID);
        msg.Get(item.m_strChangeID);
        msg.Get(item.m_nItemNo);
        msg.Get(item.m_nType);
        msg.Get(item.m_nFolderID);
        msg.Get(item.m_nFileID);
        msg.Get(item.m_oPath);
        msg.Get(item.m_oRenamePath);
        msg.Get(item.m_strMIMEType);
        msg.Get(item.m_nServerBaseRevision);
        // The local revisions start as copies of the server's: base 5 and new 6 arrive once each
        // and fill both pairs.
        item.m_nLocalBaseRevision = item.m_nServerBaseRevision;
        msg.Get(item.m_nServerNewRevision);
        item.m_nLocalNewRevision = item.m_nServerNewRevision;
        msg.Get(item.m_tTime);
        unsigned char reinstate = 0;
        msg.Get(reinstate);
        item.m_bReinstate = reinstate != 0;
        // Older servers do not send this field, so it is not read for them and the flags stay 0.
        if (IsServerAtLeast(2006, 1))
            msg.Get(item.m_nLockFlags);
        m_aItems.Add(item);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    // Unknown codes end here, whereas the changeset list passes them to the base class.
    default:
        break;
    }
}

} // namespace TARNIX::VRO
