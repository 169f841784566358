/*
 * Lets the user link submitted changesets to one task. RunLinkTaskToChangesetDlg asks the server
 * for the task's stream and builds the dialog, whose constructor loads the layout, makes the
 * filter, list and tree, and opens the tree at that stream. Choosing a stream in the tree passes
 * its node of submitted changesets to the filter and the list, and DoOK sends one link request for
 * each changeset row selected there. Server calls run inside RunCancellableLookup, after
 * IsLinkOnline has shown that the connection and the repository exist.
 */
#include "vwxprojects/VWXLinkTaskToChangesetDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXFilterCtrl.h"
#include "vwx/views/VWXListView.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/splitter.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr long STYLE_WARNING = wxOK | wxICON_EXCLAMATION;
constexpr long STYLE_ERROR = wxOK | wxICON_ERROR;
constexpr int ICON_LINK = 55;

void Tell(const VCM::CString& text, long style, wxWindow* parent)
{
    wxGetApp().DisplayMessage(text, style, parent, VCM::CString(), VCM::CString());
}

VRM::IConnectionProxyBase* LinkConnection(CReposNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// Callers use factory, GetConnection() and GetRepos() without further null checks once this has
// answered true, so all three tests have to stay.
bool IsLinkOnline(CReposNodeFactory* factory)
{
    VRM::IConnectionProxyBase* connection = LinkConnection(factory);
    return connection && connection->IsConnected() && factory->GetRepos();
}

// The server's number of a submitted changeset.
unsigned int ChangeRef(const VRO::TChange& change)
{
    // With m_nServerRefNo 812 and m_nRefNo 5 the answer is 812; with m_nServerRefNo 0 it is 5.
    return change.m_nServerRefNo ? change.m_nServerRefNo : change.m_nRefNo;
}

} // namespace

// ---- the tree ----

CStreamChangesetTreeView::CStreamChangesetTreeView(wxWindow* parent, CPerspectivePtr perspective,
                                                   IWndDetail* detail, CReposNodeFactory* factory,
                                                   CFilterCtrl* filter)
    : CTreeView(parent, perspective, factory ? factory->GetKeptNode(NODE_STREAMS) : CNodePtr(),
                wxBORDER_NONE | wxTR_HIDE_ROOT | wxTR_LINES_AT_ROOT | wxTR_HAS_BUTTONS),
      m_pDetail(detail), m_pFilter(filter), m_pFactory(factory)
{
    // Only the top level is read here; each stream's level is read when it is opened, so the
    // folders of the streams are never asked for.
    if (CNodePtr streams = GetNode(); streams.IsOk() && IsLinkOnline(factory))
        RunCancellableLookup(factory->GetConnection(), L"Reading the streams",
                             [streams] { streams->Refresh(0, true, false); });
}

CStreamChangesetTreeView::~CStreamChangesetTreeView() = default;

// Decides what the tree shows. Both child iterators below filter by it, so a type added here
// appears on every level of the tree.
bool CStreamChangesetTreeView::DisplayNodeType(TNodeType type)
{
    return type == NODE_STREAMS || type == NODE_STREAM;
}

// The base class may offer a child of another type first. The search then goes on from the same
// cookie, so the caller gets the first child that may be shown, or false when there is none.
bool CStreamChangesetTreeView::GetFirstChildItem(CNodePtr parent, CNodePtr& child,
                                                 unsigned int& cookie)
{
    if (!CTreeView::GetFirstChildItem(parent, child, cookie))
        return false;
    if (DisplayNodeType(child.GetType()))
        return true;
    return GetNextChildItem(parent, child, cookie);
}

bool CStreamChangesetTreeView::GetNextChildItem(CNodePtr parent, CNodePtr& child,
                                                unsigned int& cookie)
{
    // The base call moves the cookie on, so each round looks at the next sibling until one passes
    // the filter or the base runs out.
    while (CTreeView::GetNextChildItem(parent, child, cookie))
        if (DisplayNodeType(child.GetType()))
            return true;
    return false;
}

