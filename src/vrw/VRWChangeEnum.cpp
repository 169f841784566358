/*
 * Reads changesets and their items from a workspace database and hands them out as value objects.
 * CChangeEnum keeps the current record together with the bounds or key fixed at construction; its
 * moves attach the workspace afresh and start from that record and those bounds, and GetChange
 * turns the record into a value. GetItems gives a copy of the record to a CChangeItemEnum, so the
 * changeset walk may move on while the items are read. The item walk keeps one iterator for its
 * life, so its GetFirst has to run before its GetNext.
 */
#include "vrw/VRWChangeEnum.h"

#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <cstring>

namespace TARNIX::VRW
{

using VCM::TObjectRef;

namespace
{

// Changeset properties read here besides those of VDBWSChangeTables.h.
constexpr unsigned short CHANGE_PROP_CONFLICTS = 1;
constexpr unsigned short CHANGE_PROP_OUR_CHANGE = 2;
constexpr unsigned short CHANGE_PROP_INTEGRATIONS_DIRTY = 7;
// Passed to SerialiseFromProperties as the place where the integrations are found in the property
// set, not read as a single value like the ids above.
constexpr unsigned short CHANGE_PROP_INTEGRATIONS = 1000;
// Item properties: the revisions.
constexpr unsigned short ITEM_PROP_BASE_REV = 1;
constexpr unsigned short ITEM_PROP_NEW_REV = 2;
constexpr unsigned short ITEM_PROP_LOCAL_BASE_REV = 3;
constexpr unsigned short ITEM_PROP_LOCAL_NEW_REV = 4;

// Indexes of the changeset tables.
constexpr int INDEX_ID = 0;
constexpr int INDEX_CHANGE_ID = 1;
constexpr int INDEX_REF_NO = 2;

// An attach for the length of one call; Ok is false when the database could not be opened.
class CCallAttach
{
public:
    // Swallows EBaseException alone; whatever else is thrown leaves the constructor. A null
    // workspace gives the same empty attach as a failed opening.
    explicit CCallAttach(CWorkspace* workspace)
    {
        if (!workspace)
            return;
        try
        {
            m_oPtr = CWorkspacePtr(workspace);
        }
        catch (EBaseException&)
        {
            // A database that cannot be opened leaves the attach empty, which Ok reports.
        }
    }
    // To be tested before DB or Ptr is used: DB goes through the pointer without a check of its
    // own.
    bool Ok() const { return m_oPtr.IsAttached() && m_oPtr->GetDB() != nullptr; }
    CWSDatabase* DB() const { return m_oPtr->GetDB(); }
    CWorkspacePtr& Ptr() { return m_oPtr; }

private:
    CWorkspacePtr m_oPtr; // empty when the attach failed
};

// Yields false unless the property supplies a value, so callers need no test for a missing
// property.
bool FlagOf(const VCM::CProperties& props, unsigned short id)
{
    bool value = false;
    props.GetProperty(id, value);
    return value;
}

unsigned int NumberOf(const VCM::CProperties& props, unsigned short id)
{
    unsigned int value = 0;
    props.GetProperty(id, value);
    return value;
}

// Reads the first row of the config table; false when the table is empty, and config then holds
// nothing to use.
bool ReadConfig(CWSDatabase* db, VDB::TReposConfigRecord& config)
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&db->GetConfigTable(), 0, nullptr);
    return it.GetFirst(&config);
}

} // namespace

