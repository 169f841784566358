/*
 * Stands in for the stream browser and the workspace views so that the merge wizards can run in a
 * test. The install functions put makers into the shared VWX::Services() slots. The wizards' pages
 * then get plain list boxes, which read one stream list held for the whole process.
 * CTestMappingFactory passes repository questions on to the factory it was given, logs requests in
 * m_aCalls, and runs an integration followed by a sync on its workspace. Install before a wizard
 * is built and remove afterwards, because slots and list outlive a single test.
 */
#include "VWXMergeTestSupport.h"

#include "vwxmerge/VWXPendingMergesNodes.h"

#include "vcm/VCMFilePath.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vroops/VROIntegStateMerge.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/listbox.h>

namespace TARNIX::TEST
{

namespace
{

// One list shared by every picker. The boxes look rows up here at each call and keep no copy, so
// changing it while a box is open shifts or invalidates that box's rows.
TPickerStreams& Streams()
{
    static TPickerStreams streams;
    return streams;
}

// A list box of the test's streams, as a page of a picker would show them.
class CStreamList : public wxListBox
{
public:
    explicit CStreamList(wxWindow* parent) : wxListBox(parent, wxID_ANY)
    {
        // Rows are appended in list order and the box isn't sorted, so row i is Streams()[i].
        // Chosen, ChosenPath and Choose all rely on that.
        for (const auto& [id, path] : Streams())
            Append(wxString::FromUTF8(path));
    }
    // 0 means that no row is selected, so an installed stream must not have the ID 0.
    unsigned int Chosen() const
    {
        const int row = GetSelection();
        return row == wxNOT_FOUND ? 0 : Streams()[static_cast<size_t>(row)].first;
    }
    std::string ChosenPath() const
    {
        const int row = GetSelection();
        return row == wxNOT_FOUND ? std::string() : Streams()[static_cast<size_t>(row)].second;
    }
    // Selects the first row with this ID. With main as 1 and main/dev as 2, Choose(2) selects row
    // 1 and Chosen() then gives 2. An unknown ID returns false and leaves the selection as it was.
    bool Choose(unsigned int id)
    {
        for (size_t i = 0; i < Streams().size(); ++i)
            if (Streams()[i].first == id)
            {
                SetSelection(static_cast<int>(i));
                return true;
            }
        return false;
    }
};

// Both bases have GetSelection and SetSelection, and the overrides below would hide the list box's
// row versions. The using lines keep all of them callable on the panel.
class CTestPanel : public CStreamList, public VWX::IStreamSelectionPanel
{
public:
    CTestPanel(wxWindow* parent, VWX::CReposNodeFactory* factory, unsigned int flags)
        : CStreamList(parent), IStreamSelectionPanel(factory, flags)
    {
    }
    using CStreamList::GetSelection;
    using CStreamList::SetSelection;
    using IStreamSelectionPanel::SetSelection;
    bool Initialise() override { return true; }
    bool SetSelection(const unsigned int& streamID, const VCM::CFilePath&) override
    {
        return Choose(streamID);
    }
    bool SetSelection(const VRO::TStreamData& item, const VCM::CFilePath&) override
    {
        return Choose(item.StreamID);
    }
    // Fills in only the name; the other output arguments keep what the caller put there. Without a
    // selection the name is empty and the result false.
    bool GetSelection(VCM::CFilePath&, VCM::CString& name, VCM::CFilePath&, bool, VCM::CString&,
                      bool) override
    {
        name = wxString::FromUTF8(ChosenPath());
        return Chosen() != 0;
    }
    VCM::CString GetSelectedDisplayName() override { return wxString::FromUTF8(ChosenPath()); }
    unsigned int GetSelectedStreamID() override { return Chosen(); }
    // Writes only the stream ID, which becomes 0 when nothing is selected.
    bool GetSelectedStream(unsigned int& streamID, unsigned int&, unsigned int&,
                           VCM::CFilePath&) override
    {
        streamID = Chosen();
        return streamID != 0;
    }
    bool RefreshSelectedNode(int) override { return Chosen() != 0; }
    wxWindow* GetPickerWindow() override { return this; }
    VCM::CString GetSelectedStreamPath() override { return wxString::FromUTF8(ChosenPath()); }
    int GetProjectsTab() const override { return -1; }
    int GetMyTasksTab() const override { return -1; }
    int GetStreamsTab() const override { return 0; }
};

class CTestTree : public CStreamList, public VWX::IStreamTree
{
public:
    using CStreamList::CStreamList;
    // The page-chain test casts this window to wxListBox and selects row 1, so the tree has to be
    // the list box itself.
    wxWindow* GetTreeWindow() override { return this; }
    unsigned int GetSelectedStreamID() override { return Chosen(); }
    bool ValidateSelection() override { return Chosen() != 0; }
};

class CTestStreamFactory : public VWX::CStreamNodeFactory
{
public:
    using CStreamNodeFactory::CStreamNodeFactory;
    VWX::CStreamNodePtr GetStreamNode() override { return {}; }
    // The merge family's own node, through the table.
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        // The cast is unchecked: whatever is registered under NODE_STREAM_PENDING_MERGES must
        // really be a CStreamPendingMergesNode.
        return VWX::CStreamPendingMergesNodePtr(static_cast<VWX::CStreamPendingMergesNode*>(
            Nodes()
                .Get<VWX::CStreamNodeFactory>(VWX::NODE_STREAM_PENDING_MERGES, VWX::TNodeKey())
                .object));
    }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return {};
    }
    void ResetCustomActions() override {}
};

} // namespace

