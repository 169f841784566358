// Submitting a changeset to the scripted peer over a real connection: the start (call 0) and
// the item messages field by field per server version, the content rebuilt by the peer from
// its data messages and checked against digests made independently (OpenSSL; text with its
// line ends normalised by python3), the ID fixes, message 11 by version, and every failure
// leaving the workspace database and the disk exactly as they were.

#include "VROSubmitFixture.h"

#include "peer/PeerHeldClock.h"

#include "vro/VROIssueRecords.h"
#include "vrw/VRWSubmitDoubt.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

struct TVersion
{
    unsigned short m_nMajor;
    unsigned char m_nMinor;
    unsigned char m_nLetter;
    bool AtLeast(unsigned short major, unsigned char minor, unsigned char letter = 0) const
    {
        if (m_nMajor != major)
            return m_nMajor > major;
        if (m_nMinor != minor)
            return m_nMinor > minor;
        return m_nLetter >= letter;
    }
};

std::string TextContent()
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + " of the text file, with some words\r\n";
    return text;
}

std::string BinaryContent(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i)
    {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<char>((i % 3 == 0) ? (x >> 16) : 'a' + (i % 7));
    }
    return bytes;
}

// What the peer saw of one added file.
struct TReceivedFile
{
    std::string m_strHeaderHash; // SHA-1 of message 1
    std::string m_strEndHash;    // SHA-1 of message 3; empty when none
    std::string m_strContent;    // the data blocks, expanded, in order
    size_t m_nLargest = 0;       // largest block
    int m_nBlocks = 0;
    int m_nCompressed = 0;
};

class CSubmitVersionTest : public CSubmitPeerTest, public ::testing::WithParamInterface<TVersion>
{
protected:
    // The submit's end as the server's version has it, then nothing more.
    void ExpectSubmitEnd(const TVersion& v)
    {
        if (v.AtLeast(2009, 2, 3))
            m_oPeer.ExpectCall(kSubmitHandle, 11, BodyIs("")).Reply(0);
        else if (v.AtLeast(2006, 1))
            m_oPeer.ExpectOneWay(kSubmitHandle, 11, BodyIs(""));
        m_oPeer.StaySilent(100);
    }

    // Message 1 of a file, its data and message 3.
    void ExpectAdd(const TVersion& v, uint32_t fileID, const std::string& name,
                   const std::string& type, std::shared_ptr<TReceivedFile> seen)
    {
        m_oPeer.ExpectOneWay(kSubmitHandle, 1,
                             [=](const std::string& body, std::string& why)
                             {
                                 CPeerReader in(body);
                                 why = "header of " + name;
                                 if (in.U32() != fileID)
                                     return false;
                                 const uint16_t n = in.U16();
                                 if (in.Bytes(n) != name + std::string(1, '\0'))
                                     return false;
                                 seen->m_strHeaderHash = in.Bytes(20);
                                 in.Bytes(14);
                                 return in.Text() == type && in.U32() == 0 && in.U8() == 0 &&
                                        in.AtEnd();
                             });
        m_oPeer.ExpectDataUntil(
            kSubmitHandle, 2, 3,
            [seen](const std::string& body)
            {
                CPeerReader in(body);
                bool compressed = false;
                const std::string block = in.Block(&compressed);
                seen->m_strContent += block;
                seen->m_nLargest = std::max(seen->m_nLargest, block.size());
                ++seen->m_nBlocks;
                seen->m_nCompressed += compressed ? 1 : 0;
            },
            [=](const std::string& body, std::string& why)
            {
                why = "end of " + name + " holds " + std::to_string(body.size()) + " bytes";
                seen->m_strEndHash = body;
                return body.size() == (v.AtLeast(2009, 1, 1) ? 20u : 0u);
            });
    }
    std::string ExpectedStart(const TVersion& v)
    {
        CPeerWriter w;
        w.Text("my change").U32(5).U32(m_oDefinition.ID).Text("main").Bytes(PeerPath({})).U16(1);
        w.U32(77).U32(30).U32(40).Text("fixed");
        if (v.AtLeast(2007, 3))
            w.Text("12 hours");
        else
            w.U32(12);
        w.Text("ISS-77").U32(3).U32(4).U32(9).Bytes(PeerProps({{1, PeerPropText("v")}}));
        if (v.AtLeast(2005, 1))
            w.Bytes(std::string(14, '\0')).Text("");
        if (v.AtLeast(2006, 4, 2))
        {
            const VCM::CIdentity& id = DB().GetWorkspaceIdentity();
            w.Bytes(std::string(reinterpret_cast<const char*>(id.GetData()), 20));
        }
        if (v.AtLeast(2009, 2))
            w.U32(0);
        return w.Get();
    }
};

