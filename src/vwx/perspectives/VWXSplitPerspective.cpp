/*
 * Keeps the sash, the tool bar and the filter field of a two-pane perspective in step with its
 * size, node and connection. Sash moves go from the splitter to its owner, which passes the
 * remaining width to the tool bar; window resizes reach the tool bar through OnSize. The first
 * node given to the tool bar creates the filter field and rebuilds the sizer around it. Connection
 * commands act on the repository's connection and then refill both bars. The Create methods set
 * the pointers to these parts, and the methods that use them test for null first.
 */
#include "vwx/perspectives/VWXSplitPerspective.h"

#include "vrm/VRMConnectionProxyBase.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/frame/VWXPspReposTB.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXFilterCtrl.h"

#include <wx/sizer.h>

namespace TARNIX::VWX
{

CSplitPspSplitter::CSplitPspSplitter(wxWindow* parent, CSplitPerspective* owner)
    : wxSplitterWindow(parent, SPLITTER_ID, wxDefaultPosition, wxDefaultSize, 0, L"splitter"),
      m_pOwner(owner)
{
    // With a minimum above zero wxWidgets does not let the user drag a pane shut, which would
    // unsplit the window.
    SetMinimumPaneSize(20);
    // Splitter events travel up to parent windows; binding to the id keeps out those of a nested
    // splitter with another id.
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &CSplitPspSplitter::OnSashPosChanged, this, SPLITTER_ID);
}

void CSplitPspSplitter::OnSashPosChanged(wxSplitterEvent& event)
{
    m_pOwner->NtfSplitterPosChanged(event.GetSashPosition());
    // Skipping lets other handlers of the event run as well.
    event.Skip();
}

CSplitPspTB::CSplitPspTB(wxWindow* parent, CPerspectivePtr perspective)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT),
      m_oPerspective(perspective)
{
    SetToolBitmapSize(GetToolPictureSize(CPerspective::IsSmallToolbar()));
}

// A sibling is not among the bar's children, so wxWidgets would leave the field on the parent when
// the bar alone is destroyed.
CSplitPspTB::~CSplitPspTB()
{
    if (m_pFilter)
        m_pFilter->Destroy();
}

wxSize CSplitPspTB::GetToolPictureSize(bool small)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    // Without a main frame there is no image factory to ask, so fixed sizes stand in.
    if (!frame)
        return small ? wxSize(16, 16) : wxSize(24, 24);
    return small ? frame->GetImageFactory()->GetTBSize()
                 : frame->GetImageFactory()->GetLargeTBSize();
}

void CSplitPspTB::SetNode(CNodePtr node)
{
    if (!m_pFilter)
    {
        m_pFilter = new CFilterCtrl(GetParent(), m_oPerspective);
        // The bar and the field share a row in the bar's place.
        if (wxSizer* column = GetContainingSizer())
        {
            // The item's index, proportion and flags must be read before Detach, which deletes the
            // item. A bar at index 1 with proportion 0 and wxEXPAND is replaced by a row at index
            // 1 with the same two values; inside the row the bar stretches (1) and the field keeps
            // its width (0).
            wxSizerItem* item = column->GetItem(this);
            const int index = column->GetChildren().IndexOf(item);
            const int proportion = item->GetProportion();
            const int flags = item->GetFlag();
            column->Detach(this);
            m_pRow = new wxBoxSizer(wxHORIZONTAL);
            m_pRow->Add(this, 1, wxEXPAND);
            m_pRow->Add(m_pFilter, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FILTER_MARGIN);
            column->Insert(static_cast<size_t>(index), m_pRow, proportion, flags);
        }
        FitFilter();
    }
    m_pFilter->SetCurrentNode(node);
}

int CSplitPspTB::GetRowWidth() const
{
    return m_pRow ? m_pRow->GetSize().GetWidth() : GetSize().GetWidth();
}

void CSplitPspTB::FitFilter()
{
    if (!m_pFilter)
        return;
    // Layout comes first, since OnSize measures with the bar's position and the row's width, which
    // are stale until then.
    GetParent()->Layout();
    OnSize(GetRowWidth());
}

