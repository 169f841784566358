/*
 * Drives the dialogs that create a stream or a stream folder. The wizard builds its pages once,
 * links them, and on finish turns their answers into a create request. The type page and the
 * changeset page push their choices (parent stream, folder) into the wizard, while the name, the
 * changeset and the shared-folder answer stay on their pages and are read from there. GetNext and
 * GetPrev overrides pass over pages according to the wizard's parent, folder and shared-folder
 * state, so both directions must agree. Server work goes through WithView, with the outcome
 * carried out in captured variables and reported after it returns.
 */
#include "vwxstreams/VWXStreamWizard.h"

#include "vcm/VCMException.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXChangesetPicker.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace TARNIX::VWX
{

namespace
{

constexpr long STYLE_WARNING = wxOK | wxICON_EXCLAMATION;
constexpr long TREE_STYLE = wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT;
const wchar_t* const PSZ_NO_SERVER = L"Failed to connect to server";

// The page constructors bind their event handlers to these IDs before the controls exist, so
// OnCreateControls has to create each control with the same ID or its handler stays silent.
enum : int
{
    ID_EMPTY_STREAM = 20120,
    ID_FROM_STREAM = 20140,
    ID_LATEST = 20102,
    ID_SELECTED = 20103,
    ID_SELECT_CHANGESET = 20126,
};

// For input that keeps a page from being left. It passes no window to the box, where ReportError
// passes the wizard.
void Warn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, STYLE_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// The format must hold exactly one string placeholder, since text is the only argument. For
// example, L"stream folder '%s'" with the text Tools gives: stream folder 'Tools'.
VCM::CString Formatted(const wchar_t* format, const VCM::CString& text)
{
    VCM::CString out;
    out.Format(format, text);
    return out;
}

// Runs work on the repository's online view under the connection's cancellable progress; false
// offline, on a failed wait or after Cancel. Boxes are shown by the caller afterwards, once the
// progress is down.
template <class F>
bool WithView(VRO::CReposViewProxy* repos, const wchar_t* text, F&& work)
{
    // A missing proxy gives the same answer as an unreachable server, so callers need only one
    // error path for both.
    if (!repos)
        return false;
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        // The view is held for the length of this call only, so work must copy what it wants to
        // keep. An exception from inside work ends up in the handler below as well, after some
        // captured variables may have been set; callers therefore give those variables a failure
        // value at the start.
        work(*view.GetObject());
    }
    catch (const EBaseException&)
    {
        return false;
    }
    // Work has already run by this point: false here does not undo what it did or what it stored
    // in captured variables.
    return !progress.WasCancelled();
}

VCM::CString AdminHelp(int chapter, int section)
{
    return CHelpDefsHelper::GetHelpFilePath(
        static_cast<CHelpDefsHelper::TAdminGuideChapter>(chapter), section, VCM::CString());
}

} // namespace

// ---- the wizard ----

CStreamWizard::CStreamWizard(wxWindow* parent, VRO::CReposViewProxy* repos,
                             const VRO::TStream& parent_, const VCM::CString& initialChange)
    : CWizard(parent, L"Stream Wizard", AdminHelp(4, 2).wc_str(), L"WizStream", 31,
              CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos), m_tParent(parent_), m_strInitChange(initialChange), m_bHasParent(true),
      m_bHasFolder(false), m_bStreamFolder(false), m_bOfferUpload(false)
{
}

// The caller fixes the location here, so m_bHasFolder is true even for folderID 0, the root, and
// the folder question is not put. m_bHasParent only starts false: the type page can turn it true
// when the user picks a parent stream.
CStreamWizard::CStreamWizard(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int folderID,
                             bool folder, bool offerUpload)
    : CWizard(parent, folder ? L"Stream Folder Wizard" : L"Stream Wizard", AdminHelp(4, 9).wc_str(),
              L"WizStream", 31, CDlgConfig::SIZE_MEDIUM),
      m_pRepos(repos), m_nParentFolder(folderID), m_bHasParent(false), m_bHasFolder(true),
      m_bStreamFolder(folder), m_bOfferUpload(offerUpload)
{
}

CStreamWizard::~CStreamWizard() = default;

