/*
 * Leads an administrator through five pages and then adds the policy set they describe to the
 * server. Each page keeps its own choice, and the wizard's getters read the pages, giving "no
 * restriction", 0 or an empty text while a page does not exist yet. An ID of 0 stands for "all"
 * throughout. The stream page depends on the repository page: it is refilled when entered going
 * forward, and its neighbours step over it when no single repository is chosen. OnFinished looks
 * for a policy set with the same scope, and Run does the actual add once the pages are done.
 */
#include "vwxadmin/VWXNewPolicySetWizard.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwxadmin/VWXPolicyServer.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <cstdint>

namespace TARNIX::VWX
{

namespace
{

constexpr int kWizardImage = 44;
const wchar_t* const kUnknown = L"[UNKNOWN]";

// Stores the ID itself in the entry's client data pointer, so nothing is allocated and nothing has
// to be freed. SelectedID casts it back; the step through uintptr_t keeps both conversions well
// defined when pointers are wider than the ID.
void Append(wxChoice* choice, const wxString& text, unsigned int id)
{
    choice->Append(text, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

// The ID of the selected entry; 0 without one.
unsigned int SelectedID(const wxChoice* choice)
{
    if (!choice || choice->GetSelection() == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(choice->GetClientData(choice->GetSelection())));
}

// Needed beside SelectedID, whose 0 can't tell a missing selection from an entry with the ID 0.
bool NothingChosen(const wxChoice* choice)
{
    return !choice || choice->GetSelection() == wxNOT_FOUND;
}

// An ID without a name gives a placeholder instead of failing, so the closing text can be built
// even when a list was never filled.
VCM::CString Named(const std::map<unsigned int, VCM::CString>& names, unsigned int id)
{
    const auto found = names.find(id);
    return found == names.end() ? VCM::CString(kUnknown) : found->second;
}

// The first button of a page opens a radio group and the later ones join it, even when they sit in
// different sizers. With a value, a validator ties the button to that bool: the bool changes when
// the page's data is transferred, not at the click. A null value suits a button whose state
// already follows from another flag.
wxRadioButton* MakeRadio(wxWindow* page, int id, const wchar_t* label, bool first, bool* value)
{
    auto* radio = new wxRadioButton(page, id, label, wxDefaultPosition, wxDefaultSize,
                                    first ? wxRB_GROUP : 0);
    if (value)
        radio->SetValidator(wxGenericValidator(value));
    return radio;
}

} // namespace

// ---- the wizard ----

CNewPolicySetWizard::CNewPolicySetWizard(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                                         unsigned int copyFromID)
    : CWizard(parent, L"Policyset Wizard",
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_POLICIES, 2, L"")
                  .wc_str(),
              L"WizPolicySet", kWizardImage, CDlgConfig::SIZE_MEDIUM),
      m_pConnection(connection), m_nCopyFromID(copyFromID)
{
}

bool CNewPolicySetWizard::IsRestrictedToRepository() const
{
    return m_pReposPg && m_pReposPg->IsRestrictedToRepository();
}

unsigned int CNewPolicySetWizard::GetReposID() const
{
    return m_pReposPg ? m_pReposPg->GetReposID() : 0;
}

bool CNewPolicySetWizard::CanUseStream() const
{
    return m_pReposPg && m_pReposPg->CanUseStream();
}

// Looks at the stream page alone, which may still hold an answer from before the user went back
// and chose all repositories. Callers therefore test IsRestrictedToRepository first, as
// GetFarewellText and Run do.
bool CNewPolicySetWizard::IsRestrictedToStream() const
{
    return m_pStreamPg && m_pStreamPg->IsRestrictedToStream();
}

// Reports 0 when streams can't be used, whatever the stream page still has selected.
unsigned int CNewPolicySetWizard::GetStreamID() const
{
    return CanUseStream() && m_pStreamPg ? m_pStreamPg->GetStreamID() : 0;
}

bool CNewPolicySetWizard::IsRestrictedToUser() const
{
    return m_pUserPg && m_pUserPg->IsRestrictedToUser();
}

unsigned int CNewPolicySetWizard::GetUserID() const
{
    return m_pUserPg ? m_pUserPg->GetUserID() : 0;
}

bool CNewPolicySetWizard::IsRestrictedToGroup() const
{
    return m_pUserPg && m_pUserPg->IsRestrictedToGroup();
}

unsigned int CNewPolicySetWizard::GetGroupID() const
{
    return m_pUserPg ? m_pUserPg->GetGroupID() : 0;
}

VCM::CString CNewPolicySetWizard::GetPolicysetName() const
{
    return m_pNamePg ? m_pNamePg->GetPolicysetName() : VCM::CString();
}

VCM::CString CNewPolicySetWizard::GetDescription() const
{
    return m_pNamePg ? m_pNamePg->GetDescription() : VCM::CString();
}

// Builds two sentences, first who the policy set applies to, then where. The stream is named only
// together with a repository, because a stream without one is no valid scope. For a group "QA" and
// one repository without a stream, the text names the group and then all streams within that
// repository.
VCM::CString CNewPolicySetWizard::GetFarewellText()
{
    VCM::CString users;
    if (IsRestrictedToUser())
        users.Format(L"The policyset will apply to the user '%s'.",
                     m_pUserPg->GetUserName(GetUserID()));
    else if (IsRestrictedToGroup())
        users.Format(L"The policyset will apply to all users belonging to the group '%s'.",
                     m_pUserPg->GetGroupName(GetGroupID()));
    else
        users = L"The policyset will apply to all users.";
    // Remains in the text if the connection no longer lists the chosen repository.
    VCM::CString repos(L"UNKNOWN");
    if (IsRestrictedToRepository() && m_pConnection)
    {
        VRO::CReposViewProxy* one = nullptr;
        unsigned int pos = 0;
        // The repository page keeps only the ID, so the name has to be searched for among the
        // connection's repositories.
        for (bool more = m_pConnection->GetFirstRepos(one, pos); more;
             more = m_pConnection->GetNextRepos(one, pos))
            if (one && one->GetID() == GetReposID())
            {
                repos = one->GetName();
                break;
            }
    }
    VCM::CString text;
    if (IsRestrictedToRepository() && IsRestrictedToStream())
        text.Format(L"%s\nThe policyset will apply to the stream '%s' within the repository '%s'.",
                    users, m_pStreamPg->GetStreamName(GetStreamID()), repos);
    else if (IsRestrictedToRepository())
        text.Format(L"%s\nThe policyset will apply to all streams within the repository '%s'.",
                    users, repos);
    else
        text.Format(L"%s\nThe policyset will apply to all streams within all repositories.", users);
    return text;
}

// Checks the name and searches the server for a policy set with the same scope, but adds nothing.
// Every way out except the last one returns false after a warning, or silently when the user
// cancelled.
bool CNewPolicySetWizard::OnFinished()
{
    if (GetPolicysetName().empty())
    {
        WarnPolicies(L"You must specify a name for the Policyset.");
        return false;
    }
    CPolicyServer server(m_pConnection);
    switch (server.Open(true))
    {
    case CPolicyServer::OPEN_OK:
        break;
    case CPolicyServer::OPEN_NO_LIST:
        WarnPolicies(L"Unable to add policyset because the server offers no policy sets.");
        return false;
    case CPolicyServer::OPEN_CANCELLED:
        // An empty error text means the user cancelled, which needs no message.
        if (!server.GetError().empty())
            WarnPolicies(L"Unable to add policyset.\n" + server.GetError());
        return false;
    default:
        WarnPolicies(L"Unable to add policyset because we could not connect to the server.");
        return false;
    }
    // The scope is read from the pages before the server call, so the callback compares plain
    // numbers and touches no control.
    const unsigned int repos = GetReposID();
    const unsigned int stream = GetStreamID();
    const bool toUser = IsRestrictedToUser();
    const bool toGroup = IsRestrictedToGroup();
    const unsigned int user = GetUserID();
    const unsigned int group = GetGroupID();
    // Serves both as the stop sign for the loop and as the warning shown afterwards. It points to
    // string literals, so it stays valid once the callback has ended.
    const wchar_t* taken = nullptr;
    VRO::CPolicySetEnum* list = server.GetList();
    if (!server.Run(L"Reading the policy sets...",
                    [&]
                    {
                        VRO::TPolicySet set;
                        for (bool more = list->GetFirst(set); more && !taken;
                             more = list->GetNext(set))
                        {
                            // Repository and stream must both match exactly, and 0 matches only 0.
                            // With repository 7 and all streams chosen, a policy set for 7 and
                            // stream 0 is compared further, while one for 7 and stream 3 is passed
                            // over, so a wide and a narrow policy set can exist side by side.
                            if (set.m_nReposID != repos || set.m_nStreamID != stream)
                                continue;
                            // Users and groups share one field: a group whose ID is a user's
                            // counts as that user's scope too.
                            if (toUser && set.m_nUserID == user)
                                taken = L"A policyset already exists for this repository, "
                                        L"stream and user.";
                            else if (toGroup && set.m_nUserID == group)
                                taken = L"A policyset already exists for this repository, "
                                        L"stream and group.";
                            else if (!toUser && !toGroup && set.m_nUserID == 0)
                                taken = L"A policyset already exists for this repository and "
                                        L"stream.";
                        }
                    }))
    {
        if (!server.GetError().empty())
            WarnPolicies(L"Unable to add policyset.\n" + server.GetError());
        return false;
    }
    if (taken)
    {
        WarnPolicies(taken);
        return false;
    }
    return true;
}

bool CNewPolicySetWizard::Run()
{
    // The pages are made on the first call only, so a second Run of the same wizard starts with
    // the earlier entries. The chain holds all five pages in order; leaving out the stream page is
    // done by the GetNext and GetPrev of its neighbours, not by changing the chain.
    if (!m_pReposPg)
    {
        m_pReposPg = new CNewPolicySetReposPg(this);
        m_pStreamPg = new CNewPolicySetStreamPg(this);
        m_pUserPg = new CNewPolicySetUserPg(this);
        m_pNamePg = new CNewPolicySetNamePg(this);
        m_pFarewell = new CWizardFarewellPage(this, L"Completing the Policyset Wizard",
                                              L"The details of the policyset are shown below");
        CWizardPage::Chain(m_pReposPg, m_pStreamPg);
        CWizardPage::Chain(m_pStreamPg, m_pUserPg);
        CWizardPage::Chain(m_pUserPg, m_pNamePg);
        CWizardPage::Chain(m_pNamePg, m_pFarewell);
    }
    // Reset before anything can fail, so a cancelled or refused run doesn't report the ID of an
    // earlier one.
    m_nAddedID = 0;
    if (!CWizard::Run(m_pReposPg))
        return false;
    // Opened anew, because the server object in OnFinished was local and its list went with it.
    CPolicyServer server(m_pConnection);
    const CPolicyServer::TOpen opened = server.Open(true);
    if (opened == CPolicyServer::OPEN_OFFLINE)
    {
        WarnPolicies(L"Unable to add policyset because we could not connect to the server.");
        return false;
    }
    if (opened == CPolicyServer::OPEN_NO_LIST)
    {
        WarnPolicies(L"Unable to add policyset because the server offers no policy sets.");
        return false;
    }
    if (opened != CPolicyServer::OPEN_OK)
    {
        if (!server.GetError().empty())
            WarnPolicies(L"Unable to add policyset.\n" + server.GetError());
        return false;
    }
    VRO::TPolicySet set;
    // Only real restrictions are written; the fields left alone keep the initial values of
    // TPolicySet. The stream test is nested because the stream page may hold an old answer when
    // all repositories are chosen.
    if (IsRestrictedToRepository())
    {
        set.m_nReposID = GetReposID();
        if (IsRestrictedToStream())
            set.m_nStreamID = GetStreamID();
    }
    // Users and groups go into the same field: a policy set for group 12 is stored with m_nUserID
    // 12, just as one for user 12 would be. The duplicate search in OnFinished reads the field the
    // same way.
    if (IsRestrictedToUser())
        set.m_nUserID = GetUserID();
    else if (IsRestrictedToGroup())
        set.m_nUserID = GetGroupID();
    set.m_strName = GetPolicysetName();
    set.m_strDescription = GetDescription();
    VRO::CPolicySetEnum* list = server.GetList();
    // Starts as a failure, so only a 0 returned by Add counts as success. The value 4 gets its own
    // message about missing rights, and anything else is reported as a server error.
    unsigned char result = 1;
    if (!server.Run(L"Adding the policy set...", [&] { result = list->Add(set, m_nCopyFromID); }))
    {
        WarnPolicies(server.GetError().empty()
                         ? VCM::CString(L"The add was cancelled: it may or may not have reached "
                                        L"the server.")
                         : L"Unable to add policyset.\n" + server.GetError());
        return false;
    }
    if (result == 4)
    {
        WarnPolicies(L"Unable to add policyset due to insufficient access rights.\nPlease ask the "
                     L"policy administrator to enable the 'User Admin' policy.\n");
        return false;
    }
    if (result != 0)
    {
        WarnPolicies(L"Unable to add policyset due to an unexpected server error.\nPlease ask the "
                     L"administrator to check the event log");
        return false;
    }
    // Nothing above fills m_nID, so the ID reported here is what Add left in the set.
    m_nAddedID = set.m_nID;
    return true;
}

// ---- the repository page ----

CNewPolicySetReposPg::CNewPolicySetReposPg(CNewPolicySetWizard* wizard)
    : CWizardPage(wizard, L"Select Repository",
                  L"Which repository(s) would you like the policyset to apply to?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(MakeRadio(this, CNewPolicySetWizard::ID_ALL,
                         L"The policyset applies to all repositories.", true, &m_bAll));
    // This button has no flag of its own: with two buttons in the group, m_bAll being false
    // already means that one repository is chosen.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(MakeRadio(this, CNewPolicySetWizard::ID_ONE,
                       L"The policyset only applies to the repository", false, nullptr),
             0, wxALIGN_CENTER_VERTICAL);
    m_pChoice = new wxChoice(this, wxID_ANY);
    if (VRM::IConnectionProxyBase* proxy = wizard->GetConnection())
    {
        VRO::CReposViewProxy* repos = nullptr;
        unsigned int pos = 0;
        for (bool more = proxy->GetFirstRepos(repos, pos); more;
             more = proxy->GetNextRepos(repos, pos))
            if (repos)
                Append(m_pChoice, repos->GetName(), repos->GetID());
    }
    // Selected in advance, so that enabling the list gives a usable choice at once. With no
    // repositories the selection stays empty, and OnExit stops the user there.
    if (m_pChoice->GetCount() > 0)
        m_pChoice->SetSelection(0);
    // The list starts out disabled and is enabled by the button for a single repository.
    m_pChoice->Disable();
    row->Add(m_pChoice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    sizer->Add(row, 0, wxTOP, 10);
    SetSizer(sizer);
    // Other pages use the same button IDs. Binding on the page itself keeps them apart, since a
    // page receives only the events of its own child controls.
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetReposPg::OnUseAllRepos, this,
         CNewPolicySetWizard::ID_ALL);
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetReposPg::OnUseOneRepos, this,
         CNewPolicySetWizard::ID_ONE);
    Layout();
}

