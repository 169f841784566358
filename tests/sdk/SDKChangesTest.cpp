// Workspace handles and the change and changeset queries of a workspace, over workspaces that
// the core's own workspace list creates and changesets written into their databases; the
// server queries' refusals against the scripted server.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"
#include "common/TestTempDir.h"
#include "sdk/SDKWorkspaces.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROListFixture.h"
#include "vro/VROReposViewFixture.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// Builds workspaces and changesets through the core's own classes, below the exported functions,
// so that the tests can read them back through the library. The derived classes reuse it with
// other scripts.
class SDKChanges : public CSDKPeerTest
{
protected:
    // A workspace made by the core's list, with one root under the temporary folder.
    unsigned int AddWorkspace(const std::string& root, const wchar_t* stream)
    {
        // The library's mutex is taken by hand because the handle tables are used here directly
        // and not through an exported function.
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::CConnectionHandle handle(m_pConnection);
        auto* view =
            static_cast<VRO::CReposViewProxy*>(SDK::SDKLookupHandle(m_pRepos, SDK::HANDLE_REPOS));
        VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list = SDK::GetWorkspaceList(handle, view);
        EXPECT_TRUE(list.IsOk());
        // EXPECT does not leave the method, so the bad list is returned as 0; callers check for a
        // non-zero id before they go on.
        if (!list.IsOk())
            return 0;
        VCM::CArray<VCM::CFilePath> roots;
        VCM::CArray<VCM::CFilePath> folders;
        VCM::CFilePath path;
        path.Parse(VCM::CString(root.c_str(), wxConvUTF8));
        roots.Add(path);
        folders.Add(VCM::CFilePath());
        unsigned int id = 0;
        // Roots and folders are parallel arrays: the entry at each index pairs a local root with a
        // stream folder, here the empty path. The id starts at 0, so it stays a failure value when
        // the call does not set it.
        list->AddWorkspace(5, VDB::LINE_ENDING_LF, stream, folders, roots, &id, false, false, false,
                           VCM::CString(L"friendly"), false, false);
        return id;
    }
    // The workspace behind a handle.
    static VCM::TObjectRef<VRW::CWorkspace> Workspace(uint64_t handle)
    {
        // Record handles are 64 bits wide; the step through uintptr_t brings the value to pointer
        // size before it becomes a pointer. An unknown or released handle gives an empty
        // reference, which the tests use to see whether a handle is still alive.
        SDK::TWorkspacePtr* ws =
            SDK::LookupWorkspace(reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
        return ws ? ws->m_oWorkspace : VCM::TObjectRef<VRW::CWorkspace>();
    }
    // A changeset row and its items (types given) in the workspace's database.
    static unsigned int AddChange(VRW::CWorkspace& ws, bool local, unsigned int refNo,
                                  const wchar_t* name, const std::vector<unsigned short>& types)
    {
        // Built before the database is touched and kept until the method returns, so it spans all
        // the work below.
        VRW::CWorkspacePtr attached(&ws);
        VRW::CWSDatabase& db = *ws.GetDB();
        const VCM::CIdentity identity = *db.GetClientIdentity(nullptr);
        // The changeset row and its items are written in one transaction and committed together at
        // the end.
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(
            local ? &db.GetLocalChangeTable() : &db.GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.RefNo = refNo;
        change.ChangeID = name;
        change.Description = L"first line\nsecond";
        // Property 4 takes the number of items; for the types {0, 2, 3} that is 3, the nItemCount
        // the query test expects.
        change.Props.SetProperty(4, static_cast<unsigned int>(types.size()));
        // Local rows carry the client's identity, server rows go in without one.
        if (local)
            change.SetClientIdentity(identity);
        it.Add(&change);
        // The first iterator is closed before the next one is opened in the same transaction.
        it.Close();
        VDB::CIterator<VDB::TChangeItemRecord> items(
            local ? &db.GetLocalChangeItemTable() : &db.GetChangeItemTable(), 0, &txn);
        for (size_t i = 0; i < types.size(); ++i)
        {
            VDB::TChangeItemRecord record;
            // Items point to their changeset by the row's ID, which is read after the row was
            // added; the items can't be written first.
            record.ChangeID = change.ID;
            // Items are numbered from 1 and files from 40, so three types give items 1 to 3 on
            // files 40 to 42, all with the same path.
            record.Item = static_cast<unsigned int>(i + 1);
            record.Type = types[i];
            record.FileID = 40 + static_cast<unsigned int>(i);
            record.Path.Parse(VCM::CString(L"src/a.c"));
            record.SetBaseRevision(1);
            record.SetNewRevision(2);
            items.Add(&record);
        }
        items.Close();
        txn.Commit();
        return change.ID;
    }
    CTempDir m_tRoots;
};

// Workspace handles: walk, a new handle per fill, release once, and path matching.
TEST_F(SDKChanges, WorkspaceHandlesAndPaths)
{
    TTNXWorkspace record{};
    // Starts at 9 so that the reset to 0 shows, even though the list is empty and the call finds
    // nothing.
    unsigned int position = 9;
    EXPECT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxNoItem);
    EXPECT_EQ(position, 0u);
    const std::string root = m_tRoots.Sub("ws");
    ASSERT_NE(AddWorkspace(root, L"Main"), 0u);

    ASSERT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
    EXPECT_EQ(Take(record.pszPath), root);
    EXPECT_EQ(Take(record.pszFriendlyName), "friendly");
    EXPECT_EQ(record.nStreamID, 5u);
    const uint64_t first = record.tHandle;
    EXPECT_EQ(TNX_GetNextWorkspace(m_pConnection, m_pRepos, &position, &record), tnxNoItem);
    // Asking again after the end gives the same answer and leaves the position at 1, the number of
    // workspaces.
    EXPECT_EQ(TNX_GetNextWorkspace(m_pConnection, m_pRepos, &position, &record), tnxNoItem);
    EXPECT_EQ(position, 1u);

    struct TCase
    {
        std::string m_strPath;
        uint32_t m_nResult;
    };
    std::string upper = root;
    // Turns the final "ws" into "wS": paths that differ in letter case alone are different paths
    // here.
    upper[upper.size() - 1] = 'S';
    // The root itself and a path below it belong to the workspace, whether or not the file exists.
    // A name of 128 characters, and paths with "." or ".." parts, are refused; "/./a.c" is refused
    // although it would lead back under the root.
    const std::vector<TCase> cases = {
        {root, tnxSuccess},
        {root + "/src/a.c", tnxSuccess},
        {upper, tnxNotControlled},
        {root + "/" + std::string(128, 'x'), tnxNotControlled},
        {root + "/../ws2/a.c", tnxNotControlled},
        {root + "/./a.c", tnxNotControlled},
        {m_tRoots.Sub("other"), tnxNotControlled},
    };
    // Collects each handle handed out: the one from the walk and one for each of the two matching
    // cases, hence the three expected below.
    std::vector<uint64_t> handles{first};
    for (const TCase& c : cases)
    {
        TTNXWorkspace found{};
        EXPECT_EQ(TNX_WorkspaceForPath(m_pConnection, m_pRepos, c.m_strPath.c_str(), &found),
                  c.m_nResult)
            << c.m_strPath;
        if (c.m_nResult == tnxSuccess)
        {
            EXPECT_EQ(Take(found.pszPath), root);
            Take(found.pszFriendlyName);
            handles.push_back(found.tHandle);
        }
        else
        {
            // On a miss the record must stay empty, so there is no string to free and no handle to
            // release.
            EXPECT_EQ(found.pszPath, nullptr);
        }
    }
    ASSERT_EQ(handles.size(), 3u);
    // The same table goes through the check by workspace handle; both functions must agree on each
    // path.
    for (const TCase& c : cases)
        EXPECT_EQ(TNX_DoesWSManagePath(H(first), c.m_strPath.c_str()), c.m_nResult) << c.m_strPath;
    EXPECT_EQ(TNX_DoesWSManagePath(m_pRepos, root.c_str()), tnxFailure);
    // A new workspace is not behind its stream; a handle of another kind is unknown.
    EXPECT_EQ(TNX_WSIsOutOfDate(H(first)), tnxFailure);
    // Both this and the up-to-date workspace above answer tnxFailure, so a caller can't tell the
    // two apart by the result.
    EXPECT_EQ(TNX_WSIsOutOfDate(m_pRepos), tnxFailure);
    // Three handles stand for one workspace, but each has its own value and its own life:
    // releasing the second must leave the first usable.
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[1], handles[2]);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(handles[1])), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(handles[1])), tnxFailure);
    EXPECT_TRUE(Workspace(handles[0]).IsOk());
    EXPECT_EQ(TNX_ReleaseWorkspace(H(handles[0])), tnxSuccess);
    // Null out-pointers, a foreign handle kind as repository, and an unknown repository.
    EXPECT_EQ(TNX_WorkspaceForPath(m_pConnection, m_pRepos, root.c_str(), nullptr),
              tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, nullptr, &record), tnxInvalidArgument);
    // A workspace handle in the place of the repository is refused by its kind, though the handle
    // itself is still live.
    EXPECT_EQ(TNX_WorkspaceForPath(m_pConnection, H(handles[2]), root.c_str(), &record),
              tnxFailure);
    EXPECT_EQ(TNX_GetFirstWorkspace(m_pConnection, H(999), &position, &record), tnxFailure);
    EXPECT_EQ(TNX_RefreshRepos(m_pConnection, m_pRepos), tnxSuccess);
    EXPECT_EQ(TNX_RefreshRepos(m_pConnection, H(handles[2])), tnxFailure);
    // After the refresh, and after the refused calls before it, the walk still starts at the first
    // workspace.
    ASSERT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
    EXPECT_EQ(Take(record.pszPath), root);
    Take(record.pszFriendlyName);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(record.tHandle)), tnxSuccess);
    // A handle outlives its connection only as a value to release.
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    // With the connection gone the handle leads to no workspace, yet its release still succeeds
    // once.
    EXPECT_FALSE(Workspace(handles[2]).IsOk());
    EXPECT_EQ(TNX_ReleaseWorkspace(H(handles[2])), tnxSuccess);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Workspace changesets and their items: walks, counts, copies sharing one cursor, kinds out