// Each page is built only while its pointer is null, so a second call reuses the pages and what
// was entered on them. The order of the blocks matters, because each one links its page to those
// built above it.
bool CStreamWizard::Run()
{
    // The type question is open only for a stream in a given folder. With a given parent it is
    // already answered, and a stream folder has no parent stream.
    if (!m_pFromPage && !m_bHasParent && !m_bStreamFolder)
        m_pFromPage = new CStreamWizardFromPage(this);
    if (!m_pNamePage)
    {
        m_pNamePage = new CStreamWizardNamePage(this);
        // The type page does not override GetNext and so depends on this link to reach the name
        // page.
        if (m_pFromPage)
            CWizardPage::Chain(m_pFromPage, m_pNamePage);
    }
    if (!m_pChangesetPage && !m_bStreamFolder)
    {
        m_pChangesetPage = new CStreamWizardChangesetPage(this);
        CWizardPage::Chain(m_pNamePage, m_pChangesetPage);
    }
    // Built in stream folder mode too, where HasComponents is false and the neighbouring pages
    // pass over it. There is no changeset page in that mode, so the name page takes its place in
    // the chain. The cast gives both arms of the conditional a common type, the two page classes
    // being siblings.
    if (!m_pComponentPage)
    {
        m_pComponentPage = new CStreamWizardComponentPage(this);
        CWizardPage::Chain(m_pChangesetPage ? static_cast<CWizardPage*>(m_pChangesetPage)
                                            : m_pNamePage,
                           m_pComponentPage);
    }
    if (!m_pFarewellPage)
    {
        m_pFarewellPage = new CStreamWizardFarewellPage(this);
        // The shared-folder page has no GetNext of its own; this link is its way forward.
        CWizardPage::Chain(m_pComponentPage, m_pFarewellPage);
    }
    return CWizard::Run(m_pFromPage ? static_cast<CWizardPage*>(m_pFromPage) : m_pNamePage);
}

VCM::CString CStreamWizard::GetStreamName() const
{
    return m_pNamePage ? m_pNamePage->GetStreamName() : VCM::CString();
}

// Comes from the change record the server returned when the changeset page was left, not from the
// text typed there. Before that it holds whatever an untouched record holds.
VCM::CString CStreamWizard::GetChangeID() const
{
    return m_pChangesetPage ? m_pChangesetPage->GetChangeID() : VCM::CString();
}

// The cached shared-folder answer belongs to the previous parent. Without the reset, a user who
// goes back and picks another stream would be led by the old one's answer.
void CStreamWizard::SetParentStream(const VRO::TStream& stream)
{
    m_tParent = stream;
    m_bHasParent = true;
    m_bComponentsLoaded = false;
}

// m_tParent keeps its old content, so readers must check m_bHasParent first, as GetParentStreamID
// does by answering 0.
void CStreamWizard::SetNoParentStream()
{
    m_bHasParent = false;
    m_bComponentsLoaded = false;
}

// Without a proxy or a connection the server counts as too old for the feature being asked about.
bool CStreamWizard::ServerAtLeast(int major, int minor)
{
    VRM::IConnectionProxyBase* connection = m_pRepos ? m_pRepos->GetConnection() : nullptr;
    return connection && connection->IsServerVersionAtLeast(major, minor, true);
}

void CStreamWizard::ReportError(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_ERROR, this, VCM::CString(), VCM::CString());
}

// Called from page navigation, the farewell text and OnFinished, hence the cache: at most one
// server query runs per parent. The first call can open a progress and an error box, so it must
// not be made from inside WithView's work.
bool CStreamWizard::HasComponents()
{
    if (m_bComponentsLoaded)
        return m_bHasComponents;
    // Set before the query, so that a failed read is remembered as well, with the answer no.
    // Otherwise the same error box would come back at every step through the pages.
    m_bComponentsLoaded = true;
    m_bHasComponents = false;
    if (m_bStreamFolder || !m_bHasParent || !ServerAtLeast(2008, 3))
        return false;
    bool listed = false;
    const unsigned int parentID = m_tParent.m_nID;
    const bool online = WithView(m_pRepos, L"Reading shared folders...",
                                 [&](VRO::CReposView& view)
                                 {
                                     VRO::CComponentEnum* links = view.GetComponentEnum(parentID);
                                     VRO::TListHold<VRO::CComponentEnum> release(links);
                                     if (!links)
                                         return;
                                     // Tells a list that could not be had from a list that is
                                     // empty. Only the first case is an error.
                                     listed = true;
                                     VRO::TComponent first;
                                     unsigned int pos = 0;
                                     // One link is enough for a yes, so the rest of the list is
                                     // not walked.
                                     m_bHasComponents = links->GetFirst(first, pos);
                                 });
    if (!online)
        ReportError(PSZ_NO_SERVER);
    else if (!listed)
        ReportError(L"Failed to load shared folder records.");
    return m_bHasComponents;
}

// The path has two sources. Without a fixed folder it is the location stored when the changeset
// page was left; with one, the server is asked to turn the folder ID into a path. GetFarewellText
// words an empty path as the root folder.
VCM::CString CStreamWizard::GetStreamPath()
{
    if (!m_bHasFolder)
        return m_pChangesetPage ? m_pChangesetPage->GetStreamPath() : VCM::CString();
    // Folder 0 is the root, which has no path to look up.
    if (m_nParentFolder == 0)
        return VCM::CString();
    VCM::CString path;
    const unsigned int folder = m_nParentFolder;
    WithView(m_pRepos, L"Reading the streams...",
             [&](VRO::CReposView& view)
             {
                 if (VRO::CStreamEnum* streams = view.GetStreamEnum())
                     path = streams->GetPathFromID(folder, false);
             });
    return path;
}

