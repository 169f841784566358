/*
 * Runs the general page of a workspace's property sheet, for making a workspace as well as for
 * amending one: the stream, the local folder or folders, the friendly name and the options. A new
 * selection in the stream picker only sets a flag; the next idle event turns it into a proposed
 * folder and name, which give way once the user has typed their own. The mapping lives in two
 * parallel arrays, stream folders and local folders, where a single pair mirrors the folder box.
 * OnOk checks the input and fills the members that PrepareOnServer then works from, so
 * PrepareOnServer has to come second.
 */
#include "vwxworkspace/VWXWorkspacePropSheet.h"

#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxworkspace/VWXWorkspaceRootFolderDlg.h"
#include "vwxworkspace/VWXWorkspaceStreamList.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// The result is null when the page has no control of that name or when the control is not a T, so
// callers test it before use.
template <class T>
T* Find(wxWindow* page, const char* name)
{
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

// Without a frame the text is dropped; the caller's own return value still reports the refusal.
void ErrorToFrame(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, false);
}

// The answer is a wx ID. Callers compare it with the one they need, such as wxID_YES, so a message
// closed in another way counts as a no.
int Message(const VCM::CString& text, long style, const VCM::CString& key = VCM::CString())
{
    return wxGetApp().DisplayMessage(text, style, nullptr, VCM::CString(), key);
}

// Every local folder of every workspace the connection database knows, of all servers.
// The folders of every workspace but the one of ID except (0: none left out).
VCM::CArray<VCM::CFilePath> AllWorkspaceFolders(unsigned int except = 0)
{
    VCM::CArray<VCM::CFilePath> folders;
    try
    {
        VRM::CConnectDB* db = VRM::CServerInfo::GetConnectDB();
        // No connection database gives an empty list, which the callers read as no clash with
        // another workspace.
        if (!db)
            return folders;
        // Declared before the iterator and therefore destroyed after it, so the database stays
        // attached for the whole walk.
        VRM::CConnectDBAutoAttach attach(db);
        VDB::CIterator<VDB::TMappingRecord> it(&db->m_oMappingTable, 0, nullptr);
        VDB::TMappingRecord record;
        for (bool found = it.GetFirst(&record); found; found = it.GetNext(&record))
        {
            if (except != 0 && record.ID == except)
                continue;
            VCM::CArray<VCM::CFilePath> sources, dests;
            // One workspace can map several paths. Only the local side counts here, so a record
            // with three pairs adds three folders.
            record.GetMultiPathEntries(sources, dests);
            for (int i = 0; i < dests.GetCount(); ++i)
                folders.Add(dests[i]);
        }
    }
    catch (const EBaseException&)
    {
        // Other workspaces only move the proposed folder out of them; the page works without.
    }
    // After an exception the list holds what was read up to then, so it may be partial as well as
    // empty.
    return folders;
}

// Tests a name by placing it as one item under a made-up root; the placed path is thrown away and
// only success or failure counts.
bool IsFolderItem(const VCM::CString& name)
{
    VCM::CFilePath root, item, placed;
    root.Parse(VCM::CString(L"/r"));
    item.Add(name);
    return placed.AssignUnderRoot(root, item);
}

} // namespace

wxBEGIN_EVENT_TABLE(CWorkspacePropSheetGenPg, CPropertySheetPageBase)
    EVT_BUTTON(XRCID("btnSelectDir"), CWorkspacePropSheetGenPg::OnSelectDir)
        EVT_BUTTON(XRCID("btnMultiPath"), CWorkspacePropSheetGenPg::OnMultiPath)
            EVT_UPDATE_UI(XRCID("btnMultiPath"), CWorkspacePropSheetGenPg::OnUpdateUIMultiPath)
                EVT_BUTTON(XRCID("btnAdvanced"), CWorkspacePropSheetGenPg::OnAdvanced)
                    EVT_TEXT(XRCID("edtDirectory"), CWorkspacePropSheetGenPg::OnEditPath)
                        EVT_TEXT(XRCID("edtFriendlyName"), CWorkspacePropSheetGenPg::OnEditName)
                            EVT_IDLE(CWorkspacePropSheetGenPg::OnIdle) wxEND_EVENT_TABLE()

                                CWorkspacePropSheetGenPg::CWorkspacePropSheetGenPg(
                                    CWorkspacePropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"WorkspacePropSheetGenPg"), m_pSheet(sheet)
{
    SkipInitialSelection();
    // From inside the stream picker.
    Bind(wxEVT_TREE_SEL_CHANGING, &CWorkspacePropSheetGenPg::OnTreeSelChanging, this);
    // A tree, a list and a notebook report a new choice with different events, and the picker may
    // contain one or another. These are command events, so wx passes them up from the picker's
    // controls to this page.
    Bind(wxEVT_TREE_SEL_CHANGED, &CWorkspacePropSheetGenPg::OnSelectionChanged, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CWorkspacePropSheetGenPg::OnSelectionChanged, this);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CWorkspacePropSheetGenPg::OnSelectionChanged, this);
}

