// The change-item synchronisation object over a real connection to the scripted peer, end to
// end through the workspace engine: shelving a changeset (its queued rows in order, contents
// as full text or as a delta in blocks of at most 1024 bytes, the shelveset's ID, the end of
// the push), the limit on optional rows, the five-second rule of the lock pull and the
// out-of-date files.

#include "vrw/VRWWorkspaceFixture.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vfh/VFHWriteStream.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWCheckinParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"
#include "zdelta/ZDelta.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace TARNIX::TEST
{

namespace
{

using VRO::CChangeItemSyncEnum;
using TProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>;
// The scripted view hands the sync object out under this handle, and the sync messages scripted in
// these tests are matched or sent on it.
constexpr uint16_t kSyncHandle = 90;

// What the peer took of the client's messages, read once the script has finished.
struct TTaken
{
    // One entry per message 7, so joining the entries in order gives the whole content or the
    // whole delta.
    std::vector<std::string> m_aBlocks; // contents of messages 7, expanded
    std::vector<std::string> m_aBodies; // other bodies, in order
};

// Each test first writes the whole exchange into the peer's script, then goes online, drives the
// workspace, and calls FinishScript before it looks at what was recorded. The message order in the
// script is therefore part of what is tested: a message left out or sent twice fails the script
// even if the workspace ends up right.
class CChangeItemSyncEndToEndTest : public CWorkspacePeerTest
{
protected:
    void SetUp() override
    {
        CWorkspacePeerTest::SetUp();
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        // Held for the whole test, because the tests that call the sync object directly pass it as
        // the workspace. TearDown has to release it before the base class takes the workspace
        // down.
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        CWorkspaceBuilder builder(DB());
        m_nRoot = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
        // Both streams point at the same root folder, so the local stream starts out equal to the
        // parent, and a later difference comes from the test itself.
        builder.SetStreamRoot(VRW::WS_STREAM_PARENT, m_nRoot);
        builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, m_nRoot);
        builder.AddUserFolder(0, L"", m_nRoot);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> config(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        // Relies on the base fixture having created the config record already; this only changes
        // it and adds no second one.
        ASSERT_TRUE(config.GetFirst(&record, true));
        record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        config.Update(&record);
        // Both iterators work under txn and are closed before it is committed.
        config.Close();
        VDB::CIterator<VDB::TMIMERecord> types(&DB().GetMIMETable(), 0, &txn);
        VDB::TMIMERecord mime;
        mime.Type = L"text/plain";
        mime.Flags = L"u";
        types.Add(&mime);
        types.Close();
        txn.Commit();
        // Types may have been read before text/plain was added. Clearing the cached entries makes
        // the next lookup see the new row.
        DB().ClearMIMEEntries();
    }
    void TearDown() override
    {
        // The flag is static and so outlives the fixture. Left set by a test that stopped halfway
        // through a pull, it would carry over into the next test of the same process.
        CChangeItemSyncEnum::s_bPullingLocksFromServer = false;
        m_pAttached.reset();
        // Only tests that called SetAccess come in here. The workspace gets its first proxy back
        // before the replacement is closed, so it never points at a closed one, and m_pRepos is
        // set back so that the base class ends the proxy it started with.
        if (m_oCounted.IsOk())
        {
            Workspace().SetReposViewProxy(m_oCounted.GetObject());
            m_pRepos->Closedown();
            m_pRepos = m_oCounted;
        }
        CWorkspacePeerTest::TearDown();
    }
    VRW::CWSDatabase& DB() { return *Workspace().GetDB(); }
    // A file of the parent stream whose revision 1 holds text, listed and on disk.
    unsigned int File(const wchar_t* name, const std::string& text)
    {
        CWorkspaceBuilder builder(DB());
        // AddFile has to leave a row for revision 1 behind, since the GetEqual below looks it up
        // to complete it. The ID returned is the workspace's own, not the one the server uses on
        // the wire.
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name);
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = VRW::WS_STREAM_PARENT;
        rev.Revision = 1;
        EXPECT_TRUE(revs.GetEqual(&rev, true));
        rev.Options = 0x02;
        // The hash covers exactly the bytes written to the stream below and to the disk. A text
        // that differs in any of these places would no longer be the content of revision 1.
        SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), rev.RevHash);
        revs.Update(&rev);
        // The stream is opened under the same transaction as the revision row, and closed before
        // the commit, so that row and content are stored together.
        std::unique_ptr<VFH::CWriteStream> out(DB().GetWriteFileStream(rev, false, false, &txn));
        EXPECT_TRUE(out);
        out->Write(text.data(), text.size());
        out->Close();
        revs.Close();
        txn.Commit();
        // The copy on disk holds the same bytes as revision 1, so the file starts out unedited.
        m_tRoots.WriteFile("ws/" + std::string(VCM::CString(name).utf8_str()), text);
        builder.AddUserFile(m_nRoot, name, id);
        return id;
    }
    static VCM::CFilePath WSPath(const wchar_t* name)
    {
        VCM::CFilePath path;
        path.Add(VCM::CString(name));
        return path;
    }
    // Replaces the repository proxy by one built from a copy of its record with other access bits.
    // The first call keeps the original open in m_oCounted for TearDown; a further call closes the
    // replacement made before it. The limit test calls this before going online, so that the
    // connection is made with the new proxy.
    void SetAccess(unsigned int access)
    {
        VDB::TUserReposRecord row = m_pRepos->GetRecord();
        row.Access = access;
        if (!m_oCounted.IsOk())
            m_oCounted = m_pRepos;
        else
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        Workspace().SetReposViewProxy(m_pRepos.GetObject());
    }
    // The view makes the object; the lock pull before a push ends at once.
    void ServeSyncObject()
    {
        // The order matters: the object must exist before the pull can be addressed to its handle.
        ServeObject(55, kSyncHandle, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
        ServePull();
    }
    void ServePull()
    {
        // The client's message 4 asks for the pull and the peer's message 2 ends it. No lock is
        // sent in between, so a pull served this way leaves the lock table alone.
        m_oPeer.ExpectOneWay(kSyncHandle, 4)
            .Send(kSyncHandle, 2, CPeerWriter().U32(1).U32(2).U32(3).Get());
    }
    // Records the body of a one-way message; for message 7 the expanded block.
    CPeerScript::TBodyCheck Take(bool block)
    {
        // The check is run later, by the script, so it holds its own reference to the record
        // instead of a pointer to the fixture.
        std::shared_ptr<TTaken> taken = m_pTaken;
        return [taken, block](const std::string& body, std::string& why)
        {
            if (!block)
            {
                // The body is kept as it came and accepted whatever it holds; the test reads its
                // fields after the script has finished.
                taken->m_aBodies.push_back(body);
                return true;
            }
            try
            {
                // The reader throws on a body it can't parse, which the catch turns into a failed
                // check with its reason. Bytes left over after the block fail the check too,
                // though the block has been recorded by then.
                CPeerReader in(body);
                taken->m_aBlocks.push_back(in.Block());
                return in.AtEnd();
            }
            catch (std::exception& e)
            {
                why = e.what();
                return false;
            }
        };
    }
    VCM::CString DefaultChange(VRW::CChangeProxy& proxy)
    {
        // Takes the first change in the table. The callers add or edit a file first and have made
        // no other change, so this is the one holding their item.
        VDB::TChangeRecord change;
        EXPECT_TRUE(proxy.GetChangeItemProxy()->GetFirstChange(change, false));
        return change.ChangeID;
    }
    // The rows still waiting to be sent, in the order the iterator gives them. The limit test
    // relies on that order when it expects item 101 at the front.
    std::vector<VDB::TChangeItemActionRecord> Queue()
    {
        std::vector<VDB::TChangeItemActionRecord> rows;
        VDB::CIterator<VDB::TChangeItemActionRecord> it(&DB().GetChangeItemActionTable(), 0,
                                                        nullptr);
        VDB::TChangeItemActionRecord row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }

    // A new file shelved with revert; the server stores the shelveset or refuses it.
    void ShelveNewFileWithRevert(bool stored)
    {
        m_tRoots.WriteFile("ws/new.txt", "shelved text\n");
        m_oPeer.ExpectHello("127.0.0.1");
        ServeView();
        ServeSyncObject();
        m_oPeer.ExpectCall(kSyncHandle, 13).Reply(0);
        m_oPeer.ExpectOneWay(kSyncHandle, 1).ExpectOneWay(kSyncHandle, 2);
        // The text is 13 bytes long and fits one block, hence a single message 7. Call 9 is
        // answered with the number 8 in both cases and only the result differs, so a client that
        // looked at the ID alone would revert by mistake. Call 3 is expected after a refusal as
        // well, because the push must be ended either way.
        m_oPeer.ExpectOneWay(kSyncHandle, 6)
            .ExpectData(kSyncHandle, 7)
            .ExpectOneWay(kSyncHandle, 8)
            .ExpectCall(kSyncHandle, 9,
                        [](const std::string& body, std::string& why)
                        {
                            CPeerReader in(body);
                            // Only the flag matters here. The text before it is read to get past
                            // it, and AtEnd makes sure that the flag is the last byte.
                            in.Text();
                            const bool ok = in.U8() == 1 && in.AtEnd();
                            if (!ok)
                                why = "the revert flag";
                            return ok;
                        })
            .Reply(stored ? 0 : 1, CPeerWriter().U32(8).Get())
            .ExpectCall(kSyncHandle, 3)
            .Reply(0);
        Online(2016, 1);

        TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        VCM::CFilePath path = WSPath(L"new.txt");
        ASSERT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
        const VCM::CString change = DefaultChange(*proxy.GetObject());
        unsigned int shelveset = 0;
        const unsigned int result = proxy->ShelveChangeset(change, L"shelved", shelveset, true);
        // What the revert queued goes with a later push.
        proxy->SetSendChanges(false);
        // With sending switched off this commit starts no second push, for which the script has no
        // messages.
        EXPECT_EQ(0, proxy->Commit());
        EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
        // Counts the begins not yet matched by an end, so zero is expected after a refusal too.
        EXPECT_EQ(0, m_pProxy->m_nBegun) << "the progress display was ended";

        // Counts the local change items at the file's path: none once the revert has undone the
        // add, one as long as the work is kept.
        size_t items = 0;
        {
            VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
            VDB::TChangeItemRecord item;
            for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
                items += item.Path == path ? 1 : 0;
        }
        if (stored)
        {
            EXPECT_EQ(0u, result);
            EXPECT_EQ(8u, shelveset);
            EXPECT_EQ(0u, items) << "the add was reverted";
        }
        else
        {
            // A failing result must come with the work untouched, both the recorded add and the
            // text on disk.
            EXPECT_NE(0u, result);
            EXPECT_EQ(1u, items) << "the add stays recorded";
            EXPECT_EQ("shelved text\n", ReadAll(m_tRoots.Sub("ws") + "/new.txt"));
        }
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_oCounted; // the one the workspace counts
    unsigned int m_nRoot = 0;
    std::shared_ptr<TTaken> m_pTaken = std::make_shared<TTaken>();
};

TEST_F(CChangeItemSyncEndToEndTest, ShelvingANewFileSendsItsRowsThenItsTextInBlocks)
{
    std::string content;
    for (int i = 0; content.size() < 2500; ++i)
        content += "line " + std::to_string(i) + "\n";
    content.resize(2500);
    m_tRoots.WriteFile("ws/new.txt", content);

    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSyncObject();
    m_oPeer
        .ExpectCall(kSyncHandle, 13,
                    [](const std::string& body, std::string& why)
                    {
                        // Stream, two identities, the root, and the shelving flag set.
                        CPeerReader in(body);
                        // The operands run from left to right, so each field is read after the one
                        // before it. The comma expressions step over fields without comparing
                        // them: 40 bytes for the two identities, then a text preceded by its
                        // 16-bit length. The last byte must be 1, the shelving flag.
                        const bool ok = in.U32() == 5 && (in.Bytes(40), true) &&
                                        (in.Bytes(in.U16()), true) && in.U8() == 1 && in.AtEnd();
                        if (!ok)
                            why = "begin of a shelving push";
                        return ok;
                    })
        .Reply(0);
    // Three bodies are recorded in this order, which fixes the indexes used below: 0 is message 1,
    // 1 is message 2 and 2 is message 6.
    m_oPeer.ExpectOneWay(kSyncHandle, 1, Take(false)).ExpectOneWay(kSyncHandle, 2, Take(false));
    m_oPeer.ExpectOneWay(kSyncHandle, 6, Take(false));
    for (int i = 0; i < 3; ++i)
        m_oPeer.ExpectData(kSyncHandle, 7, Take(true));
    // Message 8 follows the last block, and the reply to call 9 carries the shelveset's ID, which
    // must come out of ShelveChangeset as 77.
    m_oPeer.ExpectOneWay(kSyncHandle, 8)
        .ExpectCall(kSyncHandle, 9)
        .Reply(0, CPeerWriter().U32(77).Get())
        .ExpectCall(kSyncHandle, 3)
        .Reply(0);
    Online(2016, 1);

    TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    VCM::CFilePath path = WSPath(L"new.txt");
    ASSERT_EQ(0u, proxy->AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString()));
    const VCM::CString change = DefaultChange(*proxy.GetObject());
    unsigned int shelveset = 0;
    // The last argument is the revert flag; false keeps the added file in the change.
    EXPECT_EQ(0u, proxy->ShelveChangeset(change, L"shelved", shelveset, false));
    EXPECT_EQ(77u, shelveset);
    EXPECT_EQ(0, proxy->Commit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // Every row went, so none stays; without revert the add stays recorded.
    EXPECT_TRUE(Queue().empty());
    ASSERT_EQ(3u, m_pTaken->m_aBodies.size());
    {
        CPeerReader in(m_pTaken->m_aBodies[1]);
        EXPECT_EQ(std::string(change.utf8_str()), in.Text());
        EXPECT_EQ(1u, in.U32()); // item 1
        EXPECT_EQ(0, in.U8());   // added
        EXPECT_EQ(0, in.U16());  // a file add
    }
    {
        // The leading number is skipped here, as a new file has no server revision to check; the
        // delta test checks it. The byte after it tells the kind of content, 0 for full text and 1
        // for a delta.
        CPeerReader in(m_pTaken->m_aBodies[2]);
        in.U32();
        EXPECT_EQ(0, in.U8()) << "full text";
        EXPECT_EQ(std::string(change.utf8_str()), in.Text());
        EXPECT_EQ(1u, in.U32());
    }
    ASSERT_EQ(3u, m_pTaken->m_aBlocks.size());
    EXPECT_EQ(1024u, m_pTaken->m_aBlocks[0].size());
    EXPECT_EQ(1024u, m_pTaken->m_aBlocks[1].size());
    // The third block's size is covered by this comparison: only 452 bytes are left for it.
    EXPECT_EQ(content, m_pTaken->m_aBlocks[0] + m_pTaken->m_aBlocks[1] + m_pTaken->m_aBlocks[2]);
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).empty());
}

