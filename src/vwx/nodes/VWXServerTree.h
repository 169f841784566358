#pragma once

// The top of the server tree as the node framework sees it: the application's one server node
// factory, the node factory of each server connection and of each repository, and the bases of
// the connection and repository nodes. The factories find or make their nodes on request and
// own them; the server tree fills in what is abstract here.
//
// Ownership. The server factory owns its page nodes and one connection factory per server ID
// (walked in ascending ID); a connection factory owns the connection node (which owns the
// server's proxy), the "Connecting..." placeholder, the navigation node, the plug-in nodes
// and one repository factory per repository ID; a repository factory owns its repository
// nodes. Handles never own. The connection node is deleted only with its factory.
//
// Connecting. Nothing here blocks the GUI thread. A connection node connects in the
// background (AsyncConnect): the proxy starts a non-blocking connect and a command worker
// follows the connection's events until the login completes or fails, is cancelled (the
// node's Disconnect) or runs past the login limit; the node shows the placeholder first
// meanwhile and is refreshed when it ends. Where a caller needs the answer before it goes on,
// ConnectWithProgress shows a modal progress window over the same background connect, in the
// GUI thread's one wait (VWXServerWait.h): the program keeps running, the user can cancel there
// or in the window that asked, and the login limit bounds the wait.
//
// Proxies. The GUI's proxy class lies above this module: the program's start-up fills its maker
// into the services (CConnectionProxyMakers); without one a connection node has no connection.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodeFactory.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/services/VWXCommandIds.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace TARNIX::VRM
{
class CConnectionProxy;
class CServerInfo;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
class TStreamData;
struct TChange;
struct TCustomAction;
struct TEvent;
struct TFileSearchInfo;
struct TGroup;
struct TIssue;
struct TIssueType;
struct TMergePath;
struct TPluginDetails;
struct TPolicySet;
struct TStream;
struct TUser;
} // namespace TARNIX::VRO

namespace TARNIX::VDB
{
class TMIMERecord;
struct TTaskRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VWA
{
class CFileData;
}

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CMappingNodeFactory;
class CReposNodeFactory;
class CStreamNodeFactory;

// Makes the proxy of a server's connection node; primary proxies keep the connection database.
using TConnectionProxyMaker = VRM::CConnectionProxy* (*)(const VRM::CServerInfo& info);

// The services' slot of the proxy maker: filled by the GUI side of the connection
// (VRM::InstallGUIServices) in the program's start-up and in each test case's services.
struct CConnectionProxyMakers
{
    TConnectionProxyMaker m_pMaker = nullptr;
};
bool HasConnectionProxyMaker();

class CServerNodeFactory : public CNodeFactory
{
public:
    CServerNodeFactory() = default;
    ~CServerNodeFactory() override;
    CServerNodeFactory(const CServerNodeFactory&) = delete;
    CServerNodeFactory& operator=(const CServerNodeFactory&) = delete;

    // The one root node, made on first request and kept.
    virtual CRootNodePtr GetRootNode();
    // The one navigation root, made on first request.
    virtual CNavRootNodePtr GetNavRootNode();
    // The connection node of a registered server (found by server ID or made with its own
    // connection node factory); empty when none can be made.
    virtual CConnectionNodePtr GetConnectionNode(const VRM::CServerInfo& server);
    virtual CGettingStartedWSNodePtr GetGettingStartedWSNode();
    virtual CGettingStartedStreamNodePtr GetGettingStartedStreamNode();
    virtual CGettingStartedMergeNodePtr GetGettingStartedMergeNode();
    virtual CGettingStartedProjectNodePtr GetGettingStartedProjectNode();
    virtual CCreateProjectStreamViewNodePtr GetCreateProjectStreamViewNode();
    // Releases every connection node factory and every node of the server tree.
    virtual void Empty();
    void RemoveNode(CNode* node) override;
    CConnectionNodeFactory* GetConnectionFactory() override { return nullptr; }

    // The connection nodes met so far, in ascending server ID.
    VCM::CArray<CConnectionNode*> GetConnectionNodes() const;
    // The connection node of the server ID when one was made; null otherwise.
    CConnectionNode* FindConnectionNode(unsigned int serverID) const;

private:
    std::map<unsigned int, CConnectionNode*> m_oConnections; // server ID -> node; not owned
    CRootNode* m_pRoot = nullptr;                            // owned, as every slot
    CNavRootNode* m_pNavRoot = nullptr;
    CGettingStartedWSNode* m_pGuideWS = nullptr;
    CGettingStartedStreamNode* m_pGuideStream = nullptr;
    CGettingStartedMergeNode* m_pGuideMerge = nullptr;
    CGettingStartedProjectNode* m_pGuideProject = nullptr;
    CCreateProjectStreamViewNode* m_pProjectStream = nullptr;
};

// An administration list a connection factory keeps one node of, as the window family of the
// kind registers it (CConnectionNodeMakers::SetKeptKind).
struct TKeptKind
{
    TNodeType type;
    unsigned int access; // the bits of the server's access word that show it under the
                         // connection node; 0: never a child there
    unsigned int place;  // its place among the connection node's administration children,
                         // lower first (the plug-ins list: kPluginsPlace)
    unsigned int rank;   // destruction order, lower first: below kPluginsRank before the
                         // plug-ins list, the others after it
};
inline constexpr unsigned int kPluginsPlace = 6;
inline constexpr unsigned int kPluginsRank = 7;

class CConnectionNodeFactory : public CNodeFactory
{
public:
    explicit CConnectionNodeFactory(CServerNodeFactory* owner = nullptr);
    ~CConnectionNodeFactory() override;
    CConnectionNodeFactory(const CConnectionNodeFactory&) = delete;
    CConnectionNodeFactory& operator=(const CConnectionNodeFactory&) = delete;

