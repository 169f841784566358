/*
 * Fills check lists with the state or action rows of issue types and reads the ticked record IDs
 * back. A control fetches a type's administration list node from the factory, refreshes it, sets
 * the tick on every child node and only then displays the list; collecting walks the same child
 * nodes again. The notebook first copies the issue types out of the online connection, then makes
 * and fills one page for each. The dialogs hand over their stored IDs in ShowModal, before the
 * modal loop starts, so the getters give the user's choice once it has ended.
 */
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <type_traits>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// The online connection's issue type list; empty without one.
VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> CheckIssueTypes(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
        return VCM::TObjectInvokeRef<VRO::CIssueTypeEnum>();
    return connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
}

// Zero is returned for a node of another kind as well as for one without a record, so callers must
// test isRecord and not the ID.
unsigned int CheckRecordID(const CNodePtr& node, TNodeType kind, bool& isRecord)
{
    isRecord = false;
    if (!node.IsOk() || node->GetType() != kind)
        return 0;
    const auto* record = dynamic_cast<const IIssueAdminRecordNode*>(node.GetNode());
    if (!record)
        return 0;
    isRecord = true;
    return record->GetRecordID();
}

// OK and Cancel below the content, as every check dialog lays them out.
void CheckLayOut(CDialog* dialog, wxWindow* content)
{
    auto* inner = new wxBoxSizer(wxVERTICAL);
    // Only the content has proportion 1, so it takes the extra height when the dialog is resized.
    // Its bottom border of 10 and the button row's top border of 10 add up to a gap of 20.
    inner->Add(content, 1, wxEXPAND | wxBOTTOM, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(dialog, wxID_OK, L"&OK"), 0);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, L"&Cancel"), 0, wxLEFT, 7);
    inner->Add(buttons, 0, wxALIGN_CENTER | wxTOP, 10);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(inner, 1, wxEXPAND | wxALL, 10);
    dialog->SetSizer(outer);
    dialog->Layout();
}

} // namespace

// ---- one type's list ----

CIssueRecordCheckCtrl::CIssueRecordCheckCtrl(wxWindow* parent, TNodeType listKind,
                                             TNodeType itemKind)
    : CListView(parent, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT | wxBORDER_NONE, 1),
      m_eListKind(listKind), m_eItemKind(itemKind)
{
    EnableChecks(true);
    SetEnableSingleSelection(false);
    SetShowHeaderIfNecessary(false);
    Initialise();
}

// Without a list node the method returns before any tick is touched.
void CIssueRecordCheckCtrl::CreateControls(CConnectionNodeFactory* factory,
                                           const VRO::TIssueType& type,
                                           const VCM::CArray<unsigned int>& ids)
{
    OnNavigateAway(false);
    CNodePtr list = factory ? factory->GetIssueAdminListNode(m_eListKind, type) : CNodePtr();
    if (!list.IsOk())
        return;
    // The refresh has to come before the walk, so that the ticks are set on the rows as just read.
    list->Refresh(0, true, false);
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = list->GetFirstListChildItem(child, pos); more;
         more = list->GetNextListChildItem(child, pos))
    {
        bool isRecord = false;
        const unsigned int id = CheckRecordID(child, m_eItemKind, isRecord);
        // Rows that are not wanted are set to false explicitly, because the cached nodes may still
        // carry ticks from an earlier use. With the IDs 3 and 7 given, rows 3, 5 and 7 end up
        // ticked, cleared and ticked.
        child->SetChecked(isRecord && ids.Find(id), false);
    }
    // The node is attached after its children have their ticks, so the first population already
    // shows them.
    SetNode(list);
    PopulateIfNecessary(true);
}

// Reads the ticks from the nodes and not from the window's rows. It takes the same kind and record
// test as CreateControls, so a child that is no record never adds a 0.
void CIssueRecordCheckCtrl::Collect(VCM::CArray<unsigned int>& out) const
{
    CNodePtr list = GetNode();
    if (!list.IsOk())
        return;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = list->GetFirstListChildItem(child, pos); more;
         more = list->GetNextListChildItem(child, pos))
    {
        bool isRecord = false;
        const unsigned int id = CheckRecordID(child, m_eItemKind, isRecord);
        if (isRecord && child->IsChecked())
            out.Add(id);
    }
}

// The two kinds must belong together: with an item kind that the list does not hold, CheckRecordID
// would refuse every row and nothing could be ticked or collected.
CStatesCheckCtrl::CStatesCheckCtrl(wxWindow* parent)
    : CIssueRecordCheckCtrl(parent, NODE_ISSUE_ADMIN_STATES, NODE_ISSUE_ADMIN_STATE)
{
}

CActionsCheckCtrl::CActionsCheckCtrl(wxWindow* parent)
    : CIssueRecordCheckCtrl(parent, NODE_ISSUE_ADMIN_ACTIONS, NODE_ISSUE_ADMIN_ACTION)
{
}

// ---- every type ----