void InstallTestStreamFactories()
{
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [](VWX::CReposNodeFactory& owner, const VRO::TStream& stream) -> VWX::CStreamNodeFactory*
    { return new CTestStreamFactory(&owner, stream); };
}

void RemoveTestStreamFactories()
{
    // Empties the slot; a maker that was there before the install is not put back.
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory = nullptr;
}

void InstallTestPickers(const TPickerStreams& streams)
{
    Streams() = streams;
    // The makers capture nothing. Each box reads Streams() when it is constructed, so a later
    // install changes what new boxes list.
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel =
        [](wxWindow* parent, VWX::CPerspectivePtr, VWX::CReposNodeFactory* factory,
           unsigned int flags) -> VWX::IStreamSelectionPanel*
    { return new CTestPanel(parent, factory, flags); };
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fStreamTree =
        [](wxWindow* parent, VRO::CReposViewProxy*, long, unsigned int) -> VWX::IStreamTree*
    { return new CTestTree(parent); };
}

void RemoveTestPickers()
{
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel = nullptr;
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fStreamTree = nullptr;
    Streams().clear();
}

// ---- the workspace factory ----

CTestMappingFactory::CTestMappingFactory(VWX::CReposNodeFactory* repos,
                                         VCM::TObjectRef<VRW::CWorkspace> workspace)
    : m_pRepos(repos), m_oWorkspace(workspace)
{
}

// Defaulted here because the header only forward-declares VRW::CWorkspace. m_pRepos is not
// deleted, so the repository's factory must outlive this object.
CTestMappingFactory::~CTestMappingFactory() = default;

void CTestMappingFactory::RemoveNode(VWX::CNode*) {}

VWX::CConnectionNodeFactory* CTestMappingFactory::GetConnectionFactory()
{
    return m_pRepos ? m_pRepos->GetConnectionFactory() : nullptr;
}

void CTestMappingFactory::SetWorkspace(VCM::TObjectRef<VRW::CWorkspace>& workspace)
{
    m_oWorkspace = workspace;
}

VCM::TObjectRef<VRW::CWorkspace> CTestMappingFactory::GetWorkspace() const
{
    return m_oWorkspace;
}

VRO::CReposViewProxy* CTestMappingFactory::GetRepos()
{
    return m_pRepos ? m_pRepos->GetRepos() : nullptr;
}

VRM::IConnectionProxyBase* CTestMappingFactory::GetConnection()
{
    return m_pRepos ? m_pRepos->GetConnection() : nullptr;
}

VWX::CNodePtr CTestMappingFactory::GetPendingChangesetRow(const VRO::TChange& change)
{
    // The merge-issues test expects the last recorded call to begin with "pending ", so this text
    // is part of what the tests check.
    m_aCalls.push_back("pending " + std::to_string(change.m_nRefNo));
    return VWX::CNodePtr();
}

// The last flag is ignored: the work is done before the call returns, whichever value is passed.
void CTestMappingFactory::IntegratePendingChanges(VWX::CPerspectivePtr, unsigned int changeID, bool)
{
    // Recorded before the early return, so a test sees the request even when nothing runs; change
    // 42 gives "integrate 42". On that return m_bConflicts keeps its earlier value.
    m_aCalls.push_back("integrate " + std::to_string(changeID));
    if (!m_bIntegrate || !m_oWorkspace.IsOk())
        return;
    VRW::CWorkspacePtr attached(m_oWorkspace.GetObject());
    VRW::CWorkspace& workspace = *m_oWorkspace.GetObject();
    VRO::CIntegStateMerge integ(workspace.GetConnection(), m_oWorkspace, false, VCM::CString());
    // A started integration is finalised, one that did not start is cleaned up. The sync below
    // follows in both cases.
    if (integ.Start(VRO::IntegTypeAutoMerge, false, changeID))
        integ.Finalise();
    else
        integ.Cleanup();
    // Read before the sync, so it reports only the integration's conflicts.
    m_bConflicts = integ.HasConflicts();
    VRO::CSyncState sync(attached, nullptr);
    sync.AddFolder(1, 0, VCM::CFilePath());
    if (sync.SyncToLatest(false))
        sync.Finalise();
    else
        sync.Cleanup();
}

} // namespace TARNIX::TEST
