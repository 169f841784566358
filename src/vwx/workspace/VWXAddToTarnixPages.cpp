/*
 * Holds the three pages of the import wizard: the source folder, the destination and the files to
 * tick. Leaving the source page forward checks the path and starts a listing on a worker; the
 * completion handler, not the page's exit, stores the result in the wizard and moves on. The
 * destination page works either with a project panel or with a tree of stream folders, and stores
 * its choice in the wizard as it is left. The files page turns the stored listing into a checkable
 * node tree and answers later which entries are ticked. The pages share their data through the
 * wizard alone.
 */
#include "vwx/dialogs/VWXMsgBoxStyles.h"
#include "vwxworkspace/VWXAddToTarnixWizard.h"

#include "vcm/VCMException.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXAddToTarnixListing.h"
#include "vwxworkspace/VWXConsistencyResults.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>
#include <set>

namespace TARNIX::VWX
{

namespace
{

constexpr unsigned int kPanelFlags = 1125;

void WarnImportPage(wxWindow* parent, const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, MSGBOX_WARNING, parent, VCM::CString(), VCM::CString());
}

void WarnImportInFrame(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayWarningMsg(text);
}

// The tree item of one stream folder.
class CFolderItemData : public wxTreeItemData
{
public:
    // The id travels with the tree item, and the tree control deletes the data together with the
    // item.
    explicit CFolderItemData(unsigned int id) : m_nID(id) {}
    unsigned int m_nID; // the stream folder; 0 for the top
};

} // namespace

// What the listing works with and found.
struct TListParams
{
    // Filled on the GUI thread before the worker starts, then used by the worker alone until the
    // completion handler takes it over and frees it.
    VCM::CFilePath m_oFolder;                           // resolved
    std::vector<VCM::CFilePath> m_aRoots;               // every workspace's roots
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // its progress; may be null
    TImportListing m_oListing;
};

// ---- the source folder ----

CAddToTarnixWizSrcFolderPg::CAddToTarnixWizSrcFolderPg(CAddToTarnixWizard* wizard)
    : CWizardPage(wizard, L"AddToTarnixSrcFolderPg", L"Select Folder",
                  L"Select the location of the files you wish to import"),
      m_pWizard(wizard)
{
    Bind(wxEVT_BUTTON, &CAddToTarnixWizSrcFolderPg::OnSelectFolder, this, XRCID("btnSelectFolder"));
    Bind(wxEVT_TEXT, &CAddToTarnixWizSrcFolderPg::OnEditPath, this, XRCID("edtDirectory"));
}

CAddToTarnixWizSrcFolderPg::~CAddToTarnixWizSrcFolderPg()
{
    // A listing still running ends before the page's members go.
    CWindowTaskWorker::EndTasksOf(this);
}

// Gives null when the page has no such field or it is of another type; the callers test for that.
wxTextCtrl* CAddToTarnixWizSrcFolderPg::GetPathField() const
{
    return dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtDirectory")));
}

void CAddToTarnixWizSrcFolderPg::OnCreateControls()
{
    wxTextCtrl* field = GetPathField();
    if (!field)
        return;
    // The last folder imported, or nothing: never the home folder, which is not imported
    // whole.
    field->SetValue(VRO::COptionsConfig().GetLastStreamImportPath());
    UpdatePathWarnings();
    field->AutoCompleteDirectories();
}

void CAddToTarnixWizSrcFolderPg::OnSelectFolder(wxCommandEvent&)
{
    wxTextCtrl* field = GetPathField();
    if (!field)
        return;
    wxDirDialog chooser(this, L"Choose a directory", field->GetValue(), wxDD_DIR_MUST_EXIST);
    if (chooser.ShowModal() != wxID_OK)
        return;
    // ChangeValue sends no text event, unlike SetValue, so OnEditPath does not run and the check
    // has to be called here.
    field->ChangeValue(chooser.GetPath());
    UpdatePathWarnings();
}