void CSplitPspTB::OnSize(int width)
{
    if (!m_pFilter)
        return;
    // For a bar at x 0, a width of 600 and a field of 150, x is 600 - 150 - 9 = 441. Ten tools of
    // 24 pixels end at 240, so there is room; at width 380 x is 221 and the field is hidden.
    const int x = GetPosition().x + width - m_pFilter->GetSize().GetWidth() - FILTER_MARGIN;
    const int tools = static_cast<int>(GetToolsCount()) * GetToolSize().GetWidth();
    const bool room = x >= GetPosition().x + tools;
    if (m_pRow)
    {
        // The row places the field; where it would cover tools the bar takes the whole row.
        if (room != m_pFilter->IsShown())
        {
            // A sizer gives hidden items no space, so the bar grows over the field's place. Laying
            // out on a change of visibility alone saves needless work on each resize.
            m_pFilter->Show(room);
            GetParent()->Layout();
        }
        return;
    }
    if (!room)
    {
        m_pFilter->Hide();
        return;
    }
    // Without a sizer the field lies over the bar's right end, in the parent's coordinates.
    m_pFilter->Move(x, GetPosition().y +
                           (GetSize().GetHeight() - m_pFilter->GetSize().GetHeight()) / 2);
    m_pFilter->Show();
    m_pFilter->Refresh();
}

CSplitPerspective::CSplitPerspective(TPspType type, const VCM::CString& title, EImageId image,
                                     unsigned int flags)
    : CPerspective(type, title, image, flags)
{
}

// Reads the position from the live splitter, so the splitter window must still exist when this
// destructor runs.
CSplitPerspective::~CSplitPerspective()
{
    if (m_pSplitter)
        CDlgConfig(L"Main", 0, 0)
            .Write(GetSashKey(), static_cast<long>(m_pSplitter->GetSashPosition()));
}

VCM::CString CSplitPerspective::GetSashKey() const
{
    return GetTitle() + L" Splitter Pos";
}

long CSplitPerspective::AcceptSash(long stored)
{
    // Both limits are accepted: 100 and 1000 stay, 99 and 1001 become 300. So does 0, the value
    // OnSize starts with before it reads the setting.
    return stored < 100 || stored > 1000 ? DEFAULT_SASH : stored;
}

void CSplitPerspective::NtfPspChange()
{
    CPerspective::NtfPspChange();
    if (m_pSplitter)
        m_pSplitter->NtfPspChange();
}

void CSplitPerspective::OnSize()
{
    if (m_pSplitTB)
        m_pSplitTB->OnSize(m_pSplitTB->GetRowWidth());
    wxWindow* window = GetWxWnd();
    // In a window that is still tiny the splitter would clamp the position to the little width
    // there is, and the saved place would be lost.
    if (!window || window->GetSize().GetWidth() <= 50)
        return;
    if (!m_bSashPending || !m_pSplitter)
        return;
    long stored = 0;
    CDlgConfig(L"Main", 0, 0).Read(GetSashKey(), &stored);
    m_pSplitter->SetSashPosition(static_cast<int>(AcceptSash(stored)), true);
    // Cleared after the position is applied, so a call that comes before the splitter exists
    // leaves it pending for a later one.
    m_bSashPending = false;
}

void CSplitPerspective::SetDisplayNode(CNodePtr node)
{
    if (m_pSplitTB)
        m_pSplitTB->SetNode(node);
    CPerspective::SetDisplayNode(node);
}

void CSplitPerspective::NtfSplitterPosChanged(int pos)
{
    // Passes on the width beyond the sash: a window of 1000 with the sash at 300 gives 695.
    if (m_pSplitTB && GetWxWnd())
        m_pSplitTB->OnSize(GetWxWnd()->GetSize().GetWidth() - pos - 5);
}

