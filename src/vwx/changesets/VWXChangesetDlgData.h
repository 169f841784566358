#pragma once

// The mode object of the changeset window (VWXChangesetDlg.h). One window shows every kind of
// changeset; what differs between viewing, amending, submitting, shelving, resolving and
// reviewing lives in a subclass of CChangesetDlgData: the title, the tool bar, the pages, what
// each command does, the item windows and whether the window may close. The window owns its
// data object and deletes it (with the save functor) when it is destroyed.
//
// Order of calls: Attach, Initialise (the dialog's temporary folder, DoInitialise),
// CreateToolbar, EnableChecks, the top pane's page and list operations, ConstructNullWnd,
// GetBottomAccEntries, ValidateChildNode per row, SetFocusDescription; then the commands;
// Finalise from the window's destructor.
//
// What holds:
// 1. The temporary folder is a fresh folder "Changeset..." below the program's private
//    temporary folder, mode 0700; every file an item window writes stays inside it.
// 2. A description is marked clean only after it was stored; a failed store keeps the text.
// 3. The editor, diff and null windows are children of the window's splitter; the data object
//    never deletes them.

#include "vcm/VCMArray.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMString.h"
#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/accel.h>
#include <wx/object.h>

#include <functional>
#include <map>

class wxToolBar;
class wxWindow;

namespace TARNIX::VDB
{
class CChangeIntegrations;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRO
{
struct TIssueHistory;
}

namespace TARNIX::VWX
{

class CChangesetDlg;
class CReposNodeFactory;
class CMappingNodeFactory;

// What a changeset window is opened for.
enum TChangesetDlgAction : int
{
    CSDLG_VIEW = 0,           // a submitted changeset, or a workspace's integrated change
    CSDLG_AMEND = 1,          // a workspace change's description
    CSDLG_SUBMIT = 2,         // a workspace's local change
    CSDLG_RESOLVE = 3,        // an incoming merge
    CSDLG_VIEW_REVIEW = 4,    // a changeset under review, not reviewed
    CSDLG_REVIEW = 5,         // reviewing a changeset
    CSDLG_VIEW_SHELVESET = 6, // a shelveset
    CSDLG_SHELVE = 7,         // shelving a local change
    CSDLG_SHELVE_REVERT = 8,  // shelving, then reverting the local change
    CSDLG_MERGE_FEATURE = 9,  // all changes of a feature stream into another; any value above
                              // counts as this one
};

// The title word of an action; empty for 9 and above.
const wchar_t* ChangesetDlgActionWord(int action);
// Actions 1, 2, 7, 8: a local change whose description must not be empty.
bool ChangesetDlgNeedsDescription(int action);

// The word beside a tool is part of its button: a click on it runs the tool's command while the
// tool is enabled.
void AddToolLabel(wxToolBar* bar, int id, const wchar_t* text);

// What a mode object runs after a successful submit, shelve or save; owned by the data object.
class CChangesetDlgFunctor
{
public:
    virtual ~CChangesetDlgFunctor() = default;
    virtual void Implement() = 0;
};

// Refreshes a workspace's views and its stream's history after a submit or shelve.
class CChangesetDlgRefreshFactoryFunctor : public CChangesetDlgFunctor
{
public:
    explicit CChangesetDlgRefreshFactoryFunctor(CMappingNodeFactory* factory) : m_pFactory(factory)
    {
    }
    void Implement() override;

private:
    CMappingNodeFactory* m_pFactory; // not owned; null: nothing to refresh
};

// The tool-bar state of the main window (CFrameBase::TToolbarState): 0 small images.
using TChangesetToolbarState = int;

class CChangesetDlgData : public wxObject
{
public:
    CChangesetDlgData(const TChangesetDlgAction& action, const VRO::TChange& change);
    ~CChangesetDlgData() override;
    CChangesetDlgData(const CChangesetDlgData&) = delete;
    CChangesetDlgData& operator=(const CChangesetDlgData&) = delete;

