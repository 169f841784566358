/*
 * Lets the user pick a stream, folder or project item and either its latest state or a given
 * changeset. The sheet owns the flow and its one page does the work: the page hosts the picker
 * panel, keeps the radio buttons and changeset controls in step and, on OK, checks the choice
 * against the server. Only a choice that resolves to a path closes the sheet with OK; the caller
 * then reads the ids through GetSelectedStreamInfo. The changeset text lives in the caller's
 * string, which the page reaches by pointer.
 */
#include "VWCStreamSelector.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXChangesetPicker.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWC
{

namespace
{

constexpr unsigned int kProjectsRight = 0x100000;
constexpr unsigned int kStreamsAndFolders = 0x0C;
// Shares no bit with kStreamsAndFolders, so both together make 0x16C.
constexpr unsigned int kProjectItems = 0x160;
constexpr int kProjectsIcon = 117;
constexpr int kStreamsIcon = 31;

// A null factory gives a null proxy, which callers have to allow for.
VRO::CReposViewProxy* ReposOf(VWX::CReposNodeFactory* factory)
{
    return factory ? factory->GetRepos() : nullptr;
}

} // namespace

// The three references must stay valid as long as the sheet, because the page stores their
// addresses. The paths give the starting selection and changeset is also written to while the user
// edits.
CStreamSelector::CStreamSelector(wxWindow* parent, VWX::CReposNodeFactory* factory,
                                 VCM::CFilePath& streamPath, VCM::CFilePath& folderPath,
                                 VCM::CString& changeset, bool showProjects)
    : CPropertySheetBase(parent, L"Stream Selector",
                         CHelpDefsHelper::GetHelpFilePath(
                             static_cast<CHelpDefsHelper::TAdminGuideChapter>(4), 6, VCM::CString())
                             .wc_str(),
                         L"StreamSelectorPropSheet", showProjects ? kProjectsIcon : kStreamsIcon,
                         VWX::CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_bShowProjects(showProjects)
{
    if (showProjects)
        SetTitle(L"Select a Project Item");
    m_pMainPg = new CStreamSelectorMainPg(this, streamPath, folderPath, changeset);
    AddPage(m_pMainPg, L"General", true);
}

// Runs the lookup before the base closes the sheet. If it finds nothing, fails or is cancelled,
// OnOk returns false without reaching the base.
bool CStreamSelector::OnOk()
{
    if (!m_pMainPg->GetSelectionString(m_strSelection))
        return false;
    return CPropertySheetBase::OnOk();
}

bool CStreamSelector::GetSelectedStreamInfo(unsigned int& streamID, unsigned int& folderID,
                                            VCM::CFilePath& folderPath, bool& useLatest,
                                            VCM::CString& changeset)
{
    return m_pMainPg &&
           m_pMainPg->GetSelectedStreamInfo(streamID, folderID, folderPath, useLatest, changeset);
}

wxBEGIN_EVENT_TABLE(CStreamSelectorMainPg, VWX::CPropertySheetPageBase)
    EVT_RADIOBUTTON(XRCID("btnLatestChange"), CStreamSelectorMainPg::OnLatestChange)
        EVT_RADIOBUTTON(XRCID("btnSelectedChange"), CStreamSelectorMainPg::OnSelectChange)
            EVT_BUTTON(XRCID("btnChangeset"), CStreamSelectorMainPg::OnSelectChangeButton)
                wxEND_EVENT_TABLE()

                    CStreamSelectorMainPg::CStreamSelectorMainPg(CStreamSelector* sheet,
                                                                 VCM::CFilePath& streamPath,
                                                                 VCM::CFilePath& folderPath,
                                                                 VCM::CString& changeset)
    : CPropertySheetPageBase(sheet, L"StreamSelectorMainPg"), m_pSheet(sheet),
      m_pStreamPath(&streamPath), m_pFolderPath(&folderPath), m_pChangeset(&changeset)
{
}

void CStreamSelectorMainPg::OnCreateControls()
{
    InitialiseResources();
}

void CStreamSelectorMainPg::InitialiseResources()
{
    VWX::CReposNodeFactory* factory = m_pSheet->GetReposNodeFactory();
    VRO::CReposViewProxy* repos = ReposOf(factory);
    unsigned int flags = kStreamsAndFolders;
    // Project items are offered only if the caller asked for them, a repository is there and its
    // access mask has the projects bit.
    if (m_pSheet->ShowProjects() && repos && (repos->GetReposAccess() & kProjectsRight) != 0)
        flags |= kProjectItems;
    m_pPanel = VWX::CStreamPickers::MakePanel(this, VWX::CPerspectivePtr(), factory, flags);
    if (m_pPanel)
    {
        if (wxWindow* window = m_pPanel->GetPickerWindow())
        {
            window->SetMinSize(wxSize(200, 200));
            m_pPanel->Initialise();
            m_pPanel->SetSelection(*m_pStreamPath, *m_pFolderPath);
            VWX::CWindow::AttachCtrl(L"wndStreams", window);
        }
    }
    auto* latest = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnLatestChange")));
    auto* selected = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnSelectedChange")));
    auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtChangeset")));
    wxWindow* button = FindWindow(XRCID("btnChangeset"));
    // Without all four controls neither the validator nor the starting radio state is set.
    if (!latest || !selected || !text || !button)
        return;
    // The validator is bound to the caller's string, so each transfer from the window overwrites
    // it with the typed text.
    text->SetValidator(wxTextValidator(wxFILTER_ASCII, m_pChangeset));
    // An empty changeset means the latest state, so it decides which radio button starts selected.
    RadioSwitch(m_pChangeset->empty());
}

// Sets both radio buttons and the two changeset controls together. SetValue on a radio button
// sends no event, so the handlers that call this are not entered again. The changeset text is kept
// when switching to latest and is there again on switching back.
void CStreamSelectorMainPg::RadioSwitch(bool latest)
{
    auto* latestButton = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnLatestChange")));
    auto* selected = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnSelectedChange")));
    wxWindow* text = FindWindow(XRCID("edtChangeset"));
    wxWindow* button = FindWindow(XRCID("btnChangeset"));
    if (text)
        text->Enable(!latest);
    // Without a changeset dialog there is nothing to pick from: the text is typed.
    if (button)
        button->Enable(!latest && static_cast<bool>(VWX::GetStreamChangesetPicker()));
    if (latestButton)
        latestButton->SetValue(latest);
    if (selected)
        selected->SetValue(!latest);
}

// If the radio button is missing the answer is latest.
bool CStreamSelectorMainPg::UseLatestChangeset() const
{
    auto* latest = dynamic_cast<wxRadioButton*>(FindWindow(XRCID("btnLatestChange")));
    return !latest || latest->GetValue();
}

void CStreamSelectorMainPg::OnLatestChange(wxCommandEvent&)
{
    RadioSwitch(true);
}

void CStreamSelectorMainPg::OnSelectChange(wxCommandEvent&)
{
    RadioSwitch(false);
}

void CStreamSelectorMainPg::OnSelectChangeButton(wxCommandEvent&)
{
    // Brings the typed text into the string first; otherwise the dialog would start from an old
    // value and the transfer at the end would wipe what was typed.
    TransferDataFromWindow();
    unsigned int streamID = 0, itemID = 0, folderID = 0;
    VCM::CFilePath path;
    const auto& dialog = VWX::GetStreamChangesetPicker();
    if (m_pPanel && dialog && m_pPanel->GetSelectedStream(streamID, itemID, folderID, path))
    {
        // The dialog works on a copy, so the string changes only when the dialog reports success.
        VCM::CString changeset = *m_pChangeset;
        if (dialog(this, ReposOf(m_pSheet->GetReposNodeFactory()), streamID, changeset))
            *m_pChangeset = changeset;
    }
    TransferDataToWindow();
}

// Builds the text of the selection, asking the server. Returns 1 when it resolved, 0 when nothing
// usable is selected or the repository view or path is not to be had, and -1 when the changeset
// was not found. The text may already hold the path when the result is 0 or -1, so callers must go
// by the result.
int CStreamSelectorMainPg::LookUpSelection(VCM::CString& text)
{
    unsigned int streamID = 0, itemID = 0, folderID = 0;
    VCM::CFilePath path;
    if (!m_pPanel || !m_pPanel->GetSelectedStream(streamID, itemID, folderID, path))
        return 0;
    VRO::CReposViewProxy* repos = ReposOf(m_pSheet->GetReposNodeFactory());
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    if (!view.IsOk())
        return 0;
    // An item id takes precedence; the stream id is looked at only when there is no item.
    if (itemID != 0)
    {
        VRO::CStreamDataEnumPtr items = view->GetStreamDataEnumForID(itemID, false);
        VRO::TStreamData item;
        if (items.IsOk() && items->GetByID(itemID, item) && item.IsOk())
        {
            unsigned int owner = 0;
            text = view->GetStreamDataStreamPath(item, owner);
        }
    }
    else if (streamID != 0)
    {
        if (VRO::CStreamEnum* streams = view->GetStreamEnum())
        {
            // The stream list is loaded before the path is looked up in it.
            streams->GetDataFromServer();
            text = streams->GetPathFromID(streamID, false);
            // Stream path X and folder path Y give X`Y. The copy of text is needed because Format
            // writes to the same string it reads from.
            if (folderID != 0)
                text.Format(L"%s%c%s", VCM::CString(text), L'`', path.GeneratePath(L'/', false));
        }
    }
    // Taken before the changeset is appended: with an empty path the text would become ^42 and no
    // longer look empty.
    const bool nonEmpty = !text.empty();
    if (UseLatestChangeset())
        return nonEmpty ? 1 : 0;
    // A chosen but empty changeset is refused without a message, as only -1 leads to one.
    if (m_pChangeset->empty())
        return 0;
    VRO::CChangeEnum* changes = view->EnumSubmittedChanges(streamID, 3, 0, false, VCM::CString());
    // Tied to this scope, so the holder covers both ways out below.
    VRO::TListHold<VRO::CChangeEnum> release(changes);
    VRO::TChange change;
    VRO::POSITION pos = {};
    // GetFirst waits for the whole list.
    if (changes && changes->GetFirst(change, pos) && changes->GetByID(*m_pChangeset, change))
    {
        // Path X with changeset 42 gives X^42.
        text.Format(L"%s%c%s", VCM::CString(text), L'^', *m_pChangeset);
        return nonEmpty ? 1 : 0;
    }
    return -1;
}

bool CStreamSelectorMainPg::GetSelectionString(VCM::CString& text)
{
    VRO::CReposViewProxy* repos = ReposOf(m_pSheet->GetReposNodeFactory());
    // Written by the lambda through a reference, so it is read only after the lookup has returned
    // true.
    int found = 0;
    // The lookups are the one wait: the sheet paints, and its Cancel meanwhile ends them (and
    // then the sheet).
    if (!VWX::RunCancellableLookup(repos ? repos->GetConnection() : nullptr,
                                   L"Finding the stream...",
                                   [&] { found = LookUpSelection(text); }))
        return false;
    // Only a missing changeset is reported; a result of 0 refuses the selection silently.
    if (found < 0)
        wxGetApp().DisplayMessage(CStreamSelector::NO_CHANGESET, VWX::MSGBOX_WARNING_CENTRED,
                                  nullptr, VCM::CString(), VCM::CString());
    return found > 0;
}

// Reads the panel and the controls without the server check of LookUpSelection. On false,
// useLatest and changeset are left untouched.
bool CStreamSelectorMainPg::GetSelectedStreamInfo(unsigned int& streamID, unsigned int& folderID,
                                                  VCM::CFilePath& folderPath, bool& useLatest,
                                                  VCM::CString& changeset)
{
    if (!m_pPanel)
        return false;
    unsigned int itemID = 0;
    if (!m_pPanel->GetSelectedStream(streamID, itemID, folderID, folderPath))
        return false;
    useLatest = UseLatestChangeset();
    // Handed over even when useLatest is true, as the text survives the switch; callers must look
    // at useLatest first.
    changeset = *m_pChangeset;
    return true;
}

} // namespace TARNIX::VWC
