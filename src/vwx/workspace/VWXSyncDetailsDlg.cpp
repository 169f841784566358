/*
 * Builds the dialog in code, keeps only the chosen option's fields enabled and checks the choice
 * when OK is pressed. Each radio button's handler passes its own pair of flags to EnableFor, so
 * the enabled state follows the selection. The OK handler calls OnOk, which copies the controls
 * into members, and closes the dialog only when that returns true; every refusal with a message
 * goes through Refuse. A caller runs RunDialog first and reads the getters after it returned true,
 * as they report what OnOk stored.
 */
#include "vwxworkspace/VWXSyncDetailsDlg.h"

#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXChangesetPicker.h"

#include <wx/button.h>
#include <wx/datectrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cwctype>

namespace TARNIX::VWX
{

namespace
{
constexpr int ID_LATEST = 20393;
constexpr int ID_CHANGESET = 20394;
constexpr int ID_DATETIME = 20395;
constexpr int ID_PICK = 20396;
constexpr int IMAGE_SYNCHRONISE = 142;

// Two decimal digits at the position of the text.
bool TwoDigits(const wxString& text, size_t at, int& value)
{
    // Reads two characters, so the caller must have checked the length first. OnOk does so by
    // testing for eight characters ahead of these calls in the same || chain.
    if (!std::iswdigit(text[at]) || !std::iswdigit(text[at + 1]))
        return false;
    // "47" gives 4 * 10 + 7 = 47, so a result lies between 0 and 99 and the caller still has to
    // check the upper limit.
    value = (text[at] - L'0') * 10 + (text[at + 1] - L'0');
    return true;
}
} // namespace

CSyncDetailsDlg::CSyncDetailsDlg(wxWindow* parent, VRO::CReposViewProxy* repos,
                                 VCM::TObjectRef<VRW::CWorkspace> workspace)
    : CDialog(parent, wxID_ANY, L"Synchronise Details", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE, L"dialogBox"),
      m_pRepos(repos), m_pWorkspace(std::move(workspace)), m_strTime(L"00:00:00")
{
    // The icon is optional: with no application object, no frame or an empty bundle the dialog
    // keeps its default one.
    if (wxTheApp)
        if (CFrameBase* frame = wxGetApp().GetFrame())
        {
            const wxIconBundle icons = frame->GetIconFromID(IMAGE_SYNCHRONISE);
            if (!icons.IsEmpty())
                SetIcons(icons);
        }
    auto* content = new wxBoxSizer(wxVERTICAL);
    content->Add(new wxStaticText(this, wxID_ANY,
                                  L"Please select how the workspace files should be "
                                  L"synchronised with the server."),
                 0, wxTOP, 10);
    // wxRB_GROUP starts the group, and the two radio buttons created later without it join in.
    // Another radio button given this style in between would split the group and allow two choices
    // at once.
    m_pLatest = new wxRadioButton(this, ID_LATEST, L"To the &Latest revisions", wxDefaultPosition,
                                  wxDefaultSize, wxRB_GROUP);
    MakeBold(m_pLatest);
    content->Add(m_pLatest, 0, wxTOP, 20);
    content->Add(new wxStaticText(this, wxID_ANY,
                                  VCM::CString().Format(
                                      L"This will overwrite any edits you have made to files "
                                      L"which are not checked out. If this is undesirable%splease "
                                      L"run 'Check Consistency' first.",
                                      L"\n")),
                 0, wxLEFT, 30);
    m_pChangeset = new wxRadioButton(this, ID_CHANGESET,
                                     L"To the revisions current when a Changeset was &submitted");
    MakeBold(m_pChangeset);
    content->Add(m_pChangeset, 0, wxTOP, 20);
    auto* changesetRow = new wxBoxSizer(wxHORIZONTAL);
    changesetRow->Add(new wxStaticText(this, wxID_ANY, L"Changeset"), 0,
                      wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, 6);
    // The fields are as wide as the toolkit needs for their text, at least 80 pixels.
    m_pChangesetText = new wxTextCtrl(this, wxID_ANY);
    m_pChangesetText->SetMinSize(wxSize(std::max(80, m_pChangesetText->GetBestSize().x), -1));
    changesetRow->Add(m_pChangesetText, 0, wxRIGHT | wxTOP, 6);
    m_pChangesetButton =
        new wxButton(this, ID_PICK, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    changesetRow->Add(m_pChangesetButton, 0, wxTOP, 6);
    content->Add(changesetRow, 0, wxLEFT, 30);
    m_pDateTime =
        new wxRadioButton(this, ID_DATETIME, L"To the revisions current at a specific &Date/Time");
    MakeBold(m_pDateTime);
    content->Add(m_pDateTime, 0, wxTOP, 20);
    auto* dateRow = new wxBoxSizer(wxHORIZONTAL);
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    dateRow->Add(new wxStaticText(this, wxID_ANY, L"Date && Time"), 0,
                 wxRIGHT | wxTOP | wxALIGN_CENTER_VERTICAL, 6);
    // Given no date and no wxDP_ALLOWNONE style, the picker starts at today's date.
    m_pDatePicker =
        new wxDatePickerCtrl(this, wxID_ANY, wxDefaultDateTime, wxDefaultPosition, wxDefaultSize,
                             wxDP_DEFAULT, wxDefaultValidator, L"datectrl");
    dateRow->Add(m_pDatePicker, 0, wxRIGHT | wxTOP, 6);
    // Starts with the "00:00:00" set in the initialiser list, which already passes the check in
    // OnOk: midnight unless the user edits it.
    m_pTimeText =
        new wxTextCtrl(this, wxID_ANY, m_strTime, wxDefaultPosition, wxDefaultSize, wxTE_CENTRE);
    m_pTimeText->SetMinSize(wxSize(std::max(80, m_pTimeText->GetBestSize().x), -1));
    dateRow->Add(m_pTimeText, 0, wxTOP, 6);
    content->Add(dateRow, 0, wxLEFT, 30);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, L"&OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"&Cancel"), 0);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(content, 0, wxALL, 6);
    main->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 20);
    // Comes after the minimum sizes set above, because the fit computes the window's size from
    // them.
    SetSizerAndFit(main);
    CentreOnParent();

    // Button events travel up to the dialog, so they are bound here by id. The event is not
    // skipped, which keeps the default OK handling from closing the dialog after OnOk has refused.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            if (OnOk())
                EndModal(wxID_OK);
        },
        wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&)
        {
            // The picker gets the typed text as its starting value and may change it. The field is
            // rewritten only when the picker returns true, so a dismissed picker leaves the text
            // alone.
            VCM::CString changeset = m_pChangesetText->GetValue();
            if (GetChangesetPicker() &&
                GetChangesetPicker()(this, m_pRepos, m_pWorkspace, changeset))
                m_pChangesetText->SetValue(changeset);
        },
        ID_PICK);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableFor(false, false); }, ID_LATEST);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableFor(true, false); }, ID_CHANGESET);
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { EnableFor(false, true); }, ID_DATETIME);
    // SetValue sends no radio button event, so the matching enabled state is set by hand.
    // EnableFor touches all four fields and can run only once they exist.
    m_pLatest->SetValue(true);
    EnableFor(false, false);
}

