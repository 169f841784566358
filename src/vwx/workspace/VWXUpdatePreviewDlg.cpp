/*
 * Decides whether an update may go ahead, asking the user only when there is something to show.
 * RunDialog checks the option, refreshes the integration changesets node from the server, looks
 * for a child that passes IsFromAnotherWorkspace and only then shows the dialog. The list filters
 * its rows with the same test, so a changeset that causes the dialog to open also passes the
 * list's filter. OnPreModal fills the list from the node RunDialog found, so RunDialog has to come
 * first.
 */
#include "vwxworkspace/VWXUpdatePreviewDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
// Serves as the resource file's name, the name of the dialog inside it and the key given to
// CDlgConfig, so the layout must be renamed together with it.
const wchar_t* const PSZ_RES = L"UpdatePreviewDlg";
}

// ---- the list ----

CUpdatePreviewListView::CUpdatePreviewListView(wxWindow* parent, CPerspectivePtr perspective,
                                               int type)
    : CListView(parent, perspective, type, wxID_ANY, wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE,
                0)
{
}

CMappingNodeFactory* CUpdatePreviewListView::GetFactory()
{
    CNodePtr node = GetNode();
    // The type is tested before the cast. A null result makes DisplayNodeInList reject each child,
    // so the list stays empty while it shows another kind of node.
    if (!node.IsOk() || node->GetType() != NODE_INTEG_CHANGESETS)
        return nullptr;
    return dynamic_cast<CMappingNodeFactory*>(node->GetFactory());
}

bool CUpdatePreviewListView::DisplayNodeInList(CNodePtr, CNodePtr child)
{
    return CUpdatePreviewDlg::IsFromAnotherWorkspace(child, GetFactory());
}

// ---- the dialog ----

bool CUpdatePreviewDlg::IsFromAnotherWorkspace(CNodePtr node, CMappingNodeFactory* factory)
{
    if (!factory || !node.IsOk() || node->GetType() != NODE_CHANGESET)
        return false;
    auto* changeset = dynamic_cast<IMappingChangeset*>(node.GetNode());
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    VRO::TChange change;
    // The order matters: GetChangeRecord fills the record, and its mapping ID is read only after
    // that succeeded. With a workspace ID of 12, a change with mapping ID 12 gives false and one
    // with 15 gives true. A missing record or workspace counts as not foreign.
    return changeset && workspace.IsOk() && changeset->GetChangeRecord(change) &&
           change.m_nMappingID != workspace.GetObject()->GetID();
}

CUpdatePreviewDlg::CUpdatePreviewDlg(wxWindow* parent, CMappingNodeFactory* factory)
    : m_pFactory(factory), m_pDlgConfig(std::make_unique<CDlgConfig>(PSZ_RES, 0, 0))
{
    // The window is created by LoadDialog, not by the base constructor. On failure m_bLoaded stays
    // false, the setup below is skipped and RunDialog must not show the dialog.
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_RES))
        return;
    m_bLoaded = true;
    SetTitle(L"Update Preview");
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const wxIconBundle icons = frame->GetIconFromID(28);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
    if (wxWindow* ok = FindWindow(XRCID("btnOK")))
    {
        ok->Bind(wxEVT_BUTTON, &CUpdatePreviewDlg::OnOkButton, this);
        if (auto* button = dynamic_cast<wxButton*>(ok))
            button->SetDefault();
    }
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
    {
        cancel->Bind(wxEVT_BUTTON, &CUpdatePreviewDlg::OnCancelButton, this);
        // The layout's button has its own id instead of wxID_CANCEL, so Escape has to be pointed
        // at it.
        SetEscapeId(cancel->GetId());
    }
    m_pDlgConfig->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CUpdatePreviewDlg::~CUpdatePreviewDlg()
{
    // The list is a child window, destroyed by the base class after this body, so it can still be
    // called here. It leaves its node before the dialog drops its own reference.
    if (m_pListView)
        m_pListView->OnNavigateAway(true);
    // Only the geometry of a dialog the user saw is kept.
    if (m_bShown)
        m_pDlgConfig->Finalise(static_cast<wxTopLevelWindow*>(this));
    m_pIntegChangesetsNode = CNodePtr();
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES));
}

