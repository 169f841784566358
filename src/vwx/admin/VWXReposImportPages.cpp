/*
 * Lets the user pick an import provider, edit its properties and preview the streams it would
 * create. The pages share no data directly: the first gives the wizard a new provider, and the
 * later ones fetch it from there. Property values live as text in the list cells until the user
 * moves forward, when they are validated, handed to the provider and saved as defaults for the
 * next import. Stream detection runs on a worker thread that only collects rows; the tree is built
 * from them afterwards on the GUI thread. Two small dialogs edit text and password values for the
 * properties page.
 */
#include "mce/MCEProvider.h"
#include "mce/MCEProviderList.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxadmin/VWXReposImportWizard.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Gives null both when no child has that name and when the child is of another class, so callers
// test the result before they use it.
template <class T>
T* ImportCtrl(wxWindow* parent, const char* name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

// Walks from the start instead of indexing, because the table's length is known only by its
// closing entry with a null key. A null provider, a null table, a negative index or one past the
// end gives null.
const MCE::TProviderProperty* PropertyAt(MCE::CProvider* provider, long index)
{
    const MCE::TProviderProperty* table = provider ? provider->GetProperties() : nullptr;
    for (long i = 0; table && table[i].m_pszKey; ++i)
        if (i == index)
            return &table[i];
    return nullptr;
}

// The boolean cells hold the words Yes and No as their only state. Anything other than yes, in
// whatever case, counts as no, an empty cell included.
bool IsYes(const wxString& text)
{
    return text.CmpNoCase(L"yes") == 0;
}

wxString CellText(wxListCtrl* list, long row)
{
    return list->GetItemText(row, 1);
}

} // namespace

// ---- provider page ----

CReposImportProviderPage::CReposImportProviderPage(CReposImportWizard* wizard)
    : CWizardPage(wizard, L"ReposImportProviderPg", L"Select Provider",
                  L"Select the provider that can import your existing external repository"),
      m_pImport(wizard)
{
    m_pList = ImportCtrl<wxListCtrl>(this, "lstProviders");
    m_pLog = ImportCtrl<wxCheckBox>(this, "chkLog");
    if (m_pLog)
        m_pLog->SetValue(true);
    // With no row chosen, the keyboard's first arrow or Space chooses the row it is on: the
    // list moves from row to row only, so a list of one plug-in could not be chosen at all.
    if (m_pList)
        m_pList->Bind(wxEVT_KEY_DOWN,
                      [this](wxKeyEvent& event)
                      {
                          const int key = event.GetKeyCode();
                          const bool moves = key == WXK_SPACE || key == WXK_DOWN || key == WXK_UP ||
                                             key == WXK_HOME || key == WXK_END;
                          // Once a row is selected, or when a modifier is held or the list is
                          // empty, the key goes on to the list's own handling.
                          if (!moves || event.HasAnyModifiers() ||
                              m_pList->GetSelectedItemCount() != 0 || m_pList->GetItemCount() == 0)
                          {
                              event.Skip();
                              return;
                          }
                          long row =
                              m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
                          // No row has the focus yet, so the first one is taken. The key is used
                          // up by this choice: a first Down on a fresh list selects row 0 and does
                          // not move on to row 1.
                          if (row < 0)
                              row = 0;
                          m_pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                      });
}

bool CReposImportProviderPage::ShowLog() const
{
    return m_pLog && m_pLog->IsChecked();
}

void CReposImportProviderPage::OnCreateControls()
{
    if (!m_pList)
        return;
    m_pList->DeleteAllItems();
    m_pList->DeleteAllColumns();
    // Fills the page's width less a margin, but never under 100: a page 400 wide gives 385, one 90
    // wide gives 100 instead of 75.
    m_pList->InsertColumn(0, L"Provider", wxLIST_FORMAT_LEFT, std::max(GetSize().x - 15, 100));
    MCE::CProviderList* providers = wxGetApp().GetProviderList();
    __POSITION* pos = nullptr;
    MCE::TProviderInfo info;
    for (;;)
    {
        // GetNext moves the position on, so the one from before the call is kept as the row's
        // data. Calling GetNext with it again yields the same provider, which is how OnExit finds
        // it. The first row therefore stores a null position, and that is a valid value here.
        __POSITION* at = pos;
        if (!providers || !providers->GetNext(pos, info))
            break;
        const long row = m_pList->InsertItem(m_pList->GetItemCount(), info.m_strDisplayName);
        m_pList->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(at));
    }
}

