// Workspace order, folder and file handles of a workspace and the status bits of its files,
// over workspaces made by the core's list whose databases the core's builders fill.

#include "SDKWorkspaceFixture.h"

#include "common/TestTempDir.h"
#include "sdk/SDKWorkspaces.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWorkspaceFixture.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// Drives the SDK's C functions that lead from a workspace handle to folder handles and on to file
// handles. The usual path is TNX_GetWSFolder for a folder, then TNX_GetWSFolderFile for a file in
// it, with TNX_GetWSFileStatus as the shortcut by path that must agree. The caller owns what it
// receives: handles go back through the matching release call, and strings in a workspace record
// are freed with Take. Where a test has to reach the database itself, it takes s_oSDKMutex and
// looks up the internal object behind the handle.
class SDKWSFiles : public CSDKWorkspaceTest
{
};

// Workspaces come in the order of their names, by code point; every fill is a handle of its
// own.
TEST_F(SDKWSFiles, WorkspaceOrderAndHandles)
{
    // The order of creation, b, A, a, differs from the order expected below, so a listing by
    // creation fails. By code point A is 0x41, a is 0x61 and b is 0x62, which gives the roots
    // upper, lower, b.
    ASSERT_NE(AddWorkspace(m_tRoots.Sub("b"), L"b"), 0u);
    ASSERT_NE(AddWorkspace(m_tRoots.Sub("upper"), L"A"), 0u);
    ASSERT_NE(AddWorkspace(m_tRoots.Sub("lower"), L"a"), 0u);
    ASSERT_EQ(TNX_RefreshRepos(m_pConnection, m_pRepos), tnxSuccess);
    std::vector<std::string> roots;
    std::vector<uint64_t> handles;
    unsigned int position = 0;
    TTNXWorkspace record{};
    for (uint32_t r = TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record);
         r == tnxSuccess; r = TNX_GetNextWorkspace(m_pConnection, m_pRepos, &position, &record))
    {
        // Take frees the string and nulls the pointer, so the next fill of the same record leaks
        // nothing. The name is taken for that reason alone.
        roots.push_back(Take(record.pszPath));
        Take(record.pszFriendlyName);
        handles.push_back(record.tHandle);
    }
    EXPECT_EQ(roots, (std::vector<std::string>{m_tRoots.Sub("upper"), m_tRoots.Sub("lower"),
                                               m_tRoots.Sub("b")}));
    // The cursor starts at 0 and moves by one per workspace returned. The fourth call, which ends
    // the loop, must leave it at 3.
    EXPECT_EQ(position, 3u);
    // The same workspace found again by its path: another handle; both answer.
    TTNXWorkspace again{};
    ASSERT_EQ(TNX_WorkspaceForPath(m_pConnection, m_pRepos, m_tRoots.Sub("b").c_str(), &again),
              tnxSuccess);
    Take(again.pszPath);
    Take(again.pszFriendlyName);
    handles.push_back(again.tHandle);
    for (size_t i = 0; i < handles.size(); ++i)
        for (size_t j = i + 1; j < handles.size(); ++j)
            EXPECT_NE(handles[i], handles[j]);
    // Entries 2 and 3 both stand for workspace b, one from the listing and one from the lookup by
    // path. Releasing entry 2 must end that handle and leave entry 3 working, so a release may not
    // act on the workspace as a whole.
    EXPECT_EQ(TNX_ReleaseWorkspace(H(handles[2])), tnxSuccess);
    EXPECT_EQ(TNX_DoesWSManagePath(H(again.tHandle), m_tRoots.Sub("b").c_str()), tnxSuccess);
    EXPECT_EQ(TNX_DoesWSManagePath(H(handles[2]), m_tRoots.Sub("b").c_str()), tnxFailure);
    for (uint64_t handle : {handles[0], handles[1], handles[3]})
        EXPECT_EQ(TNX_ReleaseWorkspace(H(handle)), tnxSuccess);
}

