// The workspace tree on a real workspace: what a folder lists from the database and the disk
// and in which order, the names it refuses, the texts and images of the workspace and its
// folders, the state of files, the sort of a folder, and the item menu in a real view.

#include "VWXWorkspaceTreeFixture.h"

#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vro/VROOptionsConfig.h"
#include "vrw/VRWLockProxy.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXReposContext.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxworkspace/VWXMappingClientNodes.h"
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vwxworkspace/VWXMappingFileNode.h"
#include "vwxworkspace/VWXMappingFolderNode.h"

#include <wx/sizer.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

using namespace TARNIX;
using namespace TARNIX::TEST;
using VWX::CNodePtr;

namespace
{

class WorkspaceTreeTest : public CWorkspaceTreeTest
{
protected:
    // Lists a name in the root's head revision of the local stream as a deleted file.
    void ListDeleted(const wchar_t* name, unsigned int id)
    {
        CWorkspaceBuilder(DB()).ListFile(1, m_nRoot, name, id, true);
    }
    void Touch(const std::string& name, long seconds)
    {
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::lutimes((RootText() + "/" + name).c_str(), times);
    }
    VWX::CMappingFileNodePtr FileNode(unsigned short state, unsigned int revision,
                                      unsigned int head, const char* onDisk,
                                      const wchar_t* users = L"")
    {
        static unsigned int s_nNext = 900;
        VRO::TFile file;
        file.m_nID = ++s_nNext;
        file.m_strName = L"f.txt";
        file.m_nState = state;
        file.m_nRevision = revision;
        file.m_nHeadRevision = head;
        file.m_strLockedBy = users;
        return Factory().GetMappingFileNode(file, m_nRoot, PathOf(onDisk), true);
    }
};

} // namespace