// True unless three things hold together: the parent has links, the box is clear, and the start is
// the latest changeset. With links and a clear box, starting from the latest gives !(true && true
// && true), so false and the links stay; naming a changeset turns the last term false and the
// result true. A parent without links also gives true.
bool CStreamWizard::RemoveLinks()
{
    // Only a copy of the parent's latest changeset may keep them, and only when asked to.
    const bool latest = m_pChangesetPage && m_pChangesetPage->StartFromLatestChangeset();
    const bool ticked = m_pComponentPage && m_pComponentPage->RemoveComponent();
    return !(HasComponents() && !ticked && latest);
}

VCM::CString CStreamWizard::GetFarewellText()
{
    // Called for its effect: the query and its possible error box come before the text is put
    // together, and the later call below reads the cached answer.
    HasComponents();
    const VCM::CString path = GetStreamPath();
    const VCM::CString location = path.IsEmpty() ? VCM::CString(L"root streams folder")
                                                 : Formatted(L"stream folder '%s'", path);
    const VCM::CString name = GetStreamName();
    VCM::CString text;
    if (m_bStreamFolder)
    {
        text.Format(L"The stream folder '%s' will be created within the %s.\n\n", name, location);
        return text;
    }
    if (!m_bHasParent)
    {
        text.Format(L"The stream '%s' will be created within the %s.\n\n", name, location);
        return text;
    }
    text.Format(L"The stream '%s' will be created within the %s.\n\nThis will be a child of stream "
                L"'%s' starting from %s",
                name, location, m_tParent.m_strName, Formatted(L"changeset '%s'.", GetChangeID()));
    // When there are links, this test gives the same answer as RemoveLinks: ticked or not latest.
    // The two must change together, or the page promises something other than what OnFinished
    // sends. On servers before 2008.3 HasComponents is false without asking, so the text mentions
    // the server instead.
    if (HasComponents())
    {
        const bool ticked = m_pComponentPage && m_pComponentPage->RemoveComponent();
        const bool latest = m_pChangesetPage && m_pChangesetPage->StartFromLatestChangeset();
        text += ticked || !latest ? L"\n\nAll shared folder links will be removed."
                                  : L"\n\nThe shared folders will be copied.";
    }
    else if (!ServerAtLeast(2008, 3))
        text += L"\n\nNone of the shared folders will be modified.\nTo modify shared folders you "
                L"will need to upgrade your server to 2008-3 or later.";
    return text;
}