    // ---- the mode's answers, in the window's order of asking ----
    virtual VCM::CString GetTitle() const;
    virtual bool EnableChecks() const { return false; }
    virtual bool SetFocusDescription() const { return false; }
    // Stores the description; true when stored. May throw EDatabaseError.
    virtual bool SaveDescription(const VCM::CString& description) = 0;
    virtual wxWindow* CreateWindowFromChangeItem(const VRO::TChangeItem& item);
    virtual bool CanSave() const { return CanEditDescription(); }
    virtual bool CanSubmit() const = 0;
    virtual bool CanShelve() const = 0;
    virtual bool CanAddItems() const = 0;
    virtual bool CanCheckConsistency() const { return CanAddItems(); }
    virtual bool CanEditDescription() const = 0;
    // Stores a dirty description; false when that failed (the text stays dirty).
    virtual bool Save(const VCM::CString& description);
    virtual void Submit() {}
    virtual void Shelve(const VCM::CString&) {}
    virtual void AddItems() {}
    virtual void CheckConsistency() {}
    virtual void ItemSelected() {}
    virtual void ViewOriginalChange(const VRO::TChangeItem&) {}
    virtual void OnViewOriginalChange() {}
    virtual void ViewIssues() {}
    // Whether the View Issues command has a window to open.
    virtual bool CanViewIssues() const { return false; }
    virtual void ResolveItem(const VRO::TChangeItem&) {}
    // Hands an event the window did not handle to the item window below; true when handled.
    virtual bool ProcessEvent(wxWindow* bottom, wxEvent& event);
    virtual bool GetBottomAccEntries(wxWindow* bottom, VCM::CArray<wxAcceleratorEntry>& entries);
    // True keeps the window open. The base refuses while a background task of the window
    // runs, since its completion part still needs the window and this object.
    virtual bool VetoClose() { return IsTaskRunning(); }
    virtual VCM::CString GetDisplayChange() const = 0;
    virtual VCM::CString GetDisplayClient() const { return m_tChange.m_strClientName; }
    virtual VCM::CString GetDisplayStream() const = 0;
    virtual VCM::CString GetDisplayDate() const;
    virtual VCM::CString GetDisplayStatus() const;
    virtual bool GetIssueHistories(VCM::CArray<VRO::TIssueHistory>& histories) const;
    virtual CChangesetMyTasksNodePtr GetMyTasksNode() { return CChangesetMyTasksNodePtr(); }
    // The same node as a generic handle, which a list view shows; empty without it.
    virtual CNodePtr GetMyTasksRow() { return CNodePtr(); }
    virtual CChangesetLinkedTasksNodePtr GetLinkedTasksNode() = 0;
    // The node whose children fill the item list; may clear enableChecks.
    virtual CNodePtr GetNode(bool& enableChecks) = 0;
    // The first-item rule: the row's node when it may be selected first, else empty.
    virtual CNodePtr ValidateChildNode(CNodePtr& child) const;
    virtual bool SetFocusOnDescription() const { return false; }
    virtual CReposNodeFactory* GetReposFactory() const = 0;
    virtual VRM::IConnectionProxyBase* GetConnectionProxy() const = 0;
    virtual void GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right);
    virtual void DoInitialise() {}
    virtual void DoFinalise() {}
    // True when the mode added tools of its own; Submit, Shelve, Add and Check are then left
    // out.
    virtual bool AddReviewTools(wxToolBar*, TChangesetToolbarState) { return false; }
    // False: no item window can be made (the null window is shown).
    virtual bool GetFileOptions(unsigned short& options) const = 0;
    virtual wxWindow* CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                    const unsigned short& options) = 0;
    virtual wxWindow* CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                                     const unsigned short& options) = 0;
    virtual wxWindow* CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                       const unsigned short& options) = 0;
    // Completes the default title of the actions other than 2, 7 and 8.
    virtual void FormatTitle(VCM::CString& title) const = 0;
    virtual void AddSaveTBButton(wxToolBar* bar);
    // The save tool of a data whose save submits merged changes: "Submit (Ctrl+S)".
    void AddSubmitMergedTBButton(wxToolBar* bar);
    // A lower-pane window the mode made once and shows again (never destroyed by the window).
    virtual bool KeepsWindow(wxWindow*) const { return false; }

    // ---- shared behaviour ----
    void Attach(CChangesetDlg* dlg) { m_pDlg = dlg; }
    CChangesetDlg* GetDlg() const { return m_pDlg; }
    // Makes the temporary folder (false when it could not be made), then DoInitialise.
    bool Initialise();
    void Finalise();
    wxWindow* GetNULLWnd() const { return m_pNullWnd; }
    wxWindow* ConstructNullWnd();
    wxToolBar* CreateToolbar();
    void SetSaveFunctor(CChangesetDlgFunctor* functor);
    CChangesetDlgFunctor* GetSaveFunctor() const { return m_pFunctor; }
    const VCM::CArray<unsigned int>& GetSelectFileIDs() const { return m_aSelectFileIDs; }
    void SetSelectFileIDs(const VCM::CArray<unsigned int>& ids) { m_aSelectFileIDs = ids; }
    const VRO::TChange& GetChangeset() const { return m_tChange; }
    TChangesetDlgAction GetAction() const { return m_eAction; }
    bool GetDescription(VCM::CString& description);
    bool GetMergedFromIntegrations(VDB::CChangeIntegrations& integrations);
    bool GetMergedToIntegrations(VDB::CChangeIntegrations& integrations);
    const VCM::CTempDir& GetTempDir() const { return m_oTempDir; }
    // A path for a file of the item inside the temporary folder: the item's last name with
    // anything that could lead out of the folder replaced; empty without a folder.
    VCM::CString TempFilePath(const VCM::CString& itemPath, const wchar_t* prefix) const;

    // The item window the editor or diff maker made last (null: none); the window destroys
    // it when another replaces it in the bottom pane.
    wxWindow* GetItemWnd() const { return m_pItemWnd; }
    void ForgetItemWnd() { m_pItemWnd = nullptr; }
    // A background task of the window runs (the close is refused meanwhile).
    bool IsTaskRunning() const { return m_nTasks > 0; }
    void TaskStarted() { ++m_nTasks; }
    void TaskEnded()
    {
        if (m_nTasks > 0)
            --m_nTasks;
    }

