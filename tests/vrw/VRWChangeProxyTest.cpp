/*
 * Checks what the change proxy keeps, drops or refuses, by reading the tables and the disk after
 * the proxy is gone or has committed. Record gives the transaction tests a common piece of work,
 * part database rows and part queued disk work, so that both halves can be seen to succeed or
 * vanish together. The remaining tests resolve a path to its parent folder, through links, with
 * the folder record held for update, or with missing folders added on the way. Quiet supplies
 * proxies that commit locally, and one test asks the workspace for a sending proxy instead.
 */
#include "VRWChangeFixture.h"

#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

using VDB::TChangeItemRecord;
using VDB::TChangeRecord;

class CChangeProxyTest : public CChangeFixture
{
protected:
    bool Exists(const std::string& path)
    {
        // The link itself is examined, not its target, so a dangling link counts as existing.
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Records one changeset, one file record and one journaled folder creation.
    void Record(VRW::CChangeProxy& proxy, unsigned int& file)
    {
        // The bare file record stands for work of any kind; it is no state the checker
        // accepts.
        m_bCheckIntegrity = false;
        // The ID goes out through a parameter because the ASSERT below needs a function without a
        // result.
        file = proxy.AllocateNewFile();
        TChangeRecord change;
        ASSERT_TRUE(proxy.GetChangeItemProxy()->GetChange(VCM::CString(), change, false, true));
        // The folder is only queued here and appears on disk when the transaction that owns the
        // work commits.
        proxy.GetTransaction()->FolderAdd(VCM::CString(RootText() + "/made"));
    }
    bool HasFile(unsigned int id)
    {
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            if (file.ID == id)
                return true;
        return false;
    }
};

TEST_P(CChangeProxyTest, OwnTransactionCommitsOrLeavesNothing)
{
    unsigned int dropped = 0;
    {
        // The inner scope destroys the proxy without a commit, which must discard the rows and the
        // queued folder alike.
        TChangeProxyRef proxy = Quiet();
        EXPECT_TRUE(proxy->OwnsTransaction());
        Record(*proxy.GetObject(), dropped);
    }
    EXPECT_FALSE(HasFile(dropped));
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(Queue().empty());
    EXPECT_FALSE(Exists(RootText() + "/made"));

    unsigned int kept = 0;
    TChangeProxyRef proxy = Quiet();
    Record(*proxy.GetObject(), kept);
    EXPECT_NE(0u, kept);
    EXPECT_EQ(0, proxy->Commit());
    // A proxy with its own transaction still has one after committing; one working in an outer
    // transaction returns null at this point.
    EXPECT_NE(nullptr, proxy->GetTransaction());
    proxy = TChangeProxyRef();
    EXPECT_TRUE(HasFile(kept));
    EXPECT_EQ(1u, Changes().size());
    EXPECT_TRUE(Exists(RootText() + "/made"));
}

TEST_P(CChangeProxyTest, OuterTransactionStaysWithItsOwner)
{
    // The abandoned pass has to come first. It leaves nothing, so the committed pass finds exactly
    // one changeset; in the other order its row and folder would still be there when the abandoned
    // pass checks for none.
    for (bool commit : {false, true})
    {
        unsigned int file = 0;
        {
            VDB::CTransaction outer(DB().GetDB(), 60000);
            TChangeProxyRef proxy = Quiet(&outer);
            EXPECT_FALSE(proxy->OwnsTransaction());
            Record(*proxy.GetObject(), file);
            // The proxy's commit reports success but makes nothing permanent: it only lets go of
            // the transaction, and the result hangs on outer.Commit below.
            EXPECT_EQ(0, proxy->Commit());
            EXPECT_EQ(nullptr, proxy->GetTransaction());
            proxy = TChangeProxyRef();
            if (commit)
                outer.Commit();
        }
        EXPECT_EQ(commit, HasFile(file));
        EXPECT_EQ(commit, Exists(RootText() + "/made"));
        EXPECT_EQ(commit ? 1u : 0u, Changes().size());
    }
}

// Offline, with actions queued: the push cannot reach the server and nothing is committed.
TEST_P(CChangeProxyTest, SendingThatCannotReachTheServerCommitsNothing)
{
    unsigned int file = 0;
    {
        // The second argument asks for a proxy that sends its changes, so Commit has to reach the
        // server before it may keep anything.
        TChangeProxyRef proxy = Workspace().GetChangeProxy(nullptr, true);
        ASSERT_TRUE(proxy.IsOk());
        EXPECT_TRUE(proxy->GetSendChanges());
        Record(*proxy.GetObject(), file);
        EXPECT_EQ(1, proxy->Commit());
        EXPECT_TRUE(WasShown(L"W0191"));
    }
    EXPECT_FALSE(HasFile(file));
    EXPECT_TRUE(Changes().empty());
    EXPECT_FALSE(Exists(RootText() + "/made"));
}

TEST_P(CChangeProxyTest, ProxyOfAnotherRepositoryIsRefused)
{
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        // The stored repository ID is changed to 99 and committed first, so the proxy request
        // below meets a configuration that no longer fits the open workspace.
        VRW::SetConfigProperty32(config, VRW::WSCONFIG_REPOS_ID, 99);
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    EXPECT_FALSE(Workspace().GetChangeProxy(nullptr, false).IsOk());
}

TEST_P(CChangeProxyTest, ParentLookupFollowsLinksInsideTheRoot)
{
    CWorkspaceBuilder builder(DB());
    // The folder is needed twice, in the parent stream and as a folder of the user's, since the
    // lookup answers with a user folder.
    const unsigned int real = builder.AddFolder(VRW::WS_STREAM_PARENT, m_nRoot, L"real");
    builder.AddUserFolder(m_nRoot, L"real", real);
    ::mkdir((RootText() + "/real").c_str(), 0777);
    ASSERT_EQ(0, ::symlink("real", (RootText() + "/via").c_str()));
    // This link leads out of the workspace, unlike via, so a path through it must not be resolved
    // to a folder.
    ASSERT_EQ(0, ::symlink(m_tRoots.Sub("").c_str(), (RootText() + "/out").c_str()));
    // Here the link is the last part of the path. It is the item itself and not a parent, so the
    // lookup must keep it as it stands, whether or not its target exists.
    ASSERT_EQ(0, ::symlink("../elsewhere", (RootText() + "/real/lnk").c_str()));

    TChangeProxyRef proxy = Quiet();
    // Only the parents of a path are resolved: /via/f.txt turns into /real/f.txt, while /real/lnk
    // stays unchanged. A refused path reports folder 0.
    struct
    {
        const wchar_t* m_pPath;
        bool m_bFound;
        const wchar_t* m_pAfter;
        unsigned int m_nFolder;
    } cases[] = {
        {L"/via/f.txt", true, L"/real/f.txt", real},
        {L"/real/lnk", true, L"/real/lnk", real},
        {L"/out/f.txt", false, L"", 0},
        {L"/f.txt", true, L"/f.txt", m_nRoot},
    };
    for (const auto& c : cases)
    {
        // The lookup rewrites this path in place, so each case needs a fresh one.
        VCM::CFilePath path = WSPath(c.m_pPath);
        EXPECT_EQ(c.m_bFound, proxy->GetParentFolderID(path, false, true, false, VCM::CString()))
            << Narrow(c.m_pPath);
        EXPECT_EQ(c.m_nFolder, proxy->GetUserFolderID()) << Narrow(c.m_pPath);
        if (c.m_bFound)
        {
            EXPECT_EQ(VCM::CString(c.m_pAfter), path.GeneratePath()) << Narrow(c.m_pPath);
        }
    }
}

TEST_P(CChangeProxyTest, HeldUserFolderIsWrittenAtCommitOnlyWhenForUpdate)
{
    for (bool forUpdate : {false, true})
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/f.txt");
        ASSERT_TRUE(proxy->GetParentFolderID(path, false, forUpdate, false, VCM::CString()));
        // This changes the record the proxy holds in memory. In the pass that asked for update,
        // Commit carries the 77 into the table.
        proxy->GetUserFolder().ChangeLevel = forUpdate ? 77 : 55;
        EXPECT_EQ(0, proxy->Commit());
    }
    for (const auto& folder : Rows<VDB::TUserFolderRecord>(DB().GetUserFolderTable()))
        if (folder.FolderID == m_nRoot)
        {
            EXPECT_EQ(77u, folder.ChangeLevel);
        }
}

