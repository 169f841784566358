/*
 * Shows the properties of a stream or stream folder in a paged sheet and writes the changed parts
 * back on OK. The constructor decides which pages exist from the registered makers, the
 * repository's access word and the server version. The General and permission pages read their
 * data when their controls are created, through OnView, which turns a missing connection into
 * default values instead of an error. OnOk compares the pages with the sheet's own copy of the
 * stream, then runs its writes one by one through WriteOnView, whose result tells how certain it
 * is that the server was reached.
 */
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/services/VWXServices.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include <functional>
#include <iterator>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Returns a reference into the program's services, so each call sees the maker registered at that
// moment. An empty maker means that the sheet gets no permission pages.
CFilePropSheet::TPermissionsMaker& StreamPermissionsMaker()
{
    return Services().Get<CStreamPropSheetMakers>().m_fPermissions;
}

VCM::CString SheetTitle(const VRO::TStream& stream)
{
    VCM::CString title;
    title.Format(stream.m_bIsFolder ? L"Properties of Stream Folder '%s'"
                                    : L"Properties of Stream '%s'",
                 stream.m_strName);
    return title;
}

VCM::CString SheetHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(4), 2,
                                            VCM::CString());
}

void SheetWarn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

// Runs work on the online view under the cancellable progress; false offline, on a failed
// wait or after Cancel.
template <class F>
bool OnView(VRO::CReposViewProxy* repos, const wchar_t* text, F&& work)
{
    // The callers in this code ignore the result: work fills variables they captured, and whatever
    // it does not reach keeps its starting value.
    if (!repos)
        return false;
    // Opened before the view is asked for, so that going online is already covered by the
    // progress.
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        work(*view.GetObject());
    }
    catch (const EBaseException&)
    {
        return false;
    }
    // A Cancel counts here even when work ran to its end. WriteOnView differs: there a write that
    // the server took is reported as done whatever the progress says.
    return !progress.WasCancelled();
}

} // namespace