// A folder lists its versioned folders, deleted folders, files, deleted files, then what the
// disk holds beside them; the database folders are never listed, hidden entries are, a link
// to a folder is a file, and a deleted file still on disk shows twice. Nodes stay the same
// across refreshes.
TEST_P(WorkspaceTreeTest, AFolderListsTheDatabaseThenTheDisk)
{
    AddFolder("src");
    AddFile("a.txt");
    AddFile("missing.txt", nullptr);
    {
        // A deleted file still on disk, and a deleted folder, in the root's head revision.
        CWorkspaceBuilder build(DB());
        build.AddFile(1, m_nRoot, L"gone.txt", L"text/plain", true);
        m_tRoots.WriteFile("ws/gone.txt", "still here\n");
        const unsigned int folder = build.AddFolder(1, 0, L"");
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = m_nRoot;
        rev.Stream = 1;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.DeletedSubFolders.AddItem(L"gonefolder", folder);
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    m_tRoots.WriteFile("ws/.hidden", "h");
    m_tRoots.WriteFile("ws/new.tmp", "n");
    m_tRoots.WriteFile("ws/.TARNIX/x", "db");
    m_tRoots.WriteFile("ws/_Tarnix/x", "db");
    m_tRoots.WriteFile("ws/.hiddendir/x", "h");
    std::filesystem::create_directories(m_tRoots.Sub("ws/localdir"));
    std::filesystem::create_directories(m_tRoots.Sub("elsewhere"));
    ASSERT_EQ(::symlink(m_tRoots.Sub("elsewhere").c_str(), (RootText() + "/linkdir").c_str()), 0);

    const std::string listed = Children(Root());
    // Database rows in their order, then the disk in the order the system lists it.
    const std::string database = "src:11 gonefolder:15 a.txt:10 missing.txt:10 gone.txt:14";
    ASSERT_EQ(listed.substr(0, database.size()), database);
    std::vector<std::string> disk;
    std::stringstream rest(listed.substr(database.size()));
    for (std::string entry; rest >> entry;)
        disk.push_back(entry);
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(disk, (std::vector<std::string>{".hidden:12", ".hiddendir:13", "gone.txt:12",
                                              "linkdir:12", "localdir:13", "new.tmp:12"}));
    // The count is of what the list shows: deleted and unversioned entries too.
    EXPECT_EQ(Root()->GetStatusText(), L"4 Folders 7 Files");

    // The same nodes on the next refresh.
    const VCM::CArray<CNodePtr> before = Root()->GetChildren();
    Root()->Refresh(0, true, false);
    const VCM::CArray<CNodePtr> after = Root()->GetChildren();
    ASSERT_EQ(after.GetSize(), before.GetSize());
    for (int i = 0; i < before.GetSize(); ++i)
        EXPECT_EQ(after[i].GetNode(), before[i].GetNode());

    // An unversioned folder lists its content itself; the tree shows its folders only.
    VWX::CMappingClientFolderNodePtr local =
        Factory().GetMappingClientFolderNode(PathOf("/.hiddendir"));
    EXPECT_EQ(Children(CNodePtr(local)), "x:12");
    // The status text of an empty folder and of one with folders only.
    AddFolder("inner", m_aFolderText.begin()->first);
    AddFolder("inner2", m_aFolderText.begin()->first);
    VRO::TFolder src;
    src.m_nID = m_aFolderText.begin()->first;
    src.m_strName = L"src";
    VWX::CMappingFolderNodePtr srcNode =
        Factory().GetMappingFolderNode(src, m_nRoot, PathOf("/src"));
    EXPECT_EQ(Children(CNodePtr(srcNode)), "inner:11 inner2:11");
    EXPECT_EQ(srcNode->GetStatusText(), L"2 Folders");
    VRO::TFolder inner;
    inner.m_nID = std::prev(m_aFolderText.end())->first;
    VWX::CMappingFolderNodePtr innerNode =
        Factory().GetMappingFolderNode(inner, src.m_nID, PathOf("/src/inner2"));
    EXPECT_EQ(Children(CNodePtr(innerNode)), "");
    EXPECT_EQ(innerNode->GetStatusText(), L"0 Files");
}

// Names from the database that are no safe item below the folder make no node; nothing is
// read or listed outside the root.
TEST_P(WorkspaceTreeTest, HostileNamesInTheDatabaseMakeNoNode)
{
    AddFile("ok.txt");
    std::filesystem::create_directories(m_tRoots.Sub("outside"));
    m_tRoots.WriteFile("outside/secret.txt", "s");
    for (const wchar_t* name : {L"..", L".", L"a/b", L".tarnix", L"_TARNIX"})
    {
        const unsigned int id = AddFile("placeholder.txt", nullptr);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = m_nRoot;
        rev.Stream = 1;
        rev.Revision = 1;
        ASSERT_TRUE(revs.GetEqual(&rev, true));
        rev.Files.RemoveItem(L"placeholder.txt");
        rev.Files.AddItem(name, id);
        revs.Update(&rev);
        revs.Close();
        txn.Commit();
    }
    const std::string listed = Children(Root());
    EXPECT_EQ(listed.substr(0, 9), "ok.txt:10") << listed;
    EXPECT_EQ(listed.find("secret"), std::string::npos);
    EXPECT_EQ(listed.find(".."), std::string::npos);
    EXPECT_EQ(listed.find("tarnix"), std::string::npos);
}

// The workspace's own texts, image and colour, and a folder that is a path-map source.
TEST_P(WorkspaceTreeTest, TheWorkspaceNodeShowsNameStreamAndStatus)
{
    VWX::CMappingFolderNodePtr root = Root();
    Children(CNodePtr(root));
    VRW::CWorkspace& ws = Workspace();
    const std::wstring expected =
        Wide(RootText() + " [" + Narrow(ws.GetDisplayStreamPath()) + "]").ToStdWstring();
    EXPECT_EQ(root->GetTreeTxt().ToStdWstring(), expected);
    EXPECT_FALSE(root->IsBold());
    EXPECT_EQ(root->GetToolTipTxt().ToStdWstring(), Wide(RootText()).ToStdWstring());
    EXPECT_TRUE(root->IsTopLevelFolder());
    EXPECT_NE(root->GetFolderID(), 0u);
    // A simple workspace that is not out of date: up to date, no colour.
    EXPECT_EQ(root->GetServerStatus(), 1);
    EXPECT_EQ(root->GetTreeImage(false), VWX::CMappingFolderNode::IMAGE_UP_TO_DATE);
    EXPECT_EQ(root->GetListItemColourEnum(), 0);
    EXPECT_EQ(root->GetListColHeader(5), L"File Type");
    EXPECT_EQ(root->GetListColTxt(6), L"");
    EXPECT_EQ(root->GetListColTxt(-1), L"");
    EXPECT_EQ(root->GetListColFormat(6), 0);

    // Deleted through the node: inert.
    root->SetWorkspaceDeleted();
    EXPECT_EQ(root->GetTreeTxt(), L"");
    EXPECT_EQ(root->GetStatusText(), L"");
}

// The count of local change items follows the name, in bold, unless the option is off; a
// folder that is a path-map source shows its local root and the mapped image; the tool bars
// and the main window find the workspace's texts, ID and repository through the real node.
TEST_P(WorkspaceTreeTest, ChangesCountMappedFoldersAndLookups)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, &txn);
        for (unsigned int items : {2u, 1u})
        {
            VDB::TChangeRecord change;
            change.ChangeID = items == 2 ? L"default" : L"second";
            change.RefNo = 900 + items; // numbers are unique
            change.SetClientIdentity(*DB().GetClientIdentity(&txn));
            change.Props.SetProperty(4, items);
            changes.Add(&change);
        }
        changes.Close();
        txn.Commit();
    }
    VWX::CMappingFolderNodePtr root = Root();
    Children(CNodePtr(root));
    const std::wstring name =
        Wide(RootText() + " [" + Narrow(Workspace().GetDisplayStreamPath()) + "]").ToStdWstring();
    EXPECT_EQ(root->GetTreeTxt().ToStdWstring(), name + L" (3)");
    EXPECT_TRUE(root->IsBold());
    VRO::COptionsConfig().SetShowChangesCountInWS(false);
    Children(CNodePtr(root));
    EXPECT_EQ(root->GetTreeTxt().ToStdWstring(), name);
    EXPECT_FALSE(root->IsBold());
    VRO::COptionsConfig().SetShowChangesCountInWS(true);
    Children(CNodePtr(root));
    // A changeset leaves (submitted, reverted): the refresh finds the same children, and the
    // root is drawn again with its new count.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        for (bool found = changes.GetFirst(&change, true); found;
             found = changes.GetNext(&change, true))
            if (change.ChangeID == L"second")
                changes.Delete(&change);
        changes.Close();
        txn.Commit();
    }
    const std::string dirty = "dirty " + std::to_string(root->GetID());
    m_pNodeFrame->m_aEvents.clear();
    root->Refresh(0, true, false);
    EXPECT_EQ(root->GetTreeTxt().ToStdWstring(), name + L" (2)");
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(), dirty), 1);
    // Nothing changed: not drawn again.
    m_pNodeFrame->m_aEvents.clear();
    root->Refresh(0, true, false);
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(), dirty), 0);
    // Without the right to change files nothing is counted.
    UseAccess(0x2);
    EXPECT_FALSE(Root()->IsBold());
    EXPECT_EQ(Root()->GetChangesCount(), 0);

    // The lookups of real workspace nodes.
    unsigned int id = 0;
    EXPECT_TRUE(VWX::GetWorkspaceID(Root(), id));
    EXPECT_EQ(id, Workspace().GetID());
    VWX::TWorkspaceTexts texts;
    EXPECT_TRUE(VWX::GetWorkspaceTexts(Root(), texts));
    EXPECT_EQ(texts.strFriendlyName, Workspace().GetDisplayName());
    EXPECT_EQ(texts.strLocalPath.ToStdWstring(), Wide(RootText()).ToStdWstring());
    EXPECT_EQ(VWX::GetWorkspaceRepos(Root()).GetNode(), m_pRepos->GetReposNode().GetNode());
    // A folder below is no workspace.
    AddFolder("sub");
    Children(CNodePtr(Root()));
    VWX::CMappingFolderNodePtr sub(Root()->GetChildren()[0]);
    ASSERT_TRUE(sub.IsOk());
    EXPECT_FALSE(VWX::GetWorkspaceID(sub, id));
    // The tab text of a long root path keeps its ends within 20 characters.
    EXPECT_LE(Root()->GetTabTxt().length(), static_cast<size_t>(RootText().size()));
    EXPECT_NE(Root()->GetTabTxt().find(L"..."), std::wstring::npos);
    EXPECT_EQ(Root()->GetTabTxt().AfterLast(L'/'), L"ws");
}