bool CUpdatePreviewDlg::RunDialog()
{
    try
    {
        // With previews off the update goes ahead before the server is asked anything.
        if (!VRO::COptionsConfig().GetUpdatePreviews())
            return true;
        // Another family's kind: found as a generic handle.
        if (auto* factory = dynamic_cast<CWorkspaceNodeFactory*>(m_pFactory))
            m_pIntegChangesetsNode = factory->GetSingleNode(NODE_INTEG_CHANGESETS);
        if (m_pIntegChangesetsNode.IsOk())
        {
            // Asks the server for the stream's new changesets: the window stays live under the
            // progress, whose Cancel calls the update off.
            {
                // The inner block ends the progress and the wait before the children are scanned
                // and the dialog opens.
                VRM::CProgressBarAuto bar(m_pFactory ? m_pFactory->GetConnection() : nullptr);
                bar.Begin(L"Looking for new changesets", 1, true, false);
                CProgressServerWait wait;
                m_pIntegChangesetsNode->Refresh(0, true, false);
                // A cancel may show up here after Refresh has returned, or as the exception caught
                // below; both call the update off without a message.
                if (wait.WasCancelled())
                    return false;
            }
            bool found = false;
            CNodePtr child;
            unsigned int pos = 0;
            // Stops at the first match, since one foreign changeset is enough to show the dialog;
            // pos carries the place in the children between calls.
            for (bool more = m_pIntegChangesetsNode->GetFirstListChildItem(child, pos);
                 more && !found; more = m_pIntegChangesetsNode->GetNextListChildItem(child, pos))
                found = IsFromAnotherWorkspace(child, m_pFactory);
            if (!found)
                return true;
        }
    }
    catch (const VRM::EProgressCancel&)
    {
        // The user called the update off.
        return false;
    }
    catch (const EBaseException& error)
    {
        wxLogWarning(L"Handled Exception: %s", error.GetErrorMessage().wc_str());
        // The update is called off: the user is told why.
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(VCM::CString().Format(L"The update preview failed - %s.",
                                                         error.GetErrorMessage().wc_str()),
                                   false);
        return false;
    }
    // Checked only now, so a missing layout matters only when the dialog would have been shown. It
    // doesn't block the update.
    if (!m_bLoaded)
    {
        wxLogError(L"The layout \"%s\" could not be loaded; the preview was skipped.", PSZ_RES);
        return true;
    }
    m_bShown = true;
    return ShowModal() == wxID_OK;
}

void CUpdatePreviewDlg::OnPreModal()
{
    // Made here and not in the constructor, because the node it shows is known only after
    // RunDialog looked it up. The node is set before the list is populated, and Layout runs after
    // the list has been attached under the layout's "lstChanges".
    m_pListView = new CUpdatePreviewListView(this, CPerspectivePtr(), 0);
    if (auto* title = dynamic_cast<wxStaticText*>(FindWindow(XRCID("staticTitle"))))
    {
        wxFont font = title->GetFont();
        font.SetWeight(wxFONTWEIGHT_BOLD);
        title->SetFont(font);
    }
    m_pListView->SetEnableSingleSelection(true);
    m_pListView->SetNode(m_pIntegChangesetsNode);
    m_pListView->Initialise();
    m_pListView->PopulateIfNecessary(true);
    CWindow::AttachCtrl(L"lstChanges", m_pListView);
    Layout();
    // Done last, so that the keyboard starts on OK and not in the list.
    if (wxWindow* ok = FindWindow(XRCID("btnOK")))
        ok->SetFocus();
}

void CUpdatePreviewDlg::OnOkButton(wxCommandEvent&)
{
    // The tick counts only with OK; Cancel ignores it. Once stored, later calls of RunDialog
    // return true at the option test.
    if (auto* dontShow = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkDontShow"))))
        if (dontShow->GetValue())
            VRO::COptionsConfig().SetUpdatePreviews(false);
    EndModal(wxID_OK);
}

void CUpdatePreviewDlg::OnCancelButton(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
