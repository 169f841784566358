#pragma once

// The stateful test server: a server on 127.0.0.1 (port 0) with a thread of its own that
// answers any number of client connections from a repository kept in memory (PeerModel.h),
// speaking the real frame format through the peer's own encoder and decoder (PeerFrames.h).
// Unlike the scripted peer it follows no script: each message is answered from what the
// model holds and what the connection did so far.
//
// What it serves, per connection (handle 0 unless named):
// 1. 7 hello: the server details (message 0) of 2016.1.1 build 1234.
// 2. 9 {host, user, encrypt}: 1 {0, challenge} for a known user, 1 {9} otherwise;
//    10 {answer}: 2 {0} when answer = SHA-1(SHA-1(user, password), challenge), then 14 and
//    the aftermath: the user list (6 {1, 4}, 8 {1}), the group list (6 {2, 5}, 9 {2}),
//    10 {user, 0, 0xff}, 11 with every repository, 20 and 21 empty; 2 {13} otherwise.
//    36 {host, user, password, encrypt}: 14 and the aftermath, or 23 {4}.
// 3. Call 4 {repository, name}: a repository view (6 {h, 1}) and the reply {0, h}; 4 when
//    not logged in or the repository is unknown.
// 4. View call 0: the stream list (6 {h, 10}), the reply {0, h}, then one record (1) per
//    stream and the end (2); the list's one-way 0 sends the records again.
// 5. Stream list call 8 {stream, lock}: 0 when the user may take or give back the lock, 4
//    when another user holds it. Calls 2 {stream} and 4 {stream folder}: the stream, or the
//    folder with all it holds, deleted from the model and 0; 1 for an ID of the other kind,
//    unknown, or a stream that has child streams.
// 6. Calls 22, 23, 24 and 27: the issue type, state, action and field lists (6 {h,
//    15/16/17/18}), the reply {0, h}, then 0, one record (1) per entry of the model and the
//    end (2). On the type list, call 6 {type, 0, 0} answers {0, the type's form layout} and
//    call 7 {type, text} stores it, {0}, or {1} for a type the model does not have.
//    Call 28 serves the template list (6 {h, 14}) the same way. Issue administration (a
//    template made of a type; types, states, actions and fields deleted; the type list's adds
//    and modify; states added and updated, their valid actions; actions added and updated,
//    their mandatory fields; a list sent again): PeerServerIssueAdmin.cpp.
// 7. View call 2 {issue}: the list of that issue (6 {h, 13}), the reply {0, h}, its record
//    (1) when the model has it and the end (2). On the list, call 2 {issue, type, state,
//    owner, fields, action, end user, ...} creates the issue (ID 0) or performs the action,
//    which hands it to the end user (a new issue without one goes to the user who made it):
//    the reply {0, issue, reference, state, owner}, or 4 when the model refuses; one-way 3
//    ends it.
// 8. View call 21: a submit (6 {h, 11}) and the reply {0, h}. On the submit: call 0 (the
//    start, naming issues with actions) is answered 0, or stopped with 20 {reason} after
//    the answer when another user holds the stream's lock; items 1-3 (file add), 4 (folder
//    add), 5-7 (file edit), 8 (file delete) and 9 (folder delete) are collected; 10 {1}
//    hands them to the model, which answers 0 {client file, server file} per added file,
//    1 {client folder, server folder} per added folder and 2 {1, 1, "Change N"}, or
//    2 {0, 0, why} (also when a file of it is locked by another user); the changeset is in the
//    model from then on, linked to its issues, whose actions are performed. Call 11 (the client has
//    committed its side) is answered 0. With keep on confirm the changeset stands only once 11
//    came: a connection that ends before takes it out of the model again.
// 9. View call 55: the change-item sync object (6 {h, 37}) and the reply {0, h}. Of a push
//    the server keeps the files' exclusive locks, which the submit of a file or the delete of
//    the changeset that took them gives back; a pull brings the locks of the other
//    workspaces; message 16 drops the reviews of the workspace it names; the rest is dropped
//    (PeerServerSync.cpp).
// 10. View call 20 {workspace, stream, ...}: an update (6 {h, 27}), bound by 0 {view,
//    workspace}, and the reply {0, h}; 4 for a stream of another repository. On the update
//    the start call brings the stream's head (an initial update) or the changesets after the
//    workspace's last, its own marked so (PeerServerUpdate.cpp); message 2 is answered 18.
// 13. Shelvesets: on the change-item sync object, 1 (a changeset), 2 (its items), 6-8 (an
//    item's content, whole or as a delta against the revision it names) and call 9 {name,
//    revert} store a shelveset, the reply {0, ID}; call 10 {ID} deletes one, {0}, or {1}
//    when there is none. View call 62: an unshelve (6 {h, 38}), the reply {0, h}; its call
//    0 {ID} is answered {0, items} and the items follow, its call 3 {ID} gives up the
//    shelveset's ownership, {0}, or {1} when there is none (PeerServerShelve.cpp).
// 12. View call 72 {stream}: a sync's download queue (6 {h, 45}), the reply {0, h}; each
//    request gets its revision's content from the model (PeerServerSync.cpp).
// 11. View call 24 {stream, file, revision, u8}: {0}, then on the view 0 {u8 binary, u8 0,
//    u16 encoding (4 binary, 0 UTF-8), type, u8 0}, the content in 1 blocks and 2; {4} for a
//    revision the model does not have.
// 14. View call 36 {workspace, stream}: a stream merge (6 {h, 31}) and the reply {0, h}; 4
//    for a stream the model does not have. Its call 0 is answered 0, then the parent's
//    changesets not yet integrated into the stream follow, item by item with their
//    contents, and 2; the client's 2 (it committed the merge) is answered 3. The next submit
//    from the workspace into the stream records those changesets as integrated
//    (PeerServerMerge.cpp).
// 15. View call 64: a quick merge (6 {h, 41}), the reply {0, h}; its call 0 merges one
//    changeset into another stream on the server, reporting per file, and call 1 stores it
//    (PeerServerQuickMerge.cpp).
// 16. View call 73: a slow merge (6 {h, 46}), the reply {0, h}; its call 0 sends the changes
//    with every revision the client's merge needs, calls 1 and 2 take the merged result and
//    store it (PeerServerSlowMerge.cpp).
// 17. View call 22 {stream, folder, ...}: the folder's listing (6 {h, 0}), the reply {0, h},
//    then 0, its folders (2) and files (3) and the end (4); {4} for a folder the stream does
//    not have. View call 15 {stream, filter}: the stream's changesets (6 {h, 7}), the reply
//    {0, h}, then 0, one record (1) per changeset in submit order and the end (2). The
//    client's release (0 of a listing, 2 of a changeset list) ends them (PeerServerQueries.cpp).
//    View call 15 with stream 0: every stream's changesets, newest first, narrowed by the
//    list's name filter; view call 17 {change ID, filter}: the changeset's items (6 {h, 8}),
//    {0, h}, 0, one record (1) per item and the end (2) (PeerServerHistory.cpp).
// 18. View call 71: a stream's shared-folder links (6 {h, 44}), the reply {0, h}; call 31: the
//    custom actions (6 {h, 40}), {0, h}. The request (0, a filter set of repository, stream
//    and kind) is answered with one record (0) per link of the stream, reversed when the
//    stream is the linked end, or per action of the repository, kind and stream (or every
//    stream), then the end (1) (PeerServerLinks.cpp).
// 19. The user and group lists of the aftermath: the request is answered with every user or
//    group of the model and the end; add, delete, update and both membership calls change the
//    model and answer 0, or 1 when it refuses (PeerServerUsers.cpp). Requests are counted
//    (GetListRequests).
// 20. View call 47: the report list (6 {h, 33}), the reply {0, h}; the request is answered
//    with every folder and report of the model and the end, call 2 deletes one with the
//    model's answer, call 5 answers the user's rights at the top (PeerServerReports.cpp).
// Anything else is noted (GetUnhandled). A frame whose first field could be that of a call
// is answered with result 1, so that a client never waits for an answer that does not come:
// a one-way message the answer does not belong to is dropped by the client.