// The order matters: stored options come first, then the values of an existing workspace replace
// them, then the check boxes are tied to the members, and the picker is built and given its
// selection. Missing controls are tolerated throughout, since the lookups may return null.
void CWorkspacePropSheetGenPg::OnCreateControls()
{
    const VRO::TStreamData data = m_pSheet->GetStreamData();
    const bool amend = m_pSheet->IsAmend();
    VRW::CWorkspace* ws = amend ? m_pSheet->GetWorkspace().GetObject() : nullptr;
    if (ws)
    {
        m_nStreamID = ws->GetStreamID();
        // An existing workspace keeps its folder and name: marked as edited, they are not replaced
        // by the proposals of SetDefaultPath.
        m_bDirectoryEdited = m_bNameEdited = true;
    }
    else
        m_nStreamID = data.StreamID;
    {
        // These are starting values for a new workspace, as last written by StoreDefaults. An
        // existing workspace overwrites them below.
        VRO::COptionsConfig options;
        m_bDownloadHistoric = options.DownloadHistoricData();
        m_bStoreInHome = options.GetStoreWorkspaceInHomeDir();
        m_bReadOnly = options.GetMakeCheckInReadOnly();
        m_bMonitored = options.GetMonitorWorkspaces();
        m_nLineEnding = static_cast<int>(options.GetDefaultLineEnding());
    }
    m_pDirectory = Find<wxTextCtrl>(this, "edtDirectory");
    m_pFriendlyName = Find<wxTextCtrl>(this, "edtFriendlyName");
    m_pSelectDir = Find<wxButton>(this, "btnSelectDir");
    m_pTextPath = Find<wxStaticText>(this, "stcTextPath");
    m_pStoreInHome = Find<wxCheckBox>(this, "chkStoreInHome");

    m_oSelectFolder = VCM::CFilePath();
    if (ws)
    {
        m_bSettingText = true;
        if (m_pFriendlyName)
            m_pFriendlyName->ChangeValue(ws->GetFriendlyName());
        m_bSettingText = false;
        m_nLineEnding = static_cast<int>(ws->GetLineEnding());
        m_bStoreInHome = ws->IsWorkspaceStoredInHomeDir();
        m_bDownloadHistoric = ws->ShouldDownloadHistoric();
        m_bReadOnly = ws->IsReadOnly();
        m_bMonitored = ws->IsMonitored();
        m_bMultiUser = ws->IsMultiUser();
        m_aRootPaths = ws->GetMappedPaths();
        m_aMappedPaths = ws->GetMappedPathsDests();
        // Exactly one pair can be shown in the folder box. With several pairs, or none, the box
        // and its button are hidden and a text points to Multi-Path.
        if (m_aRootPaths.GetCount() == 1 && m_aMappedPaths.GetCount() == 1)
        {
            if (m_pDirectory)
                m_pDirectory->ChangeValue(m_aMappedPaths[0].GeneratePath());
            m_oSelectFolder = m_aRootPaths[0];
        }
        else
        {
            if (m_pTextPath)
                m_pTextPath->SetLabel(L"Multiple path mappings were used to create this "
                                      L"workspace. Please click Multi-Path to view them.");
            if (m_pDirectory)
                m_pDirectory->Hide();
            if (m_pSelectDir)
                m_pSelectDir->Hide();
        }
    }
    else if (m_pSheet->GetDefaultPath().GetItemCount() > 0)
    {
        // A start folder means that only a part of the stream is mapped.
        // ForceDatabaseInHomeDirectory ticks the same option once the picker reports a stream
        // folder, so the member starts out in agreement with it.
        m_oSelectFolder = m_pSheet->GetDefaultPath();
        m_bStoreInHome = true;
    }

    // The validator copies the member to the box and back when wx transfers the window's data.
    // Until the transfer back, the members still hold the old values, not what the user has just
    // ticked.
    auto bind = [this](const char* name, bool* value)
    {
        if (wxCheckBox* box = Find<wxCheckBox>(this, name))
            box->SetValidator(wxGenericValidator(value));
    };
    bind("chkReadOnly", &m_bReadOnly);
    bind("chkDownloadHistoric", &m_bDownloadHistoric);
    bind("chkStoreInHome", &m_bStoreInHome);
    bind("chkMultiUser", &m_bMultiUser);
    bind("chkMonitor", &m_bMonitored);
    // The box is hidden, so the setting keeps the value read from the options or the workspace and
    // StoreDefaults writes that same value back.
    if (wxWindow* monitor = Find<wxWindow>(this, "chkMonitor"))
        monitor->Hide();

    unsigned int flags = amend ? 0x16C : 0x36C;
    // The flag tells the picker at its creation; OnTreeSelChanging asks the sheet again at each
    // change, so it also follows a later EnableStreamChange.
    if (!m_pSheet->StreamChangeEnabled())
        flags |= CStreamSelectionInterface::SEL_READ_ONLY;
    m_pPicker =
        CStreamPickers::MakePanel(this, CPerspectivePtr(), m_pSheet->GetReposFactory(), flags);
    // MakePanel may give nothing; the plain stream list then stands in, and the rest of the page
    // uses either through the same calls.
    if (!m_pPicker)
        m_pPicker = new CWorkspaceStreamList(this, m_pSheet->GetReposFactory(), flags);
    m_pPicker->GetPickerWindow()->SetMinSize(wxSize(-1, 150));
    CWindow::AttachCtrl(L"lstStreams", m_pPicker->GetPickerWindow());
    m_pPicker->Initialise();
    m_bSelectingProgrammatically = true;
    // Full stream data is preferred over a bare ID. With neither, nothing is selected in advance.
    if (data.IsOk())
        m_pPicker->SetSelection(data, m_oSelectFolder);
    else if (m_nStreamID != 0)
        m_pPicker->SetSelection(m_nStreamID, m_oSelectFolder);
    m_bSelectingProgrammatically = false;

    if (amend && m_pFriendlyName)
        m_pFriendlyName->SetFocus();
    else
        m_pPicker->GetPickerWindow()->SetFocus();
    // From here on OnTreeSelChanging may veto; while the page was being built, changes had to
    // pass.
    m_bControlsCreated = true;

    bool showAdvanced = false;
    m_pSheet->GetConfig().Read(L"ShowAdvanced", &showAdvanced, false);
    ShowHideAdvanced(false, showAdvanced);

    VRO::CReposViewProxy* repos = m_pSheet->GetRepos();
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    try
    {
        if (repos && repos->GetConnection() && repos->GetConnection()->IsConnected())
            view = repos->GetReposViewOnline();
    }
    catch (const EBaseException&)
    {
        // Without the online view the stream is chosen by hand; the page does not need it.
    }
    // Without an online view the sheet's stream changes are turned off, and the stream's path name
    // is not looked up.
    if (view.IsOk())
    {
        VRO::CStreamEnum* streams = view->GetStreamEnum();
        if (ws && m_nStreamID != 0 && streams)
            m_strStreamName = streams->GetPathFromID(m_nStreamID, false);
    }
    else
        m_pSheet->EnableStreamChange(false);

    if (wxRadioBox* endings = Find<wxRadioBox>(this, "rboxLineEnding"))
    {
        // The stored line ending serves directly as the index of the radio button. A value outside
        // the buttons leaves the selection of the box as it is, where SetSelection would otherwise
        // get an invalid index.
        if (m_nLineEnding >= 0 && m_nLineEnding < static_cast<int>(endings->GetCount()))
            endings->SetSelection(m_nLineEnding);
        endings->Enable(!amend);
    }
    if (amend)
    {
        // Folder, database location and historic download are settled when the workspace is made.
        // Disabling the folder box also makes UpdatePathWarnings return early, so an amended
        // workspace gets no folder warning.
        for (wxWindow* window :
             {static_cast<wxWindow*>(m_pDirectory), static_cast<wxWindow*>(m_pStoreInHome),
              Find<wxWindow>(this, "chkDownloadHistoric"), static_cast<wxWindow*>(m_pSelectDir)})
            if (window)
                window->Disable();
        if (wxWindow* multi = Find<wxWindow>(this, "chkMultiUser"))
            multi->Hide();
    }
    else if (m_pDirectory)
        m_pDirectory->AutoCompleteDirectories();
    // Makes the first idle event propose a folder and name for the initial selection, even if the
    // picker sent no event for it.
    m_bSelectionChanged = true;
}

