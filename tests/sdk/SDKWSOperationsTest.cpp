// Whole-workspace operations over workspaces made by the core's list of the peer's
// repository: the workspace database, the connection database and the disk are the oracles.

#include "SDKPeerSteps.h"
#include "SDKWorkspaceFixture.h"
#include "vroops/VROSubmitFixture.h"

#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewFixture.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"

#include <openssl/sha.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::lstat(path.c_str(), &st) == 0;
}

class SDKWSOperations : public CSDKWorkspaceTest
{
protected:
    // Bit 0x400: queued change-item actions wait for the server instead of being pushed at
    // every commit (the peer serves no repository view).
    uint32_t ReposAccess() const override { return 0x102 | 0x400; }
    // The server a consistency check meets: the view, its synchronisation object and a lock
    // pull that finds no lock.
    static constexpr uint16_t kPullView = 50;
    static constexpr uint16_t kPullSync = 51;
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.AnswerFramesWith(LockPullServer(kPullView, kPullSync));
    }

    void TearDown() override
    {
        if (m_pAttached)
            Finish();
        if (m_nWorkspace)
        {
            EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
        }
        CSDKWorkspaceTest::TearDown();
    }

    // MakeWorkspace with the initial update done and a type for text files.
    void MakeUpdatedWorkspace()
    {
        ASSERT_NO_FATAL_FAILURE(MakeWorkspace());
        ASSERT_NO_FATAL_FAILURE(MarkUpdated());
    }

    // The local change items, as (file ID, type, changeset ID) triples.
    std::vector<std::vector<unsigned int>> Items()
    {
        std::vector<std::vector<unsigned int>> items;
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
            items.push_back({item.FileID, item.Type, item.ChangeID});
        return items;
    }
    // The handle of the repository's first workspace.
    uint64_t FirstWorkspace()
    {
        TTNXWorkspace record{};
        unsigned int position = 0;
        EXPECT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
        Take(record.pszPath);
        Take(record.pszFriendlyName);
        return record.tHandle;
    }
    unsigned int WorkspaceCount()
    {
        TTNXWorkspace record{};
        unsigned int position = 0;
        unsigned int count = 0;
        for (uint32_t status = TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record);
             status == tnxSuccess;
             status = TNX_GetNextWorkspace(m_pConnection, m_pRepos, &position, &record))
        {
            Take(record.pszPath);
            Take(record.pszFriendlyName);
            EXPECT_EQ(TNX_ReleaseWorkspace(H(record.tHandle)), tnxSuccess);
            ++count;
        }
        return count;
    }
};

// Every operation refuses a handle that is not a live workspace's, and a selected submit
// refuses a missing selection before anything else happens.
TEST_F(SDKWSOperations, RefusedHandlesAndSelections)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    const TTNXDateTime date = {2020, 1, 2, 3, 4, 5};
    for (void* bad : {static_cast<void*>(nullptr), H(0xfff0), m_pRepos})
    {
        EXPECT_EQ(TNX_WSUpdateToLatest(bad), tnxFailure);
        EXPECT_EQ(TNX_WSSynchronise(bad, nullptr), tnxFailure);
        EXPECT_EQ(TNX_WSDelete(bad, 1, 1), tnxFailure);
        EXPECT_EQ(TNX_SubmitChanges(bad, "", "text"), tnxFailure);
        EXPECT_EQ(TNX_SubmitImportChanges(bad, "", "text", "bob", date), tnxFailure);
        const TTNXChangeItemID items[] = {{1}};
        EXPECT_EQ(TNX_SubmitSelectedChanges(bad, "", "text", items, 1), tnxFailure);
        EXPECT_EQ(TNX_CheckConsistency(bad), tnxFailure);
    }
    // The check writes no trace lines; the others tell the unknown handle.
    TNX_SetTraceMask(2);
    std::string text;
    {
        CCaptureStdout capture;
        EXPECT_EQ(TNX_CheckConsistency(H(0xfff0)), tnxFailure);
        EXPECT_EQ(TNX_WSDelete(H(0xfff0), 1, 0), tnxFailure);
        text = capture.Text();
    }
    TNX_SetTraceMask(0);
    EXPECT_EQ(text, "traceSDK: TNX_WSDelete(0xfff0,1,0)\ntraceSDK:   ** Workspace not found!\n");
    const auto before = Items();
    const TTNXChangeItemID items[] = {{1}, {2}};
    EXPECT_EQ(TNX_SubmitSelectedChanges(H(m_nWorkspace), "", "text", nullptr, 2),
              tnxInvalidArgument);
    EXPECT_EQ(TNX_SubmitSelectedChanges(H(m_nWorkspace), "", "text", items, 0), tnxInvalidArgument);
    EXPECT_EQ(Items(), before);
    EXPECT_TRUE(Exists(m_strRoot + "/src"));
    EXPECT_EQ(WorkspaceCount(), 1u);
}