// The status is worked out once from the database; a later change from up to date to out of
// date redraws the node once, the first determination does not.
TEST_P(WorkspaceTreeTest, StatusChangesRedrawTheWorkspaceOnce)
{
    VWX::CMappingFolderNodePtr root = Root();
    const std::string dirty = "dirty " + std::to_string(root->GetID());
    m_pNodeFrame->m_aEvents.clear();
    EXPECT_EQ(root->GetServerStatus(), 1);
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(), dirty), 0);
    {
        // The server reported a newer changeset than the workspace took.
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, &txn);
        VDB::TStreamRecord parent;
        parent.ID = 1;
        ASSERT_TRUE(streams.GetEqual(&parent, true));
        parent.LastParentRefNo = 3;
        parent.Props.SetProperty(5, 9u);
        streams.Update(&parent);
        streams.Close();
        txn.Commit();
        DB().FlushStreamCache();
    }
    root->UpdateServerStatus();
    EXPECT_EQ(root->GetServerStatus(), 2);
    EXPECT_EQ(root->GetTreeImage(false), VWX::CMappingFolderNode::IMAGE_OUT_OF_DATE);
    EXPECT_EQ(root->GetListItemColourEnum(), 5);
    root->UpdateServerStatus();
    EXPECT_EQ(std::count(m_pNodeFrame->m_aEvents.begin(), m_pNodeFrame->m_aEvents.end(), dirty), 1);
}