CStreamPropSheet::CStreamPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos,
                                   const VRO::TStream& stream)
    : CTreeBookPropertySheet(parent, SheetTitle(stream).wc_str(), SheetHelp().wc_str(),
                             L"StreamPropSheet", 31, CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos), m_tStream(stream)
{
    // Which pages will exist is settled before the first one is added, because the treebook has to
    // be switched off beforehand when General would stand alone.
    const bool permissions = static_cast<bool>(StreamPermissionsMaker());
    // The pages of other windows: only those whose maker is registered and that the
    // repository's access word allows.
    const unsigned int access = repos ? repos->GetReposAccess() : 0;
    // An empty maker tests false below, so a window family that registered nothing adds no page.
    const CStreamSheetPages::TIssuePageMaker& issues =
        Services().Get<CStreamSheetPages>().m_fIssuePage;
    const CStreamSheetPages::TCustomActionsPageMaker& actions =
        Services().Get<CStreamSheetPages>().m_fCustomActionsPage;
    const CStreamSheetPages::TMergeRulesPageMaker& rules =
        Services().Get<CStreamSheetPages>().m_fMergeRulesPage;
    // Without a repository the access word is 0, so each of the three masks below fails and none
    // of these pages is added.
    const bool issuePage = issues && (access & VRO::ACCESS_ISSUES);
    const bool actionsPage =
        actions && !stream.m_bIsFolder && (access & VRO::ACCESS_CUSTOM_ACTIONS);
    // A server before 2008.4 takes no merge-rule word with the properties: a page there would
    // show changes that never reach it.
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // Merge rules are offered for a stream folder, custom actions for a plain stream; the two
    // pages never appear together.
    const bool rulesPage = rules && stream.m_bIsFolder && (access & VRO::ACCESS_MERGE_RULES) &&
                           connection && connection->IsServerVersionAtLeast(2008, 4, false);
    // Judged by what is planned, not by what the makers return: a maker that later gives no page
    // leaves the treebook switched on.
    if (!permissions && !issuePage && !actionsPage && !rulesPage)
        DisableTreebook();
    m_pGeneral = new CStreamPropSheetGenPg(this);
    AddPage(m_pGeneral, L"General", true);
    if (permissions)
    {
        m_pFileSecurity = new CStreamPropSheetSecurityPg(this, 2);
        AddPage(m_pFileSecurity, L"File Permissions", false);
        // Types 4 and 8 read the same arrays of the stream in OnCreateControls; the number differs
        // for the control, which receives it as m_nType.
        m_pStreamSecurity = new CStreamPropSheetSecurityPg(this, stream.m_bIsFolder ? 8 : 4);
        AddPage(m_pStreamSecurity, L"Stream Permissions", false);
    }
    // A maker may decline by returning no page. A page without a step is still recorded, so OnOk
    // has to test the step for null before using it. The name is kept as a bare pointer and must
    // outlive the sheet, as the literals passed below do.
    auto add = [this](const TStreamSheetPage& made, const wchar_t* title, const wchar_t* name)
    {
        if (!made.page)
            return;
        AddPage(made.page, title, false);
        m_aSteps.push_back({made.page, made.step, name});
    };
    if (issuePage)
        add(issues(this, repos, stream), L"Issue Requirements", L"the issue requirements");
    // repos is not null here: actionsPage needs a bit of the access word, which is 0 without a
    // repository. The last argument is true when the edit bit is missing from that word.
    if (actionsPage)
        add(actions(this, repos->GetConnection(), repos->GetID(), stream.m_nID,
                    (access & VRO::ACCESS_CUSTOM_ACTIONS_EDIT) == 0),
            L"Custom Actions", L"the custom actions");
    // This page gets no entry in m_aSteps. Its word travels with the stream properties in
    // UpdateStream, so OnOk reads it from m_pMergeRules instead of applying a step of its own.
    if (rulesPage)
    {
        const TStreamMergeRulesPage made = rules(this, repos, stream);
        // Both parts are needed: the page to show, and the rules object from which OnOk takes the
        // word.
        if (made.page && made.rules)
        {
            AddPage(made.page, L"Merge Rules", false);
            m_pMergeRulesPage = made.page;
            m_pMergeRules = made.rules;
        }
    }
}

CStreamPropSheet::~CStreamPropSheet() = default;

namespace
{

// How one write of OK ended.
enum class TWrite
{
    DONE,      // the server took it
    REFUSED,   // the server answered no
    OFFLINE,   // no online view: nothing was sent
    CANCELLED, // the user ended the wait: it may or may not have reached the server
    LOST,      // the call failed on the way: it may or may not have reached the server
};

// One write on the online view under the connection's progress of its own; work answers
// whether the server took it.
template <class F>
TWrite WriteOnView(VRO::CReposViewProxy* repos, const wchar_t* text, F&& work)
{
    // OFFLINE promises that nothing was sent, so it is returned just where work has not been
    // called.
    if (!repos)
        return TWrite::OFFLINE;
    CServerProgressScope progress(repos->GetConnection(), text);
    bool taken = false;
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        // A view may be missing because the user ended the wait for it; that is told apart from a
        // connection that could not be had.
        if (!view.IsOk())
            return progress.WasCancelled() ? TWrite::CANCELLED : TWrite::OFFLINE;
        taken = work(*view.GetObject());
    }
    catch (const VRM::EProgressCancel&)
    {
        // The cancel exception has a handler of its own ahead of the general one, so it counts as
        // CANCELLED without asking the progress.
        return TWrite::CANCELLED;
    }
    catch (const EBaseException&)
    {
        // Once an exception has come through, it is unknown how far the call got, so neither
        // result claims that the server was left unchanged.
        return progress.WasCancelled() ? TWrite::CANCELLED : TWrite::LOST;
    }
    // Tested before WasCancelled: a Cancel that arrives after the server took the write must not
    // hide the fact that the data has changed.
    if (taken)
        return TWrite::DONE;
    return progress.WasCancelled() ? TWrite::CANCELLED : TWrite::REFUSED;
}

