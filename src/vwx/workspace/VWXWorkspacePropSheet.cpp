#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vro/VROReposAccess.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"

#include <memory>
#include <wx/listctrl.h>

namespace TARNIX::VWX
{

namespace
{

const VCM::CString& HelpLocation()
{
    static const VCM::CString location =
        CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_WORKSPACES, 1, VCM::CString());
    return location;
}

VCM::CString ReposName(CReposNodeFactory* repos)
{
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    return proxy ? proxy->GetName() : VCM::CString();
}

VCM::CString NewTitle(const wchar_t* format, CReposNodeFactory* repos)
{
    VCM::CString title;
    title.Format(format, ReposName(repos).wc_str());
    return title;
}

bool IsDialog(wxWindow* parent)
{
    return dynamic_cast<wxDialog*>(parent) != nullptr;
}

} // namespace

CWorkspacePropSheet::CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos,
                                         unsigned int streamID, const VCM::CFilePath& streamFolder)
    : CPropertySheetBase(parent, NewTitle(L"New '%s' Workspace", repos).wc_str(),
                         HelpLocation().wc_str(), L"WorkspacePropSheet", 5, CDlgConfig::SIZE_LARGE),
      m_pRepos(repos), m_oStreamFolder(streamFolder), m_bAsyncUpdate(!IsDialog(parent))
{
    if (streamID == 0)
    {
        // The stream of the last workspace made here, where streams are chosen directly.
        VRO::CReposViewProxy* proxy = GetRepos();
        VRM::IConnectionProxyBase* connection = proxy ? proxy->GetConnection() : nullptr;
        if (connection && (proxy->GetReposAccess() & VRO::ACCESS_PROJECTS) == 0)
            streamID = VRO::COptionsConfig().GetLastCreatedWorkspaceStream(
                connection->GetServerInfo().GetID(), proxy->GetID());
    }
    m_tStreamData.StreamID = streamID;
}

CWorkspacePropSheet::CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos,
                                         const VRO::TStreamData& item, bool asyncUpdate)
    : CPropertySheetBase(parent, NewTitle(L"New %s Workspace", repos).wc_str(),
                         HelpLocation().wc_str(), L"WorkspacePropSheet", 5, CDlgConfig::SIZE_LARGE),
      m_pRepos(repos), m_tStreamData(item), m_bAsyncUpdate(asyncUpdate && !IsDialog(parent))
{
}

CWorkspacePropSheet::CWorkspacePropSheet(wxWindow* parent, CReposNodeFactory* repos,
                                         VCM::TObjectRef<VRW::CWorkspace> workspace)
    : CPropertySheetBase(parent, L"Workspace Details", HelpLocation().wc_str(),
                         L"WorkspacePropSheet", 5, CDlgConfig::SIZE_LARGE),
      m_pRepos(repos), m_oWorkspace(std::move(workspace)), m_bAmend(m_oWorkspace.IsOk()),
      m_bAsyncUpdate(!IsDialog(parent))
{
    if (!m_bAmend)
        return;
    VRW::CWorkspace* ws = m_oWorkspace.GetObject();
    m_tStreamData.StreamID = ws->GetStreamID();
    if (ws->GetStreamDataID() == 0)
        return;
    try
    {
        // The project item the workspace is for, kept only while it is still on its stream.
        VRO::CReposViewProxy* proxy = GetRepos();
        VCM::TObjectInvokeRef<VRO::CReposView> view =
            proxy ? proxy->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
        if (!view.IsOk())
            return;
        VRO::CStreamDataEnumPtr items = view->GetStreamDataEnumForID(ws->GetStreamDataID(), false);
        VRO::TStreamData item;
        if (items.IsOk() && items.GetObject()->GetByID(ws->GetStreamDataID(), item) &&
            item.StreamID == ws->GetStreamID())
            m_tStreamData = item;
    }
    catch (const EBaseException&)
    {
        // The project item stays unknown and the sheet shows the workspace without it.
    }
}