#include "peer/PeerCurrentChanges.h"
#include "peer/PeerFrames.h"
#include "peer/PeerModel.h"
#include "peer/PeerServerFaults.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace TARNIX::TEST
{

// What a client asked of one merge into a workspace (view call 36), as the merge object took
// it from the set-up messages.
struct TSubmitObject;

struct TPeerMergeRequest
{
    uint32_t m_nStream = 0;               // the workspace's stream
    uint32_t m_nSource = 0;               // message 3, else the stream's parent
    bool m_bAll = false;                  // message 7
    bool m_bSelected = false;             // message 9
    std::vector<std::string> m_aSelected; // messages 10, in order
    bool m_bIssues = false;               // message 13
    std::vector<uint32_t> m_aIssues;      // messages 14, in order
    bool m_bOptions = false;              // message 11 came
    uint32_t m_nOptions = 0;              // its body
    std::vector<uint32_t> m_aMerged;      // the changesets the start sent
};

class CPeerServer
{
public:
    // Serves the model, which must outlive the server.
    explicit CPeerServer(CPeerModel& model);
    ~CPeerServer();
    CPeerServer(const CPeerServer&) = delete;
    CPeerServer& operator=(const CPeerServer&) = delete;

    // Listens on 127.0.0.1 at a port of the system's choice and starts serving.
    void Start();
    // The same at port when it is free (0: the system's choice), else at the system's choice.
    void Start(unsigned short port);
    // Closes every connection and the listener; the thread ends. Called by the destructor.
    void Stop();
    unsigned short GetPort() const { return m_nPort; }
    // Calls and messages the server has no answer for, one line each ("handle 50 call 13").
    std::vector<std::string> GetUnhandled() const;
    // Logins the server refused, and submits the model refused, one line each.
    std::vector<std::string> GetRefusals() const;
    // The issues the submits carried, as read: "issue <id> action <id> user <id> text "<text>"
    // hours <time>", one line each, refused submits too.
    std::vector<std::string> GetSubmitIssues() const;
    // The clobbers asked for, "clobber 6:/ -> 5:/" (PeerServerClobber.cpp).
    std::vector<std::string> GetClobbers() const;
    // The name filters of the repository-wide changeset lists, one per request; the number of
    // item lists of changesets asked for (PeerServerHistory.cpp).
    std::vector<std::string> GetChangesetFilters() const;
    int GetChangeItemLists() const { return m_nChangeItemLists; }
    // The stream list's creates ("stream <name> in <folder> from <parent>[ unlinked]",
    // "folder <name> in <folder>") and property updates ("stream <id> "<description>" lock
    // <user ID>"), refused or not, one line each.
    std::vector<std::string> GetStreamCreates() const;
    std::vector<std::string> GetStreamUpdates() const;
    // File searches: "start <stream> <folder> <find text> <file pattern> <flags>", "next",
    // "released", one line each. A batch holds SetSearchBatch results (2 unless set).
    std::vector<std::string> GetFileSearches() const;
    // Annotate requests: "<file> in <stream> at <revision>[ no space][ no case]", one line
    // each (PeerServerAnnotate.cpp).
    std::vector<std::string> GetAnnotations() const;
    // Writes to the shared-folder links: "create <stream> <path> <linked> <linked path>",
    // "delete <id> <reversed> <delete files>", "update <id> <reversed> <linked> <path>".
    std::vector<std::string> GetLinkWrites() const;
    // The shared-folder lists made, asked for and let go: "open", "stream <id>", "folder
    // <stream> <path>", "component <id> <reversed>", "released" (PeerServerLinks.cpp).
    std::vector<std::string> GetLinkQueries() const;
    // The folder listings asked (view call 22), "<stream> <folder>" each, in order.
    std::vector<std::string> GetFolderListings() const;
    void SetSearchBatch(size_t results) { m_nSearchBatch = results; }
    // The merges into workspaces started so far (their call 0), in order.
    std::vector<TPeerMergeRequest> GetMergeRequests() const;
    // Hostile mode: every later update also brings a changeset that adds a file at the path
    // of these items, as they stand (empty, "..", with separators: whatever a test asks), and
    // an initial update's root lists a file named by them joined with "/". An empty list
    // ends it. Nothing of it enters the model. Each path set gets a changeset and
    // a file of its own numbers, so that a workspace may keep one it took.
    void SetHostilePath(const std::vector<std::string>& items);
    // The client connections open now, as the server's thread last counted them (one that
    // ended is no longer counted once the server has let go of it).
    int GetConnectionCount() const { return m_nConnections; }
    // File contents the sync download queues were sent so far.
    int GetSyncDownloads() const { return m_nSyncDownloads; }
    // The fault switch (PeerServerFaults.h, PeerServerFaults.cpp): arms a fault, which fires
    // once; the faults armed and not yet fired; all of them disarmed.
    void AddFault(const TPeerFault& fault);
    // A version the project items (CPeerModel::Projects, PeerServerProjects.cpp) know by the
    // ID, with its name and linked stream (0: none, which the list's call 6 makes); the
    // item's linked stream now, 0 for none or an unknown item.
    void AddProjectItem(uint32_t id, const std::string& name, uint32_t stream = 0);
    uint32_t GetProjectItemStream(uint32_t id) const;
    std::vector<TPeerFault> GetArmedFaults() const;
    void ClearFaults();
    // The client messages a HOLD fault keeps unanswered now, over every connection; and the
    // release, which has the server's thread serve them (on connections that are still open).
    int GetHeldCount() const { return m_nHeld; }
    void ReleaseHeld();
    // The version the hello presents from the next connection on; 2016.1.1 until set.
    void PresentVersion(unsigned int major, unsigned int minor, unsigned int letter);
    // Content on demand: initial updates that ask for head revisions only bring no contents,
    // which the sync then fetches through its download queue. Off until set.
    void SetContentOnDemand(bool on) { m_bContentOnDemand = on; }
    // Keep on confirm: a submit's changeset stands only once the client has confirmed its own
    // commit (message 11), as servers from 2006.1 may keep it; one whose connection ends before
    // is withdrawn from the model (listed among GetRefusals). Off until set: the changeset stands
    // from its verdict on.
    void SetKeepOnConfirm(bool on) { m_bKeepOnConfirm = on; }
    // With keep on confirm: a withdrawn changeset's numbers (its own, its files' and folders')
    // are handed out again to the next changeset. Off until set.
    void SetReuseWithdrawnNumbers(bool on) { m_bReuseWithdrawn = on; }
    // The requests of the user list (users) or the group list that came so far.
    int GetListRequests(bool users) const { return m_aListRequests[users ? 0 : 1]; }

private:
    struct TSession;

    void Run();
    void Serve(TSession& session, const TPeerFrame& frame);
    void OnConnection(TSession& session, const TPeerFrame& frame);
    void OnView(TSession& session, const TPeerFrame& frame);
    void OnStreamList(TSession& session, const TPeerFrame& frame);
    void OnSubmit(TSession& session, const TPeerFrame& frame);
    void OnClobber(TSession& session, const TPeerFrame& frame);
    // The connection ends: the changesets of its submits still waiting for message 11 go.
    void WithdrawUnconfirmed(TSession& session);
    void OnIssues(TSession& session, const TPeerFrame& frame);
    void OnIssueFields(TSession& session, const TPeerFrame& frame);
    // Issue administration (PeerServerIssueAdmin.cpp): the template list's call 1, the type
    // list's calls 1-5, the state list's 1-3 and 6, the action list's 1-3 and 6, the field
    // list's 1, every issue list's one-way 0 (the list sent again); false for others.
    bool OnIssueAdmin(TSession& session, const TPeerFrame& frame, uint8_t type);
    void SendIssueTemplates(TSession& session, const TPeerFrame& frame);
    bool SendsTypeLists() const;
    void OnUpdate(TSession& session, const TPeerFrame& frame);
    void OnChangeItemSync(TSession& session, const TPeerFrame& frame);
    void OnSyncProxy(TSession& session, const TPeerFrame& frame);
    // The shelving messages of a change-item sync object; false for any other.
    bool OnShelving(TSession& session, const TPeerFrame& frame);
    void OnUnshelve(TSession& session, const TPeerFrame& frame);
    void OnAnnotate(TSession& session, const TPeerFrame& frame);
    // The shelveset lists, items and files of the view, and the release of one's ownership on
    // the change-item sync object (PeerServerShelvesets.cpp); false for any other call.
    bool OnShelvesetQuery(TSession& session, const TPeerFrame& frame);
    // View calls 56 and 57, and the change-item sync's delete of a reported changeset.
    bool OnCurrentChanges(TSession& session, const TPeerFrame& frame);
    bool OnCurrentChangeDelete(TSession& session, const TPeerFrame& frame);
    // The review calls 38 to 41 and a delete of a shelveset made to fail
    // (PeerServerReviews.cpp).
    bool OnReviewQuery(TSession& session, const TPeerFrame& frame);
    bool OnShelvesetDelete(TSession& session, const TPeerFrame& frame);
    // View call 1 {filter, count, flags}: every issue of the model (PeerServerReviews.cpp).
    void SendIssues(TSession& session, const TPeerFrame& frame);
    bool OnShelvesetOwnership(TSession& session, const TPeerFrame& frame);
    // View call 16 {reference, 0, ""}: a changeset list of that submitted changeset alone; its
    // call 1 {reference, text} changes the description, answered with the result set here
    // (0 stores it).
    void SendSubmittedChange(TSession& session, const TPeerFrame& frame);
    bool OnChangeDescription(TSession& session, const TPeerFrame& frame);

public:
    void SetDescriptionResult(uint8_t result) { m_nDescriptionResult = result; }
    // The local changesets workspaces reported, and the answer to a delete of one
    // (PeerServerCurrentChanges.cpp).
    void SetCurrentChanges(std::vector<TPeerCurrentChange> changes);
    std::vector<TPeerCurrentChange> GetCurrentChanges() const;
    void SetCurrentChangeDeleteResult(uint8_t result) { m_nCurrentDeleteResult = result; }
    void SetDeleteShelvesetResult(uint8_t result) { m_nDeleteShelvesetResult = result; }

    // An issue list's call 1, the issue forms' save, answered once with this result.
    void RefuseIssueModify(uint8_t result) { m_nIssueModifyRefusal = result; }
    // A history entry's link to a changeset (history call 3), answered once with this result.
    void RefuseHistoryAssociation(uint8_t result) { m_nAssociateRefusal = result; }

private:
    bool OnIssueForms(TSession& session, const TPeerFrame& frame); // PeerServerIssueForms.cpp
    void OnIssueHistoryAssociate(TSession& session, const TPeerFrame& frame);
    std::atomic<uint8_t> m_nIssueModifyRefusal{0};
    std::atomic<uint8_t> m_nAssociateRefusal{0};
    std::atomic<uint8_t> m_nDescriptionResult{0};
    std::atomic<uint8_t> m_nCurrentDeleteResult{0};
    std::vector<TPeerCurrentChange> m_aCurrentChanges; // guarded by m_oMutex
    std::atomic<uint8_t> m_nDeleteShelvesetResult{0};
    // View call 36 {workspace, stream}: a stream merge object, the reply {0, handle}.
    void BeginMerge(TSession& session, const TPeerFrame& frame);
    void OnMerge(TSession& session, const TPeerFrame& frame);
    // View call 64: a quick merge object, the reply {0, handle} (PeerServerQuickMerge.cpp).
    void BeginQuickMerge(TSession& session, const TPeerFrame& frame);
    void OnQuickMerge(TSession& session, const TPeerFrame& frame);
    // View call 73: a slow merge object, the reply {0, handle} (PeerServerSlowMerge.cpp).
    void BeginSlowMerge(TSession& session, const TPeerFrame& frame);
    void OnSlowMerge(TSession& session, const TPeerFrame& frame);
    // View call 71 and connection call 31 make the shared-folder and custom-action lists;
    // their request (0, a filter set) is answered with the matching records, then the end
    // (PeerServerLinks.cpp).
    void OnSharedFolders(TSession& session, const TPeerFrame& frame);
    // A file search (view call 86 makes it): call 0 searches the stream's live files at once,
    // call 1 sends the next batch of results (and the end after the last), one-way 2 releases
    // it (PeerServerSearch.cpp).
    void OnFileSearch(TSession& session, const TPeerFrame& frame);
    void OnCustomActions(TSession& session, const TPeerFrame& frame);
    // The custom-action list's writes: add, delete, update (PeerServerCustomActions.cpp).
    void OnCustomActionWrite(TSession& session, const TPeerFrame& frame);
    void BeginStreamData(TSession& session, const TPeerFrame& frame);
    void OnStreamData(TSession& session, const TPeerFrame& frame);
    // The merge rules and the changesets along them (PeerServerMergeRules.cpp).
    void OnMergeRules(TSession& session, const TPeerFrame& frame);
    void OnMergeRuleChanges(TSession& session, const TPeerFrame& frame);
    std::vector<uint32_t> ChangesAlongRule(uint32_t source, uint32_t destination,
                                           uint16_t state) const;
    bool ListedAlongRule(uint16_t getType, uint32_t source, uint32_t destination,
                         uint32_t change) const;
    void BeginItemHistory(TSession& session, const TPeerFrame& frame); // PeerServerItemHistory.cpp
    void OnItemHistory(TSession& session, const TPeerFrame& frame);
    // The creation hierarchy's records of an item (query 14 of the project items).
    void SendCreationHierarchy(TSession& session, const TPeerFrame& frame, uint32_t item);
    void BeginProjectStats(TSession& session, const TPeerFrame& frame);
    void OnProjectStats(TSession& session, const TPeerFrame& frame);
    // The statistics of a version (its own record) or of a project (a record per child) that
    // no test set: counted from the items as they stand.
    std::vector<TModelItemStats> CountedStats(uint32_t id, bool version) const;
    std::vector<TModelProjectItem> ReleasesOfTask(uint32_t task);
    // The work submitted to a stream, at most `count` entries (0 all), and the history entries
    // of a project and version (PeerServerSubmittedWork.cpp).
    void SendSubmittedWork(TSession& session, const TPeerFrame& frame, uint32_t stream,
                           uint32_t count);
    void SendActivity(TSession& session, const TPeerFrame& frame, uint32_t project,
                      uint32_t version);
    // The open tasks of the session's user, or of the user's groups (PeerServerMyTasks.cpp).
    std::vector<TModelProjectItem> MyTaskItems(const TSession& session, uint32_t mask);
    // The user's items with changes waiting to be merged into their streams; id 0: all.
    std::vector<TModelProjectItem> MyPendingMergeItems(const TSession& session, uint32_t id);
    // The tasks linked to a submitted changeset (PeerServerTaskLinks.cpp).
    std::vector<TModelProjectItem> TasksOfChangeset(uint32_t changeRef);
    // The task IDs a submit's start carries, and their link to the changeset once it is
    // stored (PeerServerSubmitTasks.cpp).
    static void ReadSubmitTasks(CPeerReader& in, TSubmitObject& submit);
    void LinkSubmittedTasks(uint32_t changeRef, const TSubmitObject& submit);
    // The user and group lists (PeerServerUsers.cpp); whether a user record carries the Unix
    // password flag (2006.4.2 and later).
    void OnUserList(TSession& session, const TPeerFrame& frame, uint8_t type);
    // Repository administration (PeerServerRepos.cpp, PeerRepos.h).
    void OnReposAdmin(TSession& session, const TPeerFrame& frame);
    void OnReposAdminView(TSession& session, const TPeerFrame& frame);
    void OnIssueRequirements(TSession& session, const TPeerFrame& frame);
    void OnReportRootPermissions(TSession& session, const TPeerFrame& frame);
    void SendReposViewState(TSession& session, uint16_t handle, uint32_t repos);
    std::string GlobalAccessBody(bool streams) const;
    // A stream's four permission lists as its record carries them: its own file permissions,
    // those it inherits, its own stream permissions and those it inherits.
    std::string StreamPermissionLists(uint32_t repos, const TModelStream& stream) const;
    // View call 47 and the report list it makes (PeerServerReports.cpp).
    void BeginReportList(TSession& session, const TPeerFrame& frame);
    void OnReportList(TSession& session, const TPeerFrame& frame);
    void SendReportXSLT(TSession& session, const TPeerFrame& frame);
    void BeginXMLGenerator(TSession& session, const TPeerFrame& frame);
    void OnXMLGenerator(TSession& session, const TPeerFrame& frame);
    // The writes of the report list and view call 49's templates (PeerServerReportDefs.cpp).
    bool OnReportListWrite(TSession& session, const TPeerFrame& frame);
    void BeginReportTemplates(TSession& session, const TPeerFrame& frame);
    void OnReportTemplates(TSession& session, const TPeerFrame& frame);
    // The issue views, issue lists by condition, search, children and parents (view calls 11,
    // 42, 51, 65, 67; the view list's and the issue list's calls; PeerServerIssueViews.cpp).
    bool OnIssueViewsCall(TSession& session, const TPeerFrame& frame, uint8_t type);
    // The classic sheet's form and form-control lists (PeerServerIssueFormLists.cpp).
    bool OnIssueFormLists(TSession& session, const TPeerFrame& frame, uint8_t type);
    bool OnIssueFiles(TSession& session, const TPeerFrame& frame,
                      uint8_t type); // PeerServerIssueFiles.cpp
    bool SendsUnixFlag() const;
    // The file-type list: emptied, one record per type, complete.
    void SendFileTypes(TSession& session, uint16_t handle);
    // Connection call 29 and the file-type list's calls (PeerServerFileTypes.cpp).
    void BeginFileTypeList(TSession& session, const TPeerFrame& frame);
    void OnFileTypeList(TSession& session, const TPeerFrame& frame);
    // Connection call 32: a custom action performed; its outcome goes out before the reply
    // (PeerServerEvents.cpp).
    void PerformCustomAction(TSession& session, const TPeerFrame& frame);
    // Connection call 16 and the script list's calls (PeerServerEvents.cpp).
    void BeginScriptList(TSession& session, const TPeerFrame& frame);
    void OnScriptList(TSession& session, const TPeerFrame& frame);
    // Connection call 1 and the event list's calls (PeerServerEvents.cpp).
    void BeginEventList(TSession& session, const TPeerFrame& frame);
    void OnEventList(TSession& session, const TPeerFrame& frame);
    // Connection call 3 and the policy-set list's calls (PeerServerPolicies.cpp).
    void BeginPolicySetList(TSession& session, const TPeerFrame& frame);
    void OnPolicySetList(TSession& session, const TPeerFrame& frame);
    void SendPolicySets(TSession& session, uint16_t handle);
    // View call 24 {stream, file, revision, u8}: the reply, then the revision on the view.
    void SendRevision(TSession& session, const TPeerFrame& frame);
    // View calls 22 and 15: one folder's listing, the stream's changesets; and what their
    // lists take (the release) (PeerServerQueries.cpp).
    void SendFolderListing(TSession& session, const TPeerFrame& frame);
    void SendFolderID(TSession& session, const TPeerFrame& frame);
    void OnFileHashes(TSession& session, const TPeerFrame& frame);
    void SendSubmittedChanges(TSession& session, const TPeerFrame& frame);
    void SendAllSubmittedChanges(TSession& session, const TPeerFrame& frame);
    void SendChangeItems(TSession& session, const TPeerFrame& frame);
    void SendMergedIssues(TSession& session, const TPeerFrame& frame);
    void SendChangeLinks(TSession& session, const TPeerFrame& frame);
    void SendFileRevisions(TSession& session, const TPeerFrame& frame);
    void SendFileHistory(TSession& session, const TPeerFrame& frame);
    // The entries of a file's history, as its record list asks for them: one record each
    // (code 0), then the end (1), or the failed end (2) once the file has gone.
    void SendFileHistoryEntries(TSession& session, uint16_t handle);
    void UnlockFile(TSession& session, const TPeerFrame& frame);
    void OnQueryList(TSession& session, const TPeerFrame& frame, uint8_t type);
    // True when the update object's contents stay here for its sync to fetch: contents on
    // demand, and the update asked for head revisions only.
    bool ContentsOnDemand(TSession& session, uint16_t handle) const;
    // The changesets of the stream after the reference, as an update streams them; those of
    // the workspace (its number and its database's identity) marked as its own. Records only:
    // the changesets and their items without content, as an initial update names them before
    // the head brings the revisions.
    void SendChanges(TSession& session, uint16_t handle, uint32_t stream, uint32_t after,
                     uint32_t workspace, const std::string& identity, bool recordsOnly = false);
    // Hostile mode's changeset, when it is on: the file add at the hostile path.
    void SendHostileChange(TSession& session, uint16_t handle, uint32_t root);
    // The stream's head as an initial update streams it: folders, then files with content.
    void SendHead(TSession& session, uint16_t handle, uint32_t stream);
    // What the stream deleted, as the listings of its folders name it (PeerServerInitialUpdate):
    // per folder ID the deleted files and subfolders (name, ID) in it, and every deleted folder.
    struct TDeletedItems
    {
        std::map<uint32_t, std::vector<std::pair<std::string, uint32_t>>> m_mFiles, m_mFolders;
        std::vector<uint32_t> m_aFolders;
    };
    TDeletedItems DeletedItemsOf(uint32_t stream) const;
    // The same of a stream already looked up (a look-up copies the whole stream).
    TDeletedItems DeletedItemsOf(const TModelStream& stream) const;
    // Which changeset item made each revision, and the stream's deletes (PeerServerInitialUpdate).
    struct TRevisionIndex
    {
        // The number of the changeset's item that made the file's revision; 1 when none did.
        uint32_t ItemOf(uint32_t change, uint32_t file, uint32_t revision) const;
        // The revision a client records for the stream's delete of the file: the one after
        // the deleted head, with its content, made by the deleting changeset; none when no
        // item deleted it.
        std::optional<TModelRevision> DeletedRevisionOf(const TModelFile& file) const;
        std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint32_t> m_mItems; // change, file,
                                                                               // revision
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_mDeletes;          // file: change, base
    };
    TRevisionIndex IndexRevisions(uint32_t stream) const;
    void SendAftermath(TSession& session);
    // Connection message 11: the repositories the user sees, with the user's access to each.
    void SendUserRepos(TSession& session);
    void SendStreams(TSession& session, uint16_t handle);
    uint16_t NewObject(TSession& session, uint8_t type, uint32_t repos);
    void Reply(TSession& session, const TPeerFrame& call, uint8_t result,
               const std::string& body = std::string());
    void Note(std::vector<std::string>& list, const std::string& line);
    // An information event of the log, by the session's user, stamped with the present UTC
    // time (PeerServerEvents.cpp): what an administrator's change leaves there.
    void LogEvent(const TSession& session, const std::string& messageID,
                  const std::string& description, uint32_t repos = 0);
    // Notes a code of `what` the server does not know and answers a call of it with failure.
    void Unhandled(TSession& session, const TPeerFrame& frame, const std::string& what);
    // The fault switch's hook in the dispatch: true when a fault took the client's message.
    bool Faulted(TSession& session, const TPeerFrame& frame);
    // Serves what HOLD faults held back, once ReleaseHeld asked (the server's thread).
    void ServeReleased();
    // What a fault makes of a message the server is about to send (TSession::Send).
    int SendFault(TSession& session, uint16_t handle, uint16_t code);
    // False when no fault armed now could fire on a message of handle and code that is sent.
    bool MaySendFault(TSession& session, uint16_t handle, uint16_t code);

    CPeerModel& m_oModel;
    int m_nListener = -1;       // 127.0.0.1; -1 before Start and after Stop
    int m_nWake[2] = {-1, -1};  // a pipe whose write end tells the thread to stop
    unsigned short m_nPort = 0; // of m_nListener
    std::thread m_oThread;      // serves every connection
    std::vector<std::unique_ptr<TSession>> m_aSessions; // touched by the thread only
    mutable std::mutex m_oMutex;                        // guards the two lists below
    std::vector<std::string> m_aUnhandled;
    std::vector<std::string> m_aRefusals;
    std::vector<std::string> m_aSubmitIssues;
    std::vector<std::string> m_aClobbers;            // guarded by m_oMutex
    std::vector<TPeerMergeRequest> m_aMergeRequests; // guarded by m_oMutex
    std::vector<std::string> m_aCreates;
    std::vector<std::string> m_aUpdates;
    std::vector<std::string> m_aSearches;
    std::vector<std::string> m_aAnnotations;      // guarded by m_oMutex
    std::vector<std::string> m_aChangesetFilters; // guarded by m_oMutex
    std::atomic<int> m_nChangeItemLists{0};
    std::vector<std::string> m_aLinkWrites;
    std::vector<std::string> m_aLinkQueries;
    std::vector<std::string> m_aFolderListings; // guarded by m_oMutex
    std::atomic<size_t> m_nSearchBatch{2};
    std::vector<std::string> m_aHostile;              // the hostile path's items; empty: none
    uint32_t m_nHostileSet = 0;                       // paths set so far
    std::atomic<int> m_nSyncDownloads{0};             // contents sent by download queues
    std::atomic<int> m_nConnections{0};               // the size of m_aSessions
    std::atomic<int> m_aListRequests[2] = {{0}, {0}}; // user list, group list

    // The fault switch's state (PeerServerFaults.cpp).
    std::vector<TPeerFault> m_aFaults;           // armed, in the order armed; guarded by m_oMutex
    unsigned int m_aVersion[3] = {0, 0, 0};      // the hello's version; 0.0.0: the usual one
    bool m_bServingFaulted = false;              // the thread serves a message a fault lets through
    std::atomic<bool> m_bContentOnDemand{false}; // SetContentOnDemand
    std::atomic<bool> m_bKeepOnConfirm{false};   // SetKeepOnConfirm
    std::atomic<int> m_nHeld{0};                 // messages held by HOLD faults
    std::atomic<bool> m_bReleaseHeld{false};     // ReleaseHeld asked; the thread serves them
    std::atomic<bool> m_bReuseWithdrawn{false};  // SetReuseWithdrawnNumbers
};

} // namespace TARNIX::TEST