TEST_P(CSubmitVersionTest, FilesGoFieldByFieldAndTheCommitFollowsTheVerdict)
{
    const TVersion v = GetParam();
    Prepare();
    const std::string text = TextContent();
    const std::string binary = BinaryContent(3000);
    AddFile("a.txt", text, L"text/plain");
    AddFile("b.bin", binary, L"application/generic");
    const uint32_t fileA = FileIDOf("a.txt");
    const uint32_t fileB = FileIDOf("b.bin");
    ASSERT_NE(0u, fileA);
    ASSERT_NE(0u, fileB);

    const std::string before = DatabaseDump();
    auto seenA = std::make_shared<TReceivedFile>();
    auto seenB = std::make_shared<TReceivedFile>();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit(v.AtLeast(2006, 1));
    m_oPeer.ExpectCall(kSubmitHandle, 0, BodyIs(ExpectedStart(v))).Reply(0);
    ExpectAdd(v, fileA, "a.txt", "text/plain", seenA);
    ExpectAdd(v, fileB, "b.bin", "application/generic", seenB);
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get())
        .Send(kSubmitHandle, 0, CPeerWriter().U32(fileB).U32(7002).Get())
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("Change 55").Get());
    ExpectSubmitEnd(v);

    ASSERT_TRUE(BeginSubmit(v.m_nMajor, v.m_nMinor, v.m_nLetter)) << m_oPeer.Transcript();
    VCM::CArray<VRO::TIssue> issues;
    VRO::TIssue issue;
    issue.ID = 77;
    issue.Reference = L"ISS-77";
    issue.TypeID = 3;
    issue.StateID = 4;
    issue.OwnerID = 9;
    issue.SetFieldValue(1, L"v");
    issues.Add(issue);
    // The do-cancel setting left on (as an update leaves it) is no cancel request.
    m_pProxy->m_bCancel = true;
    EXPECT_EQ(0, Submit(&issues));
    m_pProxy->m_bCancel = false;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    // The peer's rebuilt files against digests made without the client.
    EXPECT_EQ(PythonTextSha1(DiskPath("a.txt")), HexOf(OpenSslSha1(seenA->m_strContent)));
    EXPECT_EQ(OpenSslSha1(binary), OpenSslSha1(seenB->m_strContent));
    for (const auto& seen : {seenA, seenB})
    {
        EXPECT_LE(seen->m_nLargest, 1024u);
        EXPECT_EQ(static_cast<int>((seen->m_strContent.size() + 1023) / 1024), seen->m_nBlocks);
        if (v.AtLeast(2012, 2))
            EXPECT_GT(seen->m_nCompressed, 0);
        else
            EXPECT_EQ(0, seen->m_nCompressed);
        if (v.AtLeast(2009, 1, 1))
            EXPECT_EQ(OpenSslSha1(seen->m_strContent), seen->m_strEndHash);
        else
            EXPECT_EQ(OpenSslSha1(seen->m_strContent), seen->m_strHeaderHash);
    }

    // Committed: the changeset is gone with its items, the files carry the server's IDs.
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    std::map<unsigned int, unsigned int> serverIDs;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        serverIDs[file.ID] = file.ParentID;
    EXPECT_EQ(7001u, serverIDs[fileA]);
    EXPECT_EQ(7002u, serverIDs[fileB]);
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
    EXPECT_NE(before, DatabaseDump());
}

