#include "vwxprojects/VWXMyTasksOptions.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/services/VWXServices.h"

#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

using CCountPg = CMyTasksPspOptionsPropSheetCountPg;

constexpr int kSheetIcon = 123;
constexpr int kDefaultCount = 5;

// The controls' names of each section, in the order of the stored data.
const wchar_t* const kSectionNames[CCountPg::SECTIONS] = {
    L"WorkingTasks",    L"AssignedTasks",   L"GroupTasks",
    L"UpdateConflicts", L"PendingFeatures", L"PendingChanges",
};

VCM::CString HelpLocation()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_OPTIONS, 1, VCM::CString());
}

} // namespace

// ---- CMyTasksPspOptionsPropSheet ----

CMyTasksPspOptionsPropSheet::CMyTasksPspOptionsPropSheet(wxWindow* parent, bool mergeOnly)
    : CPropertySheetBase(parent, L"My Tasks Options", HelpLocation().c_str(), L"MyTasksPspOptions",
                         kSheetIcon, static_cast<CDlgConfig::TSize>(1)),
      m_bMergeOnly(mergeOnly)
{
    m_pCountPg = new CMyTasksPspOptionsPropSheetCountPg(this);
    AddPage(m_pCountPg, L"General", true);
}

CMyTasksPspOptionsPropSheet::~CMyTasksPspOptionsPropSheet() = default;

// ---- CMyTasksPspOptionsPropSheetCountPg ----

CMyTasksPspOptionsPropSheetCountPg::CMyTasksPspOptionsPropSheetCountPg(
    CMyTasksPspOptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, PSZ_RES_ID), m_pSheet(sheet)
{
    // Every radio button of the page, whatever its identifier.
    Bind(wxEVT_RADIOBUTTON, &CMyTasksPspOptionsPropSheetCountPg::OnRadioButton, this);
}

CMyTasksPspOptionsPropSheetCountPg::~CMyTasksPspOptionsPropSheetCountPg() = default;

bool CMyTasksPspOptionsPropSheetCountPg::Read(ESection section, int32_t& count)
{
    VRO::COptionsConfig options;
    switch (section)
    {
    case WORKING:
        return options.GetMyTasksWorkingTasks(count, false);
    case ASSIGNED:
        return options.GetMyTasksAssignedTasks(count, false);
    case GROUP:
        return options.GetMyTasksGroupTasks(count, false);
    case CONFLICTS:
        return options.GetMyTasksUpdateConflicts(count, false);
    case FEATURES:
        return options.GetMyTasksPendingFeatures(count, false);
    default:
        return options.GetMyTasksPendingChanges(count, false);
    }
}

void CMyTasksPspOptionsPropSheetCountPg::Write(ESection section, bool shown, int32_t count)
{
    VRO::COptionsConfig options;
    switch (section)
    {
    case WORKING:
        options.SetMyTasksWorkingTasks(shown, count);
        break;
    case ASSIGNED:
        options.SetMyTasksAssignedTasks(shown, count);
        break;
    case GROUP:
        options.SetMyTasksGroupTasks(shown, count);
        break;
    case CONFLICTS:
        options.SetMyTasksUpdateConflicts(shown, count);
        break;
    case FEATURES:
        options.SetMyTasksPendingFeatures(shown, count);
        break;
    default:
        options.SetMyTasksPendingChanges(shown, count);
        break;
    }
}

void CMyTasksPspOptionsPropSheetCountPg::OnCreateControls()
{
    for (int i = 0; i < SECTIONS; ++i)
    {
        int32_t count = kDefaultCount;
        m_aShow[i] = Read(static_cast<ESection>(i), count);
        m_aCount[i] = wxString::Format(L"%d", count);
    }
    for (int i = 0; i < SECTIONS; ++i)
    {
        const wxString name = kSectionNames[i];
        m_aShowBtn[i] = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(("rbShow" + name).c_str())));
        m_aHideBtn[i] = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(("rbNo" + name).c_str())));
        m_aCountCtrl[i] =
            dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(("txt" + name + "Count").c_str())));
        if (!m_aShowBtn[i] || !m_aHideBtn[i] || !m_aCountCtrl[i])
            return;
    }
    m_bBound = true;
    BindSection(CHANGES);
    BindSection(CONFLICTS);
    BindSection(FEATURES);
    if (m_pSheet->MergeOnly())
    {
        for (ESection section : {WORKING, ASSIGNED, GROUP})
        {
            m_aShowBtn[section]->Disable();
            m_aHideBtn[section]->Disable();
            m_aCountCtrl[section]->Disable();
        }
        return;
    }
    BindSection(WORKING);
    BindSection(ASSIGNED);
    BindSection(GROUP);
}

void CMyTasksPspOptionsPropSheetCountPg::BindSection(ESection section)
{
    m_aShowBtn[section]->SetValidator(wxGenericValidator(&m_aShow[section]));
    m_aCountCtrl[section]->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_aCount[section]));
    // A radio button set false does not select the other of its group: the hide button shows
    // a hidden section itself.
    if (!m_aShow[section])
        m_aHideBtn[section]->SetValue(true);
    m_aCountCtrl[section]->Enable(m_aShow[section]);
}

void CMyTasksPspOptionsPropSheetCountPg::OnRadioButton(wxCommandEvent& event)
{
    TransferDataFromWindow();
    if (!m_bBound)
        return;
    wxObject* clicked = event.GetEventObject();
    for (int i = 0; i < SECTIONS; ++i)
    {
        if (clicked != m_aShowBtn[i] && clicked != m_aHideBtn[i])
            continue;
        m_aCountCtrl[i]->Enable(clicked == m_aShowBtn[i]);
        return;
    }
}

void CMyTasksPspOptionsPropSheetCountPg::DoOk()
{
    TransferDataFromWindow();
    for (ESection section : {CHANGES, CONFLICTS, FEATURES})
        Write(section, m_aShow[section], wxAtoi(m_aCount[section]));
    if (m_pSheet->MergeOnly())
        return;
    for (ESection section : {WORKING, ASSIGNED, GROUP})
        Write(section, m_aShow[section], wxAtoi(m_aCount[section]));
}

bool CMyTasksPspOptionsPropSheetCountPg::GetHelpLocation(VCM::CString& location)
{
    location = HelpLocation();
    return true;
}

void InstallMyTasksOptions(CServices& services)
{
    services.Get<CMyTasksNodeMakers>().m_fOptionsSheet = [](wxWindow* parent, bool mergeOnly)
    {
        CMyTasksPspOptionsPropSheet sheet(parent, mergeOnly);
        return sheet.RunPropertySheet() == wxID_OK ? 1 : 0;
    };
}

} // namespace TARNIX::VWX
