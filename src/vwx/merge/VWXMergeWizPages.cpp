/*
 * Asks for the destination, the source, the merge type and the changesets of a merge, one page
 * each. A page checks its input in OnExit when the user moves on, and later pages read the earlier
 * choices through the wizard, which asks the pages in turn. The changesets page fills its list on
 * entry from the source, destination and type chosen by then, and fills it again only when one of
 * them has changed. The wizard later walks the checked rows with GetFirstSelectedChange and
 * GetNextSelectedChange. Going back is never refused.
 */
#include "vwxmerge/VWXMergeWizPages.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXListView.h"
#include "vwxmerge/VWXMergeChangesetsNode.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergeWiz.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

void Tell(const wchar_t* text, long style = MSGBOX_WARNING)
{
    wxGetApp().DisplayMessage(text, style, nullptr, VCM::CString(), VCM::CString());
}
} // namespace

// ---- destination ----

CMergeWizDstStreamPage::CMergeWizDstStreamPage(CMergeWizard* wizard)
    : CWizardPage(wizard, L"MergeStreamPg", L"Destination Stream",
                  L"Which stream would you like to merge changes to?"),
      m_pWizard(wizard)
{
    CReposNodeFactory* repos = wizard->GetReposFactory();
    m_pTree = CStreamPickers::MakeStreamTree(this, repos ? repos->GetRepos() : nullptr, 0x2005);
    if (m_pTree)
        CWindow::AttachCtrl(L"lstStreams", m_pTree->GetTreeWindow());
    // This page shares the MergeStreamPg layout with the source page and has no use for the
    // button.
    if (wxWindow* advanced = FindWindow(XRCID("btnAdvanced")))
        advanced->Hide();
}

void CMergeWizDstStreamPage::OnCreateControls() {}

void CMergeWizDstStreamPage::SelectFirstCtrl()
{
    // The tree can be missing, hidden or disabled; the base class then picks the control to focus.
    wxWindow* list = m_pTree ? m_pTree->GetTreeWindow() : nullptr;
    if (list && list->IsShown() && list->IsEnabled())
        list->SetFocus();
    else
        CWizardPage::SelectFirstCtrl();
}

unsigned int CMergeWizDstStreamPage::GetStreamID() const
{
    return m_pTree ? m_pTree->GetSelectedStreamID() : 0;
}

bool CMergeWizDstStreamPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // A stream folder or nothing is no destination.
    if (!m_pTree || !m_pTree->ValidateSelection() || GetStreamID() == 0)
        return false;
    // Called for its side effect: it stores the selected ID in the wizard's destination data,
    // which the source page reads through GetDstData when it is entered.
    m_pWizard->GetDstStreamID();
    return true;
}

// ---- source ----

CMergeWizStreamPage::CMergeWizStreamPage(CMergeWizard* wizard)
    : CWizardPage(wizard, L"MergeStreamPg", L"Source Stream",
                  L"Which stream would you like to merge changes from?"),
      m_pWizard(wizard)
{
}

void CMergeWizStreamPage::OnCreateControls()
{
    // The panel is made once; a repeated call would otherwise attach a second picker to the same
    // place.
    if (m_pPanel)
        return;
    m_pPanel =
        CStreamPickers::MakePanel(this, CPerspectivePtr(), m_pWizard->GetReposFactory(), 0x4164);
    if (!m_pPanel)
        return;
    m_pPanel->GetPickerWindow()->SetMinSize(wxSize(200, 200));
    CWindow::AttachCtrl(L"lstStreams", m_pPanel->GetPickerWindow());
    m_pPanel->Initialise();
}

bool CMergeWizStreamPage::OnEnter(CWizard::TDirection direction)
{
    // Coming back from a later page leaves the picker alone, so the user's own source choice is
    // kept.
    if (direction == CWizard::DIRECTION_FORWARD && m_pPanel)
    {
        const VRO::TStreamData destination = m_pWizard->GetDstData();
        // A linked item says more than its stream, so it is preferred when it has an ID. The
        // picker only starts at the destination: OnExit refuses that stream as the source, so the
        // user has to move to another one.
        if (destination.ID != 0)
            m_pPanel->SetSelection(destination, VCM::CFilePath());
        else if (destination.StreamID != 0)
            m_pPanel->SetSelection(destination.StreamID, VCM::CFilePath());
    }
    return true;
}

void CMergeWizStreamPage::SelectFirstCtrl()
{
    wxWindow* picker = m_pPanel ? m_pPanel->GetPickerWindow() : nullptr;
    if (picker && picker->IsShown() && picker->IsEnabled())
        picker->SetFocus();
    else
        CWizardPage::SelectFirstCtrl();
}

unsigned int CMergeWizStreamPage::GetStreamID() const
{
    return m_pPanel ? m_pPanel->GetSelectedStreamID() : 0;
}

VCM::CString CMergeWizStreamPage::GetStreamPath() const
{
    return m_pPanel ? m_pPanel->GetSelectedStreamPath() : VCM::CString();
}

