#pragma once

// The tree and list node of one project item of a repository (node kind 155): a project,
// version, feature, task, release or folder. It holds a copy of the item's record, lists the
// item's children, gives its columns, reference and location path, builds the item's pop-up
// menu with its enabling rules and runs the item's commands. The repository's node factory
// keeps one per item ID and makes the class of the item's type (VWXProjectItemNodes.h).
//
// Nothing that paints, gives a row's text or answers an update request reaches the server:
// the user's rights come from the access word the connection already knows (disabled while
// not connected), the server version from its hello, and the names of related items from the
// nodes the factory keeps; the refresh that lists rows fetches the related items it lacks.

#include "vro/VROStreamData.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXProjectItemData.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/views/VWXFilterChangesetObject.h"

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamTypeNode : public CNode,
                        public IProjectItem,
                        public IProjectItemData,
                        public IProjectItemText
{
public:
    // The commands of the item menu.
    enum TCommand : unsigned int
    {
        CMD_SYNCHRONISE = 20100, // synchronise with another item, not sync to latest
        CMD_GET_WORKSPACE = CMDID_CREATE_WORKSPACE,
        CMD_MANAGE_SHARED = 20137,
        CMD_CREATE_STREAM = 20140,
        CMD_COMPARE = CMDID_COMPARE,
        CMD_IMPORT = CMDID_IMPORT,
        CMD_OPEN_URL = 20159, // not the editor's open command
        CMD_SUBMENU = 20160,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_DELETE = CMDID_DELETE,
        CMD_COPY = CMDID_COPY,
        CMD_MERGE_INTO = CMDID_MERGE_CHANGES,
        CMD_MERGE_FROM_PARENT = 20194,
        CMD_MOVE = CMDID_MOVE,
        CMD_CREATION_HISTORY = 20212,
        CMD_ADD_SHARED = 20260,
        CMD_PERMISSIONS = 20266,
        CMD_SHOW_OPEN_ITEMS = 20267,
        CMD_PASTE = 20300,
        CMD_CUT = CMDID_CUT,
        CMD_FIND_IN_FILES = 20303,
        CMD_NEW_PROJECT = 20335,
        CMD_NEW_VERSION = 20336,
        CMD_NEW_FEATURE = 20337,
        CMD_NEW_FEATURE_FOLDER = 20338,
        CMD_NEW_FOLDER = 20339,
        CMD_NEW_TASK = 20340,
        CMD_NEW_RELEASE = 20341,
        CMD_CREATE_FROM = 20342,
        CMD_CREATE_VERSION_FROM = 20343,
        CMD_ASSIGN = 20344,
        CMD_ASSIGN_TO_ME = 20345,
        CMD_UNASSIGN = 20346,
        CMD_OPEN = 20347,
        CMD_COMPLETE = 20348,
        CMD_COMPLETE_ADMIN = 20349,
        CMD_CLOSE = 20350,
        CMD_CLOSE_ADMIN = 20351,
        CMD_REJECT = 20352,
        CMD_SET_PRIORITY = 20353,
        CMD_LINK_CHANGESET = 20354,
        CMD_SHOW_UNMERGED = 20359,
        CMD_SHOW_FILES = 20361,
        CMD_MERGE = 20362,
        CMD_SHOW_DIFFERENCES = 20363,
        CMD_MERGE_FORCED = 20365,
        CMD_RECENT_ACTIVITY = 20366,
        CMD_TO_FOLDER = 20367,
        CMD_TO_FEATURE = 20368,
        CMD_SHOW_RELEASES = 20369,
        CMD_SHOW_HISTORY = 20370,
        CMD_SHOW_CHANGESET = 20371,
        CMD_SUBMITTED_CHANGESETS = 20372,
        CMD_MERGE_CHANGE_TO = 20373,
        CMD_ORGANISE_STREAMS = 20374,
    };

    CStreamTypeNode(TNodeType type, const VRO::TStreamData& item, CReposNodeFactory* factory,
                    EImageId image, unsigned int properties);
    ~CStreamTypeNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    unsigned int GetID() const { return m_tData.ID; }
    CReposNodeFactory* GetFactory() const;
    // Takes the newer record (the node is marked dirty when it differs); the path is
    // computed again.
    void UpdateData(const VRO::TStreamData& item);
    // The item's own ID for a project (version), else the record's project (version) ID.
    unsigned int GetProjectID() const;
    unsigned int GetVersionID() const;
    bool IsProjectFolder() const;
    VCM::CString GetOwnerString(VRM::IConnectionProxyBase* connection);
    // The parent item's node as the factory keeps it; empty for a top item or when the factory
    // has none (the node is never fetched here).
    CStreamTypeNodePtr GetStreamDataParentNode() const;
    void RefreshTasks();

    // IProjectItem and IProjectItemData.
    const VRO::TStreamData& GetStreamData() override { return m_tData; }
    CReposNodeFactory* GetItemReposFactory() override { return GetFactory(); }
    VRO::TStreamData GetItemData() override { return m_tData; }
    // IProjectItemText: what the list's "All Fields" filter reads.
    VCM::CString GetItemName() override { return m_tData.Name; }
    VCM::CString GetItemDescription() override { return m_tData.Description; }
    // "<project>/<number>" or "<type>/<ID>", from the kept node of the project.
    VCM::CString GetIDRef() override;
    // The ancestors' names from the top item down to the parent; empty for a top item, for
    // a parent the factory does not keep (asked again next time) and for a chain of parents
    // that runs in a circle.
    VCM::CString GetPath() override;

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int column) override;
    VCM::CString GetTreeTxt() override;
    VCM::CString GetTabTxt() override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int) const override { return 0; }
    bool CanDrag() override;
    bool CanDrop(const VCM::CArray<CNodePtr>& nodes) override;
    bool DoDrop(const VCM::CArray<CNodePtr>& nodes) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;
    void DoEditPaste() override;

    // Creates the item's stream on the server; true when it was made.
    bool CreateStream();
    // Moves the item under the new parent on the server and says how it went.
    void DoMove(const VRO::TStreamData& parent);
    // The same after the parent's type was checked; true when the server moved it.
    bool ChangeParent(const VRO::TStreamData& parent);

    // The record changes of the commands, each on a fresh copy from the server. A refusal
    // leaves the node's record as it is and is reported ("You do not have the required
    // permissions" for 4); true when the server took the change.
    bool SetTaskUser(unsigned int ownerID);
    bool SetTaskState(unsigned int state, bool clearOwner);
    bool ChangeType(VDB::TStreamType type, bool createNewStream);

    // Orders two item nodes by their records' display order; an empty handle comes last and
    // two empty handles are equal.
    static int CompareByPriority(const CStreamTypeNodePtr& a, const CStreamTypeNodePtr& b);

    // The user's project rights from the access word the connection knows; false while not
    // connected.
    bool GetUser(VRO::TStreamDataUser& user) const;
    bool UserCanModify(unsigned int operation) const;
    bool UserCanCreate(VDB::TStreamType type) const;
    bool IsConnected() const;
    // The connected server's version is at least the one given (never connects).
    bool ServerAtLeast(int major, int minor, int patch) const;
    unsigned int GetReposAccess() const;
    // The node of the item's stream as the factory keeps it; null without a stream or before
    // the stream browser made it. Never connects.
    CNode* GetKeptStreamNode() const;

