/*
 * Builds the pages for one policy set, picked by the set's repository, stream and user IDs, and
 * sends the edited set to the server when OK is pressed. The sheet's copy, m_tSet, is the shared
 * state: the pages read their starting values from it through the sheet's getters, and OnOk
 * collects the values back from the pages. CPolicyServer opens the policy set list and runs the
 * update under a progress. After the constructor, m_tSet changes only once the server has answered
 * 0, so a failed OK leaves it as it was.
 */
#include "vwxadmin/VWXPolicyPropSheet.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxadmin/VWXPoliciesGrid.h"
#include "vwxadmin/VWXPolicyServer.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr int kPolicySheetIcon = 44;

// One row per category page: the caption in the tree, and the heading the page goes under.
struct TPageRow
{
    const wchar_t* m_pszCaption;
    bool m_bExtended; // in the second group
};
// Indexed by category number, so the rows must keep the order of VDB::TPolicyCategory. Extended
// rows must also stay last: once the constructor has opened the extended heading, it does not go
// back to the first one. "General" appears twice, as row 0 and row 5, and only the heading tells
// the two apart on screen.
const TPageRow kPages[CPolicyPropSheet::N_CATEGORIES] = {
    {L"General", false},         {L"Administration", false}, {L"Repository Admin", false},
    {L"Setup", false},           {L"Stream", false},         {L"General", true},
    {L"Issue Management", true}, {L"Task Management", true},
};

// An ID of 0 means the set is not tied to a repository, stream or user. The default set is tied to
// none of them; a set with repository 5 and the other two IDs 0 is not the default.
bool IsDefaultSet(const VRO::TPolicySet& set)
{
    return set.m_nReposID == 0 && set.m_nStreamID == 0 && set.m_nUserID == 0;
}

// Decides from the IDs alone which categories apply to a set. A set for repository 5 with no
// stream or user gets no Administration page and no Setup page, but does get the Stream page. Add
// user 9 to it and the Stream page goes too. Categories without a case of their own get a page
// whenever they are in the range 0 to 7.
bool HasPage(const VRO::TPolicySet& set, int category)
{
    switch (category)
    {
    case VDB::POLICY_CAT_ADMINISTRATION:
        return set.m_nReposID == 0;
    case VDB::POLICY_CAT_SETUP:
        return IsDefaultSet(set);
    case VDB::POLICY_CAT_STREAM:
        return set.m_nUserID == 0;
    default:
        return category >= 0 && category < CPolicyPropSheet::N_CATEGORIES;
    }
}

} // namespace

// ---- the sheet ----

CPolicyPropSheet::CPolicyPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                                   const VRO::TPolicySet& set)
    : CTreeBookPropertySheet(
          parent, VCM::CString().Format(L"Properties of Policyset '%s'", set.m_strName).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(8), 3,
                                           VCM::CString())
              .wc_str(),
          L"PolicyPropSheet", kPolicySheetIcon, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_tSet(set)
{
    // Has to come before the grids are made, because they take their policies from m_tSet through
    // GetPolicySet. OnOk also falls back on these policies for categories without a page.
    if (IsDefault())
        m_tSet.IncludeAllPolicies();
    // The details page copies the name and description from the sheet in its own constructor,
    // which works because m_tSet is already initialised here.
    m_pGenPg = new CPolicyPropSheetGenPg(this);
    // Slots of categories that do not apply stay null, and the later loops and OnOk use that null
    // to recognise them.
    for (int category = 0; category < N_CATEGORIES; ++category)
        if (HasPage(m_tSet, category))
            m_apPages[category] =
                new CPolicyPropSheetPoliciesPg(this, static_cast<VDB::TPolicyCategory>(category));
    AddPage(m_pGenPg, L"Policyset Details", false);
    StartCategory(L"All Policies");
    bool extended = false;
    for (int category = 0; category < N_CATEGORIES; ++category)
    {
        if (!m_apPages[category])
            continue;
        // The heading is opened just before the first extended page that exists, so it cannot
        // appear with nothing under it. The flag keeps pages 6 and 7 from opening it again.
        if (kPages[category].m_bExtended && !extended)
        {
            StartCategory(L"Extended Policies");
            extended = true;
        }
        AddSubPage(m_apPages[category], kPages[category].m_pszCaption, category == 0);
    }
}

CPolicyPropSheet::~CPolicyPropSheet() = default;

bool CPolicyPropSheet::IsDefault() const
{
    return IsDefaultSet(m_tSet);
}

