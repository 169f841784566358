/*
 * Shows two modal dialogs, one that creates a local changeset and one that adds to an existing
 * one, both around a notebook with a page of tickable items for each changeset. The pages are
 * filled from the node factory just before the dialog appears. On OK, the ticked item ids go page
 * by page to a change proxy, whose final Commit makes the whole attempt hold or not. The creation
 * dialog does this while still open, the other one after it has closed.
 * InstallChangesetCreationDlgs registers the functions that open them.
 */
#include "vwxchangesets/VWXChangesetCreationDlgs.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMUtils.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"
#include "vwxchangesets/VWXMyChangesetsNode.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// Lets the caller of the add dialog tell a move that failed from one the user cancelled.
constexpr int RESULT_FAILED = 5115;

void SayCreationFailed(wxWindow* parent, const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, parent, VCM::CString(),
                              VCM::CString());
}

// A layout that does not load leaves a dialog without its controls: said, never shown.
void SayLayoutMissing(const wchar_t* name)
{
    wxGetApp().DisplayMessage(VCM::CString().Format(L"The layout '%s' could not be loaded.", name),
                              wxOK | wxICON_ERROR, nullptr, VCM::CString(), VCM::CString());
}

// Moves the ticked items of every page into `target` through the proxy; false at the first
// move that fails.
bool MovePages(VRW::CChangeProxy& proxy, CChangesetsItemsCheckCtrl* notebook,
               const VCM::CString& target)
{
    // Without a notebook there is nothing to move, which counts as success, so a new changeset can
    // still be committed empty.
    if (!notebook)
        return true;
    VCM::CArray<VCM::CString> ids;
    notebook->GetChangeIDs(ids);
    for (int i = 0; i < ids.GetSize(); ++i)
    {
        VCM::CArray<unsigned int> items;
        // Pages without ticks are passed over. With items 3 and 7 ticked on page A, none on B and
        // 4 on C, the proxy gets two moves, A's and C's; if C's fails, A's is already in the proxy
        // and is undone only because the caller then skips the commit.
        if (!notebook->GetSelectedChangeItems(ids[i], items) || items.GetSize() == 0)
            continue;
        if (proxy.MoveChangeItems(target, ids[i], items) != 0)
            return false;
    }
    return true;
}

void BindButtons(wxDialog* dialog, std::function<void(wxCommandEvent&)> ok,
                 std::function<void(wxCommandEvent&)> cancel)
{
    // The bound handlers do not skip the event, so the toolkit's own button handling does not
    // close the dialog behind them. That is what lets the creation dialog stay open after a failed
    // OK.
    dialog->Bind(wxEVT_BUTTON, ok, XRCID("btnOK"));
    dialog->Bind(wxEVT_BUTTON, cancel, XRCID("btnCancel"));
    // Escape cancels, Enter in a list or the tabs does not end the dialog by surprise.
    dialog->SetEscapeId(XRCID("btnCancel"));
    dialog->SetAffirmativeId(XRCID("btnOK"));
}

} // namespace

// ---- one page ----

CChangesetItemsCheckCtrl::CChangesetItemsCheckCtrl(wxWindow* parent, CMappingNodeFactory* factory,
                                                   const VRO::TChange& change)
    : CListView(parent, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, 1),
      m_tChange(change)
{
    EnableChecks(true);
    SetEnableSingleSelection(false);
    SetShowHeaderIfNecessary(false);
    Initialise();
    CNodePtr node =
        factory ? CNodePtr(factory->GetCurrentChangesetNode(change).GetNode()) : CNodePtr();
    // The page then stays in the notebook as a list without a node.
    if (!node.IsOk())
        return;
    node->Refresh(0, true, false);
    // Ticks are cleared before the list is given the node, so that a page opens with nothing
    // chosen and only what the user ticks here is moved.
    node->SetChildrenChecked(false);
    SetNode(node);
    PopulateIfNecessary(true);
}

CChangesetItemsCheckCtrl::~CChangesetItemsCheckCtrl() = default;

// True even when nothing is ticked, which is why MovePages also looks at the size.
bool CChangesetItemsCheckCtrl::GetSelectedChangeItems(VCM::CArray<unsigned int>& items)
{
    items.RemoveAll();
    // The qualification is needed: this class's method of the same name hides the base's version
    // with two parameters.
    CListView::GetSelectedChangeItems(items, true);
    return true;
}

// ---- the notebook of pages ----