protected:
    // Remembers the window a maker made as the item window, and returns it.
    wxWindow* KeepItemWindow(wxWindow* window);
    bool ToolbarSmall() const;

    CChangesetDlg* m_pDlg = nullptr;            // the owner window; set by Attach
    TChangesetDlgAction m_eAction;              // what the window was opened for
    VRO::TChange m_tChange;                     // the changeset shown
    VCM::CTempDir m_oTempDir;                   // the dialog's own folder; removed by Finalise
    CChangesetDlgFunctor* m_pFunctor = nullptr; // owned; null: none
    wxWindow* m_pNullWnd = nullptr;             // child of the splitter; made once
    wxWindow* m_pItemWnd = nullptr;             // the last maker-made item window, or null
    VCM::CArray<unsigned int> m_aSelectFileIDs; // workspace file IDs to start checked
    int m_nTasks = 0;                           // background tasks running
};

// The information pages that later parts bring, made by name: "Issues", "MyTasks",
// "LinkedTasks", "MergedFrom", "MergedTo". The top pane decides whether a page applies and
// asks the maker; without a maker the page is not made. The task pages' makers take their
// node from the data object (GetMyTasksRow, GetLinkedTasksNode); the linked-tasks maker
// refreshes it once and makes no page (null) when it has no children.
struct TChangesetPageArgs
{
    CChangesetDlgData* m_pData = nullptr;
    CReposNodeFactory* m_pFactory = nullptr;                       // may be null
    const VCM::CArray<VRO::TIssueHistory>* m_pHistories = nullptr; // "Issues"
    const VDB::CChangeIntegrations* m_pIntegrations = nullptr;     // "MergedFrom", "MergedTo"
};
// A group of the program's services (VWXServices.h); GetMaker reads the application's.
struct CChangesetPageMakers
{
    using TMaker = std::function<wxWindow*(wxWindow* notebook, const TChangesetPageArgs& args)>;
    // An empty maker takes the page's away.
    void SetMaker(const VCM::CString& name, TMaker maker);
    static const TMaker* GetMaker(const VCM::CString& name);

    std::map<VCM::CString, TMaker> m_aMakers;
};

// The windows the dialog's commands open that other parts bring: the add-items dialog (its
// modal result), the issues dialog of a workspace. Without one the command is disabled.
struct CChangesetDlgOpeners
{
    using TAddItems = std::function<int(wxWindow* parent, CMappingNodeFactory* factory,
                                        const VCM::CString& changeID)>;
    using TIssues =
        std::function<void(wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID)>;
    // The new local changeset dialog (its modal result, 5100 for OK).
    using TCreation = std::function<int(wxWindow* parent, CMappingNodeFactory* factory)>;
    TAddItems m_fAddItems;
    TIssues m_fIssues;
    TCreation m_fCreation;
};

} // namespace TARNIX::VWX
