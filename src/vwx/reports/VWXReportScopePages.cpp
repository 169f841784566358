// The pages of the report sheet that set what a report covers (streams, project items, issue
// view) and its dates.

#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportServerCalls.h"

#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/radiobut.h>
#include <wx/treectrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

using namespace ReportDefs;

namespace
{

// Stored in place of a project item's ID when the item is to be picked at generation. It names no
// real item, so test for it before looking anything up by ID.
constexpr unsigned int kAskForItem = 0xFFFFFFFFu;

// Gives null both when the page has no control of that name and when the control is of another
// kind. The two helpers below then skip the button quietly.
wxRadioButton* Radio(wxWindow* page, const char* name)
{
    return dynamic_cast<wxRadioButton*>(page->FindWindow(XRCID(name)));
}

// Ties a button to a flag in both directions: the validator copies the flag to the button when the
// dialog is initialised, and back in TransferDataFromWindow. The validator keeps the pointer, so
// the flag must live as long as transfers can run, which is why callers pass members of the page.
void BindRadio(wxWindow* page, const char* name, bool* flag, bool readOnly)
{
    if (wxRadioButton* button = Radio(page, name))
    {
        button->SetValidator(wxGenericValidator(flag));
        button->Enable(!readOnly);
    }
}

// For the button of a group that has no flag of its own. Its state follows from the other flags,
// so it is set once here and no validator reads it back.
void SetRadio(wxWindow* page, const char* name, bool value, bool readOnly)
{
    if (wxRadioButton* button = Radio(page, name))
    {
        button->SetValue(value);
        button->Enable(!readOnly);
    }
}

} // namespace

// ---- Streams ----

CReportPropSheetStreamPg::CReportPropSheetStreamPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportStreamPg"), m_pSheet(sheet)
{
    Bind(wxEVT_RADIOBUTTON, &CReportPropSheetStreamPg::OnIncludeStream, this);
}

CReportPropSheetStreamPg::~CReportPropSheetStreamPg()
{
    // The page owns the picker object. Deleting it in this body means it goes before the base
    // class destructor takes down the page's child windows.
    delete m_pTree;
}

void CReportPropSheetStreamPg::OnCreateControls()
{
    m_nStoredID = m_pSheet->GetOrigReport().Props.GetTargetStreamID();
    // A stored 0 ticks the button for all streams. A stored 12 gives false, and the tree is made
    // with 12 as its starting stream.
    m_bIncludeAll = m_nStoredID == 0;
    m_pTree = CStreamPickers::MakeStreamTree(this, m_pSheet->GetReposProxy(), 0x2005, m_nStoredID);
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
    {
        tree->SetMinSize(wxSize(200, 200));
        CWindow::AttachCtrl(L"lstStreams", tree);
    }
    const bool readOnly = m_pSheet->IsReadOnly();
    BindRadio(this, "btnIncludeAllStreams", &m_bIncludeAll, readOnly);
    SetRadio(this, "btnIncludeStream", !m_bIncludeAll, readOnly);
    if (!m_bIncludeAll && m_pTree && m_pTree->GetTreeWindow())
        m_pTree->GetTreeWindow()->SetFocus();
    UpdateEnabling();
}

void CReportPropSheetStreamPg::OnIncludeStream(wxCommandEvent&)
{
    // A click changes only the button; the flag follows in this transfer. Without it
    // UpdateEnabling would still work from the previous choice.
    TransferDataFromWindow();
    UpdateEnabling();
}

void CReportPropSheetStreamPg::UpdateEnabling()
{
    // The tree is usable only while a single stream is wanted, and a read-only sheet keeps it
    // disabled whatever the buttons say.
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
        tree->Enable(!m_pSheet->IsReadOnly() && !m_bIncludeAll);
}

unsigned int CReportPropSheetStreamPg::GetStreamID() const
{
    if (m_bIncludeAll)
        return 0;
    // With 12 stored, a tree that reports 0 gives 12, and one that reports 30 gives 30.
    const unsigned int chosen = m_pTree ? m_pTree->GetSelectedStreamID() : 0;
    // A stored stream the tree cannot show selected (gone from the list, or the list not in
    // yet) stays until another is chosen.
    return chosen != 0 ? chosen : m_nStoredID;
}

bool CReportPropSheetStreamPg::OnOk()
{
    if (m_bIncludeAll)
        return true;
    // The stored stream stays valid where the tree cannot show it selected.
    const unsigned int chosen = m_pTree ? m_pTree->GetSelectedStreamID() : 0;
    if (chosen == 0 && m_nStoredID != 0)
        return true;
    // Reached when the tree names a stream, or when nothing was stored to fall back on. A missing
    // tree refuses the OK here.
    return m_pTree && m_pTree->ValidateSelection();
}