VCM::CString CWorkspacePropSheetGenPg::GetFriendlyName() const
{
    return m_pFriendlyName ? VCM::CString(m_pFriendlyName->GetValue()) : VCM::CString();
}

// Read from the control because the line ending has no validator; m_nLineEnding keeps its initial
// value. Without the radio box the result is 1. The const_cast is needed as Find takes a window
// that is not const.
int CWorkspacePropSheetGenPg::GetLineEnding() const
{
    wxRadioBox* endings =
        Find<wxRadioBox>(const_cast<CWorkspacePropSheetGenPg*>(this), "rboxLineEnding");
    return endings ? endings->GetSelection() : 1;
}

// Reads the item stored by OnOk or PrepareOnServer, not the picker's present selection, so it is
// meaningful only after those. 0 stands for an item that is no task.
unsigned int CWorkspacePropSheetGenPg::GetTaskID() const
{
    return m_tSelectedItem.Type == VDB::STREAM_TYPE_TASK ? m_tSelectedItem.ID : 0;
}

// With toggle set, the argument show is ignored and the button's label serves as the state: "+"
// means hidden, so the panel is shown and the label becomes "-". Without a button a toggle hides
// the panel.
void CWorkspacePropSheetGenPg::ShowHideAdvanced(bool toggle, bool show)
{
    wxButton* button = Find<wxButton>(this, "btnAdvanced");
    if (toggle)
        show = button && button->GetLabel() == L"+";
    if (button)
        button->SetLabel(show ? L"-" : L"+");
    if (wxWindow* panel = Find<wxWindow>(this, "pnlAdvanced"))
        panel->Show(show);
    if (show)
    {
        // The sheet grows to a height of 500 when it is lower. Hiding the panel only lifts the
        // minimum and does not shrink the sheet again.
        m_pSheet->SetMinSize(wxSize(-1, 500));
        if (m_pSheet->GetSize().GetHeight() < 500)
            m_pSheet->SetSize(wxSize(-1, 500));
    }
    else
        m_pSheet->SetMinSize(wxSize(-1, -1));
    Layout();
    Refresh();
}

