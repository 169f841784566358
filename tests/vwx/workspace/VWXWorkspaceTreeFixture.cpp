#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBConnectTables.h"
#include "vrm/VRMClock.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXFolderItemNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <filesystem>

namespace TARNIX::TEST
{

void CWorkspaceTreeTest::SetUp()
{
    CRevisionFixture::SetUp();
    TakeLoggedErrors();
    VRM::SetClock(&m_oClock);
    VWX::CApplication& app = wxGetApp();
    app.SetFrame(nullptr);
    ASSERT_TRUE(app.OnInit());
    m_pNodeFrame = new CNodeFrame;
    app.SetFrame(m_pNodeFrame);
    app.SetTopWindow(m_pNodeFrame);
    m_pNodeFrame->Show();
    // A window manager maps a window at a few pixels first and places it by rules of its own:
    // what a test centres on the frame (a wait's window, a question) waits until it has painted
    // where and as large as it stands.
    SettleScreen();
    Pump();
    VWX::InstallWorkspaceWindows(VWX::Services());
    VRO::COptionsConfig().SetShowDeletedMappingItems(true);
    UseAccess(0x82);
}

void CWorkspaceTreeTest::TearDown()
{
    VWX::CApplication& app = wxGetApp();
    // A command's background task ends with its completion part at idle time: it runs before
    // the workspace and the views it used go.
    EXPECT_TRUE(WaitUntil([&app] { return app.GetWaitCount() == 0; }));
    LeaveRepos();
    m_pRepos.reset();
    m_pAccessView = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
    Pump();
    app.SetFrame(nullptr);
    for (wxWindow* window : wxTopLevelWindows)
        window->Destroy();
    Pump();
    VWX::EmptyServerNodeFactory();
    Pump();
    // The program's temporary folder lasts as long as the process: the revision copies a test
    // made there, named by workspace, file and revision, would be taken for the next test's.
    app.OnExitBase();
    VRM::SetClock(nullptr);
    CRevisionFixture::TearDown();
}

void CWorkspaceTreeTest::UseAccess(unsigned int access)
{
    // As in the program, the repository has one view: the workspace's. A changed access word
    // comes as a new row for that view, and the tree works through it.
    m_pRepos.reset();
    VDB::TUserReposRecord record = m_pReposView->GetRecord();
    record.Access = access;
    m_pReposView->UpdateRec(record);
    m_pAccessView = m_pReposView;
    m_pRepos = std::make_unique<VWX::CReposNodeFactory>(nullptr, m_pAccessView.GetObject());
}

VWX::CMappingFolderNodePtr CWorkspaceTreeTest::Root()
{
    return m_pRepos->GetMappingNode(m_oWorkspace);
}

VWX::CMappingFolderNodePtr CWorkspaceTreeTest::OpenIn(VWX::CReposNodeFactory* repos)
{
    if (!repos || !repos->GetRepos())
        return VWX::CMappingFolderNodePtr();
    // The workspace counts its own view only: the fixture holds the one it lends.
    m_pOpenedIn = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(repos->GetRepos());
    Workspace().SetReposViewProxy(m_pOpenedIn.GetObject());
    return repos->GetMappingNode(m_oWorkspace);
}

void CWorkspaceTreeTest::LeaveRepos()
{
    if (!m_pOpenedIn.IsOk())
        return;
    Workspace().SetReposViewProxy(m_pReposView.GetObject());
    m_pOpenedIn = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
}

VWX::CWorkspaceNodeFactory& CWorkspaceTreeTest::Factory()
{
    return *Root()->GetFactory();
}

unsigned int CWorkspaceTreeTest::AddFile(const std::string& name, const char* text,
                                         unsigned int folder)
{
    return AddFile(name, text, folder, {{"stored " + name + "\n", REV_FULL}});
}

unsigned int CWorkspaceTreeTest::AddFileWithRevisions(const std::string& name, const char* text,
                                                      const std::vector<TStoredRev>& revisions)
{
    return AddFile(name, text, 0, revisions);
}

unsigned int CWorkspaceTreeTest::AddFile(const std::string& name, const char* text,
                                         unsigned int folder,
                                         const std::vector<TStoredRev>& revisions)
{
    if (folder == 0)
        folder = m_nRoot;
    unsigned int id = 0;
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        files.Add(&file);
        file.ParentID = file.ID + 5000;
        files.Update(&file);
        id = file.ID;
        files.Close();
        txn.Commit();
    }
    CWorkspaceBuilder(DB()).AddUserFile(folder, Wide(name).wc_str(), id, 1, 0, 0);
    Store(id, 1, revisions);
    CWorkspaceBuilder(DB()).ListFile(1, folder, Wide(name).wc_str(), id);
    if (text)
        m_tRoots.WriteFile("ws/" + FolderText(folder) + name, text);
    return id;
}

unsigned int CWorkspaceTreeTest::AddFolder(const std::string& name, unsigned int parent,
                                           bool onDisk)
{
    if (parent == 0)
        parent = m_nRoot;
    CWorkspaceBuilder build(DB());
    const unsigned int id = build.AddFolder(1, parent, Wide(name).wc_str());
    build.AddUserFolder(parent, Wide(name).wc_str(), id);
    m_aFolderText[id] = FolderText(parent) + name + "/";
    if (onDisk)
        std::filesystem::create_directories(m_tRoots.Sub("ws/" + m_aFolderText[id]));
    return id;
}

std::string CWorkspaceTreeTest::FolderText(unsigned int folder) const
{
    auto found = m_aFolderText.find(folder);
    return found == m_aFolderText.end() ? std::string() : found->second;
}

std::string CWorkspaceTreeTest::Children(VWX::CNodePtr node)
{
    node->Refresh(0, true, false);
    std::string text;
    const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
    {
        auto* item = dynamic_cast<VWX::CFolderItemNode*>(children[i].GetNode());
        text += (text.empty() ? "" : " ") + (item ? Narrow(item->GetTreeTxt()) : std::string("?")) +
                ":" + std::to_string(children[i].GetType());
    }
    return text;
}

} // namespace TARNIX::TEST