// With all repositories chosen there is no single one whose streams could be offered, so the page
// after the stream page comes next: "all" leads straight to the users, "one" to the streams. The
// answer rests on m_bAll, so the radio button must have been transferred before this is asked.
CWizardPage* CNewPolicySetReposPg::GetNext()
{
    CWizardPage* stream = CWizardPage::GetNext();
    if (!m_bAll || !stream)
        return stream;
    return stream->GetNext();
}

// Checked only on the way forward; going back is allowed with an unfinished choice.
bool CNewPolicySetReposPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_FORWARD && !m_bAll && NothingChosen(m_pChoice))
    {
        WarnPolicies(L"There is no repository to choose: the policyset can apply to all "
                     L"repositories only.");
        return false;
    }
    return true;
}

unsigned int CNewPolicySetReposPg::GetReposID() const
{
    return m_bAll ? 0 : SelectedID(m_pChoice);
}

// Only the list is switched here. m_bAll is left to the validator, so the two agree again once the
// page's data is transferred.
void CNewPolicySetReposPg::OnUseAllRepos(wxCommandEvent&)
{
    m_pChoice->Disable();
}

void CNewPolicySetReposPg::OnUseOneRepos(wxCommandEvent&)
{
    m_pChoice->Enable();
}

// ---- the stream page ----