void CWorkspacePropSheetGenPg::OnAdvanced(wxCommandEvent&)
{
    ShowHideAdvanced(true, true);
}

// Turns the picker's selection into a proposal. The folder and the name are guarded separately, so
// a user who typed only a name still gets new folders with each stream chosen.
void CWorkspacePropSheetGenPg::SetDefaultPath()
{
    if (!m_pPicker)
        return;
    VCM::CFilePath local, streamFolder;
    VCM::CString name, solution;
    bool have = false;
    try
    {
        have = m_pPicker->GetSelection(local, name, streamFolder, false, solution, true);
    }
    catch (const EBaseException&)
    {
        // A picker that throws is treated like one with nothing selected: the present folder and
        // name stay, and only the warnings are renewed.
        have = false;
    }
    if (have)
    {
        // Both arguments may be changed: the path can move or get a number, and the name gets the
        // same number.
        CheckPathIsUnique(local, name);
        // Several paths, or a folder below the stream's root, require the database in the home
        // directory; a whole stream mapped to one folder leaves the choice to the user.
        ForceDatabaseInHomeDirectory(m_aRootPaths.GetCount() > 1 ||
                                     streamFolder.GetItemCount() > 0);
        if (!m_bDirectoryEdited && m_pDirectory)
        {
            const VCM::CFilePath proposed = local.ReplaceForbiddenChars(L'_');
            m_strProposedFolder = local.GetItemCount() ? proposed.GeneratePath() : VCM::CString();
            // The flag tells the text handlers that the page is writing, not the user; otherwise
            // the proposal could count as an edit and block the next one.
            m_bSettingText = true;
            m_pDirectory->ChangeValue(m_strProposedFolder);
            m_bSettingText = false;
            m_pDirectory->SetSelection(1, 1);
            // Kept for OnEditPath, which lets the friendly name follow the folder while the two
            // are equal.
            m_strLastFolderName =
                local.GetItemCount() ? VCM::CString(local.GetLastItemText()) : VCM::CString();
        }
        if (!m_bNameEdited && m_pFriendlyName)
        {
            m_bSettingText = true;
            m_pFriendlyName->ChangeValue(name);
            m_bSettingText = false;
        }
    }
    UpdatePathWarnings();
}

// Works in up to three steps: move out of an enclosing workspace, try the given name as the last
// folder, then append numbers. An empty path is left alone.
void CWorkspacePropSheetGenPg::CheckPathIsUnique(VCM::CFilePath& path, VCM::CString& name)
{
    if (path.GetItemCount() == 0)
        return;
    // A folder inside another workspace is refused when the workspace is made (a child
    // stream's folder lies inside its parent's workspace by default): the proposal moves
    // beside the outermost workspace that holds it, keeping its own last item.
    const VCM::CArray<VCM::CFilePath> folders = AllWorkspaceFolders();
    const VCM::CFilePath* outermost = nullptr;
    // The strict count leaves a folder equal to the path to IsPathUnique below. With workspaces at
    // /w/main and /w/main/child, the path /w/main/child/x finds /w/main as the outermost and
    // becomes /w/x.
    for (int i = 0; i < folders.GetCount(); ++i)
        if (folders[i].GetItemCount() > 0 && folders[i].GetItemCount() < path.GetItemCount() &&
            path.IsSupersetOf(folders[i]) &&
            (!outermost || folders[i].GetItemCount() < outermost->GetItemCount()))
            outermost = &folders[i];
    if (outermost)
    {
        VCM::CFilePath beside = *outermost;
        beside.RemoveLastItem();
        beside.Add(VCM::CString(path.GetLastItemText()));
        path = beside;
    }
    if (IsPathUnique(path))
        return;
    const VCM::CString last = path.GetLastItemText();
    // A name from the server becomes the last folder only when it is a plain folder name.
    if (!name.empty() && name != last && IsFolderItem(name))
    {
        path.ReplaceItem(path.GetItemCount() - 1, name.wc_str());
        // The empty name keeps the nested call from entering this branch again, so it goes one
        // level deep at most. A number added there changes the folder only, not the caller's name.
        VCM::CString none;
        CheckPathIsUnique(path, none);
        return;
    }
    const VCM::CString baseName = name;
    // Each try starts from the original last item, so numbers do not pile up. With /w/main and
    // /w/main-1 taken, the result is /w/main-2, and a name "Main" becomes "Main-2". If all 99999
    // tries fail, the path keeps the last one and the name is unchanged.
    for (int n = 1; n < 100000; ++n)
    {
        VCM::CString item;
        item.Format(L"%s-%d", last.wc_str(), n);
        path.ReplaceItem(path.GetItemCount() - 1, item.wc_str());
        if (IsPathUnique(path))
        {
            if (!baseName.empty())
                name.Format(L"%s-%d", baseName.wc_str(), n);
            return;
        }
    }
}