// Folder handles by path and path type, the files of a folder, and the handles' lives.
TEST_F(SDKWSFiles, FoldersAndFiles)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorkspace());
    AddFile(L"a.c");
    struct TCase
    {
        std::string m_strPath;
        // With tnxPathTypeFolderOnly the path is itself the folder. Otherwise its last part is a
        // file name and the folder is the parent: src/new.c succeeds and lists a.c although new.c
        // was never added, while the root given as a file fails because its parent lies outside
        // the workspace.
        uint32_t m_nType;
        uint32_t m_nResult;
        bool m_bListsFile; // the folder lists a.c
    };
    // The two refusals differ. A path that does not match the root exactly, by case or by place,
    // gives tnxNotControlled; a path that starts with the root but has a dot part or names no
    // known folder gives tnxFailure.
    const std::vector<TCase> cases = {
        {m_strRoot, tnxPathTypeFolderOnly, tnxSuccess, false},
        {m_strRoot + "/src", tnxPathTypeFolderOnly, tnxSuccess, true},
        {m_strRoot + "/src/a.c", tnxPathTypeFullPath, tnxSuccess, true},
        {m_strRoot + "\\src\\a.c", 7, tnxSuccess, true}, // any other type names a file
        {m_strRoot + "/src/new.c", tnxPathTypeFullPath, tnxSuccess, true},
        {m_strRoot, tnxPathTypeFullPath, tnxFailure, false},
        {m_strRoot + "/missing", tnxPathTypeFolderOnly, tnxFailure, false},
        {Upper(m_strRoot), tnxPathTypeFolderOnly, tnxNotControlled, false},
        {Upper(m_strRoot) + "/src", tnxPathTypeFolderOnly, tnxNotControlled, false},
        {m_strRoot + "/" + std::string(128, 'x'), tnxPathTypeFolderOnly, tnxFailure, false},
        {m_strRoot + "/" + std::string(127, 'x'), tnxPathTypeFolderOnly, tnxFailure, false},
        {m_tRoots.Sub("other"), tnxPathTypeFolderOnly, tnxNotControlled, false},
        {m_strRoot + "/../ws/src", tnxPathTypeFolderOnly, tnxFailure, false},
        {m_strRoot + "/./src", tnxPathTypeFolderOnly, tnxFailure, false},
        {m_strRoot + "/src/..", tnxPathTypeFolderOnly, tnxFailure, false},
    };
    std::vector<uint64_t> folders;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_strPath + " type " + std::to_string(c.m_nType));
        // Starts at 77 so that the check for 0 after a failure proves the call cleared the handle.
        TTNXWSFolderInfo folder{77};
        ASSERT_EQ(TNX_GetWSFolder(H(m_nWorkspace), c.m_strPath.c_str(), c.m_nType, &folder),
                  c.m_nResult);
        if (c.m_nResult != tnxSuccess)
        {
            EXPECT_EQ(folder.ptHandle, 0u);
            continue;
        }
        // Four of the cases resolve to the same src folder, yet each must hand out a new handle.
        for (uint64_t known : folders)
            EXPECT_NE(folder.ptHandle, known);
        folders.push_back(folder.ptHandle);
        TTNXWSFileInfo file{};
        // The file was added under src, so the root folder must not list it: a lookup does not
        // descend into subfolders.
        EXPECT_EQ(TNX_GetWSFolderFile(H(folder.ptHandle), "a.c", &file),
                  c.m_bListsFile ? tnxSuccess : tnxFailure);
        if (c.m_bListsFile)
        {
            EXPECT_NE(file.ptHandle, 0u);
            EXPECT_EQ(file.nHeadRev, 1u);
            EXPECT_EQ(file.nStatus, 0u);
            EXPECT_EQ(TNX_ReleaseWSFile(H(file.ptHandle)), tnxSuccess);
        }
    }
    // Entry 0 is the root and entries 1 to 4 are src. The code below indexes by these positions,
    // so a new successful case placed earlier in the table would shift them.
    ASSERT_EQ(folders.size(), 5u);

    // Names in the folder: exact only, one item only.
    const uint64_t src = folders[1];
    for (const char* name : {"A.c", "missing.c", "", "../a.c", "./a.c", "src/a.c", ".", ".."})
    {
        // Filled with non-zero values so that a handle of 0 afterwards must come from the call.
        TTNXWSFileInfo file{5, 5, 5};
        EXPECT_EQ(TNX_GetWSFolderFile(H(src), name, &file), tnxFailure) << name;
        EXPECT_EQ(file.ptHandle, 0u);
    }
    TTNXWSFileInfo file{};
    EXPECT_EQ(TNX_GetWSFolderFile(H(src), nullptr, &file), tnxFailure);
    // A missing output record is tnxInvalidArgument, whereas a null name or a handle of the wrong
    // kind is plain tnxFailure.
    EXPECT_EQ(TNX_GetWSFolderFile(H(src), "a.c", nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetWSFolderFile(H(m_nWorkspace), "a.c", &file), tnxFailure);
    EXPECT_EQ(TNX_GetWSFolderFile(H(60000), "a.c", &file), tnxFailure);
    // Wrong kinds and nulls for the folder lookup.
    TTNXWSFolderInfo folder{};
    // A folder handle and a repository handle stand in for the workspace handle; neither may be
    // accepted.
    EXPECT_EQ(TNX_GetWSFolder(H(src), m_strRoot.c_str(), 1, &folder), tnxFailure);
    EXPECT_EQ(TNX_GetWSFolder(m_pRepos, m_strRoot.c_str(), 1, &folder), tnxFailure);
    EXPECT_EQ(TNX_GetWSFolder(H(m_nWorkspace), nullptr, 1, &folder), tnxFailure);
    EXPECT_EQ(TNX_GetWSFolder(H(m_nWorkspace), m_strRoot.c_str(), 1, nullptr), tnxInvalidArgument);

    // Two files of one folder are two handles; the handles outlive the workspace handle.
    TTNXWSFileInfo first{};
    TTNXWSFileInfo second{};
    ASSERT_EQ(TNX_GetWSFolderFile(H(src), "a.c", &first), tnxSuccess);
    ASSERT_EQ(TNX_GetWSFolderFile(H(src), "a.c", &second), tnxSuccess);
    EXPECT_NE(first.ptHandle, second.ptHandle);
    EXPECT_EQ(TNX_ReleaseWSFile(H(first.ptHandle)), tnxSuccess);
    // Releasing a handle a second time still reports success.
    EXPECT_EQ(TNX_ReleaseWSFile(H(first.ptHandle)), tnxSuccess);
    // The folder handle passed here must survive, as src is used again further down.
    EXPECT_EQ(TNX_ReleaseWSFile(H(src)), tnxSuccess); // another kind: ignored
    Finish();
    EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
    TTNXWSFileInfo later{};
    // The workspace handle has been released by now, so the folder handle must keep alive whatever
    // it needs to answer.
    EXPECT_EQ(TNX_GetWSFolderFile(H(src), "a.c", &later), tnxSuccess);
    EXPECT_EQ(later.nHeadRev, 1u);
    EXPECT_EQ(TNX_ReleaseWSFile(H(later.ptHandle)), tnxSuccess);
    // Starts at 2 to keep the root handle and src open, along with the file handle second, until
    // the connection has been destroyed.
    for (size_t i = 2; i < folders.size(); ++i)
        EXPECT_EQ(TNX_ReleaseWSFolder(H(folders[i])), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFolder(H(folders[2])), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFolder(H(61000)), tnxSuccess);

    // Once the connection is gone the handles answer as unknown and can still be released.
    TNX_DestroyConnection(m_pConnection);
    // TearDown destroys each connection still in the list, so without this the same one would be
    // destroyed twice.
    Forget(m_pConnection);
    EXPECT_EQ(TNX_GetWSFolderFile(H(src), "a.c", &later), tnxFailure);
    EXPECT_EQ(TNX_ReleaseWSFile(H(second.ptHandle)), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFolder(H(folders[0])), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFolder(H(src)), tnxSuccess);
    EXPECT_TRUE(m_oPeer.Finish()) << m_oPeer.Transcript();
}

