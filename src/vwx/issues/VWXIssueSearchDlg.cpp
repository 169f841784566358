/*
 * Runs a modal issue search and the smaller dialog that narrows it to chosen issue types. The
 * search dialog takes its result node from the factory, and each Find hands that node the text,
 * the case flag and the type IDs, refreshes it and puts it back into the list. The type IDs live
 * in the search dialog: the type choice starts from them and replaces them only when it ends with
 * OK, so a new choice takes effect at the next Find.
 */
#include "vwxissues/VWXIssueSearchDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_SEARCH_RES = L"IssueSearchDlg";
constexpr long LIST_STYLE = 2105376; // report view, single selection, no border
} // namespace

CIssueSearchDlg::CIssueSearchDlg(wxWindow* parent, CReposNodeFactory* factory) : m_pFactory(factory)
{
    // Without a factory there is no result node: the dialog still opens, but Find returns after
    // checking the text.
    if (factory)
        m_pResults = GetIssueFindResultNode(*factory).GetNode();
    wxXmlResource* resources = wxXmlResource::Get();
    // When the resource or the dialog fails to load, the constructor stops before the list is made
    // and m_bLoaded is set, which is why the destructor tests both.
    if (!resources->Load(VCM::CResourcePath(PSZ_SEARCH_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_SEARCH_RES))
        return;
    m_bLoaded = true;
    // The validators tie the controls to the members, which change only when data is transferred,
    // not while the user types.
    if (wxWindow* text = FindWindow(XRCID("edtFindText")))
        text->SetValidator(wxGenericValidator(&m_strText));
    if (wxWindow* matchCase = FindWindow(XRCID("chkMatchCase")))
        matchCase->SetValidator(wxGenericValidator(&m_bMatchCase));
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, LIST_STYLE, 0);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstIssues", m_pList);
    if (wxWindow* find = FindWindow(XRCID("btnFind")))
    {
        Bind(wxEVT_BUTTON, &CIssueSearchDlg::OnFind, this, find->GetId());
        // As the default button, Find also answers the Enter key.
        if (auto* button = dynamic_cast<wxButton*>(find))
            button->SetDefault();
    }
    if (wxWindow* close = FindWindow(XRCID("btnClose")))
    {
        Bind(wxEVT_BUTTON, &CIssueSearchDlg::OnClose, this, close->GetId());
        // Makes the Escape key act as the Close button.
        SetEscapeId(close->GetId());
    }
    if (wxWindow* advanced = FindWindow(XRCID("btnAdvanced")))
        Bind(wxEVT_BUTTON, &CIssueSearchDlg::OnAdvanced, this, advanced->GetId());
    SetSize(600, 300);
    if (m_pResults)
    {
        // The node belongs to the factory's tree rather than to this dialog, so its parameters are
        // reset before the list shows it.
        m_pResults->SetParams(VCM::CString(), false, VCM::CArray<unsigned int>());
        m_pResults->Refresh(0, true, false);
        m_pList->SetNode(CNodePtr(m_pResults));
    }
    if (wxWindow* text = FindWindow(XRCID("edtFindText")))
        text->SetFocus();
}

CIssueSearchDlg::~CIssueSearchDlg()
{
    if (m_pList)
        m_pList->OnNavigateAway(true);
    if (m_bLoaded)
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_SEARCH_RES));
}

void CIssueSearchDlg::OnFind(wxCommandEvent&)
{
    // Must come before the test below, which would otherwise see the text of the previous search.
    TransferDataFromWindow();
    if (m_strText.empty())
    {
        IssueMessage(L"You must provide a search string", ISSUE_MSG_WARNING, this);
        return;
    }
    if (!m_pResults || !m_pList)
        return;
    // The list leaves the node before its parameters and children change, and gets it again once
    // the refresh is done.
    m_pList->OnNavigateAway(false);
    m_pResults->SetParams(VCM::CString(m_strText), m_bMatchCase, m_aTypes);
    m_pResults->Refresh(0, true, false);
    m_pList->SetNode(CNodePtr(m_pResults));
    m_pList->PopulateIfNecessary(true);
}