CNewPolicySetStreamPg::CNewPolicySetStreamPg(CNewPolicySetWizard* wizard)
    : CWizardPage(wizard, L"Select Stream",
                  L"Which stream(s) do you want the policyset to apply to?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(MakeRadio(this, CNewPolicySetWizard::ID_ALL,
                         L"The policyset applies to all streams.", true, &m_bAll));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(MakeRadio(this, CNewPolicySetWizard::ID_ONE,
                       L"The policyset only applies to the stream", false, nullptr),
             0, wxALIGN_CENTER_VERTICAL);
    // Left empty here, because the repository isn't known until the user has passed the first
    // page; OnEnter fills it.
    m_pChoice = new wxChoice(this, wxID_ANY);
    m_pChoice->Disable();
    row->Add(m_pChoice, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    sizer->Add(row, 0, wxTOP, 10);
    SetSizer(sizer);
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetStreamPg::OnUseAllRepos, this,
         CNewPolicySetWizard::ID_ALL);
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetStreamPg::OnUseOneRepos, this,
         CNewPolicySetWizard::ID_ONE);
    Layout();
}

// Coming back from the user page keeps the list and its selection, as the repository can't have
// changed in between. Going forward the user may have picked another one, so the streams are read
// again.
bool CNewPolicySetStreamPg::OnEnter(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_FORWARD)
        PopulateStreamCmb();
    return true;
}

