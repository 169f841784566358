#include "vrw/VRWWorkspaceFixture.h"

#include "vfh/VFHFileWriteStream.h"
#include "vrw/VRWSyncTemporaries.h"

#include <cstring>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

CFilePath P(const wchar_t* text)
{
    CFilePath path;
    path.Parse(text);
    return path;
}

class WorkspaceTest : public CWorkspaceFixture
{
protected:
    // A workspace on a definition that is not stored: its settings alone.
    VCM::TObjectRef<CWorkspace> Unstored(const VDB::TMappingRecord& definition)
    {
        return VCM::TObjectRef<CWorkspace>(
            new CWorkspace(nullptr, definition, VDB::LINE_ENDING_LF, true));
    }
    // A stored workspace of one root (made here) whose database is kept in the home folder.
    VCM::TObjectRef<CWorkspace> InHome(const std::string& root)
    {
        EXPECT_EQ(::mkdir(root.c_str(), 0777), 0);
        VDB::TMappingRecord definition = MakeDefinition(ENGINE_SQLITE, {{L"", root}});
        definition.StoreDBInHomeDir(true);
        StoreDefinition(definition);
        return VCM::TObjectRef<CWorkspace>(
            new CWorkspace(m_pReposView.GetObject(), definition, VDB::LINE_ENDING_LF, true));
    }
    static VDB::TMappingRecord
    Pairs(const std::vector<std::pair<const wchar_t*, const wchar_t*>>& pairs)
    {
        VDB::TMappingRecord definition;
        VCM::CArray<CFilePath> sources;
        VCM::CArray<CFilePath> roots;
        for (const auto& pair : pairs)
        {
            sources.Add(P(pair.first));
            roots.Add(P(pair.second));
        }
        definition.SetMultiPathEntries(sources, roots);
        return definition;
    }
};

} // namespace

// Where the database lies: the dot folder, the underscore folder when only it exists, the dot
// folder when both do, and the connection database's folder for one kept in the home folder.
TEST_F(WorkspaceTest, DatabasePathFollowsTheFoldersPresent)
{
    const std::string root = RootText();
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    VDB::TMappingRecord definition = Pairs({{L"", Wide(root).wc_str()}});
    EXPECT_EQ(CWorkspace::GetDBPath(definition), Wide(root + "/.tarnix/workspace"));
    ASSERT_EQ(::mkdir((root + "/_tarnix").c_str(), 0777), 0);
    EXPECT_EQ(CWorkspace::GetDBPath(definition), Wide(root + "/_tarnix/workspace"));
    ASSERT_EQ(::mkdir((root + "/.tarnix").c_str(), 0777), 0);
    EXPECT_EQ(CWorkspace::GetDBPath(definition), Wide(root + "/.tarnix/workspace"));

    VDB::TMappingRecord home = Pairs({{L"", L"/home/u/my ws:1"}});
    home.StoreDBInHomeDir(true);
    EXPECT_EQ(CWorkspace::GetDBPath(home), Wide(m_tHome.Sub("db/_home_u_my_ws_1")));
    EXPECT_TRUE(Unstored(home).GetObject()->IsWorkspaceStoredInHomeDir());
}