// A file of many data messages: the client queues them in runs as the connection's queue
// drains, across the digest's pieces, with incompressible stretches between compressible ones.
// The peer's rebuilt content is the file byte for byte, in blocks of 1024 bytes but the last,
// and the digest it is given (the end message's, or the header's before 2009.1.1) is the
// file's own.
TEST_P(CSubmitVersionTest, ALargeFileGoesWholeInOrderWithItsDigest)
{
    const TVersion v = GetParam();
    Prepare();
    constexpr size_t kSize = 600 * 1024 + 333;
    std::string content = BinaryContent(kSize);
    uint32_t x = 77;
    for (size_t at = 100 * 1024; at < 400 * 1024; ++at)
    {
        x = x * 1664525u + 1013904223u;
        content[at] = static_cast<char>(x >> 24);
    }
    AddFile("large.bin", content, L"application/generic");
    const uint32_t file = FileIDOf("large.bin");
    ASSERT_NE(0u, file);

    auto seen = std::make_shared<TReceivedFile>();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit(v.AtLeast(2006, 1));
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
    ExpectAdd(v, file, "large.bin", "application/generic", seen);
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmitHandle, 0, CPeerWriter().U32(file).U32(7001).Get())
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("Change 56").Get());
    ExpectSubmitEnd(v);

    ASSERT_TRUE(BeginSubmit(v.m_nMajor, v.m_nMinor, v.m_nLetter)) << m_oPeer.Transcript();
    EXPECT_EQ(0, Submit(nullptr));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    ASSERT_EQ(content.size(), seen->m_strContent.size());
    EXPECT_TRUE(content == seen->m_strContent);
    EXPECT_EQ(static_cast<int>((kSize + 1023) / 1024), seen->m_nBlocks);
    EXPECT_LE(seen->m_nLargest, 1024u);
    const std::string digest = OpenSslSha1(content);
    if (v.AtLeast(2009, 1, 1))
        EXPECT_EQ(HexOf(digest), HexOf(seen->m_strEndHash));
    else
        EXPECT_EQ(HexOf(digest), HexOf(seen->m_strHeaderHash));
    if (v.AtLeast(2012, 2))
        EXPECT_GT(seen->m_nCompressed, 0);
    else
        EXPECT_EQ(0, seen->m_nCompressed);
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
}

INSTANTIATE_TEST_SUITE_P(Versions, CSubmitVersionTest,
                         ::testing::Values(TVersion{2005, 0, 0}, TVersion{2005, 1, 0},
                                           TVersion{2006, 1, 0}, TVersion{2006, 4, 2},
                                           TVersion{2007, 3, 0}, TVersion{2009, 1, 1},
                                           TVersion{2009, 2, 0}, TVersion{2009, 2, 3},
                                           TVersion{2012, 2, 0}, TVersion{2016, 1, 0}));

// A file submitted while its digest is taken block by block as it is read.
struct TSizeCase
{
    size_t m_nSize;
    size_t m_nCutAt; // the file is cut to half as much again once this much reached the peer
};

class CSubmitSizeTest : public CSubmitPeerTest, public ::testing::WithParamInterface<TSizeCase>
{
};