    // Gives an existing connection node the record, or makes the node (and its proxy).
    CConnectionNodePtr GetConnectionNode(const VRM::CServerInfo& info);
    // The connection node; empty before it was made.
    virtual CConnectionNodePtr GetConnectionNode();
    // The "Connecting..." placeholder, made on first request.
    CConnectingNodePtr GetConnectingNode();
    // The connection's one navigation node, made on first request.
    virtual CNavConnectionNodePtr GetNavConnectionNode();
    // The navigation node when it was made; empty otherwise.
    virtual CNavConnectionNodePtr GetNavConnectionNodeRaw();
    // The repository node of a repository view (found by repository ID or made with its
    // repository node factory); empty when none results.
    virtual CReposNodePtr GetReposNode(VRO::CReposViewProxy* repos);
    // Takes the factory out of the repository map without deleting it: it is kept, since
    // windows may still hold its nodes, and deleted with this factory.
    void RemoveReposFactory(CReposNodeFactory* factory);
    // The repository factories, in ascending repository ID.
    VCM::CArray<CReposNodeFactory*> GetReposFactories() const;
    // The connection proxy; null when there is none.
    virtual VRM::IConnectionProxyBase* GetConnection();
    // Forgets the cached filter texts and refreshes the connection node (subtree, forced,
    // deferred).
    virtual void Refresh();
    // The server's custom actions are fetched again on next use, by every node of the
    // connection that keeps them.
    virtual void ResetCustomActions();
    CConnectionNodeFactory* GetConnectionFactory() override { return this; }
    void RemoveNode(CNode* node) override;
    CServerNodeFactory* GetOwner() const { return m_pOwner; }

    // The connection's one plug-ins list node, made on first request.
    CPluginsNodePtr GetPluginsNode();
    // The node kept for the plug-in's ID, given the new details, or a new one kept under it.
    CPluginNodePtr GetPluginNode(const VRO::TPluginDetails& details);

    // The server's administration lists, one node each, made on first request by the maker
    // the window family of the kind registers with its kept kind (policy sets 74 and file types
    // 76, and the kinds families declare, as the users windows' users, groups and both, the
    // administration windows' event log and scripts, the issue administration;
    // CConnectionNodeMakers::SetKeptKind, SetKeptMaker).
    // Without a maker, or when it makes nothing, the getter gives an empty handle.
    using TKeptMaker = std::function<TMadeNode(CConnectionNodeFactory& factory)>;
    // Every kind the factory makes through a family's maker (the lists above, the record
    // nodes below), and whether a maker of the kind is registered, kept or of any signature.
    static std::vector<TNodeType> GetMadeKinds();
    // The kept lists' kinds as the factory knows them, those the families registered included.
    static std::vector<TKeptKind> GetKeptKinds();
    static bool HasMakerOfKind(TNodeType type);
    CPolicySetsNodePtr GetPolicySetsNode();
    CMIMEAdminNodePtr GetMIMEAdminNode();
    // The kept administration node of the kind as a generic handle; empty when none results.
    CNodePtr GetKeptNode(TNodeType type);

    // The record nodes of the administration lists, one per key, are made by the maker the
    // window family of the kind registers with its row (CConnectionNodeMakers::SetNodeRow,
    // SetNodeMaker with the getter's argument types), and got through that family's getters.
    // The node of a type's states or actions list (kinds 51 and 52), as the issue check lists
    // read it, as a generic handle: the issue administration's node of the type, kept by type
    // ID; empty for another kind or without a maker.
    CNodePtr GetIssueAdminListNode(TNodeType kind, const VRO::TIssueType& type);
    // True when the factory keeps no record node of the administration lists.
    bool NodesEmpty() const { return m_oNodes.Empty(); }
    // The table of the administration lists' record nodes, and the kept list of a kind, for
    // the getters of the kinds a family declares itself (with their rows and kept kinds,
    // CConnectionNodeMakers::SetNodeRow and SetKeptKind).
    CNodeTable& Nodes() { return m_oNodes; }
    TMadeNode GetKept(TNodeType type);
    // True while the connection node exists.
    bool HasConnectionNode() const { return m_pConnection != nullptr; }

