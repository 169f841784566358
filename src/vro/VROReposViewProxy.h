#pragma once

// One repository the user can reach on one server connection: the connection proxy builds one
// per row of the user's repository table ("user_repos") and keeps it while the connection's
// registration lives, online or not. This is the row half: the row itself, the connection
// proxy it belongs to and whether the repository is meant to be online. The repository view,
// the workspace list and the user issue table hang off it too, once they exist.
//
// The repository view exists only online and is made on first use (GetReposViewOnline), by
// the connection's blocking request or by an asynchronous one whose reply the proxy completes
// itself while it waits (for at most the method-call limit).
//
// Online state:
// | state            | online | went offline | reached by                                      |
// |------------------|--------|--------------|-------------------------------------------------|
// | offline          | false  | false        | construction with a proxy neither connected nor |
// |                  |        |              | set to connect on its own (or no proxy)         |
// | online           | true   | false        | construction with a connected or auto-connecting|
// |                  |        |              | proxy; GoOnline                                  |
// | gone offline     | false  | true         | GoOffline                                       |
// With a view: GetReposViewOnline while online (or offline with an auto-connecting proxy).
// GoOnline and GoOffline drop the view.
//
// GoOnline asks the connection proxy to go online only when the repository was not online
// before, so a proxy that walks its repositories while going online ends the walk.

#include "vcm/VCMArray.h"
#include "vcm/VCMRefCounted.h"
#include "vdb/VDBConnectTables.h"
#include "vrm/VRMMsgTarget.h"

#include <memory>

namespace TARNIX::VCM
{
class CBuffer;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRW
{
class CWorkspaceEnum;
}

namespace TARNIX::VRO
{

class CConnectionIssueTexts;
class CReposViewProxy;

// What the workspace-list hook is asked to do with one repository's list.
enum class TWorkspaceListOp
{
    Make,    // build and load a new list: it, holding one reference, or null (reported)
    Reload,  // load the list again: the list, or null when that failed
    Release, // let go of the proxy's reference
    Orphan,  // the proxy is going: clear each workspace's proxy, then let go
};

// Works one repository's workspace list; installed by the workspace lists, which lie above.
using TWorkspaceListHook = VRW::CWorkspaceEnum* (*)(CReposViewProxy* proxy, TWorkspaceListOp op,
                                                    VRW::CWorkspaceEnum* list);

class CReposView;
class CUserIssueEnum;

class CReposViewProxy : public VCM::CRefCounted
{
public:
    // Copies the row; a null proxy leaves the repository offline.
    CReposViewProxy(VRM::IConnectionProxyBase* connection, const VDB::TUserReposRecord& record);
    ~CReposViewProxy() override;
    CReposViewProxy(const CReposViewProxy&) = delete;
    CReposViewProxy& operator=(const CReposViewProxy&) = delete;

    unsigned int GetID() const { return m_tRecord.ReposID; }
    const VCM::CString& GetName() const { return m_tRecord.Name; }
    void SetName(const VCM::CString& name) { m_tRecord.Name = name; }
    // The user's access word for the repository (bit 0x100: automatic merges).
    unsigned int GetReposAccess() const { return m_tRecord.Access; }
    // The connection-database ID of the server the row belongs to.
    unsigned int GetConnectionID() const { return m_tRecord.ConnectionID; }
    const VDB::TUserReposRecord& GetRecord() const { return m_tRecord; }
    // Replaces the whole row (the repository ID stays what the caller matched on).
    void UpdateRec(const VDB::TUserReposRecord& record);
    VRM::IConnectionProxyBase* GetConnection() const { return m_pConnection; }

    // The online view, made when there is none and the proxy is online (or its connection
    // connects on its own); empty when none can be had.
    VCM::TObjectInvokeRef<CReposView> GetReposViewOnline();
    // Starts an asynchronous creation of the view; the request's id, 0 when none was started.
    // GetReposViewOnline completes it when its reply has come.
    unsigned int BeginAsyncCreateReposView();
    // Completes the pending creation with its reply; the view held afterwards, or null.
    CReposView* CompleteAsyncCreateReposView(VCM::CBuffer& reply);
    unsigned int GetPendingRequest() const { return m_nPendingRequest; }
    // The view held, without making one.
    CReposView* GetHeldView() const { return m_oView.GetObject(); }

    bool IsOnline() const { return m_bOnline; }
    bool HasGoneOffline() const { return m_bWentOffline; }
    // The connection went online; tells the connection proxy when this repository was not.
    void GoOnline();
    // The connection went offline.
    void GoOffline();
    // The connection closes down; lets go of what hangs off the repository, the view too.
    void Closedown();
    // The connection was refreshed: the view's cached lists fetch again and the workspace
    // list reloads (dropped when that fails, so the next GetWorkspaceEnum builds a new one).
    void Refresh();

    // The repository's workspaces, loaded on first use and kept until Closedown; null when
    // they can't be read (reported) or no workspace list is installed.
    VRW::CWorkspaceEnum* GetWorkspaceEnum();
    static void SetWorkspaceListHook(TWorkspaceListHook hook);

    // The user issue table of the repository (VROReposViewIssues.cpp), kept until the other
    // kind is asked for: all rows, or the rows active in one mapping. Null when it cannot be
    // read. The texts of new rows come from the connection's lists.
    CUserIssueEnum* GetUserIssueEnum();
    CUserIssueEnum* GetUserIssueEnumForMapping(unsigned int mappingID);
    // Makes the issues with these IDs active in the mapping; IDs without a row are skipped.
    void ActivateIssues(const VCM::CArray<unsigned int>& issueIDs, unsigned int mappingID);

private:
    // Pumps until the pending creation's reply has come and completes it; bounded, and ended
    // by a cancel of the thread's cancellable wait (VRMCancellableWait.h).
    void WaitForPendingCreation();
    void AdoptView(const VCM::TObjectInvokeRef<VRM::CMsgTarget>& made);
    void ReleaseWorkspaces();

    VDB::TUserReposRecord m_tRecord;           // copy of the user_repos row
    VRM::IConnectionProxyBase* m_pConnection;  // not counted: the proxy owns this object
    bool m_bOnline = false;                    // the repository is meant to be online
    bool m_bWentOffline = false;               // set by GoOffline, cleared by GoOnline
    VCM::TObjectInvokeRef<CReposView> m_oView; // the online view; empty offline
    unsigned int m_nPendingRequest = 0;        // asynchronous creation not completed; 0: none
    std::shared_ptr<CConnectionIssueTexts> m_pIssueTexts; // made with the first table
    std::shared_ptr<CUserIssueEnum> m_pUserIssues;        // the table; null: none
    bool m_bIssuesForMapping = false;                     // the table holds one mapping's rows
    VRW::CWorkspaceEnum* m_pWorkspaces = nullptr;         // one reference; null: not loaded
    unsigned int m_nIssueMappingID = 0;                   // that mapping
};

} // namespace TARNIX::VRO