// Shelving with revert gives the work up only once the server has stored the shelveset; when
// it refuses, the work stays, and the push is finished and the progress ended all the same.
TEST_F(CChangeItemSyncEndToEndTest, ShelveAndRevertGivesTheWorkUpOnceTheServerHasIt)
{
    ShelveNewFileWithRevert(true);
}

TEST_F(CChangeItemSyncEndToEndTest, ShelveAndRevertKeepsTheWorkWhenTheServerRefuses)
{
    ShelveNewFileWithRevert(false);
}

TEST_F(CChangeItemSyncEndToEndTest, AnEditIsShelvedAsADeltaAgainstTheServerRevision)
{
    // The 400 lines make 5490 bytes, which would need six blocks as full text. The single message
    // 7 in the script thus already rules out that the whole file is sent.
    std::string base;
    for (int i = 0; i < 400; ++i)
        base += "base line " + std::to_string(i) + "\n";
    std::string edited = base;
    // Ten bytes become seven, so everything behind them moves by three, and the delta has to cope
    // with shifted content as well as with the appended line.
    edited.replace(100, 10, "CHANGED");
    edited += "appended\n";
    File(L"a.txt", base);

    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSyncObject();
    m_oPeer.ExpectCall(kSyncHandle, 13).Reply(0);
    m_oPeer.ExpectOneWay(kSyncHandle, 1).ExpectOneWay(kSyncHandle, 2);
    // Only message 6 is recorded in this test, so it is found at index 0 and not at 2 as in the
    // test of the new file.
    m_oPeer.ExpectOneWay(kSyncHandle, 6, Take(false));
    // The delta is small: one block.
    m_oPeer.ExpectOneWay(kSyncHandle, 7, Take(true))
        .ExpectOneWay(kSyncHandle, 8)
        .ExpectCall(kSyncHandle, 9)
        .Reply(0, CPeerWriter().U32(5).Get())
        .ExpectCall(kSyncHandle, 3)
        .Reply(0);
    Online(2016, 1);

    TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    VCM::CFilePath path = WSPath(L"a.txt");
    ASSERT_EQ(
        0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr, VCM::CString(), false));
    ::chmod((m_tRoots.Sub("ws") + "/a.txt").c_str(), 0644);
    // A first check-in gives the file a local head with its full text, against which the
    // shelve's own check-in keeps a delta: so the item asks to be sent as one.
    m_tRoots.WriteFile("ws/a.txt", base + "first\n");
    // Keeping the file checked out lets the test go on editing it, so that the shelve below finds
    // a second change on top of the local head.
    ASSERT_EQ(0u, proxy->CheckinFile(path, VRW::CCheckinParams().KeepCheckedOut(true)));
    m_tRoots.WriteFile("ws/a.txt", edited);
    unsigned int shelveset = 0;
    EXPECT_EQ(0u,
              proxy->ShelveChangeset(DefaultChange(*proxy.GetObject()), L"d", shelveset, false));
    EXPECT_EQ(0, proxy->Commit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    ASSERT_EQ(1u, m_pTaken->m_aBodies.size());
    CPeerReader in(m_pTaken->m_aBodies[0]);
    EXPECT_EQ(1u, in.U32()) << "against server revision 1";
    EXPECT_EQ(1, in.U8()) << "a delta";
    ASSERT_EQ(1u, m_pTaken->m_aBlocks.size());
    const std::string& delta = m_pTaken->m_aBlocks[0];
    uint8_t* rebuilt = nullptr;
    uint64_t size = 0;
    // The delta is applied to the server's text, not to the one checked in locally with "first" at
    // its end. Only a delta made against server revision 1 gives the edited text back.
    ASSERT_EQ(0,
              zd_uncompress1(reinterpret_cast<const uint8_t*>(base.data()), base.size(), &rebuilt,
                             &size, reinterpret_cast<const uint8_t*>(delta.data()), delta.size()));
    EXPECT_EQ(edited, std::string(reinterpret_cast<char*>(rebuilt), size));
    // zd_uncompress1 allocates the output itself, so the buffer is released with free.
    std::free(rebuilt);
    // Shelving kept the file checked out with its edit.
    EXPECT_EQ(edited, ReadAll(m_tRoots.Sub("ws") + "/a.txt"));
}