bool CSyncDetailsDlg::RunDialog()
{
    return ShowModal() == wxID_OK;
}

void CSyncDetailsDlg::MakeBold(wxRadioButton* radio)
{
    // The toolkit measures the label in the plain font it was made with until it is shown:
    // the room is widened by what the bold label takes more.
    const wxSize plain = radio->GetBestSize();
    // Both widths have to be taken around the font change. If the label takes 100 pixels plain and
    // 112 bold, and the button's best width was 120, the new minimum is 120 + 12 = 132.
    // GetLabelText leaves out the shortcut's ampersand, which takes no room.
    const int plainText = radio->GetTextExtent(radio->GetLabelText()).x;
    wxFont font = radio->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    radio->SetFont(font);
    const int boldText = radio->GetTextExtent(radio->GetLabelText()).x;
    // A bold label that measures narrower never shrinks the button below its plain size.
    radio->SetMinSize(wxSize(plain.x + std::max(0, boldText - plainText), plain.y));
}

void CSyncDetailsDlg::EnableFor(bool changeset, bool dateTime)
{
    // Fields are disabled, not cleared, so typed text is still there when the user returns to a
    // choice. Both flags are false for the latest revisions.
    m_pChangesetText->Enable(changeset);
    m_pChangesetButton->Enable(changeset && static_cast<bool>(GetChangesetPicker()));
    m_pDatePicker->Enable(dateTime);
    m_pTimeText->Enable(dateTime);
}

