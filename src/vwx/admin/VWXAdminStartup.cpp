#include "vwxadmin/VWXAdminStartup.h"

#include "vro/VROConnectionProxy.h"
#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/diff/VWXDiffOptions.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamSheetPages.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxadmin/VWXAdminNodeRows.h"
#include "vwxadmin/VWXCustomActionCtrl.h"
#include "vwxadmin/VWXEventLog.h"
#include "vwxadmin/VWXMIMEAppPages.h"
#include "vwxadmin/VWXMIMEAppsPropSheet.h"
#include "vwxadmin/VWXMIMEDiffPages.h"
#include "vwxadmin/VWXMIMENodes.h"
#include "vwxadmin/VWXNewPolicySetWizard.h"
#include "vwxadmin/VWXPolicySetNodes.h"
#include "vwxadmin/VWXReposAdminOpeners.h"
#include "vwxadmin/VWXScriptNodes.h"
#include "vwxadmin/VWXSelectCustomActionDlg.h"

namespace TARNIX::VWX
{

namespace
{

// The runner behind "Custom Actions" of the server, repository, stream, workspace folder and
// changeset nodes: their actions and context IDs.
void RunCustomActions(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                      const VCM::CArray<VRO::TCustomAction>& actions, unsigned int context1,
                      unsigned int context2, unsigned int context3)
{
    if (actions.GetCount() == 0)
        return;
    CSelectCustomActionDlg dialog(parent, connection, actions, context1, context2, context3);
    dialog.ShowModal();
}

} // namespace

void InstallAdminWindows(CServices& services)
{
    InstallAdminNodeRows(services);
    services.Get<CConnectionNodeOpeners>().m_fCustomAction =
        [](wxWindow* parent, VRM::CConnectionProxy* proxy,
           const VCM::CArray<VRO::TCustomAction>& actions, unsigned int repos, unsigned int stream,
           unsigned int change)
    { RunCustomActions(parent, proxy, actions, repos, stream, change); };
    services.Get<CReposNodeOpeners>().m_fCustomActions = &RunCustomActions;
    InstallReposAdminWindows(services);
    services.Get<CStreamOpeners>().m_fCustomActions = &RunCustomActions;
    services.Get<CWorkspaceOpeners>().m_fCustomActions = &RunCustomActions;
    services.Get<CStreamSheetPages>().m_fCustomActionsPage =
        [](CPropertySheetBase* sheet, VRM::IConnectionProxyBase* connection, unsigned int repos,
           unsigned int stream, bool readOnly)
    {
        auto* page = new CPropSheetCustomActionPg(sheet, connection, repos, stream, readOnly);
        return TStreamSheetPage{page, page};
    };
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_MIME_ADMIN,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CMIMEAdminNode(&factory)); });
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_MIME_ADMIN,
        [](CReposNodeFactory& factory) { return MadeNode(new CMIMEAdminNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetNodeMaker<VDB::TMIMERecord>(
        NODE_MIME,
        [](CConnectionNodeFactory& factory, const VDB::TMIMERecord& type)
        { return MadeNode(new CMIMENode(&factory, type)); },
        [](void* node, const VDB::TMIMERecord& type)
        { static_cast<CMIMENode*>(node)->UpdateMIME(type); });
    services.Get<CReposNodeMakers>().SetNodeMaker<VDB::TMIMERecord>(
        NODE_MIME,
        [](CReposNodeFactory& factory, const VDB::TMIMERecord& type)
        { return MadeNode(new CMIMENode(&factory, type)); },
        [](void* node, const VDB::TMIMERecord& type)
        { static_cast<CMIMENode*>(node)->UpdateMIME(type); });
    services.Get<CPolicySetsNodeOpeners>().m_fWizard =
        [](wxWindow* parent, VRM::IConnectionProxyBase* connection, unsigned int copyFrom)
    {
        CNewPolicySetWizard wizard(parent, connection, copyFrom);
        return wizard.Run();
    };
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_POLICY_SETS,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CPolicySetsNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetNodeMaker<VRO::TPolicySet>(
        NODE_POLICY_SET,
        [](CConnectionNodeFactory& factory, const VRO::TPolicySet& set)
        { return MadeNode(new CPolicySetNode(set, &factory)); },
        [](void* node, const VRO::TPolicySet& set)
        { static_cast<CPolicySetNode*>(node)->Update(set); });
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_EVENT_LOG,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CEventLogNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetNodeMaker<VRO::TEvent>(
        NODE_EVENT,
        [](CConnectionNodeFactory& factory, const VRO::TEvent& event)
        { return MadeNode(new CEventNode(&factory, event)); },
        [](void* node, const VRO::TEvent& event)
        { static_cast<CEventNode*>(node)->UpdateEvent(event); });
    services.Get<CConnectionNodeMakers>().SetKeptMaker(
        NODE_SCRIPTS,
        [](CConnectionNodeFactory& factory) { return MadeNode(new CScriptsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_REPOS_SCRIPTS,
        [](CReposNodeFactory& factory) { return MadeNode(new CReposScriptsNode(&factory)); });
    services.Get<CConnectionNodeMakers>().SetNodeMaker<unsigned short, const wchar_t*>(
        NODE_SCRIPT, [](CConnectionNodeFactory& factory, unsigned short id, const wchar_t* name)
        { return MadeNode(new CScriptNode(&factory, id, name)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned short, const wchar_t*>(
        NODE_REPOS_SCRIPT, [](CReposNodeFactory& factory, unsigned short id, const wchar_t* name)
        { return MadeNode(new CReposScriptNode(&factory, id, name)); });
    services.Get<CFileTypePageMakers>().SetMakers(
        [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter) -> CDiffOptionsPageBase*
        { return new CMIMEAppsPropSheetDiffOptionsPg(sheet, filter); },
        [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter) -> CDiffFontsPageBase*
        { return new CMIMEAppsPropSheetDiffFontsPg(sheet, filter); },
        [](CPropertySheetBase* sheet, const VRO::TMIMEAppFilter& filter) -> CMergeFontsPageBase*
        { return new CMIMEAppsPropSheetMergeFontsPg(sheet, filter); });
    services.Get<COptionsMIMEPgOpeners>().m_fSheet =
        [](wxWindow* parent, const VRO::TMIMEAppFilter& filter)
    {
        CMIMEAppsPropSheet sheet(parent, filter);
        return sheet.RunPropertySheet();
    };
    services.Get<COpenWithDlgOpeners>().m_fAppSheet =
        [](wxWindow* parent, VRO::TMIMEApp& app, bool& top)
    {
        CMIMEAppPropSheet sheet(parent, app, false, true, true);
        const int result = sheet.RunPropertySheet();
        if (result == wxID_OK)
        {
            app = sheet.GetApp();
            top = sheet.IsTop();
        }
        return result;
    };
}

} // namespace TARNIX::VWX