// The range is tested before the array is read, so any int may be passed: -1 and 8 give null, as
// does a category this set has no page for.
CPolicyPropSheetPoliciesPg* CPolicyPropSheet::GetCategoryPage(int category) const
{
    return category >= 0 && category < N_CATEGORIES ? m_apPages[category] : nullptr;
}

// Validates the name, joins the policies, opens the list and sends the update, in that order, so
// nothing reaches the server until the whole set has been put together. Each failure warns, except
// a plain cancel while opening, and returns false.
bool CPolicyPropSheet::OnOk()
{
    const VCM::CString name = m_pGenPg->GetPolicysetName();
    if (name.empty())
    {
        WarnPolicies(L"You must specify a name for the policyset.");
        return false;
    }
    // The edits go into a separate copy. It replaces m_tSet only at the end, so that after a
    // refusal m_tSet still holds the policies that the kept categories are taken from on the next
    // try.
    VRO::TPolicySet set = m_tSet;
    set.m_strName = name;
    set.m_strDescription = m_pGenPg->GetDescription();
    // The pages' policies, then, unchanged, those of every category this set shows no page for
    // (the hidden ones and what another client stored): a page never seen drops nothing.
    VDB::CPolicySet joined;
    for (int category = 0; category < N_CATEGORIES; ++category)
        if (m_apPages[category])
            joined.Merge(m_apPages[category]->GetPolicySet());
    // Runs past the last page, up to and including the hidden category. The size test comes first
    // because m_apPages has no slot from 8 on.
    for (int category = 0; category <= static_cast<int>(VDB::POLICY_CAT_HIDDEN); ++category)
        if (category >= N_CATEGORIES || !m_apPages[category])
        {
            // Copied afresh on each turn, since the filter cuts the copy itself down to one
            // category. Filtering a single copy again and again would lose the policies of the
            // later categories.
            VDB::CPolicySet kept = m_tSet.m_oPolicies;
            kept.FilterForCategory(static_cast<VDB::TPolicyCategory>(category));
            joined.Merge(kept);
        }
    set.m_oPolicies = joined;

    // Must outlive the update: it holds the references that keep the connection and its list in
    // use.
    CPolicyServer server(m_pConnection);
    // With false, Open does not try to connect; a sheet whose connection has dropped ends in the
    // default case below.
    switch (server.Open(false))
    {
    case CPolicyServer::OPEN_OK:
        break;
    case CPolicyServer::OPEN_NO_LIST:
        WarnPolicies(L"Unable to update policyset because the server offers no policy sets.");
        return false;
    case CPolicyServer::OPEN_CANCELLED:
        // An empty error means the user cancelled the progress. Nothing has been sent at this
        // point, so no warning is needed; only a failed call has a text to show.
        if (!server.GetError().empty())
            WarnPolicies(L"Unable to update policyset.\n" + server.GetError());
        return false;
    default:
        WarnPolicies(
            L"Unable to update policyset because we were unable to connect to the server.");
        return false;
    }
    // Starts at a failure value, so only a 0 returned by Update can count as success.
    unsigned char result = 1;
    VRO::CPolicySetEnum* list = server.GetList();
    if (!server.Run(L"Updating the policy set...", [&] { result = list->Update(set); }))
    {
        // An update cancelled midway differs from a cancelled Open: the request may already be on
        // its way, so the user is told that the outcome is unknown.
        WarnPolicies(server.GetError().empty()
                         ? VCM::CString(L"Unable to update policyset: the call was cancelled, "
                                        L"it may or may not have reached the server.")
                         : L"Unable to update policyset.\n" + server.GetError());
        return false;
    }
    // Code 4 is the refusal for lack of rights and has its own advice; every other non-zero code
    // gets the general message below.
    if (result == 4)
    {
        WarnPolicies(L"Unable to update policyset due to insufficient access rights.\nPlease ask "
                     L"the policy administrator to enable the 'Policy Admin' policy.\n");
        return false;
    }
    if (result != 0)
    {
        WarnPolicies(L"Unable to update policyset due to an unexpected server error.\nPlease ask "
                     L"the administrator to check the event log");
        return false;
    }
    // From here GetEditedSet returns what was written, which the caller uses to update its own
    // record.
    m_tSet = set;
    return true;
}

// ---- the details page ----

