/*
 * Edits a list of stream-folder and local-folder pairs and hands them back as two arrays in the
 * same order. The list control itself holds the pairs: the constructor fills it, DoAdd and DoEdit
 * open the second dialog for one pair, check the result and write it to a row, and the getters
 * parse the rows' text again. The pair dialog turns the tree's selection into a proposed local
 * folder until the user types or picks a directory. Both dialogs load their layout first and look
 * their controls up by name, so a control's pointer stays null when the layout lacks it.
 */
#include "vwxworkspace/VWXWorkspaceRootFolderDlg.h"

#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const PSZ_ROOT_RES = L"WorkspaceRootFolderDlg";
const wchar_t* const PSZ_FOLDER_RES = L"WorkspaceFolderDlg";

// The resource file is loaded first, since LoadDialog finds a layout by name only among files
// already loaded. If either step fails, the constructors return at once and leave the control
// pointers null.
bool LoadLayout(wxDialog* dialog, wxWindow* parent, const wchar_t* name)
{
    wxXmlResource* resources = wxXmlResource::Get();
    return resources->Load(VCM::CResourcePath(name)) && resources->LoadDialog(dialog, parent, name);
}

// OK and Cancel of a layout end the dialog whichever way they are pressed (Enter, Escape).
void BindEndButtons(wxDialog* dialog)
{
    // The id that XRCID gives the button is not wxID_OK, so the dialog must be told which button
    // is the affirmative one. EndModal still gets the standard wxID_OK, which is what callers of
    // ShowModal compare with.
    if (wxWindow* ok = dialog->FindWindow(XRCID("btnOK")))
    {
        dialog->SetAffirmativeId(ok->GetId());
        dialog->Bind(
            wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_OK); }, ok->GetId());
    }
    // Naming this button as the escape id makes Escape and the window's close box act as a press
    // of it, although its id is not wxID_CANCEL.
    if (wxWindow* cancel = dialog->FindWindow(XRCID("btnCancel")))
    {
        dialog->SetEscapeId(cancel->GetId());
        dialog->Bind(
            wxEVT_BUTTON, [dialog](wxCommandEvent&) { dialog->EndModal(wxID_CANCEL); },
            cancel->GetId());
    }
}

VCM::CString Replaced(VCM::CString text, const wchar_t* from, const wchar_t* to)
{
    text.Replace(from, to);
    return text;
}

// Reverses StreamFolderText: "/" becomes a path with no items, the form that stands for the stream
// root, and other text is parsed.
VCM::CFilePath ParseStreamFolder(const VCM::CString& text)
{
    VCM::CFilePath folder;
    if (text != L"/")
        folder.Parse(text);
    return folder;
}

} // namespace

// ---- the folder pairs ----

CWorkspaceRootFolderDlg::CWorkspaceRootFolderDlg(wxWindow* parent, VRO::CReposViewProxy* repos,
                                                 unsigned int streamID,
                                                 const VCM::CString& proposedFolder,
                                                 VCM::CArray<VCM::CFilePath> streamFolders,
                                                 VCM::CArray<VCM::CFilePath> localFolders,
                                                 bool amend, bool storeInHome)
    : m_pRepos(repos), m_nStreamID(streamID), m_strProposedFolder(proposedFolder), m_bAmend(amend),
      m_bStoreInHome(storeInHome)
{
    if (!LoadLayout(this, parent, PSZ_ROOT_RES))
        return;
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstFolders")));
    m_pEdit = dynamic_cast<wxButton*>(FindWindow(XRCID("btnEdit")));
    m_pDelete = dynamic_cast<wxButton*>(FindWindow(XRCID("btnDelete")));
    m_pOK = dynamic_cast<wxButton*>(FindWindow(XRCID("btnOK")));
    wxButton* add = dynamic_cast<wxButton*>(FindWindow(XRCID("btnAdd")));
    BindEndButtons(this);
    if (add)
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoAdd(); });
    if (m_pEdit)
        m_pEdit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoEdit(); });
    if (m_pDelete)
        m_pDelete->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DoDelete(); });
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"Stream Path", wxLIST_FORMAT_LEFT, 200);
        m_pList->InsertColumn(1, L"Local Path", wxLIST_FORMAT_LEFT, 200);
        m_pList->DeleteAllItems();
        // The local folders set the number of rows. A stream folder missing at the end counts as
        // the root and a surplus one is dropped: stream folders {src} with local folders {/a, /b}
        // give the rows "/src" to /a and "/" to /b.
        for (int i = 0; i < localFolders.GetCount(); ++i)
            AddRow(StreamFolderText(i < streamFolders.GetCount() ? streamFolders[i]
                                                                 : VCM::CFilePath()),
                   localFolders[i].GeneratePath());
        // Selecting and deselecting share one handler, because the buttons depend on how many rows
        // are selected and both events change that.
        m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CWorkspaceRootFolderDlg::OnListItemSelected, this);
        m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, &CWorkspaceRootFolderDlg::OnListItemSelected,
                      this);
        m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { DoEdit(); });
    }
    SetSize(600, 500);
    CentreOnParent();
    // Pairs can be changed only when the dialog is not amending and the workspace is stored in
    // home. UpdateButtons tests the same condition for Edit and Delete, but it does not touch the
    // list or Add, so those two stay disabled from here on.
    if (m_bAmend || !m_bStoreInHome)
        for (wxWindow* window :
             {static_cast<wxWindow*>(m_pList), static_cast<wxWindow*>(add),
              static_cast<wxWindow*>(m_pEdit), static_cast<wxWindow*>(m_pDelete)})
            if (window)
                window->Disable();
    UpdateButtons();
}