// "a, b and c".
VCM::CString Listed(const std::vector<const wchar_t*>& names)
{
    VCM::CString text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The last name is joined by "and", the ones between by a comma. With two names, i = 1
        // gives 1 + 1 == 2 and the text "a and b"; a single name gets no joiner, and an empty list
        // gives an empty text.
        if (i > 0)
            text += i + 1 == names.size() ? L" and " : L", ";
        text += names[i];
    }
    return text;
}

} // namespace

// Works in two phases: first both permission pages are checked and their data collected, then the
// writes run. A failed check therefore returns before anything has been sent. Each false return
// keeps the sheet open for the user to correct or repeat.
bool CStreamPropSheet::OnOk()
{
    // This is the member behind the text box, so it holds what the validator last transferred from
    // the window.
    const VCM::CString description = m_pGeneral->GetDescription();
    const unsigned int lockUser = m_pGeneral->GetLockUserID();
    // Without a merge rules page the stream's own word is used. It then compares equal below, and
    // an update made for another reason sends it back unchanged.
    const unsigned int mergeRules =
        m_pMergeRules ? m_pMergeRules->GetMergePathProps() : m_tStream.m_nAfterLock;
    // The comparison is with the stream as it was handed to the constructor. OnOk does not update
    // that copy after a write, so a second OK after a later step failed sends changed properties
    // again.
    const bool propertiesChanged = description != m_tStream.m_strDescription ||
                                   lockUser != m_tStream.m_nLockUserID ||
                                   mergeRules != m_tStream.m_nAfterLock;
    // What each permission page would send; a refusing check says why itself.
    struct TPermissions
    {
        CStreamPropSheetSecurityPg* page = nullptr;
        bool send = false;
        VCM::CArray<unsigned int> ids, rights;
    };
    TPermissions pages[2];
    pages[0].page = m_pFileSecurity;
    pages[1].page = m_pStreamSecurity;
    for (TPermissions& one : pages)
    {
        // The page is null when no maker was registered, and its control is null until the page
        // has created its controls. Either way there is nothing to send.
        IPermissionsControl* control = one.page ? one.page->GetControl() : nullptr;
        if (!control || !control->IsDirty())
            continue;
        if (!control->CheckPermissions())
        {
            // The control said why; its page is shown.
            SetSelectedPage(one.page);
            return false;
        }
        // Fills two parallel arrays: the right at an index belongs to the ID at the same index.
        if (!control->GetPermissions(one.ids, one.rights))
        {
            SheetWarn(L"An unexpected error occurred whilst getting permissions.");
            SetSelectedPage(one.page);
            return false;
        }
        one.send = true;
    }
    // The sheet's own writes, in order; the added pages' steps follow them.
    struct TOwnStep
    {
        // False when nothing changed in this part; the step is then skipped and named in neither
        // list of the message.
        bool send;
        const wchar_t* name;     // what it writes, as the messages name it
        const wchar_t* progress; // the progress text
        const wchar_t* refused;  // the server's no
        // Answers whether the server took the write; the calls used below report success as 0.
        std::function<bool(VRO::CReposView&)> write;
    };
    const unsigned int id = m_tStream.m_nID;
    // The order of the entries is the order of sending. The lambdas capture the locals above by
    // reference, so they may run only while OnOk is on the stack.
    const TOwnStep own[] = {
        {propertiesChanged, L"the stream properties", L"Updating the stream...",
         L"Failed to update the stream properties due to an unexpected server error.\nPlease "
         L"consult the system administrator.",
         [&](VRO::CReposView& view)
         {
             VRO::CStreamEnum* streams = view.GetStreamEnum();
             return streams && streams->UpdateStream(id, description, lockUser, mergeRules) == 0;
         }},
        {pages[0].send, L"the file permissions", L"Updating the file permissions...",
         L"Failed to update the stream file permissions due to an unexpected server error.\n"
         L"Please consult the system administrator.",
         [&](VRO::CReposView& view)
         { return view.SetFilePermissions(id, pages[0].ids, pages[0].rights) == 0; }},
        {pages[1].send, L"the stream permissions", L"Updating the stream permissions...",
         L"Failed to update the stream permissions due to an unexpected server error.\nPlease "
         L"consult the system administrator.",
         [&](VRO::CReposView& view)
         { return view.SetStreamPermissions(id, pages[1].ids, pages[1].rights) == 0; }},
    };
    std::vector<const wchar_t*> written;
    for (size_t step = 0; step < std::size(own); ++step)
    {
        if (!own[step].send)
            continue;
        const TWrite result = WriteOnView(m_pRepos, own[step].progress, own[step].write);
        if (result == TWrite::DONE)
        {
            // Remembered for the message in case a later step fails, since there is no rollback of
            // what was already sent.
            written.push_back(own[step].name);
            continue;
        }
        // What was not sent: this step when nothing reached the server, and every later one.
        std::vector<const wchar_t*> unsent;
        // A cancelled or lost write is left out of this list because its outcome is unknown; the
        // first sentence of the message speaks for it. Example: properties, file and stream
        // permissions are all to be sent, and the second is cancelled. Then written holds the
        // stream properties and unsent holds the stream permissions, while the file permissions
        // are named as possibly having reached the server.
        if (result == TWrite::REFUSED || result == TWrite::OFFLINE)
            unsent.push_back(own[step].name);
        for (size_t later = step + 1; later < std::size(own); ++later)
            if (own[later].send)
                unsent.push_back(own[later].name);
        for (const TAddedStep& added : m_aSteps)
            if (added.step && added.step->IsDirty())
                unsent.push_back(added.name);
        VCM::CString text;
        switch (result)
        {
        case TWrite::REFUSED:
            text = own[step].refused;
            break;
        case TWrite::OFFLINE:
            // The sentence that the stream has not been updated is true only while no earlier step
            // went through, so it is dropped once written has an entry.
            text = written.empty()
                       ? VCM::CString(L"Failed to connect to the server.\nThe Stream has not "
                                      L"been updated.")
                       : VCM::CString(L"Failed to connect to the server.");
            break;
        case TWrite::CANCELLED:
            text.Format(L"Updating %s was cancelled: it may or may not have reached the server.",
                        own[step].name);
            break;
        default:
            text.Format(L"Updating %s failed on the way: it may or may not have reached the "
                        L"server.",
                        own[step].name);
            break;
        }
        // A plain refusal or a missing connection before anything was written needs no list.
        const bool plain =
            written.empty() && (result == TWrite::REFUSED || result == TWrite::OFFLINE);
        // After a cancelled or lost first step written is empty, so this line is left out, yet the
        // list of unsent parts still appears.
        if (!plain && !written.empty())
            text += VCM::CString().Format(L"\nUpdated: %s.", Listed(written).wc_str());
        if (!plain && !unsent.empty())
            text += VCM::CString().Format(L"\nNot updated: %s.", Listed(unsent).wc_str());
        SheetWarn(text);
        return false;
    }
    // Then each added page's step, in page order; a failed one said why itself.
    for (const TAddedStep& added : m_aSteps)
        if (added.step && added.step->IsDirty() && !added.step->Apply())
        {
            // Reached only after the sheet's own writes have gone through. Steps applied before
            // this one stay applied and the later ones do not run; the page of the failed step is
            // brought forward.
            SetSelectedPage(added.page);
            return false;
        }
    return true;
}