// A path inside a workspace passes this test: with a workspace at /w/a/b, the path /w/a fails and
// /w/a/b/c does not. CheckPathIsUnique therefore moves out of enclosing workspaces before it asks.
bool CWorkspacePropSheetGenPg::IsPathUnique(const VCM::CFilePath& path)
{
    // Neither a workspace's folder nor one that holds a workspace: both are refused when the
    // workspace is made.
    const VCM::CArray<VCM::CFilePath> folders = AllWorkspaceFolders();
    for (int i = 0; i < folders.GetCount(); ++i)
        if (folders[i] == path || folders[i].IsSupersetOf(path))
            return false;
    return true;
}

// Looks in the opposite direction to IsPathUnique: here the given folder lies within a workspace's
// folder.
bool CWorkspacePropSheetGenPg::IsInsideWorkspace(const VCM::CFilePath& folder)
{
    // The workspace the sheet edits is no other workspace.
    unsigned int own = 0;
    if (m_pSheet->IsAmend())
        if (VRW::CWorkspace* workspace = m_pSheet->GetWorkspace().GetObject())
            own = workspace->GetID();
    // For a new workspace own is still 0, which leaves none out.
    const VCM::CArray<VCM::CFilePath> folders = AllWorkspaceFolders(own);
    for (int i = 0; i < folders.GetCount(); ++i)
        if (folder.IsSupersetOf(folders[i]))
            return true;
    return false;
}

// When amending, the database already has its place, so nothing is changed.
void CWorkspacePropSheetGenPg::ForceDatabaseInHomeDirectory(bool force)
{
    if (m_pSheet->IsAmend() || !m_pStoreInHome)
        return;
    // Releasing the force only enables the box again; the tick stays until the user removes it.
    // The member follows with the next data transfer.
    if (force)
        m_pStoreInHome->SetValue(true);
    m_pStoreInHome->Enable(!force);
}

// Only warns, by colour and tooltip, and refuses nothing. Empty text or text that is no path
// clears the warning.
void CWorkspacePropSheetGenPg::UpdatePathWarnings()
{
    if (m_pSheet->IsAmend() && !m_pSheet->StreamChangeEnabled())
        return;
    if (!m_pDirectory || !m_pDirectory->IsEnabled())
        return;
    const VCM::CString text = m_pDirectory->GetValue();
    VCM::CFilePath folder;
    const bool parsed = !text.empty() && folder.Parse(text);
    // The folder of the workspace being edited exists as it should.
    bool own = false;
    if (m_pSheet->IsAmend())
        if (VRW::CWorkspace* workspace = m_pSheet->GetWorkspace().GetObject())
        {
            const VCM::CArray<VCM::CFilePath>& dests = workspace->GetMappedPathsDests();
            for (int i = 0; i < dests.GetCount() && parsed; ++i)
                own = own || dests[i] == folder;
        }
    const bool exists = parsed && !own && wxFileName::DirExists(text);
    const bool inside = parsed && folder.GetItemCount() > 0 && IsInsideWorkspace(folder);
    if (inside || exists)
    {
        // Both conditions may hold; the tooltip then names the workspace, the more telling of the
        // two.
        m_pDirectory->SetForegroundColour(wxColour(L"RED"));
        m_pDirectory->SetToolTip(inside ? L"Warning: A workspace has already been created at or "
                                          L"above this location"
                                        : L"Warning: This folder already exists");
        SkipInitialSelection();
        m_pDirectory->SetInsertionPointEnd();
    }
    else
    {
        // The null colour gives the control its default text colour back.
        m_pDirectory->SetForegroundColour(wxNullColour);
        m_pDirectory->UnsetToolTip();
    }
    m_pDirectory->Refresh();
}

void CWorkspacePropSheetGenPg::OnEditPath(wxCommandEvent&)
{
    if (m_bSettingText || !m_pDirectory)
        return;
    // Text events that arrive while the page is still being laid out are not the user's and must
    // not stop the proposals.
    if (DoneLayout())
        m_bDirectoryEdited = true;
    VCM::CFilePath folder;
    const VCM::CString text = m_pDirectory->GetValue();
    if (!text.empty() && folder.Parse(text) && folder.GetItemCount() > 0)
    {
        const VCM::CString last = folder.GetLastItemText();
        // The name follows the folder while it still equals the last folder item. With folder
        // /w/main and name "main", changing the folder to /w/main2 makes the name "main2"; a name
        // that differs is left alone.
        if (!m_bNameEdited && m_pFriendlyName && m_pFriendlyName->GetValue() == m_strLastFolderName)
        {
            m_bSettingText = true;
            m_pFriendlyName->ChangeValue(last);
            m_bSettingText = false;
        }
        m_strLastFolderName = last;
    }
    UpdatePathWarnings();
}

void CWorkspacePropSheetGenPg::OnEditName(wxCommandEvent&)
{
    // Once set, neither a new stream nor a new folder changes the name.
    if (!m_bSettingText && DoneLayout())
        m_bNameEdited = true;
}