    // The condition text that selects the issues of the server's user (`groups`: those of the
    // user's groups as well, as the option "ShowGroupsInMyIssues" also asks), cached per
    // variant until Refresh. Never connects and never waits: while the connection is down it
    // gives empty text; while the user's record is not known yet it gives empty text and looks
    // the user up in the background, and when the answer has come refreshes the repositories'
    // My Issues and My Work nodes, so that they ask again.
    VCM::CString GetMyIssuesFilter(bool groups);

protected:
    // For RemoveNode: takes a plug-in or plug-ins node out of the factory and destroys it;
    // false when the node is neither.
    bool RemovePluginNode(CNode* node);

private:
    CServerNodeFactory* m_pOwner;                        // not owned; may be null
    CConnectionNode* m_pConnection = nullptr;            // owned; deleted last
    CConnectingNode* m_pConnecting = nullptr;            // owned
    CNavConnectionNode* m_pNavConnection = nullptr;      // owned
    std::map<unsigned int, CReposNodeFactory*> m_oRepos; // repository ID -> factory; owned
    std::vector<CReposNodeFactory*> m_aRetired; // out of m_oRepos (a deleted repository); owned
    CPluginsNode* m_pPluginsNode = nullptr;     // owned; null until asked for
    std::map<unsigned int, CPluginNode*> m_oPlugins; // plug-in ID -> its node; owned
    std::map<unsigned int, TMadeNode> m_oKept;       // kind -> administration list; owned

    // Deletes the kept nodes of the kinds ranked before (first) or after the plug-ins.
    void DeleteKept(bool beforePlugins);
    static CNodeKindMakers& NodeMakers();
    // The user lookup of the filter's variant has answered (text, possibly empty).
    void MyIssuesFilterFetched(bool groups, const VCM::CString& text, unsigned int generation);
    friend class CMyIssuesFilterTask;

    CNodeTable m_oNodes;                       // the administration lists' record nodes; owned
    VCM::CString m_aMyIssuesFilter[2];         // by variant; empty: not known
    bool m_aMyIssuesAsked[2] = {false, false}; // a lookup of the variant is under way
    unsigned int m_nMyIssuesGeneration = 0;    // raised by Refresh: older answers are dropped
};

// The makers of the kinds CConnectionNodeFactory makes, registered by each kind's family in the
// program's services (VWXServices.h); the factories read the application's. Kept makers are set
// for kinds registered as kept (SetKeptKind) only; an empty maker takes the kind's away.
struct CConnectionNodeMakers
{
    // Registers (or replaces) a kept administration list's kind, before its maker.
    void SetKeptKind(const TKeptKind& kind);
    const std::vector<TKeptKind>& KeptKinds() const { return m_aKeptKinds; }
    // The registered kind's entry; null for a kind the factory keeps no list of.
    const TKeptKind* FindKeptKind(TNodeType type) const;
    void SetKeptMaker(TNodeType type, CConnectionNodeFactory::TKeptMaker maker);
    template <class... TArgs>
    void SetNodeMaker(
        TNodeType type,
        typename TNonDeduced<CNodeKindMakers::TMaker<CConnectionNodeFactory, TArgs...>>::type maker,
        typename TNonDeduced<CNodeKindMakers::TUpdater<TArgs...>>::type updater = {})
    {
        m_oNodes.Set<CConnectionNodeFactory, TArgs...>(type, std::move(maker), std::move(updater));
    }

    // The row of a record kind its family declares, with the kind's maker.
    void SetNodeRow(const TNodeRow& row) { m_oNodes.SetRow(row); }

    std::vector<TKeptKind> m_aKeptKinds;
    std::map<unsigned int, CConnectionNodeFactory::TKeptMaker> m_aKept;
    CNodeKindMakers m_oNodes;
};

class CReposNodeFactory : public CNodeFactory
{
public:
    explicit CReposNodeFactory(CConnectionNodeFactory* owner = nullptr,
                               VRO::CReposViewProxy* repos = nullptr);
    ~CReposNodeFactory() override;
    CReposNodeFactory(const CReposNodeFactory&) = delete;
    CReposNodeFactory& operator=(const CReposNodeFactory&) = delete;

    virtual CReposNodePtr GetReposNode();
    // The repository's one navigation node, made on first request.
    virtual CNavReposNodePtr GetNavReposNode();
    // The repository view proxy; may be null.
    virtual VRO::CReposViewProxy* GetRepos() const;
    // The repository's nodes work through this view proxy from now on.
    void SetRepos(VRO::CReposViewProxy* repos);
    // The connection proxy of the repository's server; may be null.
    virtual VRM::IConnectionProxyBase* GetConnection();
    // The repository node stays: it lives as long as its factory.
    void RemoveNode(CNode* node) override;
    CConnectionNodeFactory* GetConnectionFactory() override { return m_pOwner; }

    // The repository's folders, one node each, made on first request by the maker the window
    // family of the kind registers (all changesets 18, Streams 22, stream hierarchy 23, issue
    // views 58, file types 76, scripts 82, reports 93, merge rules 134, shared folders 136).
    // Without a maker, or when it makes nothing, the getter gives an empty handle
    // (CReposNodeMakers::SetKeptMaker).
    using TKeptMaker = std::function<TMadeNode(CReposNodeFactory& factory)>;
    // Every kind the factory makes through a family's maker (the folders above, the nodes of
    // its table below), and whether a maker of the kind is registered, kept or of any
    // signature.
    static std::vector<TNodeType> GetMadeKinds();
    // The kept lists' kinds as the factory knows them, those the families registered included.
    static std::vector<TKeptKind> GetKeptKinds();
    static bool HasMakerOfKind(TNodeType type);
    CArchivedChangesetsAllNodePtr GetArchivedChangesetsAllNode();
    CStreamsNodePtr GetStreamsNode();
    CStreamHierarchyNodePtr GetStreamHierarchyNode();
    CIssueViewsNodePtr GetIssueViewsNode();
    CMIMEAdminNodePtr GetMIMEAdminNode();
    CReposScriptsNodePtr GetReposScriptsNode();
    CReportsNodePtr GetReportsNode();
    CMergePathsNodePtr GetMergePathsNode();
    CComponentsAdminNodePtr GetComponentsAdminNode();
    // The kept folder node of the kind as a generic handle; empty when none results.
    CNodePtr GetKeptNode(TNodeType type);
    // The table of the factory's nodes, for the getters of the kinds a family declares itself
    // (with their rows, CNodeKindMakers::SetRow).
    CNodeTable& Nodes() { return m_oNodes; }

