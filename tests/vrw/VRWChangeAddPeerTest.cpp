// An added file's content hash against the server's version, over a real connection to the
// scripted peer: a server from 2009.1.1 on hashes added files itself, so the revision keeps
// no hash; an older one gets the hash at once.

#include "VRWIntegrityCheck.h"
#include "VRWWorkspacePeerFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace TARNIX::TEST
{

namespace
{

// Checks which side hashes an added file by running one add against a scripted peer that reports a
// given server version. Each parameter holds the three version numbers and a flag saying whether
// the client must store the hash itself. Prepare writes the records an add relies on straight into
// the workspace tables, and the test then adds one file, commits and compares the stored digest.
class CChangeAddPeerTest : public CWorkspacePeerTest,
                           public ::testing::WithParamInterface<std::array<int, 4>>
{
protected:
    void TearDown() override
    {
        // Made from the workspace's address, so it is released before the base fixture tears down.
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }
    // A workspace whose root is in both streams, with its initial update done.
    void Prepare()
    {
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        VRW::CWSDatabase& db = *Workspace().GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord root;
        // Add comes first because root.ID is used by every record below; the stream and head
        // revision follow through Update. Both must match the folder revision added next: parent
        // stream, revision 1.
        folders.Add(&root);
        root.Streams.Add(VRW::WS_STREAM_PARENT);
        root.HeadRevisions.Add(1);
        folders.Update(&root);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&db.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = root.ID;
        rev.Stream = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        rev.ChangeRef = 1;
        revs.Add(&rev);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            // Looks up the existing record by the ID just set, so that only its root folder
            // changes.
            ASSERT_TRUE(streams.GetEqual(&stream, true));
            stream.RootFolderID = root.ID;
            streams.Update(&stream);
        }
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord user;
        user.FolderID = root.ID;
        users.Add(&user);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        ASSERT_TRUE(config.GetFirst(&record, true));
        record.Props.SetProperty(0, true);
        config.Update(&record);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"application/generic";
        type.Flags = L"b";
        types.Add(&type);
        // All iterators work inside the transaction and are closed before it commits.
        folders.Close();
        revs.Close();
        streams.Close();
        users.Close();
        config.Close();
        types.Close();
        txn.Commit();
        // The rows were written past the database object, so its cached streams and types are
        // dropped to make later reads see them.
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the database open
};

TEST_P(CChangeAddPeerTest, ServersFrom2009_1_1HashAddedFilesThemselves)
{
    const auto [major, minor, letter, hashed] = GetParam();
    m_oPeer.ExpectHello("127.0.0.1");
    StartAt(static_cast<unsigned short>(major), static_cast<unsigned char>(minor),
            static_cast<unsigned char>(letter));
    // The connection is made before the add, because the server's version decides whether the
    // client hashes.
    m_pRepos->GoOnline();
    Prepare();
    // Nine bytes: two control characters, a space and six letters. The space also ends the second
    // hex escape, which would otherwise take in the "b".
    const std::string content("\x01\x02 binary", 9);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // AddFile.
    std::ofstream(m_tRoots.Sub("ws/f.bin"), std::ios::binary) << content;

    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    proxy->SetSendChanges(false);
    VCM::CFilePath path;
    path.Parse(L"/f.bin");
    EXPECT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(L"application/generic"),
                                 VCM::CString()));
    EXPECT_EQ(0, proxy->Commit());
    // Lets go of the proxy before the table is read without a transaction.
    proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();

    VDB::CIterator<VDB::TFileRevRecord> it(&Workspace().GetDB()->GetFileRevTable(), 0, nullptr);
    VDB::TFileRevRecord rev;
    // Prepare adds no file revision, so the first one found belongs to the added file.
    ASSERT_TRUE(it.GetFirst(&rev));
    // Stays all zero when the server does the hashing, which is how a revision without a hash is
    // stored.
    unsigned char expected[20] = {};
    if (hashed)
        SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), expected);
    EXPECT_EQ(0, std::memcmp(expected, rev.RevHash, 20)) << major << "." << minor << "." << letter;
    it.Close();
    ExpectIntegrityClean(*Workspace().GetDB());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The cases sit on both sides of the limit: 2009.1.0 is hashed here, 2009.1.1 is not. 2008.3.9 and
// 2010.0.0 show that the major number outweighs the others: the first has higher lower parts yet
// is older, the second has zeros yet is newer.
INSTANTIATE_TEST_SUITE_P(Versions, CChangeAddPeerTest,
                         ::testing::Values(std::array<int, 4>{2009, 1, 0, 1},
                                           std::array<int, 4>{2008, 3, 9, 1},
                                           std::array<int, 4>{2009, 1, 1, 0},
                                           std::array<int, 4>{2010, 0, 0, 0}));

} // namespace

} // namespace TARNIX::TEST
