// Creating repositories and streams, and browsing a stream against the scripted peer: folder
// and file listings, one file by path, a file's revisions, and revision bytes read back
// through temporary files.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"

#include "common/TestTempDir.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposViewFixture.h"

#include <dirent.h>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// A folder record as the peer sends it: id, name, an empty property list and a closing zero byte.
// It travels in the messages numbered 2 of a listing.
std::string FolderRec(uint32_t id, const std::string& name)
{
    return CPeerWriter().U32(id).Text(name).Bytes(PeerPairs({})).U8(0).Get();
}

// A file record whose constants come back in the listing test: 4 as nHeadRev, 3 as nRevision, 0x21
// as nState, "bob" as strLockedBy and 2 as the conflict revision. A changed value or field order
// here has to be matched by those expectations.
std::string FileRec(uint32_t id, const std::string& name)
{
    CPeerWriter w;
    w.U32(id).Text(name).U32(4).U32(3).Bytes(PeerTime(2012, 3, 4, 5, 6, 7)).U16(0x21);
    w.Text("bob").U32(2).Text("text/x-c").Bytes(PeerPairs({}));
    return w.Get();
}

// A history record for file 40. The revision number is used twice, as the number itself and in the
// change name, so revision 2 is "CS2". Without a time the date goes out as zero year, month and
// day, which the client must hand on as zeros and not turn into a real date.
std::string RevisionRec(uint32_t revision, bool withTime)
{
    CPeerWriter w;
    w.U8(1).Text("CS" + std::to_string(revision)).Text("").U32(revision);
    w.Bytes(withTime ? PeerTime(2013, 1, 2, 3, 4, 5) : PeerTime(0, 0, 0));
    w.Text("text/plain").Text("box").U16(1).Bytes(PeerPath({"a.c"})).U32(0).U32(0).U32(40);
    return w.Get();
}

// The request body that TNX_OpenStreamFileRev must produce for stream 5 and file 40, the values
// the tests pass. BodyIs compares against it, so another stream or file in a test needs a change
// here too.
std::string RevisionRequest(uint32_t revision)
{
    return PeerU32(5) + PeerU32(40) + PeerU32(revision) + CPeerWriter().U8(0).Get();
}

// A revision of binary content, sent in blocks of 16 KiB.
void ServeRevision(CPeerScript& peer, uint32_t revision, const std::string& data)
{
    // The call's own reply comes last: first the header message 0, then the blocks as message 1,
    // then the end message 2, and after these the result 0.
    peer.ExpectCall(50, 24, BodyIs(RevisionRequest(revision)));
    peer.Send(50, 0, CPeerWriter().U8(1).U8(0).U16(0).Text("application/octet-stream").U8(0).Get());
    // Empty data sends no block at all, just header and end. For 70000 bytes the loop sends four
    // blocks of 16384 (65536 bytes) and a last one of 4464, since substr stops at the end of the
    // data.
    for (size_t at = 0; at < data.size(); at += 16384)
        peer.Send(50, 1, CPeerWriter().Block(data.substr(at, 16384), false).Get());
    peer.Send(50, 2, "").Reply(0);
}