    // The repository's other nodes, kept by kind as the factory's table says (one, one per
    // key, one per request and listed, or one per request and forgotten), made by the maker
    // the window family of the kind registers (CReposNodeMakers::SetNodeMaker, with the
    // getter's argument types); a kept node asked for again takes the newer record where its
    // kind updates. Without a maker, the getter gives an empty handle.
    // Whether a family registered the maker of the kind with the getter's argument types: the
    // commands that open such a node are closed without it.
    template <class... TArgs>
    static bool HasNodeMaker(TNodeType type)
    {
        return NodeMakers().Find(
                   type, std::type_index(typeid(TNodeSignature<CReposNodeFactory, TArgs...>))) !=
               nullptr;
    }

    // One node each.
    CProjectsNodePtr GetProjectsNode();
    CMyTasksNodePtr GetMyTasksNode();
    CMyWorkNodePtr GetMyWorkNode();
    CMyWorkspacesNodePtr GetMyWorkspacesNode();
    CMyIssuesNodePtr GetMyIssuesNode();
    CMyReviewsNodePtr GetMyReviewsNode();
    CAllPendingMergeChangesetsNodePtr GetAllPendingMergeChangesetsNode();
    CMergesNodePtr GetMergesNode();
    // One of the nodes above as a generic handle, for the families that know its class by name
    // only (the Issues node lists My Reviews and My Issues); empty without a maker.
    CNodePtr GetSingleRow(TNodeType kind);

    // One node per key. A project item's node is made for the item's type (project to
    // version folder) and no other; removed, it lives on until the factory goes.
    CStreamTypeNodePtr GetStreamDataNode(const VRO::TStreamData& item);
    CMyTaskNodePtr GetMyTaskNode(const VDB::TTaskRecord& task);
    CMyTaskPendingMergeNodePtr GetMyTaskPendingMergeNode(const unsigned int& id);
    CMyGroupTaskNodePtr GetMyGroupTaskNode(const unsigned int& id);
    CProjectBacklogNodePtr GetProjectBacklogNode(unsigned int projectID);
    // Keyed by the item node's item; an empty item handle gives an empty handle.
    CStreamTypeListNodePtr GetStreamTypeListNode(CStreamTypeNodePtr item);
    CChangesetLinkedTasksNodePtr GetChangesetLinkedTasksNode(const unsigned int& changeRef);
    CStreamPlaceholderNodePtr GetStreamPlaceholderNode(const VRO::TChange& change);
    // The same node as a generic handle, for lists that know its class by name only.
    CNodePtr GetStreamPlaceholderRow(const VRO::TChange& change);
    CIssueNodePtr GetIssueNode(const VRO::TIssue& issue);
    // The same node as a generic handle, for lists that know its class by name only.
    CNodePtr GetIssueRow(const VRO::TIssue& issue);
    CMyReviewNodePtr GetMyReviewNode(const VRO::TIssue& issue, const VRO::TChange& change);
    CMyShelvesetNodePtr GetMyShelvesetNode(const VRO::TChange& change);
    CReposScriptNodePtr GetReposScriptNode(unsigned short id, const wchar_t* name);
    CMergePathNodePtr GetMergePathNode(const VRO::TMergePath& path);
    CMergePathPendingChangesetsNodePtr
    GetMergePathPendingChangesetsNode(const VRO::TMergePath& path);

    // A new node at every request, kept until removed.
    CIssueFilesNodePtr GetIssueFilesNode(unsigned int id, bool task, bool flag);
    // The same node as a generic handle, for the families that know its class by name only.
    CNodePtr GetIssueFilesRow(unsigned int id, bool task, bool flag);
    CStreamCompareNodePtr GetStreamCompareNode(const VCM::CString& first,
                                               const VCM::CString& second);
    // The same node as a generic handle, for the families that know its class by name only.
    CNodePtr GetStreamCompareRow(const VCM::CString& first, const VCM::CString& second);
    CAnnotateHistoryNodePtr GetAnnotateHistoryNode(const VCM::CFilePath& path,
                                                   const VWA::CFileData* data);
    // A new node at every request, not kept: an issue the server does not have yet.
    CIssueNodePtr GetNewIssueNode(unsigned int typeID, unsigned int streamID,
                                  const VCM::CString& text, unsigned int flags);