void CAddToTarnixWizSrcFolderPg::OnEditPath(wxCommandEvent& event)
{
    UpdatePathWarnings();
    // Skipping lets the event go on to other handlers after the check.
    event.Skip();
}

// Checks the field's path and shows the verdict on the field itself; returns whether the path may
// be imported. The tooltip doubles as the store for the reason: OnExit reads it back for its
// message. This runs at every edit, so the verdict follows the typing.
bool CAddToTarnixWizSrcFolderPg::UpdatePathWarnings()
{
    wxTextCtrl* field = GetPathField();
    if (!field)
        return false;
    // The resolved path is not needed for the verdict, so null is passed; OnExit asks for it
    // separately.
    const TImportFolderProblem problem =
        CheckImportFolder(field->GetValue(), m_pWizard->GetWorkspaceRoots(), nullptr);
    const wchar_t* warning = nullptr;
    switch (problem)
    {
    case IMPORT_FOLDER_MISSING:
        warning = L"Warning: There are no files to import at this location";
        break;
    case IMPORT_FOLDER_IN_WORKSPACE:
        warning = L"Warning: A workspace has already been created at or above this location";
        break;
    case IMPORT_FOLDER_HOME_OR_ROOT:
        warning = L"Warning: The home folder and the file system's root are not imported whole";
        break;
    case IMPORT_FOLDER_OK:
        break;
    }
    if (warning)
    {
        field->SetForegroundColour(wxColour(L"RED"));
        field->SetToolTip(warning);
        // The caret goes to the end and the focus stays in the field, so that the user can go on
        // typing while the path is still incomplete.
        field->SetInsertionPointEnd();
        field->SetFocus();
        field->Refresh();
        return false;
    }
    // A null colour brings back the control's default, and the emptied tooltip makes sure that an
    // old warning is not read back later.
    field->SetForegroundColour(wxNullColour);
    field->SetToolTip(L"");
    field->Refresh();
    return true;
}

// Going forward is always answered with false, even for a good path: the listing has to finish
// first, and OnListWorkerCompleted then makes the move itself. Any other direction is let through
// unchecked.
bool CAddToTarnixWizSrcFolderPg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    wxTextCtrl* field = GetPathField();
    // While a listing runs, a second one must not start, since both would fill the same wizard
    // arrays.
    if (m_bListing || !field)
        return false;
    if (!UpdatePathWarnings())
    {
        const wxString tip = field->GetToolTipText();
        WarnImportInFrame(
            tip.empty() ? wxString(L"This is not a valid location to import your files ") : tip);
        return false;
    }
    // What an earlier listing left is dropped first. If the user comes back, picks another folder
    // and cancels, the wizard then holds no files of the old folder.
    m_pWizard->GetFiles().RemoveAll();
    m_pWizard->GetFolders().RemoveAll();
    m_pWizard->GetHiddenFiles().clear();
    m_pWizard->GetHiddenFolders().clear();
    VRO::COptionsConfig().SetLastStreamImportPath(field->GetValue());
    auto* params = new TListParams;
    // The roots are left empty because UpdatePathWarnings has just checked the path against them;
    // this call is made for the resolved folder alone.
    CheckImportFolder(field->GetValue(), {}, &params->m_oFolder);
    params->m_aRoots = m_pWizard->GetWorkspaceRoots();
    params->m_pConnection =
        m_pWizard->GetReposProxy() ? m_pWizard->GetReposProxy()->GetConnection() : nullptr;
    // Both flags are set before the worker exists, so no event in between can start another
    // listing or close the wizard. OnListWorkerCompleted clears them.
    m_bListing = true;
    m_pWizard->SetTaskRunning(true);
    new CWindowTaskWorker(
        this, this,
        static_cast<CWindowTaskWorker::TPart>(&CAddToTarnixWizSrcFolderPg::OnListWorker),
        static_cast<CWindowTaskWorker::TPart>(&CAddToTarnixWizSrcFolderPg::OnListWorkerCompleted),
        params);
    return false;
}