// Also catches a list that stayed empty because the streams couldn't be read: the user can then go
// on only with all streams.
bool CNewPolicySetStreamPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_FORWARD && !m_bAll && NothingChosen(m_pChoice))
    {
        WarnPolicies(L"The repository has no stream to choose: the policyset can apply to all "
                     L"streams only.");
        return false;
    }
    return true;
}

// Refills the list with the streams of the chosen repository and keeps the earlier selection if
// its ID turns up again. The selection is remembered by ID, not by position: a stream with ID 5
// that was third and is now first is still the one selected.
void CNewPolicySetStreamPg::PopulateStreamCmb()
{
    // Kept apart from the ID, since 0 in "before" could also mean that nothing was selected.
    const bool hadSelection = !NothingChosen(m_pChoice);
    const unsigned int before = SelectedID(m_pChoice);
    // List and names are emptied before the checks below, so an early return leaves no streams of
    // another repository behind.
    m_pChoice->Clear();
    m_mNames.clear();
    VRM::IConnectionProxyBase* proxy = m_pWizard->GetConnection();
    VRO::CReposViewProxy* repos = nullptr;
    // Uses only a connection that is already up and doesn't try to connect; in each of these cases
    // the list stays empty.
    if (!proxy || !proxy->GetReposByID(m_pWizard->GetReposID(), repos) || !repos ||
        repos->GetID() != m_pWizard->GetReposID() || !proxy->IsConnected())
        return;
    struct TRow
    {
        unsigned int id;
        VCM::CString path;
    };
    // The callback only gathers rows; the control is filled after the call has ended, so the work
    // under the progress touches no window.
    std::vector<TRow> rows;
    RunUsersCall(
        proxy, L"Reading the streams...",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            if (!streams)
                return;
            streams->GetDataFromServer();
            VRO::POSITION pos = nullptr;
            VRO::TStream stream;
            for (bool more = streams->GetFirst(pos, 0xFFFFFFFF, stream); more;
                 more = streams->GetNext(pos, 0xFFFFFFFF, stream))
            {
                // A folder can't be picked as the scope, so it gets no entry.
                if (stream.m_bIsFolder)
                    continue;
                // The list shows the path, which tells apart streams of the same name in different
                // folders, while the map keeps the short name for the closing text.
                rows.push_back({stream.m_nID, streams->GetPathFromID(stream.m_nID, false)});
                m_mNames[stream.m_nID] = stream.m_strName;
            }
        });
    for (const TRow& row : rows)
    {
        Append(m_pChoice, row.path, row.id);
        // The list isn't sorted, so the entry just appended is the last one: after the third row
        // the count is 3 and its index is 2.
        if (hadSelection && row.id == before)
            m_pChoice->SetSelection(static_cast<int>(m_pChoice->GetCount()) - 1);
    }
    // Reached with nothing selected on the first visit, or when the earlier stream isn't in this
    // repository; the first stream is taken then.
    if (NothingChosen(m_pChoice) && m_pChoice->GetCount() > 0)
        m_pChoice->SetSelection(0);
}