// A workspace of path maps: a folder that is a map's source shows the map's local root and
// the mapped image; files appear only in mapped folders.
TEST_P(WorkspaceTreeTest, PathMappedFolders)
{
    // Replace the simple workspace by one of two maps.
    m_pRepos.reset();
    m_pHandle.reset();
    m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    std::filesystem::create_directories(m_tRoots.Sub("lib"));
    std::filesystem::create_directories(m_tRoots.Sub("docroot"));
    MakeWorkspace(GetParam(),
                  {{L"/code/lib", m_tRoots.Sub("lib")}, {L"/docs", m_tRoots.Sub("docroot")}});
    m_pHandle = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
    CWorkspaceBuilder build(DB());
    m_nRoot = build.AddFolder(1, 0, L"");
    build.SetStreamRoot(1, m_nRoot);
    build.SetStreamRoot(2, m_nRoot);
    build.AddUserFolder(0, L"", m_nRoot);
    const unsigned int code = AddFolder("code", 0, false);
    AddFolder("lib", code, false);
    AddFolder("docs", 0, false);
    UseAccess(0x82);
    EXPECT_FALSE(Workspace().IsSimpleWorkspace());
    EXPECT_EQ(Children(CNodePtr(Root())), "code:11 docs [" + m_tRoots.Sub("docroot") + "]:11");
    VWX::CMappingFolderNodePtr docs(Root()->GetChildren()[1]);
    EXPECT_EQ(docs->GetTreeTxt().ToStdWstring(),
              Wide("docs [" + m_tRoots.Sub("docroot") + "]").ToStdWstring());
    EXPECT_EQ(docs->GetTreeImage(false), VWX::CMappingFolderNode::IMAGE_MAPPED);
    VWX::CMappingFolderNodePtr codeNode(Root()->GetChildren()[0]);
    EXPECT_EQ(codeNode->GetTreeTxt(), L"code");
    EXPECT_NE(codeNode->GetTreeImage(false), VWX::CMappingFolderNode::IMAGE_MAPPED);
    // With path maps the workspace is always up to date.
    EXPECT_EQ(Root()->GetServerStatus(), 1);
    EXPECT_EQ(Root()->GetStatusText(), L"2 Folders");
}