// The bounds for pending and integrated walks are taken from the config here, once. An integration
// that happens later does not shift them; a new enumerator is needed to see it. If the attach
// fails, the bounds given by the caller stay.
CChangeEnum::CChangeEnum(TObjectRef<CWorkspace> workspace, TQueryType type, unsigned int lower,
                         unsigned int upper)
    : m_oWorkspace(workspace), m_eType(type), m_nLower(lower), m_nUpper(upper)
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return;
    if (const VCM::CIdentity* identity = attach.DB()->GetClientIdentity(nullptr))
        m_oClientIdentity = *identity;
    VDB::TReposConfigRecord config;
    switch (m_eType)
    {
    case QUERY_LOCAL_ONE:
    {
        VDB::CIterator<VDB::TChangeRecord> it(&attach.DB()->GetLocalChangeTable(), INDEX_ID,
                                              nullptr);
        // For this type the lower bound carries the ID of the wanted changeset, not a reference
        // number.
        m_oRecord.ID = m_nLower;
        if (!it.GetEqual(&m_oRecord))
            m_oRecord.ID = 0;
        break;
    }
    case QUERY_PENDING:
        // With LastIntegChangeRef 41 the walk starts at 42. The caller's lower bound is replaced,
        // and it stays as given when there is no config row.
        if (ReadConfig(attach.DB(), config))
            m_nLower = config.LastIntegChangeRef + 1;
        break;
    case QUERY_INTEGRATED:
        // The upper bound is inclusive: with LastIntegChangeRef 41, changeset 41 still belongs to
        // the walk and 42 ends it.
        if (ReadConfig(attach.DB(), config))
            m_nUpper = config.LastIntegChangeRef;
        break;
    default:
        break;
    }
}

CChangeEnum::CChangeEnum(TObjectRef<CWorkspace> workspace, const VCM::CString& changeID)
    : m_oWorkspace(workspace), m_eType(QUERY_BY_ID), m_nLower(0), m_nUpper(0)
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return;
    if (const VCM::CIdentity* identity = attach.DB()->GetClientIdentity(nullptr))
        m_oClientIdentity = *identity;
    VDB::CIterator<VDB::TChangeRecord> it(&attach.DB()->GetChangeTable(), INDEX_CHANGE_ID, nullptr);
    m_oRecord.ChangeID = changeID;
    // The key was written into the record before the seek, so a miss has to clear the ID, which is
    // what marks the record as not positioned.
    if (!it.GetEqual(&m_oRecord))
        m_oRecord.ID = 0;
}

CChangeEnum::CChangeEnum(TObjectRef<CWorkspace> workspace, unsigned int refNo)
    : m_oWorkspace(workspace), m_eType(QUERY_BY_REF), m_nLower(0), m_nUpper(0)
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return;
    if (const VCM::CIdentity* identity = attach.DB()->GetClientIdentity(nullptr))
        m_oClientIdentity = *identity;
    VDB::CIterator<VDB::TChangeRecord> it(&attach.DB()->GetChangeTable(), INDEX_REF_NO, nullptr);
    m_oRecord.RefNo = refNo;
    if (!it.GetEqual(&m_oRecord))
        m_oRecord.ID = 0;
}

CChangeEnum::~CChangeEnum() = default;

// Decides between the local and the server tables, both for the changesets and, through GetItems,
// for their items.
bool CChangeEnum::IsLocal() const
{
    return m_eType == QUERY_LOCAL || m_eType == QUERY_LOCAL_ONE || m_eType == QUERY_ALL_LOCAL;
}

std::unique_ptr<VDB::CIterator<VDB::TChangeRecord>>
CChangeEnum::GetChangeIter(CWorkspacePtr& attached)
{
    CWSDatabase* const db = attached->GetDB();
    VDB::CChangeTable& table = IsLocal() ? db->GetLocalChangeTable() : db->GetChangeTable();
    const int index = m_eType == QUERY_BY_ID       ? INDEX_CHANGE_ID
                      : m_eType == QUERY_LOCAL_ONE ? INDEX_ID
                                                   : INDEX_REF_NO;
    return std::make_unique<VDB::CIterator<VDB::TChangeRecord>>(&table, index, nullptr);
}

// Ends a move without a result. Just the ID is cleared; RefNo and the other fields keep what the
// last seek left in them.
bool CChangeEnum::Fail()
{
    m_oRecord.ID = 0;
    return false;
}