CChangesetsItemsCheckCtrl::CChangesetsItemsCheckCtrl(wxWindow* parent, CMappingNodeFactory* factory,
                                                     const VCM::CString& excludedChangeID)
    : CNotebookBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS)
{
    // The image list comes first because each page added below names its icon by an index into it.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        SetImageList(frame->GetImageList());
    CNodePtr mine = factory ? CNodePtr(factory->GetMyChangesetsNode().GetNode()) : CNodePtr();
    if (!mine.IsOk())
        return;
    mine->Refresh(0, true, false);
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = mine->GetFirstChildItem(child, pos); more;
         more = mine->GetNextChildItem(child, pos))
    {
        // Other kinds of child are left out; the static_cast that follows is valid only because of
        // this type test.
        if (!child.IsOk() || child.GetType() != NODE_CURRENT_CHANGESET)
            continue;
        const VRO::TChange change =
            static_cast<CCurrentChangesetNode*>(child.GetNode())->GetChange();
        // The changeset that receives the items gets no page, so its items cannot be moved onto
        // themselves.
        if (change.m_strChangeID == excludedChangeID)
            continue;
        auto* page = new CChangesetItemsCheckCtrl(this, factory, change);
        AddPage(page, PageTitle(change.m_strDescription).wc_str(), false,
                static_cast<int>(child->GetTreeImage(false)));
        // The page is a child window of the notebook, which destroys it; this list only keeps the
        // pointer for the lookups by change id.
        m_aPages.push_back(page);
    }
}

CChangesetsItemsCheckCtrl::~CChangesetsItemsCheckCtrl() = default;

VCM::CString CChangesetsItemsCheckCtrl::PageTitle(const VCM::CString& description)
{
    const VCM::CString brief = VCM::GetBriefDescription(description, false);
    // A changeset without a description still needs a tab that can be read and clicked.
    return brief.IsEmpty() ? VCM::CString(L"[Empty]") : brief;
}

bool CChangesetsItemsCheckCtrl::GetChangeIDs(VCM::CArray<VCM::CString>& ids)
{
    ids.RemoveAll();
    for (CChangesetItemsCheckCtrl* page : m_aPages)
        ids.Add(page->GetChange().m_strChangeID);
    return true;
}

bool CChangesetsItemsCheckCtrl::GetSelectedChangeItems(const VCM::CString& changeID,
                                                       VCM::CArray<unsigned int>& items)
{
    items.RemoveAll();
    for (CChangesetItemsCheckCtrl* page : m_aPages)
        if (page->GetChange().m_strChangeID == changeID)
            return page->GetSelectedChangeItems(items);
    // False means that no page shows this changeset, as opposed to a page with nothing ticked.
    return false;
}

// ---- "New Local Changeset" ----

CChangesetCreationDlg::CChangesetCreationDlg(wxWindow* parent, CMappingNodeFactory* factory)
    : m_pFactory(factory), m_oConfig(L"ChangesetCreation", 0, 0)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // A constructor cannot return a failure, so it is kept in m_bLoaded. ShowModal then refuses to
    // show the dialog, and the destructor leaves the configuration alone, as Initialise was never
    // reached.
    m_bLoaded = resources->Load(VCM::CResourcePath(L"ChangesetCreationDlg")) &&
                resources->LoadDialog(this, parent, L"ChangesetCreationDlg");
    if (!m_bLoaded)
        return;
    m_pDescription = new CChangesetDlgDescriptionCtrl(
        this, XRCID("edtDescription"), VCM::CString(), wxDefaultPosition, wxDefaultSize,
        wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER, wxDefaultValidator);
    CWindow::AttachCtrl(L"edtDescription", m_pDescription);
    // Sets up the state that Create() later queries through NeedDescription() to tell an untouched
    // prompt from a description the user has cleared.
    m_pDescription->SetNeedDescription(true);
    BindButtons(
        this, [this](wxCommandEvent& event) { OnOK(event); },
        [this](wxCommandEvent& event) { OnCancel(event); });
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CChangesetCreationDlg::~CChangesetCreationDlg()
{
    // Pairs with Initialise at the end of the constructor, and runs only if that was reached.
    if (m_bLoaded)
        m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
}

int CChangesetCreationDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        SayLayoutMissing(L"ChangesetCreationDlg");
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

void CChangesetCreationDlg::OnPreModal()
{
    // If the dialog is shown again, the notebook and its ticks are kept; without this test a
    // second one would be built over the first.
    if (m_pNotebook)
        return;
    m_pNotebook = new CChangesetsItemsCheckCtrl(this, m_pFactory, VCM::CString());
    CWindow::AttachCtrl(L"lstChangeItems", m_pNotebook);
    Layout();
}

void CChangesetCreationDlg::OnOK(wxCommandEvent&)
{
    // On a failure the dialog stays up with its text and ticks, so the user can correct them and
    // press OK again.
    if (Create())
        EndModal(wxID_OK);
}

void CChangesetCreationDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

