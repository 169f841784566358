/*
 * Builds the upper half of the changeset window from the dialog's data object, then passes calls
 * between the dialog, the item list and the Description page. The constructor adds the pages, sets
 * the first checks and hands the node to the list; Initialise must follow, since it populates the
 * list and makes the first selection. List events only set a flag, and the next idle event reports
 * the selection to the dialog. PrepareForDestroy sets the list pointer to null, so methods that
 * work on the list test it first.
 */
#include "vwxchangesets/VWXChangesetDlgTopPane.h"
#include "vro/VROReposAccess.h"

#include "vdb/VDBChangeIntegrations.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include <wx/bookctrl.h>
#include <wx/notebook.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

// clang-format off
wxBEGIN_EVENT_TABLE(CChangesetDlgTopPane, wxSplitterWindow)
    EVT_LIST_ITEM_SELECTED(CChangesetDlg::ID_ITEM_LIST, CChangesetDlgTopPane::OnItemSelected)
    EVT_LIST_ITEM_DESELECTED(CChangesetDlg::ID_ITEM_LIST, CChangesetDlgTopPane::OnItemSelected)
    EVT_LIST_DELETE_ITEM(CChangesetDlg::ID_ITEM_LIST, CChangesetDlgTopPane::OnItemSelected)
    EVT_IDLE(CChangesetDlgTopPane::OnIdle)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace
{

    // One selection change at a time, whichever pane's idle event comes nested inside another's.
    bool s_bInIdle = false;

    // Without a factory or a repository the word is 0, so each access bit test fails and the
    // Issues and Tasks pages are left out.
    unsigned int ReposAccess(CReposNodeFactory * factory)
    {
        VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
        return repos ? repos->GetReposAccess() : 0;
    }

    // A look-up of a page's content on the server while the window is built: under the
    // connection's progress, its waits pumping the windows and ended by the progress dialog's
    // Cancel. A cancelled or failed look-up makes no page.
    template <class TLookUp>
    bool AskServer(CReposNodeFactory * factory, TLookUp lookUp)
    {
        // Declared before waits and therefore destroyed after it: the wait handling ends while the
        // progress object still exists.
        VRM::CProgressBarAuto progress(factory ? factory->GetConnection() : nullptr);
        progress.Begin(L"Loading changeset details...", 0, true, true);
        CProgressServerWait waits;
        bool found = false;
        try
        {
            found = lookUp();
        }
        catch (const VRM::EProgressCancel&)
        {
            found = false;
        }
        catch (const EBaseException&)
        {
            // A failure costs just this one page. If the exception left this function, the pane's
            // constructor would be abandoned half way.
            found = false;
        }
        // A look-up that returned true still counts as failed when the waits saw a cancel, because
        // its result may be incomplete.
        return found && !waits.WasCancelled();
    }

} // namespace

