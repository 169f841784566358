#pragma once

// Walks of the changesets a workspace database holds, without any server traffic:
// "change"/"citems" for the changesets that came from the server stream, "lchanges"/"lcitems"
// for the ones recorded here (VDBWSChangeTables.h).
//
// Query types (CChangeEnum):
// | type | table, index        | selection                                                   |
// |------|---------------------|-------------------------------------------------------------|
// | 0    | change, RefNo       | RefNo from the first up to the config's LastIntegChangeRef |
// | 1    | change, RefNo       | RefNo from LastIntegChangeRef + 1 on (not yet integrated)  |
// | 2    | change, RefNo       | lower <= RefNo <= upper                                     |
// | 3    | change, ChangeID    | the one changeset with that name (positioned at creation)   |
// | 4    | change, RefNo       | the one changeset with that reference (positioned)          |
// | 5    | lchanges, RefNo     | local changesets of this workspace's client identity        |
// | 6    | lchanges, ID        | the one local changeset with that ID (positioned)           |
// | 7    | lchanges, RefNo     | all local changesets                                        |
//
// No cursor survives between moves: each move opens an iterator and seeks by key from the
// current record, so rows added or deleted in between are seen. A move that finds nothing
// sets the current ID to 0. Every call attaches the workspace for its length; a database that
// can't be attached makes moves false and items empty. Storage errors reach the caller.

#include "vcm/VCMDigest.h"
#include "vcm/VCMRefCounted.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vro/VROChangeEnum.h"
#include "vrw/VRWWorkspace.h"

#include <memory>

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRW
{

class CLockProxy;
class CWorkspacePtr;
class CChangeItemEnum;

class CChangeEnum : public VCM::CRefCounted
{
public:
    enum TQueryType : unsigned int
    {
        QUERY_INTEGRATED = 0,
        QUERY_PENDING = 1,
        QUERY_BETWEEN_REFS = 2,
        QUERY_BY_ID = 3,
        QUERY_BY_REF = 4,
        QUERY_LOCAL = 5,
        QUERY_LOCAL_ONE = 6,
        QUERY_ALL_LOCAL = 7,
    };

    // Types 0, 1, 2, 5, 6 and 7.
    CChangeEnum(VCM::TObjectRef<CWorkspace> workspace, TQueryType type, unsigned int lower,
                unsigned int upper);
    // Type 3, positioned on the changeset of that name.
    CChangeEnum(VCM::TObjectRef<CWorkspace> workspace, const VCM::CString& changeID);
    // Type 4, positioned on the changeset with that reference.
    CChangeEnum(VCM::TObjectRef<CWorkspace> workspace, unsigned int refNo);
    ~CChangeEnum() override;
    CChangeEnum(const CChangeEnum&) = delete;
    CChangeEnum& operator=(const CChangeEnum&) = delete;

    bool GetFirst();
    bool GetNext();
    // Type 0 only.
    bool GetLast();
    bool GetPrevious();
    // Type 1 only: the first changeset with RefNo >= refNo.
    bool Get(const unsigned int& refNo);
    // The current changeset as a value owned by the enumerator, overwritten by the next call.
    VRO::TChange* GetChange();
    bool IsDefault();
    // The items of the current changeset, read in the transaction (may be null).
    VCM::TObjectInvokeRef<CChangeItemEnum> GetItems(VDB::CTransaction* transaction);

    TQueryType GetQueryType() const { return m_eType; }
    // The current changeset; ID 0 when there is none.
    const VDB::TChangeRecord& GetRecord() const { return m_oRecord; }

private:
    bool IsLocal() const;
    // An iterator on the table and index of the query type, without a transaction.
    std::unique_ptr<VDB::CIterator<VDB::TChangeRecord>> GetChangeIter(CWorkspacePtr& attached);
    // From the record found by a seek (found tells), applies the type's selection.
    bool Select(VDB::CIterator<VDB::TChangeRecord>& it, bool found);
    bool Fail();

    VCM::TObjectRef<CWorkspace> m_oWorkspace; // one reference
    VDB::TChangeRecord m_oRecord;             // the current changeset; ID 0 none
    std::unique_ptr<VRO::TChange> m_pValue;   // built by GetChange on first use
    TQueryType m_eType;                       // the selection
    unsigned int m_nLower;                    // first RefNo (1, 2), the ID (6)
    unsigned int m_nUpper;                    // last RefNo (0, 2)
    VCM::CIdentity m_oClientIdentity;         // the database's client identity
};

class CChangeItemEnum : public VCM::CRefCounted
{
public:
    CChangeItemEnum(VCM::TObjectRef<CWorkspace> workspace, const VDB::TChangeRecord& change,
                    bool local, VDB::CTransaction* transaction);
    ~CChangeItemEnum() override;
    CChangeItemEnum(const CChangeItemEnum&) = delete;
    CChangeItemEnum& operator=(const CChangeItemEnum&) = delete;

    bool GetFirst();
    bool GetNext();
    // The current item as a value owned by the enumerator; empty when the database can't be
    // attached. Its m_tTime is the time of its new revision in the local stream, looked up in
    // the revision table; without revisionTime it is left zero and nothing is looked up.
    VRO::TChangeItem* GetItem(bool revisionTime = true);

private:
    VCM::TObjectRef<CWorkspace> m_oWorkspace;                        // one reference
    VCM::TObjectInvokeRef<CLockProxy> m_pLockProxy;                  // lock flags of local items
    std::unique_ptr<VDB::CIterator<VDB::TChangeItemRecord>> m_pIter; // kept for the life
    VDB::TChangeRecord m_oChange;                                    // the changeset walked
    VDB::TChangeItemRecord m_oItem;                                  // the current item
    bool m_bLocal;                              // "lcitems" rather than "citems"
    std::unique_ptr<VRO::TChangeItem> m_pValue; // built by GetItem
};

} // namespace TARNIX::VRW
