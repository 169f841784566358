/*
 * Registers the stream windows with the program's services, so that other code can create them
 * through makers without knowing their classes. InstallStreamsWindows sets the node makers and the
 * perspective creator, then calls InstallStreamPickers and InstallStreamAdministration. The makers
 * are lambdas without captures that run later, when a node, window or dialog is asked for.
 */
#include "vwxstreams/VWXStreamsStartup.h"

#include "vro/VROChangeEnum.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamSelectionDlg.h"
#include "vwxstreams/VWXStreamSelectionPanel.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsPsp.h"

namespace TARNIX::VWX
{

namespace
{

// The stream tree as the other families hold it.
class CPickerStreamTree : public CStreamTreeCtrl, public IStreamTree
{
public:
    // Takes style before streamID, while the base takes them the other way round; both are
    // integers, so a swap would compile. The mode is fixed to STREAM.
    CPickerStreamTree(wxWindow* parent, VRO::CReposViewProxy* repository, long style,
                      unsigned int streamID)
        : CStreamTreeCtrl(parent, repository, streamID, TMode::STREAM, style)
    {
    }
    wxWindow* GetTreeWindow() override { return this; }
    // A selected folder is reported as 0, so callers can't take a folder's ID for a stream's.
    unsigned int GetSelectedStreamID() override { return IsStreamFolder() ? 0 : GetStreamID(); }
    bool ValidateSelection() override { return ValidateAndWarnUser(false); }
};

} // namespace

void InstallStreamsWindows(CServices& services)
{
    // Gives each stream its own factory, tied to the repository factory that owns it and to the
    // stream's record.
    services.Get<CStreamNodeMakers>().m_fFactory =
        [](CReposNodeFactory& owner, const VRO::TStream& stream) -> CStreamNodeFactory*
    { return new CStreamTreeFactory(&owner, stream); };
    CStreamTreeFactory::RegisterNodeMakers(services);
    services.Get<CReposNodeMakers>().SetKeptMaker(NODE_STREAMS, [](CReposNodeFactory& factory)
                                                  { return MadeNode(new CStreamsNode(&factory)); });
    services.Get<CReposNodeMakers>().SetKeptMaker(
        NODE_STREAM_HIERARCHY,
        [](CReposNodeFactory& factory) { return MadeNode(new CStreamHierarchyNode(&factory)); });
    // Two functions are registered: one makes the placeholder and the other hands a newer record
    // to an existing one. The cast from void* is unchecked, so both must keep to the same node
    // class.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TChange>(
        NODE_STREAM_PLACEHOLDER,
        [](CReposNodeFactory& factory, const VRO::TChange& change)
        { return MadeNode(new CStreamPlaceholderNode(&factory, change)); },
        [](void* node, const VRO::TChange& change)
        { static_cast<CStreamPlaceholderNode*>(node)->UpdatePlaceholder(change); });
    // CStreamsPsp expects a valid repository, so an empty handle gives no perspective at all.
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_STREAMS,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return repos.IsOk() ? new CStreamsPsp(parent, repos) : nullptr; });
    InstallStreamPickers(services);
    InstallStreamAdministration(services);
}

// Can be called without the rest of the windows, since it touches only the picker makers.
void InstallStreamPickers(CServices& services)
{
    services.Get<CStreamPickerMakers>().m_fPanel = [](wxWindow* parent, CPerspectivePtr perspective,
                                                      CReposNodeFactory* factory,
                                                      unsigned int flags) -> IStreamSelectionPanel*
    { return new CStreamSelectionPanel(parent, perspective, factory, flags); };
    services.Get<CStreamPickerMakers>().m_fStreamTree =
        [](wxWindow* parent, VRO::CReposViewProxy* repository, long style,
           unsigned int streamID) -> IStreamTree*
    { return new CPickerStreamTree(parent, repository, style, streamID); };
    // The two makers differ in where the folders come from, a repository or a workspace. Both take
    // enabled before readOnly, two bools that are easily swapped.
    services.Get<CStreamPickerMakers>().SetFolderTreeMakers(
        [](wxWindow* parent, VRO::CReposViewProxy* repository, bool enabled,
           bool readOnly) -> IStreamFolderTree*
        { return new CStreamFolderTreeCtrl(parent, repository, enabled, readOnly); },
        [](wxWindow* parent, const VRW::CWorkspacePtr& workspace, bool enabled,
           bool readOnly) -> IStreamFolderTree*
        { return new CStreamFolderTreeCtrl(parent, workspace, enabled, readOnly); });
    // Both dialogs live on the stack, run modally and return the ShowModal result. The
    // by-reference argument is the starting selection as well as the answer.
    services.Get<CStreamPickerMakers>().SetDialogs(
        [](wxWindow* parent, CReposNodeFactory* factory, unsigned int& streamID)
        {
            CStreamSelectionDlg dialog(parent, factory, streamID);
            const int result = dialog.ShowModal();
            // Written back on OK alone. With 12 passed in and 15 picked, OK leaves 15, while
            // Cancel leaves 12.
            if (result == wxID_OK)
                streamID = dialog.GetStreamID();
            return result;
        },
        [](wxWindow* parent, VRO::CReposViewProxy* repository, unsigned int streamID,
           const VCM::CString& rootText, VCM::CString& folderPath)
        {
            CStreamFolderSelectionDlg dialog(parent, repository, streamID, rootText, folderPath);
            const int result = dialog.ShowModal();
            // The path follows the same rule: after anything but OK the caller still has the path
            // it passed in.
            if (result == wxID_OK)
                folderPath = dialog.GetStreamFolderPath();
            return result;
        });
}

} // namespace TARNIX::VWX
