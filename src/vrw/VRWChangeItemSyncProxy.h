#pragma once

// Tells the server what this workspace changes locally: the rows queued in "citem_action" go,
// one message each and in the order they were queued, through the repository view's
// change-item synchronisation object, and each row sent is deleted inside the caller's
// transaction (an aborted transaction brings them back for the next push).
//
// A push runs from BeginSendChangesToServer (or SendPendingChangesToServer with its begin
// flag) to FinaliseSendChangesToServer, which every caller reaches on every way out.
//
// Which rows go: all of them on a full send (asked for, or access bit 0x400 clear); else only
// changeset rows and mandatory item rows, and with access bit 0x4000 also optional rows while
// fewer than 100 rows have been sent in the push. A queue with nothing in it is done before
// anything else is asked, so a workspace that is unbound or offline commits its local work.
//
// The synchronisation object is the server's; the layer that builds it installs the source
// through which the proxy reaches it (SetSyncObjectSource). Without an object a push that has
// rows to send fails with 0x400000c5. A row leaves the queue only once its message really went
// out; a row that could not be sent ends the push with 0x400000bf and stays queued.
//
// Shelving a changeset queues every item of it, pushes the queue, sends each file's content
// and asks the server to store the shelveset; the caller finishes the push on every way out.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vrw/VRWWorkspacePtr.h"

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
} // namespace TARNIX::VRO

namespace TARNIX::VRW
{

class CChangeItemProxy;
class CChangeProxy;
class CWorkspace;
class CWSDatabase;

// The server's change-item synchronisation object as the workspace engine uses it.
class IChangeItemSync
{
public:
    virtual ~IChangeItemSync() = default;
    // True when the pull failed.
    virtual bool PullLocksFromServer(CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                     unsigned int value, bool force) = 0;
    virtual void BeginPushToServer(CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                   bool shelving) = 0;
    virtual bool IsPushOpen() const = 0;
    // False when the message could not go out (no connection); the row must stay queued.
    virtual bool PushChangeToServer(const VDB::TChangeItemActionRecord& row) = 0;
    virtual bool PushChangeItemToServer(const VDB::TChangeItemActionRecord& row) = 0;
    // The server's answer to the end of the push.
    virtual unsigned char FinalisePushToServer() = 0;
    // Shelving: an item without content (false: not sent), an item with its content (false:
    // not all of it was queued), and the request that stores the shelveset.
    virtual bool ShelveItem(const VDB::TChangeItemRecord& item,
                            const VDB::TChangeRecord& change) = 0;
    virtual bool PushChangeItemDataToServer(CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                            const VDB::TFileRecord& file,
                                            const VDB::TChangeItemRecord& item,
                                            const VDB::TChangeRecord& change) = 0;
    virtual unsigned char UpdateShelveset(const VCM::CString& changeID, unsigned int& shelvesetID,
                                          bool revert) = 0;
    // The answers of FindOutOfDateFiles.
    enum TOutOfDateResult : unsigned char
    {
        OUT_OF_DATE_FOUND = 0,     // marked; changed tells whether the out-of-date state changed
        OUT_OF_DATE_FAILED = 1,    // failed, the connection went or the user cancelled
        OUT_OF_DATE_TIMED_OUT = 6, // the server fell silent (reported)
    };
    // Marks the workspace's out-of-date files and records the newest changeset the server
    // has; one of TOutOfDateResult.
    virtual unsigned char FindOutOfDateFiles(CWorkspacePtr workspace,
                                             VDB::CTransaction* transaction, bool& changed) = 0;
    // The last lock pull found the server's locks other than those stored.
    virtual bool HaveLocksChanged() const = 0;
    // The status question of a background task, in two steps so that no transaction of the
    // workspace stays open while the server is asked: Ask sends the out-of-date query (when
    // outOfDate) and the lock pull and keeps what the server answers, writing nothing (false:
    // a request failed, nothing kept); Apply then writes the kept answers inside the caller's
    // short transaction, each only when the workspace still holds the state it was asked
    // from (another pull or an update that came between has the newer answer). False when
    // nothing was written. An object that cannot split its requests answers false to both.
    virtual bool AskServerStatus(CWorkspacePtr workspace, bool outOfDate, bool force)
    {
        (void)workspace;
        (void)outOfDate;
        (void)force;
        return false;
    }
    virtual bool ApplyServerStatus(CWorkspacePtr workspace, VDB::CTransaction* transaction,
                                   bool& outOfDateChanged, bool& locksChanged)
    {
        (void)workspace;
        (void)transaction;
        outOfDateChanged = false;
        locksChanged = false;
        return false;
    }
    // Asks the server to drop the reviewed reviews of the workspace (nothing is answered).
    virtual void DeleteReviewedReviews(CWorkspacePtr workspace) = 0;
};

class CChangeItemSyncProxy : public VCM::CRefCounted
{
public:
    // The object of an online repository view; null when it has none.
    using TSyncObjectSource = IChangeItemSync* (*)(VRO::CReposView& view);
    static void SetSyncObjectSource(TSyncObjectSource source);
    // The source installed; null when none is.
    static TSyncObjectSource GetSyncObjectSource();
    // The object of the workspace's repository view when it can be had online; null otherwise.
    static IChangeItemSync* FindSyncObject(CWorkspace& workspace);
    // The same of a given repository view (a clone's, say).
    static IChangeItemSync* FindSyncObject(VRO::CReposViewProxy& repos);