CWorkspacePropSheet::~CWorkspacePropSheet() = default;

VRO::CReposViewProxy* CWorkspacePropSheet::GetRepos() const
{
    return m_pRepos ? m_pRepos->GetRepos() : nullptr;
}

unsigned int CWorkspacePropSheet::GetStreamID() const
{
    if (!m_oWorkspace.IsOk() || (m_bStreamChangeEnabled && m_pGenPage))
        return m_pGenPage ? m_pGenPage->GetStreamId() : 0;
    return m_oWorkspace.GetObject()->GetStreamID();
}

int CWorkspacePropSheet::RunPropertySheet()
{
    m_nNewMappingID = 0;
    m_pGenPage = new CWorkspacePropSheetGenPg(this);
    AddPage(m_pGenPage, L"General", true);
    // A row chosen in a picker's list (a task among the user's tasks) by Return or a double
    // click is the sheet's OK, as the OK button is.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { CallAfter([this] { DoOk(); }); });
    return CPropertySheetBase::RunPropertySheet();
}

bool CWorkspacePropSheet::OnOk()
{
    if (!m_bAmend)
    {
        if (m_bCreated)
        {
            // The workspace exists already: only its first update is left to start.
            return m_bDeferredChanges || RunFirstUpdate();
        }
        if (!CreateWorkspace())
            return false;
    }
    if (m_bDeferredChanges)
        return true;
    return FinaliseChanges();
}

bool CWorkspacePropSheet::CreateWorkspace()
{
    VRO::CReposViewProxy* proxy = GetRepos();
    VRW::CWorkspaceEnum* list = proxy ? proxy->GetWorkspaceEnum() : nullptr;
    if (!list)
    {
        wxGetApp().DisplayMessage(L"Failed to create the workspace: the repository's workspaces "
                                  L"cannot be read.",
                                  wxOK | wxICON_EXCLAMATION, this, VCM::CString(), VCM::CString());
        return false;
    }
    m_nNewMappingID = 0;
    VCM::CArray<VCM::CFilePath> roots = m_pGenPage->GetRootPaths();
    VCM::CArray<VCM::CFilePath> locals = m_pGenPage->GetMappedPaths();
    if (!list->ValidateMappingArrays(locals, roots, true))
        return false;
    {
        // What AddWorkspace would refuse is refused before the server is asked anything.
        VCM::CArray<VCM::CFilePath> check = locals;
        bool inside = false;
        VCM::CFilePath clash;
        if (list->CheckForExistingWorkspaces(check, m_pGenPage->IsMultiUser(), inside, clash))
        {
            if (CFrameBase* frame = wxGetApp().GetFrame())
                frame->DisplayErrorMsg(
                    VCM::CString().Format(L"You already have a workspace in folder '%s'. You "
                                          L"must delete this workspace first.",
                                          clash.GeneratePath().wc_str()),
                    false);
            return false;
        }
    }
    // The server calls come once every local check passed.
    if (!m_pGenPage->PrepareOnServer())
        return false;
    list->AddWorkspace(
        m_pGenPage->GetStreamId(), static_cast<VDB::TLineEnding>(m_pGenPage->GetLineEnding()),
        m_pGenPage->GetStreamName().wc_str(), roots, locals, &m_nNewMappingID,
        m_pGenPage->GetDownloadHistoric(), m_pGenPage->GetStoreInHome(), m_pGenPage->GetReadOnly(),
        m_pGenPage->GetFriendlyName(), m_pGenPage->IsMultiUser(), m_pGenPage->GetMonitored());
    if (m_nNewMappingID == 0)
        return false;
    m_bCreated = true;
    m_oWorkspace = list->GetWorkspaceByID(m_nNewMappingID);
    m_pGenPage->StoreDefaults();
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        frame->NtfWorkspaceUpdate();
    // The repository's workspaces list it from now on, while its first update fills it.
    CMyWorkspacesNodePtr mine = m_pRepos->GetMyWorkspacesNode();
    if (mine.IsOk())
        mine->Refresh(0, true, true);
    return true;
}