// Status bits from real lock records and disk times, by path and through the folder's file
// handles; paths the workspace does not manage give 2 with no bits.
TEST_F(SDKWSFiles, FileStatus)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorkspace());
    // A disk time 60 seconds after the recorded one is what earns mine.c the modified bit; both.c
    // below is 60 seconds before it.
    const unsigned int mine = AddFile(L"mine.c", kRecorded + 60);
    // The exclusive bit held by this workspace yields tnxFileLockedByMe. Compare editing.c, which
    // is being changed without it and reports just tnxFileBeingChanged.
    Lock(mine, VRW::LOCK_EXCLUSIVE | VRW::LOCK_BEING_CHANGED | VRW::LOCK_CHECKED_OUT, HOLDER_ME);
    const unsigned int theirs = AddFile(L"theirs.c");
    Lock(theirs, VRW::LOCK_EXCLUSIVE | VRW::LOCK_BEING_CHANGED, HOLDER_OTHER_WS);
    const unsigned int stale = AddFile(L"stale.c");
    Lock(stale, VRW::LOCK_OUT_OF_DATE, HOLDER_ME);
    const unsigned int editing = AddFile(L"editing.c");
    Lock(editing, VRW::LOCK_BEING_CHANGED, HOLDER_ME);
    const unsigned int shared = AddFile(L"shared.c");
    Lock(shared, VRW::LOCK_BEING_CHANGED, HOLDER_OTHER_WS);
    const unsigned int here = AddFile(L"here.c");
    // The same lock bits as shared.c, but with a different kind of holder: here they count as
    // locked by others, there they give 0.
    Lock(here, VRW::LOCK_BEING_CHANGED, HOLDER_OTHER_CLIENT);
    const unsigned int both = AddFile(L"both.c", kRecorded - 60);
    // Two lock records on one file are combined. The first gives tnxFileBeingChanged, the second,
    // exclusive and held elsewhere, gives tnxFileLockedByOthers.
    Lock(both, VRW::LOCK_BEING_CHANGED, HOLDER_ME);
    Lock(both, VRW::LOCK_EXCLUSIVE | VRW::LOCK_BEING_CHANGED, HOLDER_OTHER_WS);
    AddFile(L"plain.c");
    struct TCase
    {
        const char* m_pszName;
        uint32_t m_nStatus;
    };
    const TCase cases[] = {
        {"mine.c", tnxFileBeingChanged | tnxFileCheckedOut | tnxFileLockedByMe | tnxFileModified},
        {"theirs.c", tnxFileLockedByOthers},
        {"stale.c", tnxFileOutOfDate},
        {"editing.c", tnxFileBeingChanged},
        {"shared.c", 0}, // a shared edit elsewhere keeps nothing from this client
        {"here.c", tnxFileLockedByOthers},
        // An older time on disk is a change as well.
        {"both.c", tnxFileBeingChanged | tnxFileLockedByOthers | tnxFileModified},
        {"plain.c", 0},
    };
    TTNXWSFolderInfo folder{};
    ASSERT_EQ(TNX_GetWSFolder(H(m_nWorkspace), (m_strRoot + "/src").c_str(), 1, &folder),
              tnxSuccess);
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_pszName);
        // A start value that matches no expected status, so an output left unwritten fails even
        // where 0 is expected.
        uint32_t status = 0xdead;
        const std::string path = m_strRoot + "/src/" + c.m_pszName;
        EXPECT_EQ(TNX_GetWSFileStatus(H(m_nWorkspace), path.c_str(), &status), tnxSuccess);
        EXPECT_EQ(status, c.m_nStatus);
        TTNXWSFileInfo file{};
        // The status reached through the folder must equal the one reached by path.
        ASSERT_EQ(TNX_GetWSFolderFile(H(folder.ptHandle), c.m_pszName, &file), tnxSuccess);
        EXPECT_EQ(file.nStatus, c.m_nStatus);
        EXPECT_EQ(file.nHeadRev, 1u);
        TNX_ReleaseWSFile(H(file.ptHandle));
    }
    // Pins the numeric value of the four flags together. Renumbering the constants would still
    // pass the loop above, since both sides would change, but it would fail here.
    EXPECT_EQ(cases[0].m_nStatus, 0x161u);
    TNX_ReleaseWSFolder(H(folder.ptHandle));

    // Besides foreign, wrongly cased and dotted paths, the list holds the root and src: folders
    // exist but are not files, so they have no status.
    const std::string unmanaged[] = {
        m_tRoots.Sub("other") + "/mine.c",
        Upper(m_strRoot) + "/src/mine.c",
        m_strRoot + "/src/" + std::string(128, 'm'),
        m_strRoot + "/src/./mine.c",
        m_strRoot + "/../ws/src/mine.c",
        m_strRoot + "/src/missing.c",
        m_strRoot + "/src",
        m_strRoot,
        "",
    };
    for (const std::string& path : unmanaged)
    {
        uint32_t status = 0xdead;
        EXPECT_EQ(TNX_GetWSFileStatus(H(m_nWorkspace), path.c_str(), &status), tnxFailure) << path;
        EXPECT_EQ(status, 0u) << path;
    }
    uint32_t status = 0xdead;
    EXPECT_EQ(TNX_GetWSFileStatus(H(m_nWorkspace), nullptr, &status), tnxFailure);
    EXPECT_EQ(TNX_GetWSFileStatus(m_pRepos, (m_strRoot + "/src/mine.c").c_str(), &status),
              tnxFailure);
    EXPECT_EQ(status, 0u);
    // The root path alone would give tnxFailure, as in the list above, so the null output pointer
    // takes precedence.
    EXPECT_EQ(TNX_GetWSFileStatus(H(m_nWorkspace), m_strRoot.c_str(), nullptr), tnxInvalidArgument);
    Finish();
    EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
}