bool CReposImportProviderPage::OnExit(CWizard::TDirection direction)
{
    // Going back needs no choice; only the way forward requires a provider.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // Without a provider there is nothing to import with.
    if (!m_pList || m_pList->GetSelectedItemCount() != 1)
        return false;
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    __POSITION* pos = reinterpret_cast<__POSITION*>(m_pList->GetItemData(row));
    MCE::TProviderInfo info;
    MCE::CProviderList* providers = wxGetApp().GetProviderList();
    if (!providers || !providers->GetNext(pos, info) || !info.m_pfnCreate)
        return false;
    MCE::CProvider* provider = info.m_pfnCreate();
    if (!provider)
        return false;
    // The wizard takes ownership and destroys the provider it held before. Each pass forward
    // through this page creates a new instance, so properties set on an earlier one are gone and
    // must be handed over again by the properties page.
    m_pImport->SetProvider(provider);
    return true;
}

// ---- properties page ----

CReposImportPropsPage::CReposImportPropsPage(CReposImportWizard* wizard)
    : CWizardPage(wizard, L"ReposImportPropsPg", L"Import Properties",
                  L"Please enter details of the import you would like to perform"),
      m_pImport(wizard)
{
    m_pList = ImportCtrl<wxListCtrl>(this, "lstProps");
    if (m_pList)
        m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CReposImportPropsPage::OnListItemActivate, this);
}

// Builds one row for each entry of the provider's property table, with the value saved from an
// earlier import or else the entry's default. It adds columns without removing old ones, so a list
// that was filled before must be cleared first, as OnEnter does.
void CReposImportPropsPage::OnCreateControls()
{
    MCE::CProvider* provider = m_pImport->GetProvider();
    if (!m_pList || !provider)
        return;
    const int width = m_pList->GetClientSize().x;
    m_pList->InsertColumn(0, L"Property", wxLIST_FORMAT_LEFT, width / 3);
    m_pList->InsertColumn(1, L"Value", wxLIST_FORMAT_LEFT, 2 * width / 3 - 10);
    const MCE::TProviderProperty* table = provider->GetProperties();
    const VCM::CString code = provider->GetProviderCode();
    VRO::COptionsConfig options;
    for (long i = 0; table && table[i].m_pszKey; ++i)
    {
        const MCE::TProviderProperty& entry = table[i];
        const long row = m_pList->InsertItem(i, entry.m_pszLabel);
        // Stays empty for a password: nothing is saved that could be shown, and the default is not
        // shown either.
        wxString value;
        if (entry.m_eType == MCE::PROVIDER_PROPERTY_BOOL)
            value = options.GetReposImportParamBool(code, entry.m_pszKey, entry.m_pszDefault)
                        ? L"Yes"
                        : L"No";
        else if (entry.m_eType != MCE::PROVIDER_PROPERTY_PASSWORD)
            value = options.GetReposImportParamVal(code, entry.m_pszKey, entry.m_pszDefault);
        m_pList->SetItem(row, 1, value);
        // The row carries its index in the property table; ActivateRow and OnExit turn it back
        // into the entry through PropertyAt.
        m_pList->SetItemData(row, i);
    }
    m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE);
    m_pList->SetColumnWidth(1, wxLIST_AUTOSIZE);
}

bool CReposImportPropsPage::OnEnter(CWizard::TDirection direction)
{
    // A provider chosen meanwhile shows its own properties.
    if (direction == CWizard::DIRECTION_FORWARD && m_pList && m_pList->GetColumnCount() > 0)
    {
        m_pList->ClearAll();
        OnCreateControls();
    }
    return true;
}

void CReposImportPropsPage::OnListItemActivate(wxListEvent& event)
{
    ActivateRow(event.GetIndex());
}