// Returning false keeps the wizard open with the pages' answers intact, so the user can go back or
// try again. Once the stream exists the result is true, even if a later step fails, because a
// second finish would send another create request.
bool CStreamWizard::OnFinished()
{
    // The answers are gathered before the create call, since HasComponents may open a progress and
    // a box of its own.
    const bool removeLinks = m_bStreamFolder ? false : RemoveLinks();
    const bool hadComponents = HasComponents();
    const bool ticked = m_pComponentPage && m_pComponentPage->RemoveComponent();
    const VCM::CString name = GetStreamName();
    const VCM::CString description = m_pNamePage ? m_pNamePage->GetDescription() : VCM::CString();
    const unsigned int parentID = GetParentStreamID();
    // The parent check matters when the user first chose a parent and a changeset, then went back
    // and asked for an empty stream. The changeset page still holds the earlier change, and its
    // number must not go out with parent 0.
    const unsigned int refNo =
        m_bHasParent && m_pChangesetPage ? m_pChangesetPage->GetChangeRefNo() : 0;
    const VCM::CArray<unsigned int> none;
    bool haveStreams = false;
    // Starts nonzero, so that only a create call that answers 0 can count as success.
    unsigned char result = 1;
    // CreateStreamFolder hands back no ID, so in stream folder mode this stays 0 and so does
    // GetNewStreamID.
    unsigned int newID = 0;
    const bool online = WithView(
        m_pRepos, m_bStreamFolder ? L"Creating the stream folder..." : L"Creating the stream...",
        [&](VRO::CReposView& view)
        {
            VRO::CStreamEnum* streams = view.GetStreamEnum();
            if (!streams)
                return;
            haveStreams = true;
            result =
                m_bStreamFolder
                    ? streams->CreateStreamFolder(m_nParentFolder, name, description, none, none,
                                                  none, none)
                    : streams->CreateStream(m_nParentFolder, parentID, refNo, name, description,
                                            none, none, none, none, removeLinks, &newID);
        });
    // The checks run from the outside in: haveStreams means something only if the view was
    // reached, and result only if the create call was made.
    if (!online)
    {
        ReportError(PSZ_NO_SERVER);
        return false;
    }
    if (!haveStreams)
    {
        ReportError(L"An unexpected server error occurred whilst trying to create the stream.\nThe "
                    L"stream has not been created.");
        return false;
    }
    if (result != 0)
    {
        ReportError(result == 4
                        ? L"Failed to create the stream. You do not have the necessary permissions."
                        : L"Failed to create the stream. Check the event log for further details.");
        return false;
    }
    m_nNewStream = newID;
    // Needed only where the server is older than 2009.1, say 2008.3 with the box ticked; a 2009.1
    // server skips the block. Testing ticked also covers a start from an older changeset, because
    // the shared-folder page ticks the box itself in that case. hadComponents describes the parent
    // and was read before the create call.
    if (!m_bStreamFolder && newID != 0 && hadComponents && ticked && !ServerAtLeast(2009, 1))
    {
        // Older servers ignore the flag: the links the new stream copied go one by one.
        bool failed = true;
        WithView(m_pRepos, L"Removing shared folder links...",
                 [&](VRO::CReposView& view)
                 {
                     VRO::CComponentEnum* links = view.GetComponentEnum(newID);
                     VRO::TListHold<VRO::CComponentEnum> release(links);
                     if (!links)
                         return;
                     // The links are copied out before the first delete, so that deleting does not
                     // disturb the walk through the list.
                     VCM::CArray<VRO::TComponent> all;
                     VRO::TComponent link;
                     unsigned int pos = 0;
                     for (bool more = links->GetFirst(link, pos); more;
                          more = links->GetNext(link, pos))
                         all.Add(link);
                     // Cleared only once the whole list has been read, so a missing view or list
                     // still counts as failure. From here a nonzero answer for one link sets it
                     // again, and the loop goes on with the remaining links.
                     failed = false;
                     for (int i = 0; i < all.GetCount(); ++i)
                         failed |= links->DeleteComponent(all[i], false) != 0;
                 });
        if (failed)
            ReportError(L"Some of the shared folder links were not removed.");
    }
    // The order of the conditions matters: the opener is checked before the question, so the user
    // is not offered an upload that nothing can carry out. Only an empty stream qualifies, as a
    // child starts with its parent's files. Declining leaves m_bCreatedWorkspace false and does
    // not affect the result.
    if (m_bOfferUpload && !m_bStreamFolder && !m_bHasParent &&
        Services().Get<CStreamOpeners>().m_fImportWizard &&
        wxGetApp().DisplayMessage(L"Do you want to upload the files into the stream now?",
                                  wxYES_NO | wxICON_QUESTION, nullptr, L"Add Files",
                                  L"MsgAddStreamFiles") == wxID_YES &&
        Services().Get<CStreamOpeners>().m_fImportWizard(this, m_pRepos, newID, name))
        m_bCreatedWorkspace = true;
    return true;
}

// ---- the type page ----

CStreamWizardFromPage::CStreamWizardFromPage(CStreamWizard* wizard)
    : CWizardPage(wizard, L"Select Stream Type", L"What kind of stream is required?"),
      m_pStreamWizard(wizard)
{
    Bind(wxEVT_RADIOBUTTON, &CStreamWizardFromPage::OnComponentStream, this, ID_EMPTY_STREAM);
    Bind(wxEVT_RADIOBUTTON, &CStreamWizardFromPage::OnFromStream, this, ID_FROM_STREAM);
}