// The calls on a workspace whose database is gone answer 2 and record nothing half-done.
TEST_F(SDKWSFiles, DatabaseGone)
{
    const std::string root = m_tRoots.Sub("ws");
    ASSERT_NE(AddWorkspace(root, L"Main"), 0u);
    TTNXWorkspace record{};
    unsigned int position = 0;
    ASSERT_EQ(TNX_GetFirstWorkspace(m_pConnection, m_pRepos, &position, &record), tnxSuccess);
    Take(record.pszPath);
    Take(record.pszFriendlyName);
    std::string database;
    {
        // Held while the looked-up pointer is in use. The block ends before the next SDK call, and
        // the path is copied into a string that outlives it.
        VCM::CAutoMutex lock(s_oSDKMutex);
        SDK::TWorkspacePtr* ws = SDK::LookupWorkspace(H(record.tHandle));
        ASSERT_NE(ws, nullptr);
        database = ws->m_oWorkspace.GetObject()->GetDatabasePath().utf8_str().data();
    }
    ASSERT_EQ(std::system(("rm -rf '" + root + "/.tarnix'").c_str()), 0);
    // Confirms that the database really lay in the deleted folder; otherwise the failures below
    // would prove nothing.
    ASSERT_NE(::access(database.c_str(), F_OK), 0) << database;
    // This is also the answer for a workspace that is up to date, so a caller cannot tell the two
    // apart by it.
    EXPECT_EQ(TNX_WSIsOutOfDate(H(record.tHandle)), tnxFailure);
    TTNXWSFolderInfo folder{};
    EXPECT_EQ(TNX_GetWSFolder(H(record.tHandle), root.c_str(), tnxPathTypeFolderOnly, &folder),
              tnxFailure);
    EXPECT_EQ(folder.ptHandle, 0u);
    uint32_t status = 0xdead;
    EXPECT_EQ(TNX_GetWSFileStatus(H(record.tHandle), (root + "/a.c").c_str(), &status), tnxFailure);
    EXPECT_EQ(status, 0u);
    // Whether a path belongs to the workspace is still answered after the deletion, unlike the
    // folder and status calls.
    EXPECT_EQ(TNX_DoesWSManagePath(H(record.tHandle), root.c_str()), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWorkspace(H(record.tHandle)), tnxSuccess);
}