// Files around the digest's block and its quarters: the peer's content is the file byte for
// byte, the end message carries the SHA-1 of the bytes sent, the added revision keeps that
// digest, the item has left the changeset and no record in doubt is left. A file cut while it
// is sent goes as far as it was read, with the digest of exactly the bytes that went.
TEST_P(CSubmitSizeTest, TheEndMessageCarriesTheDigestOfTheBytesSent)
{
    const TSizeCase c = GetParam();
    Prepare();
    const std::string content = BinaryContent(c.m_nSize);
    AddFile("f.bin", content, L"application/generic");
    const uint32_t file = FileIDOf("f.bin");
    ASSERT_NE(0u, file);
    const std::string path = DiskPath("f.bin");

    auto seen = std::make_shared<TReceivedFile>();
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit(true);
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
    m_oPeer.ExpectOneWay(kSubmitHandle, 1, [](const std::string&, std::string&) { return true; });
    const size_t cutAt = c.m_nCutAt;
    m_oPeer.ExpectDataUntil(
        kSubmitHandle, 2, 3,
        [seen, cutAt, path](const std::string& body)
        {
            CPeerReader in(body);
            seen->m_strContent += in.Block(nullptr);
            if (cutAt != 0 && seen->m_nBlocks++ == static_cast<int>(cutAt / 1024))
            {
                EXPECT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(cutAt + cutAt / 2)));
            }
        },
        [seen](const std::string& body, std::string&)
        {
            seen->m_strEndHash = body;
            return body.size() == 20u;
        });
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .Send(kSubmitHandle, 0, CPeerWriter().U32(file).U32(7001).Get())
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("Change 57").Get());
    m_oPeer.ExpectCall(kSubmitHandle, 11, BodyIs("")).Reply(0);
    m_oPeer.StaySilent(100);

    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    EXPECT_EQ(0, Submit(nullptr));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    const std::string digest = OpenSslSha1(seen->m_strContent);
    EXPECT_EQ(HexOf(digest), HexOf(seen->m_strEndHash));
    if (c.m_nCutAt == 0)
    {
        EXPECT_TRUE(content == seen->m_strContent);
        bool kept = false;
        for (const VDB::TFileRevRecord& rev : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
            if (rev.ID == file && rev.HasHash())
                kept = kept || std::memcmp(rev.RevHash, digest.data(), 20) == 0;
        EXPECT_TRUE(kept);
    }
    else
    {
        // As far as it was read: never less than had gone before the cut, a prefix of the file.
        EXPECT_GE(seen->m_strContent.size(), c.m_nCutAt);
        EXPECT_LE(seen->m_strContent.size(), content.size());
        EXPECT_TRUE(content.compare(0, seen->m_strContent.size(), seen->m_strContent) == 0);
    }
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
    EXPECT_EQ(0u, FileIDOf("f.bin"));
    EXPECT_TRUE(VRW::ReadSubmitsInDoubt(DB(), nullptr).empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, CSubmitSizeTest,
                         ::testing::Values(TSizeCase{0, 0}, TSizeCase{1, 0}, TSizeCase{65536, 0},
                                           TSizeCase{262144, 0}, TSizeCase{262145, 0},
                                           TSizeCase{262144 + 65537, 0}, TSizeCase{16u << 20, 0},
                                           TSizeCase{4u << 20, 1u << 20}));

// Every way a submit can fail after it began: the result is 1 and nothing of the workspace
// changed, on disk or in its database, but for the own submit counted when the server had
// every item and may keep the changeset.
struct TFailure
{
    const char* m_pName;
    // Adds the script from the start call on; fileA is the first item's file.
    void (*m_pfnScript)(CPeerScript& peer, uint32_t fileA);
    bool m_bCancel;               // the user has cancelled
    const wchar_t* m_pShown;      // the id of the message shown, or null
    bool m_bServerHasAll = false; // "all sent" went: the server may keep the changeset
    // The drop may reach the client only after it has put every item and "all sent" into the
    // loopback buffers (a peer slow to run): the submit is then one the server may keep.
    bool m_bAllMayGo = false;
};

const std::string kZero(1, '\0');

// The start accepted, with the server's next message in the same write. The client then reads
// both at once and handles the message before its first item goes out. Written apart, the
// client may read the answer alone; its next pump then puts every item and "all sent" into the
// socket before it reads again, since the loopback buffers hold them all. No item follows the
// message: the failure's 10 {0} is the next frame.
void AcceptStartWith(CPeerScript& peer, uint16_t code, const std::string& body)
{
    peer.ExpectCall(kSubmitHandle, 0)
        .SendRaw(EncodePeerFrame(0, kSubmitHandle, 0x8000, kZero) +
                 EncodePeerOneWay(kSubmitHandle, code, body, TPeerChecksum::RIGHT));
}

const TFailure kFailures[] = {
    {"Refused",
     [](CPeerScript& peer, uint32_t)
     { peer.ExpectCall(kSubmitHandle, 0).Reply(1).ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero)); },
     false, L"E0793"},
    {"ServerFailsMidFile",
     [](CPeerScript& peer, uint32_t)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectOneWay(kSubmitHandle, 1)
             .Send(kSubmitHandle, 3, "")
             // A fast client may have sent every item before message 3 reached it.
             .ExpectEventually(kSubmitHandle, 10);
     },
     false, L"E0073"},
    {"ServerStops",
     [](CPeerScript& peer, uint32_t)
     {
         AcceptStartWith(peer, 20, CPeerWriter().Text("locked stream").Get());
         peer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
     },
     false, L"W0089"},
    {"VerdictIsFailure",
     [](CPeerScript& peer, uint32_t)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
             .Send(kSubmitHandle, 2, CPeerWriter().U8(0).U8(0).Text("rejected").Get());
     },
     false, L"E0073"},
    {"DisconnectMidFile",
     [](CPeerScript& peer, uint32_t)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectOneWay(kSubmitHandle, 1)
             .ExpectData(kSubmitHandle, 2)
             .Drop(true);
     },
     false, nullptr, false, true},
    {"Stall",
     [](CPeerScript& peer, uint32_t)
     {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
             .StaySilent(50)
             .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
             .StaySilent(200);
     },
     false, L"E0886", true},
    {"Cancel",
     [](CPeerScript& peer, uint32_t) {
         peer.ExpectCall(kSubmitHandle, 0)
             .Reply(0)
             .ExpectEventually(kSubmitHandle, 10, BodyIs(kZero));
     },
     true, L"W0004"},
    {"IDFixOfAFileNotSent",
     [](CPeerScript& peer, uint32_t fileA)
     {
         AcceptStartWith(peer, 0, CPeerWriter().U32(fileA + 100).U32(1).Get());
         peer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
     },
     false, L"E0089"},
    {"SuccessBeforeTheItemsWent",
     [](CPeerScript& peer, uint32_t)
     {
         AcceptStartWith(peer, 2, CPeerWriter().U8(1).U8(0).Text("too soon").Get());
         peer.ExpectOneWay(kSubmitHandle, 10, BodyIs(kZero));
     },
     false, L"E0989"},
};