void CStreamWizardFromPage::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Select which type of stream to create?"), 0,
               wxBOTTOM, 20);
    sizer->Add(new wxRadioButton(this, ID_EMPTY_STREAM, L"Create &Empty Stream", wxDefaultPosition,
                                 wxDefaultSize, wxRB_GROUP),
               0, wxBOTTOM, 10);
    auto* from = new wxRadioButton(this, ID_FROM_STREAM, L"Create from &Stream ..");
    // One flag serves both buttons: false, its starting value, stands for the empty stream.
    from->SetValidator(wxGenericValidator(&m_bFromStream));
    sizer->Add(from, 0, wxBOTTOM, 20);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Which stream should this stream be a child of?"),
               0, wxBOTTOM, 20);
    m_pPicker = new CStreamTreeCtrl(this, m_pStreamWizard->GetReposProxy(), 0,
                                    CStreamTreeCtrl::TMode::STREAM, TREE_STYLE);
    // Matches the starting choice of an empty stream; OnFromStream enables the tree.
    m_pPicker->Disable();
    sizer->Add(m_pPicker, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

// Answers the Create Empty Stream button, where a choice in the tree would have no meaning.
void CStreamWizardFromPage::OnComponentStream(wxCommandEvent&)
{
    if (m_pPicker)
        m_pPicker->Disable();
}

void CStreamWizardFromPage::OnFromStream(wxCommandEvent&)
{
    if (m_pPicker)
        m_pPicker->Enable();
}

// Only the way forward is checked, so the user can always step back from an incomplete choice. The
// wizard learns the choice here and not while buttons are clicked.
bool CStreamWizardFromPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (!m_bFromStream)
    {
        // Also drops a parent chosen on an earlier pass through this page.
        m_pStreamWizard->SetNoParentStream();
        return true;
    }
    // ID 0 is no stream at all, and a stream folder cannot be a parent, though the tree can have
    // one selected.
    if (!m_pPicker || m_pPicker->GetStreamID() == 0 || m_pPicker->IsStreamFolder())
    {
        Warn(L"You must select an existing stream.");
        return false;
    }
    if (!m_pPicker->ValidateAndWarnUser(false))
        return false;
    const unsigned int id = m_pPicker->GetStreamID();
    // Two flags keep the failures apart: reached stays false when the stream list was not
    // available, found when the list no longer has the chosen ID, for instance because the stream
    // was deleted after the tree was filled.
    bool reached = false;
    bool found = false;
    VRO::TStream parent;
    WithView(m_pStreamWizard->GetReposProxy(), L"Reading the streams...",
             [&](VRO::CReposView& view)
             {
                 if (VRO::CStreamEnum* streams = view.GetStreamEnum())
                 {
                     reached = true;
                     found = streams->GetByID(id, parent);
                 }
             });
    if (!reached)
    {
        Warn(PSZ_NO_SERVER);
        return false;
    }
    if (!found)
    {
        Warn(L"The parent stream does not exist!");
        return false;
    }
    // The record just read is passed on, as later pages use its name and folder as well as its ID.
    m_pStreamWizard->SetParentStream(parent);
    return true;
}

// ---- the name page ----

CStreamWizardNamePage::CStreamWizardNamePage(CStreamWizard* wizard)
    : CWizardPage(wizard, L"Provide Name and Description", L"What is the Stream Name?"),
      m_pStreamWizard(wizard)
{
}

void CStreamWizardNamePage::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxBOTTOM, 5);
    auto* name = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(300, 21));
    // OnExit and the getters read the members and not the controls, so the validators' transfer
    // has to run before them. The filter lets only ASCII characters through.
    name->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strName));
    sizer->Add(name, 0, wxEXPAND | wxBOTTOM, 10);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description:"), 0, wxBOTTOM, 5);
    auto* description = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                                       wxTE_MULTILINE | wxTE_RICH);
    description->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strDescription));
    sizer->Add(description, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

// The changeset page is needed while either of its two questions is open: the folder is not fixed,
// or there is a parent whose changeset must be settled. An empty stream in a given folder has
// neither and goes straight to the farewell page.
CWizardPage* CStreamWizardNamePage::GetNext()
{
    if (!m_pStreamWizard->HasFolder() || m_pStreamWizard->HasParent())
        if (CWizardPage* changeset = m_pStreamWizard->GetChangesetPage())
            return changeset;
    if (m_pStreamWizard->HasComponents())
        return m_pStreamWizard->GetComponentPage();
    return m_pStreamWizard->GetFarewellPage();
}

// Null when no type page was built, which makes this the first page.
CWizardPage* CStreamWizardNamePage::GetPrev()
{
    return m_pStreamWizard->GetFromPage();
}

bool CStreamWizardNamePage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // Tested ahead of the name rules so that an empty field gets its own message.
    if (m_strName.IsEmpty())
    {
        Warn(L"You must specify a stream name");
        return false;
    }
    if (!VDB::TStreamRecord::IsValidName(m_strName))
    {
        Warn(Formatted(L"'%s' is not a valid stream name", m_strName));
        return false;
    }
    return true;
}

// ---- the changeset and location page ----

CStreamWizardChangesetPage::CStreamWizardChangesetPage(CStreamWizard* wizard)
    : CWizardPage(wizard, L"Select Changeset and Location", L"What are the stream details?"),
      m_pStreamWizard(wizard), m_bStartFromLatest(wizard->GetInitChangeID().IsEmpty()),
      m_bUseSelected(!wizard->GetInitChangeID().IsEmpty()), m_strChangeID(wizard->GetInitChangeID())
{
    // The two radio flags start opposite, so that the transfer to the controls cannot leave
    // the choice to the order of the validators.
    Bind(wxEVT_BUTTON, &CStreamWizardChangesetPage::OnSelectChangeset, this, ID_SELECT_CHANGESET);
    Bind(wxEVT_RADIOBUTTON, &CStreamWizardChangesetPage::OnUseLatest, this, ID_LATEST);
    Bind(wxEVT_RADIOBUTTON, &CStreamWizardChangesetPage::OnUseSelected, this, ID_SELECTED);
    // The field and the browse button are updated at idle time, after events and validator
    // transfers have settled the radio buttons.
    Bind(wxEVT_IDLE, &CStreamWizardChangesetPage::OnIdle, this);
}