// A sync goes by what the database records, without asking the server: to the latest state
// for a null or empty change id, which leaves a workspace in line as it is; a changeset the
// workspace does not know fails.
TEST_F(SDKWSOperations, SynchroniseToTheRecordedState)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    Controlled(L"a.c", "text a\n");
    EXPECT_EQ(TNX_WSSynchronise(H(m_nWorkspace), "no such change"), tnxFailure);
    for (const char* latest : {static_cast<const char*>(nullptr), ""})
    {
        EXPECT_EQ(TNX_WSSynchronise(H(m_nWorkspace), latest), tnxSuccess);
        EXPECT_EQ(ReadAll(Local(L"a.c")), "text a\n");
    }
    EXPECT_TRUE(Items().empty());
}

// A check of an unchanged workspace records nothing; a file deleted on disk is recorded as
// deleted in the default changeset.
TEST_F(SDKWSOperations, ConsistencyCheckRecordsADeletion)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    const unsigned int id = Controlled(L"a.c", "text a\n");
    Controlled(L"b.c", "text b\n");
    EXPECT_EQ(TNX_CheckConsistency(H(m_nWorkspace)), tnxSuccess);
    EXPECT_TRUE(Items().empty());

    ASSERT_EQ(::unlink(Local(L"a.c").c_str()), 0);
    EXPECT_EQ(TNX_CheckConsistency(H(m_nWorkspace)), tnxSuccess);
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][0], id);
    VCM::TObjectInvokeRef<VRW::CChangeEnum> changeset = m_oCore.GetObject()->GetDefaultChangeset();
    ASSERT_TRUE(changeset.IsOk());
    EXPECT_EQ(items[0][2], changeset->GetRecord().ID);
    EXPECT_TRUE(Exists(Local(L"b.c")));
    // The deletion was recorded after the server's locks were pulled.
    EXPECT_TRUE(Received(kPullSync, 4));
}