TEST_P(CChangeProxyTest, MissingParentsBecomeFolderAdds)
{
    VCM::CString change;
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"/one/two/f.txt");
        // The second argument allows missing parents to be added. Only the folders are: f.txt, the
        // last part, gets no item.
        ASSERT_TRUE(proxy->GetParentFolderID(path, true, true, false, VCM::CString()));
        EXPECT_EQ(0, proxy->Commit());
    }
    const auto items = Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(VCM::CString(L"/one"), items[0].Path.GeneratePath());
    EXPECT_EQ(VCM::CString(L"/one/two"), items[1].Path.GeneratePath());
    for (const auto& item : items)
        EXPECT_EQ(VRW::CHANGE_ITEM_FOLDER_ADD, item.Type);
    // The adds form a chain, parent before child: one hangs under the root, and two hangs under
    // the new ID given to one.
    EXPECT_EQ(m_nRoot, items[0].FolderID);
    EXPECT_EQ(items[0].FileID, items[1].FolderID);
    EXPECT_EQ(1u, Queue().size()); // the changeset's row; folder adds wait for a shelve
    const unsigned int ref = Changes()[0].RefNo;
    // The root took a local revision of its own listing the new folder, and each new folder
    // its first local revision.
    int local = 0;
    for (auto& rev : Rows<VDB::TFolderRevRecord>(DB().GetFolderRevTable()))
        if (rev.Stream == VRW::WS_STREAM_LOCAL)
        {
            ++local;
            // The root's first local revision is the copy of its parent-stream revision.
            EXPECT_EQ(rev.ID == m_nRoot && rev.Revision == 1 ? 1u : ref, rev.ChangeRef);
            // The new folder has to be listed in revision 2, under the same ID that its item
            // carries.
            if (rev.ID == m_nRoot && rev.Revision == 2)
            {
                unsigned int id = 0;
                EXPECT_TRUE(rev.SubFolders.FindItem(VCM::CString(L"one"), id));
                EXPECT_EQ(items[0].FileID, id);
            }
        }
    EXPECT_EQ(4, local); // root copy 1 and its revision 2, one, two
    // The parent stream's revision of the root is left as the server gave it.
    for (auto& rev : Rows<VDB::TFolderRevRecord>(DB().GetFolderRevTable()))
        if (rev.ID == m_nRoot && rev.Stream == VRW::WS_STREAM_PARENT)
        {
            unsigned int id = 0;
            EXPECT_FALSE(rev.SubFolders.FindItem(VCM::CString(L"one"), id));
        }
}