// The page holds two blocks, the changeset question and the folder question. Their sizers are kept
// as members so that OnEnter can show or hide each one.
void CStreamWizardChangesetPage::OnCreateControls()
{
    m_pPageSizer = new wxBoxSizer(wxVERTICAL);
    m_pChangesetSizer = new wxBoxSizer(wxVERTICAL);
    m_pChangesetSizer->Add(
        new wxStaticText(this, wxID_ANY,
                         L"Which Changeset would you like the Stream to Start from?"),
        0, wxBOTTOM, 20);
    m_pLatest = new wxRadioButton(this, ID_LATEST, L"Start from the &Latest Changeset",
                                  wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_pLatest->SetValidator(wxGenericValidator(&m_bStartFromLatest));
    m_pChangesetSizer->Add(m_pLatest, 0, wxBOTTOM, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pSelected = new wxRadioButton(this, ID_SELECTED, L"Start from &Changeset");
    m_pSelected->SetValidator(wxGenericValidator(&m_bUseSelected));
    row->Add(m_pSelected, 0, wxALIGN_CENTER_VERTICAL);
    m_pChangeset = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxSize(100, -1));
    m_pChangeset->SetValidator(wxTextValidator(wxFILTER_ASCII, &m_strChangeID));
    row->Add(m_pChangeset, 0, wxRIGHT, 6);
    m_pSelect = new wxButton(this, ID_SELECT_CHANGESET, L"...", wxDefaultPosition, wxSize(16, -1),
                             wxBU_EXACTFIT);
    m_pSelect->Disable();
    row->Add(m_pSelect, 0);
    m_pChangesetSizer->Add(row, 0, wxBOTTOM, 20);
    m_pPageSizer->Add(m_pChangesetSizer, 0, wxBOTTOM, 10);

    m_pFolderSizer = new wxBoxSizer(wxVERTICAL);
    m_pFolderSizer->Add(
        new wxStaticText(this, wxID_ANY,
                         L"Which stream folder would you like the stream to be placed in?"),
        0, wxBOTTOM, 20);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxTAB_TRAVERSAL | wxNO_BORDER);
    m_pFolders = new CStreamTreeCtrl(panel, m_pStreamWizard->GetReposProxy(),
                                     m_pStreamWizard->GetParentStream().m_nParentID,
                                     CStreamTreeCtrl::TMode::FOLDER, TREE_STYLE);
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(m_pFolders, 1, wxEXPAND);
    panel->SetSizer(panelSizer);
    m_pFolderSizer->Add(panel, 1, wxEXPAND);
    m_pPageSizer->Add(m_pFolderSizer, 1, wxEXPAND);
    SetSizer(m_pPageSizer);
    m_pChangeset->Disable();
    // Both the field and the browse button start disabled; the first idle event then sets them to
    // match the radio buttons.
    m_bRefreshPending = true;
}

// The blocks are chosen at each entry, as the type page may have changed the parent since. A child
// of a given stream shows both, or only the folder block if its changeset was given too; a child
// picked on the type page shows only the changeset block.
bool CStreamWizardChangesetPage::OnEnter(CWizard::TDirection)
{
    if (m_pPageSizer)
    {
        m_pPageSizer->Show(m_pChangesetSizer, m_pStreamWizard->HasParent() &&
                                                  m_pStreamWizard->GetInitChangeID().IsEmpty());
        m_pPageSizer->Show(m_pFolderSizer, !m_pStreamWizard->HasFolder());
        Layout();
    }
    m_bRefreshPending = true;
    return true;
}

CWizardPage* CStreamWizardChangesetPage::GetNext()
{
    if (m_pStreamWizard->HasComponents())
        return m_pStreamWizard->GetComponentPage();
    return m_pStreamWizard->GetFarewellPage();
}

CWizardPage* CStreamWizardChangesetPage::GetPrev()
{
    return m_pStreamWizard->GetNamePage();
}

void CStreamWizardChangesetPage::OnSelectChangeset(wxCommandEvent&)
{
    // The transfer back at the end rewrites the controls from the members. Without this first
    // transfer it would undo the typed text and the radio choice.
    TransferDataFromWindow();
    const TStreamChangesetPicker& picker = GetStreamChangesetPicker();
    // The picker works on a copy, so a cancelled choice leaves m_strChangeID as it was.
    VCM::CString chosen = m_strChangeID;
    if (picker && picker(this, m_pStreamWizard->GetReposProxy(),
                         m_pStreamWizard->GetParentStream().m_nID, chosen))
        m_strChangeID = chosen;
    TransferDataToWindow();
}

void CStreamWizardChangesetPage::OnUseLatest(wxCommandEvent&)
{
    m_bRefreshPending = true;
}