bool CMergeWizStreamPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (!m_pPanel)
        return false;
    unsigned int streamID = 0, itemID = 0;
    // A selection that yields no stream ID, or no selection at all, keeps the user on the page
    // without a message.
    if (!m_pPanel->GetSelectedStream(streamID, itemID) || streamID == 0)
        return false;
    // Compared with the current destination, whether it was chosen on the page before or given to
    // the wizard.
    if (streamID == m_pWizard->GetDstStreamID())
    {
        Tell(L"You cannot select the same stream as the destination.", MSGBOX_WARNING_CENTRED);
        return false;
    }
    return true;
}

// ---- type ----

CMergeWizTypePage::CMergeWizTypePage(CMergeWizard* wizard)
    : CWizardPage(wizard, L"MergeTypePg", L"Merge Type", L"What would you like to merge?"),
      m_pWizard(wizard)
{
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    // The buttons are looked up by name and a missing one is passed over, so the page also works
    // with a layout that lacks some of them.
    for (const char* name : {"btnAllChanges", "btnSelectedChanges", "btnRemergeChanges"})
        if (auto* button = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(name))))
        {
            button->SetFont(bold);
            // The minimum size was taken from the plain label: take it from the bold one.
            button->SetInitialSize(wxDefaultSize);
            button->SetValue(false);
        }
    // Set after the loop has cleared the buttons, so that this is the one chosen at the start.
    if (auto* selected = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnSelectedChanges"))))
        selected->SetValue(true);
    if (auto* keep = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkCopyChangesetDescription"))))
        keep->SetValue(VRO::COptionsConfig().GetKeepMergeChangesetDescription());
    Bind(wxEVT_RADIOBUTTON, &CMergeWizTypePage::OnRadioButton, this);
    Layout();
}

// Stores the description choice for the next wizard, however this one ended. The check box can
// still be read here, because child windows are destroyed later, by the base window's destructor.
// If the box is missing, true is stored.
CMergeWizTypePage::~CMergeWizTypePage()
{
    VRO::COptionsConfig().SetKeepMergeChangesetDescription(KeepChangesetDescriptions());
}

void CMergeWizTypePage::OnRadioButton(wxCommandEvent&)
{
    // The choice decides whether GetNext has a page to offer, so the buttons have to be brought up
    // to date with each change.
    UpdateWizardButtons();
}

// MERGE_ALL needs no list of changesets, so this becomes the last page; the other types go on to
// the changesets page.
CWizardPage* CMergeWizTypePage::GetNext()
{
    return GetMergeType() == CMergeWizard::MERGE_ALL ? nullptr : CWizardPage::GetNext();
}

int CMergeWizTypePage::GetMergeType() const
{
    auto chosen = [this](const char* name)
    {
        auto* button = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(name)));
        return button && button->GetValue();
    };
    if (chosen("btnAllChanges"))
        return CMergeWizard::MERGE_ALL;
    if (chosen("btnSelectedChanges"))
        return CMergeWizard::MERGE_SELECTED;
    if (chosen("btnRemergeChanges"))
        return CMergeWizard::MERGE_REMERGE;
    // Reached when no button is found or none is set; the result matches the choice preset in the
    // constructor.
    return CMergeWizard::MERGE_SELECTED;
}

// Returns the given fallback when the layout has no such box: descriptions are then kept, while
// the three merge permissions stay off.
bool CMergeWizTypePage::IsChecked(const char* name, bool missing) const
{
    auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID(name)));
    return box ? box->GetValue() : missing;
}

bool CMergeWizTypePage::KeepChangesetDescriptions() const
{
    return IsChecked("chkCopyChangesetDescription", true);
}

bool CMergeWizTypePage::EnableBaselessMerges() const
{
    return IsChecked("chkBaselessMerges", false);
}

bool CMergeWizTypePage::Accept4WayMergeConflicts() const
{
    return IsChecked("chkAccept4WayConflicts", false);
}

bool CMergeWizTypePage::Allow4WayMerge() const
{
    return IsChecked("chkAllow4WayMerge", false);
}

// ---- changesets ----

CMergeWizChangesPage::CMergeWizChangesPage(CMergeWizard* wizard)
    : CWizardPage(wizard, L"MergeChangesPg", L"Changesets",
                  L"Which changesets would you like to include in the merge?"),
      m_pWizard(wizard)
{
    // Without a repository factory the node stays empty. The methods that use it test for that, so
    // the page then shows no changesets and counts none.
    if (CReposNodeFactory* repos = wizard->GetReposFactory())
        m_oNode = GetMergeChangesetsNode(*repos);
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
    m_pList->EnableChecks(true);
    m_pList->SetEnableSingleSelection(false);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstChangesets", m_pList);
    // Return in the list does what it does anywhere else in the wizard: Finish (or Next),
    // on a row or before the keyboard has moved to one.
    const auto forward = [wizard]
    {
        // Finish is tried before Next, and nothing happens while both are disabled. The wizard is
        // captured by pointer, so it has to outlive the list.
        if (wizard->GetFinishButton() && wizard->GetFinishButton()->IsEnabled())
            wizard->DoFinish();
        else if (wizard->GetNextButton() && wizard->GetNextButton()->IsEnabled())
            wizard->DoNext();
    };
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, [forward](wxListEvent&) { forward(); });
    m_pList->Bind(wxEVT_KEY_DOWN,
                  [forward](wxKeyEvent& event)
                  {
                      const int key = event.GetKeyCode();
                      if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) &&
                          !event.HasAnyModifiers())
                      {
                          forward();
                          // Returning without Skip keeps the key from the list, which could
                          // otherwise activate a row and move the wizard on twice.
                          return;
                      }
                      event.Skip();
                  });
}