void CWorkspacePropSheetGenPg::OnTreeSelChanging(wxTreeEvent& event)
{
    // A change passes when streams may be changed, when the page itself selects, or while the
    // controls are being made. In other cases the veto keeps the tree on its present item.
    if (m_pSheet->StreamChangeEnabled() || m_bSelectingProgrammatically || !m_bControlsCreated)
        event.Skip();
    else
        event.Veto();
}

void CWorkspacePropSheetGenPg::OnSelectionChanged(wxEvent& event)
{
    // Only noted here, so that several events before the next idle lead to one proposal, made
    // after the picker has finished its change.
    m_bSelectionChanged = true;
    event.Skip();
}

void CWorkspacePropSheetGenPg::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bSelectionChanged)
        return;
    // Cleared before the work, so that a selection event raised during SetDefaultPath is kept for
    // the next idle.
    m_bSelectionChanged = false;
    SetDefaultPath();
}

void CWorkspacePropSheetGenPg::OnSelectDir(wxCommandEvent&)
{
    if (!m_pDirectory)
        return;
    wxDirDialog dialog(this, L"Choose a directory", m_pDirectory->GetValue(), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // SetValue sends a text event, unlike ChangeValue, so OnEditPath runs as well and the friendly
    // name can follow the chosen folder.
    m_pDirectory->SetValue(dialog.GetPath());
    m_bDirectoryEdited = true;
    UpdatePathWarnings();
}

void CWorkspacePropSheetGenPg::OnUpdateUIMultiPath(wxUpdateUIEvent& event)
{
    // A project item without a stream has ID 0, and there are no stream folders to map for it yet.
    event.Enable(m_pPicker && m_pPicker->GetSelectedStreamID() != 0);
}

void CWorkspacePropSheetGenPg::OnMultiPath(wxCommandEvent&)
{
    if (!m_pPicker)
        return;
    const unsigned int stream = m_pPicker->GetSelectedStreamID();
    VCM::CFilePath local, streamFolder;
    VCM::CString name, solution;
    if (stream == 0 || !m_pPicker->GetSelection(local, name, streamFolder, true, solution, false))
        return;
    if (m_pStoreInHome && !m_pStoreInHome->GetValue())
    {
        CMessageBox box(this, L"Creating a Multi-Path Workspace",
                        L"To create a multi-path workspace you must store the workspace database "
                        L"in the home directory.",
                        wxOK | wxICON_EXCLAMATION, L"MsgMultiPathWSCreateNoHome", VCM::CString(),
                        VCM::CString());
        box.ShowModal();
        return;
    }
    // Puts the content of the folder box into the arrays, so that the dialog starts from what the
    // page shows. It has to come before the dialog is built.
    ResetMappedPaths(streamFolder);
    CWorkspaceRootFolderDlg dialog(this, m_pSheet->GetRepos(), stream, m_strProposedFolder,
                                   m_aRootPaths, m_aMappedPaths, m_pSheet->IsAmend(),
                                   m_pStoreInHome && m_pStoreInHome->GetValue());
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_aRootPaths = dialog.GetRootPaths();
    m_aMappedPaths = dialog.GetMappedPaths();
    // The choice of the database's place stays free only for a single path with HasRoot true. Two
    // paths, or one without the root, force the home directory.
    ForceDatabaseInHomeDirectory(!(dialog.HasRoot() && m_aRootPaths.GetCount() < 2));
    if (m_aRootPaths.GetCount() == 1)
    {
        if (m_pTextPath)
            m_pTextPath->SetLabel(L"Workspace Path");
        if (m_pDirectory)
        {
            m_pDirectory->Show();
            m_bSettingText = true;
            m_pDirectory->ChangeValue(m_aMappedPaths[0].GeneratePath());
            m_bSettingText = false;
            m_bDirectoryEdited = true;
        }
        if (m_pSelectDir)
            m_pSelectDir->Show();
        m_oSelectFolder = m_aRootPaths[0];
        UpdatePathWarnings();
    }
    else
    {
        if (m_pDirectory)
            m_pDirectory->Hide();
        if (m_pSelectDir)
            m_pSelectDir->Hide();
        if (m_pTextPath)
            m_pTextPath->SetLabel(L"More than one workspace path has been selected. Click "
                                  L"Multi-Path to modify this.");
        // Several paths have no single stream folder to select, so the picker gets an empty one
        // and selects the stream alone.
        m_oSelectFolder = VCM::CFilePath();
    }
    // The page selects here, so OnTreeSelChanging has to let it pass even when stream changes are
    // turned off.
    m_bSelectingProgrammatically = true;
    m_pPicker->SetSelection(stream, m_oSelectFolder);
    m_bSelectingProgrammatically = false;
    Layout();
}

// A single pair is only a copy of the folder box and is rebuilt from its present text. Several
// pairs come from Multi-Path and stay, as the hidden box no longer speaks for them.
void CWorkspacePropSheetGenPg::ResetMappedPaths(const VCM::CFilePath& streamFolder)
{
    if (m_aRootPaths.GetCount() == 1)
    {
        m_aRootPaths.RemoveAll();
        m_aMappedPaths.RemoveAll();
    }
    if (m_aRootPaths.GetCount() > 0 || !m_pDirectory || !m_pDirectory->IsShown())
        return;
    VCM::CString text = m_pDirectory->GetValue();
    text.TrimRight();
    VCM::CFilePath local;
    if (!text.empty())
        local.Parse(text);
    // Both arrays grow together, even with an empty local folder, because entry n of one belongs
    // to entry n of the other.
    m_aRootPaths.Add(streamFolder);
    m_aMappedPaths.Add(local);
}

// Returns false at the first check that refuses. The option members must already hold the ticked
// values, so the transfer from the controls has to happen before this call.
bool CWorkspacePropSheetGenPg::OnOk()
{
    VCM::CFilePath local, streamFolder;
    VCM::CString name, solution;
    bool have = false;
    try
    {
        have =
            m_pPicker && m_pPicker->GetSelection(local, name, streamFolder, true, solution, false);
    }
    catch (const EBaseException&)
    {
        have = false;
    }
    if (!have)
        return false;
    VRO::CReposViewProxy* repos = m_pSheet->GetRepos();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection || !connection->IsConnected())
    {
        Message(L"Unable to connect to server", wxOK | wxICON_EXCLAMATION);
        return false;
    }
    // Comes before the database checks, which use the arrays to work out the database's path and
    // to look for existing workspaces.
    ResetMappedPaths(streamFolder);
    m_nStreamID = m_pPicker->GetSelectedStreamID();
    const bool amend = m_pSheet->IsAmend();
    VRW::CWorkspace* ws = amend ? m_pSheet->GetWorkspace().GetObject() : nullptr;
    // A project item without a stream (stream ID 0) is another stream too: it gets its own.
    if (ws && m_nStreamID != ws->GetStreamID() &&
        Message(L"Are you sure you want to switch this workspace to a different stream?",
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) != wxID_YES)
        return false;

    // Every check that can refuse, before anything reaches the server or the disk.
    if (m_nStreamID == 0 && !m_pPicker->GetSelectedData(m_tSelectedItem, true))
        return false;
    if (!amend)
    {
        // A draft record that is not stored; it only lets GetDBPath work out where the new
        // workspace's database would lie.
        VDB::TMappingRecord definition;
        definition.StoreDBInHomeDir(m_bStoreInHome);
        definition.SetMultiPathEntries(m_aRootPaths, m_aMappedPaths);
        const VCM::CString database = VRW::CWorkspace::GetDBPath(definition);
        const bool exists = !database.empty() && VRW::DatabaseEngineAt(database) != 0;
        // Companion files count even without the database itself: a lone "-wal" file is enough to
        // ask for deletion. An empty database path counts as no files.
        const bool anyFile =
            exists || (!database.empty() && (wxFileName::FileExists(database + L"-wal") ||
                                             wxFileName::FileExists(database + L".tlf") ||
                                             wxFileName::FileExists(database + L"_blob.db") ||
                                             wxFileName::FileExists(database + L".tbf")));
        if (m_bStoreInHome)
        {
            if (m_bMultiUser)
            {
                ErrorToFrame(L"You can only create a multi-user workspace if the workspace "
                             L"database is not stored in the home directory.");
                return false;
            }
            if (anyFile && !DeleteOldWorkspace(database))
                return false;
        }
        else if (m_bMultiUser)
        {
            // A shared workspace may join a database that is already there, so this branch asks
            // for consent and deletes nothing.
            if (Message(L"This will be a multi-user workspace. Other users can use this "
                        L"workspace by creating another workspace in the same location. Do you "
                        L"want to continue?",
                        wxOK | wxCANCEL | wxICON_INFORMATION, L"WSReuseMultiUserWS") != wxID_OK)
                return false;
        }
        else if (anyFile && !DeleteOldWorkspace(database))
            return false;
    }

    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    if (view.IsOk() && m_nStreamID != 0)
        if (VRO::CStreamEnum* streams = view->GetStreamEnum())
            m_strStreamName = streams->GetPathFromID(m_nStreamID, false);
    // OnCreateControls reads this back, so the advanced part opens next time as it was left.
    if (wxWindow* panel = Find<wxWindow>(this, "pnlAdvanced"))
        m_pSheet->GetConfig().Write(L"ShowAdvanced", panel->IsShown());
    return true;
}