// Links survive only a start from the latest changeset, so the user is warned here, where the
// choice is made. A parent without links gets no box.
void CStreamWizardChangesetPage::OnUseSelected(wxCommandEvent&)
{
    if (m_pStreamWizard->HasComponents() &&
        wxGetApp().DisplayMessage(L"Creating a stream from an old changeset will remove all shared "
                                  L"folder links in the new stream.",
                                  wxOK | wxCANCEL | wxICON_EXCLAMATION, nullptr,
                                  L"Remove all shared folder links",
                                  L"RemoveAllComponentsStreamChangeset") != wxID_OK)
    {
        // SetValue sends no radio button event, so OnUseLatest does not run and the refresh has to
        // be requested by hand.
        if (m_pLatest)
            m_pLatest->SetValue(true);
        m_bRefreshPending = true;
        return;
    }
    m_bRefreshPending = true;
}

void CStreamWizardChangesetPage::OnIdle(wxIdleEvent& event)
{
    // Lets other idle handlers run too; this one is not meant to consume the event.
    event.Skip();
    // Idle events come often. The flag limits the work to one update per request, and the pointer
    // test covers the time before the controls exist.
    if (!m_bRefreshPending || !m_pSelected)
        return;
    m_bRefreshPending = false;
    // The radio buttons alone: the text fields keep what the user typed.
    const bool selected = m_pSelected->GetValue();
    m_pChangeset->Enable(selected);
    // Browsing also needs a registered picker; without one the user can still type the changeset.
    m_pSelect->Enable(selected && static_cast<bool>(GetStreamChangesetPicker()));
}

// Runs in three steps: settle the radio flags, look up the changeset if there is a parent, then
// settle the folder unless the caller fixed it. Any refusal returns false and leaves the user on
// this page.
bool CStreamWizardChangesetPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // Start from latest exactly when no changeset of the parent is named (the two radio flags
    // are read together, whatever order their transfer ran in).
    m_bStartFromLatest = !m_bUseSelected;
    // A changeset given by the caller overrides the controls, whose block is hidden in that case.
    if (!m_pStreamWizard->GetInitChangeID().IsEmpty())
    {
        m_bStartFromLatest = false;
        m_bUseSelected = true;
        m_strChangeID = m_pStreamWizard->GetInitChangeID();
    }
    if (m_pStreamWizard->HasParent())
    {
        if (m_bUseSelected && m_strChangeID.IsEmpty())
        {
            Warn(L"You must specify the changeset from which you want to start from.");
            return false;
        }
        enum class TOutcome
        {
            OFFLINE,
            FOUND,
            NOT_FOUND,
        };
        // Starts as OFFLINE, so a missing view, an exception or a missing list needs no code of
        // its own to be reported as a server failure.
        TOutcome outcome = TOutcome::OFFLINE;
        const unsigned int parentID = m_pStreamWizard->GetParentStream().m_nID;
        const bool useSelected = m_bUseSelected;
        const VCM::CString wanted = m_strChangeID;
        VRO::TChange found;
        WithView(m_pStreamWizard->GetReposProxy(), L"Reading the changesets...",
                 [&](VRO::CReposView& view)
                 {
                     VRO::CChangeEnum* changes =
                         view.EnumSubmittedChanges(parentID, 0, 0, false, VCM::CString());
                     VRO::TListHold<VRO::CChangeEnum> release(changes);
                     if (!changes)
                         return;
                     VRO::POSITION pos{};
                     // For the latest, the first entry is taken, so this relies on the list
                     // starting with the newest change. For a named changeset, a miss is tried
                     // once more after GetFirst. That call uses found as scratch space, so it may
                     // hold another change if the retry fails; the NOT_FOUND return below keeps it
                     // from being stored.
                     const bool ok = useSelected ? changes->GetByID(wanted, found) ||
                                                       (changes->GetFirst(found, pos) &&
                                                        changes->GetByID(wanted, found))
                                                 : changes->GetFirst(found, pos);
                     outcome = ok ? TOutcome::FOUND : TOutcome::NOT_FOUND;
                 });
        if (outcome == TOutcome::OFFLINE)
        {
            Warn(PSZ_NO_SERVER);
            return false;
        }
        if (outcome == TOutcome::NOT_FOUND)
        {
            Warn(useSelected ? Formatted(L"'%s' is not a valid changeset", wanted)
                             : VCM::CString(L"There is no latest changeset!"));
            return false;
        }
        // Stored only after a successful lookup, as the farewell text and the create request both
        // read it.
        m_tChange = found;
    }
    if (m_pStreamWizard->HasFolder())
        return true;
    if (!m_pFolders || !m_pFolders->ValidateAndWarnUser(false))
        return false;
    const VCM::CString location = m_pFolders->GetStreamPath();
    const unsigned int folderID = m_pFolders->GetStreamID();
    // The work does nothing but set the flag: this only tests that the server can be reached
    // before the location is accepted.
    bool reached = false;
    WithView(m_pStreamWizard->GetReposProxy(), L"Reading the streams...",
             [&](VRO::CReposView&) { reached = true; });
    if (!reached)
    {
        Warn(PSZ_NO_SERVER);
        return false;
    }
    m_nParentFolder = folderID;
    m_strLocation = location;
    // ID 0 is the root. A no keeps the user on the page, and since the question comes before
    // SetParentFolderID, the wizard's folder is then unchanged.
    if (folderID == 0 &&
        wxGetApp().DisplayMessage(L"Are you sure you want to create the stream at the root, rather "
                                  L"than organizing it within a folder?",
                                  wxYES_NO | wxICON_QUESTION, this, L"New Stream Location",
                                  L"MsgCreateStreamAtRoot") != wxID_YES)
        return false;
    m_pStreamWizard->SetParentFolderID(folderID);
    return true;
}