unsigned int CNewPolicySetStreamPg::GetStreamID() const
{
    return m_bAll ? 0 : SelectedID(m_pChoice);
}

VCM::CString CNewPolicySetStreamPg::GetStreamName(unsigned int id) const
{
    return Named(m_mNames, id);
}

void CNewPolicySetStreamPg::OnUseAllRepos(wxCommandEvent&)
{
    m_pChoice->Disable();
}

void CNewPolicySetStreamPg::OnUseOneRepos(wxCommandEvent&)
{
    m_pChoice->Enable();
}

// ---- the user page ----

CNewPolicySetUserPg::CNewPolicySetUserPg(CNewPolicySetWizard* wizard)
    : CWizardPage(wizard, L"Select a User or Group",
                  L"Which user(s) do you want the policyset to apply to?"),
      m_pWizard(wizard)
{
    // Three buttons form one group here, and each has its own flag, because "not all" alone
    // wouldn't tell a group from a user.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(MakeRadio(this, CNewPolicySetWizard::ID_ALL, L"The policyset applies to all users.",
                         true, &m_bAll));
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->Add(MakeRadio(this, CNewPolicySetWizard::ID_ONE, L"The policyset applies to the group",
                        false, &m_bGroup),
              0, wxALIGN_CENTER_VERTICAL);
    m_pGroups = new wxChoice(this, wxID_ANY);
    grid->Add(m_pGroups, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(MakeRadio(this, CNewPolicySetWizard::ID_USER, L"The policyset applies to the user",
                        false, &m_bUser),
              0, wxALIGN_CENTER_VERTICAL);
    m_pUsers = new wxChoice(this, wxID_ANY);
    grid->Add(m_pUsers, 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(grid, 0, wxTOP, 17);
    SetSizer(sizer);
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    // Read once while the page is built, unlike the streams, because users and groups don't depend
    // on an answer given on an earlier page.
    ReadUsersAndGroups(wizard->GetConnection(), &users, &groups);
    for (const VRO::TGroup& group : groups)
    {
        Append(m_pGroups, group.m_strName, group.m_nID);
        // The names are kept by ID as well, for GetGroupName and GetUserName, which are asked with
        // an ID and not with a list position.
        m_mGroups[group.m_nID] = group.m_strName;
    }
    for (const VRO::TUser& user : users)
    {
        Append(m_pUsers, user.m_strName, user.m_nID);
        m_mUsers[user.m_nID] = user.m_strName;
    }
    if (m_pGroups->GetCount() > 0)
        m_pGroups->SetSelection(0);
    if (m_pUsers->GetCount() > 0)
        m_pUsers->SetSelection(0);
    // Both lists have a selection by now but stay disabled until their button is chosen. The
    // selection of an unused list remains readable, which matters to GetUserID and GetGroupID.
    m_pGroups->Disable();
    m_pUsers->Disable();
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetUserPg::OnUseAllUsers, this, CNewPolicySetWizard::ID_ALL);
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetUserPg::OnUseOneGroup, this, CNewPolicySetWizard::ID_ONE);
    Bind(wxEVT_RADIOBUTTON, &CNewPolicySetUserPg::OnUseOneUser, this, CNewPolicySetWizard::ID_USER);
    Layout();
}

