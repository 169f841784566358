#pragma once

// The changesets submitted to streams on the server, as the stream browser lists them: a
// stream's "History" (kind 17), the repository's "All Changesets" (18), one changeset with the
// commands that start from it (37: merge it to another stream, roll it back, make a stream of
// it, run the server's changeset actions) and its items (41), which hand their menus to the
// stream's node of the same file revision. The stream and repository node factories keep them
// (makers registered by InstallSubmittedChangesetNodes).
//
// Menus and enable rules read what is known of the server (the hello's version, the access
// word, lists already fetched) and never connect; the commands fetch what they need under the
// connection's progress.

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXChangeItemSource.h"

#include <functional>
#include <map>
#include <memory>

namespace TARNIX::VRO
{
struct TChangeItem;
struct TCustomAction;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

// Command numbers of the submitted changesets' menus.
enum TSubmittedChangesetCmd : unsigned int
{
    CMD_CHANGESET_ROLLBACK = 20106,
    CMD_CHANGESET_STREAM_FROM = 20140,
    CMD_CHANGESET_COMPARE = CMDID_COMPARE,
    CMD_CHANGESET_CUSTOM_ACTIONS = CMDID_CUSTOM_ACTIONS,
    CMD_CHANGESET_PROPERTIES = CMDID_PROPERTIES,
    CMD_CHANGESET_MERGE_FORCED = 20192, // not the reinstate command
    CMD_CHANGESET_MERGE = CMDID_MERGE_CHANGES,
    CMD_CHANGESET_GET_FILES = 20204,
    CMD_CHANGESET_RELEASE_FROM = 20341,
    CMD_CHANGESET_VERSION_FROM = 20343,
};

// One changeset submitted to a stream, with its menu and its items as children.
class CSubmittedChangesetNode : public CChangesetNode, public IMappingChangeset
{
public:
    CSubmittedChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change);
    ~CSubmittedChangesetNode() override;

    enum : int
    {
        N_STREAM_COL = 4,
    };

    // IMappingChangeset: a workspace's "Submitted Changesets" lists this node; nothing is
    // submitted from it.
    bool GetChangeRecord(VRO::TChange& change) override;
    void SubmitChanges(CPerspectivePtr) override {}

    // The changeset window in view mode; saving there reads the lists that show it again.
    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetListColTxt(int col) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    int GetListColFormat(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // The changeset actions of the server (availability bit 0x10), loaded once while the
    // connection stays up; false when they could not be had.
    bool GetCustomActions();
    const VCM::CArray<VRO::TCustomAction>& GetLoadedCustomActions() const;

    // The path of a stream from the stream node factories the repository keeps ("a/b" for a
    // child b of a); "Unknown" when the stream's factory is not kept. Never connects.
    static VCM::CString KnownStreamPath(CReposNodeFactory* repos, unsigned int streamID);

    // Asks for the folder "Get Files" downloads into (parent, title); empty on Cancel. The
    // toolkit's directory chooser unless a test installs another; empty restores it.
    using TFolderAsker = std::function<VCM::CString(wxWindow* parent, const VCM::CString& title)>;

private:
    void MergeTo(bool forced);
    void GetFiles(CPerspectivePtr psp);
    void VersionOrReleaseFrom(unsigned int id, CPerspectivePtr psp);
    CReposNodeFactory* GetReposFactory() const;

    bool m_bCustomActionsLoaded = false;
    std::unique_ptr<VCM::CArray<VRO::TCustomAction>> m_pCustomActions; // never null
};

// One item of a submitted changeset. Its menu, enable rules, commands and activation are those
// of the stream's node of the same file revision (a history entry) or folder, looked up once
// and kept; a lookup that finds nothing is kept too, until the item is refreshed.
class CChangesetItemNode : public CNode, public IChangeItemSource
{
public:
    CChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item);
    ~CChangesetItemNode() override;