void CIssueSearchDlg::OnClose(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void CIssueSearchDlg::OnAdvanced(wxCommandEvent&)
{
    // The dialog is given the current choice; after Cancel that choice stays as it was.
    CIssueSearchAdvancedDlg dialog(this, m_pFactory, m_aTypes);
    if (dialog.ShowModal() == wxID_OK)
        dialog.GetValidIssueTypes(m_aTypes);
}

// ---- the type choice ----

CIssueSearchAdvancedDlg::CIssueSearchAdvancedDlg(wxWindow* parent, CReposNodeFactory* factory,
                                                 const VCM::CArray<unsigned int>& typeIDs)
    : CDialog(parent, wxID_ANY, L"Issue Find Advanced Options", wxDefaultPosition, wxSize(400, 200),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pFactory(factory)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"Which issue types do you want to include in the search?"),
               0, wxALL, 5);
    m_pList = new wxCheckListBox(this, wxID_ANY);
    sizer->Add(m_pList, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"&OK"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0, wxALL, 5);
    sizer->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(sizer);
    // These handlers do not skip the event, so the default OK handling does not close the dialog
    // and OnOK can keep it open.
    Bind(wxEVT_BUTTON, &CIssueSearchAdvancedDlg::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CIssueSearchAdvancedDlg::OnCancel, this, wxID_CANCEL);

    // The connection's type list, asked for on first use and waited for until it is whole:
    // under the connection's progress, never by a bare wait of the event loop.
    TIssueConnection connection = IssuesConnectionNow(factory);
    // Without a connection the list stays empty.
    if (!connection.IsOk())
        return;
    // The lookup only collects the types here; the check boxes are filled after it has returned.
    std::vector<VRO::TIssueType> listed;
    RunCancellableLookup(
        factory->GetConnection(), L"Reading the issue types...",
        [&]
        {
            try
            {
                auto types = IssueListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
                if (!types.IsOk())
                    return;
                VRO::TIssueType type;
                TARNIX::__POSITION* pos = nullptr;
                for (bool more = types->GetFirst(type, pos); more; more = types->GetNext(type, pos))
                    listed.push_back(type);
            }
            catch (const EBaseException&)
            {
                // A connection lost meanwhile: no types to choose from.
                listed.clear();
            }
        });
    for (const VRO::TIssueType& type : listed)
    {
        const int entry = m_pList->Append(type.Name.c_str());
        // Entry i of the list and m_aTypes[i] must stay the same type. This holds because both are
        // appended together and the list box is not sorted.
        m_aTypes.Add(type.ID);
        // An empty choice means no restriction so far, so every type starts ticked.
        m_pList->Check(static_cast<unsigned int>(entry),
                       typeIDs.GetCount() == 0 || typeIDs.Find(type.ID));
    }
}

CIssueSearchAdvancedDlg::~CIssueSearchAdvancedDlg() = default;

// Replaces the caller's array with the IDs of the ticked entries, in list order. With types 4, 7
// and 9 listed and the first and third ticked, it returns 4 and 9. With everything ticked it
// returns all IDs, not an empty array.
void CIssueSearchAdvancedDlg::GetValidIssueTypes(VCM::CArray<unsigned int>& typeIDs) const
{
    typeIDs.RemoveAll();
    for (unsigned int i = 0; i < m_pList->GetCount(); ++i)
        if (m_pList->IsChecked(i))
            typeIDs.Add(m_aTypes[static_cast<int>(i)]);
}

// Closes at the first ticked entry found. With none ticked, or an empty list, it warns and stays
// open, so an accepted choice is never empty.
void CIssueSearchAdvancedDlg::OnOK(wxCommandEvent&)
{
    for (unsigned int i = 0; i < m_pList->GetCount(); ++i)
        if (m_pList->IsChecked(i))
        {
            EndModal(wxID_OK);
            return;
        }
    IssueMessage(L"You must include at least one issue type in the search", ISSUE_MSG_WARNING,
                 this);
}

void CIssueSearchAdvancedDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