// Finds the kept node of a stream by way of the stream's own factory. Answers null without a
// repository factory or when no such node is kept; callers must test for it.
CNode* CStreamChangesetTreeView::StreamNodeOf(const VRO::TStream& stream)
{
    if (!m_pFactory)
        return nullptr;
    // The result is not used: the call comes first so that the lookup by stream ID below has a
    // factory to find.
    m_pFactory->GetStreamNode(stream);
    CStreamNodeFactory* factory = m_pFactory->FindStreamFactory(stream.m_nID);
    return factory ? factory->FindKeptNode(NODE_STREAM) : nullptr;
}

// Shows the changesets of the selected stream in the list. Any early return leaves the filter and
// the list on the node they had before.
void CStreamChangesetTreeView::DoItemSelected(const wxTreeItemId& item, int)
{
    CNodePtr node = GetNodeFromItemId(item);
    if (!node.IsOk() || node.GetType() != NODE_STREAM)
        return;
    auto* streams = dynamic_cast<CStreamNodeFactory*>(node->GetFactory());
    // A stream folder has no changesets of its own: the list keeps what it showed.
    if (!streams || streams->GetStream().m_bIsFolder)
        return;
    // A node already kept saves reading the stream's level from the server.
    CNode* changes = streams->FindKeptNode(NODE_ARCHIVED_CHANGESETS);
    if (!changes)
    {
        // The stream's own level holds its submitted changesets once it was read.
        if (!node->IsInitialised())
            RunCancellableLookup(streams->GetConnection(), L"Reading the stream",
                                 [node] { node->Refresh(0, false, false); });
        // After a cancelled or failed read there may be no such child; changes then stays null and
        // the list is not touched.
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize() && !changes; ++i)
            if (children[i].GetType() == NODE_ARCHIVED_CHANGESETS)
                changes = children[i].GetNode();
    }
    if (!changes)
        return;
    // The list leaves its old node before the filter and the list are given the new one.
    if (m_pDetail)
        m_pDetail->OnNavigateAway(false);
    if (m_pFilter)
        m_pFilter->SetCurrentNode(CNodePtr(changes));
    if (!m_pDetail)
        return;
    // The node has to be set before populating, since populating works on the node the list holds.
    m_pDetail->SetNode(CNodePtr(changes));
    m_pDetail->PopulateIfNecessary(true);
}

// Walks down the path one level at a time, because a child has no tree item until its parent has
// been opened. For ancestors A and B and stream C, A is opened, then B is found and opened, then C
// is selected. If B has no item, the loop stops, A stays open and the first entry is selected.
// With no ancestors the stream is looked for among the items already there.
bool CStreamChangesetTreeView::SelectStream(const VRO::TStream& stream,
                                            const VCM::CArray<VRO::TStream>& ancestors)
{
    bool found = true;
    for (int i = 0; i < ancestors.GetSize() && found; ++i)
    {
        CNode* node = StreamNodeOf(ancestors[i]);
        const wxTreeItemId item = node ? GetItemFromNode(CNodePtr(node)) : wxTreeItemId();
        if (!item.IsOk())
            found = false;
        else
        {
            // Called directly so that the level's items are there before Expand and before the
            // next round looks for one of them.
            DoItemExpanding(item);
            Expand(item);
        }
    }
    if (found)
        if (CNode* own = StreamNodeOf(stream))
            if (const wxTreeItemId item = GetItemFromNode(CNodePtr(own)); item.IsOk())
            {
                SelectNode(CNodePtr(own));
                // Selecting from here raises no selection of the user's: the list follows.
                DoItemSelected(item, 0);
                return true;
            }
    // The root is hidden by the tree's style, so its first child is the first entry the user sees.
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = GetFirstChild(GetRootItem(), cookie);
    if (first.IsOk())
        if (CNodePtr node = GetNodeFromItemId(first); node.IsOk())
        {
            SelectNode(node);
            DoItemSelected(first, 0);
        }
    return false;
}

// ---- the dialog ----

