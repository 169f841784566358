#include "vrw/VRWWorkspaceFixture.h"

#include "vcm/VCMFileUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

// Every file below a folder with its content, links as "-> target".
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    VCM::CArray<CFilePath> found;
    VCM::CArray<CFilePath> folders;
    VCM::GetFilesForDir(CString(folder.c_str(), wxConvUTF8), found, folders);
    for (int i = 0; i < found.GetCount(); ++i)
    {
        const std::string path(found[i].GeneratePath().utf8_str().data());
        files[path] = CTempDir::ReadFile(path);
    }
    return files;
}

// A workspace path from a stored form of items (zero bytes end items), as a database or the
// server may hand it over.
CFilePath Stored(const std::string& bytes)
{
    CFilePath path;
    path.AssignFromBuffer(bytes.data(), bytes.size());
    return path;
}

class PathSafetyTest : public CWorkspaceFixture
{
};

} // namespace

// Hostile items from the server or a database never reach the disk: each is refused with a
// report, and nothing outside the root (a sibling folder, the database files) changes.
TEST_F(PathSafetyTest, HostileItemsAreRefusedAndNothingOutsideChanges)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    CWorkspacePtr handle(&ws);
    const std::string outside = m_tRoots.Sub("outside");
    m_tRoots.WriteFile("outside/mssccprj.scc", "sibling");
    m_tRoots.WriteFile("outside/.tnxignore", "*\n");
    m_tRoots.WriteFile("ws/.tarnix/mssccprj.scc", "database folder");
    m_tRoots.WriteFile("ws/ok/mssccprj.scc", "ours");
    ASSERT_EQ(::symlink(outside.c_str(), (RootText() + "/out").c_str()), 0);
    ASSERT_EQ(::symlink("/nonexistent/x", (RootText() + "/dangling").c_str()), 0);
    handle.Detach();
    const auto sibling = Snapshot(outside);
    const auto database = Snapshot(RootText() + "/.tarnix");
    handle.Attach();

    const struct
    {
        const char* name;
        std::string stored;
    } hostile[] = {
        {"..", std::string("..\0", 3)},
        {"../outside", std::string("..\0outside\0", 11)},
        {".", std::string(".\0outside\0", 10)},
        {"slash inside", std::string("a/b\0", 4)},
        {"backslash inside", std::string("..\\outside\0", 11)},
        {"NUL inside", std::string("a\0..\0outside\0", 13)},
        {"drive first", std::string("C:\0x\0", 5)},
        {"bad UTF-8", std::string("\xff\xfe\0", 3)},
        {".tarnix", std::string(".tarnix\0", 8)},
        {"_TARNIX", std::string("_TARNIX\0", 8)},
        {"a/.Tarnix/workspace.db", std::string("a\0.Tarnix\0workspace.db\0", 23)},
    };
    for (const auto& c : hostile)
    {
        SCOPED_TRACE(c.name);
        const CFilePath path = Stored(c.stored);
        EXPECT_EQ(ws.MakeExternalPath(path), L"");
        ForgetShown();
        CString name;
        bool readOnly = false;
        EXPECT_FALSE(DB().GetLocalFile(*DB().GetLocalStreamRecord(), 1, path, name, readOnly));
        EXPECT_TRUE(WasShown(L"E0390"));
        ForgetShown();
        DB().DeleteMSSCCPROJFile(VRW::ReportText(path).wc_str());
        EXPECT_TRUE(WasShown(L"W0036") || WasShown(L"W0037"));
        // Ignore files are read below the root only.
        EXPECT_FALSE(ws.GetExcludeFileMgr().ExcludeFile(path, ws.GetPathMapDest(0), nullptr));
    }
    // An empty item cannot be stored; an empty path names the root, which is no file.
    EXPECT_EQ(Stored(std::string("\0\0", 2)).GetItemCount(), 0u);

    // Links in the root: one to outside and a dangling one are never written through.
    for (const wchar_t* link : {L"/out", L"/dangling"})
    {
        ForgetShown();
        DB().DeleteMSSCCPROJFile(link);
        EXPECT_TRUE(WasShown(L"W0036") || WasShown(L"W0037")) << CString(link).utf8_str().data();
    }
    // A plain folder still works.
    ForgetShown();
    DB().DeleteMSSCCPROJFile(L"/ok");
    EXPECT_FALSE(CTempDir::Exists(RootText() + "/ok/mssccprj.scc"));
    EXPECT_EQ(m_pConnection->m_aMessages.size(), 0u);

    handle.Detach();
    EXPECT_EQ(Snapshot(outside), sibling);
    EXPECT_EQ(Snapshot(RootText() + "/.tarnix"), database);
}

// Folders created on the way to a path get plain names only.
TEST_F(PathSafetyTest, CreatedUserFoldersRefuseHostileNames)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    CWorkspacePtr handle(&ws);
    CWorkspaceBuilder build(DB());
    const unsigned int root = build.AddFolder(2, 0, L"");
    build.SetStreamRoot(2, root);
    build.AddUserFolder(0, L"", root);
    VDB::CTransaction txn(DB().GetDB(), 60000);
    VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, &txn);
    VDB::TUserFolderRecord record;
    CFolderRecorder recorder(DB(), &txn);
    for (const std::string& stored : {std::string("..\0x\0", 5), std::string(".tarnix\0", 8),
                                      std::string("ok\0_Tarnix\0", 11), std::string("C:\0", 3)})
        EXPECT_EQ(
            DB().GetUserFolder(it, record, Stored(stored), true, true, false, &recorder, L"ch"),
            0u);
    EXPECT_TRUE(recorder.m_aAdded.size() <= 1u); // at most "ok", never a hostile name
    for (const auto& added : recorder.m_aAdded)
        EXPECT_EQ(added.m_strPath, L"/ok");
    it.Close();
}
