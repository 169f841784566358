// The slow merge's protocol apart from the download's store: the server's reports, codes for
// the base, the calls and messages of the upload, Finalise results, and a cancel from the
// progress display.

#include "VROSlowMergeTestFixture.h"

#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMException.h"

#include <atomic>
#include <fstream>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

// Every report with the arguments it shows; a path report shows the path's text.
TEST_F(CSlowMergeTest, EveryServerReport)
{
    struct TCase
    {
        uint16_t m_nCode;
        std::string m_strBody;
        std::wstring m_strID;
        std::wstring m_strShows;
    };
    const std::string path = PeerPath({"src", "x.c"});
    std::vector<TCase> cases = {
        {20, PeerU32(9) + path, L"E0831", L"src/x.c"},
        {29, path + CPeerWriter().Text("one").Text("two").Get(), L"E0835", L"one two"},
        {30, path + CPeerWriter().U32(4).U32(77).Get(), L"E0836", L"(77)"},
        {33, CPeerWriter().Text("said").Get(), L"E0838", L"said"},
        {34, CPeerWriter().Text("policy").Get(), L"E0839", L"policy"},
        {34, CPeerWriter().Text("").Get(), L"E0864", L""},
        {35, "", L"N0005", L"CS-1"},
        {45, "", L"W0270", L""},
    };
    const std::pair<uint16_t, const wchar_t*> single[] = {
        {13, L"E0855"}, {14, L"E0856"}, {15, L"E0852"}, {16, L"E0853"}, {17, L"E0854"},
        {18, L"W0254"}, {19, L"W0253"}, {21, L"W0238"}, {22, L"W0239"}, {23, L"W0240"},
        {24, L"W0241"}, {25, L"W0242"}, {26, L"E0832"}, {27, L"E0833"}, {28, L"E0834"},
        {31, L"E0837"}, {32, L"W0243"}, {37, L"W0245"}, {38, L"W0246"}, {39, L"W0247"},
        {40, L"W0248"}, {41, L"W0249"}, {42, L"W0250"}, {43, L"W0251"}, {44, L"W0267"},
    };
    for (const auto& one : single)
        cases.push_back({one.first, path, one.second, L"src/x.c"});

    Begin();
    ExpectStartAndInitial();
    for (const TCase& c : cases)
        m_oPeer.Send(kSlowHandle, c.m_nCode, c.m_strBody);
    // Codes of the base change nothing.
    m_oPeer.Send(kSlowHandle, 36, "x").Send(kSlowHandle, 46, "y").Send(kSlowHandle, 1, "");
    Go();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    for (const TCase& c : cases)
    {
        bool found = false;
        for (const auto& shown : m_pProxy->m_aMessages)
            if (shown.m_strText.compare(0, c.m_strID.size(), c.m_strID) == 0 &&
                shown.m_strText.find(c.m_strShows) != std::wstring::npos)
                found = true;
        EXPECT_TRUE(found) << "code " << c.m_nCode;
    }
    EXPECT_EQ(m_pProxy->m_aMessages.size(), cases.size());
}

// Before 2008.1 report 29 carries the path alone.
TEST_F(CSlowMergeTest, ReportTwentyNineOfAnOldServer)
{
    Begin();
    ExpectStartAndInitial();
    m_oPeer.Send(kSlowHandle, 29, PeerPath({"y"})).Send(kSlowHandle, 1, "");
    Go(2007, 3);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownPrefix(L"E0835"));
    EXPECT_EQ(m_pProxy->m_aMessages.size(), 1u);
}