    enum : int
    {
        N_FILE_COL = 0,
        N_REVISION_COL = 1,
        N_MODIFIED_COL = 2,
        N_RENAME_COL = 3,
    };

    void UpdateChangeItem(const VRO::TChangeItem& item);
    bool GetChangeItem(VRO::TChangeItem& item) override;
    VCM::CString GetChangeID() const;
    unsigned int GetItemNo() const;
    bool IsFileType() const;
    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }
    // The stream's node of the item, looked up once (the history entry of the item's revision,
    // or the folder); empty when there is none.
    CNodePtr GetFileNode();
    // Forgets the kept lookup, found or not.
    void Refresh(int depth, bool force, bool defer) override;

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // The image of an item kind: 14, 16, 21, 15, 22 for kinds 0 to 4, 13 for any other.
    static EImageId KindImage(unsigned int kind);

private:
    CStreamNodeFactory* m_pStreamFactory;      // not owned; owns this node
    std::unique_ptr<VRO::TChangeItem> m_pItem; // never null
    CNodePtr m_oTarget;                        // the stream's node; empty: none found
    bool m_bLookedUp = false;                  // the lookup ran since the last refresh
};

// "History": the changesets of one stream, newest first, with a placeholder row where a child
// stream was made from it (rows of lists only; trees skip them).
class CArchivedChangesetsNode : public CNode
{
public:
    explicit CArchivedChangesetsNode(CStreamNodeFactory* factory);
    ~CArchivedChangesetsNode() override;

    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }

    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnChildListUpdateUI(unsigned int id, CNodePtr child) override;
    bool OnChildListCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

    // "path^change ID" of a changeset node of the stream; empty for any other row.
    static VCM::CString ComparePoint(const VCM::CString& streamPath, CNodePtr row);
    // The points of Compare with Previous of a row: the next changeset listed after it (the
    // one before it in time) on the left and the row on the right; without one, the row
    // alone on the left (empty for a placeholder) and nothing on the right.
    void PreviousComparePoints(const VCM::CString& streamPath, CNodePtr row, VCM::CString& left,
                               VCM::CString& right);

private:
    // The stream's path, from the online view's stream list; empty without one.
    VCM::CString StreamPath();
    void CompareWithPrevious(CPerspectivePtr psp, CNodePtr row);
    void MergeSelected(const VCM::CArray<CNodePtr>& nodes);

    CStreamNodeFactory* m_pStreamFactory; // not owned; owns this node
};

// "All Changesets": the changesets of every stream of the repository, narrowed on the server by
// the filter bar's text, which goes as a value of the list request.
class CArchivedChangesetsAllNode : public CNode, public IServerFilteredList
{
public:
    explicit CArchivedChangesetsAllNode(CReposNodeFactory* factory);
    ~CArchivedChangesetsAllNode() override;

    CReposNodeFactory* GetReposFactory() const { return m_pReposFactory; }
    void SetFilterString(const VCM::CString& text) { m_strFilter = text; }
    const VCM::CString& GetFilterString() const { return m_strFilter; }
    void SetServerFilterString(const VCM::CString& text) override { SetFilterString(text); }

    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int col) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    CReposNodeFactory* m_pReposFactory;            // not owned; owns this node
    VCM::CString m_strFilter;                      // sent with the list request
    std::map<unsigned int, VCM::CString> m_mPaths; // stream paths read with the list
};

// Orders changesets oldest first by change number (negative, 0, positive; never by subtracting).
int SortChangesets(const VRO::TChange& a, const VRO::TChange& b);

// Registers the makers of kinds 17, 18, 37 and 41.
void InstallSubmittedChangesetNodes(CServices& services);

// The folder question of CSubmittedChangesetNode in the program's services (tests); empty: the
// toolkit's chooser.
struct CSubmittedChangesetHooks
{
    CSubmittedChangesetNode::TFolderAsker m_fFolderAsker;
};

} // namespace TARNIX::VWX