TEST_F(CChangeItemSyncEndToEndTest, LimitedModeSendsAtMost100OptionalRows)
{
    SetAccess(0x400 | 0x4000);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeItemActionRecord> it(&DB().GetChangeItemActionTable(), 0, &txn);
        // The rows go straight into the queue, with no files or change items behind them. Each is
        // marked NotMandatory, since the limit concerns optional rows only, and the item number
        // records its place in the queue.
        for (unsigned int i = 1; i <= 150; ++i)
        {
            VDB::TChangeItemActionRecord row;
            row.ChangeID = 1;
            row.Item = i;
            row.ChangeIdentity = L"default";
            row.NotMandatory = 1;
            it.Add(&row);
        }
        it.Close();
        txn.Commit();
    }
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSyncObject();
    m_oPeer.ExpectCall(kSyncHandle, 13).Reply(0);
    for (int i = 0; i < 100; ++i)
        m_oPeer.ExpectOneWay(kSyncHandle, 2, Take(false));
    // The end of the push must come right after the hundredth row; a 101st message 2 would arrive
    // where the script expects call 3.
    m_oPeer.ExpectCall(kSyncHandle, 3).Reply(0);
    Online(2016, 1);

    TProxy proxy = Workspace().GetChangeProxy(nullptr, false);
    ASSERT_TRUE(proxy.IsOk());
    EXPECT_EQ(0, proxy->Commit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // In queue order: items 1 to 100 went, 101 to 150 wait.
    ASSERT_EQ(100u, m_pTaken->m_aBodies.size());
    for (unsigned int i = 0; i < 100; ++i)
    {
        // The change's identity comes first in the body, then the item number, which runs from 1
        // while the index runs from 0.
        CPeerReader in(m_pTaken->m_aBodies[i]);
        in.Text();
        EXPECT_EQ(i + 1, in.U32());
    }
    const auto left = Queue();
    // 150 queued less 100 sent leaves 50, and the first of them must be 101: the rows sent are
    // gone from the queue and the rest have kept their order.
    ASSERT_EQ(50u, left.size());
    EXPECT_EQ(101u, left.front().Item);
}