// ---- General ----

CStreamPropSheetGenPg::CStreamPropSheetGenPg(CStreamPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet),
      m_strDescription(sheet->GetStream().m_strDescription)
{
}

// Reads in two separate rounds, first the stream and then the users, so a failure in one still
// lets the other fill its rows. The controls are built in any case, with whatever was read.
void CStreamPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    const VRO::TStream& stream = m_pSheet->GetStream();
    // The plain name stands in for the full path when the stream enumeration cannot be reached.
    VCM::CString path = stream.m_strName;
    VCM::CString parentPath;
    VCM::CString creation;
    struct TUserEntry
    {
        VCM::CString name;
        unsigned int id;
    };
    VCM::CArray<TUserEntry> users;
    VRO::CReposViewProxy* repos = m_pSheet->GetReposProxy();
    OnView(repos, L"Reading the stream...",
           [&](VRO::CReposView& view)
           {
               VRO::CStreamEnum* streams = view.GetStreamEnum();
               if (!streams)
                   return;
               path = streams->GetPathFromID(stream.m_nID, false);
               // The first entry of m_aExtra1 is used as the parent's ID. With no entry, the
               // parent and changeset rows stay blank, while the path read above is kept.
               if (stream.m_aExtra1.GetCount() == 0)
                   return;
               parentPath = streams->GetPathFromID(stream.m_aExtra1[0], false);
               if (VRO::TListHold<VRO::CChangeEnum> changes{
                       view.EnumSubmittedChange(stream.m_nLastParentRefNo, 0, VCM::CString())})
               {
                   // One change is enough: the first that the enumeration delivers supplies the
                   // changeset text, and an empty enumeration leaves the row blank.
                   VRO::TChange first;
                   VRO::POSITION pos{};
                   if (changes->GetFirst(first, pos))
                       creation = first.m_strChangeID;
               }
           });
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (connection)
    {
        CServerProgressScope progress(connection, L"Reading the users...");
        try
        {
            VCM::TObjectInvokeRef<VRM::CConnection> online = connection->GetConnectionOnline();
            // An offline connection, or an enumeration of another type, gives null here, and the
            // list of users stays empty.
            auto* list = online.IsOk()
                             ? dynamic_cast<VRO::CUserEnum*>(online->GetUserEnum().GetObject())
                             : nullptr;
            VRO::TUser user;
            unsigned int pos = 0;
            if (list)
                for (bool more = list->GetFirst(user, pos); more; more = list->GetNext(user, pos))
                    users.Add({user.m_strName, user.m_nID});
        }
        catch (const EBaseException&)
        {
            // A list broken off halfway is dropped whole instead of offering part of the users.
            // The present lock holder still gets an entry further down.
            users.RemoveAll();
        }
    }
    auto* grid = new wxFlexGridSizer(2, 8, 10);
    grid->AddGrowableCol(1);
    auto addRow = [&](const wchar_t* label, wxWindow* control, int flags)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, flags);
    };
    addRow(L"Name:",
           new wxStaticText(this, wxID_ANY, path, wxDefaultPosition, wxDefaultSize, 0, L"lblName"),
           wxEXPAND);
    addRow(L"Parent stream:",
           new wxStaticText(this, wxID_ANY, parentPath, wxDefaultPosition, wxDefaultSize, 0,
                            L"lblParentStreamName"),
           wxEXPAND);
    addRow(L"Created from changeset:",
           new wxStaticText(this, wxID_ANY, creation, wxDefaultPosition, wxDefaultSize, 0,
                            L"lblCreationChangeset"),
           wxEXPAND);
    m_pLockUser = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                               wxDefaultValidator, L"cmbLockUser");
    // The blank entry stands for no lock and carries ID 0. It must stay first: the test below
    // takes index 0 to mean that the holder was not found. IDs are stored directly in the client
    // data pointer, so there is nothing to free.
    m_pLockUser->Append(L"", reinterpret_cast<void*>(static_cast<uintptr_t>(0)));
    int selected = 0;
    for (int i = 0; i < users.GetCount(); ++i)
    {
        const int at = m_pLockUser->Append(
            users[i].name, reinterpret_cast<void*>(static_cast<uintptr_t>(users[i].id)));
        // With holder 7 and users 3 and 7, the entries are blank, 3, 7 and selected becomes 2. If
        // user 7 is not in the list, selected stays 0 and "User 7" is appended and chosen below.
        if (users[i].id == stream.m_nLockUserID)
            selected = at;
    }
    // A holder the user list does not know keeps an entry of its own, so that an untouched OK
    // leaves the lock as it is.
    if (stream.m_nLockUserID != 0 && selected == 0)
    {
        VCM::CString unknown;
        unknown.Format(L"User %u", stream.m_nLockUserID);
        selected = m_pLockUser->Append(
            unknown, reinterpret_cast<void*>(static_cast<uintptr_t>(stream.m_nLockUserID)));
    }
    m_pLockUser->SetSelection(selected);
    addRow(L"Locked to:", m_pLockUser, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxBOTTOM, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxBOTTOM, 5);
    // Created empty because the validator fills it from m_strDescription, and writes the text back
    // there, when the window's data is transferred.
    auto* description =
        new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(400, 120), wxTE_MULTILINE,
                       wxGenericValidator(&m_strDescription), L"edtDescription");
    sizer->Add(description, 1, wxEXPAND);
}