TEST_P(CChangeProxyTest, MissingParentsNeedTheInitialUpdate)
{
    SetInitialUpdateDone(false);
    TChangeProxyRef proxy = Quiet();
    VCM::CFilePath path = WSPath(L"/one/f.txt");
    // Even with adding allowed, the lookup fails until the initial update is done. The commit
    // after it still succeeds, with nothing to record.
    EXPECT_FALSE(proxy->GetParentFolderID(path, true, true, false, VCM::CString()));
    EXPECT_EQ(0, proxy->Commit());
    EXPECT_TRUE(Items().empty());
}

TEST_P(CChangeProxyTest, FailedDiskWorkAfterTheRecordsIsReportedNotUndone)
{
    TChangeProxyRef proxy = Quiet();
    unsigned int file = 0;
    Record(*proxy.GetObject(), file);
    // There is no such file, so this step fails when the queued disk work runs. By then the
    // records are committed, which is why Commit still returns 0 and the failure shows only as a
    // message.
    proxy->GetTransaction()->FileMakeReadonly(VCM::CString(RootText() + "/missing.txt"));
    ForgetShown();
    EXPECT_EQ(0, proxy->Commit());
    EXPECT_TRUE(WasShown(L"E0001"));
    proxy = TChangeProxyRef();
    EXPECT_TRUE(HasFile(file));
    EXPECT_EQ(1u, Changes().size());
    // The folder queued before the failing step is still made.
    EXPECT_TRUE(Exists(RootText() + "/made"));
}

// Each test runs once for each engine, so what it expects must hold for both.
INSTANTIATE_TEST_SUITE_P(Engines, CChangeProxyTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