// Image, colour and tool tip of a file over the state words, first match winning.
TEST_P(WorkspaceTreeTest, FileStateImagesColoursAndToolTips)
{
    m_tRoots.WriteFile("ws/f.txt", "x");
    ASSERT_EQ(::symlink("/nonexistent/target", (RootText() + "/dangling").c_str()), 0);
    struct
    {
        unsigned short state;
        unsigned int revision, head;
        const wchar_t* users;
        const char* path;
        int image, colour;
        const wchar_t* tip;
    } const cases[] = {
        {0, 1, 1, L"", "/nothere.txt", 8, 0, L"Local file does not exist"},
        {0, 1, 1, L"", "/dangling", 13, 0, L""},
        {0x0002, 1, 1, L"bob", "/f.txt", 18, 3, L"File is locked by bob"},
        {0x0061, 1, 1, L"", "/f.txt", 97, 1,
         L"File is being changed by you and is checked out and locked"},
        {0x00A1, 1, 1, L"", "/f.txt", 12, 4, L"File is being changed by you and is checked out"},
        {0x0021, 1, 1, L"", "/f.txt", 16, 1, L"File is being changed by you and is checked out"},
        {0x0060, 1, 1, L"", "/f.txt", 18, 1,
         L"File is being changed by you and is checked in and locked"},
        {0x00A0, 1, 1, L"", "/f.txt", 10, 4, L"File is being changed by you and is checked in"},
        {0x0020, 1, 1, L"", "/f.txt", 13, 1, L"File is being changed by you and is checked in"},
        {0x0080, 1, 1, L"", "/f.txt", 10, 5, L"File has been changed on the server"},
        {0x0100, 1, 1, L"", "/f.txt", 13, 4,
         L"File has been modified but has not been checked out"},
        {0x0010, 0, 0, L"", "/f.txt", 14, 0, L""},
        {0, 3, 5, L"", "/f.txt", 10, 0, L""},
        {0, 1, 1, L"ann", "/f.txt", 13, 2, L"File is being changed by ann"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.state) + " " + c.path);
        VWX::CMappingFileNodePtr node = FileNode(c.state, c.revision, c.head, c.path, c.users);
        EXPECT_EQ(node->GetTreeImage(false), static_cast<VWX::EImageId>(c.image));
        EXPECT_EQ(node->GetListItemColourEnum(), c.colour);
        EXPECT_EQ(node->GetToolTip().ToStdWstring(), std::wstring(c.tip));
    }
    EXPECT_EQ(FileNode(0, 3, 5, "/f.txt")->GetRevisionColTxt(), L"3/5");
}

