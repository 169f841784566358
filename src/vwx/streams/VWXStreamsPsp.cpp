/*
 * Builds the Streams perspective's panel and the tree that controls it. Both start from the
 * repository's Streams node, found through StreamsNodeOf. The panel routes command, button and
 * update events to the perspective base, and the tree registers with the panel for as long as it
 * lives.
 */
#include "vwxstreams/VWXStreamsPsp.h"

#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXGettingStarted.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXStreamsNode.h"

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_STREAMS = static_cast<EImageId>(30);

// Each step may come up empty: an invalid repository, no factory or no Streams node all end in an
// empty handle.
CNodePtr StreamsNodeOf(const CReposNodePtr& repos)
{
    CReposNodeFactory* factory = repos.IsOk() ? repos->GetFactory() : nullptr;
    CStreamsNodePtr streams = factory ? factory->GetStreamsNode() : CStreamsNodePtr();
    return streams.IsOk() ? CNodePtr(streams.GetNode()) : CNodePtr();
}
} // namespace

CStreamsPsp::CStreamsPsp(wxWindow* parent, CReposNodePtr repos)
    : wxPanel(), CNotebookPsp(PSP_STREAMS, L"Streams", IMAGE_STREAMS, repos,
                              CMappingFolderNodePtr(), PSP_FLAG_SPLIT_TOOLBAR),
      m_oRepos(repos)
{
    if (repos.IsOk())
        SetNode(StreamsNodeOf(repos));
    // The panel was default-constructed, so no native window exists yet. Hiding it before Create
    // makes it start hidden instead of flashing up.
    Hide();
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    // Buttons of the program's commands only: a dialog hosted in the notebook keeps its own.
    Bind(wxEVT_MENU, &CStreamsPsp::OnCmd, this, 20000, 20393);
    // The range takes in the Streams node's ids, such as 20120 for creating a stream; a command
    // numbered outside it would not reach OnCmd.
    Bind(wxEVT_BUTTON, &CStreamsPsp::OnCmd, this, 20000, 20393);
    Bind(wxEVT_UPDATE_UI, &CStreamsPsp::OnUpdateUI, this, 20000, 20393);
    Bind(wxEVT_CLOSE_WINDOW, &CStreamsPsp::OnClose, this);
    Bind(wxEVT_SIZE, &CStreamsPsp::OnSizeEvent, this);
}

CStreamsPsp::~CStreamsPsp() = default;

void CStreamsPsp::Populate()
{
    CNotebookPsp::Populate();
    bool show = true;
    // Show starts as true and is also the default passed to Read, so the page appears until the
    // setting says otherwise.
    CDlgConfig(L"StreamGettingStarted", 0, 0).Read(L"show", &show, true);
    if (!show)
        return;
    CGettingStartedStreamNodePtr page = GetServerNodeFactory()->GetGettingStartedStreamNode();
    if (page.IsOk())
        OpenWindow(CNodePtr(page.GetNode()), 0, 0);
}

CPspCtrler* CStreamsPsp::CreateCtrler(wxWindow* parent)
{
    return new CStreamsPspCtrler(parent, this);
}

void CStreamsPsp::OnCmd(wxCommandEvent& event)
{
    // Skipping lets an unhandled command travel on to the parent windows.
    if (!HandleCmd(event.GetId()))
        event.Skip();
}

void CStreamsPsp::OnSizeEvent(wxSizeEvent& event)
{
    CSplitPerspective::OnSize();
    // Skipped so that the panel's default size handling still runs after the split layout.
    event.Skip();
}

CStreamsPspCtrler::CStreamsPspCtrler(wxWindow* parent, CStreamsPsp* psp)
    : CTreeView(parent, CPerspectivePtr(psp), StreamsNodeOf(psp->GetReposNode()),
                wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE),
      CPspCtrler(CPerspectivePtr(psp)), m_pPsp(psp)
{
    // Refreshed nodes reach the tree through its perspective.
    psp->RegisterNodeWindow(this);
}

// Undoes the registration made in the constructor, so that the perspective keeps no pointer to a
// destroyed tree.
CStreamsPspCtrler::~CStreamsPspCtrler()
{
    m_pPsp->UnregisterNodeWindow(this);
}

} // namespace TARNIX::VWX