// ---- Projects ----

CReportPropSheetProjectPg::CReportPropSheetProjectPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportProjectPg"), m_pSheet(sheet)
{
    Bind(wxEVT_RADIOBUTTON, &CReportPropSheetProjectPg::OnIncludeProject, this);
}

CReportPropSheetProjectPg::~CReportPropSheetProjectPg()
{
    delete m_pTree;
}

void CReportPropSheetProjectPg::OnCreateControls()
{
    m_nStoredID = m_pSheet->GetOrigReport().Props.GetStreamDataID();
    // The stored ID has three readings: 0 is all items, kAskForItem is a choice at generation, and
    // another value is one fixed item. At most one of the two flags is true, and the third button
    // stands for neither.
    m_bIncludeAll = m_nStoredID == 0;
    m_bAskAtGeneration = m_nStoredID == kAskForItem;
    VCM::CString title;
    m_pTree = CStreamPickers::MakeProjectTab(this, m_pSheet->GetReposFactory(), 0xF0, title);
    if (wxWindow* tree = m_pTree ? m_pTree->GetPickerWindow() : nullptr)
    {
        tree->SetMinSize(wxSize(200, 200));
        CWindow::AttachCtrl(L"lstProjects", tree);
        m_pTree->Initialise();
        // Only a fixed item is looked up, since the other two values name nothing the server could
        // return.
        if (!m_bIncludeAll && !m_bAskAtGeneration)
        {
            VRO::TStreamData item;
            bool fetched = false;
            // The work answers true even when no item came back, so the outcome is carried by
            // fetched and not by the return value. Offline, fetched stays false and no selection
            // is preset.
            WithReposView(m_pSheet->GetReposProxy(), L"Reading project item",
                          [&](VRO::CReposView& view)
                          {
                              VRO::CStreamDataEnumPtr list =
                                  view.GetStreamDataEnumForID(m_nStoredID, false);
                              unsigned int pos = 0;
                              fetched = list.IsOk() && list->GetFirst(item, pos);
                              return true;
                          });
            if (fetched)
                m_pTree->SetSelection(item, VCM::CFilePath());
        }
    }
    const bool readOnly = m_pSheet->IsReadOnly();
    BindRadio(this, "btnIncludeAllProjects", &m_bIncludeAll, readOnly);
    BindRadio(this, "btnIncludeProjectDynamic", &m_bAskAtGeneration, readOnly);
    SetRadio(this, "btnIncludeProject", !m_bIncludeAll && !m_bAskAtGeneration, readOnly);
    UpdateEnabling();
}

void CReportPropSheetProjectPg::OnIncludeProject(wxCommandEvent&)
{
    TransferDataFromWindow();
    UpdateEnabling();
}

void CReportPropSheetProjectPg::UpdateEnabling()
{
    if (wxWindow* tree = m_pTree ? m_pTree->GetPickerWindow() : nullptr)
        tree->Enable(!m_pSheet->IsReadOnly() && !m_bIncludeAll && !m_bAskAtGeneration);
}

unsigned int CReportPropSheetProjectPg::GetStreamDataID()
{
    // The getter reads the buttons itself, which is why it is not const. The flags are then
    // current whether or not a click was handled before.
    TransferDataFromWindow();
    if (m_bIncludeAll)
        return 0;
    if (m_bAskAtGeneration)
        return kAskForItem;
    VRO::TStreamData item;
    if (m_pTree && m_pTree->GetSelectedData(item, false))
        return item.ID;
    return 0;
}

// ---- Issue View ----

CReportPropSheetIssueViewPg::CReportPropSheetIssueViewPg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportIssueViewPg"), m_pSheet(sheet)
{
    Bind(wxEVT_RADIOBUTTON, &CReportPropSheetIssueViewPg::OnDynamicIssueView, this);
}

CReportPropSheetIssueViewPg::~CReportPropSheetIssueViewPg()
{
    delete m_pTree;
}

