#include "vwxprojects/VWXProjectSelectSheet.h"

#include "vcm/VCMFilePath.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/treectrl.h>

namespace TARNIX::VWX
{

namespace
{

struct TModeInfo
{
    const wchar_t* m_pszTitle; // null: the sheet's own
    int m_nIcon;               // -1: the sheet's own
    unsigned int m_nFlags;
};

const TModeInfo kModes[] = {
    {L"Select Back-Log, Version or Feature", -1, 0x10F0},
    {L"Select Project Folder", 19, 0x10001},
    {L"Select Version Folder", 19, 0x10010},
    {nullptr, -1, 0x70},
    {L"Select Version", 136, 0x160},
    {L"Select Stream", 31, 0x4},
    {L"Select Stream Folder", 19, 0x3},
};

} // namespace

// ---- the page ----

CProjectSelectStreamPropSheetGenPg::CProjectSelectStreamPropSheetGenPg(
    CProjectSelectStreamPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ProjectSelectStreamPropSheetGenPg"), m_pSheet(sheet)
{
    m_pPanel =
        CStreamPickers::MakePanel(this, CPerspectivePtr(), sheet->GetReposFactory(),
                                  CProjectSelectStreamPropSheet::DisplayFlags(sheet->GetMode()));
    if (wxWindow* window = m_pPanel ? m_pPanel->GetPickerWindow() : nullptr)
    {
        window->SetMinSize(wxSize(200, 200));
        CWindow::AttachCtrl(L"fcSelectWnd", window);
        window->SetFocus();
    }
}

void CProjectSelectStreamPropSheetGenPg::OnInitialPageSelection()
{
    if (!m_pPanel)
        return;
    m_pPanel->Initialise();
    const VRO::TStreamData& item = m_pSheet->GetItem();
    switch (m_pSheet->GetMode())
    {
    case CProjectSelectStreamPropSheet::MODE_STREAM:
    case CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER:
        m_pPanel->SetSelection(item.StreamID, VCM::CFilePath());
        break;
    case CProjectSelectStreamPropSheet::MODE_VERSION:
        m_pPanel->SetSelection(item.CreateFromID != 0 ? item.CreateFromID : item.ParentID,
                               VCM::CFilePath());
        break;
    default:
        break;
    }
}

bool CProjectSelectStreamPropSheetGenPg::OnOk()
{
    TransferDataFromWindow();
    if (!m_pPanel)
        return false;
    switch (m_pSheet->GetMode())
    {
    case CProjectSelectStreamPropSheet::MODE_STREAM:
    case CProjectSelectStreamPropSheet::MODE_STREAM_FOLDER:
        return true;
    case CProjectSelectStreamPropSheet::MODE_VERSION:
    {
        VRO::TStreamData scratch;
        return m_pPanel->GetSelectedData(scratch, true);
    }
    default:
        return m_pSheet->GetItem().ID == 0 || m_pPanel->IsValidParent(m_pSheet->GetItem(), true);
    }
}

bool CProjectSelectStreamPropSheetGenPg::GetSelectedData(VRO::TStreamData& item)
{
    return m_pPanel && m_pPanel->GetSelectedData(item, true);
}

bool CProjectSelectStreamPropSheetGenPg::GetSelectedStream(unsigned int& streamID)
{
    streamID = m_pPanel ? m_pPanel->GetSelectedStreamID() : 0;
    return streamID != 0;
}

// ---- the sheet ----

wxBEGIN_EVENT_TABLE(CProjectSelectStreamPropSheet, CPropertySheetBase)
    EVT_TREE_ITEM_ACTIVATED(wxID_ANY, CProjectSelectStreamPropSheet::OnTreeItemActivated)
        wxEND_EVENT_TABLE()

            unsigned int CProjectSelectStreamPropSheet::DisplayFlags(TMode mode)
{
    return mode >= 0 && mode <= MODE_STREAM_FOLDER ? kModes[mode].m_nFlags : 0;
}

CProjectSelectStreamPropSheet::CProjectSelectStreamPropSheet(wxWindow* parent,
                                                             const VRO::TStreamData& item,
                                                             CReposNodeFactory* factory,
                                                             const TMode& mode)
    : CPropertySheetBase(
          parent, L"Select Project Item",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_STREAMS, 10, L"")
              .wc_str(),
          L"ProjectSelectStreamPropSheet", 0, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_tItem(item), m_eMode(mode)
{
    if (mode >= 0 && mode <= MODE_STREAM_FOLDER)
    {
        if (kModes[mode].m_pszTitle)
            SetTitle(kModes[mode].m_pszTitle);
        if (kModes[mode].m_nIcon >= 0)
            SetIcon(kModes[mode].m_nIcon);
    }
}

CProjectSelectStreamPropSheet::~CProjectSelectStreamPropSheet() = default;

int CProjectSelectStreamPropSheet::RunPropertySheet()
{
    if (!m_pPage)
    {
        m_pPage = new CProjectSelectStreamPropSheetGenPg(this);
        AddPage(m_pPage, L"General", true);
    }
    return CPropertySheetBase::RunPropertySheet();
}

bool CProjectSelectStreamPropSheet::OnOk()
{
    bool result = false;
    if (m_eMode == MODE_STREAM_FOLDER)
    {
        m_pPage->GetSelectedStream(m_nStreamID);
        result = true;
    }
    else if (m_eMode == MODE_STREAM)
    {
        unsigned int id = 0;
        result = m_pPage->GetSelectedStream(id);
        if (result)
            m_nStreamID = id;
    }
    else
        result = m_pPage->GetSelectedData(m_tItem);
    if (result)
        m_bAccepted = true;
    return result;
}

void CProjectSelectStreamPropSheet::OnTreeItemActivated(wxTreeEvent&)
{
    if (!m_bAccepted)
        DoOk();
}

void InstallProjectSelectSheet(CServices& services)
{
    services.Get<CProjectOpeners>().m_fSelectItem =
        [](wxWindow* parent, const VRO::TStreamData& item, CReposNodeFactory* factory, int mode,
           VRO::TStreamData& chosen)
    {
        CProjectSelectStreamPropSheet sheet(
            parent, item, factory,
            static_cast<CProjectSelectStreamPropSheet::TMode>(mode >= 0 && mode <= 2 ? mode : 0));
        const int result = sheet.RunPropertySheet();
        if (result == 5100)
            chosen = sheet.GetStreamData();
        return result;
    };
    // The project item a report leaves to be chosen when it runs.
    services.Get<CReportOpeners>().m_fPickProjectItem =
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int& itemID)
    {
        CProjectSelectStreamPropSheet sheet(parent, VRO::TStreamData(), factory,
                                            CProjectSelectStreamPropSheet::MODE_PROJECT_ITEM);
        const int result = sheet.RunPropertySheet();
        if (result == 5100)
            itemID = sheet.GetStreamData().ID;
        return result;
    };
}

} // namespace TARNIX::VWX