void CMergeWizChangesPage::SelectFirstCtrl()
{
    if (m_pList && m_pList->IsShownOnScreen())
        m_pList->SetFocus();
}

// Fills the list for the current source, destination and type. It never holds the user back: when
// the stream cannot be found or the search is cancelled, it returns before the remembered values
// change, so the next forward entry tries again.
bool CMergeWizChangesPage::OnEnter(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD || !m_oNode.IsOk())
        return true;
    const unsigned int source = m_pWizard->GetSrcStreamID();
    const int type = m_pWizard->GetMergeType();
    const unsigned int destination = m_pWizard->GetDstStreamID();
    // The checks survive Back and Next while the list would show the same changesets.
    if (m_bFilled && source == m_nLastSrcStreamID && type == m_nLastMergeType &&
        destination == m_nLastDstStreamID)
        return true;
    CReposNodeFactory* repos = m_pWizard->GetReposFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    if (!proxy)
        return true;
    VRO::TStream stream;
    bool found = false;
    {
        // The inner block ends this progress before the list is refilled below.
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = proxy->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            found = streams && streams->GetByID(source, stream);
            if (found)
                repos->GetStreamNode(stream);
        }
        catch (const EBaseException&)
        {
            // Also resets a true that was set before the exception, so a half-finished search
            // counts as not found.
            found = false;
        }
        if (progress.WasCancelled())
            return true;
    }
    // The rows come from the source stream's node factory.
    if (!found || !repos->FindStreamFactory(stream.m_nID))
        return true;
    m_bFilled = true;
    m_nLastSrcStreamID = source;
    m_nLastMergeType = type;
    m_nLastDstStreamID = destination;
    m_pList->OnNavigateAway(false);
    // The parameters have to be set before Refresh, which reads the changesets for them. The same
    // node serves every fill, so the checks are cleared afterwards and the user starts with none.
    m_oNode->SetParams(destination, stream.m_nID, type == CMergeWizard::MERGE_REMERGE);
    m_oNode->Refresh(0, true, false);
    m_oNode->SetChildrenChecked(false);
    m_pList->SetNode(CNodePtr(m_oNode));
    m_pList->PopulateIfNecessary(true);
    return true;
}

// Starts a walk over the checked changesets in list order. The position is kept in m_nCursor, so
// only one walk can be under way at a time.
bool CMergeWizChangesPage::GetFirstSelectedChange(VRO::TChange& change)
{
    m_nCursor = 0;
    return GetNextSelectedChange(change);
}

bool CMergeWizChangesPage::GetNextSelectedChange(VRO::TChange& change)
{
    if (!m_oNode.IsOk())
        return false;
    const VCM::CArray<CNodePtr>& children = m_oNode->GetChildren();
    while (m_nCursor < static_cast<int>(children.GetCount()))
    {
        // The cursor moves on before the row is judged, so the next call starts behind it. With
        // rows checked, unchecked, checked, the first call returns row 0, the second skips row 1
        // and returns row 2, and the third returns false and leaves the change untouched.
        CNodePtr child = children[m_nCursor++];
        if (!child.IsOk() || child.GetType() != NODE_CHANGESET || !child->IsChecked())
            continue;
        if (auto* changeset = dynamic_cast<CChangesetNode*>(child.GetNode()))
        {
            change = changeset->GetChange();
            return true;
        }
    }
    return false;
}

// Counts by walking the rows, which moves the shared cursor; calling it in the middle of another
// walk would end that walk early.
unsigned int CMergeWizChangesPage::GetCheckedCount()
{
    unsigned int count = 0;
    VRO::TChange change;
    for (bool more = GetFirstSelectedChange(change); more; more = GetNextSelectedChange(change))
        ++count;
    return count;
}

bool CMergeWizChangesPage::OnExit(CWizard::TDirection direction)
{
    // Checked rows are required only for Finish, so the user can go back with nothing selected.
    if (direction != CWizard::DIRECTION_FINISH)
        return true;
    const unsigned int checked = GetCheckedCount();
    if (checked == 0)
    {
        Tell(L"You must check one or more changesets.");
        return false;
    }
    // A merge between streams is never warned about, and neither is a single changeset. With two
    // or more going into a workspace, Cancel in the warning keeps the wizard on this page.
    if (m_pWizard->IsQuickMerge() || checked == 1)
        return true;
    return CMergeWizard::ConfirmMultipleMerge(m_pWizard);
}

} // namespace TARNIX::VWX
