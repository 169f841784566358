/*
 * Keeps a local table of issues for one connection and repository, mirrors its rows in memory, and
 * brings both in line with an issue list from the server. Reading fills the rows and an index by
 * issue ID. Adding, updating and deleting work only between beginning and finalising or cancelling
 * a change, and share one transaction and iterator. The sync drives that whole sequence, taking
 * display, state and owner texts from a lookup interface and remembering them. Issue type names
 * have a smaller table of their own, where each change is a transaction by itself.
 */
#include "vro/VROUserIssueEnum.h"

#include "vcm/VCMUtf8.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIssueTypes.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROUserEnum.h"

#include <cstring>
#include <cwchar>
#include <unordered_map>
#include <utility>
#include <vector>

namespace TARNIX::VRO
{

namespace
{

constexpr unsigned int kLockWaitMilliseconds = 60000;

// The display field of an issue type, found once per type and kept in `known`; null when the
// type or its field is unknown.
TIssueField* DisplayFieldOf(std::unordered_map<unsigned int, TIssueField>& known,
                            IUserIssueTexts* texts, unsigned int typeID)
{
    auto at = known.find(typeID);
    if (at == known.end())
    {
        TIssueField found;
        // A failed lookup is not remembered, so the type is asked for again next time.
        if (!texts || !texts->FindDisplayField(typeID, found))
            return nullptr;
        at = known.emplace(typeID, std::move(found)).first;
    }
    // The address stays good while further types are added, because an unordered_map does not move
    // its elements when it grows.
    return &at->second;
}

// Whether n bytes of strict UTF-8 (no NUL) are the same text as `text` once each is cut within
// maxBytes at a character (VDB::SameWithinUtf8Bytes of the text they decode to), read where
// they lie: no text of their own is made.
bool SameUtf8WithinBytes(const unsigned char* bytes, size_t n, const VCM::CString& text,
                         size_t maxBytes)
{
    // The number of characters of the text that fit in maxBytes. With 255 bytes and 100 characters
    // of three bytes each, that is 85, and the loop below also stops after 85, at byte 255.
    const size_t keep = VDB::Utf8BytesKeptLength(text, maxBytes);
    const wchar_t* chars = text.wc_str();
    size_t used = 0; // bytes of the characters compared
    size_t at = 0;   // characters compared
    while (used < n)
    {
        uint32_t c = 0;
        const size_t length = VCM::Utf8DecodeChar(bytes + used, n - used, c);
        if (length == 0 || used + length > maxBytes)
            break; // strict bytes never stop at the first; the cut stops at the second
        // The length is tested first, so nothing past the kept part is read. The comparison takes
        // one wchar_t as one whole code point, as on Linux.
        if (at == keep || static_cast<uint32_t>(chars[at]) != c)
            return false;
        used += length;
        ++at;
    }
    // The bytes may end while the text still has characters to offer; the two are equal only when
    // both ran out together.
    return at == keep;
}

// Rule 1: every text column holds 255 bytes.
VCM::CString Stored(const VCM::CString& text)
{
    return VDB::CutToUtf8Bytes(text, 255);
}

// The row of a record just read; its texts are moved out, since the next read writes them
// all again.
void TakeRecord(VDB::TUserIssueRecord& rec, TUserIssue& issue)
{
    // The connection and repository are not taken over, as they are the same for every row of one
    // enumerator.
    issue.TypeID = rec.TypeID;
    issue.IssueID = rec.IssueID;
    issue.IssueRef = std::move(rec.IssueRef);
    issue.Description = std::move(rec.Description);
    issue.StateID = rec.StateID;
    issue.State = std::move(rec.State);
    issue.OwnerID = rec.OwnerID;
    issue.Owner = std::move(rec.Owner);
    issue.Image = static_cast<VDB::TIssueImage>(rec.Image);
    issue.ActiveMappingID = rec.ActiveMappingID;
}

} // namespace

CUserIssueEnum::CUserIssueEnum(VRM::IConnectionProxyBase* proxy, unsigned int reposID,
                               VRM::CConnectDB* db, IUserIssueTexts* texts)
    : m_pProxy(proxy), m_nReposID(reposID), m_pDB(db), m_pTexts(texts)
{
}

CUserIssueEnum::~CUserIssueEnum()
{
    // A change still open here is aborted, so rows written without FinaliseChanges do not stay in
    // the table.
    if (m_pTxn)
        CancelChanges();
    EndChange();
}

unsigned int CUserIssueEnum::ConnectionID() const
{
    return m_pProxy ? m_pProxy->GetConnectionID() : 0;
}

void CUserIssueEnum::Report(EBaseException& e, unsigned int id)
{
    if (m_pProxy)
        m_pProxy->ReportException(e, id);
}

bool CUserIssueEnum::Read(int index, unsigned int mappingID)
{
    // The index holds positions inside the list, so both are emptied together. When the read fails
    // later on, the rows taken up to then remain.
    m_lIssues.RemoveAll();
    m_mRowsOfID.clear();
    m_pPos = nullptr;
    try
    {
        // Declared before the iterator and therefore destroyed after it, which keeps the database
        // attached for as long as the iterator lives.
        VRM::CConnectDBAutoAttach attach(m_pDB);
        VDB::CIterator<VDB::TUserIssueRecord> it(&m_pDB->m_oUserIssueTable, index, nullptr);
        VDB::TUserIssueRecord rec;
        rec.ConnectionID = ConnectionID();
        rec.ReposID = m_nReposID;
        rec.ActiveMappingID = mappingID;
        for (bool found = it.GetGTE(&rec); found; found = it.GetNext(&rec))
        {
            // Rows come in key order, so the first one outside the wanted range ends the read. The
            // mapping bounds the range on index 1 only; on index 0 rows of every mapping are
            // wanted and the argument is ignored.
            if (rec.ConnectionID != ConnectionID() || rec.ReposID != m_nReposID ||
                (index == 1 && rec.ActiveMappingID != mappingID))
                break;
            TARNIX::__POSITION* row = m_lIssues.AddTail(TUserIssue());
            TakeRecord(rec, m_lIssues.GetAt(row));
            // Must follow TakeRecord: the index entry is made from the row's issue ID, which is
            // still 0 in the row just appended.
            Listed(row);
        }
        return true;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueReadFailed);
        return false;
    }
}