// Tabs stand in the order of the AddPage calls: General, Description, then Issues, Tasks, Merged
// From and Merged To as far as they are made.
CChangesetDlgTopPane::CChangesetDlgTopPane(CChangesetDlg* dlg, wxWindow* parent, bool enableChecks)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxSP_3DSASH | wxSP_LIVE_UPDATE | wxTAB_TRAVERSAL | wxCLIP_CHILDREN,
                       L"splitter"),
      m_pDlg(dlg)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        m_pNotebook = frame->CreateNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, true);
    // Reached without a frame, or when the frame made no notebook; the pages below need a parent
    // either way.
    if (!m_pNotebook)
        m_pNotebook = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    CChangesetDlgData* data = dlg->GetData();
    CReposNodeFactory* factory = data->GetReposFactory();
    const unsigned int access = ReposAccess(factory);

    m_pGeneral = new CChangesetDlgGenPg(data, m_pNotebook);
    AddPage(m_pGeneral, L"General", false);
    m_pDescription = new CChangesetDlgDescriptionPg(data, m_pNotebook);
    // Selected although it is the second tab, so the window opens on the description.
    AddPage(m_pDescription, L"Description", true);

    // The pages later parts bring: asked for only when the page has a maker, so no server is
    // asked for what nothing would show.
    TChangesetPageArgs args;
    args.m_pData = data;
    args.m_pFactory = factory;
    // Captures args by reference, so a maker sees the fields as they stand at the call; set them
    // first. A maker that returns null adds no tab.
    auto make = [this, &args](const wchar_t* name, const wchar_t* label)
    {
        if (const CChangesetPageMakers::TMaker* maker = CChangesetPageMakers::GetMaker(name))
            if (wxWindow* page = (*maker)(m_pNotebook, args))
                AddPage(page, label, false);
    };
    if ((access & VRO::ACCESS_ISSUES) != 0 && CChangesetPageMakers::GetMaker(L"Issues"))
    {
        VCM::CArray<VRO::TIssueHistory> histories;
        if (AskServer(factory, [&] { return data->GetIssueHistories(histories); }))
        {
            args.m_pHistories = &histories;
            make(L"Issues", L"Issues");
            // The array ends with this block while args goes on to later makers, so the pointer is
            // cleared. A page that needs the histories later must have its own copy.
            args.m_pHistories = nullptr;
        }
    }
    if ((access & VRO::ACCESS_TASKS) != 0)
    {
        // Both task pages carry the same label. With the workspace data at most one appears: my
        // tasks need m_nServerRefNo to be 0, linked tasks need it to be non-zero.
        if (CChangesetPageMakers::GetMaker(L"MyTasks") && data->GetMyTasksRow().IsOk())
            make(L"MyTasks", L"Tasks");
        if (CChangesetPageMakers::GetMaker(L"LinkedTasks") && data->GetLinkedTasksNode().IsOk())
            make(L"LinkedTasks", L"Tasks");
    }
    if (CChangesetPageMakers::GetMaker(L"MergedFrom"))
    {
        VDB::CChangeIntegrations integrations;
        // Runs outside AskServer, so it shows no progress and offers no Cancel.
        if (data->GetMergedFromIntegrations(integrations))
        {
            args.m_pIntegrations = &integrations;
            make(L"MergedFrom", L"Merged From");
        }
    }
    if (CChangesetPageMakers::GetMaker(L"MergedTo"))
    {
        VDB::CChangeIntegrations integrations;
        if (AskServer(factory, [&] { return data->GetMergedToIntegrations(integrations); }))
        {
            args.m_pIntegrations = &integrations;
            make(L"MergedTo", L"Merged To");
        }
    }

    // GetNode takes this copy by reference and may clear it, as the workspace data does for a
    // changeset shown only up to a limit. It must run before the check boxes are enabled below.
    bool checks = enableChecks;
    CNodePtr node = data->GetNode(checks);
    m_pList = new CListView(this, CPerspectivePtr(), 0, CChangesetDlg::ID_ITEM_LIST,
                            wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE, 1);
    m_pList->SetShowCanvasMenu(false);
    if (checks)
    {
        m_pList->EnableChecks(true);
        m_bChecksEnabled = true;
    }
    if (node.IsOk())
    {
        const VCM::CArray<unsigned int>& ids = data->GetSelectFileIDs();
        if (ids.GetSize() > 0)
        {
            const VCM::CArray<CNodePtr>& children = node->GetChildren();
            for (int i = 0; i < children.GetSize(); ++i)
            {
                CNodePtr child = children[i];
                if (!child.IsOk())
                    continue;
                // Clearing first means a child that matches nothing, or whose change item cannot
                // be read, ends unchecked whatever its state was before.
                child->SetChecked(false, false);
                bool check = child.GetType() == NODE_CURRENT_CHANGESET_FOLDER_ITEM;
                if (child.GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM)
                    if (auto* linked = dynamic_cast<IMappingLinkedItem*>(child.GetNode()))
                    {
                        VRO::TChangeItem item;
                        // With IDs 7 and 9 and an item whose file ID is 9, the first pass compares
                        // 7 and fails, the second matches and the loop stops.
                        if (linked->GetChangeItem(item))
                            for (int k = 0; k < ids.GetSize() && !check; ++k)
                                check = ids[k] == item.m_nFileID;
                    }
                if (check)
                    child->SetChecked(true, false);
            }
        }
        else
            node->SetChildrenChecked(VRO::COptionsConfig().CheckItemsInChangesetDlg());
    }
    m_pList->Initialise();
    // The list receives the node after its checks are set, and receives an empty one too when the
    // mode has none.
    m_pList->SetNode(node);
    SetMinimumPaneSize(100);
}

CChangesetDlgTopPane::~CChangesetDlgTopPane()
{
    // Does nothing if the dialog has already made this call, because the first run leaves m_pList
    // null.
    PrepareForDestroy();
}

void CChangesetDlgTopPane::AddPage(wxWindow* page, const wchar_t* label, bool select)
{
    // The notebook is held as a plain wxWindow, since it may come from the frame or be a
    // wxNotebook; wxBookCtrlBase is what the two are used through.
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pNotebook))
        book->AddPage(page, label, select, -1);
}