CWorkspaceRootFolderDlg::~CWorkspaceRootFolderDlg()
{
    // Undoes the Load of LoadLayout, with the same resource path.
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_ROOT_RES));
}

VCM::CString CWorkspaceRootFolderDlg::StreamFolderText(const VCM::CFilePath& folder)
{
    // The root needs a text of its own, since FindRootPath and ParseStreamFolder recognise it by
    // comparing with "/".
    if (folder.GetItemCount() == 0)
        return L"/";
    return folder.GeneratePath(L'/', true);
}

void CWorkspaceRootFolderDlg::AddRow(const VCM::CString& stream, const VCM::CString& local)
{
    // InsertItem returns the index the row really got, and the second column is set by that index.
    // The list must exist; callers test for it first.
    const long row = m_pList->InsertItem(m_pList->GetItemCount(), stream);
    m_pList->SetItem(row, 1, local);
}

// Sorts by stream folder without regard to case, by copying the texts out, sorting them and
// building the list anew. Row numbers taken before the call no longer hold after it, and the
// selection is lost, so the remembered row is reset and the buttons are worked out again.
void CWorkspaceRootFolderDlg::SortRows()
{
    std::vector<std::pair<wxString, wxString>> rows;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        rows.emplace_back(m_pList->GetItemText(i, 0), m_pList->GetItemText(i, 1));
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.CmpNoCase(b.first) < 0; });
    m_pList->DeleteAllItems();
    for (const auto& row : rows)
        AddRow(row.first, row.second);
    m_nSelectedRow = -1;
    UpdateButtons();
}

// Must run after each change of the rows or of the selection. Edit needs exactly one selected row,
// Delete at least one, and OK at least one row in the list. Without a list there is nothing to
// hand back, so OK is disabled.
void CWorkspaceRootFolderDlg::UpdateButtons()
{
    if (!m_pList)
    {
        if (m_pOK)
            m_pOK->Disable();
        return;
    }
    const int selected = m_pList->GetSelectedItemCount();
    const bool editable = !m_bAmend && m_bStoreInHome;
    if (m_pEdit)
        m_pEdit->Enable(editable && selected == 1);
    if (m_pDelete)
        m_pDelete->Enable(editable && selected >= 1);
    if (m_pOK)
        m_pOK->Enable(m_pList->GetItemCount() > 0);
    if (selected == 1)
        m_nSelectedRow = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CWorkspaceRootFolderDlg::OnListItemSelected(wxListEvent& event)
{
    UpdateButtons();
    event.Skip();
}

// Takes the local folder of the first row that maps "/", which DoAdd gives the pair dialog as its
// base. While no such row has been found the text is empty, and the pair dialog then starts from
// the home folder.
void CWorkspaceRootFolderDlg::FindRootPath()
{
    if (!m_pList)
        return;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetItemText(i, 0) == L"/")
        {
            m_strRootLocalFolder = m_pList->GetItemText(i, 1);
            return;
        }
}

// The row given as except is passed over, so that an edited pair may keep its own stream folder;
// the default -1 matches no row. "/Src" and "/src" count as the same folder.
bool CWorkspaceRootFolderDlg::HasDuplicates(const VCM::CString& streamFolder, long except) const
{
    if (!m_pList)
        return false;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        if (i != except && m_pList->GetItemText(i, 0).CmpNoCase(streamFolder) == 0)
            return true;
    return false;
}

// True means the pair must not be stored. An empty local folder is tested first, so one message at
// most is shown. The message needs a connection; without one the pair is still refused, but
// silently.
bool CWorkspaceRootFolderDlg::AddOrEditError(const VCM::CString& local, const VCM::CString& stream,
                                             long except)
{
    VRM::IConnectionProxyBase* connection = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    const wchar_t* error = nullptr;
    if (local.empty())
        error = L"Failed to add mapping. Empty mapping folder specified";
    else if (HasDuplicates(stream, except))
        error = L"Failed to add mapping. That mapping has already been specified";
    if (error && connection)
        connection->DisplayErrorMsg(L"%s", error);
    return error != nullptr;
}