bool CUserIssueEnum::Initialise()
{
    return Read(0, 0);
}

bool CUserIssueEnum::InitialiseForMapping(unsigned int mappingID)
{
    return Read(1, mappingID);
}

bool CUserIssueEnum::GetFirst(TUserIssue& issue)
{
    // One cursor serves the copying walk, the pointer walk and GetByID, so starting any of them
    // ends the progress of another.
    m_pPos = m_lIssues.GetHeadPosition();
    return GetNext(issue);
}

bool CUserIssueEnum::GetNext(TUserIssue& issue)
{
    if (!m_pPos)
        return false;
    issue = m_lIssues.GetNext(m_pPos);
    return true;
}

const TUserIssue* CUserIssueEnum::GetFirstRow()
{
    m_pPos = m_lIssues.GetHeadPosition();
    return GetNextRow();
}

const TUserIssue* CUserIssueEnum::GetNextRow()
{
    // The pointer leads into the list itself: UpdateIssue can change what it shows, and deleting
    // the row or reading the table anew ends its life.
    return m_pPos ? &m_lIssues.GetNext(m_pPos) : nullptr;
}

bool CUserIssueEnum::GetByID(unsigned int issueID, TUserIssue& issue)
{
    // Uses the caller's record as the walk's buffer, so after a false result it holds the last
    // row, if there was one. The cursor is left behind the row found.
    for (bool more = GetFirst(issue); more; more = GetNext(issue))
        if (issue.IssueID == issueID)
            return true;
    return false;
}

void CUserIssueEnum::EndChange()
{
    // The iterator works within the transaction, and both need the attached database, so they are
    // released in the reverse order of their making.
    m_pIt.reset();
    m_pTxn.reset();
    m_pAttach.reset();
}

bool CUserIssueEnum::BeginChanges()
{
    // A change left open is rolled back before a new one starts. Even when that fails
    // CancelChanges releases everything, so another call can begin afresh.
    if (m_pTxn && !CancelChanges())
        return false;
    try
    {
        // Rule 2: attached before the transaction opens, detached after it ends.
        m_pAttach = std::make_unique<VRM::CConnectDBAutoAttach>(m_pDB);
        m_pTxn = std::make_unique<VDB::CTransaction>(m_pDB->GetDatabase(), kLockWaitMilliseconds);
        m_pIt = std::make_unique<VDB::CIterator<VDB::TUserIssueRecord>>(&m_pDB->m_oUserIssueTable,
                                                                        0, m_pTxn.get());
        return true;
    }
    catch (EBaseException& e)
    {
        // The exception may come after any of the three steps; this drops whichever objects were
        // already made.
        EndChange();
        Report(e, kMsgUserIssueBeginFailed);
        return false;
    }
}