// Path maps sort a mapped folder before every folder holding it, whatever the order they came
// in, and translate both ways through the first map that covers a path.
TEST_F(WorkspaceTest, PathMapsSortAndTranslate)
{
    VCM::TObjectRef<CWorkspace> ref =
        Unstored(Pairs({{L"/A", L"/wa"}, {L"", L"/w2"}, {L"/b/c", L"/wbc"}}));
    CWorkspace& ws = *ref.GetObject();
    ASSERT_EQ(ws.GetPathMapCount(), 3);
    EXPECT_EQ(ws.GetPathMapSource(0).GeneratePath(), L"/b/c");
    EXPECT_EQ(ws.GetPathMapSource(1).GeneratePath(), L"/A");
    EXPECT_EQ(ws.GetPathMapSource(2).GeneratePath(), L"");
    EXPECT_EQ(ws.GetPathMapDest(0).GeneratePath(), L"/wbc");
    EXPECT_EQ(ws.GetPathMapSource(3).GetItemCount(), 0u);
    EXPECT_EQ(ws.GetPathMapDest(-1).GetItemCount(), 0u);

    VCM::TObjectRef<CWorkspace> twoRef = Unstored(Pairs({{L"", L"/w2"}, {L"/src", L"/w1"}}));
    CWorkspace& two = *twoRef.GetObject();
    const struct
    {
        const wchar_t* local;
        bool managed;
        const wchar_t* workspacePath;
        const wchar_t* root;
    } locals[] = {
        {L"/w1/x/y", true, L"/src/x/y", L"/w1"},
        {L"/w2/z", true, L"/z", L"/w2"},
        {L"/w3/z", false, L"", L""},
        {L"/W1/x", false, L"", L""}, // items compare with case
    };
    for (const auto& c : locals)
    {
        CFilePath root;
        CFilePath workspacePath;
        EXPECT_EQ(two.ManagesPath(P(c.local), &root, &workspacePath), c.managed) << c.local;
        EXPECT_EQ(workspacePath.GeneratePath(), c.workspacePath) << c.local;
        EXPECT_EQ(root.GeneratePath(), c.root) << c.local;
    }
    EXPECT_EQ(two.MakeExternalPath(P(L"/src/x")), L"/w1/x");
    EXPECT_EQ(two.MakeExternalPath(P(L"/src")), L"/w1");
    EXPECT_EQ(two.MakeExternalPath(P(L"/other/f")), L"/w2/other/f");
    EXPECT_TRUE(two.ManagesPathSrc(P(L"/anything")));
    EXPECT_FALSE(Unstored(Pairs({{L"/src", L"/w1"}})).GetObject()->ManagesPathSrc(P(L"/doc")));
    EXPECT_EQ(Unstored(Pairs({{L"/src", L"/w1"}})).GetObject()->MakeExternalPath(P(L"/doc")), L"");

    EXPECT_TRUE(Unstored(Pairs({{L"", L"/w"}})).GetObject()->IsSimpleWorkspace());
    EXPECT_FALSE(Unstored(Pairs({{L"/src", L"/w"}})).GetObject()->IsSimpleWorkspace());
}

TEST_F(WorkspaceTest, DisplayTexts)
{
    VDB::TMappingRecord definition = Pairs({{L"", L"/home/u/ws"}});
    definition.Stream = L"main";
    definition.SetStreamType(6);
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayName(), L"ws");
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayStreamType(), L"Stream");
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayStreamPath(), L"main");
    definition.SetFriendlyName(L"Mine");
    definition.SetStreamType(3);
    definition.SetProjectsPath(L"Proj/Task");
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayName(), L"Mine");
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayStreamType(), L"Task");
    EXPECT_EQ(Unstored(definition).GetObject()->GetDisplayStreamPath(), L"Proj/Task");
}

// A stream switch made by another process (version raised, database replaced) is picked up by
// the next first attach: stream, path maps and database path are reloaded and the new
// database opens.
TEST_F(WorkspaceTest, FirstAttachReloadsAfterAnotherProcessSwitched)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    {
        CWorkspacePtr handle(&ws);
    }
    const CString oldPath = ws.GetDatabasePath();

    // The other process: a new definition version on stream 9 with another root, and a
    // database made there.
    VDB::TMappingRecord switched = m_oDefinition;
    switched.StreamID = 9;
    switched.Stream = L"feature";
    switched.SetVersion(static_cast<unsigned short>(m_oDefinition.GetVersion() + 1));
    VCM::CArray<CFilePath> sources;
    VCM::CArray<CFilePath> roots;
    sources.Add(P(L"/src"));
    roots.Add(PathOf(m_tRoots.Sub("ws2")));
    switched.SetMultiPathEntries(sources, roots);
    StoreDefinition(switched);
    {
        VCM::TObjectRef<CWorkspace> other(
            new CWorkspace(nullptr, switched, VDB::LINE_ENDING_LF, true));
        CWorkspacePtr handle(other);
    }
    // The old database was touched by the switch.
    struct utimbuf later = {::time(nullptr) + 100, ::time(nullptr) + 100};
    ASSERT_EQ(::utime((Narrow(oldPath) + ".db").c_str(), &later), 0);

    CWorkspacePtr handle(&ws);
    EXPECT_EQ(ws.GetStreamID(), 9u);
    EXPECT_EQ(ws.GetName(), L"feature");
    EXPECT_EQ(ws.GetPathMapSource(0).GeneratePath(), L"/src");
    EXPECT_EQ(ws.GetDatabasePath(), Wide(m_tRoots.Sub("ws2/.tarnix/workspace")));
    EXPECT_TRUE(ws.GetDB()->IsInitialised());
    EXPECT_EQ(ws.GetDB()->GetDB()->GetPath(), Wide(m_tRoots.Sub("ws2/.tarnix/workspace.db")));
}