class CSubmitFailureTest : public CSubmitPeerTest, public ::testing::WithParamInterface<TFailure>
{
};

TEST_P(CSubmitFailureTest, AbortsLeavingTheWorkspaceAsItWas)
{
    const TFailure& failure = GetParam();
    Prepare();
    // Larger than the loopback connection's two sockets hold unread, so that a verdict sent
    // before the peer reads comes while the client still sends, however fast it writes.
    AddFile("big.bin", BinaryContent(8 << 20), L"application/generic");
    AddFile("c.txt", TextContent(), L"text/plain");
    SetOwnSubmitsCount(0);
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    ASSERT_FALSE(dump.empty());

    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    failure.m_pfnScript(m_oPeer, FileIDOf("big.bin"));
    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    m_pProxy->m_bCancelRequested = failure.m_bCancel;
    EXPECT_EQ(1, Submit());
    m_pProxy->m_bCancelRequested = false;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    if (failure.m_pShown)
    {
        EXPECT_TRUE(ShownAnyKind(failure.m_pShown)) << failure.m_pName;
    }
    if (failure.m_bServerHasAll)
    {
        EXPECT_EQ(1u, VRW::OwnSubmitsNotBack(DB())) << failure.m_pName;
        SetOwnSubmitsCount(0);
    }
    else if (failure.m_bAllMayGo && VRW::OwnSubmitsNotBack(DB()) != 0)
    {
        // Counted, then, with its warning, and nothing else changed.
        EXPECT_EQ(1u, VRW::OwnSubmitsNotBack(DB())) << failure.m_pName;
        EXPECT_TRUE(ShownAnyKind(L"W1016")) << failure.m_pName;
        SetOwnSubmitsCount(0);
    }
    EXPECT_EQ(dump, DatabaseDump()) << failure.m_pName;
    EXPECT_EQ(disk, DiskSnapshot()) << failure.m_pName;
}