// Entry and exit traces of the folder and file calls.
TEST_F(SDKWSFiles, Traces)
{
    ASSERT_NO_FATAL_FAILURE(MakeWorkspace());
    AddFile(L"a.c", kRecorded + 60);
    const std::string src = m_strRoot + "/src";
    const std::string file = src + "/a.c";
    // Switched on after the setup, so that the calls made there leave no traces.
    TNX_SetTraceMask(2);
    // From here until Text is called, failure messages printed to standard output land in the
    // capture as well; the last check prints the captured text.
    CCaptureStdout capture;
    TTNXWSFolderInfo folder{};
    EXPECT_EQ(TNX_GetWSFolder(H(m_nWorkspace), src.c_str(), 1, &folder), tnxSuccess);
    TTNXWSFileInfo info{};
    EXPECT_EQ(TNX_GetWSFolderFile(H(folder.ptHandle), "none.c", &info), tnxFailure);
    uint32_t status = 0;
    EXPECT_EQ(TNX_GetWSFileStatus(H(m_nWorkspace), file.c_str(), &status), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFolder(H(folder.ptHandle)), tnxSuccess);
    EXPECT_EQ(TNX_ReleaseWSFile(H(4000)), tnxSuccess);
    TNX_SetTraceMask(0);
    // Ends the capture, so standard output is restored before the comparison reports anything.
    const std::string text = capture.Text();
    std::ostringstream expected;
    // std::hex stays in force for the whole stream, so handles and the address come out in
    // hexadecimal, as 4000 does in the literal 0xfa0. The status 0x100 is the modified bit, from
    // the disk time 60 seconds late. The two release calls trace their entry but no result.
    expected << std::hex << "traceSDK: TNX_GetWSFolder(0x" << m_nWorkspace << "," << src
             << ",1)\ntraceSDK:   Returns 0\n"
             << "traceSDK: TNX_GetWSFolderFile(0x" << reinterpret_cast<uintptr_t>(&info)
             << ",none.c)\ntraceSDK:   Returns 2\n"
             << "traceSDK: TNX_GetWSFileStatus(0x" << m_nWorkspace << ",'" << file
             << "')\ntraceSDK:   Returns 0 *pnStatus=0x100\n"
             << "traceSDK: TNX_ReleaseWSFolder(0x" << folder.ptHandle << ")\n"
             << "traceSDK: TNX_ReleaseWSFile(0xfa0)\n";
    // Searched as one block, which checks the order and that nothing comes between the lines,
    // while other output may surround it.
    EXPECT_NE(text.find(expected.str()), std::string::npos) << text;
    Finish();
    EXPECT_EQ(TNX_ReleaseWorkspace(H(m_nWorkspace)), tnxSuccess);
}