// Makes a missing stream, starts a task that is not being worked on and stores the final item and
// stream name. It relies on OnOk for m_nStreamID, where 0 means that a stream has to be made.
bool CWorkspacePropSheetGenPg::PrepareOnServer()
{
    VRO::CReposViewProxy* repos = m_pSheet->GetRepos();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection)
        return false;
    // Failures are collected while the progress bar is up and shown after its block has closed.
    // The first failure also skips the steps that depend on success.
    VCM::CString failure;
    bool cancelled = false;
    bool madeStream = false;
    {
        VRM::CProgressBarAuto progress(connection);
        progress.Begin(L"Preparing the workspace", 0, true, false);
        CProgressServerWait waits;
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                failure = L"Unable to connect to server";
            else if (m_nStreamID == 0)
            {
                // A project item without a stream gets one now.
                VRO::CStreamDataEnumPtr items = view->GetStreamDataEnum();
                if (!items.IsOk())
                    failure = L"Failed to create stream. Please check the event log.";
                else if (!m_pPicker->GetSelectedData(m_tSelectedItem, false))
                    failure = L"Failed to create stream. The selected stream data is not valid.";
                else
                {
                    unsigned int stream = 0;
                    // Success takes both a zero result and a stream ID other than 0.
                    if (items.GetObject()->CreateLinkedStream(m_tSelectedItem, stream, 0) != 0 ||
                        stream == 0)
                        failure = L"Failed to create stream. Please check the event log.";
                    else
                    {
                        m_nStreamID = stream;
                        madeStream = true;
                    }
                }
            }
            VRO::TStreamData item;
            if (failure.empty() && m_pPicker->GetSelectedData(item, false))
            {
                // The item is read anew by ID, since the picker's copy may be older than the
                // server's, for example from before its stream was made. The task's state is
                // judged and updated on this fresh copy.
                VRO::CStreamDataEnumPtr one = view->GetStreamDataEnumForID(item.ID, false);
                VRO::TStreamData fresh;
                if (one.IsOk() && one.GetObject()->GetByID(item.ID, fresh))
                {
                    if (fresh.Type == VDB::STREAM_TYPE_TASK && !fresh.IsWorking())
                    {
                        fresh.StartWork();
                        if (one.GetObject()->Update(fresh) != 0)
                            failure = L"Failed to make the task active.";
                    }
                    // GetTaskID reads this item.
                    m_tSelectedItem = fresh;
                }
            }
            // Looked up again because a stream made just now had no ID, and so no path name,
            // during OnOk.
            if (failure.empty())
                if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                    m_strStreamName = streams->GetPathFromID(m_nStreamID, false);
        }
        catch (const VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        catch (const EBaseException& error)
        {
            failure = error.GetErrorMessage();
        }
        // A cancel may arrive as an exception or only be noted by the wait object. Either way it
        // comes before a failure and returns without a message.
        cancelled = cancelled || waits.WasCancelled();
    }
    if (cancelled)
        return false;
    if (!failure.empty())
    {
        Message(failure, wxOK | wxICON_EXCLAMATION);
        return false;
    }
    // A stream made for a project item shows under Streams and Projects.
    if (CReposNodeFactory* factory = m_pSheet->GetReposFactory())
        if (madeStream)
            for (TNodeType kind : {NODE_STREAMS, NODE_PROJECTS})
            {
                CNodePtr folder = factory->GetKeptNode(kind);
                if (folder.IsOk())
                    folder->Refresh(-1, true, true);
            }
    return true;
}