// Test data in which swapped, lost or repeated blocks show. i * 7 alone would repeat every 256
// bytes and make all 16 KiB blocks alike; i / 251 shifts the pattern, so the blocks of a 70000
// byte revision begin with 0, 65, 130, 195 and 5.
std::string Bytes(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

// Base of the browsing tests: it points TMPDIR at a folder of its own, scripts the stream list
// that follows the login, and leaves the rest of the conversation to Script in the derived
// classes.
class SDKBrowse : public CSDKPeerTest
{
protected:
    void SetUp() override
    {
        ::setenv("TMPDIR", m_oTemp.Path().c_str(), 1);
        // The base set-up runs after the variable is set, so whatever it starts already sees the
        // test's folder.
        CSDKPeerTest::SetUp();
    }
    void TearDown() override
    {
        // The base is torn down while TMPDIR still names the test's folder. The folder itself is a
        // member and goes later, with the fixture object.
        CSDKPeerTest::TearDown();
        ::unsetenv("TMPDIR");
    }
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        // The stream list is the first exchange of the script, so a test calls ReadStreams before
        // anything from its own Script. Derived classes override Script and not this method, or
        // the list exchange would be lost.
        ScriptStreamList(peer, {PeerStreamRec(5, 0, "main")});
        Script(peer);
    }
    // Empty by default, so the class also serves tests that need nothing beyond the stream list.
    virtual void Script(CPeerScript&) {}
    // Reads the list, so that the calls that need it do not ask for it first.
    void ReadStreams()
    {
        // A failed ASSERT in a helper returns from the helper alone; the test that called it goes
        // on and is marked as failed.
        int count = 0;
        ASSERT_EQ(TNX_GetStreamCount(m_pConnection, 1, &count), tnxSuccess) << m_oPeer.Transcript();
    }
    // The names of the revision files in the temporary folder.
    std::vector<std::string> TemporaryFiles() const
    {
        // Names come in the order readdir gives them, which is not defined, so callers look at the
        // count and not at positions.
        std::vector<std::string> names;
        // A folder that can't be opened gives an empty list, the same answer as a folder without
        // such files.
        if (DIR* dir = ::opendir(m_oTemp.Path().c_str()))
        {
            // rfind with start 0 can match at the very beginning and nowhere else, so this is a
            // prefix test; it also drops the "." and ".." entries.
            while (dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name).rfind("tarnix-sdk", 0) == 0)
                    names.emplace_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
    // Reads a stream to its end in pieces of the given size. The size must be above 0: with 0 the
    // read count could never be smaller than it and the loop would not end.
    std::string ReadAll(void* stream, size_t chunk)
    {
        std::string out;
        std::vector<unsigned char> buffer(chunk);
        for (;;)
        {
            // Each piece goes to the start of the buffer, because the third argument is an offset
            // into the buffer and not a position in the stream.
            const unsigned int n =
                TNX_ReadFromStream(stream, buffer.data(), 0, static_cast<unsigned int>(chunk));
            out.append(reinterpret_cast<const char*>(buffer.data()), n);
            // A short read marks the end. With 4096 byte pieces, 70000 bytes take 17 full reads
            // (69632 bytes) and one of 368; data that is an exact multiple of the piece size takes
            // one more read, which returns 0.
            if (n < chunk)
                return out;
        }
    }

    CTempDir m_oTemp;
};

// Scripts each creation call in the order the test makes it, first refused and then granted, so
// the same request has to be sent again unchanged after a refusal.
class SDKCreate : public SDKBrowse
{
protected:
    void Script(CPeerScript& peer) override
    {
        // The body's order differs from the parameter order of TNX_CreateStream: 2, 5 and 17 come
        // before the name and the description. The accented letter is two UTF-8 bytes, which must
        // arrive as they were passed.
        const std::string stream =
            CPeerWriter().U8(0).U32(2).U32(5).U32(17).Text("dev\xC3\xA9").Text("the dev").Get() +
            PeerPairs({}) + PeerPairs({}) + CPeerWriter().U8(0).Get();
        // Result 4 must surface as tnxAccessDenied. The second time the server answers 0 with the
        // number 9, and the client then sends one message to object 60 that has no reply.
        peer.ExpectCall(60, 1, BodyIs(stream)).Reply(4);
        peer.ExpectCall(60, 1, BodyIs(stream)).Reply(0, PeerU32(9)).ExpectOneWay(60, 0);
        const std::string repos =
            CPeerWriter().Text("Second").Text("").U8(0).U8(0).U8(0).Text("").U32(0).U32(0).Get();
        peer.ExpectCall(0, 5, BodyIs(repos)).Reply(4);
        peer.ExpectCall(0, 5, BodyIs(repos)).Reply(0);
        // Any body is accepted here, as the test looks just at how result 1 is mapped: to
        // tnxFailure, unlike the 4 above.
        peer.ExpectCall(0, 5).Reply(1);
    }
};

// Stream and repository creation send the values given; a refusal for lack of rights is 9.
TEST_F(SDKCreate, StreamsAndRepositories)
{
    ReadStreams();
    EXPECT_EQ(TNX_CreateStream(m_pConnection, 1, 2, "dev\xC3\xA9", "the dev", 5, 17),
              tnxAccessDenied)
        << m_oPeer.Transcript();
    EXPECT_EQ(TNX_CreateStream(m_pConnection, 1, 2, "dev\xC3\xA9", "the dev", 5, 17), tnxSuccess)
        << m_oPeer.Transcript();
    // Repository 77 is not in the list. The script holds no third stream creation, so the failure
    // has to come without a request.
    EXPECT_EQ(TNX_CreateStream(m_pConnection, 77, 2, "x", "", 5, 17), tnxFailure);
    EXPECT_EQ(TNX_CreateRepository(m_pConnection, "Second"), tnxAccessDenied)
        << m_oPeer.Transcript();
    EXPECT_EQ(TNX_CreateRepository(m_pConnection, "Second"), tnxSuccess);
    EXPECT_EQ(TNX_CreateRepository(m_pConnection, "Third"), tnxFailure);
    EXPECT_EQ(TNX_CreateRepository(nullptr, "Second"), tnxFailure);
    FinishPeer();
}

// Scripts four folder listings on objects 61 to 63, the last one refused, and one history on
// object 64. The order is that of the test's calls, releases included.
class SDKListings : public SDKBrowse
{
protected:
    void Script(CPeerScript& peer) override
    {
        // The root's listing, walked for its folders and its files.
        const std::string flags = CPeerWriter().U8(0).U8(0).Get();
        // The root folder is an empty path, and the two zero bytes follow the path in each listing
        // request of this script.
        peer.ExpectCall(50, 22, BodyIs(PeerU32(5) + PeerPath({}) + flags));
        Answer(peer, 61, VRM::OBJECT_FILE_ENUM);
        // In a listing, message 0 opens, 2 carries a folder, 3 carries a file and 4 ends it.
        // Folders and files arrive in one stream, so one query can serve both walks.
        peer.Send(61, 0, "")
            .Send(61, 2, FolderRec(11, "src"))
            .Send(61, 2, FolderRec(12, "doc"))
            .Send(61, 3, FileRec(40, "a.c"))
            .Send(61, 4, "");
        // "src" as a file query.
        peer.ExpectCall(50, 22, BodyIs(PeerU32(5) + PeerPath({"src"}) + flags));
        // This listing ends without a record, so the query handle is valid while its first file is
        // already tnxNoItem.
        Answer(peer, 62, VRM::OBJECT_FILE_ENUM);
        peer.Send(62, 0, "").Send(62, 4, "");
        // Each destroyed query sends one message 0 to its object. The order, 61 before 62, is the
        // order in which the test destroys them.
        peer.ExpectOneWay(61, 0).ExpectOneWay(62, 0);
        // One file by path, in other letter case; a folder that is not there.
        peer.ExpectCall(50, 22, BodyIs(PeerU32(5) + PeerPath({"SRC"}) + flags));
        // The request carries the folder part as the caller wrote it, "SRC", and the client picks
        // the file from the answer: MAIN.C must match "Main.c", id 41. The test holds no handle
        // here, so the release of 63 has to come from the call itself.
        Answer(peer, 63, VRM::OBJECT_FILE_ENUM);
        peer.Send(63, 0, "").Send(63, 3, FileRec(41, "Main.c")).Send(63, 4, "");
        peer.ExpectOneWay(63, 0);
        peer.ExpectCall(50, 22, BodyIs(PeerU32(5) + PeerPath({"none"}) + flags)).Reply(1);
        // The revisions of file 40.
        peer.ExpectCall(50, 70, BodyIs(PeerU32(5) + PeerU32(40) + PeerU32(1)));
        Answer(peer, 64, VRM::OBJECT_FILE_HISTORY_ENUM);
        // The peer waits for message 0 from the client before it sends revisions. The history ends
        // with message 1 and is released by message 200, so neither number agrees with those of a
        // file listing.
        peer.ExpectOneWay(64, 0)
            .Send(64, 0, RevisionRec(2, true))
            .Send(64, 0, RevisionRec(1, false))
            .Send(64, 1, "")
            .ExpectOneWay(64, 200);
    }
};

// Folder and file listings, a file by path, the revision history.
TEST_F(SDKListings, FoldersFilesAndHistory)
{
    ReadStreams();
    void* root = TNX_CreateStreamFolderQueryHandle(m_pConnection, 1, 5, "");
    ASSERT_NE(root, nullptr) << m_oPeer.Transcript();
    TTNXStreamFolder folder{};
    std::vector<std::string> folders;
    // The folder walk must skip the file record that arrived in the same listing and keep the
    // server's order, "src" before "doc".
    for (uint32_t r = TNX_GetFirstStreamFolder(m_pConnection, root, &folder); r == tnxSuccess;
         r = TNX_GetNextStreamFolder(m_pConnection, root, &folder))
        folders.push_back(Take(folder.pszName));
    EXPECT_EQ(folders, (std::vector<std::string>{"src", "doc"}));
    TTNXStreamFile file{};
    // The files are read from the same handle. The script has one listing of the root, so a second
    // request at this point would not match it.
    ASSERT_EQ(TNX_GetFirstStreamFile(m_pConnection, root, &file), tnxSuccess);
    EXPECT_EQ(Take(file.pszName), "a.c");
    EXPECT_EQ(Take(file.strLockedBy), "bob");
    EXPECT_EQ(Take(file.strMIMEType), "text/x-c");
    EXPECT_EQ(file.nHeadRev, 4u);
    EXPECT_EQ(file.nRevision, 3u);
    EXPECT_EQ(file.nState, 0x21u);
    EXPECT_EQ(file.xxxnConflictRev, 2u);
    EXPECT_EQ(file.tModTime.nYear, 2012u);
    EXPECT_EQ(file.tModTime.nSecond, 7u);
    EXPECT_EQ(TNX_GetNextStreamFile(m_pConnection, root, &file), tnxNoItem);
    void* src = TNX_CreateStreamFileQueryHandle(m_pConnection, 1, 5, "src");
    ASSERT_NE(src, nullptr) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetFirstStreamFile(m_pConnection, src, &file), tnxNoItem);
    // A query is not a revision query, nor of another connection's kind.
    TTNXStreamFileRev revision{};
    // The handle is live but of the wrong kind, which is tnxFailure; tnxNoItem is kept for a valid
    // query that has run out.
    EXPECT_EQ(TNX_GetFirstStreamFileRev(m_pConnection, src, &revision), tnxFailure);
    TNX_DestroyStreamFolderQueryHandle(root);
    TNX_DestroyStreamFileQueryHandle(src);
    // A destroyed handle is unknown and no longer an empty query. Destroying it again, or
    // destroying null, must do nothing: the script expects a single release of 61.
    EXPECT_EQ(TNX_GetFirstStreamFolder(m_pConnection, root, &folder), tnxFailure);
    TNX_DestroyStreamFolderQueryHandle(root);
    TNX_DestroyStreamFolderQueryHandle(nullptr);

    ASSERT_EQ(TNX_GetStreamFile(m_pConnection, 1, 5, "SRC/MAIN.C", &file), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(file.nId, 41u);
    SDK::FreeStrings(file);
    EXPECT_EQ(TNX_GetStreamFile(m_pConnection, 1, 5, "none/x.c", &file), tnxNoItem)
        << m_oPeer.Transcript();
    // The repository number is checked before anything is asked; no request for repository 77 is
    // scripted.
    EXPECT_EQ(TNX_GetStreamFile(m_pConnection, 77, 5, "a.c", &file), tnxFailure);
    EXPECT_EQ(TNX_CreateStreamFolderQueryHandle(m_pConnection, 77, 5, ""), nullptr);

    void* history = TNX_CreateStreamFileRevQueryHandle(m_pConnection, 1, 5, 40);
    ASSERT_NE(history, nullptr) << m_oPeer.Transcript();
    ASSERT_EQ(TNX_GetFirstStreamFileRev(m_pConnection, history, &revision), tnxSuccess);
    EXPECT_EQ(Take(revision.pszChangeID), "CS2");
    EXPECT_EQ(Take(revision.pszClient), "box");
    EXPECT_EQ(Take(revision.pszFileType), "text/plain");
    EXPECT_EQ(revision.nFileID, 40u);
    EXPECT_EQ(revision.nRevision, 2u);
    EXPECT_EQ(revision.tChangeItemType, 1u);
    EXPECT_EQ(revision.tModTime.nYear, 2013u);
    ASSERT_EQ(TNX_GetNextStreamFileRev(m_pConnection, history, &revision), tnxSuccess);
    SDK::FreeStrings(revision);
    // This is revision 1, sent with a zero date; the parts must stay 0 in the record.
    EXPECT_EQ(revision.tModTime.nYear, 0u);
    EXPECT_EQ(revision.tModTime.nMonth, 0u);
    EXPECT_EQ(revision.tModTime.nDay, 0u);
    EXPECT_EQ(TNX_GetNextStreamFileRev(m_pConnection, history, &revision), tnxNoItem);
    TNX_DestroyStreamFileRevQueryHandle(history);
    FinishPeer();
}

// Serves revisions of file 40 in the order the test opens them: an empty one, a short one, a large
// one twice, and one that is refused.
class SDKRevisions : public SDKBrowse
{
protected:
    void Script(CPeerScript& peer) override
    {
        ServeRevision(peer, 1, "");
        // The length 14 is given because the text has a zero byte inside; without it the string
        // would end after 12 bytes. The line ending and the zero must both come through unchanged.
        ServeRevision(peer, 2, std::string("small\r\nbytes\0!", 14));
        ServeRevision(peer, 3, Bytes(70000));
        // Scripted twice because each open asks the server again, even for a revision that is
        // already open.
        ServeRevision(peer, 3, Bytes(70000));
        peer.ExpectCall(50, 24, BodyIs(RevisionRequest(9))).Reply(1);
    }
};

// Revision bytes read back equal the server's; reads touch only their part of the buffer;
// each open has its own temporary file, removed by its close.
TEST_F(SDKRevisions, BytesThroughTemporaryFiles)
{
    ReadStreams();
    void* empty = TNX_OpenStreamFileRev(m_pConnection, 1, 5, 40, 1);
    ASSERT_NE(empty, nullptr) << m_oPeer.Transcript();
    // A revision without content still gives a handle; its first read returns 0 bytes.
    EXPECT_EQ(ReadAll(empty, 64), "");
    TNX_CloseStream(empty);

    void* small = TNX_OpenStreamFileRev(m_pConnection, 1, 5, 40, 2);
    ASSERT_NE(small, nullptr) << m_oPeer.Transcript();
    // The fill value appears nowhere in the revision's text, so a byte written outside the
    // requested part can be seen.
    std::vector<unsigned char> buffer(200, 0xA5);
    EXPECT_EQ(TNX_ReadFromStream(small, buffer.data(), 100, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[100]), 5), "small");
    // The stream remembers its position: 5 of the 14 bytes are gone, so a request for 50 gets the
    // remaining 9, placed at 150 to 158.
    EXPECT_EQ(TNX_ReadFromStream(small, buffer.data(), 150, 50), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&buffer[150]), 9),
              std::string("\r\nbytes\0!", 9));
    for (size_t i = 0; i < buffer.size(); ++i)
    {
        if ((i < 100 || i >= 105) && (i < 150 || i >= 159))
        {
            ASSERT_EQ(buffer[i], 0xA5) << i;
        }
    }
    EXPECT_EQ(TNX_ReadFromStream(small, buffer.data(), 0, 50), 0u);
    TNX_CloseStream(small);
    // A closed handle reads as 0 bytes, like the end of a stream, and closing it twice is
    // harmless.
    EXPECT_EQ(TNX_ReadFromStream(small, buffer.data(), 0, 50), 0u);
    TNX_CloseStream(small);

    void* first = TNX_OpenStreamFileRev(m_pConnection, 1, 5, 40, 3);
    void* second = TNX_OpenStreamFileRev(m_pConnection, 1, 5, 40, 3);
    ASSERT_NE(first, nullptr) << m_oPeer.Transcript();
    ASSERT_NE(second, nullptr) << m_oPeer.Transcript();
    EXPECT_NE(first, second);
    // The same revision opened twice lies in two files, so closing the first below must leave the
    // second readable to its end.
    EXPECT_EQ(TemporaryFiles().size(), 2u);
    EXPECT_EQ(ReadAll(first, 4096), Bytes(70000));
    TNX_CloseStream(first);
    EXPECT_EQ(TemporaryFiles().size(), 1u);
    // The piece is 3 bytes larger than four server blocks, so reads and blocks do not line up: one
    // read of 65539 bytes, then one of 4461.
    EXPECT_EQ(ReadAll(second, 65536 + 3), Bytes(70000));
    TNX_CloseStream(second);
    EXPECT_TRUE(TemporaryFiles().empty());

    // A refused revision leaves no file and no handle.
    EXPECT_EQ(TNX_OpenStreamFileRev(m_pConnection, 1, 5, 40, 9), nullptr);
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(TNX_OpenStreamFileRev(m_pConnection, 77, 5, 40, 9), nullptr);
    EXPECT_EQ(TNX_ReadFromStream(nullptr, buffer.data(), 0, 5), 0u);
    TNX_CloseStream(nullptr);
    FinishPeer();
}