    CChangeItemSyncProxy(const CWorkspacePtr& workspace,
                         const VCM::TObjectInvokeRef<CChangeItemProxy>& changeItemProxy,
                         VDB::CTransaction* transaction);
    ~CChangeItemSyncProxy() override;
    CChangeItemSyncProxy(const CChangeItemSyncProxy&) = delete;
    CChangeItemSyncProxy& operator=(const CChangeItemSyncProxy&) = delete;

    void BeginSendChangesToServer(bool shelving);
    // The answers of SendPendingChangesToServer, as the commit that sends passes them on.
    enum TSendResult : unsigned char
    {
        SEND_DONE = 0,          // sent, also nothing to send or only rows that may wait
        SEND_FAILED = 1,        // failed (reported), or a push was running
        SEND_PUSH_NOT_OPEN = 6, // the server's side of the push is not open (reported)
    };
    // One of TSendResult.
    unsigned char SendPendingChangesToServer(bool sendAll, bool begin);
    // The server's answer to the end of the push; 0 when none was open.
    unsigned char FinaliseSendChangesToServer();

    // 0 done, otherwise the first failure's result. The items of the changeset are queued,
    // pushed and their contents sent; the shelveset's ID comes back from servers 2010.1.4 on;
    // with revert the items are reverted in the workspace once the server has stored them.
    unsigned char ShelveChangeset(VDB::TChangeRecord& change,
                                  VCM::TObjectInvokeRef<CChangeProxy> changeProxy,
                                  unsigned int& shelvesetID, bool revert);
    // Folders first, then files: 0 done, 1 failed (reported).
    unsigned char RevertItems(unsigned int changeID,
                              VCM::TObjectInvokeRef<CChangeProxy> changeProxy);

    // Rows sent by the last SendPendingChangesToServer.
    int GetSentCount() const { return m_nSent; }

    static bool s_bSendingChangesToServer; // a push of any proxy runs

private:
    unsigned char Send(bool sendAll, bool begin);
    // The steps of Send once rows are queued: the server reached (connected when it must be,
    // and new enough), false with result set when the send ends here; the push opened (begun
    // when asked), false with result set; then the queued rows pushed in their order, each
    // sent row deleted, the connection's queue drained between rows.
    bool ReachServer(VRM::IConnectionProxyBase& connection, VRO::CReposViewProxy& repos, bool full,
                     unsigned char& result);
    bool OpenPush(bool begin, bool mustSend, unsigned char& result);
    unsigned char PushQueuedRows(CWSDatabase& db, VRM::IConnectionProxyBase& connection, bool full,
                                 bool limited);
    unsigned char Shelve(VDB::TChangeRecord& change, CChangeProxy& changeProxy,
                         unsigned int& shelvesetID, bool revert);
    // The steps of Shelve: every item of the changeset readied (a checked-out file checked in,
    // kept checked out) and queued, total counting them and the changeset, false when one
    // cannot be (reported); then the items' contents sent, false when one fails.
    bool QueueShelveItems(VDB::TChangeRecord& change, CChangeProxy& changeProxy, int& total);
    bool PushShelveContents(VDB::TChangeRecord& change, VRM::IConnectionProxyBase* connection);
    void Report(unsigned int id, const VCM::CString& text = VCM::CString());

    CWorkspacePtr m_workspace;
    VCM::TObjectInvokeRef<CChangeItemProxy> m_changeItemProxy; // counted
    VDB::CTransaction* m_pTransaction;                         // not owned
    IChangeItemSync* m_pSync = nullptr;                        // the view's; null: none
    int m_nSent = 0;
};

} // namespace TARNIX::VRW