// Works on the params alone and touches no window and no member of the page, since it is the
// worker part. The completion handler does the GUI work.
void CAddToTarnixWizSrcFolderPg::OnListWorker(void* data)
{
    auto* params = static_cast<TListParams*>(data);
    VRM::IConnectionProxyBase* connection = params->m_pConnection;
    VRM::CProgressBarAuto progress(connection);
    progress.Begin(L"Listing the files to import", 0, true, false);
    // The walk knows nothing of the progress dialog, so the question is translated: an update that
    // throws EProgressCancel becomes true, and the walk ends by returning instead of by an
    // exception. Without a connection there is nothing to ask and the listing runs to its end.
    ListFolderForImport(params->m_oFolder, params->m_aRoots, params->m_oListing,
                        [connection]()
                        {
                            if (!connection)
                                return false;
                            try
                            {
                                connection->OnProgressUpdate(0, nullptr);
                                return false;
                            }
                            catch (const VRM::EProgressCancel&)
                            {
                                return true;
                            }
                        });
}

void CAddToTarnixWizSrcFolderPg::OnListWorkerCompleted(void* data)
{
    // Takes ownership of what OnExit allocated, so each early return below frees it.
    std::unique_ptr<TListParams> params(static_cast<TListParams*>(data));
    // The flags are cleared before any return; otherwise a cancelled or empty listing would leave
    // the wizard disabled and the page blocked.
    m_bListing = false;
    m_pWizard->SetTaskRunning(false);
    TImportListing& listing = params->m_oListing;
    // After a cancel the partial result is dropped. The wizard's arrays stay empty, as OnExit left
    // them, and the user stays on this page.
    if (listing.m_bCancelled)
        return;
    for (int i = 0; i < listing.m_aSkipped.GetCount(); ++i)
        WarnImportInFrame(VCM::CString().Format(L"'%s' is left out: it is another workspace or it "
                                                L"cannot be read.",
                                                listing.m_aSkipped[i].wc_str()));
    // The folders need no test of their own: the walk keeps a folder only when a file or link is
    // below it, so no files means no folders.
    if (listing.m_aFiles.GetCount() == 0)
    {
        WarnImportInFrame(L"The selected location does not contain any files.");
        return;
    }
    // The four arrays are handed over together because the hidden flags are matched to the paths
    // by index.
    m_pWizard->GetFiles() = listing.m_aFiles;
    m_pWizard->GetFolders() = listing.m_aFolders;
    m_pWizard->GetHiddenFiles() = listing.m_aHiddenFiles;
    m_pWizard->GetHiddenFolders() = listing.m_aHiddenFolders;
    // Set with the files, so the wizard's source folder is the one its list was made from. The new
    // workspace later maps this folder.
    m_pWizard->SetSourceFolder(params->m_oFolder);
    m_pWizard->NavigateToPage(GetNext(), CWizard::DIRECTION_FORWARD);
}

// ---- the destination ----

namespace
{

// The destination is a project item or a stream of the projects tree where the projects
// perspective may be shown; a stream folder otherwise.
bool PicksProjectItem(CAddToTarnixWizard* wizard)
{
    // The cast fails when there is no frame or it is of another class, and the wizard then falls
    // back to stream folders.
    auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame());
    return frame && wizard->GetFactory() && CStreamPickers::HasPanelMaker() &&
           frame->EnablePsp(PSP_PROJECTS, true);
}

} // namespace

// Asks the question once and passes the answer on, so that the page's title and the choice of
// panel rest on the same reply.
CAddToTarnixWizDstStreamPg::CAddToTarnixWizDstStreamPg(CAddToTarnixWizard* wizard)
    : CAddToTarnixWizDstStreamPg(wizard, PicksProjectItem(wizard))
{
}