bool CUserIssueEnum::FinaliseChanges()
{
    if (!m_pTxn)
        return false;
    try
    {
        // The iterator is closed before its transaction ends, here as well as in CancelChanges.
        m_pIt->Close();
        m_pTxn->Commit();
        EndChange();
        return true;
    }
    catch (EBaseException& e)
    {
        // The change stays open after a failed commit. CancelChanges, the next BeginChanges or the
        // destructor then aborts it.
        Report(e, kMsgUserIssueCommitFailed);
        return false;
    }
}

bool CUserIssueEnum::CancelChanges()
{
    if (!m_pTxn)
        return false;
    bool ok = true;
    try
    {
        m_pIt->Close();
        m_pTxn->Abort();
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueCancelFailed);
        ok = false;
    }
    // Reached after a failed abort too, so the object never stays in the middle of a change. Only
    // the table is rolled back: the rows in memory keep their changes until the next read.
    EndChange();
    return ok;
}

void CUserIssueEnum::ToRecord(const TUserIssue& issue, VDB::TUserIssueRecord& rec) const
{
    // Every column is written, the key included, so nothing of an earlier read remains in a reused
    // record.
    rec.ConnectionID = ConnectionID();
    rec.ReposID = m_nReposID;
    rec.TypeID = issue.TypeID;
    rec.IssueID = issue.IssueID;
    rec.IssueRef = Stored(issue.IssueRef);
    rec.Description = Stored(issue.Description);
    rec.StateID = issue.StateID;
    rec.State = Stored(issue.State);
    rec.OwnerID = issue.OwnerID;
    rec.Owner = Stored(issue.Owner);
    rec.Image = static_cast<unsigned char>(issue.Image);
    rec.ActiveMappingID = issue.ActiveMappingID;
}

bool CUserIssueEnum::AddIssue(const TUserIssue& issue)
{
    // The iterator exists only during a change, which makes this the test for a missing
    // BeginChanges.
    if (!m_pIt)
        return false;
    try
    {
        VDB::TUserIssueRecord rec;
        ToRecord(issue, rec);
        m_pIt->Add(&rec);
        // Done after the table accepted the row, so an exception leaves the list as it was. The
        // list keeps the full texts, while the table has them cut to 255 bytes.
        Listed(m_lIssues.AddTail(issue));
        return true;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueAddFailed);
        return false;
    }
}

bool CUserIssueEnum::UpdateIssue(const TUserIssue& issue)
{
    if (!m_pIt)
        return false;
    TARNIX::__POSITION* found = FirstRowOf(issue.IssueID);
    if (!found)
        return false;
    try
    {
        VDB::TUserIssueRecord rec;
        rec.ConnectionID = ConnectionID();
        rec.ReposID = m_nReposID;
        rec.TypeID = issue.TypeID;
        rec.IssueID = issue.IssueID;
        // Tried under the issue's present type first, which is the usual case and allows the row
        // to be updated in place.
        bool exists = m_pIt->GetEqual(&rec, true);
        if (exists)
        {
            ToRecord(issue, rec);
            m_pIt->Update(&rec);
        }
        else if (const unsigned int storedType = m_lIssues.GetAt(found).TypeID;
                 storedType != issue.TypeID)
        {
            // The issue changed its type: its row is keyed by the old one. Moved under the
            // new key, or every later sync would fail on it again.
            rec.TypeID = storedType;
            // For a row stored as type 3, issue 40, whose issue is now type 5, the search for 5/40
            // missed and this one finds 3/40. That row is deleted and added again as 5/40.
            exists = m_pIt->GetEqual(&rec, true);
            if (exists)
            {
                m_pIt->Delete(&rec);
                ToRecord(issue, rec);
                m_pIt->Add(&rec);
            }
        }
        // The listed row is replaced even when the table had none, and the false result then tells
        // of the difference. The issue ID is the same as before, so the index needs no change.
        m_lIssues.GetAt(found) = issue;
        return exists;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueUpdateFailed);
        return false;
    }
}

