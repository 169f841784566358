#include "vwxstreams/VWXComponentWizard.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamSelectionPanel.h"

#include <wx/button.h>
#include <wx/textdlg.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr long kWizardError = 0x204;          // OK, error icon
constexpr long kWizardYesNo = 0x10A;          // Yes and No, exclamation icon
constexpr long kWizardOkCancel = 0x114;       // OK and Cancel, exclamation icon
constexpr unsigned int kSourceFlags = 0xC16C; // streams, folders, versions, features, releases
constexpr int kImageFolderOpen = 19;
constexpr int kImageFolderClosed = 20;

int WizardBox(const VCM::CString& text, long style, wxWindow* parent = nullptr,
              const VCM::CString& caption = VCM::CString(),
              const VCM::CString& key = VCM::CString())
{
    return wxGetApp().DisplayMessage(text, style, parent, caption, key);
}

// Runs work on the online view under the connection's cancellable progress; false offline,
// cancelled or failed.
template <class F>
bool OnView(VRO::CReposViewProxy* repos, const wchar_t* text, F&& work)
{
    if (!repos)
        return false;
    CServerProgressScope progress(repos->GetConnection(), text);
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        work(*view.GetObject());
    }
    catch (const EBaseException&)
    {
        return false;
    }
    return !progress.WasCancelled();
}

VCM::CFilePath PathOf(const VCM::CString& text)
{
    VCM::CFilePath path;
    if (!text.IsEmpty())
        path.Parse(text);
    return path;
}

} // namespace

// ---- the wizard ----

CStreamComponentWizard::CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                                               const unsigned int& dstStreamID)
    : CWizard(parent, L"Add Shared Folder",
              CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(6),
                                               1, VCM::CString())
                  .wc_str(),
              L"WizComponent", 82, CDlgConfig::SIZE_MEDIUM),
      m_eMode(TMode::ADD), m_pFactory(factory)
{
    m_tRecord.StreamID = dstStreamID;
}

CStreamComponentWizard::CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                                               const unsigned int& dstStreamID,
                                               const VCM::CFilePath& dstFolderPath)
    : CStreamComponentWizard(parent, factory, dstStreamID)
{
    m_eMode = TMode::ADD_TO_FOLDER;
    m_tRecord.FolderPath = dstFolderPath;
}

CStreamComponentWizard::CStreamComponentWizard(wxWindow* parent, CReposNodeFactory* factory,
                                               const VRO::TComponent& existing)
    : CWizard(parent, L"Update Shared Folder",
              CHelpDefsHelper::GetHelpFilePath(static_cast<CHelpDefsHelper::TAdminGuideChapter>(6),
                                               1, VCM::CString())
                  .wc_str(),
              L"WizComponent", 82, CDlgConfig::SIZE_MEDIUM),
      m_eMode(TMode::UPDATE), m_pFactory(factory), m_tRecord(existing)
{
}

CStreamComponentWizard::~CStreamComponentWizard() = default;

VRO::CReposViewProxy* CStreamComponentWizard::GetReposProxy() const
{
    return m_pFactory ? m_pFactory->GetRepos() : nullptr;
}

unsigned int CStreamComponentWizard::GetSrcStreamID() const
{
    return m_pSrc ? m_pSrc->GetStreamID() : 0;
}

VCM::CString CStreamComponentWizard::GetDstStreamPath() const
{
    VCM::CString path;
    const unsigned int stream = m_tRecord.StreamID;
    OnView(GetReposProxy(), L"Finding the stream...",
           [&](VRO::CReposView& view)
           {
               if (VRO::CStreamEnum* streams = view.GetStreamEnum())
                   path = streams->GetPathFromID(stream, false);
           });
    return path;
}

VCM::CString CStreamComponentWizard::GetDefaultDstFolderName() const
{
    return m_pSrc && m_pSrc->GetPanel() ? m_pSrc->GetPanel()->GetSelectedDisplayName()
                                        : VCM::CString();
}

void CStreamComponentWizard::WarnOfFeatureDestination() const
{
    const unsigned int streamID = m_tRecord.StreamID;
    bool feature = false;
    OnView(GetReposProxy(), L"Finding the stream...",
           [&](VRO::CReposView& view)
           {
               VRO::CStreamEnum* streams = view.GetStreamEnum();
               VRO::TStream stream;
               // The number the list sends last: the project item the stream belongs to.
               if (!streams || !streams->GetByID(streamID, stream) || stream.m_nLast == 0)
                   return;
               VRO::CStreamDataEnumPtr items = view.GetStreamDataEnumForID(stream.m_nLast, false);
               VRO::TStreamData item;
               unsigned int pos = 0;
               feature = items.IsOk() && items->GetFirst(item, pos) && item.ID == stream.m_nLast &&
                         item.Type == VDB::STREAM_TYPE_FEATURE;
           });
    if (!feature)
        return;
    // A warning only: the wizard goes on whatever the answer.
    CMessageBox box(wxGetApp().GetVisibleFrame(), L"Create Component within Feature",
                    L"Are you sure you want to create a component within a feature?",
                    wxOK | wxICON_EXCLAMATION, L"MsgCreateComponentWithinFeature", VCM::CString(),
                    L"It is very unusual to create a component within a feature. When the "
                    L"feature is merged back into the version the component will not be merged. "
                    L"You normally create the component within the version directly.");
    box.ShowModal();
}