// Skips rows of other clients first, then applies the upper bound. The rows come in RefNo order,
// so the first one above the bound ends the walk: with an upper bound of 20 and rows 18, 23 and
// 25, the walk stops at 23 without reading 25.
bool CChangeEnum::Select(VDB::CIterator<VDB::TChangeRecord>& it, bool found)
{
    if (m_eType == QUERY_LOCAL)
        while (found && m_oRecord.GetClientIdentity() != m_oClientIdentity)
            found = it.GetNext(&m_oRecord);
    if (!found)
        return Fail();
    if ((m_eType == QUERY_INTEGRATED || m_eType == QUERY_BETWEEN_REFS) &&
        m_oRecord.RefNo > m_nUpper)
        return Fail();
    return true;
}

bool CChangeEnum::GetFirst()
{
    // These types were positioned by their constructor. Returning false without Fail keeps that
    // record, so GetChange and GetItems still work after the call.
    if (m_eType == QUERY_BY_ID || m_eType == QUERY_BY_REF || m_eType == QUERY_LOCAL_ONE)
        return false;
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return Fail();
    auto it = GetChangeIter(attach.Ptr());
    bool found = false;
    if (m_eType == QUERY_PENDING || m_eType == QUERY_BETWEEN_REFS)
    {
        // The bound need not exist as a row: with a lower bound of 10 and rows 7, 12 and 15, the
        // seek lands on 12.
        m_oRecord.RefNo = m_nLower;
        found = it->GetGTE(&m_oRecord);
    }
    else
        found = it->GetFirst(&m_oRecord);
    return Select(*it, found);
}

bool CChangeEnum::GetNext()
{
    if (m_eType == QUERY_BY_ID || m_eType == QUERY_BY_REF || m_eType == QUERY_LOCAL_ONE)
        return false;
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return Fail();
    auto it = GetChangeIter(attach.Ptr());
    // The last reference has no successor: the seek below would wrap round to the first.
    if (m_oRecord.RefNo == 0xFFFFFFFFu)
        return Fail();
    // The iterator is new, so the place is found again from the number alone: after 12 the seek
    // asks for 13 or higher and may land on 15. The old number is kept because the seek overwrites
    // the record.
    const unsigned int previous = m_oRecord.RefNo;
    m_oRecord.RefNo = previous + 1;
    if (!it->GetGTE(&m_oRecord))
        return Fail();
    // A damaged row whose number is stored as no number sorts after every number and reads
    // back as none higher: the seek would find it again for ever, so the walk ends there.
    if (m_oRecord.RefNo <= previous)
        return Fail();
    return Select(*it, true);
}

bool CChangeEnum::GetLast()
{
    // Walking backwards is defined for the integrated changesets alone; other types lose their
    // current record here.
    if (m_eType != QUERY_INTEGRATED)
        return Fail();
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return Fail();
    auto it = GetChangeIter(attach.Ptr());
    bool found = it->GetLast(&m_oRecord);
    // The table also holds changesets not yet integrated, and they sort last. With an upper bound
    // of 41 and rows 38, 41, 45 and 47, the loop steps over 47 and 45 and stops at 41.
    while (found && m_oRecord.RefNo > m_nUpper)
        found = it->GetPrevious(&m_oRecord);
    return found ? true : Fail();
}

bool CChangeEnum::GetPrevious()
{
    // Zero has no predecessor: subtracting one would wrap to the highest number, and the seek
    // would then jump to the end of the table.
    if (m_eType != QUERY_INTEGRATED || m_oRecord.RefNo == 0)
        return Fail();
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return Fail();
    auto it = GetChangeIter(attach.Ptr());
    m_oRecord.RefNo = m_oRecord.RefNo - 1;
    // No test against the upper bound is made, since a step down from a record within the bound
    // stays within it.
    return it->GetLTE(&m_oRecord) ? true : Fail();
}

