#pragma once

// The user's issues of one repository of one connection, kept in the connection database
// ("user_issue") so that they can be shown offline, and the issue types of a connection
// ("user_issue_type"). Neither talks to the server: the texts of a row come from the
// connection-wide issue lists through IUserIssueTexts.
//
// Rules:
// 1. Texts are stored cut within 255 UTF-8 bytes at a character boundary (the columns have a
//    1-byte length); the rows in memory keep the whole text, and HasUserIssueChanged compares
//    the stored, cut form, so that a long text does not make every sync rewrite its row.
// 2. A change runs from BeginChanges to FinaliseChanges or CancelChanges (or the destructor)
//    and holds the connection database attached for all of that time.
// 3. Row operations need an open change; outside one they answer false.
// 4. SyncWithIssues makes the rows those of an issue list: rows of issues no longer listed go,
//    rows of new issues come, rows whose state, owner or display text changed are rewritten
//    and keep the mapping the user made them active in. A list that did not arrive whole
//    deletes nothing. Every row that fails is reported; the others are still written.

#include "vcm/VCMList.h"
#include "vcm/VCMMap.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROUserIssue.h"

#include <memory>
#include <unordered_map>

namespace TARNIX::VDB
{
class CTransaction;
template <class T>
class CIterator;
struct TUserIssueRecord;
} // namespace TARNIX::VDB
namespace TARNIX::VRM
{
class CConnectDB;
class CConnectDBAutoAttach;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{

class CIssueEnum;

// What a user issue row needs of the connection's issue lists.
class IUserIssueTexts
{
public:
    // The display field of an issue type; false when the type or its field is unknown.
    virtual bool FindDisplayField(unsigned int typeID, TIssueField& field) = 0;
    virtual bool FindState(unsigned int stateID, TIssueState& state) = 0;
    // A user's name, else a group's; false when neither has the ID.
    virtual bool FindOwnerName(unsigned int ownerID, VCM::CString& name) = 0;

protected:
    ~IUserIssueTexts() = default;
};

// The texts from the connection-wide lists of the proxy's online connection: issue types and
// fields, issue states, users and groups. Each lookup asks for the online connection and fails
// without one; the lists themselves wait for the server as they always do.
class CConnectionIssueTexts final : public IUserIssueTexts
{
public:
    explicit CConnectionIssueTexts(VRM::IConnectionProxyBase* proxy) : m_pProxy(proxy) {}

    bool FindDisplayField(unsigned int typeID, TIssueField& field) override;
    bool FindState(unsigned int stateID, TIssueState& state) override;
    bool FindOwnerName(unsigned int ownerID, VCM::CString& name) override;

private:
    VRM::IConnectionProxyBase* m_pProxy; // not owned; may be null
};

// Reports of the user issue tables.
constexpr unsigned int kMsgUserIssueTypeChangeFailed = 0x800001e0;
constexpr unsigned int kMsgUserIssueTypeAddFailed = 0x800001e1;
constexpr unsigned int kMsgUserIssueReadFailed = 0x800001e2;
constexpr unsigned int kMsgUserIssueTypeReadFailed = 0x800001e3;
constexpr unsigned int kMsgUserIssueAddFailed = 0x800001e4;
constexpr unsigned int kMsgUserIssueUpdateFailed = 0x800001e5;
constexpr unsigned int kMsgUserIssueDeleteFailed = 0x800001e6;
constexpr unsigned int kMsgUserIssueBeginFailed = 0x800001e7;
constexpr unsigned int kMsgUserIssueCommitFailed = 0x800001e8;
constexpr unsigned int kMsgUserIssueCancelFailed = 0x800001e9;
// Reports of SyncWithIssues, with the issue's reference.
constexpr unsigned int kMsgUserIssueSyncUpdateFailed = 0x40000044;
constexpr unsigned int kMsgUserIssueSyncAddFailed = 0x40000045;
constexpr unsigned int kMsgUserIssueSyncDeleteFailed = 0x40000046;
constexpr unsigned int kMsgUserIssueSyncChangedUnknown = 0x40000047;
constexpr unsigned int kMsgUserIssueSyncNewUnknown = 0x40000048;

class CUserIssueEnum
{
public:
    // proxy reports and gives the connection ID; texts may be null (no lookups then).
    CUserIssueEnum(VRM::IConnectionProxyBase* proxy, unsigned int reposID, VRM::CConnectDB* db,
                   IUserIssueTexts* texts);
    virtual ~CUserIssueEnum();
    CUserIssueEnum(const CUserIssueEnum&) = delete;
    CUserIssueEnum& operator=(const CUserIssueEnum&) = delete;

    bool Initialise();
    bool InitialiseForMapping(unsigned int mappingID);
    bool GetFirst(TUserIssue& issue);
    bool GetNext(TUserIssue& issue);
    // The same walk naming each row where the table keeps it, copying none: null after the
    // last. Valid until the rows are read again or changed.
    const TUserIssue* GetFirstRow();
    const TUserIssue* GetNextRow();
    // False with the last entry in issue when none has the ID.
    bool GetByID(unsigned int issueID, TUserIssue& issue);

