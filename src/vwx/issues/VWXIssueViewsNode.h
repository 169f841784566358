#pragma once

// The "Issues" node of a repository (My Reviews, My Issues, Issue Views), the "Issue Views"
// node with the tree of issue view folders and views below it, and the folder node.
//
// The "Issue Views" node is also the look-up of every issue row: state names and images,
// owner names, each issue type's display field, and whether the user may perform an action
// on an issue now. Its look-ups are filled by refreshes only (its own and those of the issue
// lists, which load them under the connection's progress before their rows are drawn); a row
// text or a menu only reads them and never reaches the server. A miss answers "[UNKNOWN]"
// until the next refresh finds the record. The refused-action lists and display fields are
// built again by a new connection and by the node's own refreshes, not by those of the lists.

#include "vcm/VCMArray.h"
#include "vro/VROIssueRecords.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXIssueViewsNames.h"
#include "vwxissues/VWXIssuesNodeTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class wxToolBarBase;

namespace TARNIX::VRM
{
class CConnection;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CUserIssueActionMgr;

// Commands of the issue nodes.
enum TIssueCommand : unsigned int
{
    ISSUE_CMD_FIRST_DYNAMIC = 20001,
    ISSUE_CMD_LAST_ACTION = 20098, // the last number an action or child type may use
    ISSUE_CMD_EXPORT = CMDID_SAVE_AS,
    ISSUE_CMD_NEW = 20117,
    ISSUE_CMD_NEW_VIEW = 20118,
    ISSUE_CMD_NEW_FOLDER = 20121,
    ISSUE_CMD_PROPERTIES = CMDID_PROPERTIES,
    ISSUE_CMD_DELETE = CMDID_DELETE,
    ISSUE_CMD_COPY = CMDID_COPY,
    ISSUE_CMD_MOVE = CMDID_MOVE,
    ISSUE_CMD_REMOVE_PARENT = CMDID_REMOVE_OWNERSHIP,
    ISSUE_CMD_FIND = 20303,
};

// Rights bits of a view, a folder or the root of the views.
enum TIssueViewRight : unsigned int
{
    ISSUE_VIEW_EDIT = 0x4,
    ISSUE_VIEW_ADD = 0x8,
    ISSUE_VIEW_DELETE = 0x10,
    ISSUE_VIEW_PERMISSIONS = 0x20,
    ISSUE_VIEW_FOLDER_ADD = 0x40,
    ISSUE_VIEW_FOLDER_DELETE = 0x80,
};

// The windows of views and folders that come with their sheets and wizards; without one the
// command that opens it is disabled.
struct CIssueViewOpeners
{
    // The new-view and new-folder wizards under a parent folder (0: the root); true when one
    // was made.
    std::function<bool(wxWindow*, CReposNodeFactory*, unsigned int userID, unsigned int parent)>
        m_fNewView;
    std::function<bool(wxWindow*, CReposNodeFactory*, unsigned int userID, unsigned int parent)>
        m_fNewFolder;
    // The sheets of a view and of a folder by ID; 5100 after OK, the record updated then.
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int id, bool readOnly,
                      VRO::TIssueView& updated)>
        m_fViewProperties;
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int id, bool readOnly,
                      VRO::TIssueView& updated)>
        m_fFolderProperties;
    // The view sheet's form for a new view made from a copy of the record; 5100 after OK.
    std::function<int(wxWindow*, CReposNodeFactory*, const VRO::TIssueView& from)> m_fCopyView;

    static CIssueViewOpeners& Get();
};

class CIssuesNode : public CNode
{
public:
    explicit CIssuesNode(CReposNodeFactory* factory);
    ~CIssuesNode() override;

    CReposNodeFactory* GetReposNodeFactory() const;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    // The creation tools of "My Issues".
    void AddToolbarBtns(wxToolBarBase* toolbar);

private:
    bool m_bInRefresh = false;
};

// The names it keeps are also what the other families' lists read (IIssueViewsNames: My
// Reviews), through the same look-ups.
class CIssueViewsNode : public CNode, public IIssueViewsNames
{
public:
    explicit CIssueViewsNode(CReposNodeFactory* factory);
    ~CIssueViewsNode() override;

    CReposNodeFactory* GetFactory() const;

