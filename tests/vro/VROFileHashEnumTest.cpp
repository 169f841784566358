// File hashes, file history and file search, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROFileHashEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

std::string PeerHash(bool folder, uint32_t id, uint32_t parent, const std::string& name)
{
    std::string body = CPeerWriter().U8(folder ? 1 : 0).U32(id).U32(parent).U32(9).Text(name).Get();
    if (!folder)
        body += std::string(20, static_cast<char>(0xAB));
    return body;
}

std::string PeerResult(const std::string& file, uint32_t matches)
{
    CPeerWriter out;
    out.Bytes(PeerPath({"src", file})).U32(7).U32(3).U32(matches);
    const uint32_t lines = std::min(matches, 3u);
    for (uint32_t i = 0; i < lines; ++i)
        out.Text("line " + std::to_string(i));
    for (uint32_t i = 0; i < lines; ++i)
        out.U32(10 + i);
    return out.Get();
}

} // namespace

class VROFileHashEnum : public CListTest
{
};

// A run fills only the lent array: a folder carries no digest and holds zeros; 0 starts the
// entries over within the run; 3 finishes it. What arrives after the run is dropped; a run
// the server fails answers false.
TEST_F(VROFileHashEnum, HashRuns)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(42, 0, BodyIs(CPeerWriter().U32(5).U32(6).Text("@123").Get()))
        .Send(42, 1, PeerHash(false, 1, 0, "dropped"))
        .Send(42, 0, "")
        .Send(42, 1, PeerHash(true, 2, 0, "src"))
        .Send(42, 1, PeerHash(false, 3, 2, "a.c"))
        .Send(42, 3, "")
        .Send(42, 1, PeerHash(false, 4, 2, "late"))
        .Send(99, 1, "")
        .ExpectOneWay(42, 0)
        .Send(42, 2, "")
        .ExpectOneWay(42, 1, BodyIs(""));
    StartAt(2016, 1);
    auto list = Map(new VRO::CFileHashEnum(m_pProxy.GetObject(), 42), 42);
    auto marker = AddProbe(99); // its message follows the late entry
    VCM::CArray<VRO::TFileHashInfo> out;
    ASSERT_TRUE(list->GenerateFileHashes(5, 6, L"@123", &out));
    ASSERT_TRUE(Pump([&] { return !marker->m_aReceived.empty(); }));
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_TRUE(out[0].m_bIsFolder);
    EXPECT_EQ(out[0].m_aDigest[0], 0);
    EXPECT_EQ(out[0].m_aDigest[19], 0);
    EXPECT_EQ(out[1].m_strName, VCM::CString(L"a.c"));
    EXPECT_EQ(out[1].m_nParentID, 2u);
    EXPECT_EQ(out[1].m_nThird, 9u);
    EXPECT_EQ(out[1].m_aDigest[19], 0xAB);
    EXPECT_EQ(list->GetState(), VRO::LIST_RUN_FINISHED);
    VCM::CArray<VRO::TFileHashInfo> second;
    EXPECT_FALSE(list->GenerateFileHashes(5, 6, L"", &second));
    EXPECT_EQ(second.GetCount(), 0); // the late entry came while nothing was lent
    EXPECT_EQ(list->GetState(), VRO::LIST_RUN_FAILED);
    EXPECT_EQ(out.GetCount(), 2);
    list->Release();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Without its connection, or when the connection is lost during the run, the run fails.