// The counterpart of the repository page's GetNext: when the stream page was stepped over on the
// way forward, it is stepped over on the way back too, and the user lands on the repository page.
CWizardPage* CNewPolicySetUserPg::GetPrev()
{
    CWizardPage* stream = CWizardPage::GetPrev();
    if (m_pWizard->CanUseStream() || !stream)
        return stream;
    return stream->GetPrev();
}

// Only the list that belongs to the chosen button has to have a selection; an empty group list
// doesn't hinder a policy set for a user or for all.
bool CNewPolicySetUserPg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (m_bGroup && NothingChosen(m_pGroups))
    {
        WarnPolicies(L"There is no group to choose.");
        return false;
    }
    if (m_bUser && NothingChosen(m_pUsers))
    {
        WarnPolicies(L"There is no user to choose.");
        return false;
    }
    return true;
}

// Returns 0 only for "all users". With a group chosen it still gives the user list's selection, so
// a caller has to test IsRestrictedToUser before using it.
unsigned int CNewPolicySetUserPg::GetUserID() const
{
    return m_bAll ? 0 : SelectedID(m_pUsers);
}

// Doesn't look at the buttons at all: the first group is returned even when the policy set applies
// to all users. The value counts only if IsRestrictedToGroup is true.
unsigned int CNewPolicySetUserPg::GetGroupID() const
{
    return SelectedID(m_pGroups);
}

