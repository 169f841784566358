#include "vwxprojects/VWXNewItemSheets.h"

#include "vdb/VDBServerTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/controls/VWXThemedCtrls.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectsNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypeOwnerCtrl.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

namespace TARNIX::VWX
{

// ---- the priority and owner panel ----

void CNewItemAdvanced::Create(CPropertySheetPageBase* page, wxWindow* name, CDlgConfig config,
                              const VCM::CString& key, CStreamTypeNodePtr parent,
                              const VRO::TStreamData& item)
{
    // Open until the user folds it away.
    bool collapsed = false;
    if (!config.Read(key, &collapsed))
        config.Write(key, false);
    auto* panel = new CCollapsiblePanel(page, config, key, VCM::CString());
    wxSizer* sizer = name ? name->GetContainingSizer() : nullptr;
    if (!sizer)
        sizer = page->GetSizer();
    if (sizer)
        sizer->Add(panel, 0, wxEXPAND);
    if (!parent.IsOk())
        return;
    wxWindow* pane = panel->GetPane();
    m_pPriority = new wxChoice(pane, XRCID("chPriority"));
    for (const wchar_t* text : {L"1 (High)", L"2", L"3 (Medium)", L"4", L"5 (Low)"})
        m_pPriority->Append(text);
    CReposNodeFactory* factory = parent->GetFactory();
    m_pOwner = new CStreamTypeOwnerCtrl(pane, factory ? factory->GetConnection() : nullptr);
    auto* column = new wxFlexGridSizer(2, 4, 10);
    column->AddGrowableCol(1);
    column->Add(new wxStaticText(pane, wxID_ANY, L"Priority"), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(m_pPriority, 1, wxEXPAND);
    column->Add(new wxStaticText(pane, wxID_ANY, L"Owner"), 0, wxALIGN_CENTER_VERTICAL);
    column->Add(m_pOwner, 1, wxEXPAND);
    pane->SetSizer(column);
    column->SetSizeHints(pane);

    VRO::TStreamDataUser user;
    GetSheetUser(factory, user);
    const VRO::TStreamData& parentData = parent->GetData();
    m_pOwner->SetValues(item.OwnerID, parentData.IsOk(), parentData.OwnerID,
                        item.UserCanAssign(user, false));
    const int priority = static_cast<int>(item.Priority) - 1;
    if (priority >= 0 && priority < static_cast<int>(m_pPriority->GetCount()))
        m_pPriority->SetSelection(priority);
}

void CNewItemAdvanced::Apply(VRO::TStreamData& item) const
{
    if (!m_pOwner || !m_pPriority)
        return;
    item.OwnerID = m_pOwner->GetOwnerID();
    const int selection = m_pPriority->GetSelection();
    if (selection >= 0)
        item.Priority = static_cast<unsigned char>(selection + 1);
}

unsigned char AddProjectItem(CStreamTypeNodePtr parent, VRO::TStreamData& item,
                             const wchar_t* progress, bool* cancelled)
{
    CReposNodeFactory* factory = parent.IsOk() ? parent->GetFactory() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return 0xFF;
    unsigned char result = 0xFF;
    RunSheetCall(
        factory, progress,
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamDataEnumPtr list =
                view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
            if (list.IsOk())
                result = list->Add(item);
        },
        cancelled);
    return result;
}

namespace
{

VRO::TStreamData NewItem(CStreamTypeNodePtr parent, VDB::TStreamType type, bool newStream,
                         unsigned int ownerID)
{
    VRO::TStreamData item;
    item.Type = type;
    item.CreateNewStream = newStream;
    item.Priority = 3;
    item.OwnerID = ownerID;
    if (parent.IsOk())
    {
        item.ParentID = parent->GetID();
        item.ProjectID = parent->GetProjectID();
        item.VersionID = parent->GetVersionID();
    }
    return item;
}

VCM::CString InvalidName(const wchar_t* format, const VCM::CString& name)
{
    VCM::CString text;
    text.Format(format, name.wc_str());
    return text;
}

} // namespace

// ---- feature and folder ----

wxBEGIN_EVENT_TABLE(CNewFeaturePropSheetGenPg, CPropertySheetPageBase)
    EVT_TEXT_URL(XRCID("edtSummary"), CNewFeaturePropSheetGenPg::OnURL) wxEND_EVENT_TABLE()

        CNewFeaturePropSheetGenPg::CNewFeaturePropSheetGenPg(CNewFeaturePropSheet* sheet,
                                                             bool folder)
    : CPropertySheetPageBase(sheet, folder ? L"NewProjectFolderDlg" : L"NewFeatureDlg"),
      m_pSheet(sheet), m_strName(folder ? L"My Folder" : L"My Feature"), m_bFolder(folder),
      m_tItem(NewItem(sheet->GetStreamTypeNode(), VDB::STREAM_TYPE_FEATURE, !folder, 0))
{
}

void CNewFeaturePropSheetGenPg::OnCreateControls()
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    if (!name)
        return;
    name->SetValidator(wxGenericValidator(&m_strName));
    auto* summary = FindCtrl<wxTextCtrl>(this, "edtSummary");
    if (!summary)
        return;
    summary->SetValidator(wxGenericValidator(&m_strSummary));
    if (m_pSheet->ShowAdvanced())
        m_oAdvanced.Create(this, name, m_pSheet->GetConfig(), L"AdvancedFeature",
                           m_pSheet->GetStreamTypeNode(), m_tItem);
}