CAddToTarnixWizDstStreamPg::CAddToTarnixWizDstStreamPg(CAddToTarnixWizard* wizard, bool projects)
    : CWizardPage(wizard, L"AddToTarnixDestinationPg", L"Select Destination",
                  projects ? L"Select the Version/Feature or Stream"
                           : L"Select the Folder where to add the new stream"),
      m_pWizard(wizard)
{
    if (projects)
        m_pPanel =
            CStreamPickers::MakePanel(this, CPerspectivePtr(), wizard->GetFactory(), kPanelFlags);
    // From here on m_pPanel tells the mode: with a panel the tree is never made, and without one
    // the tree below is built. The other methods test the two pointers instead of keeping a flag.
    if (m_pPanel)
    {
        CWindow::AttachCtrl(L"lstFolders", m_pPanel->GetPickerWindow());
        // These controls serve the tree mode. With a panel the name comes from the chosen item, so
        // they are hidden.
        for (const char* name : {"staticTopLabel", "staticLabel1", "edtStreamName", "btnNewFolder"})
            if (wxWindow* window = FindWindow(XRCID(name)))
                window->Hide();
        return;
    }
    m_pTree =
        new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                       wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT | wxTR_SINGLE);
    CWindow::AttachCtrl(L"lstFolders", m_pTree);
    if (auto* name = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtStreamName"))))
        name->ChangeValue(wizard->GetStreamName());
    // Without an installed opener nothing could make a folder, so the button is greyed out; OnNew
    // tests the opener again before calling it.
    if (wxWindow* button = FindWindow(XRCID("btnNewFolder")))
        button->Enable(static_cast<bool>(Services().Get<CStreamOpeners>().m_fNewStream));
    Bind(wxEVT_BUTTON, &CAddToTarnixWizDstStreamPg::OnNew, this, XRCID("btnNewFolder"));
}

CAddToTarnixWizDstStreamPg::~CAddToTarnixWizDstStreamPg() = default;

void CAddToTarnixWizDstStreamPg::OnCreateControls()
{
    if (m_pPanel)
        m_pPanel->Initialise();
    else
        RefreshFolders(0);
}

// Rebuilds the tree from the server and selects the folder with selectID. When no folder has that
// id, as after a failed read, the top stays selected, so a rebuilt tree always has a selection.
void CAddToTarnixWizDstStreamPg::RefreshFolders(unsigned int selectID)
{
    if (!m_pTree)
        return;
    m_pTree->DeleteAllItems();
    VRO::CReposViewProxy* repos = m_pWizard->GetReposProxy();
    const wxTreeItemId top = m_pTree->AddRoot(repos ? repos->GetName() : VCM::CString(L"Streams"),
                                              -1, -1, new CFolderItemData(0));
    wxTreeItemId chosen = top;
    VRO::CStreamEnum* streams = nullptr;
    try
    {
        CServerProgressScope scope(repos ? repos->GetConnection() : nullptr, L"Reading streams");
        VCM::TObjectInvokeRef<VRO::CReposView> view =
            repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
        streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
        // The records have to be fetched before the loop below can enumerate them.
        if (streams)
            streams->GetDataFromServer();
    }
    catch (const EBaseException&)
    {
        // A failed read is not reported here: the tree shows just its top, which can still be
        // chosen as the destination.
        streams = nullptr;
    }
    // A std::function, because a lambda cannot name itself to recurse. Each call has its own
    // position, so the enumeration of a child does not disturb its parent's. With folder 5 under 0
    // and folder 9 under 5, fill(top, 0) adds 5, fill(5) adds 9, and fill(9) finds nothing.
    std::function<void(const wxTreeItemId&, unsigned int)> fill =
        [&](const wxTreeItemId& item, unsigned int parent)
    {
        VRO::POSITION pos = nullptr;
        VRO::TStream stream;
        for (bool more = streams->GetFirst(pos, parent, stream); more;
             more = streams->GetNext(pos, parent, stream))
        {
            // Streams that are not folders are passed over, since a new stream can only be placed
            // in a folder here.
            if (!stream.m_bIsFolder)
                continue;
            const wxTreeItemId child = m_pTree->AppendItem(item, stream.m_strName, -1, -1,
                                                           new CFolderItemData(stream.m_nID));
            if (stream.m_nID == selectID)
                chosen = child;
            fill(child, stream.m_nID);
        }
    };
    if (streams)
        fill(top, 0);
    m_pTree->ExpandAll();
    m_pTree->SelectItem(chosen);
}

