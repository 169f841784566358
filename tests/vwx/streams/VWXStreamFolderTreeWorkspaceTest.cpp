// The folder tree of a stream as a workspace has it: on a real workspace of each engine, the
// folders the tree lists, every level opened, are the folders `find -type d` finds below the
// workspace's root, in the same "a/b" form as the repository variant.

#include "vrm/VRMClock.h"
#include "vrw/VRWRevisionFixture.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace TARNIX::TEST
{
namespace
{

class StreamFolderTreeWorkspaceTest : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        VRM::SetClock(&m_oClock);
        VWX::InstallStreamPickers(VWX::Services());
        // The application started as the program starts it, a recording main window in
        // place of the program's.
        VWX::CApplication& app = wxGetApp();
        app.SetFrame(nullptr);
        ASSERT_TRUE(app.OnInit());
        m_pFrame = new CRecordingFrame;
        app.SetFrame(m_pFrame);
        app.SetTopWindow(m_pFrame);
        m_pFrame->SetSize(360, 420);
    }
    void TearDown() override
    {
        VWX::CApplication& app = wxGetApp();
        Pump();
        app.SetFrame(nullptr);
        for (wxWindow* window : wxTopLevelWindows)
            window->Destroy();
        // The tree lets go of the workspace before the fixture closes it.
        Pump();
        VRM::SetClock(nullptr);
        CRevisionFixture::TearDown();
    }
    // A versioned folder below the parent (the root for 0), on disk too.
    unsigned int Folder(const std::string& path, unsigned int parent)
    {
        const std::string name = path.substr(path.rfind('/') + 1);
        CWorkspaceBuilder build(DB());
        const unsigned int id =
            build.AddFolder(1, parent ? parent : m_nRoot, wxString::FromUTF8(name).wc_str());
        build.AddUserFolder(parent ? parent : m_nRoot, wxString::FromUTF8(name).wc_str(), id);
        std::filesystem::create_directories(m_tRoots.Sub("ws/" + path));
        return id;
    }
    // Every item's path below the item, each level opened through the tree's own expansion.
    static void Walk(wxTreeCtrl* tree, const wxTreeItemId& item, std::set<std::string>& out,
                     int depth = 0)
    {
        if (depth > 8)
            return;
        tree->Expand(item);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            if (auto* data = dynamic_cast<VWX::TStreamFolderItemData*>(tree->GetItemData(child)))
            {
                out.insert(std::string(data->GetPath().utf8_str()));
                Walk(tree, child, out, depth + 1);
            }
    }

    CTestClock m_oClock;
    CRecordingFrame* m_pFrame = nullptr; // destroyed in TearDown
};

TEST_P(StreamFolderTreeWorkspaceTest, TheFoldersListedAreThoseOnDisk)
{
    const unsigned int a = Folder("a", 0);
    const unsigned int b = Folder("a/b", a);
    Folder("a/b/c", b);
    Folder("a/Docs", a);
    Folder("z", 0);

    VWX::IStreamFolderTree* made =
        VWX::CStreamPickers::MakeFolderTree(m_pFrame, *m_pHandle, true, false);
    auto* tree = dynamic_cast<VWX::CStreamFolderTreeCtrl*>(made);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsWorkspaceVariant());
    m_pFrame->Show();
    tree->RefreshFolders(0, L"ws", L"A/B");
    EXPECT_EQ(std::string(tree->GetSelectedPath().utf8_str()), "a/b");
    std::set<std::string> listed;
    Walk(tree, tree->GetRootItem(), listed);

    std::set<std::string> found;
    const std::string command = "cd '" + m_tRoots.Sub("ws") + "' && find . -mindepth 1 -type d";
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[4096];
        while (fgets(line, sizeof line, pipe))
        {
            std::string path(line);
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
            if (path.rfind("./", 0) == 0)
                path = path.substr(2);
            // The workspace's own bookkeeping folder is no folder of the stream.
            if (!path.empty() && path[0] != '.')
                found.insert(path);
        }
        pclose(pipe);
    }
    EXPECT_EQ(listed, found);
    EXPECT_EQ(listed.count("a/b/c"), 1u);
    Screenshot(tree, "stream_folder_tree_workspace");
}

INSTANTIATE_TEST_SUITE_P(Engines, StreamFolderTreeWorkspaceTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace
} // namespace TARNIX::TEST