// Deletion under each flag pair: the definition always goes; with the files flag the root
// goes with its files, subfolders and read-only files, a link inside it as a link; with both
// flags the parents that became empty go as well, up to the first that holds anything. The
// handle stays to be released.
TEST_F(SDKWSOperations, DeleteUnderEachFlagPair)
{
    const std::string outside = m_tRoots.Sub("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    m_tRoots.WriteFile("outside/kept.txt", "kept\n");
    struct TRow
    {
        uint32_t m_nFiles;
        uint32_t m_nParents;
        bool m_bRootGone;
        bool m_bParentsGone;
    } rows[] = {
        {0, 0, false, false}, {0, 1, false, false}, {1, 0, true, false}, {1, 1, true, true}};
    int n = 0;
    for (const TRow& row : rows)
    {
        SCOPED_TRACE("flags " + std::to_string(row.m_nFiles) + "," +
                     std::to_string(row.m_nParents));
        const std::string top = "d" + std::to_string(n++);
        for (const std::string& folder :
             {top, top + "/a", top + "/a/b", top + "/a/b/ws", top + "/a/b/ws/sub"})
            ASSERT_EQ(::mkdir(m_tRoots.Sub(folder).c_str(), 0755), 0);
        m_tRoots.WriteFile(top + "/keep.txt", "keep\n");
        m_tRoots.WriteFile(top + "/a/b/ws/sub/file.c", "file\n");
        ::chmod(m_tRoots.Sub(top + "/a/b/ws/sub/file.c").c_str(), 0444);
        ASSERT_EQ(::symlink(outside.c_str(), m_tRoots.Sub(top + "/a/b/ws/link").c_str()), 0);
        const std::string root = m_tRoots.Sub(top + "/a/b/ws");
        ASSERT_NE(AddWorkspace(root, L"Deleted"), 0u);
        const uint64_t ws = FirstWorkspace();
        ASSERT_NE(ws, 0u);

        EXPECT_EQ(TNX_WSDelete(H(ws), row.m_nFiles, row.m_nParents), tnxSuccess);
        EXPECT_EQ(WorkspaceCount(), 0u);
        EXPECT_EQ(Exists(root + "/sub/file.c"), !row.m_bRootGone);
        EXPECT_EQ(Exists(root), !row.m_bRootGone);
        EXPECT_EQ(Exists(m_tRoots.Sub(top + "/a")), !row.m_bParentsGone);
        EXPECT_TRUE(Exists(m_tRoots.Sub(top + "/keep.txt")));
        EXPECT_EQ(ReadAll(outside + "/kept.txt"), "kept\n");
        EXPECT_EQ(TNX_ReleaseWorkspace(H(ws)), tnxSuccess);
    }
}

// A root that holds another workspace, or that is the home folder, is not deleted: the
// definition goes, the files stay and the call fails.
TEST_F(SDKWSOperations, DeleteKeepsWhatIsNotTheWorkspaces)
{
    // Another workspace's root below this one, its database folder beside its files.
    const std::string outer = m_tRoots.Sub("outer");
    for (const std::string& folder : {outer, outer + "/inner", outer + "/inner/.tarnix"})
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    m_tRoots.WriteFile("outer/inner/theirs.c", "theirs\n");
    ASSERT_NE(AddWorkspace(outer, L"A outer"), 0u);
    uint64_t ws = FirstWorkspace();
    EXPECT_EQ(TNX_WSDelete(H(ws), 1, 1), tnxFailure);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(ws)), tnxSuccess);
    EXPECT_EQ(WorkspaceCount(), 0u);
    EXPECT_EQ(ReadAll(outer + "/inner/theirs.c"), "theirs\n");

    const char* home = ::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string marker = std::string(home) + "/marker.txt";
    {
        FILE* file = std::fopen(marker.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    ASSERT_NE(AddWorkspace(home, L"A home"), 0u);
    ws = FirstWorkspace();
    EXPECT_EQ(TNX_WSDelete(H(ws), 1, 1), tnxFailure);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(ws)), tnxSuccess);
    EXPECT_TRUE(Exists(marker));
    EXPECT_EQ(WorkspaceCount(), 0u);
}

// A submit through the peer: the view comes online, the server makes the submit object, the
// item goes out and the server accepts; the changeset is gone from the workspace afterwards.
class SDKWSSubmit : public SDKWSOperations
{
protected:
    static constexpr uint16_t kView = 50;
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        ServeSubmitObject(peer, kView);
        ServeAcceptedSubmit(peer,
                            [](const std::string& body, std::string& why)
                            {
                                why = "not the description given";
                                return body.find("my change") != std::string::npos;
                            });
        peer.RefuseCalls();
    }
    // Writes the file into src and records its add in the default changeset.
    void AddLocalFile(const std::string& name, const std::string& content)
    {
        m_tRoots.WriteFile("ws/src/" + name, content);
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oCore.GetObject()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/src/" + name).c_str(), wxConvUTF8));
        ASSERT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(L"text/plain"),
                                     VCM::CString()));
        ASSERT_EQ(0, proxy->Commit());
    }
    size_t LocalChangesets()
    {
        size_t n = 0;
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetLocalChangeTable(), 0, nullptr);
        VDB::TChangeRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            ++n;
        return n;
    }
};

TEST_F(SDKWSSubmit, SubmitsTheFirstLocalChangeset)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    ASSERT_NO_FATAL_FAILURE(AddLocalFile("new.c", "new text\n"));
    ASSERT_EQ(Items().size(), 1u);
    ASSERT_EQ(LocalChangesets(), 1u);
    EXPECT_EQ(TNX_SubmitChanges(H(m_nWorkspace), "", "my change"), tnxSuccess);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(LocalChangesets(), 0u);
    EXPECT_EQ(ReadAll(Local(L"new.c")), "new text\n");
}