unsigned int CStreamPropSheetGenPg::GetLockUserID() const
{
    // No control, no selection and the blank entry all read as 0, which OnOk compares with the
    // stream's lock holder like any other ID.
    if (!m_pLockUser || m_pLockUser->GetSelection() == wxNOT_FOUND)
        return 0;
    return static_cast<unsigned int>(
        reinterpret_cast<uintptr_t>(m_pLockUser->GetClientData(m_pLockUser->GetSelection())));
}

// ---- permissions ----

CStreamPropSheetSecurityPg::CStreamPropSheetSecurityPg(CStreamPropSheet* sheet, int type)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_nType(type)
{
    SetMinSize(wxSize(500, 300));
}

CStreamPropSheetSecurityPg::~CStreamPropSheetSecurityPg() = default;

// Gathers what the permission control needs and lets the registered maker build it. The page
// itself knows nothing about how rights are shown or edited.
void CStreamPropSheetSecurityPg::OnCreateControls(wxSizer* sizer)
{
    const VRO::TStream& stream = m_pSheet->GetStream();
    TItemPermissions permissions;
    permissions.m_nType = m_nType;
    // Type 2 is the file permissions page; any other type takes the stream's set. In each set the
    // "a" array holds the IDs and the "b" array the matching rights, so the two must come from the
    // same pair.
    const bool files = m_nType == 2;
    permissions.m_aOwnIDs = files ? stream.m_aPairs1a : stream.m_aPairs3a;
    permissions.m_aOwnRights = files ? stream.m_aPairs1b : stream.m_aPairs3b;
    permissions.m_aInheritedIDs = files ? stream.m_aPairs2a : stream.m_aPairs4a;
    permissions.m_aInheritedRights = files ? stream.m_aPairs2b : stream.m_aPairs4b;
    VRO::CReposViewProxy* repos = m_pSheet->GetReposProxy();
    // Read only unless the user holds the right to change them (offline: read only).
    bool mayEdit = false;
    const unsigned int id = stream.m_nID;
    OnView(repos, L"Reading permissions...",
           [&](VRO::CReposView& view)
           {
               // The right asked for follows the page, a folder permission for files and a stream
               // permission otherwise, both with the stream's ID.
               mayEdit = files ? view.HaveFolderPermission(VRO::PERMISSION_WRITE, id)
                               : view.HaveStreamPermission(VRO::PERMISSION_WRITE, id);
           });
    permissions.m_bReadOnly = !mayEdit;
    // The page owns the control made here. If no maker is registered any more, m_pControl stays
    // null and OnOk passes over the page.
    if (const CFilePropSheet::TPermissionsMaker& maker = StreamPermissionsMaker())
        m_pControl = maker(this, sizer, repos ? repos->GetConnection() : nullptr, permissions);
}

} // namespace TARNIX::VWX