void CReposImportPropsPage::ActivateRow(long row)
{
    MCE::CProvider* provider = m_pImport->GetProvider();
    if (!m_pList || !provider || row < 0 || row >= m_pList->GetItemCount())
        return;
    const MCE::TProviderProperty* entry =
        PropertyAt(provider, static_cast<long>(m_pList->GetItemData(row)));
    if (!entry)
        return;
    if (entry->m_eType == MCE::PROVIDER_PROPERTY_BOOL)
    {
        // A boolean is flipped in place, without a dialog.
        m_pList->SetItem(row, 1, IsYes(CellText(m_pList, row)) ? L"No" : L"Yes");
        return;
    }
    if (entry->m_eType == MCE::PROVIDER_PROPERTY_PASSWORD)
    {
        // Both fields start with the present password, so OK without an edit keeps it. The dialog
        // comes back until the two fields agree or the user cancels, and a cancel leaves both the
        // cell and the stored password as they were.
        CReposImportPassEditDlg dialog(this, m_strPassword, m_strPassword);
        while (dialog.ShowModal() == wxID_OK)
        {
            if (dialog.GetPassValue() == dialog.GetRptPassValue())
            {
                // A fixed mask that does not show the password's length. The cell is never read
                // back for a password; OnExit takes the value from m_strPassword.
                m_pList->SetItem(row, 1, L"*******");
                m_strPassword = dialog.GetPassValue();
                return;
            }
            dialog.ClearPasswords();
            wxGetApp().DisplayMessage(L"The password and confirmation do not match.",
                                      wxOK | wxICON_EXCLAMATION, this, VCM::CString(),
                                      VCM::CString());
        }
        return;
    }
    CReposImportPropEditDlg dialog(this, entry->m_pszLabel, CellText(m_pList, row), entry->m_eType);
    if (dialog.ShowModal() == wxID_OK)
        m_pList->SetItem(row, 1, dialog.GetValue());
}

// Hands the rows to the provider in list order and stops at the first one that fails validation.
// Rows before it have been set and saved by then: if row 2 is refused, rows 0 and 1 are already
// with the provider. The next try goes through all rows again and overwrites them.
bool CReposImportPropsPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    MCE::CProvider* provider = m_pImport->GetProvider();
    if (!provider || !m_pList)
        return false;
    provider->EnableLog(m_pImport->ShouldWriteToLog());
    const VCM::CString code = provider->GetProviderCode();
    for (long row = 0; row < m_pList->GetItemCount(); ++row)
    {
        const MCE::TProviderProperty* entry =
            PropertyAt(provider, static_cast<long>(m_pList->GetItemData(row)));
        if (!entry)
            continue;
        const VCM::CString value = CellText(m_pList, row);
        if (entry->m_eType == MCE::PROVIDER_PROPERTY_BOOL)
        {
            const bool yes = IsYes(value);
            // The provider gets a boolean as text, 1 for yes and empty for no, while the saved
            // option gets the bool itself. OnCreateControls reads it back with the matching bool
            // getter.
            provider->SetProperty(entry->m_pszKey, yes ? L"1" : L"");
            VRO::COptionsConfig().SetReposImportParamVal(code, entry->m_pszKey, yes);
            continue;
        }
        if (entry->m_eType == MCE::PROVIDER_PROPERTY_PASSWORD)
        {
            // Handed to the provider only: a password is never stored.
            provider->SetProperty(entry->m_pszKey, m_strPassword);
            continue;
        }
        VCM::CString error;
        if (!provider->ValidateProperty(entry->m_pszKey, value, error))
        {
            wxGetApp().DisplayMessage(error, wxOK | wxICON_ERROR, this, VCM::CString(),
                                      VCM::CString());
            return false;
        }
        provider->SetProperty(entry->m_pszKey, value);
        VRO::COptionsConfig().SetReposImportParamVal(code, entry->m_pszKey, value);
    }
    VCM::CString message;
    // Runs after all properties are set, since it judges the settings as a whole. A non-zero
    // answer is not final: the user may go on, with No as the default button, and only Yes lets
    // the page be left.
    if (provider->CheckSettings(message) != 0)
    {
        VCM::CString text;
        text.Format(L"%s\nDo you wish to continue?", message);
        return wxGetApp().DisplayMessage(
                   text, wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION | wxCENTRE, this,
                   L"Import Provider Message", VCM::CString()) == wxID_YES;
    }
    return true;
}

// ---- streams page ----

struct CReposImportStreamsPage::TDetected
{
    std::unique_ptr<VRM::CProgressBarAuto> progress;
    struct TRow
    {
        VCM::CString text;
        int parent; // index of the parent row; -1 the root
    };
    // A parent is added before its children, so a row's parent index is smaller than its own. The
    // completion part relies on this when it looks up tree items.
    std::vector<TRow> rows;
    bool failed = false;
};