// Out of date: only a simple workspace whose copy of the server stream is behind the newest
// change reference it has recorded.
TEST_F(SDKWSFiles, OutOfDate)
{
    ASSERT_NE(AddWorkspace(m_tRoots.Sub("one"), L"one"), 0u);
    // Two folders mapped to separate roots make this workspace other than simple.
    ASSERT_NE(AddWorkspace({{L"a", m_tRoots.Sub("two/a")}, {L"b", m_tRoots.Sub("two/b")}}, L"two"),
              0u);
    ASSERT_EQ(TNX_RefreshRepos(m_pConnection, m_pRepos), tnxSuccess);
    struct TCase
    {
        std::string m_strRoot;
        unsigned int m_nOwnRef;    // the reference the copy of the server stream is at
        unsigned int m_nNewestRef; // the newest reference recorded for the stream; 0: none
        uint32_t m_nResult;
    };
    // With the own reference at 5, a newest of 9 is out of date, while 5 or none recorded is not;
    // nor is 9 against 5. The last case repeats the successful pair 5 and 9 on the workspace with
    // two folders, so the kind of workspace alone turns the answer into tnxFailure.
    const TCase cases[] = {
        {m_tRoots.Sub("one"), 5, 0, tnxFailure},   {m_tRoots.Sub("one"), 5, 5, tnxFailure},
        {m_tRoots.Sub("one"), 5, 9, tnxSuccess},   {m_tRoots.Sub("one"), 9, 5, tnxFailure},
        {m_tRoots.Sub("two/a"), 5, 9, tnxFailure},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_strRoot + " " + std::to_string(c.m_nOwnRef) + " " +
                     std::to_string(c.m_nNewestRef));
        TTNXWorkspace record{};
        ASSERT_EQ(TNX_WorkspaceForPath(m_pConnection, m_pRepos, c.m_strRoot.c_str(), &record),
                  tnxSuccess);
        Take(record.pszPath);
        Take(record.pszFriendlyName);
        {
            // Held for the whole edit of the database and given up at the end of the block, before
            // the question is put through the SDK.
            VCM::CAutoMutex lock(s_oSDKMutex);
            SDK::TWorkspacePtr* ws = SDK::LookupWorkspace(H(record.tHandle));
            ASSERT_NE(ws, nullptr);
            VRW::CWorkspacePtr attached(ws->m_oWorkspace);
            ASSERT_TRUE(attached.IsOk());
            VRW::CWSDatabase& db = *attached->GetDB();
            {
                VDB::CTransaction txn(db.GetDB(), 60000);
                VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
                VDB::TStreamRecord parent;
                // The key of the row to find. GetEqual fills in the rest, so the update writes
                // back the fields not touched here unchanged.
                parent.ID = 1;
                ASSERT_TRUE(streams.GetEqual(&parent, true));
                parent.LastParentRefNo = c.m_nOwnRef;
                // The first four cases share one workspace, so a newest reference left by an
                // earlier case has to go before a case with 0 can mean none.
                parent.Props.RemoveProperty(5);
                if (c.m_nNewestRef != 0)
                    parent.Props.SetProperty(5, c.m_nNewestRef); // the newest server reference
                streams.Update(&parent);
                // The iterator works inside the transaction, so it is closed before the commit.
                streams.Close();
                txn.Commit();
            }
            // The row was changed beneath the stream cache; without the flush the next query could
            // answer from a record read before the edit.
            db.FlushStreamCache();
        }
        EXPECT_EQ(TNX_WSIsOutOfDate(H(record.tHandle)), c.m_nResult);
        EXPECT_EQ(TNX_ReleaseWorkspace(H(record.tHandle)), tnxSuccess);
    }
}

} // namespace

} // namespace TARNIX::TEST