void CWorkspaceRootFolderDlg::DoAdd()
{
    if (!m_pList)
        return;
    // Must come before the pair dialog is built, because its constructor already proposes a folder
    // from this base. With "/" mapped to /home/a/ws, choosing src/lib in the tree proposes
    // /home/a/ws/src/lib.
    FindRootPath();
    CWorkspaceFolderPathDlg dialog(this, m_pRepos, m_nStreamID, m_strProposedFolder,
                                   m_strRootLocalFolder, false);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const VCM::CString stream = dialog.GetRootPath();
    const VCM::CString local = dialog.GetMappedPath();
    if (AddOrEditError(local, stream, -1))
        return;
    AddRow(stream, local);
    SortRows();
}

void CWorkspaceRootFolderDlg::DoEdit()
{
    // Activating a row comes here without passing the Edit button, so the conditions that enable
    // the button are tested again.
    if (!m_pList || m_bAmend || !m_bStoreInHome || m_pList->GetSelectedItemCount() != 1)
        return;
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    // The row's own local folder, not that of the root row, is the base when a pair is edited.
    const VCM::CString current = m_pList->GetItemText(row, 1);
    FindRootPath();
    CWorkspaceFolderPathDlg dialog(this, m_pRepos, m_nStreamID, m_strProposedFolder, current, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const VCM::CString stream = dialog.GetRootPath();
    const VCM::CString local = dialog.GetMappedPath();
    // Another row of the same stream folder is refused as Add refuses it: two rows never map
    // one stream folder.
    if (AddOrEditError(local, stream, row))
        return;
    // Both texts are written before sorting, since SortRows rebuilds the list and the row number
    // is then out of date.
    m_pList->SetItem(row, 0, stream);
    m_pList->SetItem(row, 1, local);
    SortRows();
}

void CWorkspaceRootFolderDlg::DoDelete()
{
    if (!m_pList)
        return;
    // Runs from the last row to the first, because deleting a row moves the later ones up. Going
    // forward with rows 1 and 2 selected, deleting row 1 would bring the old row 2 to index 1, and
    // the loop would step over it.
    for (long row = m_pList->GetItemCount() - 1; row >= 0; --row)
        if (m_pList->GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED)
            m_pList->DeleteItem(row);
    m_nSelectedRow = -1;
    UpdateButtons();
}

// Entry i belongs to entry i of GetMappedPaths as long as the list does not change between the two
// calls. The call also records the root's row, so HasRoot answers false until it has been made.
VCM::CArray<VCM::CFilePath> CWorkspaceRootFolderDlg::GetRootPaths()
{
    VCM::CArray<VCM::CFilePath> folders;
    if (!m_pList)
        return folders;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
    {
        const VCM::CFilePath folder = ParseStreamFolder(m_pList->GetItemText(i, 0));
        if (folder.GetItemCount() == 0)
        {
            m_bHasRoot = true;
            m_strRootLocalFolder = m_pList->GetItemText(i, 1);
        }
        folders.Add(folder);
    }
    return folders;
}

VCM::CArray<VCM::CFilePath> CWorkspaceRootFolderDlg::GetMappedPaths() const
{
    VCM::CArray<VCM::CFilePath> folders;
    if (!m_pList)
        return folders;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
    {
        VCM::CFilePath folder;
        folder.Parse(VCM::CString(m_pList->GetItemText(i, 1)));
        folders.Add(folder);
    }
    return folders;
}

// ---- one pair ----

CWorkspaceFolderPathDlg::CWorkspaceFolderPathDlg(wxWindow* parent, VRO::CReposViewProxy* repos,
                                                 unsigned int streamID,
                                                 const VCM::CString& treeRootLabel,
                                                 const VCM::CString& baseFolder, bool editing)
    : m_strBaseFolder(baseFolder), m_bEditing(editing)
{
    if (!LoadLayout(this, parent, PSZ_FOLDER_RES))
        return;
    SetTitle(L"Workspace Folder");
    BindEndButtons(this);
    // The tree is created in code and put in the place of the layout's "lstFolders". If no tree
    // could be made, the placeholder is hidden and the selection counts as empty, so GetRootPath
    // gives "/".
    m_pTree = CStreamPickers::MakeFolderTree(this, repos, true, false);
    if (m_pTree)
        CWindow::AttachCtrl(L"lstFolders", m_pTree->GetTreeWindow());
    else if (wxWindow* placeholder = FindWindow(XRCID("lstFolders")))
        placeholder->Hide();
    SetSize(500, 500);
    CentreOnParent();
    if (m_pTree)
        m_pTree->RefreshFolders(streamID, treeRootLabel, VCM::CString());
    m_pDirectory = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtDirectory")));
    if (m_pDirectory)
    {
        m_pDirectory->AutoCompleteDirectories();
        m_pDirectory->Bind(wxEVT_TEXT, &CWorkspaceFolderPathDlg::OnEditPath, this);
    }
    if (wxWindow* select = FindWindow(XRCID("btnSelectDir")))
        select->Bind(wxEVT_BUTTON, &CWorkspaceFolderPathDlg::OnSelectDir, this);
    Bind(wxEVT_TREE_SEL_CHANGED, &CWorkspaceFolderPathDlg::OnTreeSelChanged, this);
    // Comes last because it reads the tree's selection and writes to the directory field. This
    // first proposal is made when editing too; only later changes in the tree are ignored then.
    SetDefaultPath();
}

CWorkspaceFolderPathDlg::~CWorkspaceFolderPathDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_FOLDER_RES));
}