bool CUserIssueEnum::DeleteIssue(unsigned int issueID)
{
    if (!m_pIt)
        return false;
    TARNIX::__POSITION* found = FirstRowOf(issueID);
    if (!found)
        return false;
    try
    {
        VDB::TUserIssueRecord rec;
        rec.ConnectionID = ConnectionID();
        rec.ReposID = m_nReposID;
        // The caller knows only the issue ID, but the key also needs the type, which the listed
        // row supplies.
        rec.TypeID = m_lIssues.GetAt(found).TypeID;
        rec.IssueID = issueID;
        const bool exists = m_pIt->GetEqual(&rec, true);
        if (exists)
            m_pIt->Delete(&rec);
        // The row leaves the list whether or not the table still had it; only an exception keeps
        // it listed.
        Unlisted(found);
        return exists;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueDeleteFailed);
        return false;
    }
}

void CUserIssueEnum::Listed(TARNIX::__POSITION* row)
{
    // An existing entry is left as it is, so the first row stays first, and the count then rises
    // in both cases. Rows are only ever appended, so the first one listed is also the first in
    // list order.
    auto at = m_mRowsOfID.try_emplace(m_lIssues.GetAt(row).IssueID, TRowsOfID{row, 0}).first;
    ++at->second.m_nRows;
}

TARNIX::__POSITION* CUserIssueEnum::FirstRowOf(unsigned int issueID) const
{
    const auto found = m_mRowsOfID.find(issueID);
    return found == m_mRowsOfID.end() ? nullptr : found->second.m_pFirst;
}

void CUserIssueEnum::Unlisted(TARNIX::__POSITION* row)
{
    const unsigned int issueID = m_lIssues.GetAt(row).IssueID;
    auto entry = m_mRowsOfID.find(issueID);
    // The successor and the ID are taken before RemoveAt, as the row cannot be read afterwards.
    TARNIX::__POSITION* next = row;
    m_lIssues.GetNext(next);
    m_lIssues.RemoveAt(row);
    if (entry == m_mRowsOfID.end())
        return;
    if (--entry->second.m_nRows == 0)
    {
        m_mRowsOfID.erase(entry);
        return;
    }
    if (entry->second.m_pFirst != row)
        return;
    // Another row has the ID (the key also holds the type): the first of them after this one.
    while (next && m_lIssues.GetAt(next).IssueID != issueID)
        m_lIssues.GetNext(next);
    // The count was still above 0 after the removal, so another row of this ID remains and becomes
    // the first.
    entry->second.m_pFirst = next;
}

void CUserIssueEnum::Warn(unsigned int id, const VCM::CString& reference)
{
    if (m_pProxy)
        m_pProxy->ReportMessage(id, VCM::CSmartString(reference));
}