    // The root of the stream's tree: the stream node of its stream node factory, found by
    // stream ID and given the record, or made by the registered maker.
    CStreamNodePtr GetStreamNode(const VRO::TStream& stream);
    // By stream ID: the kept factory's node; else the stream found in the online view's stream
    // list (fetched anew once when the stream is not in it), under a cancellable wait that may
    // connect first. Without a view, or with the stream not found, the handle is empty.
    CStreamNodePtr GetStreamNode(unsigned int id);
    // The stream node factory kept for the stream ID; null when none was made.
    CStreamNodeFactory* FindStreamFactory(unsigned int id) const;
    // The project item's node by item ID: the kept one unless `reload`; else the item fetched
    // through the online view (which may connect first). ID 0 asks nothing.
    CStreamTypeNodePtr GetStreamDataNode(unsigned int id, bool reload);
    // The same node as a generic handle, for the families that know its class by name only.
    CNodePtr GetStreamDataRow(unsigned int id, bool reload);

    // The list nodes of tasks, then My Tasks and My Work (subtrees, deferred), then the
    // project backlogs.
    void RefreshTasks();
    // Each merge path's pending list; the all-pending node: while it has no children (none
    // produced, or none there), its count alone through the count refresher and nothing
    // fetched for its list; else its list.
    void RefreshPendingMerges();
    // Brings only the all-pending node's count of pending merge changesets up to date;
    // registered by the family of the merge windows with that node's maker. Without one, an
    // all-pending node without children is left as it is.
    using TPendingCountRefresher = std::function<void(CAllPendingMergeChangesetsNodePtr node)>;
    static bool HasPendingCountRefresher();
    // After changesets were merged into the stream.
    void RefreshAfterMerge(unsigned int streamID);
    // The cached custom actions become stale: the repository node's, then the workspaces'
    // (ResetMappingCustomActions), then the stream trees', in ascending stream ID.
    void ResetCustomActions();
    // The workspace trees' cached custom actions become stale, in ascending workspace ID.
    void ResetMappingCustomActions();
    // True when the factory keeps none of its table's nodes and no stream node factory.
    bool NodesEmpty() const;
    // The node the table keeps of a kind with one node; null before it was made.
    CNode* FindTableNode(TNodeType type) const { return m_oNodes.Find(type).node; }
    // The node the table keeps of a kind kept by ID (tasks, pending merges, project items);
    // null when none is kept under the ID.
    CNode* FindTableNode(TNodeType type, unsigned int id) const
    {
        TNodeKey key;
        key.id = id;
        return m_oNodes.Find(type, key).node;
    }
    // The same of a kind kept by a key text (the activity of a project or version).
    CNode* FindTableNode(TNodeType type, const VCM::CString& text) const
    {
        TNodeKey key;
        key.text = text;
        return m_oNodes.Find(type, key).node;
    }
    // The root node of the workspace, from the workspace factory kept under its ID (made by
    // the workspace family's maker, VWXMappingNodeFactory.h, and given this workspace object
    // when it held another); empty without a workspace or a maker. The repository's nodes
    // first take the view proxy the workspace works through, unless that belongs to a clone
    // of the connection.
    CMappingFolderNodePtr GetMappingNode(VCM::TObjectRef<VRW::CWorkspace> workspace);
    // That workspace factory itself, kept, made or given the workspace as above; null without
    // a workspace or a maker.
    CMappingNodeFactory* GetMappingFactory(VCM::TObjectRef<VRW::CWorkspace> workspace);
    // Takes the workspace factory out of the map without deleting it.
    void RemoveMappingFactory(CMappingNodeFactory* factory);
    // The workspace factories, in ascending workspace ID.
    VCM::CArray<CMappingNodeFactory*> GetMappingFactories() const;

    // ---- merging changesets between streams on the server (VWXServerMerge.cpp) ----
    // Merges the changesets from one stream into another: each on the server first (a quick
    // merge) when that is asked for, the first one the server cannot merge and those after it
    // handed to a slow merge when that is allowed. Without noPrompt the user is asked how.
    // The quick merges run in a background task that holds the view and the connection, not
    // the factory: when the factory is gone by the time they end, their outcome is dropped.
    // False only when the repository's server-side view cannot be had.
    bool MergeChangesets(const unsigned int& srcStreamID, const unsigned int& dstStreamID,
                         VCM::CArray<VRO::TChange>& changes, bool noPrompt, bool autoMerge,
                         bool remerge);
    // Starts the slow merge of the named changesets into the stream, which merges the
    // remaining changes itself once submitted; true when it started and its window opened.
    // Registered by the family of the merge windows; without one no slow merge starts.
    using TSlowMergeStarter = std::function<bool(
        CReposNodeFactory& factory, unsigned int srcStreamID, unsigned int dstStreamID,
        const VCM::CArray<VCM::CString>& changeNames, const VCM::CArray<VRO::TChange>& remaining,
        bool remerge, bool quickMerge)>;
    static bool HasSlowMergeStarter();
    // Reverses one changeset of a stream on the server: a slow merge of it into its own
    // stream. True when the slow merge started; every failure is reported.
    bool RollbackChangeset(const unsigned int& streamID, const VRO::TChange& change);
    // Makes a folder of a stream identical to a folder of another stream (or of a changeset
    // of it), chosen by the user, by one submit on the server; reports its own problems.
    void SynchroniseStream(CPerspectivePtr perspective, unsigned int dstStreamID,
                           const VCM::CFilePath& dstPath);
    // What the user picked in the stream selection: a stream, a folder of it, and the latest
    // state or a changeset.
    struct TStreamChoice
    {
        unsigned int streamID = 0;
        unsigned int changeID = 0;
        VCM::CString changeText; // the changeset's name; empty for the latest state
        bool latest = true;
        std::shared_ptr<VCM::CFilePath> folder; // the folder picked; null: the stream's top
        bool valid = false;                     // the selection could give its choice
    };
    // The stream selection sheet, registered by the family of the stream windows: false when
    // cancelled. Without one nothing is synchronised.
    using TStreamSelector =
        std::function<bool(wxWindow* parent, CReposNodeFactory& factory, TStreamChoice& choice)>;
    static bool HasStreamSelector();
    // The page of the issue form shown last for an issue type (0 when none was), so that the
    // next form of that type opens on it; kept in memory while the factory lives.
    int GetIssueXRCInitPage(unsigned int issueTypeID) const;
    void SetIssueXRCInitPage(unsigned int issueTypeID, int page);

private:
    TMadeNode GetKept(TNodeType type);
    static CNodeKindMakers& NodeMakers();