    bool BeginChanges();
    bool FinaliseChanges();
    bool CancelChanges();
    bool AddIssue(const TUserIssue& issue);
    bool UpdateIssue(const TUserIssue& issue);
    bool DeleteIssue(unsigned int issueID);
    // Rule 4, in a change of its own; true when every row was written and the change saved.
    bool SyncWithIssues(CIssueEnum& issues);

    bool CreateUserIssue(TUserIssue& out, const TIssue& issue);
    // True when the row is still up to date with the issue (rule 1).
    bool HasUserIssueChanged(const TUserIssue& row, const TIssue& issue);
    bool GetDisplayValue(const TIssue& issue, VCM::CString& out);
    bool GetStateName(const TIssue& issue, VCM::CString& out);
    bool GetStateImage(const TIssue& issue, VDB::TIssueImage& out);
    bool GetOwnerName(const TIssue& issue, VCM::CString& out);

private:
    bool Read(int index, unsigned int mappingID);
    void ToRecord(const TUserIssue& issue, VDB::TUserIssueRecord& rec) const;
    bool CacheState(unsigned int stateID);
    void Report(EBaseException& e, unsigned int id);
    void Warn(unsigned int id, const VCM::CString& reference);
    void EndChange();
    // The index of the rows by issue ID follows every row added to or taken from m_lIssues.
    void Listed(TARNIX::__POSITION* row);
    void Unlisted(TARNIX::__POSITION* row);
    TARNIX::__POSITION* FirstRowOf(unsigned int issueID) const;
    unsigned int ConnectionID() const;

    VRM::IConnectionProxyBase* m_pProxy;  // not owned
    unsigned int m_nReposID;              // the repository of the rows
    VRM::CConnectDB* m_pDB;               // not owned
    IUserIssueTexts* m_pTexts;            // not owned; may be null
    VCM::CList<TUserIssue> m_lIssues;     // rows read, in index order
    TARNIX::__POSITION* m_pPos = nullptr; // walk position
    struct TRowsOfID
    {
        TARNIX::__POSITION* m_pFirst; // the first row of the ID in m_lIssues; never null
        unsigned int m_nRows;         // rows of the ID in m_lIssues; never 0
    };
    std::unordered_map<unsigned int, TRowsOfID> m_mRowsOfID; // rows of m_lIssues by issue ID
    VCM::CMap<unsigned int, VCM::CString> m_mStateNames;
    VCM::CMap<unsigned int, unsigned int> m_mStateImages;
    VCM::CMap<unsigned int, VCM::CString> m_mOwners;
    // by issue type; read where it lies for every issue compared, never copied out
    std::unordered_map<unsigned int, TIssueField> m_mDisplayFields;
    std::unique_ptr<VRM::CConnectDBAutoAttach> m_pAttach;         // held for the open change
    std::unique_ptr<VDB::CTransaction> m_pTxn;                    // the open change; null none
    std::unique_ptr<VDB::CIterator<VDB::TUserIssueRecord>> m_pIt; // index 0, in m_pTxn
};

class CUserIssueTypeEnum
{
public:
    CUserIssueTypeEnum(VRM::IConnectionProxyBase* proxy, VRM::CConnectDB* db);
    virtual ~CUserIssueTypeEnum() = default;

    bool Initialise();
    bool GetFirst(TUserIssueType& type);
    bool GetNext(TUserIssueType& type);
    bool AddType(const TUserIssueType& type);
    // The list keeps its old name.
    bool UpdateType(const TUserIssueType& type);
    bool DeleteType(unsigned int typeID);

private:
    void Report(EBaseException& e, unsigned int id);
    TARNIX::__POSITION* FindType(unsigned int typeID) const;

    VRM::IConnectionProxyBase* m_pProxy;  // not owned
    VRM::CConnectDB* m_pDB;               // not owned
    VCM::CList<TUserIssueType> m_lTypes;  // in TypeID order
    TARNIX::__POSITION* m_pPos = nullptr; // walk position
    struct TRowsOfID
    {
        TARNIX::__POSITION* m_pFirst; // the first row of the ID in m_lIssues; never null
        unsigned int m_nRows;         // rows of the ID in m_lIssues; never 0
    };
    std::unordered_map<unsigned int, TRowsOfID> m_mRowsOfID; // rows of m_lIssues by issue ID
};

// Brings the issue types stored for the proxy's server in line with the server's list: new
// types are added, renamed ones rewritten, vanished ones deleted. A failed row change does not
// stop the others; the answer is true only when every one succeeded, false as well without an
// online connection, a server list or a connection database (the process's one by default).
bool UpdateUserIssueTypeTbl(VRM::IConnectionProxyBase* proxy);
bool UpdateUserIssueTypeTbl(VRM::IConnectionProxyBase* proxy, VRM::CConnectDB* db);

} // namespace TARNIX::VRO