bool CUserIssueEnum::SyncWithIssues(CIssueEnum& issues)
{
    if (!BeginChanges())
        return false;
    // Read after the transaction was opened, so a failure here has to end the change again.
    if (!Initialise())
    {
        CancelChanges();
        return false;
    }
    // The rows as they stand, each found by its issue ID in constant time: a list of 20,000
    // issues looked every issue up by a walk over the rows. Rows of one ID (the table's key
    // also holds the type) are matched in table order, the first one first. The rows are
    // named where the list holds them: a row stays where it is until it is deleted, an update
    // writes the first row of its ID after that row was compared, and a deletion takes the
    // first row of its ID, never one of those not yet passed.
    std::vector<const TUserIssue*> rows;
    rows.reserve(static_cast<size_t>(m_lIssues.GetCount()));
    for (TARNIX::__POSITION* pos = m_lIssues.GetHeadPosition(); pos;)
        rows.push_back(&m_lIssues.GetNext(pos));
    constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<size_t> nextOfID(rows.size(), kNone); // the next row of the same ID
    std::vector<bool> matched(rows.size(), false);
    std::unordered_map<unsigned int, size_t> firstOfID; // the first row not yet matched
    firstOfID.reserve(rows.size());
    // Going backwards puts earlier rows at the head of their chain. With IDs 7, 9, 7 the entry for
    // 7 is first 2, then 0, and row 0 points on to row 2.
    for (size_t i = rows.size(); i-- > 0;)
    {
        auto [at, added] = firstOfID.emplace(rows[i]->IssueID, i);
        if (!added)
        {
            nextOfID[i] = at->second;
            at->second = i;
        }
    }
    bool ok = true;
    // Each issue read where the list keeps it: none is copied to be compared.
    const VCM::CArray<TIssue>* listed = issues.GetIssues();
    // A missing list counts as empty; whether the rows are then deleted depends on IsComplete
    // below.
    const int count = listed ? listed->GetCount() : 0;
    for (int n = 0; n < count; ++n)
    {
        const TIssue& issue = (*listed)[n];
        auto first = firstOfID.find(issue.ID);
        TUserIssue row;
        if (first == firstOfID.end())
        {
            // An issue that cannot be resolved or stored is warned of and spoils the result, but
            // the remaining issues are still handled.
            if (!CreateUserIssue(row, issue))
            {
                Warn(kMsgUserIssueSyncNewUnknown, issue.Reference);
                ok = false;
            }
            else if (!AddIssue(row))
            {
                Warn(kMsgUserIssueSyncAddFailed, row.IssueRef);
                ok = false;
            }
            continue;
        }
        const size_t found = first->second;
        // The matched row is taken off its chain, so a second issue of the same ID meets the next
        // row, or is added as new when there is none.
        if (nextOfID[found] == kNone)
            firstOfID.erase(first);
        else
            first->second = nextOfID[found];
        // Marked before the update is tried: a row whose update fails still belongs to a listed
        // issue and must not be deleted below.
        matched[found] = true;
        const TUserIssue& stored = *rows[found];
        // True here means that the row still agrees with the issue, so there is nothing to write.
        if (HasUserIssueChanged(stored, issue))
            continue;
        if (!CreateUserIssue(row, issue))
        {
            Warn(kMsgUserIssueSyncChangedUnknown, stored.IssueRef);
            ok = false;
            continue;
        }
        // The issue changed, not where the user made it active.
        row.ActiveMappingID = stored.ActiveMappingID;
        if (!UpdateIssue(row))
        {
            Warn(kMsgUserIssueSyncUpdateFailed, row.IssueRef);
            ok = false;
        }
    }
    if (!issues.IsComplete())
        ok = false; // rule 4: what did not arrive is not gone
    else
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (matched[i])
                continue;
            // Read before the deletion, which may free this very row.
            const unsigned int goneID = rows[i]->IssueID;
            const VCM::CString goneRef = rows[i]->IssueRef;
            if (!DeleteIssue(goneID))
            {
                Warn(kMsgUserIssueSyncDeleteFailed, goneRef);
                ok = false;
            }
        }
    // FinaliseChanges stands first so that it runs whatever ok says: the changes that worked are
    // committed even when others failed.
    return FinaliseChanges() && ok;
}

// Texts.

bool CUserIssueEnum::GetDisplayValue(const TIssue& issue, VCM::CString& out)
{
    TIssueField* known = DisplayFieldOf(m_mDisplayFields, m_pTexts, issue.TypeID);
    if (!known)
        return false;
    TIssueField& field = *known; // its enumeration cursor moves below
    // An issue that has no value for the field still counts as a success; only an unknown display
    // field gives false.
    if (!issue.GetFieldValue(field.ID, out, true))
        return true;
    if (field.ValueType == VDB::kIssueValueCustom)
    {
        // The text holds the position of the chosen value.
        const long n = std::wcstol(out.wc_str(), nullptr, 10);
        VCM::CString value;
        // Positions count from 0: the text "2" takes the first value and steps on twice, giving
        // the third. A text that is no number reads as 0 and gives the first value.
        bool more = field.GetFirstEnumValue(value);
        for (long i = 0; more && i < n; ++i)
            more = field.GetNextEnumValue(value);
        // A position past the last value, or an empty value, leaves the stored text itself in out.
        if (more && !value.empty())
            out = value;
    }
    return true;
}

bool CUserIssueEnum::CacheState(unsigned int stateID)
{
    VCM::CString name;
    if (m_mStateNames.Lookup(stateID, name))
        return true;
    TIssueState state;
    if (!m_pTexts || !m_pTexts->FindState(stateID, state))
        return false;
    // Name and image are always stored together, so a name found above vouches for the image as
    // well. A state that was not found is not remembered.
    m_mStateNames.SetAt(stateID, state.Name);
    m_mStateImages.SetAt(stateID, state.Image);
    return true;
}

bool CUserIssueEnum::GetStateName(const TIssue& issue, VCM::CString& out)
{
    return CacheState(issue.StateID) && m_mStateNames.Lookup(issue.StateID, out);
}

bool CUserIssueEnum::GetStateImage(const TIssue& issue, VDB::TIssueImage& out)
{
    unsigned int image = 0;
    if (!CacheState(issue.StateID) || !m_mStateImages.Lookup(issue.StateID, image))
        return false;
    out = static_cast<VDB::TIssueImage>(image);
    return true;
}