    // ---- look-ups: read what the refreshes loaded, never the server ----
    VCM::CString GetIssueTypeColTxt(int column, const VRO::TIssue& issue);
    VCM::CString GetStateName(unsigned int stateID) override;
    int GetStateImage(unsigned int stateID) override;
    VCM::CString GetUserName(unsigned int id) override;
    VRO::TIssueField GetDisplayField(unsigned int typeID);
    // The display field's ID, value type and custom values; false for a type not loaded.
    bool GetDisplayField(unsigned int typeID, unsigned int& fieldID, unsigned int& valueType,
                         VCM::CString& customValues) override;
    // The look-ups from the connection as it is now, when no refresh has loaded them.
    void LoadNames() override;
    bool IsValidAction(const VRO::TIssue& issue, const VRO::TIssueAction& action);
    bool IsValidCreationAction(unsigned int userID, const VRO::TIssueType& type);
    bool FindType(unsigned int typeID, VRO::TIssueType& type) const;
    bool FindAction(unsigned int actionID, VRO::TIssueAction& action) const;
    bool FindState(unsigned int stateID, VRO::TIssueState& state) const;
    // The actions of a type in the action list's order.
    std::vector<VRO::TIssueAction> GetActionsOfType(unsigned int typeID) const;
    // The current user first, then his groups.
    const VCM::CArray<unsigned int>& GetIdentities() const { return m_aIdentities; }
    unsigned int GetUserID() const { return m_nUserID; }
    bool CachesLoaded() const { return m_bCachesLoaded; }
    // The look-ups were loaded from this connection (not from one before it).
    bool IsLoadedFor(const VRM::CConnection& connection) const;
    unsigned int GetRootPermissions() const { return m_nRootPermissions; }
    CUserIssueActionMgr& GetActionMgr() { return *m_pActionMgr; }

    // Fills the look-ups from the connection's lists; called inside a server call of a
    // refresh. The refused actions, identities and display fields are built again for a new
    // connection or when asked (the node's own refresh asks: a refresh of the server's tree
    // then sees rights an administrator changed). False when a list is missing.
    bool LoadLookups(VRM::CConnection& connection, bool rebuild = false);

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    std::map<unsigned int, VRO::TIssueState> m_mStates;
    std::map<unsigned int, VCM::CString> m_mUserNames; // users, then groups
    std::map<unsigned int, VRO::TIssueField> m_mDisplayFields;
    std::vector<VRO::TIssueType> m_aTypes;
    std::vector<VRO::TIssueAction> m_aActions;
    VCM::CArray<unsigned int> m_aRefusedNonOwner;
    VCM::CArray<unsigned int> m_aRefusedOwner;
    VCM::CArray<unsigned int> m_aIdentities;
    std::unique_ptr<CUserIssueActionMgr> m_pActionMgr;
    // The serial of the connection the lists were built on (0: none): a connection made later
    // at the same address is another.
    uint64_t m_nLoadedFor = 0;
    unsigned int m_nUserID = 0;
    bool m_bCachesLoaded = false;
    unsigned int m_nRootPermissions = 0;
};

class CIssueViewFolderNode : public CNode
{
public:
    CIssueViewFolderNode(CReposNodeFactory* factory, const VRO::TIssueView& view);
    ~CIssueViewFolderNode() override;

    CReposNodeFactory* GetFactory() const;
    void UpdateView(const VRO::TIssueView& view);
    unsigned int GetViewID() const { return m_tView.ID; }
    const VRO::TIssueView& GetView() const { return m_tView; }

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    VRO::TIssueView m_tView;
};

// The folders, then the views of one folder (0: the root) as the factory's nodes; the root's
// rights when asked for. Marks the node offline when the server cannot be reached.
bool ListIssueViewFolder(CNode& node, CReposNodeFactory* factory, unsigned int folder,
                         VCM::CArray<CNodePtr>& children, unsigned int* rootRights);
// The look-ups of the repository's "Issue Views" node loaded from the connection; for lists
// that fill their rows inside their own server call.
void LoadIssueLookups(CReposNodeFactory* factory, VRM::CConnection& connection);
// The "Issue Views" node of the factory; null when none.
CIssueViewsNode* IssueViewsOf(CReposNodeFactory* factory);
// The shared Find and the menus' "&Find" item.
void RunIssueSearch(CReposNodeFactory* factory);
void AppendFindItem(CCommonMenu& menu);

} // namespace TARNIX::VWX