bool CChangeEnum::Get(const unsigned int& refNo)
{
    // A number below the lower bound is refused rather than raised to it, so an integrated
    // changeset can't be reached this way.
    if (m_eType != QUERY_PENDING || refNo < m_nLower)
        return Fail();
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return Fail();
    auto it = GetChangeIter(attach.Ptr());
    m_oRecord.RefNo = refNo;
    return it->GetGTE(&m_oRecord) ? true : Fail();
}

// The value object is made once and refilled on each call, so a returned pointer shows the newest
// changeset and dies with the enumerator. The current ID is not tested here: after a failed move
// the value has ID 0 beside leftover fields.
VRO::TChange* CChangeEnum::GetChange()
{
    if (!m_pValue)
        m_pValue = std::make_unique<VRO::TChange>();
    VRO::TChange& value = *m_pValue;
    const VCM::CProperties& props = m_oRecord.Props;
    value.m_nChangeID = m_oRecord.ID;
    value.m_strChangeID = m_oRecord.ChangeID;
    value.m_nClientID = 0;
    value.m_nRefNo = m_oRecord.RefNo;
    value.m_nServerRefNo = m_oRecord.ParentRefNo;
    value.m_nStreamID = WS_STREAM_LOCAL;
    if (m_oWorkspace.IsOk())
        value.m_nMappingID = m_oWorkspace.GetObject()->GetID();
    value.m_tTime = m_oRecord.Timestamp;
    value.m_strDescription = m_oRecord.Description;
    value.m_strClientName = m_oRecord.Client;
    value.m_nItemCount = m_oRecord.GetItemCount();
    value.m_bDirtyIntegrations = FlagOf(props, CHANGE_PROP_INTEGRATIONS_DIRTY);
    value.m_bPending = m_eType == QUERY_PENDING;
    value.m_bHasConflicts = FlagOf(props, CHANGE_PROP_CONFLICTS);
    // The two local walks compare the recorded client identity with the one read at construction;
    // for the other types the answer is the flag stored with the changeset.
    value.m_bIsOurChange = m_eType == QUERY_LOCAL || m_eType == QUERY_ALL_LOCAL
                               ? m_oRecord.GetClientIdentity() == m_oClientIdentity
                               : FlagOf(props, CHANGE_PROP_OUR_CHANGE);
    value.m_bLocalFlag = m_oRecord.IsMergeChange();
    value.m_nIntegState = 2;
    value.m_oIntegrations.SerialiseFromProperties(props, CHANGE_PROP_INTEGRATIONS);
    value.m_bIsDefault = IsDefault();
    return m_pValue.get();
}

// Attaches the workspace again and reads the default name each time, so a default changed during
// the walk is noticed. False when the attach fails.
bool CChangeEnum::IsDefault()
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return false;
    return m_oRecord.ChangeID == attach.DB()->GetClientDefaultChangeID(nullptr);
}

VCM::TObjectInvokeRef<CChangeItemEnum> CChangeEnum::GetItems(VDB::CTransaction* transaction)
{
    return VCM::TObjectInvokeRef<CChangeItemEnum>(
        new CChangeItemEnum(m_oWorkspace, m_oRecord, IsLocal(), transaction));
}

// The iterator is opened under an attach that ends with this constructor, yet it is used in later
// calls; each of those attaches again before touching it. When the attach fails the iterator stays
// null, which makes both moves return false.
CChangeItemEnum::CChangeItemEnum(TObjectRef<CWorkspace> workspace, const VDB::TChangeRecord& change,
                                 bool local, VDB::CTransaction* transaction)
    : m_oWorkspace(workspace), m_oChange(change), m_bLocal(local)
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
        return;
    m_pLockProxy = m_oWorkspace.GetObject()->GetLockProxy(nullptr);
    CWSDatabase* const db = attach.DB();
    m_pIter = std::make_unique<VDB::CIterator<VDB::TChangeItemRecord>>(
        local ? &db->GetLocalChangeItemTable() : &db->GetChangeItemTable(), 0, transaction);
}