bool CStreamComponentWizard::Run()
{
    if (m_eMode != TMode::UPDATE)
        WarnOfFeatureDestination();
    if (!m_pSrc)
        m_pSrc = new CStreamComponentWizSrcStreamPg(this);
    if (m_eMode != TMode::UPDATE && !m_pDst)
    {
        m_pDst = new CStreamComponentWizDstFolderPg(this);
        CWizardPage::Chain(m_pSrc, m_pDst);
    }
    return CWizard::Run(m_pSrc);
}

bool CStreamComponentWizard::OnFinished()
{
    m_tRecord.FolderPath = m_pDst ? m_pDst->GetFolderPath() : VCM::CFilePath();
    m_tRecord.LinkedStreamID = m_pSrc ? m_pSrc->GetStreamID() : 0;
    m_tRecord.LinkedFolderPath = m_pSrc ? m_pSrc->GetFolderPath() : VCM::CFilePath();
    return true;
}

// ---- the folder to share ----

CStreamComponentWizSrcStreamPg::CStreamComponentWizSrcStreamPg(CStreamComponentWizard* wizard)
    : CWizardPage(wizard, L"StreamComponentWizSrcStreamPg", L"Select Folder",
                  L"Which folder would you like to share?"),
      m_pComponentWizard(wizard), m_nStreamID(wizard->GetRecord().LinkedStreamID),
      m_oFolderPath(wizard->GetRecord().LinkedFolderPath)
{
}

void CStreamComponentWizSrcStreamPg::OnCreateControls()
{
    if (m_pPanel)
        return;
    m_pPanel = new CStreamSelectionPanel(this, CPerspectivePtr(), m_pComponentWizard->GetFactory(),
                                         kSourceFlags);
    m_pPanel->SetMinSize(wxSize(200, 200));
    CWindow::AttachCtrl(L"ctrlStreams", m_pPanel);
    m_pPanel->Initialise();
    if (m_nStreamID != 0)
        m_pPanel->SetSelection(m_nStreamID, m_oFolderPath);
    m_pPanel->SetFocus();
}

bool CStreamComponentWizSrcStreamPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    if (!m_pPanel)
        return false;
    unsigned int streamID = 0, itemID = 0, folderID = 0;
    VCM::CFilePath folder;
    // The panel says itself why a selection does not do.
    if (!m_pPanel->GetSelectedStream(streamID, itemID, folderID, folder) || streamID == 0)
        return false;
    m_nStreamID = streamID;
    m_nFolderID = folderID;
    m_oFolderPath = folder;
    return true;
}

// ---- where it goes ----

CStreamComponentWizDstFolderPg::CStreamComponentWizDstFolderPg(CStreamComponentWizard* wizard)
    : CWizardPage(wizard, L"StreamComponentWizDstFolderPg", L"Select Folder",
                  L"Where would you like to put the shared folder?"),
      m_pComponentWizard(wizard), m_oFolderPath(wizard->GetRecord().FolderPath)
{
    Bind(wxEVT_BUTTON, &CStreamComponentWizDstFolderPg::OnNew, this, XRCID("btnAdd"));
}

void CStreamComponentWizDstFolderPg::OnCreateControls()
{
    if (m_pTree)
        return;
    m_pTree = new CStreamFolderTreeCtrl(this, m_pComponentWizard->GetReposProxy(), true, false);
    m_pTree->SetMinSize(wxSize(200, 200));
    CWindow::AttachCtrl(L"ctrlFolders", m_pTree);
    const VCM::CString streamPath = m_pComponentWizard->GetDstStreamPath();
    if (!streamPath.IsEmpty())
        m_pTree->RefreshFolders(m_pComponentWizard->GetDstStreamID(), streamPath, VCM::CString());
    if (m_pComponentWizard->GetMode() == CStreamComponentWizard::TMode::ADD_TO_FOLDER)
    {
        m_pTree->SetSelection(m_pComponentWizard->GetDstFolderPath());
        // Once the page shows: the new folder's name is asked for at once.
        CallAfter([this] { DoNew(); });
    }
}

void CStreamComponentWizDstFolderPg::OnNew(wxCommandEvent&)
{
    DoNew();
}