// Tells by its result whether a folder is selected, because the id cannot: 0 is a valid answer and
// means the top. folderID is left as it was when the result is false.
bool CAddToTarnixWizDstStreamPg::GetSelectedFolder(unsigned int& folderID, bool warn)
{
    const wxTreeItemId item = m_pTree ? m_pTree->GetSelection() : wxTreeItemId();
    auto* data = item.IsOk() ? dynamic_cast<CFolderItemData*>(m_pTree->GetItemData(item)) : nullptr;
    if (!data)
    {
        if (warn)
            WarnImportPage(this, L"You must select a stream folder.");
        return false;
    }
    folderID = data->m_nID;
    return true;
}

void CAddToTarnixWizDstStreamPg::OnNew(wxCommandEvent&)
{
    unsigned int folderID = 0;
    if (!m_pTree || !Services().Get<CStreamOpeners>().m_fNewStream ||
        !GetSelectedFolder(folderID, true))
        return;
    bool createdWorkspace = false;
    // The tree is read again only if the opener reports success, with the folder used as parent
    // selected once more.
    if (Services().Get<CStreamOpeners>().m_fNewStream(this, m_pWizard->GetReposProxy(), folderID,
                                                      true, false, createdWorkspace))
        RefreshFolders(folderID);
}

// Stores the choice in the wizard. With a panel, going back stores nothing and going forward needs
// a selected item. With the tree, both ways store the name, but only the forward way insists on a
// folder and a valid name, so a half-typed name survives a step back.
bool CAddToTarnixWizDstStreamPg::OnExit(CWizard::TDirection direction)
{
    if (m_pPanel)
    {
        if (direction != CWizard::DIRECTION_FORWARD)
            return true;
        VRO::TStreamData item;
        if (!m_pPanel->GetSelectedData(item, true))
            return false;
        m_pWizard->SetProjectDetails(item);
        return true;
    }
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtStreamName")));
    const VCM::CString name = field ? VCM::CString(field->GetValue()) : VCM::CString();
    unsigned int folderID = 0;
    // The message for a missing selection is wanted only on the way forward; going back must not
    // be held up by it.
    const bool hasFolder = GetSelectedFolder(folderID, direction == CWizard::DIRECTION_FORWARD);
    if (direction == CWizard::DIRECTION_FORWARD)
    {
        if (!hasFolder)
            return false;
        if (name.empty())
        {
            WarnImportPage(this, L"You must specify a stream name");
            return false;
        }
        if (!VDB::TStreamRecord::IsValidName(name))
        {
            WarnImportPage(
                this, VCM::CString().Format(L"'%s' is not a valid stream name", name.wc_str()));
            return false;
        }
    }
    // Without a selection on the way back, the parent chosen earlier stays in force.
    if (hasFolder)
        m_pWizard->SetParentFolder(folderID);
    m_pWizard->SetStreamName(name);
    return true;
}

// ---- the files ----

CAddToTarnixWizFilesPg::CAddToTarnixWizFilesPg(CAddToTarnixWizard* wizard)
    : CWizardPage(wizard, L"AddToTarnixFilesPg", L"Select Files",
                  L"Select the Items to add to Tarnix"),
      m_pWizard(wizard)
{
    // A report list with a single column and no header; Initialise runs after the checks are
    // switched on, and AttachCtrl then puts the list in the place the layout keeps for it.
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT | wxLC_NO_HEADER, 1);
    m_pList->SetShowHeaderIfNecessary(false);
    m_pList->EnableChecks(true);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstFiles", m_pList);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pList->CheckAllItems(true); },
        XRCID("btnCheckAll"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pList->CheckAllItems(false); },
        XRCID("btnUncheckAll"));
}