CLinkTaskToChangesetDlg::CLinkTaskToChangesetDlg(wxWindow* parent, CReposNodeFactory* factory,
                                                 const VRO::TStreamData& task,
                                                 unsigned int streamID)
    : m_pFactory(factory),
      m_oSettings(L"Link Task Dlg",
                  factory && factory->GetRepos() ? factory->GetRepos()->GetID() : 0, 0),
      m_tTask(task)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // On this early return m_bLoaded stays false and the control pointers stay null. ShowModal,
    // DoOK and the destructor test for that state.
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    m_bLoaded = true;
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        // Paired with EndModalDialog in the destructor; the flag makes sure the end is only sent
        // after a begin.
        frame->RunModalDialog(this);
        m_bModalRegistered = true;
        const wxIconBundle icons = frame->GetIconFromID(ICON_LINK);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
    SetTitle(L"Select Changesets to link to this Task");
    m_oSettings.Initialise(this, GetSplitter(), CDlgConfig::SIZE_MEDIUM);

    wxWindow* listPanel = FindWindow(XRCID("pnlList"));
    wxWindow* treePanel = FindWindow(XRCID("pnlTree"));
    // The filter and the list are made before the tree because the tree's constructor takes both.
    // A panel missing from the layout is replaced by the dialog itself as parent.
    m_pFilter = new CFilterCtrl(listPanel ? listPanel : this, CPerspectivePtr());
    CWindow::AttachCtrl(L"fgnFilterBar", m_pFilter);
    m_pList = new CListView(listPanel ? listPanel : this, CPerspectivePtr(), 0, wxID_ANY,
                            wxLC_REPORT | wxBORDER_NONE, 8);
    m_pTree = new CStreamChangesetTreeView(treePanel ? treePanel : this, CPerspectivePtr(), m_pList,
                                           factory, m_pFilter);
    CWindow::AttachCtrl(L"fgnTree", m_pTree);
    CWindow::AttachCtrl(L"fgnList", m_pList);
    m_pList->Initialise();

    Bind(wxEVT_BUTTON, &CLinkTaskToChangesetDlg::OnOkButton, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CLinkTaskToChangesetDlg::OnCancelButton, this, XRCID("btnCancel"));
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CLinkTaskToChangesetDlg::OnItemActivated, this);
    // Makes the Escape key act as the Cancel button, so it also ends in DoCancel.
    SetEscapeId(XRCID("btnCancel"));

    // The top level must have its items before SelectStream below can find the first ancestor.
    m_pTree->Populate();

    // Stream ID 0 means that no stream is known for the task; the tree is then left as populated.
    if (IsLinkOnline(factory) && streamID != 0)
    {
        VRO::TStream stream;
        VCM::CArray<VRO::TStream> ancestors;
        // Stays false when the view, the enumeration or the stream cannot be had, and SelectStream
        // is then not called.
        bool found = false;
        RunCancellableLookup(factory->GetConnection(), L"Reading the streams",
                             [&]
                             {
                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                     factory->GetRepos()->GetReposViewOnline();
                                 VRO::CStreamEnum* streams =
                                     view.IsOk() ? view->GetStreamEnum() : nullptr;
                                 if (!streams || !streams->GetByID(streamID, stream))
                                     return;
                                 found = true;
                                 streams->GetStreamPathRecords(stream, ancestors);
                             });
        if (found)
            m_pTree->SelectStream(stream, ancestors);
    }
    for (wxWindow* panel : {treePanel, listPanel})
        if (panel)
            panel->Layout();
    Layout();
}

// The child windows still exist here, as wxWidgets destroys them in the base class destructor. The
// list and the filter let go of their nodes first, while both can still be called.
CLinkTaskToChangesetDlg::~CLinkTaskToChangesetDlg()
{
    if (m_pList)
    {
        m_pList->OnNavigateAway(true);
        m_pList->SetNode(CNodePtr());
    }
    if (m_pFilter)
        m_pFilter->SetCurrentNode(CNodePtr());
    if (m_bModalRegistered)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->EndModalDialog();
    if (m_bLoaded)
    {
        // The splitter must still exist when the settings are stored, so this cannot move to a
        // later stage of destruction.
        m_oSettings.Finalise(this, GetSplitter());
        wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES_ID));
    }
}

wxSplitterWindow* CLinkTaskToChangesetDlg::GetSplitter()
{
    return dynamic_cast<wxSplitterWindow*>(FindWindow(XRCID("spltMain")));
}

int CLinkTaskToChangesetDlg::ShowModal()
{
    // Without a layout there is no dialog window, so the message gets no parent and the caller
    // sees the same result as for Cancel.
    if (!m_bLoaded)
    {
        Tell(L"The layout of the link dialog is missing from the program's resources.",
             STYLE_WARNING, nullptr);
        return RESULT_CANCEL;
    }
    return CDialog::ShowModal();
}