INSTANTIATE_TEST_SUITE_P(Failures, CSubmitFailureTest, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<TFailure>& param)
                         { return std::string(param.param.m_pName); });

// The verdict arrives while the client is held up past the limit: the client's next look at
// its clock finds the limit run out, the verdict already in its socket. The submit commits.
TEST_F(CSubmitPeerTest, AVerdictWaitingWhenTheLimitRanOutIsTaken)
{
    Prepare();
    AddFile("a.txt", TextContent(), L"text/plain");
    const uint32_t fileA = FileIDOf("a.txt");
    ASSERT_NE(0u, fileA);

    CHeldClock clock(m_oPeer.GetClock());
    std::atomic<bool> held{false};
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .Do(
            [&]
            {
                clock.Arm();
                held = clock.WaitForHeld();
            },
            "hold the client at its next look at the clock")
        .Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get())
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("Change 55").Get())
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
        .Do([&] { clock.LetGo(); }, "let the client go on")
        .ExpectCall(kSubmitHandle, 11, BodyIs(""))
        .Reply(0)
        .StaySilent(100);

    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(held.load());
    for (const auto& shown : m_pProxy->m_aMessages)
        EXPECT_EQ(0, shown.m_strText.compare(0, 5, L"I0002"))
            << VCM::CString(shown.m_strText).ToStdString();
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    std::map<unsigned int, unsigned int> serverIDs;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        serverIDs[file.ID] = file.ParentID;
    EXPECT_EQ(7001u, serverIDs[fileA]);
}

// The client's thread is held up past the limit after it queued message 10 and before the
// message went out: the wait for the verdict counts from the end of the items, so the server's
// answer, 50 ms after the message reached it, is taken and the submit commits.
TEST_F(CSubmitPeerTest, TheWaitForTheVerdictCountsFromTheEndOfTheItems)
{
    Prepare();
    AddFile("a.txt", TextContent(), L"text/plain");
    const uint32_t fileA = FileIDOf("a.txt");
    ASSERT_NE(0u, fileA);

    CJumpClock clock(m_oPeer.GetClock(), VRM::kMethodCallLimitMicroseconds + 1000000,
                     [this] {
                         return m_oSubmit.IsOk() &&
                                m_oSubmit->GetState() == VRO::CSubmitState::STATE_ALL_SENT;
                     });
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\1')))
        .StaySilent(50)
        .Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get())
        .Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("Change 55").Get())
        .ExpectCall(kSubmitHandle, 11, BodyIs(""))
        .Reply(0)
        .StaySilent(100);

    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    EXPECT_EQ(0, Submit());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(clock.Jumped());
    for (const auto& shown : m_pProxy->m_aMessages)
        EXPECT_EQ(0, shown.m_strText.compare(0, 5, L"I0002"))
            << VCM::CString(shown.m_strText).ToStdString();
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
}