// The upload's calls and messages, and what Finalise makes of the server's results.
TEST_F(CSlowMergeTest, UploadMessagesAndFinaliseResults)
{
    Begin();
    m_oPeer.ExpectOneWay(kSlowHandle, 11, BodyIs(CPeerWriter().Text("CS-0").Get()));
    ExpectStartAndInitial();
    m_oPeer.Send(kSlowHandle, 1, "");
    m_oPeer.ExpectCall(kSlowHandle, 1, BodyIs(CPeerWriter().Text("why").Get())).Reply(4);
    m_oPeer.ExpectCall(kSlowHandle, 1).Reply(0);
    const std::pair<uint16_t, uint32_t> items[] = {{3, 11}, {7, 12}, {8, 13}, {9, 14}, {12, 15}};
    for (const auto& item : items)
        m_oPeer.ExpectOneWay(kSlowHandle, item.first, BodyIs(PeerU32(item.second)));
    m_oPeer.ExpectOneWay(kSlowHandle, 4, BodyIs(PeerU32(16)))
        .ExpectOneWay(kSlowHandle, 5)
        .ExpectOneWay(kSlowHandle, 6, BodyIs(CPeerScript::Sha1("merged text\n")));
    m_oPeer.ExpectCall(kSlowHandle, 2).Reply(0, CPeerWriter().Text("as 9").Get());
    m_oPeer.ExpectCall(kSlowHandle, 2).Reply(0);
    m_oPeer.ExpectCall(kSlowHandle, 2).Reply(5);
    m_oPeer.ExpectCall(kSlowHandle, 2).Reply(8);
    m_oPeer.ExpectOneWay(kSlowHandle, 10, BodyIs(""));
    Go();

    m_oSlow->SendChange(L"CS-0");
    ASSERT_TRUE(Start());
    EXPECT_FALSE(m_oSlow->BeginSubmitData(L"why"));
    EXPECT_TRUE(m_oSlow->BeginSubmitData(L"any"));
    m_oSlow->SendFileAdd(11);
    m_oSlow->SendFileEditNoConflict(12);
    m_oSlow->SendFileDelete(13);
    m_oSlow->SendFolderAdd(14);
    m_oSlow->SendFolderDelete(15);
    {
        const std::string file = m_tRoots.Sub("merged.txt");
        std::ofstream(file, std::ios::binary) << "merged text\n";
        VFH::CFileReadStream in;
        ASSERT_TRUE(in.Open(VCM::CString(file.c_str(), wxConvUTF8).wc_str(), 0));
        in.SetCalcHash(true);
        m_oSlow->SendFileEdit(16, &in);
        in.Close();
    }
    EXPECT_TRUE(m_oSlow->Finalise());
    EXPECT_TRUE(ShownPrefix(L"N0004 - The merge of 'CS-1' is complete. as 9"));
    m_pProxy->m_aMessages.clear();
    EXPECT_TRUE(m_oSlow->Finalise());
    EXPECT_TRUE(ShownPrefix(L"N0004"));
    m_pProxy->m_aMessages.clear();
    EXPECT_TRUE(m_oSlow->Finalise());
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());
    EXPECT_FALSE(m_oSlow->Finalise());
    m_oSlow->Release();
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_DOWNLOADED);
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A proxy whose progress display was cancelled by the user.
class CCancellingProxy : public CPeerClientProxy
{
public:
    using CPeerClientProxy::CPeerClientProxy;
    void OnProgressUpdate(int position, const wchar_t* text) override
    {
        CPeerClientProxy::OnProgressUpdate(position, text);
        if (m_bCancel)
            throw VRM::EProgressCancel();
    }
    bool m_bCancel = true; // every update throws
};

// A cancel seen inside a handler ends the wait: reported once, the failure notice sent, the
// connection kept.
TEST_F(CSlowMergeTest, CancelFromTheProgressDisplay)
{
    m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CCancellingProxy(m_oPeer.GetPort()));
    Begin();
    ExpectStartAndInitial();
    m_oPeer.Send(kSlowHandle, 4, PeerBeginFile(101, "a", 0, 0));
    m_oPeer.ExpectOneWay(kSlowHandle, 10).ExpectCall(kViewHandle, 28).Reply(0);
    Go();
    EXPECT_FALSE(Start());
    EXPECT_TRUE(ShownPrefix(L"W0252"));
    EXPECT_EQ(m_oSlow->GetState(), VRO::CSlowMergeState::STATE_FAILED);
    SendMarker();
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{

// The GUI's idle loop pumps the same connection on its own thread while the task waits: the
// download's handlers run on either thread, the wait still ends with the whole download.
TEST_F(CSlowMergeTest, AnotherThreadPumpingTheConnection)
{
    Begin();
    ExpectStartAndInitial();
    for (uint32_t i = 0; i < 20; ++i)
        SendRevision(4, PeerBeginFile(300 + i, "f" + std::to_string(i), 0, 0),
                     "content " + std::to_string(i) + "\n");
    m_oPeer.Send(kSlowHandle, 1, "");
    Go();
    std::atomic<bool> stop{false};
    VRM::CConnectionImpl* connection = Conn();
    std::thread idle(
        [&]
        {
            while (!stop)
            {
                try
                {
                    connection->ProcessMsgs();
                }
                catch (EBaseException&)
                {
                }
                std::this_thread::yield();
            }
        });
    const bool started = Start();
    stop = true;
    idle.join();
    ASSERT_TRUE(started);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(Slot(1, 300 + i, 1), "content " + std::to_string(i) + "\n");
    ASSERT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