void CReportPropSheetIssueViewPg::OnCreateControls()
{
    m_nStoredID = m_pSheet->GetOrigReport().IssueViewID;
    // Here 0 means that the view is asked for at generation, whereas a 0 on the stream and project
    // pages means everything.
    m_bAskAtGeneration = m_nStoredID == 0;
    m_pTree = CIssuePickers::MakeViewTree(this, m_pSheet->GetReposFactory(), m_nStoredID);
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
        CWindow::AttachCtrl(L"lstIssueViews", tree);
    const bool readOnly = m_pSheet->IsReadOnly();
    BindRadio(this, "btnDynamicIssueView", &m_bAskAtGeneration, readOnly);
    SetRadio(this, "btnUseThisIssueView", !m_bAskAtGeneration, readOnly);
    if (!m_bAskAtGeneration && m_pTree && m_pTree->GetTreeWindow())
        m_pTree->GetTreeWindow()->SetFocus();
    UpdateEnabling();
}

void CReportPropSheetIssueViewPg::OnDynamicIssueView(wxCommandEvent&)
{
    TransferDataFromWindow();
    UpdateEnabling();
}

void CReportPropSheetIssueViewPg::UpdateEnabling()
{
    if (wxWindow* tree = m_pTree ? m_pTree->GetTreeWindow() : nullptr)
        tree->Enable(!m_pSheet->IsReadOnly() && !m_bAskAtGeneration);
}

unsigned int CReportPropSheetIssueViewPg::GetIssueViewID() const
{
    if (m_bAskAtGeneration)
        return 0;
    // As on the stream page, an ID of 0 from the tree falls back to the stored view: with 7 stored
    // and nothing selected the result is 7.
    const unsigned int chosen = m_pTree ? m_pTree->GetIssueViewID() : 0;
    return chosen != 0 ? chosen : m_nStoredID;
}

bool CReportPropSheetIssueViewPg::OnOk()
{
    if (m_bAskAtGeneration)
        return true;
    // The stored view stays valid where the tree cannot show it selected.
    if (m_nStoredID != 0 && (!m_pTree || m_pTree->GetIssueViewID() == 0))
        return true;
    // A folder groups views and is not one itself, so it cannot be the report's view.
    if (m_pTree && !m_pTree->IsFolder())
        return true;
    Warn(this, L"You must select a valid issue view");
    return false;
}

// ---- Dates ----