    CConnectionNodeFactory* m_pOwner;                         // not owned; may be null
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oRepos;     // held while the factory lives
    CReposNode* m_pRepos = nullptr;                           // owned
    CNavReposNode* m_pNavRepos = nullptr;                     // owned
    std::map<unsigned int, TMadeNode> m_oKept;                // kind -> folder node; owned
    std::map<unsigned int, CStreamNodeFactory*> m_oStreams;   // stream ID -> factory; owned
    std::map<unsigned int, CMappingNodeFactory*> m_oMappings; // workspace ID -> factory; owned
    CNodeTable m_oNodes;                                      // the table's nodes; owned
    std::map<unsigned int, int> m_oIssuePages;                // issue type -> form page shown last
};

// The makers of the kinds CReposNodeFactory makes, registered by each kind's family in the
// program's services (VWXServices.h), as for the connection's.
struct CReposNodeMakers
{
    void SetKeptMaker(TNodeType type, CReposNodeFactory::TKeptMaker maker);
    template <class... TArgs>
    void SetNodeMaker(
        TNodeType type,
        typename TNonDeduced<CNodeKindMakers::TMaker<CReposNodeFactory, TArgs...>>::type maker,
        typename TNonDeduced<CNodeKindMakers::TUpdater<TArgs...>>::type updater = {})
    {
        m_oNodes.Set<CReposNodeFactory, TArgs...>(type, std::move(maker), std::move(updater));
    }
    // The row of a kind its family declares, with the kind's maker.
    void SetNodeRow(const TNodeRow& row) { m_oNodes.SetRow(row); }

    std::map<unsigned int, CReposNodeFactory::TKeptMaker> m_aKept;
    CNodeKindMakers m_oNodes;
};

// The hooks of CReposNodeFactory that the families fill in the program's services.
struct CReposNodeHooks
{
    CReposNodeFactory::TPendingCountRefresher m_fPendingCountRefresher;
    CReposNodeFactory::TSlowMergeStarter m_fSlowMergeStarter;
    CReposNodeFactory::TStreamSelector m_fStreamSelector;
};

// Base of the connection node (type 1) and the navigation connection node (type 130): the
// server's display name, its connection state as the image, bold for the server of the last
// repository context, the background connect and the node's commands.
class CConnectionNodeBase : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_CUSTOM_ACTION_FIRST = 20001, // the server-level custom actions, in the server's order
        CMD_CUSTOM_ACTION_LAST = 20099,
        CMD_CONNECT = 20112,
        CMD_DISCONNECT = 20113,
        CMD_SET_DEFAULT = CMDID_SET_DEFAULT,
        CMD_CREATE_REPOS = 20122, // in a server's menu; the main menu's 20122 selects one
        CMD_CUSTOM_ACTIONS = CMDID_CUSTOM_ACTIONS,
        CMD_GLOBAL_PROPERTIES = 20169, // not the checkout command
    };

    // The windows of the node's commands, registered by the window families that bring them;
    // a command whose window has no opener is disabled.
    // The repository wizard: true when finished, with the name entered.
    using TReposWizardOpener =
        std::function<bool(wxWindow* parent, VRM::CConnectionProxy* proxy, VCM::CString& name)>;
    // The server's global property sheet: its modal result (wxID_OK after OK).
    using TGlobalPropOpener = std::function<int(wxWindow* parent, VRM::CConnectionProxy* proxy)>;
    // The dialog that picks one of the actions and runs it (IDs 0 for server level).
    using TCustomActionOpener =
        std::function<void(wxWindow* parent, VRM::CConnectionProxy* proxy,
                           const VCM::CArray<VRO::TCustomAction>& actions, unsigned int reposID,
                           unsigned int streamID, unsigned int changeID)>;
    // The register-server wizard on a registration: true when finished, the stored record in
    // info.
    using TRegistrationEditor = std::function<bool(wxWindow* parent, VRM::CServerInfo& info)>;
    static bool HasReposWizardOpener();
    static bool HasGlobalPropOpener();
    static bool HasCustomActionOpener();
    static bool HasRegistrationEditor();
    // Tree images of the connection states.
    static constexpr EImageId IMAGE_CONNECTED = static_cast<EImageId>(1);
    static constexpr EImageId IMAGE_OFFLINE = static_cast<EImageId>(2);
    static constexpr EImageId IMAGE_CONNECTING = static_cast<EImageId>(48);
    static constexpr EImageId IMAGE_SECURED = static_cast<EImageId>(62);

    CConnectionNodeBase(TNodeType type, CConnectionNodeFactory* factory);
    ~CConnectionNodeBase() override;

    CConnectionNodeFactory* GetFactory() const;
    // The node's connection proxy; null for none.
    virtual VRM::IConnectionProxyBase* GetConnection() const = 0;
    // The proxy with its connect operations; null when the node has none of that class.
    VRM::CConnectionProxy* GetConnectionProxy() const;
    void UpdateInfo(const VRM::CServerInfo& info);

    // Starts a background connect; true when connected already or the connect is under way.
    bool AsyncConnect();
    // Takes the connection offline and deletes the server's registration; the root then no
    // longer lists it.
    void DeleteServerRegistration();
    bool ConnectionInProgress() const;
    // With a repository on the server already, asks whether another one is wanted.
    bool AllowReposCreation();
    // Runs the repository wizard and makes the new repository the main window's context;
    // true when it was created and found.
    bool CreateRepository();
    // Runs the register-server wizard on the registration; a finished one goes to the proxy.
    void EditServerRegistration();
    // Fills the cache of the server-level custom actions when it is stale and connected.
    void GetCustomActions();
    void ResetCustomActions() { m_bCustomActionsFetched = false; }
    bool CustomActionsFetched() const { return m_bCustomActionsFetched; }
    // The cached server-level actions, in the server's order.
    const VCM::CArray<VRO::TCustomAction>& GetCachedCustomActions() const;

    VCM::CString GetTitle() override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetTabTxt() override;
    VCM::CString GetToolTipTxt() override { return VCM::CString(); }
    // True for the server stored in "PSPRepository".
    bool IsBold() override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void DoTreeExpansion(CPerspectivePtr psp) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