bool CUserIssueEnum::GetOwnerName(const TIssue& issue, VCM::CString& out)
{
    if (m_mOwners.Lookup(issue.OwnerID, out))
        return true;
    // An owner that cannot be found is not cached and will be looked up again for the next issue.
    if (!m_pTexts || !m_pTexts->FindOwnerName(issue.OwnerID, out))
        return false;
    m_mOwners.SetAt(issue.OwnerID, out);
    return true;
}

bool CUserIssueEnum::CreateUserIssue(TUserIssue& out, const TIssue& issue)
{
    out = TUserIssue();
    out.TypeID = issue.TypeID;
    out.IssueID = issue.ID;
    out.IssueRef = issue.Reference;
    // An unknown display field is no failure: the row gets this fixed text instead. An unknown
    // state or owner does make the method return false, with the row filled only in part.
    if (!GetDisplayValue(issue, out.Description))
        out.Description = VCM::CString(L"[Display Field not set for Issue Type]");
    out.StateID = issue.StateID;
    out.OwnerID = issue.OwnerID;
    // The active mapping is left at 0, since the issue does not carry it; SyncWithIssues puts the
    // stored one back before updating.
    return GetStateName(issue, out.State) && GetStateImage(issue, out.Image) &&
           GetOwnerName(issue, out.Owner);
}

// Returns true when the row agrees with the issue in type, state, owner and display text, and
// false when one of them differs or the display field is unknown. SyncWithIssues relies on this
// sense and skips the update on true.
bool CUserIssueEnum::HasUserIssueChanged(const TUserIssue& row, const TIssue& issue)
{
    if (row.TypeID != issue.TypeID || row.StateID != issue.StateID || row.OwnerID != issue.OwnerID)
        return false;
    const TIssueField* field = DisplayFieldOf(m_mDisplayFields, m_pTexts, issue.TypeID);
    if (!field)
        return false;
    // A plain text is compared where the issue keeps it when it is strict UTF-8 with no token
    // to expand: it reads as that very text (TIssue::GetFieldValue), and a sync compares every
    // listed issue. A chosen value, a token or other bytes take the display text's own path.
    if (field->ValueType != VDB::kIssueValueCustom)
    {
        void* data = nullptr;
        size_t n = 0;
        // Values are filed under the low 16 bits of the field ID, so a field 0x30012 is looked up
        // as 0x0012. A value that is absent counts as zero bytes.
        if (!issue.FieldValues.FindPropertyRef(static_cast<unsigned short>(field->ID & 0xFFFF),
                                               data, n))
            n = 0;
        const auto* bytes = static_cast<const unsigned char*>(data);
        // The text ends at its first NUL. The search is skipped for zero bytes, when the pointer
        // may be null.
        if (const void* end = n ? std::memchr(bytes, 0, n) : nullptr)
            n = static_cast<size_t>(static_cast<const unsigned char*>(end) - bytes);
        if (n == 0 || (!std::memchr(bytes, '%', n) && VCM::IsStrictUtf8(bytes, n)))
            return SameUtf8WithinBytes(bytes, n, row.Description, 255);
    }
    VCM::CString value;
    // Both sides are cut at 255 bytes because the stored description was. Compared in full, a text
    // of 300 bytes would differ from its own row on every sync.
    return GetDisplayValue(issue, value) && VDB::SameWithinUtf8Bytes(value, row.Description, 255);
}

// Texts of the connection.

namespace
{

VCM::TObjectInvokeRef<VRM::CConnection> Online(VRM::IConnectionProxyBase* proxy)
{
    // Without a proxy the reference is empty, which callers find out through IsOk just as they do
    // for a connection that is not online.
    return proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
}

} // namespace

bool CConnectionIssueTexts::FindDisplayField(unsigned int typeID, TIssueField& field)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection = Online(m_pProxy);
    if (!connection.IsOk())
        return false;
    VCM::TObjectInvokeRef<CIssueTypeEnum> types =
        connection->GetIssueTypeEnum().DynamicCast<CIssueTypeEnum>();
    TIssueType type;
    // The lookup takes two steps: the type names its display field by ID, and the field list then
    // supplies the field.
    if (!types.IsOk() || !types->GetByID(typeID, type))
        return false;
    VCM::TObjectInvokeRef<CIssueFieldEnum> fields =
        connection->GetIssueFieldEnum().DynamicCast<CIssueFieldEnum>();
    return fields.IsOk() && fields->GetByID(type.DisplayFieldID, field);
}