VCM::CString CNewPolicySetUserPg::GetUserName(unsigned int id) const
{
    return Named(m_mUsers, id);
}

VCM::CString CNewPolicySetUserPg::GetGroupName(unsigned int id) const
{
    return Named(m_mGroups, id);
}

void CNewPolicySetUserPg::OnUseAllUsers(wxCommandEvent&)
{
    m_pGroups->Disable();
    m_pUsers->Disable();
}

// Enables one list and disables the other, so that only the list that counts can be changed.
void CNewPolicySetUserPg::OnUseOneGroup(wxCommandEvent&)
{
    m_pGroups->Enable();
    m_pUsers->Disable();
}

void CNewPolicySetUserPg::OnUseOneUser(wxCommandEvent&)
{
    m_pUsers->Enable();
    m_pGroups->Disable();
}

// ---- the name page ----

CNewPolicySetNamePg::CNewPolicySetNamePg(CNewPolicySetWizard* wizard)
    : CWizardPage(wizard, L"Specify Name", L"What would you like to call the Policyset?")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Name:"));
    m_pName = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(200, -1));
    sizer->Add(m_pName, 0, wxEXPAND | wxTOP, 5);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxTOP, 10);
    // Tab is typed into the description instead of moving to the next control.
    m_pDescription = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_RICH | wxTE_PROCESS_TAB);
    // The only control with a proportion, so it takes the height left over on the page.
    sizer->Add(m_pDescription, 1, wxEXPAND | wxTOP, 5);
    SetSizer(sizer);
    Layout();
}

// Stops an empty name here, where the user can correct it at once and the focus goes to the field;
// OnFinished repeats the test before it asks the server. The description may stay empty.
bool CNewPolicySetNamePg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD || !GetPolicysetName().empty())
        return true;
    WarnPolicies(L"You must specify a name for the Policyset.");
    m_pName->SetFocus();
    return false;
}

VCM::CString CNewPolicySetNamePg::GetPolicysetName() const
{
    return m_pName ? VCM::CString(m_pName->GetValue()) : VCM::CString();
}

VCM::CString CNewPolicySetNamePg::GetDescription() const
{
    return m_pDescription ? VCM::CString(m_pDescription->GetValue()) : VCM::CString();
}

} // namespace TARNIX::VWX