protected:
    // Calls `visit` with the node of each of the connection's repositories that has one, in the
    // connection's order; calls it not at all without a connection or factory.
    void ForEachReposNode(const std::function<void(const CReposNodePtr&)>& visit) const;

private:
    void DeleteWithConfirmation();
    void RunCustomActions();
    void RunGlobalProperties();

    bool m_bCustomActionsFetched = false; // the cache holds the current connection's actions
    std::unique_ptr<VCM::CArray<VRO::TCustomAction>> m_pCustomActions; // never null
};

// The openers of CConnectionNodeBase's commands that the families fill in the program's services.
struct CConnectionNodeOpeners
{
    CConnectionNodeBase::TReposWizardOpener m_fReposWizard;
    CConnectionNodeBase::TGlobalPropOpener m_fGlobalProp;
    CConnectionNodeBase::TCustomActionOpener m_fCustomAction;
    CConnectionNodeBase::TRegistrationEditor m_fRegistrationEditor;
};

// The connection node of a server.
class CConnectionNode : public CConnectionNodeBase
{
public:
    // A node whose subclass supplies the connection.
    explicit CConnectionNode(CConnectionNodeFactory* factory)
        : CConnectionNodeBase(NODE_CONNECTION, factory)
    {
    }
    // The node of the server with a proxy of its own for the record.
    CConnectionNode(CConnectionNodeFactory* factory, const VRM::CServerInfo& info);
    // Closes the proxy down before letting go of it.
    ~CConnectionNode() override;

    VRM::IConnectionProxyBase* GetConnection() const override;
    // The repositories, then the administration lists the access word allows (plug-ins).
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    VCM::TObjectInvokeRef<VRM::CConnectionProxy> m_oProxy; // empty for a supplied connection
};

// The first child of a connecting server.
class CConnectingNode : public CNode
{
public:
    explicit CConnectingNode(CConnectionNodeFactory* factory);
    VCM::CString GetTitle() override { return L"Connecting..."; }
    VCM::CString GetTreeTxt() override { return L"Connecting..."; }
    EImageId GetTreeImage(bool) override { return CConnectionNodeBase::IMAGE_CONNECTING; }
};