// For the base /home/a and the stream path "src/../x\y" the items become "src", "_" and "x_y",
// which gives /home/a/src/_/x_y. The base itself is returned when the path has no items or they
// cannot be placed below it.
VCM::CString CWorkspaceFolderPathDlg::ProposeBelow(const VCM::CString& base,
                                                   const VCM::CString& streamPath)
{
    VCM::CFilePath root;
    root.Parse(base);
    VCM::CFilePath rest;
    // The 0 turns off wxSplit's escape character, by default a backslash. With it on, "a\/b" would
    // stay one item, "a/b", and bring a separator into a folder name.
    const wxArrayString items = wxSplit(streamPath, L'/', 0);
    for (const wxString& raw : items)
    {
        if (raw.empty())
            continue;
        VCM::CString item = Replaced(raw, L"\\", L"_");
        if (item == L"." || item == L"..")
            item = L"_";
        rest.Add(item);
    }
    if (rest.GetItemCount() == 0)
        return root.GeneratePath();
    VCM::CFilePath placed;
    if (!placed.AssignUnderRoot(root, rest))
        return root.GeneratePath();
    return Replaced(placed.GeneratePath(), L"//", L"/");
}

void CWorkspaceFolderPathDlg::SetDefaultPath()
{
    // Once the user has typed or picked a directory, their text stays and no proposal replaces it.
    if (m_bDirectoryEdited || !m_pDirectory)
        return;
    const VCM::CString base =
        m_strBaseFolder.empty() ? VCM::CString(wxFileName::GetHomeDir()) : m_strBaseFolder;
    const VCM::CString selected = m_pTree ? m_pTree->GetSelectedPath() : VCM::CString();
    // The flag tells OnEditPath that the change is not the user's. ChangeValue by itself sends no
    // text event, unlike SetValue.
    m_bSettingText = true;
    m_pDirectory->ChangeValue(ProposeBelow(base, selected));
    m_bSettingText = false;
}

VCM::CString CWorkspaceFolderPathDlg::GetRootPath() const
{
    const VCM::CString selected = m_pTree ? m_pTree->GetSelectedPath() : VCM::CString();
    VCM::CString path = L"/" + selected;
    // One pass can leave a doubled slash behind: "///src" first becomes "//src" and only then
    // "/src". The loop ends when a pass replaces nothing.
    while (path.Replace(L"//", L"/") > 0)
    {
    }
    return path;
}

VCM::CString CWorkspaceFolderPathDlg::GetMappedPath() const
{
    return m_pDirectory ? VCM::CString(m_pDirectory->GetValue()) : VCM::CString();
}

void CWorkspaceFolderPathDlg::OnTreeSelChanged(wxTreeEvent& event)
{
    event.Skip();
    // While a pair is edited, choosing another stream folder leaves the local folder as it is.
    if (!m_bEditing)
        SetDefaultPath();
}

void CWorkspaceFolderPathDlg::OnEditPath(wxCommandEvent& event)
{
    event.Skip();
    if (!m_bSettingText)
        m_bDirectoryEdited = true;
}

void CWorkspaceFolderPathDlg::OnSelectDir(wxCommandEvent&)
{
    if (!m_pDirectory)
        return;
    wxDirDialog dialog(this, L"Choose a directory", m_pDirectory->GetValue(), 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // SetValue sends a text event, so OnEditPath already marks the field as edited; the next line
    // makes sure of it. From then on a picked directory is kept like a typed one.
    m_pDirectory->SetValue(dialog.GetPath());
    m_bDirectoryEdited = true;
}

} // namespace TARNIX::VWX