CChangeItemEnum::~CChangeItemEnum()
{
    m_pValue.reset();
    // The iterator belongs to the database: closed while the workspace still holds it.
    m_pIter.reset();
    m_pLockProxy = VCM::TObjectInvokeRef<CLockProxy>();
}

bool CChangeItemEnum::GetFirst()
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok() || !m_pIter)
        return false;
    m_oItem.ChangeID = m_oChange.ID;
    m_oItem.Item = 0;
    // The seek may run into the next changeset: if changeset 5 has no items, it can land on item 1
    // of changeset 6. Comparing the ID turns that into an empty walk.
    return m_pIter->GetGTE(&m_oItem) && m_oItem.ChangeID == m_oChange.ID;
}

bool CChangeItemEnum::GetNext()
{
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok() || !m_pIter)
        return false;
    // Moves the kept iterator on from its own position, unlike the changeset walk, which seeks by
    // key.
    return m_pIter->GetNext(&m_oItem) && m_oItem.ChangeID == m_oChange.ID;
}

VRO::TChangeItem* CChangeItemEnum::GetItem(bool revisionTime)
{
    if (!m_pValue)
        m_pValue = std::make_unique<VRO::TChangeItem>();
    VRO::TChangeItem& value = *m_pValue;
    CCallAttach attach(m_oWorkspace.GetObject());
    if (!attach.Ok())
    {
        // The object is reused, so it is emptied here; otherwise the caller would get the previous
        // item again.
        value = VRO::TChangeItem();
        return m_pValue.get();
    }
    const VCM::CProperties& props = m_oItem.Props;
    VCM::CTimestamp time;
    if (revisionTime && (m_oItem.Type == 0 || m_oItem.Type == 1))
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&attach.DB()->GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord revision;
        // The revision row is found by file, stream and revision number together. When there is no
        // such row the time stays at its initial value.
        revision.ID = m_oItem.FileID;
        revision.StreamID = WS_STREAM_LOCAL;
        revision.Revision = NumberOf(props, ITEM_PROP_NEW_REV);
        if (revisions.GetEqual(&revision))
            time = revision.Timestamp;
    }
    value.m_nChangeID = m_oItem.ChangeID;
    value.m_strChangeID = m_oChange.ChangeID;
    value.m_nItemNo = m_oItem.Item;
    value.m_nType = m_oItem.Type;
    value.m_nFolderID = m_oItem.FolderID;
    value.m_nFileID = m_oItem.FileID;
    value.m_oPath = m_oItem.Path;
    value.m_oRenamePath = m_oItem.RenamePath;
    // Cleared before the read because the object may still hold the count of the item before.
    value.m_nRefused = 0;
    props.GetProperty(VDB::CHANGE_ITEM_PROP_REFUSED, value.m_nRefused);
    value.m_nServerBaseRevision = NumberOf(props, ITEM_PROP_BASE_REV);
    value.m_nServerNewRevision = NumberOf(props, ITEM_PROP_NEW_REV);
    value.m_nLocalBaseRevision = NumberOf(props, ITEM_PROP_LOCAL_BASE_REV);
    value.m_nLocalNewRevision = NumberOf(props, ITEM_PROP_LOCAL_NEW_REV);
    value.m_tTime = time;
    value.m_strMIMEType = m_oItem.MIMEType;
    value.m_bReinstate = m_oItem.Reinstate();
    value.m_bMerge = m_oChange.IsMergeChange();
    value.m_nLockFlags = 0;
    // Asked for with the changeset's own client identity, not that of the current workspace.
    // Server items and folder items keep the flags at zero.
    if (m_bLocal && m_oItem.IsFileItemType() && m_pLockProxy.IsOk())
        m_pLockProxy->IsFileBeingChanged(m_oItem.FileID, m_oChange.GetClientIdentity(),
                                         &value.m_nLockFlags, nullptr, nullptr);
    return m_pValue.get();
}

} // namespace TARNIX::VRW