void CStreamComponentWizDstFolderPg::DoNew()
{
    if (!m_pTree)
        return;
    VCM::CString name = m_pComponentWizard->GetDefaultDstFolderName();
    for (;;)
    {
        wxTextEntryDialog prompt(this, L"Please enter the new folder name", L"Tarnix", name,
                                 wxOK | wxCANCEL);
        if (prompt.ShowModal() != wxID_OK)
            return;
        name = prompt.GetValue();
        if (IsValidFolderName(name))
            break;
    }
    wxTreeItemId parent = m_pTree->GetSelection();
    if (!parent.IsOk())
        parent = m_pTree->GetRootItem();
    if (!parent.IsOk())
        return;
    auto* data = dynamic_cast<TStreamFolderItemData*>(m_pTree->GetItemData(parent));
    const wxTreeItemId item = m_pTree->AppendItem(
        parent, name, kImageFolderClosed, kImageFolderOpen,
        new TStreamFolderItemData(data ? data->GetPath() : VCM::CString(), name, false));
    m_pTree->EnsureVisible(item);
    m_pTree->SelectItem(item);
    VRO::CReposViewProxy* repos = m_pComponentWizard->GetReposProxy();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // Older servers take one new folder only.
    if (!connection || !connection->IsServerVersionAtLeast(2008, 2, true))
        if (wxWindow* add = FindWindow(XRCID("btnAdd")))
            add->Disable();
}

bool CStreamComponentWizDstFolderPg::ListFolder(const VCM::CFilePath& folder,
                                                std::vector<VCM::CString>& names,
                                                unsigned int& files)
{
    bool listed = false;
    files = 0;
    const unsigned int stream = m_pComponentWizard->GetDstStreamID();
    OnView(m_pComponentWizard->GetReposProxy(), L"Listing the folder...",
           [&](VRO::CReposView& view)
           {
               VRO::CFileEnum* list = view.GetStreamFileEnum(stream, folder, false, false);
               if (!list)
                   return;
               VRO::TListHold<VRO::CFileEnum> release(list);
               VRO::TFolder sub;
               for (bool more = list->GetFirstFolder(sub); more; more = list->GetNextFolder(sub))
                   names.push_back(sub.m_strName);
               VRO::TFile file;
               for (bool more = list->GetFirstFile(file); more; more = list->GetNextFile(file))
                   ++files;
               listed = true;
           });
    return listed;
}

bool CStreamComponentWizDstFolderPg::IsValidFolderName(const VCM::CString& name)
{
    if (name.IsEmpty())
    {
        WizardBox(L"Please enter a name for the Folder", MSGBOX_WARNING);
        return false;
    }
    // "." and ".." would name the folder itself or its parent, not a new folder.
    if (!VCM::IsValidFieldName(name, 7) || name == L"." || name == L"..")
    {
        WizardBox(L"Please enter a valid folder name", MSGBOX_WARNING);
        return false;
    }
    if (!m_pTree || !m_pTree->GetSelection().IsOk())
        return true;
    VRO::CReposViewProxy* repos = m_pComponentWizard->GetReposProxy();
    bool online = false;
    OnView(repos, L"Connecting...", [&](VRO::CReposView&) { online = true; });
    if (!online)
    {
        WizardBox(L"Failed to go online.", kWizardError);
        return false;
    }
    std::vector<VCM::CString> folders;
    unsigned int files = 0;
    if (!ListFolder(PathOf(m_pTree->GetSelectedPath()), folders, files))
        return true;
    for (const VCM::CString& folder : folders)
        if (folder.CmpNoCase(name) == 0 &&
            WizardBox(VCM::CString().Format(L"The folder '%s' already exists. Are you sure you "
                                            L"want to replace it?",
                                            name.wc_str()),
                      kWizardYesNo, nullptr, L"Replace Folder",
                      L"MsgReplaceFolderWithComponent") != 5103)
            return false;
    return true;
}

bool CStreamComponentWizDstFolderPg::OnExit(CWizard::TDirection direction)
{
    if (m_pComponentWizard->GetMode() == CStreamComponentWizard::TMode::UPDATE ||
        direction == CWizard::DIRECTION_BACKWARD)
        return true;
    if (m_pTree && m_pTree->IsSelectedItemComponent())
    {
        WizardBox(L"The destination folder cannot be a shared folder.", MSGBOX_WARNING, this);
        return false;
    }
    m_oFolderPath = PathOf(m_pTree ? m_pTree->GetSelectedPath() : VCM::CString());
    std::vector<VCM::CString> folders;
    unsigned int files = 0;
    if (ListFolder(m_oFolderPath, folders, files) && (files > 0 || !folders.empty()) &&
        WizardBox(L"This folder is not empty.\nAre you sure you want to delete these files?",
                  kWizardOkCancel, nullptr, L"Destination folder not empty",
                  L"ComponentDstFolderNotEmpty") != 5100)
        return false;
    return true;
}

} // namespace TARNIX::VWX
