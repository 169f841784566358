#include "vcm/VCMFilePath.h"
#include "vro/VROFileHashEnum.h"
#include "vwx/controls/VWXPermissionsCtrl.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxstreams/VWXComponentNodes.h"
#include "vwxstreams/VWXMoveStreamDlg.h"
#include "vwxstreams/VWXStreamCompareNode.h"
#include "vwxstreams/VWXStreamPropSheet.h"
#include "vwxstreams/VWXStreamSearch.h"
#include "vwxstreams/VWXStreamWizard.h"
#include "vwxstreams/VWXStreamsNodeRows.h"
#include "vwxstreams/VWXStreamsStartup.h"

namespace TARNIX::VWX
{

namespace
{

// The permission pages' control: the foundation's, of the page's kind (2 file permissions, 4 a
// stream's, 8 a stream folder's), read only as the sheet found the user's rights.
class CStreamPermissions final : public IPermissionsControl
{
public:
    CStreamPermissions(wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
                       const TItemPermissions& permissions)
    {
        m_oCtrl.CreatePermissionControls(
            page, sizer, connection, false, static_cast<VDB::TPermissionType>(permissions.m_nType),
            &permissions.m_aOwnIDs, &permissions.m_aOwnRights, &permissions.m_aInheritedIDs,
            &permissions.m_aInheritedRights, permissions.m_bReadOnly);
        m_oCtrl.BindPermissionEvents(page);
    }
    bool CheckPermissions() override { return m_oCtrl.CheckPermissions(); }
    bool IsDirty() const override { return m_oCtrl.IsDirty(); }
    bool GetPermissions(VCM::CArray<unsigned int>& ids, VCM::CArray<unsigned int>& rights) override
    {
        return m_oCtrl.GetPermissions(ids, rights);
    }

private:
    CPermissionsCtrl m_oCtrl;
};

} // namespace

void InstallStreamAdministration(CServices& services)
{
    // The rows of the kinds this family declares itself (Find in Files and its results).
    InstallStreamsNodeRows(services);
    services.Get<CStreamPropSheetMakers>().m_fPermissions =
        [](wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
           const TItemPermissions& permissions) -> std::unique_ptr<IPermissionsControl>
    { return std::make_unique<CStreamPermissions>(page, sizer, connection, permissions); };
    services.Get<CStreamOpeners>().m_fNewStream = [](wxWindow* parent, VRO::CReposViewProxy* repos,
                                                     unsigned int folderID, bool folder,
                                                     bool offerImport, bool& createdWorkspace)
    {
        CStreamWizard wizard(parent, repos, folderID, folder, offerImport);
        const bool created = wizard.Run();
        createdWorkspace = wizard.CreatedWorkspace();
        return created;
    };
    services.Get<CStreamOpeners>().m_fStreamFrom =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CStreamWizard wizard(parent, repos, stream, VCM::CString());
        return wizard.Run();
    };
    // A changeset's Create > Stream From: the changeset is not asked for again.
    services.Get<CStreamOpeners>().m_fStreamFromChangeset =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream,
           const VCM::CString& changeID)
    {
        CStreamWizard wizard(parent, repos, stream, changeID);
        return wizard.Run();
    };
    services.Get<CStreamOpeners>().m_fMoveStream =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CMoveStreamDlg dialog(parent, repos, stream);
        return dialog.ShowModal();
    };
    services.Get<CStreamOpeners>().m_fStreamProperties =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TStream& stream)
    {
        CStreamPropSheet sheet(parent, repos, stream);
        return sheet.RunPropertySheet();
    };
    services.Get<CReposNodeMakers>().SetNodeMaker<VCM::CString, VCM::CFilePath>(
        NODE_STREAM_SEARCH,
        [](CReposNodeFactory& factory, const VCM::CString& text, const VCM::CFilePath& folder)
        { return MadeNode(new CStreamSearchNode(&factory, text, folder)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<>(
        NODE_STREAM_SEARCH_RESULTS, [](CReposNodeFactory& factory)
        { return MadeNode(new CStreamSearchResultsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetNodeMaker<unsigned int, VCM::CString, VRO::TFileSearchInfo>(
        NODE_STREAM_SEARCH_RESULT_FILE,
        [](CReposNodeFactory& factory, const unsigned int& stream, const VCM::CString& text,
           const VRO::TFileSearchInfo& info)
        { return MadeNode(new CStreamSearchResultFileNode(&factory, stream, text, info)); });
    // The line's revision travels in the getter's column.
    services.Get<CReposNodeMakers>()
        .SetNodeMaker<unsigned int, unsigned int, VCM::CFilePath, unsigned int, VCM::CString,
                      unsigned int, VCM::CString>(
            NODE_STREAM_SEARCH_RESULT_FILE_LINE,
            [](CReposNodeFactory& factory, const unsigned int& stream, const unsigned int& file,
               const VCM::CFilePath& path, const unsigned int& line, const VCM::CString& text,
               const unsigned int& revision, const VCM::CString& lineText)
            {
                return MadeNode(new CStreamSearchResultFileLineNode(
                    &factory, stream, file, path, revision, text, line, lineText));
            });
    services.Get<CReposNodeMakers>().SetNodeMaker<VCM::CString, VCM::CString>(
        NODE_STREAM_COMPARE,
        [](CReposNodeFactory& factory, const VCM::CString& left, const VCM::CString& right)
        { return MadeNode(new CStreamCompareNode(&factory, left, right)); });
    // Enabled only once the compare tool registered its panel (CViewMakers::m_fComparePanel).
    services.Get<CStreamOpeners>().m_fCompare =
        [](CPerspectivePtr psp, CReposNodeFactory* factory, const VCM::CString& path)
    {
        CPerspective* perspective = psp.GetPerspective();
        if (!factory || !perspective || !Services().Get<CViewMakers>().m_fComparePanel)
            return;
        CStreamCompareNodePtr node = factory->GetStreamCompareNode(path, VCM::CString());
        if (node.IsOk())
            perspective->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
    };
    services.Get<CStreamOpeners>().m_fFindInFiles =
        [](CPerspectivePtr psp, CReposNodeFactory* factory, const VCM::CString& path)
    {
        CPerspective* perspective = psp.GetPerspective();
        if (!factory || !perspective)
            return;
        CStreamSearchNodePtr node = GetStreamSearchNode(*factory, path, VCM::CFilePath());
        if (node.IsOk())
            perspective->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
    };
    // Every shared folder of the repository, listed under the repository from 2014.1 on.
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_COMPONENTS_ADMIN,
        [](CReposNodeFactory& factory) { return MadeNode(new CComponentsAdminNode(&factory)); });
    services.Get<CStreamOpeners>().m_fDeleteQuestion =
        [](wxWindow* parent, const VCM::CString& name)
    {
        CDeleteStreamDlg dialog(parent, name);
        return dialog.ShowModal();
    };
}

} // namespace TARNIX::VWX