// One folder listing and one history, each with a single record. The releases are expected at the
// very end, so neither object may be given up when the other connection tries the queries.
class SDKForeignHandles : public SDKBrowse
{
protected:
    void Script(CPeerScript& peer) override
    {
        const std::string flags = CPeerWriter().U8(0).U8(0).Get();
        peer.ExpectCall(50, 22, BodyIs(PeerU32(5) + PeerPath({}) + flags));
        Answer(peer, 61, VRM::OBJECT_FILE_ENUM);
        peer.Send(61, 0, "").Send(61, 2, FolderRec(11, "src")).Send(61, 4, "");
        peer.ExpectCall(50, 70, BodyIs(PeerU32(5) + PeerU32(40) + PeerU32(1)));
        Answer(peer, 64, VRM::OBJECT_FILE_HISTORY_ENUM);
        peer.ExpectOneWay(64, 0).Send(64, 0, RevisionRec(2, true)).Send(64, 1, "");
        peer.ExpectOneWay(61, 0).ExpectOneWay(64, 200);
    }
};

// A query used with another live connection is refused and stays usable with its own.
TEST_F(SDKForeignHandles, RefusedOnAnotherConnection)
{
    // A second peer gives a second connection that is fully logged in. The refusals below are thus
    // due to the query's owner and not to a missing connection.
    CPeerScript other;
    other.ExpectHello("127.0.0.1")
        .SendDetails(TPeerDetails())
        .ExpectChallengeLogin(Host(), "alice", "secret")
        .SendAftermath({{1, "Main", 0x102}});
    other.ServeCalls(-1, 0xFFFF);
    other.Start();
    void* second = Connect(other);
    ASSERT_EQ(TNX_ConnectToServer(second, nullptr), tnxSuccess) << other.Transcript();
    ASSERT_NE(second, m_pConnection);

    ReadStreams();
    void* root = TNX_CreateStreamFolderQueryHandle(m_pConnection, 1, 5, "");
    ASSERT_NE(root, nullptr) << m_oPeer.Transcript();
    void* history = TNX_CreateStreamFileRevQueryHandle(m_pConnection, 1, 5, 40);
    ASSERT_NE(history, nullptr) << m_oPeer.Transcript();
    TTNXStreamFolder folder{};
    TTNXStreamFileRev revision{};
    EXPECT_EQ(TNX_GetFirstStreamFolder(second, root, &folder), tnxFailure);
    // The record was zeroed before the call; a refusal must not fill it.
    EXPECT_EQ(folder.pszName, nullptr);
    EXPECT_EQ(TNX_GetFirstStreamFileRev(second, history, &revision), tnxFailure);
    EXPECT_EQ(revision.pszChangeID, nullptr);
    // The refused attempt must not have used up or moved the query: its own connection still gets
    // the first record.
    ASSERT_EQ(TNX_GetFirstStreamFolder(m_pConnection, root, &folder), tnxSuccess);
    EXPECT_EQ(Take(folder.pszName), "src");
    ASSERT_EQ(TNX_GetFirstStreamFileRev(m_pConnection, history, &revision), tnxSuccess);
    EXPECT_EQ(revision.nRevision, 2u);
    SDK::FreeStrings(revision);

    TNX_DestroyConnection(second);
    Forget(second);
    EXPECT_TRUE(other.Finish()) << other.Transcript();
    TNX_DestroyStreamFolderQueryHandle(root);
    TNX_DestroyStreamFileRevQueryHandle(history);
    FinishPeer();
}

} // namespace

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