CReportPropSheetDatePg::CReportPropSheetDatePg(CReportPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ReportDatesPg"), m_pSheet(sheet)
{
    Bind(wxEVT_RADIOBUTTON, &CReportPropSheetDatePg::OnRadioButton, this);
}

CReportPropSheetDatePg::~CReportPropSheetDatePg() = default;

void CReportPropSheetDatePg::OnCreateControls()
{
    m_pStart = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateStartAt")));
    m_pEnd = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateEndAt")));
    m_pInterval = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbTimeInterval")));
    if (m_pInterval)
    {
        // The row number is the stored value: GetInterval casts the selection straight to
        // TReportInterval, and loading selects the row by that value. Reordering or inserting
        // labels would change what stored reports mean. Row 3, Month, is preset.
        for (const wchar_t* label : {L"Day", L"Week", L"Fortnight", L"Month", L"Year"})
            m_pInterval->Append(label);
        m_pInterval->SetSelection(3);
    }
    // Both pickers start at the current day, so that switching to a fixed date offers a value.
    // Stored dates replace it further down.
    const wxDateTime now = wxDateTime::Now();
    if (m_pStart)
        m_pStart->SetValue(now);
    if (m_pEnd)
        m_pEnd->SetValue(now);

    const VDB::CReportProperties& props = m_pSheet->GetOrigReport().Props;
    // Turns a stored type into the three flags of a group. Type 1 gives at, type 2 gives ask, and
    // another value leaves the member defaults, where the first button is set. For type 2 the
    // result is all false, at false, ask true.
    auto load = [](VDB::TReportDateType type, bool& all, bool& at, bool& ask)
    {
        if (type == 2 || type == 1)
        {
            all = false;
            at = type == 1;
            ask = type == 2;
        }
    };
    load(props.StartDateType(), m_bStartAll, m_bStartAt, m_bStartAsk);
    load(props.EndDateType(), m_bEndAll, m_bEndAt, m_bEndAsk);
    load(props.IntervalType(), m_bIntervalAuto, m_bIntervalAt, m_bIntervalAsk);
    const VCM::CTimestamp start = props.GetStartTime();
    const VCM::CTimestamp end = props.GetEndTime();
    if (m_pStart && !start.IsZero())
        m_pStart->SetValue(wxDateTime(static_cast<time_t>(start.GetUTC())));
    if (m_pEnd && !end.IsZero())
        m_pEnd->SetValue(wxDateTime(static_cast<time_t>(end.GetUTC())));
    // GetInterval hands out 100 when no fixed interval is set, so a stored value can lie beyond
    // the five rows. The bound keeps the preset row in that case.
    if (m_bIntervalAt && m_pInterval && props.GetInterval() < m_pInterval->GetCount())
        m_pInterval->SetSelection(static_cast<int>(props.GetInterval()));

    const bool readOnly = m_pSheet->IsReadOnly();
    // Each of the nine buttons has its own flag and so its own validator, and no button has to be
    // derived with SetRadio.
    const std::pair<const char*, bool*> buttons[] = {{"btnStartAll", &m_bStartAll},
                                                     {"btnStartAt", &m_bStartAt},
                                                     {"btnStartDynamic", &m_bStartAsk},
                                                     {"btnEndAll", &m_bEndAll},
                                                     {"btnEndAt", &m_bEndAt},
                                                     {"btnEndDynamic", &m_bEndAsk},
                                                     {"btnIntervalAutomatic", &m_bIntervalAuto},
                                                     {"btnIntervalAt", &m_bIntervalAt},
                                                     {"btnIntervalDynamic", &m_bIntervalAsk}};
    for (const auto& [name, flag] : buttons)
        BindRadio(this, name, flag, readOnly);
    UpdateEnabling();
}

void CReportPropSheetDatePg::OnRadioButton(wxCommandEvent&)
{
    // One handler serves all three groups, because the transfer refreshes the nine flags together.
    TransferDataFromWindow();
    UpdateEnabling();
}

void CReportPropSheetDatePg::UpdateEnabling()
{
    const bool readOnly = m_pSheet->IsReadOnly();
    if (m_pStart)
        m_pStart->Enable(!readOnly && m_bStartAt);
    if (m_pEnd)
        m_pEnd->Enable(!readOnly && m_bEndAt);
    if (m_pInterval)
        m_pInterval->Enable(!readOnly && m_bIntervalAt);
}

namespace
{
// The reverse of the load step in OnCreateControls: at gives 1, ask gives 2, neither gives 0.
VDB::TReportDateType TypeOf(bool at, bool ask)
{
    return static_cast<VDB::TReportDateType>(at ? 1 : ask ? 2 : 0);
}

// The picker's day at midnight UTC of its local calendar date.
VCM::CTimestamp DayOf(const wxDatePickerCtrl* picker)
{
    const wxDateTime value = picker->GetValue();
    if (!value.IsValid())
        return VCM::CTimestamp();
    return VCM::CTimestamp(value);
}
} // namespace

VDB::TReportDateType CReportPropSheetDatePg::GetStartDateType() const
{
    return TypeOf(m_bStartAt, m_bStartAsk);
}

VDB::TReportDateType CReportPropSheetDatePg::GetEndDateType() const
{
    return TypeOf(m_bEndAt, m_bEndAsk);
}

VDB::TReportDateType CReportPropSheetDatePg::GetIntervalType() const
{
    return TypeOf(m_bIntervalAt, m_bIntervalAsk);
}

VCM::CTimestamp CReportPropSheetDatePg::GetStartDateAt() const
{
    // The picker's day counts only while the fixed date is chosen. After a switch to another
    // button the result is an empty timestamp, though the picker still shows a day.
    return m_bStartAt && m_pStart ? DayOf(m_pStart) : VCM::CTimestamp();
}

VCM::CTimestamp CReportPropSheetDatePg::GetEndDateAt() const
{
    return m_bEndAt && m_pEnd ? DayOf(m_pEnd) : VCM::CTimestamp();
}

VDB::TReportInterval CReportPropSheetDatePg::GetInterval() const
{
    // The value 100 is outside the five rows and marks that no fixed interval applies.
    if (m_bIntervalAt && m_pInterval && m_pInterval->GetSelection() != wxNOT_FOUND)
        return static_cast<VDB::TReportInterval>(m_pInterval->GetSelection());
    return static_cast<VDB::TReportInterval>(100);
}

bool CReportPropSheetDatePg::OnOk()
{
    // The checks for a missing or invalid picker come before the comparison. Once both have passed
    // with both flags set, the two pickers exist, so the comparison uses them without a test.
    if (m_bStartAt && (!m_pStart || !m_pStart->GetValue().IsValid()))
    {
        Warn(this, L"You must select a valid start date");
        return false;
    }
    if (m_bEndAt && (!m_pEnd || !m_pEnd->GetValue().IsValid()))
    {
        Warn(this, L"You must select a valid end date");
        return false;
    }
    // Compared only when both ends are fixed, and the end must be strictly later: two equal values
    // are refused.
    if (m_bStartAt && m_bEndAt && !m_pEnd->GetValue().IsLaterThan(m_pStart->GetValue()))
    {
        Warn(this, L"The end date must be after the start date");
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