// The repository node of a repository view: its workspaces and folders as the user's rights
// and the server's version allow, and the repository's commands.
class CReposNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_UPDATE_ALL = CMDID_UPDATE,
        CMD_CREATE_WORKSPACE = CMDID_CREATE_WORKSPACE,
        CMD_IMPORT = CMDID_IMPORT,
        CMD_CUSTOM_ACTIONS = CMDID_CUSTOM_ACTIONS,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_RENAME = CMDID_RENAME,
        CMD_DELETE = CMDID_DELETE,
        CMD_STREAM_HIERARCHY = 20212,
    };

    CReposNode(CReposNodeFactory* factory, const VCM::CString& name);
    ~CReposNode() override;
    // Null when the node is detached from its factory or its repository was deleted.
    CReposNodeFactory* GetFactory() const;
    // The repository's name as the view knows it now; "Repository '%s'" for the title.
    VCM::CString GetTreeTxt() override;
    VCM::CString GetTitle() override;
    // True for the repository stored in "PSPRepository".
    bool IsBold() override;
    // The repository's workspaces (their top folder nodes, from the workspace factories the
    // factory keeps), then the folders by the repository access word; version gates use what
    // is known of the server and never connect. A refresh asked for while one runs adds
    // nothing.
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    // The windows of other parts the commands open, registered once at start-up; without one
    // its command stays off. Create Workspace: the property sheet of a new workspace of the
    // repository. Import: the repository import wizard. Properties: the repository's property
    // sheet, giving 5100 for OK and the new name when it renamed the repository (empty else).
    using TReposWindowOpener = std::function<void(wxWindow* parent, CReposNodeFactory& factory)>;
    using TReposPropertiesOpener =
        std::function<int(wxWindow* parent, VRO::CReposViewProxy* repos, VCM::CString& newName)>;
    // Update All: starts the background update of one workspace (its top folder node) to the
    // latest state without preview; false when it cannot start. Else `done` is called once,
    // on the GUI thread, with whether the update ended well.
    using TWorkspaceUpdater = std::function<bool(CNodePtr workspace, CPerspectivePtr psp,
                                                 std::function<void(bool ok)> done)>;
    // Custom Actions: the dialog that offers the repository's custom actions (the connection,
    // the actions, the repository's ID, stream 0, changeset 0).
    using TCustomActionsOpener =
        std::function<void(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                           const VCM::CArray<VRO::TCustomAction>& actions, unsigned int reposID,
                           unsigned int streamID, unsigned int changeID)>;
    static bool HasCreateWorkspaceOpener();
    static bool HasCustomActionsOpener();
    static bool HasImportOpener();
    static bool HasPropertiesOpener();
    static bool HasWorkspaceUpdater();
    // Updates the workspaces one after the other, each started when the one before ended well;
    // stops at the first that cannot start or fails. Workspaces gone meanwhile are skipped.
    // Without an updater nothing happens.
    static void UpdateWorkspacesInTurn(const VCM::CArray<CNodePtr>& workspaces,
                                       CPerspectivePtr psp);

    // Set once the server deleted the repository; the node then shows and enables nothing.
    bool IsDeleted() const { return m_bDeleted; }
    // The server deleted the repository: its windows close, the context is cleared, the node
    // is marked and its factory leaves the server's cache (kept, for the windows that may still
    // hold one of its nodes, until the server's factory goes).
    void RepositoryDeleted();
    // The custom actions offered on repositories, asked of the server once while connected
    // (never connecting: disconnected, the list is stale again); true when they are loaded.
    bool GetCustomActions();
    // The command ids 20001 upward of the loaded actions, in the server's order.
    const VCM::CArray<unsigned int>& GetCustomActionIDs() const { return m_aCustomActionIDs; }
    // The loaded actions become stale: the next Custom Actions asks the server again.
    void ResetCustomActions() { m_bCustomActionsLoaded = false; }
    // The name the server now has for the repository: the view takes it, the window title
    // follows when this is the main window's repository, and the node is redrawn.
    void RepositoryRenamed(const VCM::CString& name);

private:
    // Asks for the new name until it is valid or the box is cancelled, then has the server
    // rename the repository in the background.
    void Rename(CPerspectivePtr psp);
    // Asks twice, then has the server delete the repository in the background.
    void AskDelete();
    // The repository's property sheet; after OK the cached custom actions are stale, a new
    // name is taken and the subtree is refreshed.
    void ShowProperties();
    bool IsConnected() const;
    // The server's access word has the repository administration right.
    bool HasReposAdminRight() const;

    bool m_bDeleted = false;
    bool m_bRefreshing = false; // DoRefresh runs
    bool m_bCustomActionsLoaded = false;
    std::unique_ptr<VCM::CArray<VRO::TCustomAction>> m_pCustomActions; // offered here
    VCM::CArray<unsigned int> m_aCustomActionIDs; // 20001 upward, one per action
};

// The openers of CReposNode's commands that the families fill in the program's services.
struct CReposNodeOpeners
{
    CReposNode::TReposWindowOpener m_fCreateWorkspace;
    CReposNode::TCustomActionsOpener m_fCustomActions;
    CReposNode::TReposWindowOpener m_fImport;
    CReposNode::TReposPropertiesOpener m_fProperties;
    CReposNode::TWorkspaceUpdater m_fWorkspaceUpdater;
};

// Background connects, at most one per proxy. ConnectInBackground: true when connected or the
// connect is under way; the node (0: the server tree's node of the proxy) is refreshed when
// it ends. CancelConnect ends it offline; DropConnect ends it without a word (its node goes).
// ConnectWithProgress waits for it in a modal window with Cancel; true when connected.
bool ConnectInBackground(VRM::IConnectionProxyBase* proxy, unsigned int nodeID);
bool IsConnectInProgress(VRM::IConnectionProxyBase* proxy);
void CancelConnect(VRM::IConnectionProxyBase* proxy);
void DropConnect(VRM::IConnectionProxyBase* proxy);
bool ConnectWithProgress(VRM::IConnectionProxyBase* proxy, wxWindow* parent);

// The application's one server node factory; made on first use, emptied when the main window
// closes (EmptyServerNodeFactory).
CServerNodeFactory* GetServerNodeFactory();
void EmptyServerNodeFactory();

} // namespace TARNIX::VWX