// Sends the links one by one and counts those the server accepted. Without a selection or a
// connection it tells the user and leaves the dialog open.
void CLinkTaskToChangesetDlg::DoOK()
{
    if (!m_pList)
        return;
    VCM::CArray<CNodePtr> rows;
    m_pList->GetSelectedNodes(rows);
    if (rows.GetSize() == 0)
    {
        Tell(L"You must select the changeset you want to link to this task", STYLE_WARNING, this);
        return;
    }
    if (!IsLinkOnline(m_pFactory))
    {
        Tell(L"You must be connected to the server to link a changeset to this task.",
             STYLE_WARNING, this);
        return;
    }
    int linked = 0;
    for (int i = 0; i < rows.GetSize(); ++i)
    {
        // Rows of other types are passed over without a message.
        auto* changeset = rows[i].GetType() == NODE_CHANGESET
                              ? dynamic_cast<CChangesetNode*>(rows[i].GetNode())
                              : nullptr;
        if (!changeset)
            continue;
        const unsigned int ref = ChangeRef(changeset->GetChange());
        // Any value but 0 counts as failure. This start value remains when the view or the item
        // enumeration cannot be had, so no link is counted that was never sent.
        unsigned char result = 0xFF;
        bool ran = false;
        try
        {
            ran = RunCancellableLookup(
                m_pFactory->GetConnection(), L"Linking the changeset to the task",
                [&]
                {
                    VCM::TObjectInvokeRef<VRO::CReposView> view =
                        m_pFactory->GetRepos()->GetReposViewOnline();
                    VRO::CStreamDataEnumPtr items =
                        view.IsOk() ? view->GetStreamDataEnum() : VRO::CStreamDataEnumPtr();
                    if (items.IsOk())
                        result = items->AddTaskChangeset(m_tTask.ID, ref);
                });
        }
        catch (const EBaseException&)
        {
            result = 0xFF;
        }
        if (!ran)
            break; // the user cancelled: nothing more is sent
        if (result == 0)
        {
            ++linked;
            continue;
        }
        VCM::CString text;
        text.Format(L"Failed to link changeset '%s' to this task. Please consult the server event "
                    L"log.",
                    changeset->GetChangeID().c_str());
        Tell(text, STYLE_ERROR, this);
    }
    // With three rows of which the server refuses one, linked is 2 and the dialog closes; with all
    // refused it stays open for another choice.
    if (linked > 0)
        EndModal(RESULT_LINKED);
}

void CLinkTaskToChangesetDlg::DoCancel()
{
    EndModal(RESULT_CANCEL);
}

// Activating a row, by double click or Enter, does the same as OK and links every selected row,
// not just the activated one.
void CLinkTaskToChangesetDlg::OnItemActivated(wxListEvent&)
{
    DoOK();
}

void CLinkTaskToChangesetDlg::OnOkButton(wxCommandEvent&)
{
    DoOK();
}

void CLinkTaskToChangesetDlg::OnCancelButton(wxCommandEvent&)
{
    DoCancel();
}

// The stream is looked up before the dialog is built because the constructor already opens the
// tree at it. Offline, or when the task's item enumeration cannot be had, the ID stays 0 and the
// dialog opens without a chosen stream.
int RunLinkTaskToChangesetDlg(wxWindow* parent, CReposNodeFactory* factory,
                              const VRO::TStreamData& task)
{
    unsigned int streamID = 0;
    if (IsLinkOnline(factory))
        RunCancellableLookup(factory->GetConnection(), L"Reading the task's stream",
                             [&]
                             {
                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                     factory->GetRepos()->GetReposViewOnline();
                                 VRO::CStreamDataEnumPtr items = view.IsOk()
                                                                     ? view->GetStreamDataEnum()
                                                                     : VRO::CStreamDataEnumPtr();
                                 if (items.IsOk())
                                     streamID = items->GetLinkedStreamID(task);
                             });
    CLinkTaskToChangesetDlg dialog(parent, factory, task, streamID);
    return dialog.ShowModal();
}

} // namespace TARNIX::VWX