// The server's verdict after message 10, at once or once the client has waited: with every
// item offered a success deletes the changeset, with one of two it keeps the other item and
// loses its description; a failure leaves the workspace database as it was, whenever it comes.
struct TVerdictCase
{
    const char* m_pName;
    bool m_bOneOfTwo; // only a.txt is offered; b.txt stays in the changeset
    int m_nPauseMs;   // the peer's silence between message 10 and the verdict
    bool m_bSuccess;
};

const TVerdictCase kVerdictCases[] = {
    {"AllAtOnce", false, 0, true},
    {"AllAfterAPause", false, 50, true},
    {"OneOfTwoAtOnce", true, 0, true},
    {"OneOfTwoAfterAPause", true, 50, true},
    {"FailureAtOnce", false, 0, false},
    {"FailureAfterAPause", false, 50, false},
    {"FailureOfOneOfTwoAfterAPause", true, 50, false},
};

class CSubmitVerdictTest : public CSubmitPeerTest,
                           public ::testing::WithParamInterface<TVerdictCase>
{
};

TEST_P(CSubmitVerdictTest, TheChangesetIsWhatTheVerdictMakesIt)
{
    const TVerdictCase& c = GetParam();
    Prepare();
    AddFile("a.txt", TextContent(), L"text/plain");
    AddFile("b.bin", BinaryContent(3000), L"application/generic");
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> it(&DB().GetLocalChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        ASSERT_TRUE(it.GetFirst(&change, true));
        change.Description = L"the description before";
        it.Update(&change);
        it.Close();
        txn.Commit();
    }
    VCM::CArray<unsigned int> offered;
    for (const auto& item : Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()))
        if (item.Path.GeneratePath() == L"/a.txt")
            offered.Add(item.Item);
    ASSERT_EQ(1, offered.GetCount());
    SetOwnSubmitsCount(0);
    const std::string dump = DatabaseDump();

    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
    for (int i = 0; i < (c.m_bOneOfTwo ? 1 : 2); ++i)
        m_oPeer.ExpectOneWay(kSubmitHandle, 1).ExpectDataUntil(kSubmitHandle, 2, 3, nullptr);
    m_oPeer.ExpectOneWay(kSubmitHandle, 10, BodyIs(std::string(1, '\1')));
    if (c.m_nPauseMs > 0)
        m_oPeer.StaySilent(c.m_nPauseMs);
    if (c.m_bSuccess)
        m_oPeer.Send(kSubmitHandle, 2, SubmitVerdict("Change 55"))
            .ExpectCall(kSubmitHandle, 11, BodyIs(""))
            .Reply(0);
    else
        m_oPeer.Send(kSubmitHandle, 2, CPeerWriter().U8(0).U8(0).Text("rejected").Get());

    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    const unsigned char result =
        m_oSubmit->SubmitToServer(L"my change", c.m_bOneOfTwo ? &offered : nullptr, nullptr,
                                  nullptr, nullptr, VCM::CString(), VCM::CString());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();

    const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    const auto items = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
    if (!c.m_bSuccess)
    {
        EXPECT_EQ(1, result);
        // The server said it keeps nothing: no submit is counted either.
        EXPECT_EQ(dump, DatabaseDump());
        return;
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(VRO::CSubmitState::STATE_SUBMITTED, m_oSubmit->GetState());
    EXPECT_TRUE(ShownAnyKind(L"I0002"));
    if (c.m_bOneOfTwo)
    {
        ASSERT_EQ(1u, changes.size());
        EXPECT_TRUE(changes[0].Description.IsEmpty());
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(VCM::CString(L"/b.bin"), items[0].Path.GeneratePath());
    }
    else
    {
        EXPECT_TRUE(changes.empty());
        EXPECT_TRUE(items.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Verdicts, CSubmitVerdictTest, ::testing::ValuesIn(kVerdictCases),
                         [](const ::testing::TestParamInfo<TVerdictCase>& param)
                         { return std::string(param.param.m_pName); });

} // namespace

} // namespace TARNIX::TEST