template <class TPage>
CMultiTypeSelectionCtrl<TPage>::CMultiTypeSelectionCtrl(wxWindow* parent,
                                                        CConnectionNodeFactory* factory)
    : wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0), m_pFactory(factory)
{
}

// Works in two steps: the types are copied while the lookup runs, and the windows are made after
// it has succeeded. A lookup that returns false therefore adds no page.
template <class TPage>
void CMultiTypeSelectionCtrl<TPage>::CreateControls(const VCM::CArray<unsigned int>& ids)
{
    m_aPages.RemoveAll();
    std::vector<VRO::TIssueType> listed;
    if (!RunCancellableLookup(
            m_pFactory ? m_pFactory->GetConnection() : nullptr, L"Reading the issue types...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types = CheckIssueTypes(m_pFactory);
                VRO::TIssueType type;
                TARNIX::__POSITION* pos = nullptr;
                for (bool more = types.IsOk() && types->GetFirst(type, pos); more;
                     more = types->GetNext(type, pos))
                    listed.push_back(type);
            }))
        return;
    for (const VRO::TIssueType& type : listed)
    {
        // The notebook shows and hides its pages itself: a page hidden here would lose its
        // tab on some platforms.
        auto* page = new TPage(this);
        m_aPages.Add(page);
        AddPage(page, type.Name.c_str(), false, -1);
        page->CreateControls(m_pFactory, type, ids);
    }
    if (GetPageCount() > 0)
    {
        // Guarded by the page count, as an empty notebook has no page 0 to select.
        SetSelection(0);
    }
}

template <class TPage>
void CMultiTypeSelectionCtrl<TPage>::CollectAll(VCM::CArray<unsigned int>& out) const
{
    out.RemoveAll();
    for (int i = 0; i < m_aPages.GetCount(); ++i)
    {
        // The page classes name their getters differently. The branch not taken is discarded at
        // compile time, so a page needs just its own getter.
        if constexpr (std::is_same_v<TPage, CStatesCheckCtrl>)
            m_aPages[i]->GetStates(out);
        else
            m_aPages[i]->GetActions(out);
    }
}

// The template bodies stand in this source file, so other sources link against these two
// instantiations. Another page type needs its own line here.
template class CMultiTypeSelectionCtrl<CStatesCheckCtrl>;
template class CMultiTypeSelectionCtrl<CActionsCheckCtrl>;

// ---- the dialogs ----

CIssueActionCheckDlg::CIssueActionCheckDlg(wxWindow* parent, CConnectionNodeFactory* factory,
                                           unsigned int typeID,
                                           const VCM::CArray<unsigned int>& actionIDs)
    : CDialog(parent, wxID_ANY, L"Issue Actions", wxDefaultPosition, wxSize(500, 350),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_pFactory(factory), m_nTypeID(typeID), m_aActions(actionIDs)
{
    m_pCtrl = new CActionsCheckCtrl(this);
    CheckLayOut(this, m_pCtrl);
}

// A lookup that does not complete ends the call with wxID_CANCEL and no dialog appears. A type ID
// that is not found still opens the dialog, with the list left unfilled.
int CIssueActionCheckDlg::ShowModal()
{
    CDialogShowModalHelper marker(this);
    VRO::TIssueType type;
    bool found = false;
    if (!RunCancellableLookup(
            m_pFactory ? m_pFactory->GetConnection() : nullptr, L"Reading the issue type...",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CIssueTypeEnum> types = CheckIssueTypes(m_pFactory);
                found = types.IsOk() && types->GetByID(m_nTypeID, type);
            }))
        return wxID_CANCEL;
    if (found)
        m_pCtrl->CreateControls(m_pFactory, type, m_aActions);
    return CDialog::ShowModal();
}

bool CIssueActionCheckDlg::GetCheckedActions(VCM::CArray<unsigned int>& out)
{
    // The control's getter appends, so IDs already in the array would otherwise stay in front of
    // the ticked ones.
    out.RemoveAll();
    m_pCtrl->GetActions(out);
    return true;
}

CIssueAllActionCheckDlg::CIssueAllActionCheckDlg(wxWindow* parent, CConnectionNodeFactory* factory,
                                                 const VCM::CArray<unsigned int>& actionIDs)
    : CDialog(parent, wxID_ANY, L"Issue Actions", wxDefaultPosition, wxSize(500, 400),
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_aActions(actionIDs)
{
    m_pCtrl = new CMultiTypeActionSelectionCtrl(this, factory);
    CheckLayOut(this, m_pCtrl);
}

int CIssueAllActionCheckDlg::ShowModal()
{
    CDialogShowModalHelper marker(this);
    m_pCtrl->CreateControls(m_aActions);
    return CDialog::ShowModal();
}

bool CIssueAllActionCheckDlg::GetCheckedActions(VCM::CArray<unsigned int>& out)
{
    // No clearing is needed here, since CollectAll empties the array itself.
    m_pCtrl->GetActions(out);
    return true;
}

} // namespace TARNIX::VWX