// of range, and the fields of the records.
TEST_F(SDKChanges, WorkspaceQueries)
{
    ASSERT_NE(AddWorkspace(m_tRoots.Sub("ws"), L"Main"), 0u);
    TTNXWorkspace record{};
    unsigned int position = 0;
    ASSERT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
    Take(record.pszPath);
    Take(record.pszFriendlyName);
    void* ws = H(record.tHandle);
    VCM::TObjectRef<VRW::CWorkspace> core = Workspace(record.tHandle);
    ASSERT_TRUE(core.IsOk());
    // The types 0, 2 and 3 are chosen for the item walk below, where the file flag differs between
    // them.
    const unsigned int one = AddChange(*core.GetObject(), true, 1, L"local-1", {0, 2, 3});
    AddChange(*core.GetObject(), true, 2, L"local-2", {});

    void* sets = TNX_CreateWSChangesetsQueryHandle(m_pConnection, ws, 0);
    ASSERT_NE(sets, nullptr);
    TTNXChangeset change{};
    // Before a first call there is no current row, so GetNext ends at once and does not start the
    // walk.
    EXPECT_EQ(TNX_GetNextChangeset(m_pConnection, sets, &change), tnxNoItem);
    int32_t count = -1;
    EXPECT_EQ(TNX_GetChangesetCount(m_pConnection, sets, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(TNX_GetFirstChangeset(m_pConnection, sets, &change), tnxSuccess);
    EXPECT_EQ(change.nID, one);
    EXPECT_EQ(Take(change.pszID), "local-1");
    EXPECT_EQ(Take(change.pszDescription), "first line\nsecond");
    // The brief description is the description up to its first line break.
    EXPECT_EQ(Take(change.pszBriefDescription), "first line");
    Take(change.pszClientName);
    EXPECT_EQ(change.nStreamID, 2u);
    EXPECT_EQ(change.nItemCount, 3u);
    EXPECT_EQ(change.nClientId, 0u);
    EXPECT_EQ(change.bIsOurChange, 1);
    EXPECT_EQ(change.bIsMergeChange, 0);
    // A copy shares the cursor; the count leaves it alone.
    void* copy = TNX_CopyChangesetsQueryHandle(sets);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(TNX_GetChangesetCount(m_pConnection, copy, &count), tnxSuccess);
    // The original has read "local-1", so the copy goes on with "local-2"; after that the original
    // is at the end as well.
    ASSERT_EQ(TNX_GetNextChangeset(m_pConnection, copy, &change), tnxSuccess);
    EXPECT_EQ(Take(change.pszID), "local-2");
    SDK::FreeStrings(change);
    EXPECT_EQ(TNX_GetNextChangeset(m_pConnection, sets, &change), tnxNoItem);
    EXPECT_EQ(change.pszID, nullptr);
    TNX_DestroyChangesetsQueryHandle(copy);
    // Copy and original are separate handles and each has to be destroyed, although they share a
    // cursor. The walk after this shows that the destroyed handle is unknown and not merely at its
    // end.
    TNX_DestroyChangesetsQueryHandle(sets);
    EXPECT_EQ(TNX_GetFirstChangeset(m_pConnection, sets, &change), tnxFailure);

    // Items of a local changeset by number.
    void* items = TNX_CreateWSChangeQueryHandle(m_pConnection, ws, 0, one);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(TNX_GetChangeItemCount(m_pConnection, items, &count), tnxSuccess);
    EXPECT_EQ(count, 3);
    TTNXChangeItem item{};
    std::vector<std::pair<int32_t, int32_t>> types;
    for (uint32_t r = TNX_GetFirstChangeItem(m_pConnection, items, &item); r == tnxSuccess;
         r = TNX_GetNextChangeItem(m_pConnection, items, &item))
    {
        types.emplace_back(item.nType, item.bFileType);
        // The stored path "src/a.c" has no leading slash; the record shows it from the stream's
        // root, with one.
        EXPECT_EQ(Take(item.pszPath), "/src/a.c");
        // Items of types other than 0 and 1 must carry no time. In this changeset that covers
        // types 2 and 3.
        if (item.nType != 0 && item.nType != 1)
        {
            EXPECT_EQ(item.oTimestamp.nYear, 0u);
        }
        SDK::FreeStrings(item);
    }
    // The second value is the file flag: types 0 and 3 concern files, type 2 does not.
    EXPECT_EQ(types, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {2, 0}, {3, 1}}));
    TNX_DestroyChangeQueryHandle(items);
    // Kind 1 with a changeset number that was never added gives no query at all, and not an empty
    // one.
    void* empty = TNX_CreateWSChangeQueryHandle(m_pConnection, ws, 1, 77);
    EXPECT_EQ(empty, nullptr);

    // Kinds out of range, unknown handles, null records.
    EXPECT_EQ(TNX_CreateWSChangesetsQueryHandle(m_pConnection, ws, 2), nullptr);
    EXPECT_EQ(TNX_CreateWSChangeQueryHandle(m_pConnection, ws, 2, one), nullptr);
    EXPECT_EQ(TNX_CreateWSChangeQueryHandle(m_pConnection, m_pRepos, 0, one), nullptr);
    EXPECT_EQ(TNX_GetFirstChangeItem(m_pConnection, nullptr, &item), tnxFailure);
    EXPECT_EQ(TNX_GetFirstChangeItem(m_pConnection, ws, &item), tnxFailure);
    // The null pointer is reported before the handle is looked at: a workspace handle is no query
    // either, but the answer is tnxInvalidArgument.
    EXPECT_EQ(TNX_GetChangesetCount(m_pConnection, ws, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_CopyChangeQueryHandle(ws), nullptr);

    // A query left open when its connection goes is freed with it; its handle still releases.
    void* open = TNX_CreateWSChangesetsQueryHandle(m_pConnection, ws, 1);
    // No changeset of this kind was added, yet the query exists; an empty list is still a list.
    ASSERT_NE(open, nullptr);
    // The test's own reference to the workspace is dropped first, so that it does not hold on to
    // it while the connection is destroyed.
    core = VCM::TObjectRef<VRW::CWorkspace>();
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    TNX_DestroyChangesetsQueryHandle(open);
    TNX_ReleaseWorkspace(ws);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Trace lines of the workspace and query functions at mask 2.
TEST_F(SDKChanges, Traces)
{
    const std::string outside = m_tRoots.Sub("none");
    TNX_SetTraceMask(2);
    CCaptureStdout capture;
    TTNXWorkspace record{};
    EXPECT_EQ(TNX_WorkspaceForPath(m_pConnection, m_pRepos, outside.c_str(), &record),
              tnxNotControlled);
    // 4000 is a handle value that was not given out; it appears as 0xfa0 in the expected line
    // below.
    EXPECT_EQ(TNX_ReleaseWorkspace(H(4000)), tnxFailure);
    EXPECT_EQ(TNX_CreateWSChangesetsQueryHandle(m_pConnection, H(4000), 0), nullptr);
    EXPECT_EQ(TNX_WSIsOutOfDate(H(4000)), tnxFailure);
    TNX_SetTraceMask(0);
    const std::string text = capture.Text();
    // The expected text is put together at run time because it holds the addresses of this run's
    // handles and record, in hexadecimal. The result is traced as a number, 7 for
    // tnxNotControlled.
    std::ostringstream forPath;
    forPath << std::hex << "traceSDK: TNX_WorkspaceForPath(0x"
            << reinterpret_cast<uintptr_t>(m_pConnection) << ",0x"
            << reinterpret_cast<uintptr_t>(m_pRepos) << ",'" << outside << "',0x"
            << reinterpret_cast<uintptr_t>(&record) << ")\ntraceSDK:   returns 7\n";
    EXPECT_NE(text.find(forPath.str()), std::string::npos) << text;
    // The text for the missing handle follows the call's line directly, set off by a tab, so both
    // are looked for as one piece.
    EXPECT_NE(text.find("traceSDK: TNX_ReleaseWorkspace(0xfa0)\ntraceSDK: \t**Handle not found\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("traceSDK: TNX_CreateWSChangesetsQueryHandle()\ntraceSDK:   returns 0x0\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("traceSDK:   ** Workspace not found!\n"), std::string::npos) << text;
}

// Server queries need the repository online: an unknown repository, or one whose view the
// server will not make, gives no query (0), and the walks answer 2.
TEST_F(SDKChanges, ServerQueriesWithoutAViewGiveNoHandle)
{
    // Repository 77 is unknown, and each way of asking for changes must give null for it. None of
    // these requests is in a script.
    EXPECT_EQ(TNX_CreateChangeQueryHandle(m_pConnection, 77, "c1"), nullptr);
    EXPECT_EQ(TNX_CreateChangesetsQueryHandle(m_pConnection, 77, 5), nullptr);
    EXPECT_EQ(TNX_CreateChangesetQueryHandleForName(m_pConnection, 77, "c1"), nullptr);
    EXPECT_EQ(TNX_CreateChangesetQueryHandleForId(m_pConnection, 77, 3), nullptr);
    EXPECT_EQ(TNX_CreateChangeQueryHandle(nullptr, 1, "c1"), nullptr);
    TTNXChangeset change{};
    EXPECT_EQ(TNX_GetFirstChangeset(m_pConnection, nullptr, &change), tnxFailure);
    // Starts at 5 so that the zero written on failure can be seen.
    int32_t count = 5;
    EXPECT_EQ(TNX_GetChangesetCount(m_pConnection, nullptr, &count), tnxFailure);
    EXPECT_EQ(count, 0);
    TNX_DestroyChangesetsQueryHandle(nullptr);
    // Destroying null or a value that is no handle must simply return.
    TNX_DestroyChangeQueryHandle(H(4242));
}

// Peer side of the server's changeset lists: fields 1 to 9, integration state, merge flag.
std::string PeerChange(uint32_t id, const std::string& name, uint8_t merge)
{
    // A changeset as the server sends it. With id 1 the reference number is 101, which the test
    // expects in both nRefNo and nServerRefNo; 3, 5 and 6 come back as client, stream and mapping.
    // The description has two lines, so that the brief text differs from the full one.
    CPeerWriter w;
    w.U32(id).Text(name).U32(3).U32(100 + id).U32(5).U32(6);
    w.Bytes(PeerTime(2011, 2, 3, 4, 5, 6));
    w.Text("fix " + name + "\ndetails").Text("box").U8(2).U8(merge);
    return w.Get();
}

std::string PeerItem(uint32_t id, uint16_t type, uint32_t locks)
{
    // A changeset item as the server sends it. The second path is left empty, 4 and 5 come back as
    // the base and new revision, and the lock flags are handed through as given.
    CPeerWriter w;
    w.U32(id).Text("CS1").U32(2).U16(type).U32(10).U32(11);
    w.Bytes(PeerPath({"src", "a.c"})).Bytes(PeerPath({})).Text("text").U32(4).U32(5);
    w.Bytes(PeerTime(2006, 1, 1));
    w.U8(0).U32(locks);
    return w.Get();
}

// Adds a scripted server to the workspace fixture: a changeset list on object 61 and an item list
// on object 63, both filled right after the object's number was returned.
class SDKServerChanges : public SDKChanges
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        // In both lists message 1 carries a record and message 2 from the server ends the list.
        // The last step is a message 2 in the other direction, the client's release of 61; it is
        // expected once, although the test destroys two handles on that list.
        peer.ExpectCall(0, 4)
            .CreateObject(50, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, CPeerWriter().U16(50).Get())
            .ExpectCall(50, 15)
            .CreateObject(61, VRM::OBJECT_CHANGE_ENUM)
            .Reply(0, CPeerWriter().U16(61).Get())
            .Send(61, 1, PeerChange(1, "CS1", 0))
            .Send(61, 1, PeerChange(2, "CS2", 1))
            .Send(61, 2, "")
            .ExpectCall(50, 17)
            .CreateObject(63, VRM::OBJECT_CHANGE_ITEM_ENUM)
            .Reply(0, CPeerWriter().U16(63).Get())
            .Send(63, 1, PeerItem(1, 0, 0x5))
            .Send(63, 1, PeerItem(1, 4, 0))
            .Send(63, 2, "")
            .ExpectOneWay(61, 2);
    }
};

// A stream's changesets and one changeset's items from the server: copies walk on their own,
// GetNext before GetFirst ends at once, the list is released once when destroyed.
TEST_F(SDKServerChanges, StreamChangesetsAndItems)
{
    void* sets = TNX_CreateChangesetsQueryHandle(m_pConnection, 1, 5);
    ASSERT_NE(sets, nullptr) << m_oPeer.Transcript();
    TTNXChangeset change{};
    EXPECT_EQ(TNX_GetNextChangeset(m_pConnection, sets, &change), tnxNoItem);
    // The copy is made before the original has moved. Each has a cursor of its own, unlike copies
    // of the workspace queries, which share one.
    void* copy = TNX_CopyChangesetsQueryHandle(sets);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(TNX_GetFirstChangeset(m_pConnection, sets, &change), tnxSuccess);
    EXPECT_EQ(Take(change.pszID), "CS1");
    EXPECT_EQ(Take(change.pszBriefDescription), "fix CS1");
    EXPECT_EQ(Take(change.pszDescription), "fix CS1\ndetails");
    EXPECT_EQ(Take(change.pszClientName), "box");
    EXPECT_EQ(change.nClientId, 3u);
    EXPECT_EQ(change.nRefNo, 101u);
    EXPECT_EQ(change.nServerRefNo, 101u);
    EXPECT_EQ(change.nStreamID, 5u);
    EXPECT_EQ(change.nMappingID, 6u);
    // The server's record holds no item count, so the field stays 0.
    EXPECT_EQ(change.nItemCount, 0u);
    EXPECT_EQ(change.oTimestamp.nYear, 2011u);
    EXPECT_EQ(change.oTimestamp.nSecond, 6u);
    EXPECT_EQ(change.bIsMergeChange, 0);
    ASSERT_EQ(TNX_GetNextChangeset(m_pConnection, sets, &change), tnxSuccess);
    EXPECT_EQ(change.bIsMergeChange, 1);
    SDK::FreeStrings(change);
    EXPECT_EQ(TNX_GetNextChangeset(m_pConnection, sets, &change), tnxNoItem);
    int32_t count = 0;
    // The original has reached its end, but the count through the copy still covers the whole list
    // and the copy then starts from "CS1".
    EXPECT_EQ(TNX_GetChangesetCount(m_pConnection, copy, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(TNX_GetFirstChangeset(m_pConnection, copy, &change), tnxSuccess);
    EXPECT_EQ(Take(change.pszID), "CS1");
    SDK::FreeStrings(change);

    void* items = TNX_CreateChangeQueryHandle(m_pConnection, 1, "CS1");
    ASSERT_NE(items, nullptr) << m_oPeer.Transcript();
    TTNXChangeItem item{};
    ASSERT_EQ(TNX_GetFirstChangeItem(m_pConnection, items, &item), tnxSuccess);
    // The path arrives as separate parts, "src" and "a.c", and is joined with a leading slash.
    EXPECT_EQ(Take(item.pszPath), "/src/a.c");
    EXPECT_EQ(Take(item.pszMIMEType), "text");
    EXPECT_EQ(item.nLocalBaseRevision, 4u);
    EXPECT_EQ(item.nLocalNewRevision, 5u);
    EXPECT_EQ(item.dwLockFlags, 0x5u);
    EXPECT_EQ(item.bFileType, 1);
    EXPECT_EQ(item.bMerge, 0);
    SDK::FreeStrings(item);
    ASSERT_EQ(TNX_GetNextChangeItem(m_pConnection, items, &item), tnxSuccess);
    EXPECT_EQ(item.nType, 4);
    // Type 4 does not concern a file, while type 0 above does.
    EXPECT_EQ(item.bFileType, 0);
    SDK::FreeStrings(item);
    EXPECT_EQ(TNX_GetNextChangeItem(m_pConnection, items, &item), tnxNoItem);
    // The count does not depend on the walk, which is at its end here.
    EXPECT_EQ(TNX_GetChangeItemCount(m_pConnection, items, &count), tnxSuccess);
    EXPECT_EQ(count, 2);
    TNX_DestroyChangeQueryHandle(items);
    TNX_DestroyChangesetsQueryHandle(copy);
    // The original goes last; with it the last handle on the list is gone, and the one scripted
    // release can be sent.
    TNX_DestroyChangesetsQueryHandle(sets);
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Two streams, the second a child of the first by its parent number 5, so that paths of more than
// one part can be tested.
class SDKStreams : public SDKChanges
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        ScriptStreamList(peer, {PeerStreamRec(5, 0, "main"), PeerStreamRec(6, 5, "Dev")});
    }
};

// The stream tree: count before any walk, walk to the end, by ID and by path in other
// letter case and with backslashes.
TEST_F(SDKStreams, WalkCountAndLookups)
{
    int count = -1;
    // The first call on the repository is the count, so it has to fetch the list itself; the walks
    // and lookups after it work from that one exchange.
    ASSERT_EQ(TNX_GetStreamCount(m_pConnection, 1, &count), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(count, 2);
    TTNXStream stream{};
    void* position = nullptr;
    std::vector<std::string> paths;
    for (uint32_t r = TNX_GetFirstStream(m_pConnection, 1, &position, &stream); r == tnxSuccess;
         r = TNX_GetNextStream(m_pConnection, 1, &position, &stream))
    {
        paths.push_back(Take(stream.pszStreamPath));
        SDK::FreeStrings(stream);
    }
    // Parents come before their children, and each path is put together from the names on the way
    // down: "Dev" under "main" is "main/Dev".
    EXPECT_EQ(paths, (std::vector<std::string>{"main", "main/Dev"}));
    // Positions the library never handed out end the walk.
    for (uintptr_t madeUp : {uintptr_t(0x80000000u), ~uintptr_t(0), uintptr_t(7)})
    {
        // The position is an opaque value that a caller could have kept or changed. A large value,
        // the largest one and a small one past the two streams must each end the walk and leave
        // the record empty.
        position = reinterpret_cast<void*>(madeUp);
        EXPECT_EQ(TNX_GetNextStream(m_pConnection, 1, &position, &stream), tnxNoItem);
        EXPECT_EQ(stream.pszStreamPath, nullptr);
    }
    struct TCase
    {
        const char* m_szPath;
        uint32_t m_nResult;
        uint32_t m_nID;
    };
    // The lookup takes either kind of slash and any letter case. An empty path does not mean the
    // root: it fails like an unknown one and leaves the id at 0.
    const TCase cases[] = {
        {"main/Dev", tnxSuccess, 6}, {"MAIN\\dev", tnxSuccess, 6}, {"main", tnxSuccess, 5},
        {"", tnxFailure, 0},         {"main/none", tnxFailure, 0},
    };
    for (const TCase& c : cases)
    {
        TTNXStream found{};
        EXPECT_EQ(TNX_GetStreamByName(m_pConnection, 1, &found, c.m_szPath), c.m_nResult)
            << c.m_szPath;
        EXPECT_EQ(found.nId, c.m_nID) << c.m_szPath;
        SDK::FreeStrings(found);
    }
    TTNXStream kept{};
    // A marker value, to show that a lookup that finds nothing leaves the record alone. An unknown
    // id answers tnxNoItem, while an unknown path above answers tnxFailure.
    kept.nId = 99;
    EXPECT_EQ(TNX_GetStreamById(m_pConnection, 1, &kept, 77), tnxNoItem);
    EXPECT_EQ(kept.nId, 99u);
    ASSERT_EQ(TNX_GetStreamById(m_pConnection, 1, &kept, 6), tnxSuccess);
    EXPECT_EQ(Take(kept.pszName), "Dev");
    EXPECT_EQ(kept.nParentId, 5u);
    SDK::FreeStrings(kept);
    // An unknown repository is a failure, and the count of 2 from before must be overwritten with
    // 0.
    EXPECT_EQ(TNX_GetStreamCount(m_pConnection, 77, &count), tnxFailure);
    EXPECT_EQ(count, 0);
    TNX_DestroyConnection(m_pConnection);
    Forget(m_pConnection);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