// ---- the shared-folder page ----

CStreamWizardComponentPage::CStreamWizardComponentPage(CStreamWizard* wizard)
    : CWizardPage(wizard, L"Shared Folder Options",
                  L"What do you want to do with the shared folders copied from the parent "
                  L"stream?"),
      m_pStreamWizard(wizard)
{
}

void CStreamWizardComponentPage::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"Removing the shared folder links will stop the shared files "
                                L"receiving updates and\nwill allow you to modify them without "
                                L"changing the linked streams."));
    sizer->AddSpacer(20);
    m_pRemove = new wxCheckBox(this, wxID_ANY, L"Remove Shared Folder Links");
    wxFont bold = m_pRemove->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_pRemove->SetFont(bold);
    // Sized for its bold label (the toolkit measures it in the new font only later), so that it
    // never gets less room than the label needs.
    m_pRemove->InvalidateBestSize();
    const wxSize best = m_pRemove->GetBestSize();
    // Adds the width of four wide letters as spare room: a best width of 180 and 48 for the
    // letters give a minimum of 228.
    m_pRemove->SetMinSize(wxSize(best.x + GetTextExtent(L"MMMM").x, best.y));
    m_pRemove->SetValidator(wxGenericValidator(&m_bRemove));
    sizer->Add(m_pRemove);
    // Laid out by the wizard once the page is shown at its size.
    SetSizer(sizer);
}

// Mirrors the name page's GetNext: a fixed folder without a parent is the case in which the
// changeset page is passed over.
CWizardPage* CStreamWizardComponentPage::GetPrev()
{
    if (m_pStreamWizard->HasFolder() && !m_pStreamWizard->HasParent())
        return m_pStreamWizard->GetNamePage();
    return m_pStreamWizard->GetChangesetPage();
}

void CStreamWizardComponentPage::GetHelp()
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->LaunchHelp(AdminHelp(6, 1));
}

// Relies on the changeset page's OnExit having settled the start flag. For an older changeset the
// links cannot be kept, so the box is ticked and locked.
bool CStreamWizardComponentPage::OnEnter(CWizard::TDirection)
{
    CStreamWizardChangesetPage* changeset = m_pStreamWizard->GetChangesetPage();
    if (!m_pRemove || !changeset)
        return true;
    if (changeset->StartFromLatestChangeset())
        m_pRemove->Enable();
    else
    {
        // The member is set along with the control, so that a validator transfer in either
        // direction finds the same value on both sides.
        m_bRemove = true;
        m_pRemove->Disable();
        m_pRemove->SetValue(true);
    }
    return true;
}

// Reads the check box directly, so the answer is current even if no validator transfer has run
// since the last click. Before the controls exist it gives the stored value, false at the start.
bool CStreamWizardComponentPage::RemoveComponent()
{
    if (m_pRemove)
        m_bRemove = m_pRemove->GetValue();
    return m_bRemove;
}

// ---- the farewell page ----

CStreamWizardFarewellPage::CStreamWizardFarewellPage(CStreamWizard* wizard)
    : CWizardFarewellPage(wizard,
                          wizard->IsStreamFolderMode() ? L"Completing the Stream Folder Wizard"
                                                       : L"Completing the Stream Wizard",
                          wizard->IsStreamFolderMode()
                              ? L"The details of the stream folder are shown below"
                              : L"The details of the stream are shown below"),
      m_pStreamWizard(wizard)
{
}

// Retraces the way forward: the shared-folder page if it was shown, else the name page if the
// changeset page was passed over. Stream folder mode always takes the second case, so the missing
// changeset page is not returned there.
CWizardPage* CStreamWizardFarewellPage::GetPrev()
{
    if (m_pStreamWizard->HasComponents())
        return m_pStreamWizard->GetComponentPage();
    if (m_pStreamWizard->HasFolder() && !m_pStreamWizard->HasParent())
        return m_pStreamWizard->GetNamePage();
    return m_pStreamWizard->GetChangesetPage();
}

} // namespace TARNIX::VWX