using SDKOffline = SDKBrowse;

// Once the connection is closed the stream functions have no view to work on.
TEST_F(SDKOffline, StreamFunctionsWithoutTheView)
{
    ReadStreams();
    // This closes the connection but keeps its handle, which is why the calls below answer
    // tnxNotConnected and not the tnxFailure of an unknown handle.
    TNX_DisconnectFromServer(m_pConnection);
    // Starts at 5 so that the zero written on failure can be told from a value left alone.
    int count = 5;
    EXPECT_EQ(TNX_GetStreamCount(m_pConnection, 1, &count), tnxNotConnected);
    EXPECT_EQ(count, 0);
    TTNXStream stream{};
    EXPECT_EQ(TNX_GetStreamById(m_pConnection, 1, &stream, 5), tnxNotConnected);
    EXPECT_EQ(TNX_CreateStream(m_pConnection, 1, 0, "x", "", 5, 0), tnxNotConnected);
    // Functions that return a handle have no result code to give; for them null is the whole
    // answer.
    EXPECT_EQ(TNX_CreateStreamFolderQueryHandle(m_pConnection, 1, 5, ""), nullptr);
    EXPECT_EQ(TNX_CreateIssueQueryHandle(m_pConnection, 1, 0), nullptr);
    FinishPeer();
}

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