TEST_F(CChangeItemSyncEndToEndTest, ALockPullWithinFiveSecondsIsNotAskedAgain)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    // No push takes place here, so the pulls are scripted one by one. The test makes six calls and
    // the script serves five of them.
    ServeObject(55, kSyncHandle, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
    ServePull(); // the first
    ServePull(); // forced
    ServePull(); // after five seconds
    ServePull(); // with a value: it does not count for the rule
    ServePull(); // so this one is asked as well
    // The marker has to be the next message after the fifth pull, which shows that the client sent
    // no further one.
    ExpectMarker();
    Online(2016, 1);

    CChangeItemSyncEnum* sync =
        CChangeItemSyncEnum::FromView(*m_pRepos->GetReposViewOnline().GetObject());
    ASSERT_TRUE(sync);
    // The result is true on failure, so EXPECT_FALSE means that the pull went through or wasn't
    // needed. Each pull gets a transaction of its own, committed before the next one starts.
    auto pull = [&](unsigned int value, bool force)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        const bool failed = sync->PullLocksFromServer(*m_pAttached, &txn, value, force);
        txn.Commit();
        return failed;
    };
    EXPECT_FALSE(pull(0, false));
    EXPECT_FALSE(pull(0, false)); // nothing sent
    EXPECT_FALSE(pull(0, true));
    // The clock counts microseconds, so this is 5.1 seconds, just past the limit, without any real
    // waiting.
    m_oPeer.GetClock().Advance(5100000);
    EXPECT_FALSE(pull(0, false));
    m_oPeer.GetClock().Advance(5100000);
    EXPECT_FALSE(pull(3, false));
    // No time has passed since the pull with value 3. It is still asked, because the last pull
    // that counts was made 5.1 seconds ago; had the one with a value counted, nothing would be
    // sent.
    EXPECT_FALSE(pull(0, false));
    m_oView = m_pRepos->GetReposViewOnline();
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CChangeItemSyncEndToEndTest, OutOfDateFilesSkipUnknownOnesAndTimeOutOnSilence)
{
    const unsigned int a = File(L"a.txt", "a\n");
    const unsigned int b = File(L"b.txt", "b\n");
    const unsigned int c = File(L"c.txt", "c\n");
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeObject(55, kSyncHandle, VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM);
    VCM::CArray<unsigned int> ids;
    // The answer gives a value of 33, a count of 4 and four file IDs. The peer names a file by its
    // workspace ID plus 5000, so 424242 matches none of the three files and must be skipped
    // without ending the list. Message 11 closes the answer with the reference 40. The second
    // request gets only 31 seconds on the test clock, which runs it into the timeout.
    m_oPeer.ExpectOneWay(kSyncHandle, 14)
        .Send(kSyncHandle, 12,
              CPeerWriter()
                  .U32(33)
                  .U32(4)
                  .U32(a + 5000)
                  .U32(b + 5000)
                  .U32(424242)
                  .U32(c + 5000)
                  .Get())
        .Send(kSyncHandle, 11, CPeerWriter().U32(40).Get());
    // The second request is never answered.
    m_oPeer.ExpectOneWay(kSyncHandle, 14).AdvanceClock(31000000);
    Online(2016, 1);

    CChangeItemSyncEnum* sync =
        CChangeItemSyncEnum::FromView(*m_pRepos->GetReposViewOnline().GetObject());
    ASSERT_TRUE(sync);
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        bool changed = false;
        EXPECT_EQ(0, sync->FindOutOfDateFiles(*m_pAttached, &txn, changed));
        // Reports that rows were marked; the unknown file among them doesn't turn the result into
        // an error.
        EXPECT_TRUE(changed);
        txn.Commit();
    }
    int marked = 0;
    VDB::CIterator<VDB::TClientLocksRecord> it(&DB().GetClientLocksTable(), 0, nullptr);
    VDB::TClientLocksRecord row;
    // LockType is a set of bits, so the mark is tested as a bit, whatever else the row may hold.
    for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
        if (row.LockType & VRW::LOCK_OUT_OF_DATE)
        {
            ++marked;
            unsigned int value = 0;
            // The number that led the peer's list is kept with each marked file.
            EXPECT_TRUE(row.Props.GetProperty(0, value) && value == 33);
        }
    it.Close();
    EXPECT_EQ(3, marked);
    VDB::CIterator<VDB::TStreamRecord> streams(&DB().GetStreamTable(), 0, nullptr);
    VDB::TStreamRecord parent;
    // The lookup goes by the ID set here; GetEqual then fills in the rest of the record.
    parent.ID = VRW::WS_STREAM_PARENT;
    ASSERT_TRUE(streams.GetEqual(&parent));
    unsigned int ref = 0;
    // The reference from message 11 is kept on the parent stream as property 5.
    EXPECT_TRUE(parent.Props.GetProperty(5, ref) && ref == 40);
    streams.Close();

    VDB::CTransaction txn(DB().GetDB(), 60000);
    bool changed = false;
    // Silence has to come back as the error 6, not as 0 with nothing changed, so that a caller can
    // tell a lost answer from an empty one.
    EXPECT_EQ(6, sync->FindOutOfDateFiles(*m_pAttached, &txn, changed));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