bool CConnectionIssueTexts::FindState(unsigned int stateID, TIssueState& state)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection = Online(m_pProxy);
    if (!connection.IsOk())
        return false;
    VCM::TObjectInvokeRef<CIssueStateEnum> states =
        connection->GetIssueStateEnum().DynamicCast<CIssueStateEnum>();
    return states.IsOk() && states->GetByID(stateID, state);
}

bool CConnectionIssueTexts::FindOwnerName(unsigned int ownerID, VCM::CString& name)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection = Online(m_pProxy);
    if (!connection.IsOk())
        return false;
    VCM::TObjectInvokeRef<CUserEnum> users = connection->GetUserEnum().DynamicCast<CUserEnum>();
    TUser user;
    // An owner ID may name a user or a group. Users are asked first and win if both have the
    // number; a missing user list does not stop the search among the groups.
    if (users.IsOk() && users->GetByID(ownerID, user))
    {
        name = user.m_strName;
        return true;
    }
    VCM::TObjectInvokeRef<CGroupEnum> groups = connection->GetGroupEnum().DynamicCast<CGroupEnum>();
    TGroup group;
    if (!groups.IsOk() || !groups->GetByID(ownerID, group))
        return false;
    name = group.m_strName;
    return true;
}

// Issue types.

CUserIssueTypeEnum::CUserIssueTypeEnum(VRM::IConnectionProxyBase* proxy, VRM::CConnectDB* db)
    : m_pProxy(proxy), m_pDB(db)
{
}

void CUserIssueTypeEnum::Report(EBaseException& e, unsigned int id)
{
    if (m_pProxy)
        m_pProxy->ReportException(e, id);
}

bool CUserIssueTypeEnum::Initialise()
{
    m_lTypes.RemoveAll();
    m_pPos = nullptr;
    const unsigned int connection = m_pProxy ? m_pProxy->GetConnectionID() : 0;
    try
    {
        VRM::CConnectDBAutoAttach attach(m_pDB);
        VDB::CIterator<VDB::TUserIssueTypeRecord> it(&m_pDB->m_oUserIssueTypeTable, 0, nullptr);
        VDB::TUserIssueTypeRecord rec;
        rec.ConnectionID = connection;
        // The rows of one connection lie together in key order, so the first row of another
        // connection ends the loop.
        for (bool found = it.GetGTE(&rec); found && rec.ConnectionID == connection;
             found = it.GetNext(&rec))
        {
            TUserIssueType type;
            type.TypeID = rec.TypeID;
            type.Name = rec.Name;
            m_lTypes.AddTail(type);
        }
        return true;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueTypeReadFailed);
        return false;
    }
}

bool CUserIssueTypeEnum::GetFirst(TUserIssueType& type)
{
    m_pPos = m_lTypes.GetHeadPosition();
    return GetNext(type);
}

bool CUserIssueTypeEnum::GetNext(TUserIssueType& type)
{
    if (!m_pPos)
        return false;
    type = m_lTypes.GetNext(m_pPos);
    return true;
}

TARNIX::__POSITION* CUserIssueTypeEnum::FindType(unsigned int typeID) const
{
    for (TARNIX::__POSITION* pos = m_lTypes.GetHeadPosition(); pos;)
    {
        // GetNext moves pos on as it returns the row, so the row's own position is kept
        // beforehand.
        TARNIX::__POSITION* at = pos;
        if (m_lTypes.GetNext(pos).TypeID == typeID)
            return at;
    }
    return nullptr;
}

bool CUserIssueTypeEnum::AddType(const TUserIssueType& type)
{
    try
    {
        // Attachment, transaction and iterator are locals in this order, so leaving the block by
        // any path destroys them in reverse, as EndChange does by hand for the issues.
        VRM::CConnectDBAutoAttach attach(m_pDB);
        VDB::CTransaction txn(m_pDB->GetDatabase(), kLockWaitMilliseconds);
        VDB::CIterator<VDB::TUserIssueTypeRecord> it(&m_pDB->m_oUserIssueTypeTable, 0, &txn);
        VDB::TUserIssueTypeRecord rec;
        rec.ConnectionID = m_pProxy ? m_pProxy->GetConnectionID() : 0;
        rec.TypeID = type.TypeID;
        rec.Name = Stored(type.Name);
        it.Add(&rec);
        it.Close();
        txn.Commit();
        // Listed only after the commit, so a failed add leaves the list unchanged.
        m_lTypes.AddTail(type);
        return true;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueTypeAddFailed);
        return false;
    }
}