// Sizes in whole KB (at least 1 for a non-empty file, past 4 GiB too) and the sort of a folder:
// folders of every kind before files of every kind, files by the column, three-way.
TEST_P(WorkspaceTreeTest, SizesAndTheSortOfAFolder)
{
    AddFolder("zdir");
    m_tRoots.WriteFile("ws/empty.bin", "");
    m_tRoots.WriteFile("ws/small.bin", std::string(2047, 'x'));
    m_tRoots.WriteFile("ws/two.bin", std::string(2048, 'x'));
    {
        // A sparse file of 5 GiB.
        const std::string big = m_tRoots.WriteFile("ws/big.bin", "");
        ASSERT_EQ(::truncate(big.c_str(), 5LL << 30), 0);
    }
    for (const char* name : {"empty.bin", "small.bin", "two.bin", "big.bin"})
        AddFile(name, nullptr);
    Touch("empty.bin", 100000000);  // 1973
    Touch("small.bin", 1700000000); // 2023
    Touch("two.bin", 2000000000);   // 2033
    Touch("big.bin", 1000000000);   // 2001
    m_tRoots.WriteFile("ws/local.txt", "l");
    std::filesystem::create_directories(m_tRoots.Sub("ws/adir"));
    Children(Root());

    std::map<std::string, VWX::CMappingFileNodePtr> files;
    for (int i = 0; i < Root()->GetChildren().GetSize(); ++i)
    {
        VWX::CMappingFileNodePtr file(Root()->GetChildren()[i]);
        if (file.IsOk())
            files[Narrow(file->GetNameColTxt())] = file;
    }
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files["empty.bin"]->GetSizeColTxt(), L"0 KB");
    EXPECT_EQ(files["small.bin"]->GetSizeColTxt(), L"1 KB");
    EXPECT_EQ(files["two.bin"]->GetSizeColTxt(), L"2 KB");
    EXPECT_EQ(files["big.bin"]->GetSizeColTxt(), L"5242880 KB");
    EXPECT_EQ(files["big.bin"]->GetFileSize(), 5ULL << 30);

    auto order = [&](char column)
    {
        std::vector<CNodePtr> nodes;
        for (int i = 0; i < Root()->GetChildren().GetSize(); ++i)
            nodes.push_back(Root()->GetChildren()[i]);
        std::stable_sort(nodes.begin(), nodes.end(),
                         [&](CNodePtr a, CNodePtr b) { return Root()->Sort(a, b, column) < 0; });
        std::string text;
        for (CNodePtr node : nodes)
            text += Narrow(node->GetTreeTxt()) + " ";
        return text;
    };
    EXPECT_EQ(order(VWX::CFolderItemNode::N_SIZE_COL),
              "zdir adir empty.bin small.bin two.bin big.bin local.txt ");
    EXPECT_EQ(order(VWX::CFolderItemNode::N_DATE_COL),
              "zdir adir empty.bin big.bin small.bin two.bin local.txt ");
    EXPECT_EQ(order(VWX::CFolderItemNode::N_NAME_COL),
              "zdir adir big.bin empty.bin small.bin two.bin local.txt ");
}