VCM::CArray<VCM::CString> CChangesetDlgTopPane::GetPageNames() const
{
    VCM::CArray<VCM::CString> names;
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pNotebook))
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            names.Add(VCM::CString(book->GetPageText(i).wc_str()));
    return names;
}

wxWindow* CChangesetDlgTopPane::GetLHS() const
{
    return m_pNotebook ? m_pNotebook : static_cast<wxWindow*>(m_pGeneral);
}

void CChangesetDlgTopPane::PrepareForDestroy()
{
    if (!m_pList)
        return;
    if (wxGetApp().GetFrame())
    {
        // The pending changeset's node lets go of the resolve data it was given (issue of the
        // resolve part; nothing to do for the other kinds).
        m_pList->OnNavigateAway(true);
    }
    // Only the pointer is dropped. The list is a child window of this splitter, which wxWidgets
    // destroys with its parent.
    m_pList = nullptr;
}

void CChangesetDlgTopPane::Initialise()
{
    if (!m_pList)
        return;
    m_pList->PopulateIfNecessary(true);
    CChangesetDlgData* data = m_pDlg->GetData();
    for (long row = 0; row < m_pList->GetItemCount(); ++row)
    {
        CNodePtr child = m_pList->GetItemNode(row);
        if (data->ValidateChildNode(child).IsOk())
        {
            m_pList->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            // Set here directly, so the first item window does not depend on a list event
            // arriving.
            m_bSelectionChanged = true;
            return;
        }
    }
    // Falls back to the first row when the mode accepted none and nothing is selected yet. An
    // empty list stays without a selection.
    if (m_pList->GetItemCount() > 0 && m_pList->GetSelectedItemCount() == 0)
    {
        m_pList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_bSelectionChanged = true;
    }
}

void CChangesetDlgTopPane::InitialiseFocus()
{
    if (m_pDlg && m_pDlg->GetData()->SetFocusOnDescription())
    {
        if (m_pDescription && m_pDescription->GetDescriptionCtrl())
            m_pDescription->GetDescriptionCtrl()->SetFocus();
        // Returns even when the page has no control, so the list does not take the focus in this
        // mode.
        return;
    }
    if (m_pList)
        m_pList->SetFocus();
}

void CChangesetDlgTopPane::GetSelectedChangeItems(VCM::CArray<unsigned int>& items, bool checked)
{
    // Cleared before the list is tested, so the caller gets an empty array once the list is gone.
    items.RemoveAll();
    if (m_pList)
        m_pList->GetSelectedChangeItems(items, checked);
}

void CChangesetDlgTopPane::CheckAllItems()
{
    if (!m_pList)
        return;
    CNodePtr node = m_pList->GetNode();
    if (node.IsOk())
    {
        node->SetChildrenChecked(true);
        // The checks were changed on the node, so the list has to be told to show them.
        m_pList->Refresh(node, false);
    }
}

bool CChangesetDlgTopPane::GetDescription(VCM::CString& description)
{
    // On false the caller's text is left untouched, so the result must be tested before the text
    // is used.
    if (!m_pDescription || m_pDescription->NeedDescription())
        return false;
    description = m_pDescription->GetDescription();
    return true;
}

bool CChangesetDlgTopPane::IsDescriptionDirty() const
{
    return m_pDescription && m_pDescription->IsDescriptionDirty();
}

void CChangesetDlgTopPane::SetDescriptionDirty(bool dirty)
{
    if (m_pDescription)
        m_pDescription->SetDescriptionDirty(dirty);
}

void CChangesetDlgTopPane::OnItemSelected(wxListEvent& event)
{
    // Moving from one row to another can raise a deselect and a select event. Both set the same
    // flag, so OnIdle reports them once if they arrive before it runs.
    m_bSelectionChanged = true;
    event.Skip();
}

void CChangesetDlgTopPane::OnIdle(wxIdleEvent& event)
{
    if (s_bInIdle)
    {
        // A nested idle event leaves m_bSelectionChanged alone, so the change waits for an idle
        // event after the outer call has returned.
        event.RequestMore(false);
        return;
    }
    s_bInIdle = true;
    if (m_bSelectionChanged && m_pList)
    {
        // Cleared before the dialog is called: a selection change raised during that call sets it
        // again and is handled at a later idle event.
        m_bSelectionChanged = false;
        wxBusyCursor busy;
        if (m_pList->GetSelectedItemCount() == 1)
        {
            const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            m_pDlg->OnSingleItemSelected(m_pList->GetItemNode(row), false);
        }
        else
            m_pDlg->OnItemsSelected();
        event.RequestMore(false);
    }
    s_bInIdle = false;
}

} // namespace TARNIX::VWX