// The selected submit sends only the listed items; the others stay in the changeset.
TEST_F(SDKWSSubmit, SubmitsOnlyTheSelectedItems)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    ASSERT_NO_FATAL_FAILURE(AddLocalFile("one.c", "one\n"));
    ASSERT_NO_FATAL_FAILURE(AddLocalFile("two.c", "two\n"));
    uint32_t second = 0;
    {
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
            if (item.Path.GeneratePath() == L"/src/two.c")
                second = item.Item;
    }
    ASSERT_NE(second, 0u);
    const TTNXChangeItemID selection[] = {{second}};
    EXPECT_EQ(TNX_SubmitSelectedChanges(H(m_nWorkspace), "", "my change", selection, 1),
              tnxSuccess);
    VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
    VDB::TChangeItemRecord item;
    ASSERT_TRUE(it.GetFirst(&item));
    EXPECT_EQ(item.Path.GeneratePath(), L"/src/one.c");
    EXPECT_FALSE(it.GetNext(&item));
}

// An import submit carries the import date, read as local time, and user to the server.
class SDKWSImportSubmit : public SDKWSSubmit
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        ServeSubmitObject(peer, kView);
        ServeAcceptedSubmit(
            peer,
            [](const std::string& body, std::string& why)
            {
                // The date as UTC fields (the tests' zone is UTC).
                const std::string date =
                    CPeerWriter().U16(2020).U16(3).U16(4).U16(5).U16(6).U16(7).Get();
                why = "no import date and user";
                return body.find("my change") != std::string::npos &&
                       body.find(date) != std::string::npos &&
                       body.find("importer") != std::string::npos;
            });
        peer.RefuseCalls();
    }
};

TEST_F(SDKWSImportSubmit, CarriesTheImportDateAndUser)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    ASSERT_NO_FATAL_FAILURE(AddLocalFile("new.c", "new text\n"));
    const TTNXDateTime date = {2020, 3, 4, 5, 6, 7};
    EXPECT_EQ(TNX_SubmitImportChanges(H(m_nWorkspace), "", "my change", "importer", date),
              tnxSuccess);
    EXPECT_TRUE(Items().empty());
}

// With the repository unreachable (the peer refuses the view) an update fails and changes
// neither the database nor the disk.
class SDKWSUnreachable : public SDKWSOperations
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override { peer.RefuseCalls(); }
};

TEST_F(SDKWSUnreachable, UpdateChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    const unsigned int id = Controlled(L"a.c", "text a\n");
    const auto items = Items();
    VDB::TReposConfigRecord before;
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
        ASSERT_TRUE(it.GetFirst(&before));
    }
    EXPECT_EQ(TNX_WSUpdateToLatest(H(m_nWorkspace)), tnxFailure);
    EXPECT_EQ(TNX_SubmitChanges(H(m_nWorkspace), "", "text"), tnxFailure);
    EXPECT_EQ(Items(), items);
    VDB::TReposConfigRecord after;
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
        ASSERT_TRUE(it.GetFirst(&after));
    }
    EXPECT_EQ(after.NextChangeRef, before.NextChangeRef);
    EXPECT_EQ(ReadAll(Local(L"a.c")), "text a\n");
    EXPECT_NE(id, 0u);
}

// An update through the peer: the server binds an update state to the workspace and brings a
// changeset that edits a.c in full text. With nothing pending to integrate the sync after the
// update writes the new text to the disk.
class SDKWSUpdate : public SDKWSOperations
{
protected:
    static constexpr uint16_t kView = 50;
    static constexpr uint16_t kState = 61;
    // The IDs a fresh workspace gives: the first workspace of the list, the builder's folders
    // root and src and the file a.c, by the server's IDs.
    static constexpr uint32_t kWorkspaceID = 1;
    static constexpr uint32_t kRootServerID = 1001;
    static constexpr uint32_t kSrcServerID = 1002;
    static constexpr uint32_t kFileServerID = 5001;