// The item menu: its items, labels, helps and images, as a real tree view shows it.
TEST_P(WorkspaceTreeTest, TheItemMenuInATreeAndAList)
{
    AddFolder("src");
    // a.txt checked out and locked here: drawn in the being-changed colour.
    const unsigned int a = AddFile("a.txt");
    CWorkspaceBuilder(DB()).AddClientLock(
        a, *DB().GetClientIdentity(nullptr), DB().GetWorkspaceIdentity(),
        VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT | VRW::LOCK_EXCLUSIVE);
    AddFile("b.txt", nullptr);
    m_tRoots.WriteFile("ws/notes.txt", "n");
    m_pNodeFrame->SetSize(1000, 420);
    auto* tree = new VWX::CTreeView(m_pNodeFrame, VWX::CPerspectivePtr(), CNodePtr(Root()),
                                    wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_NONE);
    auto* list = new VWX::CListView(m_pNodeFrame, VWX::CPerspectivePtr(), 0, wxID_ANY,
                                    wxLC_REPORT | wxBORDER_NONE, 0);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(tree, 1, wxEXPAND);
    sizer->Add(list, 2, wxEXPAND);
    m_pNodeFrame->SetSizer(sizer);
    m_pNodeFrame->Layout();
    m_pNodeFrame->RegisterNodeWindow(tree);
    m_pNodeFrame->RegisterNodeWindow(list);
    tree->Populate();
    list->SetNode(CNodePtr(Root()));
    list->Populate();
    Pump(10);
    EXPECT_EQ(list->GetItemCount(), 4);
    VWX::CMappingFileNodePtr checkedOut(Root()->GetChildren()[1]);
    ASSERT_TRUE(checkedOut.IsOk());
    EXPECT_TRUE(checkedOut->IsOutForEdit());
    EXPECT_EQ(checkedOut->GetListItemColourEnum(), 1);
    // Under a window manager the new size reaches the screen later: the views are measured
    // once the frame has painted at it.
    SettleScreen(300);
    EXPECT_EQ(CutShort(list), "");
    EXPECT_EQ(CutShort(tree), "");
    Screenshot(m_pNodeFrame, "workspace_tree_and_list");

    // The menu as the factory builds it.
    VWX::CCommonMenu menu(m_pNodeFrame, false, false, false);
    Factory().PopulateMappingItemMenu(menu);
    std::string top;
    for (wxMenuItem* item : menu.GetMenuItems())
        top += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
    // After the opening items the common menu starts with.
    ASSERT_NE(top.find("20115"), std::string::npos) << top;
    EXPECT_EQ(top.substr(top.find("20115")),
              "20115 - 20104 20169 20174 20195 - 20183 20110 20111 - 20210 - ");
    wxMenuItem* advanced = menu.FindItem(20210);
    ASSERT_TRUE(advanced && advanced->GetSubMenu());
    std::string sub;
    for (wxMenuItem* item : advanced->GetSubMenu()->GetMenuItems())
        sub += item->IsSeparator() ? "- " : std::to_string(item->GetId()) + " ";
    EXPECT_EQ(sub, "20159 20130 20129 - 0 - 20170 20172 - 20165 20208 20192 - 20101 20134 20141 - "
                   "20189 20190 20191 ");
    EXPECT_EQ(menu.FindItem(20159)->GetItemLabel(), L"Open With Tarnix Editor  Shift+Double Click");
    EXPECT_EQ(menu.FindItem(20130)->GetItemLabel(), L"Open With Default Editor  Ctrl+Double Click");
    EXPECT_EQ(menu.FindItem(20134)->GetHelp(), L"Check for edited/missing files");
    EXPECT_TRUE(menu.FindItem(20134)->GetBitmap().IsOk());
    EXPECT_FALSE(menu.FindItem(20129)->GetBitmap().IsOk());
    wxMenuItem* differences = advanced->GetSubMenu()->FindItem(0);
    ASSERT_TRUE(differences && differences->GetSubMenu());
    EXPECT_EQ(differences->GetSubMenu()->GetMenuItemCount(), 7u);

    // A row of the list shows the item menu with what its node enables (an unversioned file:
    // adding, and the Advanced items it offers), then the common items.
    long local = -1;
    for (long row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row) == L"notes.txt")
            local = row;
    ASSERT_GE(local, 0);
    list->SetItemState(local, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    const std::string shown =
        ShownMenuItems(*m_pNodeFrame, [&] { list->ShowContextMenu(wxDefaultPosition); });
    EXPECT_NE(shown.find("20104 "), std::string::npos) << shown;
    EXPECT_NE(shown.find("20210 "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("20169 "), std::string::npos) << shown;

    // Several rows: the commands of one file alone are off, the others ask every node.
    VCM::CArray<CNodePtr> rows;
    for (int i = 0; i < Root()->GetChildren().GetSize(); ++i)
        rows.Add(Root()->GetChildren()[i]);
    EXPECT_FALSE(Factory().OnMappingItemMultiUpdateUI(20110, rows));
    EXPECT_FALSE(Factory().OnMappingItemMultiUpdateUI(20183, rows));
    EXPECT_TRUE(Factory().OnMappingItemMultiUpdateUI(20169, VCM::CArray<CNodePtr>()));
    m_pNodeFrame->UnregisterNodeWindow(tree);
    m_pNodeFrame->UnregisterNodeWindow(list);
}

INSTANTIATE_TEST_SUITE_P(Engines, WorkspaceTreeTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);