CPolicyPropSheetGenPg::CPolicyPropSheetGenPg(CPolicyPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_strName(sheet->GetPolicysetName()),
      m_strDescription(sheet->GetDescription())
{
}

CPolicyPropSheetGenPg::~CPolicyPropSheetGenPg() = default;

void CPolicyPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    // A temporary set that carries just the three IDs, which is all the two resolvers read.
    VRO::TPolicySet set;
    set.m_nReposID = m_pSheet->GetReposID();
    set.m_nStreamID = m_pSheet->GetStreamID();
    set.m_nUserID = m_pSheet->GetUserID();
    TPolicySetTexts texts;
    ResolvePolicyRepos(m_pSheet->GetConnection(), set, texts);
    // The need-online flag is not looked at here; a name that could not be found simply shows as
    // "[UNKNOWN]".
    ResolvePolicyUser(m_pSheet->GetConnection(), set, texts);

    auto* grid = new wxFlexGridSizer(2, 10, 20);
    grid->AddGrowableCol(1);
    // The rows point into texts, so texts has to stay alive until the loop has made the labels.
    const struct
    {
        const wchar_t* m_pszLabel;
        const VCM::CString* m_pText;
    } rows[] = {{L"Repository:", &texts.m_strRepos},
                {L"Stream:", &texts.m_strStream},
                {L"User:", &texts.m_strUser}};
    for (const auto& row : rows)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, row.m_pszLabel));
        grid->Add(new wxStaticText(this, wxID_ANY, row.m_pText->wc_str()));
    }
    grid->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxALIGN_CENTER_VERTICAL);
    // The validator moves text between the control and m_strName. GetPolicysetName returns that
    // string and not the control's content, so the transfer from the window must have run before
    // OnOk reads it. The description below works the same way.
    grid->Add(new wxTextCtrl(this, XRCID("edtPolicysetName"), wxString(), wxDefaultPosition,
                             wxSize(200, -1), 0, wxGenericValidator(&m_strName)),
              0, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxTOP, 10);
    // wxTE_PROCESS_TAB lets Tab be typed into the description instead of moving the focus. The
    // proportion of 1 gives this box the spare height of the page.
    sizer->Add(new wxTextCtrl(this, XRCID("edtPolicysetDescription"), wxString(), wxDefaultPosition,
                              wxSize(400, 170), wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH,
                              wxGenericValidator(&m_strDescription)),
               1, wxEXPAND | wxTOP | wxBOTTOM, 10);
}

// ---- a category page ----

wxBEGIN_EVENT_TABLE(CPolicyPropSheetPoliciesPg, CPropertySheetPageBase)
    EVT_BUTTON(CMENU_NEW, CPolicyPropSheetPoliciesPg::OnAdd)
        EVT_BUTTON(CMENU_DELETE, CPolicyPropSheetPoliciesPg::OnDelete)
            EVT_UPDATE_UI(CMENU_NEW, CPolicyPropSheetPoliciesPg::OnUpdateUI)
                EVT_UPDATE_UI(CMENU_DELETE, CPolicyPropSheetPoliciesPg::OnUpdateUI)
                    wxEND_EVENT_TABLE()

                        CPolicyPropSheetPoliciesPg::CPolicyPropSheetPoliciesPg(
                            CPolicyPropSheet* sheet, VDB::TPolicyCategory category)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_eCategory(category)
{
}

CPolicyPropSheetPoliciesPg::~CPolicyPropSheetPoliciesPg() = default;

void CPolicyPropSheetPoliciesPg::OnCreateControls(wxSizer* sizer)
{
    // The grid is given the policies of all categories together with the one this page is for; the
    // page itself does no filtering.
    m_pGrid = new CPoliciesGrid(this, wxDefaultSize, m_pSheet->GetPolicySet(), m_eCategory);
    sizer->Add(m_pGrid, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, CMENU_NEW, L"&Add"));
    buttons->Add(new wxButton(this, CMENU_DELETE, L"&Delete"), 0, wxLEFT, 6);
    sizer->Add(buttons, 0, wxEXPAND | wxTOP, 6);
}

VDB::CPolicySet CPolicyPropSheetPoliciesPg::GetPolicySet() const
{
    return m_pGrid ? m_pGrid->GetPolicySet() : VDB::CPolicySet();
}

void CPolicyPropSheetPoliciesPg::OnAdd(wxCommandEvent&)
{
    if (m_pGrid)
        m_pGrid->DoNew();
}

void CPolicyPropSheetPoliciesPg::OnDelete(wxCommandEvent&)
{
    if (m_pGrid)
        m_pGrid->DoDelete();
}

// Serves both buttons. The default set was filled with all policies by the sheet's constructor, so
// neither adding nor deleting is offered for it.
void CPolicyPropSheetPoliciesPg::OnUpdateUI(wxUpdateUIEvent& event)
{
    event.Enable(!m_pSheet->IsDefault());
}

} // namespace TARNIX::VWX
