/*
 * Fills the property sheet pages that list an item's parents, its children and its history. The
 * parents page holds the shared machinery: PopulateForData reads records through GetRecords, shows
 * them as rows and keeps them in m_aRows, and activating a row saves the sheet and then moves it
 * to that row's item. The children page reuses this with its own GetRecords and its own choice of
 * parent. The history page works differently: it refreshes a history node and hands that to a list
 * view.
 */
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamDataHistoryNodes.h"
#include "vwxprojects/VWXStreamTypeNode.h"
#include "vwxprojects/VWXStreamTypePropPages.h"

#include <wx/listctrl.h>

namespace TARNIX::VWX
{

// ---- Parents ----

CStreamTypePropSheetProjPg::CStreamTypePropSheetProjPg(CStreamTypePropSheet* sheet, bool alwaysLoad)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetListPg", alwaysLoad)
{
    // The control comes from the page's layout and may be missing, so each use of it is tested.
    if (wxListCtrl* list = GetList())
    {
        list->InsertColumn(0, L"Type", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
        list->InsertColumn(1, L"Name", wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
        list->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CStreamTypePropSheetProjPg::OnSelect, this);
    }
    TransferDataToWindow();
}

// The const_cast is there because the search takes a window that is not const; nothing is changed.
wxListCtrl* CStreamTypePropSheetProjPg::GetList() const
{
    return FindCtrl<wxListCtrl>(const_cast<CStreamTypePropSheetProjPg*>(this), "lstItems");
}

VRO::CStreamDataEnumPtr CStreamTypePropSheetProjPg::GetRecords(VRO::CReposView* view,
                                                               const VRO::TStreamData& item)
{
    return view->GetStreamDataEnumParents(item.ID);
}

// Rows and records are cleared together, because a row number is used directly as an index into
// m_aRows.
void CStreamTypePropSheetProjPg::CleanUp()
{
    if (wxListCtrl* list = GetList())
        list->DeleteAllItems();
    m_aRows.RemoveAll();
}

// Clearing comes first, so without a connection the page shows no rows rather than those of the
// previous item.
void CStreamTypePropSheetProjPg::PopulateForData(const VRO::TStreamData& item)
{
    CleanUp();
    wxListCtrl* list = GetList();
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (list && repos && connection && connection->IsConnected())
    {
        VCM::CArray<VRO::TStreamData> records;
        // Repository access stays inside the call; the list control is only touched afterwards,
        // from the copied records.
        RunSheetCall(factory, L"Reading the project items",
                     [&]
                     {
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         VRO::CStreamDataEnumPtr found = view.IsOk()
                                                             ? GetRecords(view.GetObject(), item)
                                                             : VRO::CStreamDataEnumPtr();
                         if (!found.IsOk())
                             return;
                         VRO::TStreamData record;
                         unsigned int pos = 0;
                         // Read from last to first, so an enumeration of A, B, C gives the rows C,
                         // B, A. On the parents page the methods below rely on this: the last row
                         // is the item's direct parent, and each row's parent stands just above
                         // it.
                         for (bool more = found->GetLast(record, pos); more;
                              more = found->GetPrevious(record, pos))
                             records.Add(record);
                     });
        for (int i = 0; i < records.GetSize(); ++i)
        {
            const VRO::TStreamData& record = records[i];
            // Appending at the end keeps row n in step with m_aRows[n]. Sorting the control alone
            // would make an activated row open the wrong item.
            const long row = list->InsertItem(list->GetItemCount(), record.GetType());
            list->SetItem(row, 1, record.Name);
            m_aRows.Add(record);
        }
        // With no rows there is no content to fit, and the columns keep the widths they have.
        if (records.GetSize() > 0)
        {
            list->SetColumnWidth(0, wxLIST_AUTOSIZE);
            list->SetColumnWidth(1, wxLIST_AUTOSIZE);
        }
    }
    TransferDataToWindow();
}

// Answers from the rows already loaded, without a lookup of its own; before the page is filled, or
// with no parents, the result is empty.
CStreamTypeNodePtr CStreamTypePropSheetProjPg::GetParentNode() const
{
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    if (!factory || m_aRows.GetSize() == 0)
        return CStreamTypeNodePtr();
    return factory->GetStreamDataNode(m_aRows[m_aRows.GetSize() - 1]);
}

void CStreamTypePropSheetProjPg::OnSelect(wxListEvent& event)
{
    ActivateRow(event.GetIndex());
}

void CStreamTypePropSheetProjPg::ActivateRow(long row)
{
    if (row < 0 || row >= m_aRows.GetSize())
        return;
    // Saving must come before the move, since PopulateForSelected gives the sheet another item. If
    // it returns false, the sheet stays where it is.
    if (!m_pSheet->SaveNodeData(true))
        return;
    PopulateForSelected(static_cast<unsigned int>(row));
}

// Expects a valid row, which ActivateRow has checked. With the rows P, V, F, activating F (row 2)
// opens F with V as its parent. Row 0, or a record with ParentID 0, opens without one.
void CStreamTypePropSheetProjPg::PopulateForSelected(unsigned int row)
{
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    const int index = static_cast<int>(row);
    CStreamTypeNodePtr node =
        factory ? factory->GetStreamDataNode(m_aRows[index]) : CStreamTypeNodePtr();
    if (!node.IsOk())
        return;
    CStreamTypeNodePtr parent;
    if (m_aRows[index].ParentID != 0 && index > 0)
        parent = factory->GetStreamDataNode(m_aRows[index - 1]);
    m_pSheet->PopulateForNode(node, parent);
}

// ---- Children ----

CStreamTypePropSheetChildPg::CStreamTypePropSheetChildPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetProjPg(sheet, false)
{
}

VRO::CStreamDataEnumPtr CStreamTypePropSheetChildPg::GetRecords(VRO::CReposView* view,
                                                                const VRO::TStreamData& item)
{
    return view->GetStreamDataEnumChildren(item.ID, 0x1FFB, 0);
}

// The rows are children of the item on the sheet, so the current node is the parent, not the row
// above. It is fetched as an argument, before PopulateForNode changes the sheet's item.
void CStreamTypePropSheetChildPg::PopulateForSelected(unsigned int row)
{
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    CStreamTypeNodePtr node =
        factory ? factory->GetStreamDataNode(m_aRows[static_cast<int>(row)]) : CStreamTypeNodePtr();
    if (node.IsOk())
        m_pSheet->PopulateForNode(node, m_pSheet->GetCurrentNode());
}

// ---- History ----

CStreamTypePropSheetHistoryPg::CStreamTypePropSheetHistoryPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetHistoryPg", false)
{
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
    CWindow::AttachCtrl(L"fcList", m_pList);
    m_pList->Initialise();
    // The list is made for multiple selection, so the single selection style is removed from the
    // window as well as from the view's own setting below.
    m_pList->SetWindowStyleFlag(m_pList->GetWindowStyleFlag() & ~wxLC_SINGLE_SEL);
    m_pList->SetEnableSingleSelection(false);
}

// The node is refreshed before the list receives it, so the list fills from entries already read.
// Without a history node the list is given an empty one and the previous item's entries do not
// stay.
void CStreamTypePropSheetHistoryPg::PopulateForData(const VRO::TStreamData& item)
{
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    CStreamDataHistoryNodePtr history =
        factory ? GetStreamDataHistoryNode(*factory, item) : CStreamDataHistoryNodePtr();
    if (history.IsOk())
        RunSheetCall(factory, L"Reading the item's history",
                     [&] { CNodePtr(history)->Refresh(0, true, false); });
    // The list has to leave its old node before it takes the new one; on the first call there is
    // none to leave.
    if (m_pList->GetNode().IsOk())
        m_pList->OnNavigateAway(false);
    m_pList->SetNode(CNodePtr(history));
    m_pList->PopulateIfNecessary(true);
    TransferDataToWindow();
}

} // namespace TARNIX::VWX