TEST_F(VROFileHashEnum, HashRunWithoutConnectionFails)
{
    VCM::TObjectInvokeRef<VRO::CFileHashEnum> orphan(
        new VRO::CFileHashEnum(m_pProxy.GetObject(), 42));
    VCM::CArray<VRO::TFileHashInfo> out;
    EXPECT_FALSE(orphan->GenerateFileHashes(1, 2, L"", &out));
    EXPECT_EQ(orphan->GetState(), VRO::LIST_RUN_FAILED);

    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(42, 0)
        .Send(42, 1, PeerHash(true, 2, 0, "src"))
        .Drop(false);
    StartAt(2016, 1);
    auto list = Map(new VRO::CFileHashEnum(m_pProxy.GetObject(), 42), 42);
    EXPECT_FALSE(list->GenerateFileHashes(1, 2, L"", &out));
    EXPECT_EQ(list->GetState(), VRO::LIST_RUN_FAILED);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// History records: the file id from 2008.1 on; every record has id 0.
TEST_F(VROFileHashEnum, HistoryByRelease)
{
    for (unsigned short major : {2007, 2008})
    {
        SCOPED_TRACE(major);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        std::string rec = CPeerWriter().U8(4).Text("CS9").Text("other").U32(5).Get() +
                          PeerTime(2007, 7, 7) +
                          CPeerWriter().Text("text").Text("box").U16(2).Get() + PeerPath({"a"}) +
                          CPeerWriter().U32(0).U32(44).Get();
        if (major == 2008)
            rec += PeerU32(321);
        peer.PresentVersion(major, 1, 0);
        peer.ExpectHello("127.0.0.1")
            .ExpectOneWay(43, 0, BodyIs(PeerProps({})))
            .Send(43, 0, rec)
            .Send(43, 0, rec)
            .Send(43, 1, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), major, 1, 0, 0);
        VCM::TObjectInvokeRef<VRO::CFileHistoryEnum> list(
            new VRO::CFileHistoryEnum(proxy.GetObject(), 43));
        proxy->Impl()->SetObjectHandleMap(43, list.GetObject(), 43);
        VRO::THistoryItem item;
        ASSERT_TRUE(list->GetByID(0, item));
        EXPECT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(item.m_nKind, 4);
        EXPECT_EQ(item.m_strSecond, VCM::CString(L"other"));
        EXPECT_EQ(item.m_nItemType, 2);
        EXPECT_EQ(item.m_nSecond, 44u);
        EXPECT_EQ(item.m_nFileID, major == 2008 ? 321u : 0u);
        VRO::THistoryItem copy = item;
        EXPECT_TRUE(copy == item);
        copy.m_nSecond = 1;
        EXPECT_TRUE(copy != item);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Plain-text search matches only the text itself: every character a pattern would read
// is escaped; a regular expression goes as it is.
TEST(VROFileSearchValues, FindTextEscaping)
{
    const struct
    {
        const wchar_t* m_szText;
        unsigned int m_nFlags;
        const wchar_t* m_szSent;
    } cases[] = {
        {L"a.b*", 0, L"a\\.b\\*"},
        {L"c:\\dir", 1, L"c:\\\\dir"},
        {L"a+b", 0, L"a\\+b"},
        {L"^x$|{2}", 0, L"\\^x\\$\\|\\{2\\}"},
        {L"[a](b)?", 0, L"\\[a\\]\\(b\\)\\?"},
        {L"plain text", 0, L"plain text"},
        {L"a.b*\\", 2, L"a.b*\\"},
        {L"a+b", 3, L"a+b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VRO::CFileSearchEnum::EscapeFindText(c.m_szText, c.m_nFlags),
                  VCM::CString(c.m_szSent))
            << VCM::CString(c.m_szText).ToStdString();
}

// A search: the start call carries the escaped text; results arrive before the replies of
// call 1 and go only into the lent array, with min(count, 3) lines each; the finish ends the
// asking. A refused call ends the search as failed instead of asking again.
TEST_F(VROFileHashEnum, SearchRuns)
{
    VCM::CFilePath folder;
    folder.Add(VCM::CString(L"src"));
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(55, 0,
                    BodyIs(CPeerWriter().U32(5).Get() + PeerPath({"src"}) +
                           CPeerWriter().Text("a\\+b").Text("*.c").U32(1).Get()))
        .Reply(0)
        .ExpectCall(55, 1, BodyIs(""))
        .Send(55, 1, PeerResult("x.c", 2))
        .Reply(0)
        .ExpectCall(55, 1)
        .Send(55, 1, PeerResult("y.c", 5))
        .Send(55, 3, "")
        .Reply(0)
        .Send(55, 1, PeerResult("late.c", 1))
        .ExpectCall(55, 0)
        .Reply(0)
        .ExpectCall(55, 1)
        .Reply(4)
        .ExpectCall(55, 0)
        .Reply(0)
        .ExpectAsyncCall(55, 1)
        .Send(55, 1, PeerResult("async.c", 1))
        .Reply(0)
        .ExpectOneWay(55, 2);
    StartAt(2016, 1);
    auto list = Map(new VRO::CFileSearchEnum(m_pProxy.GetObject(), 55), 55);
    EXPECT_EQ(list->GenerateFileSearches(5, folder, L"a+b", L"*.c", 1), 0);
    EXPECT_EQ(list->GetState(), VRO::LIST_RUN_RUNNING);
    VCM::CArray<VRO::TFileSearchInfo> out;
    ASSERT_TRUE(list->GetAllResults(&out));
    ASSERT_EQ(out.GetCount(), 2);
    EXPECT_EQ(out[0].m_nMatches, 2u);
    EXPECT_EQ(out[0].m_astrLines[1], VCM::CString(L"line 1"));
    EXPECT_EQ(out[0].m_anLines[1], 11u);
    EXPECT_TRUE(out[0].m_astrLines[2].IsEmpty());
    EXPECT_EQ(out[0].m_anLines[2], 0u);
    EXPECT_EQ(out[1].m_nMatches, 5u);
    EXPECT_EQ(out[1].m_anLines[2], 12u);
    EXPECT_EQ(out[1].m_oPath.GetItemCount(), 2u);

    EXPECT_EQ(list->GenerateFileSearches(5, folder, L"x", L"", 2), 0);
    EXPECT_EQ(out.GetCount(), 2); // the late result was dropped, the array is not lent
    VCM::CArray<VRO::TFileSearchInfo> refused;
    EXPECT_FALSE(list->GetAllResults(&refused));
    EXPECT_EQ(list->GetState(), VRO::LIST_RUN_FAILED);

    EXPECT_EQ(list->GenerateFileSearches(5, folder, L"x", L"", 2), 0);
    VCM::CArray<VRO::TFileSearchInfo> later;
    const unsigned int call = list->BeginAsyncGetNextResult(&later);
    ASSERT_TRUE(Pump([&] { return Conn()->AsyncMethodCallFinished(call); }));
    VCM::CBuffer reply;
    Conn()->GetAsyncMethodCallResult(call, reply);
    EXPECT_EQ(list->CompleteAsyncGetNextResult(reply), 0);
    ASSERT_EQ(later.GetCount(), 1);
    EXPECT_EQ(later[0].m_astrLines[0], VCM::CString(L"line 0"));
    list->Release();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
