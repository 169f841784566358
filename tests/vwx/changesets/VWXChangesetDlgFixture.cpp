/*
 * Starts the application with a recording main window, builds the node factories over a workspace
 * and opens changeset windows on them. SetUp replaces the node maker for the current changeset, so
 * the window lists the items a test gave through AddItem and not those of the database. These
 * items pass through static members of CTestChangeset, which have to be filled before a node is
 * made or lists its children. TearDown undoes the registrations and releases the objects in the
 * order their raw pointers require.
 */
#include "VWXChangesetDlgFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vrm/VRMClock.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXNodeTable.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"

namespace TARNIX::VWX
{
// The workspace family's start-up, as the entry point calls it: the workspace node factory
// these tests show the changeset window through.
void InstallWorkspaceWindows(VWX::CServices& services);
} // namespace TARNIX::VWX

namespace TARNIX::TEST
{

// Static because the nodes are made inside the factory's maker, where a test can't pass anything
// in. The items are read at each DoRefresh, but limit and count are copied when a node is made, so
// a later change reaches only later nodes.
std::vector<CTestChangeItem*> CTestChangeset::s_aItems;
unsigned int CTestChangeset::s_nLimit = 0;
unsigned int CTestChangeset::s_nRealCount = 0;

void CChangesetDlgTest::SetUp()
{
    CRevisionFixture::SetUp();
    TakeLoggedErrors();
    VRM::SetClock(&m_oClock);
    VWX::CApplication& app = wxGetApp();
    app.SetFrame(nullptr);
    ASSERT_TRUE(app.OnInit());
    m_pPspFrame = new CPspFrame;
    app.SetFrame(m_pPspFrame);
    app.SetTopWindow(m_pPspFrame);
    m_pPspFrame->SetSize(1100, 760);
    m_pPspFrame->Show();
    m_pPsp = new CTestPerspective(m_pPspFrame);
    Pump();
    VWX::InstallWorkspaceWindows(VWX::Services());
    VWX::InstallChangesetsWindows(VWX::Services());
    // Has to come after the install calls, so that this maker is the one in force for the kind. It
    // copies the change record behind m_pChange, which must not be null.
    VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(
        VWX::NODE_CURRENT_CHANGESET,
        [](VWX::CMappingNodeFactory& factory, const VWX::TMappingKindArgs& args)
        {
            return VWX::MadeNode<VWX::CCurrentChangesetNode>(
                new CTestChangeset(&factory, *args.m_pChange));
        });
    m_pItemFactory = std::make_unique<CTestNodeFactory>();
    // Static values outlive a test, so what an earlier one left is cleared here.
    CTestChangeset::s_aItems.clear();
    CTestChangeset::s_nLimit = 0;
    CTestChangeset::s_nRealCount = 0;
    UseAccess(0x80);
}

void CChangesetDlgTest::TearDown()
{
    VWX::CApplication& app = wxGetApp();
    Pump();
    app.SetFrame(nullptr);
    // Destroy puts off the deletion of a top-level window until idle time; the Pump after the loop
    // lets it happen while the factories and items still exist.
    for (wxWindow* window : wxTopLevelWindows)
        window->Destroy();
    Pump();
    // The repository factory was given a raw pointer to the access view, so it goes before the
    // view. Likewise the static list is emptied before the items it points to, and the items go
    // before the factory they were made with.
    m_pRepos.reset();
    m_pAccessView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
    CTestChangeset::s_aItems.clear();
    m_aItems.clear();
    m_pItemFactory.reset();
    // The services outlive the fixture, so an empty maker takes the place of the one that makes
    // test nodes.
    VWX::Services().Get<VWX::CMappingNodeMakers>().SetKindMaker(VWX::NODE_CURRENT_CHANGESET,
                                                                VWX::TMappingKindMaker());
    VWX::EmptyServerNodeFactory();
    // The clock is a member of the fixture, so the pointer to it must be gone before the fixture
    // is.
    VRM::SetClock(nullptr);
    CRevisionFixture::TearDown();
}

// Can be called again during a test to change the access word. The old factory is dropped first
// because it points into the view that is replaced here.
void CChangesetDlgTest::UseAccess(unsigned int access)
{
    m_pRepos.reset();
    VDB::TUserReposRecord record;
    record.ConnectionID = 1;
    record.ReposID = 7;
    record.Name = L"repo";
    record.Access = access;
    m_pAccessView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
        new VRO::CReposViewProxy(m_pConnection.GetObject(), record));
    m_pRepos = std::make_unique<VWX::CReposNodeFactory>(nullptr, m_pAccessView.GetObject());
}

// The result belongs to m_pRepos, so a pointer fetched before a UseAccess call must not be used
// after it.
VWX::CMappingNodeFactory* CChangesetDlgTest::Factory()
{
    return m_pRepos->GetMappingFactory(m_oWorkspace);
}

// Only fills a record; nothing is written to the database. Change number 3 is the one AddItem
// gives its items.
VRO::TChange CChangesetDlgTest::LocalChange(const VCM::CString& changeID,
                                            const VCM::CString& description)
{
    VRO::TChange change;
    change.m_nChangeID = 3;
    change.m_strChangeID = changeID;
    change.m_nStreamID = 2;
    change.m_strDescription = description;
    change.m_strClientName = L"client-1";
    change.m_bIsOurChange = true;
    change.m_bLocalFlag = true;
    return change;
}

// m_aItems owns the item and the static list gets a plain pointer to it. The pointer stays valid
// as the vector grows, because only the unique_ptr moves. Item numbers are taken as given, without
// a check for duplicates.
CTestChangeItem* CChangesetDlgTest::AddItem(VWX::TNodeType type, unsigned short kind,
                                            unsigned int fileID, const std::string& path,
                                            unsigned int itemNo)
{
    VRO::TChangeItem item;
    item.m_nChangeID = 3;
    item.m_nItemNo = itemNo;
    item.m_nType = kind;
    item.m_nFileID = fileID;
    item.m_oPath.Parse(Wide(path));
    item.m_nLocalNewRevision = 1;
    item.m_nServerNewRevision = 1;
    m_aItems.push_back(std::make_unique<CTestChangeItem>(m_pItemFactory.get(), type, item));
    CTestChangeset::s_aItems.push_back(m_aItems.back().get());
    return m_aItems.back().get();
}

// The window is a child of the main window and is not deleted here; it goes when TearDown destroys
// the top-level windows.
VWX::CChangesetDlg* CChangesetDlgTest::Open(VWX::CChangesetDlgData* data)
{
    auto* dlg = new VWX::CChangesetDlg(m_pPspFrame, VWX::CPerspectivePtr(m_pPsp), data);
    dlg->SetSize(wxRect(wxPoint(0, 0), m_pPspFrame->GetClientSize()));
    dlg->Show();
    dlg->Populate();
    dlg->Layout();
    PumpUntil([dlg] { return dlg->IsShownOnScreen(); });
    Pump(10);
    return dlg;
}

std::string CChangesetDlgTest::ReadState(const std::string& group, const std::string& key)
{
    // The state file escapes blanks in group and key names ("contents\\ sash\\ pos"); the key is
    // compared without the escapes.
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "g=[s for s in c.sections() if s.replace(chr(92),'')==sys.argv[2]]\n"
        "v=[b for a,b in (c.items(g[0]) if g else []) if a.replace(chr(92),'')==sys.argv[3]]\n"
        "print(v[0] if v else '<none>')\n";
    const std::string file = StateFilePath();
    return Run("python3 -c \"" + script + "\" '" + file + "' '" + group + "' '" + key + "'");
}

} // namespace TARNIX::TEST