using SDKTraces = CSDKTest;

// The trace lines of the issue, browsing and stream-type functions, by calls that need no
// server (every one fails on the null connection).
TEST_F(SDKTraces, EntryAndResultLines)
{
    // The mask is global to the library, so it is set just around the calls and cleared before the
    // text is examined.
    TNX_SetTraceMask(2);
    CCaptureStdout capture;
    TTNXIssueXRC xrc{};
    TNX_GetIssueTypeXRC(nullptr, &xrc, 1);
    void* position = nullptr;
    TTNXIssueType type{};
    TNX_GetNextIssueType(nullptr, &position, &type);
    TTNXStreamFile file{};
    TNX_GetNextStreamFile(nullptr, nullptr, &file);
    TNX_GetStreamFile(nullptr, 1, 5, "src/a.c", &file);
    TNX_OpenStreamFileRev(nullptr, 1, 5, 40, 3);
    unsigned char buffer[4];
    TNX_ReadFromStream(nullptr, buffer, 0, 4);
    // An issue save starts without a connection, so this handle is made and freed here although
    // the other calls get null.
    void* values = TNX_StartIssueSave();
    TNX_AddIssueValueForUpdate(values, nullptr);
    TNX_DestroyIssueValuesHandle(values);
    TNX_GetIssueByRef(nullptr, nullptr, 3, "BUG-1");
    TNX_CreateChildStreamTypesHandle(nullptr, 1, 2, 0, 0);
    TNX_GetPluginIDFromTarnixID(nullptr, 1, 2, 3);
    TNX_CreateClientWorkspaceNoUpdate(nullptr, 1, 5, "", "/tmp/x", "x");
    TNX_CreateClientWorkspaceAdvanced(nullptr, 1, 5, "", "/tmp/x", "x", false, false, false, false);
    TNX_SetTraceMask(0);
    const std::string text = capture.Text();
    // The lines are compared letter by letter, and the traced name need not be the function's:
    // TNX_CreateChildStreamTypesHandle is traced as TNX_CreateStreamTypesQueryHandle, and both
    // workspace creations give the same pair of lines. The read's line stops at the buffer
    // address, which differs from run to run.
    const char* lines[] = {
        "traceSDK: TNX_GetIssueTypeXrc(0x0)\ntraceSDK:   returns 2\n",
        "traceSDK: TNX_GetNextIssueType(0x0)\ntraceSDK:   returns 2\n",
        "traceSDK: TNX_GetNextStreamFiler(0x0)\ntraceSDK:   returns 2\n",
        "traceSDK: TNX_GetStreamFile(0x0,'src/a.c')\ntraceSDK:   returns 2\n",
        "traceSDK: TNX_OpenStreamFileRev(0x0)\ntraceSDK:   returns handle 0x0\n",
        "traceSDK: TNX_ReadFromStream(0x0,0x",
        "traceSDK: TNX_StartIssueSave\ntraceSDK: TNX_AddIssueValueForUpdate\n",
        "traceSDK: TNX_CreateStreamTypesQueryHandle(0,1,2)\ntraceSDK:   returns 0x0\n",
        "traceSDK: TNX_GetPluginIDFromTarnixID(0x0)\ntraceSDK:   returns 0\n",
        ("traceSDK: TNX_CreateClientWorkspace(0x0)\ntraceSDK:   returns 2\n"
         "traceSDK: TNX_CreateClientWorkspace(0x0)\ntraceSDK:   returns 2\n"),
    };
    // Each piece may stand anywhere in the text, so the order of the calls is not checked, but the
    // lines inside one piece must follow each other directly.
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // A null record is refused before any trace.
    EXPECT_EQ(text.find("TNX_GetIssueByRef"), std::string::npos) << text;
}

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

namespace
{

// Derives from the peer fixture directly, as no stream list is read here; the script ends with the
// repository view.
class SDKOldServerHistory : public CSDKPeerTest
{
protected:
    TPeerDetails Details() const override
    {
        // Version 2007.2 with a high letter: the letter must not lift it over the 2007.3 limit.
        TPeerDetails details;
        details.m_nMajor = 2007;
        details.m_nMinor = 2;
        details.m_nLetter = 9;
        return details;
    }
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4);
        Answer(peer, 50, VRM::OBJECT_REPOS_VIEW);
    }
};

// Servers before 2007.3 keep no file history: no query, nothing asked.
TEST_F(SDKOldServerHistory, NoRevisionQuery)
{
    EXPECT_EQ(TNX_CreateStreamFileRevQueryHandle(m_pConnection, 1, 5, 40), nullptr)
        << m_oPeer.Transcript();
    FinishPeer();
    // The view was requested, so the query got as far as the repository before it was given up;
    // the history call 70 on the view must not have been sent.
    EXPECT_TRUE(Received(0, 4));
    EXPECT_FALSE(Received(50, 70));
}

} // namespace

} // namespace TARNIX::TEST
