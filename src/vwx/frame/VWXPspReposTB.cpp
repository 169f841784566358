/*
 * Shows which server and repository are in use and whether the connection is up, beside tools to
 * toggle the connection and to choose a repository. The constructor places every control and tool
 * once; Populate later only changes their images, texts and visibility, then lays the bar out
 * again. The state picks two opposite images, one for the status icon and one for the connect
 * tool.
 */
#include "vwx/frame/VWXPspReposTB.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/frame/VWXToolLabel.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

namespace
{

// The keys are those of the File menu.
const wchar_t* const CONNECT_HELP = L"Connect to the server (Ctrl+N)";
const wchar_t* const DISCONNECT_HELP = L"Disconnect from the server (Ctrl+D)";
const wchar_t* const SELECT_REPOS_HELP = L"Select a different repository (Ctrl+R)";

// Without a main frame there is no image factory, so a plain 16 by 16 bitmap stands in and the bar
// can still be built.
wxBitmap NormalBitmap(int image)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return wxBitmap(16, 16);
    return frame->GetImageFactory()->GetToolbarBitmap(image, false, false);
}

} // namespace

CPspReposTB::CPspReposTB(wxWindow* parent)
    : wxToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    SetToolBitmapSize(frame ? frame->GetImageFactory()->GetTBSize() : wxSize(16, 16));
    // The bar is the parent of the icon and the label, as AddControl requires, and destroys them;
    // the two pointers are not to be deleted.
    m_pStatusIcon = new wxStaticBitmap(this, wxID_ANY, NormalBitmap(CONNECTED_IMAGE));
    // The digits only give the label a width for the first layout; Populate puts the caption in
    // their place.
    m_pStatusLabel = new wxStaticText(this, wxID_ANY, L"1234567890123456789012345");
    AddControl(new wxStaticText(this, wxID_ANY, L" "), wxEmptyString);
    AddControl(m_pStatusIcon, wxEmptyString);
    AddControl(m_pStatusLabel, wxEmptyString);
    // Takes up the spare width, which pushes the two tools to the right end.
    AddStretchableSpace();
    AddTool(PSP_CMD_CONNECT_TOGGLE, wxEmptyString, NormalBitmap(CONNECTED_IMAGE), CONNECT_HELP);
    AddTool(PSP_CMD_SELECT_REPOS, wxEmptyString, NormalBitmap(SELECT_REPOS_IMAGE),
            SELECT_REPOS_HELP);
    Realize();
}

// With server "srv", connected, user "ann", repository "main" and no workspace, the tip has three
// lines: "Server : srv [connected]", "User : ann" and "Repository : main". A workspace adds three
// more, for stream, workspace and path.
VCM::CString CPspReposTB::FormatToolTip(const VCM::CString& server, bool connected,
                                        const VCM::CString& user, const VCM::CString& repos,
                                        const CMappingFolderNodePtr& workspace)
{
    const wchar_t* state = connected ? L"connected" : L"disconnected";
    VCM::CString tip;
    TWorkspaceTexts texts;
    if (workspace.IsOk())
    {
        GetWorkspaceTexts(workspace, texts);
        tip.Format(L"Server : %s [%s]%sUser : %s%sRepository : %s%sStream : %s%sWorkspace : "
                   L"%s%sPath : %s",
                   server, state, L"\n", user, L"\n", repos, L"\n", texts.strStreamPath, L"\n",
                   texts.strFriendlyName, L"\n", texts.strLocalPath);
    }
    else
        tip.Format(L"Server : %s [%s]%sUser : %s%sRepository : %s", server, state, L"\n", user,
                   L"\n", repos);
    return tip;
}

void CPspReposTB::Populate(CReposNodePtr repos, CMappingFolderNodePtr workspace)
{
    m_oRepos = repos;
    m_oWorkspace = workspace;
    TReposContext context;
    // Both arguments are stored even when no context is found; then only the status part is
    // hidden.
    if (GetReposContext(repos, context))
    {
        m_pStatusIcon->Show();
        m_pStatusLabel->Show();
        VRM::CServerInfo& info = context.pConnection->GetServerInfo();
        const VCM::CString server = info.GetServer();
        const VCM::CString name = context.pRepos->GetName();
        VCM::CString caption;
        caption.Format(L" %s/%s", server, name);
        const bool connected = context.pConnection->IsConnected();
        const VCM::CString tip =
            FormatToolTip(server, connected, info.GetUsername(), name, workspace);
        m_nStatusImage = connected ? CONNECTED_IMAGE : OFFLINE_IMAGE;
        // The tool shows the state a click leads to, the icon the present one: while connected,
        // the icon has CONNECTED_IMAGE and the tool OFFLINE_IMAGE with the disconnect help.
        m_nConnectImage = connected ? OFFLINE_IMAGE : CONNECTED_IMAGE;
        const wchar_t* help = connected ? DISCONNECT_HELP : CONNECT_HELP;
        m_pStatusIcon->SetBitmap(NormalBitmap(m_nStatusImage));
        SetToolNormalBitmap(PSP_CMD_CONNECT_TOGGLE, NormalBitmap(m_nConnectImage));
        SetToolShortHelp(PSP_CMD_CONNECT_TOGGLE, help);
        SetToolLongHelp(PSP_CMD_CONNECT_TOGGLE, help);
        m_pStatusIcon->SetToolTip(tip);
        m_pStatusLabel->SetToolTip(tip);
        // Server and repository names are shown as they stand: no mnemonics.
        m_pStatusLabel->SetLabelText(caption);
        // The label must be fitted after its text is set and before Realize, which places the
        // controls by their sizes.
        FitToolLabel(*m_pStatusLabel);
    }
    else
    {
        m_pStatusIcon->Hide();
        m_pStatusLabel->Hide();
    }
    // Needed on both paths, since hiding or showing the status controls changes the layout too.
    Realize();
}

} // namespace TARNIX::VWX