// A switch whose new database does not open fails the attach rather than leave the workspace
// on a database object that never opened.
TEST_F(WorkspaceTest, FailedReopenAfterASwitchFailsTheAttach)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    {
        CWorkspacePtr handle(&ws);
    }
    VDB::TMappingRecord switched = m_oDefinition;
    switched.SetVersion(static_cast<unsigned short>(m_oDefinition.GetVersion() + 1));
    VCM::CArray<CFilePath> sources;
    VCM::CArray<CFilePath> roots;
    sources.Add(CFilePath());
    roots.Add(PathOf(m_tRoots.Sub("ws2")));
    switched.SetMultiPathEntries(sources, roots);
    StoreDefinition(switched);
    m_tRoots.WriteFile("ws2/.tarnix", "a file where the folder belongs");
    struct utimbuf later = {::time(nullptr) + 100, ::time(nullptr) + 100};
    ASSERT_EQ(::utime((Narrow(ws.GetDatabasePath()) + ".db").c_str(), &later), 0);
    EXPECT_THROW(CWorkspacePtr handle(&ws), VRW::EWorkspaceNotInitialised);
    EXPECT_EQ(ws.GetAttachCount(), 0);
    EXPECT_EQ(ws.GetRefCount(), 1);
}

// Databases kept in the home folder share its folder, each under a lock of its own: the first
// attach of one workspace (the workspace list asking its state) leaves the temporary of a sync
// at work in another, which its commit renames; the end of one sync forgets its own notes
// alone; and a temporary a death left still goes at its own workspace's next first attach.
TEST_F(WorkspaceTest, ASyncsTemporariesInTheHomeFolderBelongToItsWorkspaceAlone)
{
    const auto exists = [](const std::string& path)
    {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0;
    };
    const std::string mainRoot = m_tRoots.Sub("main");
    const std::string devRoot = m_tRoots.Sub("dev");
    const VCM::TObjectRef<CWorkspace> mainWs = InHome(mainRoot);
    const VCM::TObjectRef<CWorkspace> dev = InHome(devRoot);
    const std::string temporary = mainRoot + "/notes.txt~notes.txt0";
    {
        CWorkspacePtr syncing(mainWs);
        // main's sync notes the stem, the download's writer makes the temporary, the sync
        // notes its name once it has its content.
        VRW::CSyncTemporaryLog* const notes = syncing->GetSyncTemporaryLog();
        ASSERT_NE(notes, nullptr);
        notes->NoteStem(mainRoot + "/notes.txt~notes.txt");
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new\n", 4), 4);
        ::close(fd);
        notes->NoteName(temporary);

        {
            CWorkspacePtr listed(dev);
        }
        EXPECT_TRUE(exists(temporary));
        EXPECT_EQ(CTempDir::ReadFile(temporary), "new\n");

        // A sync of dev that ends meanwhile.
        {
            CWorkspacePtr devSync(dev);
            VRW::CSyncTemporaryLog* const devNotes = devSync->GetSyncTemporaryLog();
            ASSERT_NE(devNotes, nullptr);
            ASSERT_NE(devNotes, notes);
            devNotes->NoteStem(devRoot + "/a.txt~a.txt");
            devNotes->Forget();
        }
    }
    // main's process died before the commit: the temporary goes at main's next first attach,
    // never at dev's.
    {
        CWorkspacePtr listed(dev);
    }
    EXPECT_TRUE(exists(temporary));
    {
        CWorkspacePtr again(mainWs);
    }
    EXPECT_FALSE(exists(temporary));
}

// The same for the notes of the write streams' temporaries: the first attach of one workspace
// kept in the home folder leaves the notes of another's open stream, which a death of its
// process would need.
TEST_F(WorkspaceTest, WriteNotesInTheHomeFolderBelongToTheirWorkspaceAlone)
{
    const auto notes = [&]
    {
        std::set<std::string> found;
        if (DIR* const dir = ::opendir(m_tHome.Sub("db").c_str()))
        {
            while (const dirent* entry = ::readdir(dir))
                if (std::strstr(entry->d_name, "writetemps."))
                    found.insert(entry->d_name);
            ::closedir(dir);
        }
        return found;
    };
    const VCM::TObjectRef<CWorkspace> mainWs = InHome(m_tRoots.Sub("main"));
    const VCM::TObjectRef<CWorkspace> dev = InHome(m_tRoots.Sub("dev"));
    const std::string target = m_tRoots.WriteFile("dev/a.txt", "old\n");
    CWorkspacePtr writing(dev);
    VFH::CFileWriteStream stream;
    ASSERT_TRUE(stream.Open(VCM::CString(target.c_str(), wxConvUTF8).wc_str(), 0, 0));
    stream.SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF8);
    stream.Write("new", 3);
    stream.Flush(false);
    const std::set<std::string> noted = notes();
    ASSERT_EQ(noted.size(), 1u);
    {
        CWorkspacePtr listed(mainWs);
    }
    EXPECT_EQ(notes(), noted);
}