bool CWorkspacePropSheet::FinaliseChanges()
{
    return m_bAmend ? ApplyChanges() : RunFirstUpdate();
}

bool CWorkspacePropSheet::ApplyChanges()
{
    VRW::CWorkspace* ws = m_oWorkspace.GetObject();
    if (!ws || !m_pGenPage)
        return true;
    // A project item without a stream was chosen: its stream is made first (a refusal keeps
    // the sheet open with nothing changed), then switched to.
    if (m_pGenPage->GetStreamId() == 0 && !m_pGenPage->PrepareOnServer())
        return false;
    const VCM::CString name = m_pGenPage->GetFriendlyName();
    const bool readOnly = m_pGenPage->GetReadOnly();
    const bool monitored = m_pGenPage->GetMonitored();
    if (name != ws->GetFriendlyName() || readOnly != ws->IsReadOnly() ||
        monitored != ws->IsMonitored())
    {
        VRO::CReposViewProxy* proxy = GetRepos();
        VRW::CWorkspaceEnum* list = proxy ? proxy->GetWorkspaceEnum() : nullptr;
        if (list)
        {
            if (list->UpdateWorkspace(ws->GetID(), name, readOnly, monitored))
            {
                if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
                    frame->NtfWorkspaceUpdate();
            }
            else
                wxGetApp().DisplayMessage(L"Failed to update workspace friendly name",
                                          wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                          VCM::CString());
        }
    }
    const unsigned int stream = m_pGenPage->GetStreamId();
    if (stream != 0 && stream != ws->GetStreamID() && m_bAutoRebase && m_pRepos)
    {
        // The switch runs as Switch Workspace's background task, which reports its outcome.
        CMappingFolderNodePtr root = m_pRepos->GetMappingNode(m_oWorkspace);
        if (!root.IsOk() || !root->DoAsyncRebase(CPerspectivePtr(), stream, true, false))
            wxGetApp().DisplayMessage(L"Failed to switch the workspace to the chosen stream.",
                                      wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                      VCM::CString());
    }
    return true;
}

bool CWorkspacePropSheet::RunFirstUpdate()
{
    if (!m_oWorkspace.IsOk() || !m_pRepos)
        return true;
    CMappingFolderNodePtr root = m_pRepos->GetMappingNode(m_oWorkspace);
    if (!root.IsOk())
        return true;
    const unsigned int task = m_pGenPage ? m_pGenPage->GetTaskID() : 0;
    if (m_bAsyncUpdate)
    {
        // The update reports its own failure; the workspace exists either way.
        root->DoAsyncUpdate(CPerspectivePtr(), false, true, task, false);
        return true;
    }
    // The caller waits for the update: the program's events keep running meanwhile, the
    // update's own progress takes the user's cancel, and so does this sheet's Cancel, which
    // closes it once the wait has ended. A failed or cancelled update keeps the sheet open.
    struct TFirstUpdate
    {
        CProgressServerWait* m_pWait = nullptr; // null once nobody waits
        bool m_bFinished = false;
        bool m_bUpdated = false;
    };
    auto state = std::make_shared<TFirstUpdate>();
    CProgressServerWait wait(0);
    state->m_pWait = &wait;
    const bool started = root->DoAsyncUpdate(CPerspectivePtr(), false, true, task, false,
                                             [state](bool updated)
                                             {
                                                 state->m_bFinished = true;
                                                 state->m_bUpdated = updated;
                                                 if (state->m_pWait)
                                                     state->m_pWait->Finish();
                                             });
    if (started && !state->m_bFinished)
        wait.Run(nullptr, true);
    state->m_pWait = nullptr;
    return started && state->m_bFinished && state->m_bUpdated && !wait.WasCancelled();
}

} // namespace TARNIX::VWX