CReposImportStreamsPage::CReposImportStreamsPage(CReposImportWizard* wizard)
    : CWizardPage(wizard, L"ReposImportStreamsPg", L"Streams to be imported",
                  L"Streams/branches identified that will be created during the import"),
      m_pImport(wizard)
{
    m_pTree = ImportCtrl<wxTreeCtrl>(this, "treeStreams");
}

CReposImportStreamsPage::~CReposImportStreamsPage()
{
    // A detection still running ends before the page's members go.
    CWindowTaskWorker::EndTasksOf(this);
}

void CReposImportStreamsPage::OnCreateControls()
{
    if (m_pTree && wxGetApp().GetFrame())
        m_pTree->SetImageList(wxGetApp().GetFrame()->GetImageList());
}

bool CReposImportStreamsPage::OnEnter(CWizard::TDirection direction)
{
    MCE::CProvider* provider = m_pImport->GetProvider();
    // Coming back from a later page keeps the tree as it is. A detection under way must not be
    // joined by a second one, as both would use the same provider.
    if (direction != CWizard::DIRECTION_FORWARD || !provider || !m_pTree || m_bDetecting)
        return true;
    provider->BeginStreamDetection();
    m_pTree->DeleteAllItems();
    m_pTree->AddRoot(L"Converted Streams", 30);
    CReposNodeFactory* factory = m_pImport->GetFactory();
    auto* detected = new TDetected;
    detected->progress =
        std::make_unique<VRM::CProgressBarAuto>(factory ? factory->GetConnection() : nullptr);
    // Set before the task is created and cleared only in the completion part, so it covers the
    // whole time in which the worker may use the provider.
    m_bDetecting = true;
    UpdateWizardButtons();
    // The task registers itself, runs the work part on its thread and the completion here.
    new CWindowTaskWorker(
        this, this, static_cast<CWindowTaskWorker::TPart>(&CReposImportStreamsPage::OnSearchWorker),
        static_cast<CWindowTaskWorker::TPart>(&CReposImportStreamsPage::OnSearchWorkerCompleted),
        detected);
    return true;
}

// Walks the stream hierarchy with a stack of its own instead of recursion and touches no window. A
// level is read to its end before any level below it is opened. With A and B at the top and C
// under A, the rows become A (-1), B (-1), C (0).
void CReposImportStreamsPage::OnSearchWorker(void* data)
{
    auto* detected = static_cast<TDetected*>(data);
    detected->progress->Begin(L"Detecting Import Streams", 100, false, false);
    MCE::CProvider* provider = m_pImport->GetProvider();
    // One level at a time, each below the row it belongs to; a level deeper than any real
    // history is a stream listed under itself.
    struct TLevel
    {
        int parentRow;
        unsigned int parentID;
        int depth;
    };
    std::vector<TLevel> pending{{-1, 0, 0}};
    while (!pending.empty() && provider)
    {
        const TLevel level = pending.back();
        pending.pop_back();
        // The top level has depth 0, so depths 0 to 64 are read and 65 gives up. A stream that
        // lists only itself thus adds 65 rows before detection ends as failed; those rows still
        // reach the tree.
        if (level.depth > MAX_DEPTH)
        {
            detected->failed = true;
            break;
        }
        __POSITION* pos = nullptr;
        MCE::CProvider::TStreamInfo info;
        unsigned int result = 0;
        std::vector<TLevel> below;
        // Zero means that a stream was delivered. Each level starts from a null position and asks
        // for the children of its own parent ID, 0 at the top.
        while ((result = provider->GetNextStream(pos, info, level.parentID)) == 0)
        {
            VCM::CString text = info.m_strName;
            // A stream without a name is shown by its path, so that its row has a text.
            if (text.IsEmpty())
                text = info.m_oPath.GeneratePath();
            detected->rows.push_back({text, level.parentRow});
            below.push_back(
                {static_cast<int>(detected->rows.size()) - 1, info.m_nStreamID, level.depth + 1});
        }
        // A level that ends with another result marks the whole detection as failed, but the
        // streams found so far are kept and the levels still pending are read.
        if (result != MCE::CProvider::RESULT_NO_MORE)
            detected->failed = true;
        // Pushed in reverse because the stack is taken from its end: for A and B, B goes in first
        // and A is read next, so siblings are descended into in the provider's order.
        pending.insert(pending.end(), below.rbegin(), below.rend());
    }
}