    // A 2006.1 server: the start reply ends with the stream-lock flag.
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = 2006;
        details.m_nMinor = 1;
        details.m_nLetter = 0;
        return details;
    }
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        const std::string edited = "text a, edited\n";
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(edited.data()), edited.size(), digest);
        const std::string hash(reinterpret_cast<const char*>(digest), sizeof(digest));
        peer.ExpectCall(0, 4).CreateObject(kView, VRM::OBJECT_REPOS_VIEW).Reply(0, PeerU16(kView));
        peer.ExpectCall(kView, 20,
                        [](const std::string& body, std::string& why)
                        {
                            CPeerReader reader(body);
                            why = "workspace or stream";
                            return reader.U32() == kWorkspaceID && reader.U32() == 5;
                        })
            .CreateObject(kState, VRM::OBJECT_UPDATE_STATE)
            .Send(kState, 0, PeerU16(kView) + PeerU32(kWorkspaceID))
            .Reply(0, PeerU16(kState));
        peer.ExpectOneWay(kState, 5, BodyIs(PeerPath({})))
            .ExpectCall(kState, 0,
                        [](const std::string& body, std::string& why)
                        {
                            CPeerReader reader(body);
                            reader.U16(); // the empty path
                            why = "not an incremental update";
                            return reader.U8() == 0;
                        });
        peer.Send(kState, 1,
                  CPeerWriter().Text("c2").Get() + PeerU32(2) + PeerU32(0) + PeerU32(0) +
                      PeerU32(2) + PeerTime(2024, 2, 3) +
                      CPeerWriter().Text("edited").Text("elsewhere").Get() +
                      CPeerWriter().U8(0).U8(0).Get())
            .Send(kState, 2,
                  PeerU32(1) + PeerU32(0) + PeerU16(1) + PeerU32(kSrcServerID) +
                      PeerU32(kFileServerID) + PeerU32(1) + PeerU32(2) + PeerPath({"src", "a.c"}) +
                      PeerPath({}) + CPeerWriter().U8(0).U8(0).Get() + PeerTime(2024, 2, 3) + hash +
                      CPeerWriter().Text("text/plain").Get() + PeerU32(0))
            .Send(kState, 3, CPeerWriter().U8(0).Get())
            .Send(kState, 14, CPeerWriter().Block(edited, false).Get())
            .Send(kState, 4, "")
            .Send(kState, 5, "")
            .Reply(0, PeerU32(2) + PeerU32(kRootServerID) + CPeerWriter().Text("main").U8(0).Get())
            .Send(kState, 17, "");
        // The finalising asks for the change-item synchronisation object; this server has
        // none to give.
        peer.ExpectCall(kView, 55).Reply(1);
        peer.ExpectOneWay(kState, 2, BodyIs("")).Send(kState, 18, "");
        peer.RefuseCalls();
    }
};

TEST_F(SDKWSUpdate, AnEditReachesTheDisk)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    ASSERT_EQ(m_oCore.GetObject()->GetID(), kWorkspaceID);
    const unsigned int id = Controlled(L"a.c", "text a\n");
    {
        VDB::TFileRecord file;
        file.ID = id;
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 0, nullptr);
        ASSERT_TRUE(it.GetEqual(&file));
        ASSERT_EQ(file.ParentID, kFileServerID);
    }
    EXPECT_EQ(TNX_WSUpdateToLatest(H(m_nWorkspace)), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(ReadAll(Local(L"a.c")), "text a, edited\n");
    EXPECT_TRUE(Items().empty());
}

// A pending check-out of a.c whose text was changed on disk: the integration of the incoming
// edit leaves a conflict, the update answers with its warning, the file holds both texts
// between the conflict markers for the caller to resolve, and the local text stays beside it.
TEST_F(SDKWSUpdate, AConflictingLocalEditIsAWarningWithItsMarkersAndTheLocalTextKept)
{
    ASSERT_NO_FATAL_FAILURE(MakeUpdatedWorkspace());
    Controlled(L"a.c", "text a\n");
    {
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oCore.GetObject()->GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(VCM::CString(L"/src/a.c"));
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }
    ::chmod(Local(L"a.c").c_str(), 0644);
    m_tRoots.WriteFile("ws/src/a.c", "text a, mine\n");
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(TNX_WSUpdateToLatest(H(m_nWorkspace)), tnxUpdateWarnings) << m_oPeer.Transcript();
    EXPECT_EQ(ReadAll(Local(L"a.c")),
              "<<<<<<< a.c\ntext a, mine\n=======\ntext a, edited\n>>>>>>> 2\n");
    EXPECT_EQ(ReadAll(Local(L".#a.c.2")), "text a, mine\n");
    EXPECT_EQ(Items(), items);
}

} // namespace

} // namespace TARNIX::TEST