CAddToTarnixWizFilesPg::~CAddToTarnixWizFilesPg()
{
    // The list is navigated away while the nodes it shows still exist; they are deleted after
    // that.
    if (m_pList)
        m_pList->OnNavigateAway(true);
    if (m_pResults)
        m_pResults->Delete();
}

// Builds the checkable tree anew from the wizard's arrays, unless the page is entered backward,
// when the user's ticks are kept.
bool CAddToTarnixWizFilesPg::OnEnter(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    auto* results = new CConsistencyResultsNode(VCM::TObjectRef<VRW::CWorkspace>(), false);
    results->SetResults(m_pWizard->GetFiles(), m_pWizard->GetFolders(), RESULT_ITEM_NEW);
    results->Refresh(0, true, false);
    // Hidden entries (a name starting with ".") start unticked: the user ticks them on purpose.
    std::set<VCM::CString> hidden;
    // The flags are read by index with a size test, so a path without a flag counts as not hidden
    // instead of reading past the end.
    const std::vector<bool>& hiddenFiles = m_pWizard->GetHiddenFiles();
    const std::vector<bool>& hiddenFolders = m_pWizard->GetHiddenFolders();
    for (int i = 0; i < m_pWizard->GetFiles().GetCount(); ++i)
        if (i < static_cast<int>(hiddenFiles.size()) && hiddenFiles[i])
            hidden.insert(m_pWizard->GetFiles()[i].GeneratePath());
    for (int i = 0; i < m_pWizard->GetFolders().GetCount(); ++i)
        if (i < static_cast<int>(hiddenFolders.size()) && hiddenFolders[i])
            hidden.insert(m_pWizard->GetFolders()[i].GeneratePath());
    // The ticks are matched by path and not by index, because files and folders are mixed among
    // the children here. With ".env" and "a.txt" listed, the first is found in the set and starts
    // unticked, the second starts ticked.
    const VCM::CArray<CNodePtr>& children = results->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        CNode* child = children[i];
        VCM::CString path;
        if (auto* file = dynamic_cast<CConsistencyResultFileNode*>(child))
            path = file->GetFilePath().GeneratePath();
        else if (auto* folder = dynamic_cast<CConsistencyResultFolderNode*>(child))
            path = folder->GetFilePath().GeneratePath();
        child->SetChecked(hidden.count(path) == 0, false);
    }
    // The list gets the new node before the old one is deleted, so it does not point at a deleted
    // tree in between.
    m_pList->SetNode(CNodePtr(results));
    if (m_pResults)
        m_pResults->Delete();
    m_pResults = results;
    m_pList->PopulateIfNecessary(true);
    // Width -1 fits the column to its longest entry, so it has to follow the filling of the list.
    m_pList->SetColumnWidth(0, -1);
    return true;
}

bool CAddToTarnixWizFilesPg::OnExit(CWizard::TDirection direction)
{
    // Ticks are required for Finish alone; the user may go back with nothing ticked.
    if (direction != CWizard::DIRECTION_FINISH)
        return true;
    VCM::CArray<VCM::CFilePath> files, folders;
    GetSelectedFiles(files);
    GetSelectedFolders(folders);
    // One ticked folder is enough, since folders are added to the stream in their own right.
    if (files.GetCount() + folders.GetCount() > 0)
        return true;
    WarnImportPage(this, L"No files or folders have been selected");
    return false;
}

// The array is emptied first, so the caller gets the present ticks and nothing older, and an empty
// array when the page has not been entered yet.
void CAddToTarnixWizFilesPg::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files) const
{
    files.RemoveAll();
    if (m_pResults)
        m_pResults->GetSelectedFiles(files);
}

void CAddToTarnixWizFilesPg::GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders) const
{
    folders.RemoveAll();
    if (m_pResults)
        m_pResults->GetSelectedFolders(folders);
}

} // namespace TARNIX::VWX