void CSyncDetailsDlg::Refuse(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, this, VCM::CString(),
                              VCM::CString());
}

bool CSyncDetailsDlg::OnOk()
{
    // The radio states and the time text are copied before anything is checked, so they change on
    // a refused OK too. They count as the user's answer only once this method has returned true.
    m_bLatest = m_pLatest->GetValue();
    m_bChangeset = m_pChangeset->GetValue();
    m_bDateTime = m_pDateTime->GetValue();
    m_strTime = m_pTimeText->GetValue();
    if (m_bLatest)
        return true;
    if (m_bChangeset)
    {
        // A null workspace is treated like an unknown changeset: the user gets the message and the
        // dialog stays open. The ID is stored only after the lookup succeeded, so a refusal leaves
        // the earlier value in place.
        const VCM::CString text = m_pChangesetText->GetValue();
        VRW::CWorkspace* workspace = m_pWorkspace.GetObject();
        if (workspace && workspace->GetChangeByID(text).IsOk())
        {
            m_strChangeID = text;
            return true;
        }
        Refuse(VCM::CString().Format(L"Couldn't find the submitted changeset '%s'", text.wc_str()));
        return false;
    }
    // Reached with no radio button set: the dialog stays open, without a message.
    if (!m_bDateTime)
        return false;
    wxDateTime when = m_pDatePicker->GetValue();
    m_tTimestamp = when;
    const wxString& time = m_strTime;
    // The fields start at 0, 3 and 6, with colons at 2 and 5: "07:30:05" gives 7, 30 and 5, while
    // "7:30:05" has seven characters and is refused. The length is tested first, so the positions
    // read after it exist.
    int hour = 0, minute = 0, second = 0;
    // Each field is two digits: a letter is no time of day.
    if (time.length() != 8 || time[2] != L':' || time[5] != L':' || !TwoDigits(time, 0, hour) ||
        !TwoDigits(time, 3, minute) || !TwoDigits(time, 6, second))
    {
        Refuse(VCM::CString().Format(L"'%s' is not a valid time format. The time must be in the "
                                     L"format 00:00:00",
                                     m_strTime.wc_str()));
        return false;
    }
    // Two digits can't be negative, so only the upper limit needs a test: "23:59:59" passes and
    // "24:00:00" is refused.
    if (hour > 23)
    {
        Refuse(VCM::CString().Format(L"'%s' is not a valid time format. The hour must be between "
                                     L"0 and 23",
                                     m_strTime.wc_str()));
        return false;
    }
    if (minute > 59)
    {
        Refuse(VCM::CString().Format(L"'%s' is not a valid time format. The minutes must be "
                                     L"between 0 and 59",
                                     m_strTime.wc_str()));
        return false;
    }
    // A leap second, written as 60, is refused as well.
    if (second > 59)
    {
        Refuse(VCM::CString().Format(L"'%s' is not a valid time format. The seconds must be "
                                     L"between 0 and 59",
                                     m_strTime.wc_str()));
        return false;
    }
    // The setters need a valid date to work on, hence the test before them. The one after them
    // catches both a picker without a valid date and a combination that came out invalid.
    if (when.IsValid())
    {
        when.SetHour(static_cast<wxDateTime::wxDateTime_t>(hour));
        when.SetMinute(static_cast<wxDateTime::wxDateTime_t>(minute));
        when.SetSecond(static_cast<wxDateTime::wxDateTime_t>(second));
    }
    if (!when.IsValid())
    {
        Refuse(L"Failed to set date/time for syncronize");
        return false;
    }
    // Replaces the picker's plain value stored above with the one that carries the time.
    m_tTimestamp = when;
    return true;
}

} // namespace TARNIX::VWX