protected:
    // A blank record of the type accepts this item as parent.
    bool MayBeChild(VDB::TStreamType type) const;
    // Runs a server call of a command under the connection's cancellable progress; false when
    // the user cancelled or the call failed on the client.
    bool RunCall(const wchar_t* text, const std::function<void()>& call) const;
    // The frame's messages.
    static void ShowWarning(const VCM::CString& text);
    static void ShowError(const VCM::CString& text);
    static void ShowNotice(const VCM::CString& text);
    // Opens the node's window in the perspective after refreshing it.
    static void OpenView(CNodePtr node, CPerspectivePtr psp);
    // True when the item given is this item or lies below it in the kept nodes (a new parent
    // there would make a loop).
    bool IsSelfOrBelow(const VRO::TStreamData& parent) const;

private:
    void NewItemByName(bool project);
    void NewVersion(CPerspectivePtr psp);
    void Assign(CPerspectivePtr psp, const VCM::CArray<CNodePtr>& nodes, bool single);
    void AssignToMe(const VCM::CArray<CNodePtr>& nodes);
    void SetPriority(CPerspectivePtr psp, const VCM::CArray<CNodePtr>& nodes);
    void Move(const VCM::CArray<CNodePtr>& nodes);
    void Delete();
    void OrganiseStreams();
    void GetWorkspace();
    // The commands on the item's stream that other families' windows carry out: whether the
    // command is one of them (and then whether it is enabled), and running it.
    bool StreamCommandEnabled(unsigned int id, bool& enabled) const;
    bool RunStreamCommand(unsigned int id, CPerspectivePtr psp);
    // Opens the stream's files; for an item whose stream is still to be made, those of the
    // item it will be made from (a chain of such items is walked only as far as it is new).
    bool ShowFiles(CPerspectivePtr psp, int depth = 0);
    void ForcedMerge();
    // Runs the command on the node of the item's changeset of that number, fetched from the
    // server (its properties, its merge).
    void DoChangesetCmd(unsigned int command, unsigned int changeRef, CPerspectivePtr psp);
    // Opens the compare of the version's stream with the item's stream.
    void ShowDifferences(CPerspectivePtr psp);
    void FetchRelated(const VCM::CArray<VRO::TStreamData>& records);
    void RefreshAfterChange(const VRO::TStreamData& item);

    VRO::TStreamData m_tData;
    VCM::CString m_strPath; // empty until computed
};

// The node of an item of type 5 (a folder of versions): seven columns, "Version" among them.
class CVersionFolderNode : public CStreamTypeNode
{
public:
    CVersionFolderNode(CReposNodeFactory* factory, const VRO::TStreamData& item);
    int GetListColCount() const override { return 7; }
};

} // namespace TARNIX::VWX