bool CChangesetCreationDlg::Create()
{
    // Only the prompt, never typed into, is refused: a description typed and deleted again is
    // the user's choice of an empty one.
    const VCM::CString description =
        m_pDescription ? VCM::CString(m_pDescription->GetValue().wc_str()) : VCM::CString();
    if (!m_pDescription || m_pDescription->NeedDescription())
    {
        SayCreationFailed(this, L"You must enter a description to describe the changeset");
        if (m_pDescription)
            m_pDescription->SetFocus();
        return false;
    }
    bool done = false;
    try
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        // Declared ahead of the proxy and so destroyed after it: the workspace stays attached for
        // as long as the proxy is in use.
        VRW::CWorkspacePtr attached(workspace);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            attached.IsOk() ? workspace.GetObject()->GetChangeProxy(nullptr, true)
                            : VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        VCM::CString changeID;
        // All of it is the workspace's own: nothing queued goes to the server with it.
        if (proxy.IsOk())
            proxy->SetSendChanges(false);
        // The order matters, and each step runs only if the one before succeeded.
        // CreateLocalChangeset fills in changeID, MovePages needs it as the target, and Commit
        // comes last so that a failed move leaves neither a half-filled changeset nor moved items.
        // The proxy's calls report success as 0.
        done = proxy.IsOk() &&
               proxy->CreateLocalChangeset(VCM::CString(m_pDescription->GetValue().wc_str()),
                                           changeID, VCM::CIdentity()) == 0 &&
               MovePages(*proxy.GetObject(), m_pNotebook, changeID) && proxy->Commit(false) == 0;
        // A proxy dropped without its commit takes the changeset and the moves back with it.
    }
    catch (const EBaseException& error)
    {
        // The exact reason goes to the log; the message box below says only that the creation
        // failed, and also covers failures that threw nothing.
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
        done = false;
    }
    if (!done)
        SayCreationFailed(this, L"Failed to create new changeset");
    return done;
}

// ---- "Add Items to Changeset" ----

CChangesetAddItemsDlg::CChangesetAddItemsDlg(wxWindow* parent, CMappingNodeFactory* factory,
                                             const VCM::CString& changeID)
    : m_strChangeID(changeID), m_pFactory(factory), m_oConfig(L"ChangesetAddItems", 0, 0)
{
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLoaded = resources->Load(VCM::CResourcePath(L"ChangesetAddItemsDlg")) &&
                resources->LoadDialog(this, parent, L"ChangesetAddItemsDlg");
    if (!m_bLoaded)
        return;
    BindButtons(
        this, [this](wxCommandEvent& event) { OnOK(event); },
        [this](wxCommandEvent& event) { OnCancel(event); });
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CChangesetAddItemsDlg::~CChangesetAddItemsDlg()
{
    if (m_bLoaded)
        m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
}

void CChangesetAddItemsDlg::OnPreModal()
{
    if (m_pNotebook)
        return;
    // Passing the target's own id keeps it out of the pages offered as sources.
    m_pNotebook = new CChangesetsItemsCheckCtrl(this, m_pFactory, m_strChangeID);
    CWindow::AttachCtrl(L"lstChangeItems", m_pNotebook);
    Layout();
}

void CChangesetAddItemsDlg::OnOK(wxCommandEvent&)
{
    // Only closes the dialog; the move itself follows in ShowModal once the modal loop has
    // returned.
    EndModal(wxID_OK);
}

void CChangesetAddItemsDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

int CChangesetAddItemsDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        SayLayoutMissing(L"ChangesetAddItemsDlg");
        return wxID_CANCEL;
    }
    CDialogShowModalHelper helper(this);
    const int result = CDialog::ShowModal();
    if (result != wxID_OK)
        return result;
    // The dialog object still exists here, though no longer on screen, so its notebook can be
    // asked for the ticks.
    return MoveItems();
}

// Same pattern as CChangesetCreationDlg::Create, except that the target changeset exists already.
// With nothing ticked no move is made, yet the commit is still reached and its success gives
// wxID_OK. Messages go to the parent window, since this dialog has already closed.
int CChangesetAddItemsDlg::MoveItems()
{
    bool done = false;
    try
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        VRW::CWorkspacePtr attached(workspace);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            attached.IsOk() ? workspace.GetObject()->GetChangeProxy(nullptr, true)
                            : VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        if (proxy.IsOk())
            proxy->SetSendChanges(false);
        done = proxy.IsOk() && MovePages(*proxy.GetObject(), m_pNotebook, m_strChangeID) &&
               proxy->Commit(false) == 0;
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
        done = false;
    }
    if (done)
        return wxID_OK;
    // Nothing of this attempt reached the database; the user is told rather than left guessing.
    SayCreationFailed(GetParent(), L"Failed to move the items into the changeset");
    return RESULT_FAILED;
}

// ---- start-up ----

void InstallChangesetCreationDlgs(CServices& services)
{
    // Each opener builds its dialog on the stack, so the dialog and its pages are gone when it
    // returns and the caller gets only the result code.
    services.Get<CChangesetDlgOpeners>().m_fCreation =
        [](wxWindow* parent, CMappingNodeFactory* factory)
    {
        CChangesetCreationDlg dialog(parent, factory);
        return dialog.ShowModal();
    };
    // Besides wxID_OK and wxID_CANCEL, this opener can return RESULT_FAILED, which callers should
    // not take for a cancel.
    services.Get<CChangesetDlgOpeners>().m_fAddItems =
        [](wxWindow* parent, CMappingNodeFactory* factory, const VCM::CString& changeID)
    {
        CChangesetAddItemsDlg dialog(parent, factory, changeID);
        return dialog.ShowModal();
    };
}

} // namespace TARNIX::VWX