bool CUserIssueTypeEnum::UpdateType(const TUserIssueType& type)
{
    if (!FindType(type.TypeID))
        return false;
    try
    {
        VRM::CConnectDBAutoAttach attach(m_pDB);
        VDB::CTransaction txn(m_pDB->GetDatabase(), kLockWaitMilliseconds);
        VDB::CIterator<VDB::TUserIssueTypeRecord> it(&m_pDB->m_oUserIssueTypeTable, 0, &txn);
        VDB::TUserIssueTypeRecord rec;
        rec.ConnectionID = m_pProxy ? m_pProxy->GetConnectionID() : 0;
        rec.TypeID = type.TypeID;
        // The record is read first so that Update gets the row as stored, with only the name
        // replaced. A row that is missing gives false without an exception.
        const bool exists = it.GetEqual(&rec, true);
        if (exists)
        {
            rec.Name = Stored(type.Name);
            it.Update(&rec);
        }
        it.Close();
        txn.Commit();
        return exists;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueTypeChangeFailed);
        return false;
    }
}

bool CUserIssueTypeEnum::DeleteType(unsigned int typeID)
{
    TARNIX::__POSITION* found = FindType(typeID);
    if (!found)
        return false;
    try
    {
        VRM::CConnectDBAutoAttach attach(m_pDB);
        VDB::CTransaction txn(m_pDB->GetDatabase(), kLockWaitMilliseconds);
        VDB::CIterator<VDB::TUserIssueTypeRecord> it(&m_pDB->m_oUserIssueTypeTable, 0, &txn);
        VDB::TUserIssueTypeRecord rec;
        rec.ConnectionID = m_pProxy ? m_pProxy->GetConnectionID() : 0;
        rec.TypeID = typeID;
        const bool exists = it.GetEqual(&rec, true);
        if (exists)
            it.Delete(&rec);
        it.Close();
        txn.Commit();
        // The position found at the start is still good, as only the table was touched since. The
        // entry goes after the commit, even when the table had no such row.
        m_lTypes.RemoveAt(found);
        return exists;
    }
    catch (EBaseException& e)
    {
        Report(e, kMsgUserIssueTypeChangeFailed);
        return false;
    }
}

bool UpdateUserIssueTypeTbl(VRM::IConnectionProxyBase* proxy)
{
    return UpdateUserIssueTypeTbl(proxy, VRM::CConnectDB::GetDB());
}

bool UpdateUserIssueTypeTbl(VRM::IConnectionProxyBase* proxy, VRM::CConnectDB* db)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection = Online(proxy);
    if (!connection.IsOk() || !db)
        return false;
    VCM::TObjectInvokeRef<CIssueTypeEnum> types =
        connection->GetIssueTypeEnum().DynamicCast<CIssueTypeEnum>();
    if (!types.IsOk())
        return false;
    CUserIssueTypeEnum table(proxy, db);
    if (!table.Initialise())
        return false;
    VCM::CList<TUserIssueType> stored;
    TUserIssueType row;
    // The rows are copied because the calls below add to and remove from the table's own list,
    // while this copy is used up by the matching.
    for (bool found = table.GetFirst(row); found; found = table.GetNext(row))
        stored.AddTail(row);
    bool result = true;
    TIssueType type;
    TARNIX::__POSITION* at = nullptr;
    for (bool found = types->GetFirst(type, at); found; found = types->GetNext(type, at))
    {
        TUserIssueType wanted;
        wanted.TypeID = type.ID;
        wanted.Name = type.Name;
        TARNIX::__POSITION* match = nullptr;
        for (TARNIX::__POSITION* pos = stored.GetHeadPosition(); pos && !match;)
        {
            TARNIX::__POSITION* here = pos;
            if (stored.GetNext(pos).TypeID == type.ID)
                match = here;
        }
        if (match)
        {
            // The stored name was cut to 255 bytes, so the server's name is cut alike before
            // comparing; otherwise a longer name would be written again each time.
            if (stored.GetAt(match).Name != Stored(type.Name) && !table.UpdateType(wanted))
                result = false;
            // Matched rows leave the copy, so what remains after the loop are the types the
            // server's list did not contain.
            stored.RemoveAt(match);
        }
        else if (!table.AddType(wanted))
            result = false;
    }
    for (TARNIX::__POSITION* pos = stored.GetHeadPosition(); pos;)
        if (!table.DeleteType(stored.GetNext(pos).TypeID))
            result = false;
    return result;
}

} // namespace TARNIX::VRO