void CReposImportStreamsPage::OnSearchWorkerCompleted(void* data)
{
    std::unique_ptr<TDetected> detected(static_cast<TDetected*>(data));
    if (m_pTree)
    {
        std::vector<wxTreeItemId> items;
        const wxTreeItemId root = m_pTree->GetRootItem();
        for (const TDetected::TRow& row : detected->rows)
        {
            // The items run parallel to the rows, so a row's parent index finds the tree item made
            // for it earlier in this loop. With rows A (-1), B (-1), C (0), C goes under items[0],
            // which is A.
            const wxTreeItemId parent = row.parent < 0 ? root : items[row.parent];
            items.push_back(m_pTree->AppendItem(parent, row.text, 20));
        }
        if (root.IsOk())
            m_pTree->Expand(root);
        // Expanded only once every row is in the tree, when it is known which items have children.
        for (const wxTreeItemId& item : items)
            if (m_pTree->ItemHasChildren(item))
                m_pTree->Expand(item);
    }
    if (detected->failed)
    {
        wxLogError(L"Provider failed to enumerate import streams");
        // Only a request: the log opens at the next idle time, and nothing opens if the provider
        // has none.
        m_pImport->OpenLog();
    }
    // The progress is ended here, before the buttons are updated, instead of at the end of the
    // function with the rest of the result.
    detected->progress.reset();
    m_bDetecting = false;
    UpdateWizardButtons();
}

// ---- the two property dialogs ----

CReposImportPropEditDlg::CReposImportPropEditDlg(wxWindow* parent, const VCM::CString& label,
                                                 const VCM::CString& value, int type)
    : m_strLabel(label), m_strValue(value), m_nType(type)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // If the resource cannot be loaded, the constructor returns with no validators attached, and
    // GetValue still gives the value passed in.
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    // The validators hold pointers to the members and copy between them and the controls, so the
    // text typed by the user is in m_strValue once the dialog is closed with OK.
    if (auto* name = ImportCtrl<wxStaticText>(this, "staticPropName"))
        name->SetValidator(wxGenericValidator(&m_strLabel));
    if (auto* edit = ImportCtrl<wxTextCtrl>(this, "edtPropValue"))
        edit->SetValidator(wxGenericValidator(&m_strValue));
    if (auto* browse = ImportCtrl<wxButton>(this, "btnBrowse"))
    {
        // A file property enables the button and a text or boolean one hides it; for other types
        // it stays as the resource defines it.
        if (type == MCE::PROVIDER_PROPERTY_FILE)
            browse->Enable(true);
        else if (type == MCE::PROVIDER_PROPERTY_TEXT || type == MCE::PROVIDER_PROPERTY_BOOL)
            browse->Hide();
        browse->Bind(wxEVT_BUTTON, &CReposImportPropEditDlg::OnBrowse, this);
    }
}

void CReposImportPropEditDlg::OnBrowse(wxCommandEvent&)
{
    // Brings the typed text into m_strValue before it is given to the file dialog. The transfer
    // back at the end writes the chosen path into the edit box; a cancel leaves the box alone.
    TransferDataFromWindow();
    wxFileDialog dialog(this, L"Choose a file", m_strValue, L"", wxFileSelectorDefaultWildcardStr,
                        wxFD_OPEN);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_strValue = dialog.GetPath();
    TransferDataToWindow();
}

CReposImportPassEditDlg::CReposImportPassEditDlg(wxWindow* parent, const VCM::CString& password,
                                                 const VCM::CString& repeated)
    : m_strPassword(password), m_strRepeated(repeated)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    if (auto* edit = ImportCtrl<wxTextCtrl>(this, "edtPasswordPropValue"))
        edit->SetValidator(wxGenericValidator(&m_strPassword));
    if (auto* edit = ImportCtrl<wxTextCtrl>(this, "edtRptPasswordPropValue"))
        edit->SetValidator(wxGenericValidator(&m_strRepeated));
}

// Empties the members first and then copies them to the controls, so both fields are blank for the
// next try. The password kept by the properties page is a separate copy and is not affected.
void CReposImportPassEditDlg::ClearPasswords()
{
    m_strPassword.Empty();
    m_strRepeated.Empty();
    TransferDataToWindow();
}

} // namespace TARNIX::VWX