bool CSplitPerspective::HandleBaseCmd(int id)
{
    // Connect connects and Disconnect disconnects; only the repository tool bar's tool
    // toggles. A connect runs in the background (the window stays live); Disconnect during it
    // cancels it. Without a repository connection they fall through to the navigation.
    TReposContext context;
    // The context is looked up just for the three connection commands; other ids go to the base
    // class without touching it.
    if ((id != PSP_CMD_CONNECT && id != PSP_CMD_DISCONNECT && id != PSP_CMD_CONNECT_TOGGLE) ||
        !GetReposContext(GetTBReposNode(), context))
        return CPerspective::HandleBaseCmd(id);
    VRM::IConnectionProxyBase* connection = context.pConnection;
    const bool connected = connection->IsConnected();
    const bool connecting = IsConnectInProgress(connection);
    // The toggle connects when the connection is offline and idle. During a connect it falls to
    // the cancel branch below, and when connected to GoOffline. Disconnect on an idle offline
    // connection changes nothing but still refreshes the bars.
    const bool connect =
        id == PSP_CMD_CONNECT || (id == PSP_CMD_CONNECT_TOGGLE && !connected && !connecting);
    if (connect)
    {
        if (!connected)
            ConnectInBackground(connection, 0);
    }
    else if (connecting)
        CancelConnect(connection);
    else if (connected)
        connection->GoOffline();
    // Runs at once, while a background connect may still be under way, so the bars show the state
    // of this moment and not the outcome.
    RefreshRepos();
    return true;
}

bool CSplitPerspective::HandleBaseUpdateUI(unsigned int id)
{
    if (id == PSP_CMD_CONNECT_TOGGLE || id == PSP_CMD_SELECT_REPOS)
        return true;
    TReposContext context;
    if ((id == PSP_CMD_CONNECT || id == PSP_CMD_DISCONNECT) &&
        GetReposContext(GetReposNode(), context))
    {
        const bool connected = context.pConnection->IsConnected();
        const bool connecting = IsConnectInProgress(context.pConnection);
        // Connect is enabled when neither connected nor connecting. Disconnect is also enabled
        // during a connect, because that is how the user cancels it.
        return id == PSP_CMD_CONNECT ? !connected && !connecting : connected || connecting;
    }
    return CPerspective::HandleBaseUpdateUI(id);
}

void CSplitPerspective::RefreshToolbar()
{
    if (!m_pSplitTB)
        return;
    // The size has to be set before the tools are added, and Realize has to follow the last one,
    // or the bar does not show them properly. FitFilter comes at the end because the new tool
    // count decides whether the field still fits.
    m_pSplitTB->SetToolBitmapSize(CSplitPspTB::GetToolPictureSize(IsSmallToolbar()));
    m_pSplitTB->ClearTools();
    PopulateToolbar(m_pSplitTB);
    m_pSplitTB->Realize();
    m_pSplitTB->FitFilter();
}

void CSplitPerspective::CreateSplitter(wxWindow* parent)
{
    m_pSplitter = new CSplitPspSplitter(parent, this);
}

void CSplitPerspective::RefreshRepos()
{
    if (m_pReposTB)
        m_pReposTB->Populate(GetTBReposNode(), GetWorkspaceNode());
    RefreshToolbar();
}

void CSplitPerspective::CreateReposTB(wxWindow* parent, wxSizer* sizer)
{
    m_pReposTB = new CPspReposTB(parent);
    m_pReposTB->Populate(GetTBReposNode(), GetWorkspaceNode());
    if (sizer)
        sizer->Add(m_pReposTB, 0, wxEXPAND);
}

// Makes the bar without its filter field, which waits for the first SetNode. If the bar is in no
// sizer by then, no row is made and CSplitPspTB::OnSize positions the field itself.
void CSplitPerspective::CreateFilterTB(wxWindow* parent, wxSizer* sizer)
{
    m_pSplitTB = new CSplitPspTB(parent, CPerspectivePtr(this));
    if (sizer)
        sizer->Add(m_pSplitTB, 0, wxEXPAND);
}

CMappingFolderNodePtr GetPerspectiveWorkspace(CPerspective* psp)
{
    if (!psp || psp->GetType() != PSP_WORKSPACE)
        return CMappingFolderNodePtr();
    // The type value does not prove the class, so the cast is checked too and a mismatch gives an
    // empty pointer.
    CSplitPerspective* split = dynamic_cast<CSplitPerspective*>(psp);
    return split ? split->GetWorkspaceNode() : CMappingFolderNodePtr();
}

} // namespace TARNIX::VWX