// A workspace the list already knows in one of the folders is a plain refusal. Only files that
// belong to no such workspace are offered for deletion, and an answer other than yes keeps them.
bool CWorkspacePropSheetGenPg::DeleteOldWorkspace(const VCM::CString& databasePath)
{
    VRO::CReposViewProxy* repos = m_pSheet->GetRepos();
    if (VRW::CWorkspaceEnum* list = repos ? repos->GetWorkspaceEnum() : nullptr)
    {
        // A copy, so that the page's own mapping stays as it is whatever the check does with the
        // array.
        VCM::CArray<VCM::CFilePath> locals = m_aMappedPaths;
        bool inside = false;
        VCM::CFilePath clash;
        if (list->CheckForExistingWorkspaces(locals, m_bMultiUser, inside, clash))
        {
            ErrorToFrame(VCM::CString().Format(L"You already have a workspace in folder '%s'. You "
                                               L"must delete this workspace first.",
                                               clash.GeneratePath().wc_str()));
            return false;
        }
    }
    if (Message(L"A workspace database already exists in this location. If you delete this "
                L"database then the previous workspace will stop working. Do you want to delete "
                L"these files?",
                wxYES_NO | wxICON_EXCLAMATION, L"WSCreateDeleteOldWSDB") != wxID_YES)
        return false;
    // Every file either engine keeps, logs and companions included: a stale log left behind
    // would be replayed into the new database.
    if (!VRW::RemoveDatabaseFiles(databasePath))
    {
        ErrorToFrame(VCM::CString().Format(L"Failed to delete file '%s'", databasePath.wc_str()));
        return false;
    }
    return true;
}

// Writes the page's choices as the starting values for the next new workspace. The line ending
// comes from the control itself, as it has no validator; the multi-user choice is not kept.
void CWorkspacePropSheetGenPg::StoreDefaults()
{
    VRO::COptionsConfig options;
    options.SetDownloadHistoricData(m_bDownloadHistoric);
    options.SetDefaultLineEnding(static_cast<VDB::TLineEnding>(GetLineEnding()));
    options.SetStoreWorkspaceInHomeDir(m_bStoreInHome);
    options.SetMakeCheckInReadOnly(m_bReadOnly);
    options.SetMonitorWorkspaces(m_bMonitored);
}

} // namespace TARNIX::VWX