bool CNewFeaturePropSheetGenPg::OnOk()
{
    if (!VDB::TStreamDataRecord::IsValidName(m_strName))
    {
        SheetWarning(InvalidName(L"'%s' is not a valid name.", m_strName));
        return false;
    }
    // Created here, not after the sheet closed: a refusal keeps the sheet and what was typed.
    m_tItem.Name = m_strName;
    m_tItem.Description = m_strSummary;
    if (m_pSheet->ShowAdvanced())
        m_oAdvanced.Apply(m_tItem);
    bool cancelled = false;
    if (AddProjectItem(m_pSheet->GetStreamTypeNode(), m_tItem,
                       m_bFolder ? L"Creating the folder" : L"Creating the feature",
                       &cancelled) != 0)
    {
        if (cancelled)
            return false; // the user's choice: the sheet keeps what was typed
        SheetWarning(m_bFolder ? L"Failed to create new folder" : L"Failed to create new feature");
        return false;
    }
    return true;
}

void CNewFeaturePropSheetGenPg::OnURL(wxTextUrlEvent& event)
{
    OpenClickedURL(FindCtrl<wxTextCtrl>(this, "edtSummary"), event);
}

CNewFeaturePropSheet::CNewFeaturePropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem,
                                           bool folder)
    : CPropertySheetBase(
          parent, folder ? L"New Folder" : L"New Feature",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_PROJECTS, 5, L"")
              .wc_str(),
          L"NewFeaturePropSheet", folder ? 19 : 138, CDlgConfig::SIZE_SMALL),
      m_pParent(parentItem), m_bShowAdvanced(!folder)
{
    SetMinSize(wxSize(-1, 400));
    m_pPage = new CNewFeaturePropSheetGenPg(this, folder);
    AddPage(m_pPage, L"General", true);
}

CNewFeaturePropSheet::~CNewFeaturePropSheet() = default;

// ---- task ----

wxBEGIN_EVENT_TABLE(CNewTaskPropSheetGenPg, CPropertySheetPageBase)
    EVT_TEXT_URL(XRCID("edtSummary"), CNewTaskPropSheetGenPg::OnURL) wxEND_EVENT_TABLE()

        CNewTaskPropSheetGenPg::CNewTaskPropSheetGenPg(CNewTaskPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"NewTaskDlg"), m_pSheet(sheet), m_strName(L"My Task"),
      m_tItem(
          NewItem(sheet->GetStreamTypeNode(), VDB::STREAM_TYPE_TASK, false, sheet->GetOwnerID()))
{
}

void CNewTaskPropSheetGenPg::OnCreateControls()
{
    auto* name = FindCtrl<wxTextCtrl>(this, "edtName");
    if (!name)
        return;
    name->SetValidator(wxGenericValidator(&m_strName));
    name->SetFocus();
    auto* summary = FindCtrl<wxTextCtrl>(this, "edtSummary");
    if (!summary)
        return;
    summary->SetValidator(wxGenericValidator(&m_strSummary));
    if (m_pSheet->ShowAdvanced())
        m_oAdvanced.Create(this, name, m_pSheet->GetConfig(), L"Advanced",
                           m_pSheet->GetStreamTypeNode(), m_tItem);
    TransferDataToWindow();
}

bool CNewTaskPropSheetGenPg::OnOk()
{
    TransferDataFromWindow();
    if (!VDB::TStreamDataRecord::IsValidName(m_strName))
    {
        SheetWarning(InvalidName(L"'%s' is not a valid name for a task.", m_strName));
        return false;
    }
    m_tItem.Name = m_strName;
    m_tItem.Description = m_strSummary;
    if (m_pSheet->ShowAdvanced())
        m_oAdvanced.Apply(m_tItem);
    bool cancelled = false;
    if (AddProjectItem(m_pSheet->GetStreamTypeNode(), m_tItem, L"Creating the task", &cancelled) !=
        0)
    {
        if (cancelled)
            return false; // the user's choice: the sheet keeps what was typed
        // Offline as well: the user is told, and the sheet keeps what was typed.
        SheetWarning(L"Failed to create new task");
        return false;
    }
    VCM::CString text;
    text.Format(L"Task '%s' has been created.", m_tItem.Name.wc_str());
    SheetInfo(text);
    return true;
}

void CNewTaskPropSheetGenPg::OnURL(wxTextUrlEvent& event)
{
    OpenClickedURL(FindCtrl<wxTextCtrl>(this, "edtSummary"), event);
}

namespace
{

VCM::CString TaskTitle(CStreamTypeNodePtr parent)
{
    VCM::CString title;
    title.Format(L"New Task in %s", parent.IsOk() ? parent->GetData().Name.wc_str() : L"");
    return title;
}

} // namespace

CNewTaskPropSheet::CNewTaskPropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem,
                                     unsigned int ownerID, bool showAdvanced)
    : CPropertySheetBase(
          parent, TaskTitle(parentItem).wc_str(),
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 4, L"")
              .wc_str(),
          L"NewTaskPropSheet", 121, CDlgConfig::SIZE_SMALL),
      m_pParent(parentItem), m_nOwnerID(ownerID), m_bShowAdvanced(showAdvanced)
{
    const CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr;
    CImageFactory* images = frame ? const_cast<CFrameBase*>(frame)->GetImageFactory() : nullptr;
    const int size = images ? images->GetImageSize() : 0;
    if (size == 0)
        SetMinSize(wxSize(-1, 400));
    else if (size == 1 || size == 2)
        SetMinSize(wxSize(-1, 500));
    OfferNewOnOk();
    m_pPage = new CNewTaskPropSheetGenPg(this);
    AddPage(m_pPage, L"General", true);
}

CNewTaskPropSheet::~CNewTaskPropSheet() = default;

} // namespace TARNIX::VWX
