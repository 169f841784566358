/*
 * Lists the changesets of a stream in a modal dialog and hands back the identifier of the row the
 * user accepts. Construction does all the reading: BuildChangesetList fills m_aChanges from the
 * server or the workspace, and CreateControls turns it into rows in the same order, so a row
 * number is also an index into the array. OnOk relies on that match and is where m_strChosen gets
 * its value. Install wraps the dialog in two picker functions, one for a workspace and one for a
 * plain stream ID.
 */
#include "vwxchangesets/VWXDlgSelectChangeset.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXChangesetPicker.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

namespace TARNIX::VWX
{

namespace
{
constexpr int IMAGE_CHANGESET = 28;
constexpr int IMAGE_STREAM = 31;
} // namespace

// The stream to list comes from the workspace, or is 0 when the reference is empty. The workspace
// is kept as well, because BuildChangesetList falls back on it when no server view can be had.
CDlgSelectChangeset::CDlgSelectChangeset(wxWindow* parent, VRO::CReposViewProxy* repos,
                                         VCM::TObjectRef<VRW::CWorkspace> workspace,
                                         const VCM::CString& initial)
    : CDialog(parent, -1, L"Select Changeset", wxDefaultPosition, wxSize(500, 300),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pRepos(repos), m_oWorkspace(workspace), m_strInitial(initial),
      m_nStreamID(workspace.GetObject() ? workspace.GetObject()->GetStreamID() : 0)
{
    Construct();
}

// No workspace is stored here, so without a server view the list stays empty.
CDlgSelectChangeset::CDlgSelectChangeset(wxWindow* parent, VRO::CReposViewProxy* repos,
                                         unsigned int streamID, const VCM::CString& initial)
    : CDialog(parent, -1, L"Select Changeset", wxDefaultPosition, wxSize(500, 300),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pRepos(repos), m_strInitial(initial), m_nStreamID(streamID)
{
    Construct();
}

// The array has to be filled before the controls are made, since CreateControls reads it once and
// nothing adds rows later.
void CDlgSelectChangeset::Construct()
{
    BuildChangesetList();
    CreateControls();
    Bind(wxEVT_BUTTON, &CDlgSelectChangeset::OnOk, this, wxID_OK);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CDlgSelectChangeset::OnListItemActivated, this);
}

// The comparison comes before the Add because the count is then the index the new entry will get:
// with three entries held, a match gives row 3. Without a match m_nInitialRow keeps its 0, the
// first row.
void CDlgSelectChangeset::Append(const VRO::TChange& change)
{
    if (change.m_strChangeID == m_strInitial)
        m_nInitialRow = m_aChanges.GetCount();
    m_aChanges.Add(change);
}

void CDlgSelectChangeset::BuildChangesetList()
{
    // Tells "the server answered" apart from "the list is empty": a stream with no changesets on a
    // reachable server must not fall through to the workspace's record.
    bool online = false;
    if (m_pRepos)
    {
        CServerProgressScope progress(m_pRepos->GetConnection(), L"Reading the changesets...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
            if (view.IsOk())
            {
                // Set before the enumeration, so a failure halfway keeps the server's partial list
                // and does not append the workspace's entries after it. An exception from
                // GetReposViewOnline itself leaves it false, and the workspace is used.
                online = true;
                if (VRO::TListHold<VRO::CChangeEnum> changes{
                        view->EnumSubmittedChanges(m_nStreamID, 3, 0, false, VCM::CString())})
                {
                    VRO::TChange change;
                    VRO::POSITION pos{};
                    for (bool more = changes->GetFirst(change, pos); more;
                         more = changes->GetNext(change, pos))
                        Append(change);
                }
            }
        }
        catch (const EBaseException&)
        {
            // What came before the failure is listed.
        }
    }
    if (online || !m_oWorkspace.GetObject())
        return;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> taken = m_oWorkspace.GetObject()->GetIntegChanges();
    if (!taken.IsOk())
        return;
    // Entries for which GetChange gives null are skipped, so they take up no row.
    for (bool more = taken->GetFirst(); more; more = taken->GetNext())
        if (const VRO::TChange* change = taken->GetChange())
            Append(*change);
}

void CDlgSelectChangeset::CreateControls()
{
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    if (CFrameBase* frame = wxGetApp().GetFrame())
        m_pList->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    m_pList->InsertColumn(0, L"Ref No", wxLIST_FORMAT_LEFT, 100);
    m_pList->InsertColumn(1, L"Description", wxLIST_FORMAT_LEFT, 350);
    // Rows are inserted in array order and the list is not sorted; OnOk would pick the wrong
    // changeset if the two orders came apart.
    for (int i = 0; i < m_aChanges.GetCount(); ++i)
    {
        const VRO::TChange& change = m_aChanges[i];
        // A numeric ID of 0 marks a stream placeholder, which gets its own icon here and is
        // refused in OnOk.
        const long row = m_pList->InsertItem(
            i, change.m_strChangeID, change.m_nChangeID == 0 ? IMAGE_STREAM : IMAGE_CHANGESET);
        m_pList->SetItem(row, 1, VCM::GetBriefDescription(change.m_strDescription, false));
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pList, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"), 0, wxRIGHT, 10);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"));
    column->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxHORIZONTAL);
    outer->Add(column, 1, wxEXPAND | wxALL, 10);
    SetSizer(outer);
    // An empty list has no row to select.
    if (m_aChanges.GetCount() > 0)
    {
        m_pList->SetItemState(m_nInitialRow, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_pList->EnsureVisible(m_nInitialRow);
    }
    m_pList->SetFocus();
}

// Both refusals return without EndModal, so the dialog stays open for another choice.
void CDlgSelectChangeset::OnOk(wxCommandEvent&)
{
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // GetNextItem gives -1 when nothing is selected, as in an empty list.
    if (row < 0 || row >= m_aChanges.GetCount())
    {
        wxGetApp().DisplayMessage(L"You must select a changeset", wxOK | wxICON_EXCLAMATION, this,
                                  VCM::CString(), VCM::CString());
        return;
    }
    const VRO::TChange& change = m_aChanges[static_cast<int>(row)];
    if (change.m_nChangeID == 0)
    {
        wxGetApp().DisplayMessage(L"You must select a changeset (not a stream)",
                                  wxOK | wxICON_EXCLAMATION, this, VCM::CString(), VCM::CString());
        return;
    }
    m_strChosen = change.m_strChangeID;
    EndModal(wxID_OK);
}

// Activating a row goes through OnOk, so a stream placeholder is refused here too. The event is a
// blank one because OnOk does not read it.
void CDlgSelectChangeset::OnListItemActivated(wxListEvent&)
{
    wxCommandEvent event;
    OnOk(event);
}

// In both pickers the string is input and output: it names the row to preselect, and is
// overwritten only when the dialog ends with OK. On cancel the caller's value is unchanged and the
// result is false.
void CDlgSelectChangeset::Install(CServices& services)
{
    services.Get<CChangesetPickers>().m_fWorkspace =
        [](wxWindow* parent, VRO::CReposViewProxy* repos,
           VCM::TObjectRef<VRW::CWorkspace> workspace, VCM::CString& changeset)
    {
        CDlgSelectChangeset dialog(parent, repos, workspace, changeset);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        changeset = dialog.GetChangeset();
        return true;
    };
    services.Get<CChangesetPickers>().m_fStream = [](wxWindow* parent, VRO::CReposViewProxy* repos,
                                                     unsigned int streamID, VCM::CString& changeset)
    {
        CDlgSelectChangeset dialog(parent, repos, streamID, changeset);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        changeset = dialog.GetChangeset();
        return true;
    };
}

} // namespace TARNIX::VWX
