// A submit whose server has every item ("all sent" went) and that then ends in a way the
// client must fail on, or whose confirmation goes wrong. From "all sent" on the server may
// keep the changeset whatever the client does next, so whatever the workspace ends up as must
// leave something on record that the next update (and the next submit, which updates first)
// settles: the changeset pending with an own submit counted, or recorded as submitted with the
// record of the submit in doubt. Only a server that failed the submit itself leaves the
// workspace exactly as it was. Against the stateful test server, the connection goes instead
// of the verdict, with a server that keeps the changeset from its verdict on and with one that
// keeps it only on the confirmation: the next submit sends nothing twice, and the workspace
// ends with the server's content either way.

#include "VROTestServerFixture.h"

#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWSubmitDoubt.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace TARNIX::TEST
{

namespace
{

const std::string kAllSent(1, '\1');

// What the workspace ends up as.
enum TAfterAllSentEnd
{
    AS_IT_WAS,       // a server's own failure: nothing changed
    PENDING_COUNTED, // the changeset pending as before, an own submit counted
    IN_DOUBT,        // recorded as submitted, the record of the submit in doubt kept
    SUBMITTED,       // recorded as submitted, no record left
};

struct TAfterAllSent
{
    const char* m_pName;
    // The server's side from the first item's file (fileA) on, after "all sent".
    void (*m_pfnScript)(CPeerScript& peer, uint32_t fileA);
    unsigned char m_nResult;
    TAfterAllSentEnd m_eEnd;
    const wchar_t* m_pShown; // the id of a message shown
};

std::string AfterAllSentVerdict()
{
    return CPeerWriter().U8(1).U8(1).Text("Change 7").Get();
}

const TAfterAllSent kAfterAllSent[] = {
    {"NumberFixOfAFileNotSent",
     [](CPeerScript& peer, uint32_t fileA)
     {
         peer.Send(kSubmitHandle, 0, CPeerWriter().U32(fileA + 100).U32(7001).Get())
             .Send(kSubmitHandle, 2, AfterAllSentVerdict());
     },
     1, PENDING_COUNTED, L"W1016"},
    {"DropRightAfterTheLastItem", [](CPeerScript& peer, uint32_t) { peer.Drop(true); }, 1,
     PENDING_COUNTED, L"W1016"},
    {"DropInsteadOfTheVerdict",
     [](CPeerScript& peer, uint32_t fileA)
     { peer.Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get()).Drop(true); },
     1, PENDING_COUNTED, L"W1016"},
    {"ServerFailsAfterTheLastItem",
     [](CPeerScript& peer, uint32_t) { peer.Send(kSubmitHandle, 3, ""); }, 1, AS_IT_WAS, L"E0073"},
    {"VerdictOfFailure",
     [](CPeerScript& peer, uint32_t)
     { peer.Send(kSubmitHandle, 2, CPeerWriter().U8(0).U8(0).Text("no").Get()); },
     1, AS_IT_WAS, L"E0073"},
    {"ConfirmationRefused",
     [](CPeerScript& peer, uint32_t fileA)
     {
         peer.Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get())
             .Send(kSubmitHandle, 2, AfterAllSentVerdict())
             .ExpectCall(kSubmitHandle, 11)
             .Reply(1);
     },
     0, IN_DOUBT, L"E0988"},
    {"DropRightAfterTheConfirmationsAnswer",
     [](CPeerScript& peer, uint32_t fileA)
     {
         peer.Send(kSubmitHandle, 0, CPeerWriter().U32(fileA).U32(7001).Get())
             .Send(kSubmitHandle, 2, AfterAllSentVerdict())
             .ExpectCall(kSubmitHandle, 11)
             .Reply(0)
             .Drop(true);
     },
     0, SUBMITTED, L"I0002"},
};

class CSubmitAfterAllSentTest : public CSubmitPeerTest,
                                public ::testing::WithParamInterface<TAfterAllSent>
{
};

TEST_P(CSubmitAfterAllSentTest, LeavesWhatTheNextUpdateSettles)
{
    const TAfterAllSent& c = GetParam();
    Prepare();
    AddFile("a.bin", std::string(3000, 'a'), L"application/generic");
    AddFile("b.txt", "b\n", L"text/plain");
    SetOwnSubmitsCount(0);
    ASSERT_FALSE(HasFatalFailure());
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();

    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeSubmit();
    m_oPeer.ExpectCall(kSubmitHandle, 0)
        .Reply(0)
        .ExpectEventually(kSubmitHandle, 10, BodyIs(kAllSent));
    c.m_pfnScript(m_oPeer, FileIDOf("a.bin"));
    ASSERT_TRUE(BeginSubmit(2016, 1, 0)) << m_oPeer.Transcript();
    EXPECT_EQ(c.m_nResult, Submit()) << c.m_pName;
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    EXPECT_TRUE(ShownAnyKind(c.m_pShown)) << c.m_pName;
    EXPECT_EQ(disk, DiskSnapshot()) << c.m_pName;

    const size_t doubts = Rows<VDB::TChangeRecord>(DB().GetDoubtChangeTable()).size();
    const size_t pending = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size();
    const unsigned int own = VRW::OwnSubmitsNotBack(DB());
    switch (c.m_eEnd)
    {
    case AS_IT_WAS:
        EXPECT_EQ(dump, DatabaseDump()) << c.m_pName;
        break;
    case PENDING_COUNTED:
        EXPECT_EQ(1u, own) << c.m_pName << ": the next submit would send the changeset again";
        SetOwnSubmitsCount(0);
        EXPECT_EQ(dump, DatabaseDump()) << c.m_pName;
        break;
    case IN_DOUBT:
    case SUBMITTED:
        EXPECT_EQ(0u, pending) << c.m_pName;
        EXPECT_EQ(1u, own) << c.m_pName;
        EXPECT_EQ(c.m_eEnd == IN_DOUBT ? 1u : 0u, doubts) << c.m_pName;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(AfterAllSent, CSubmitAfterAllSentTest, ::testing::ValuesIn(kAfterAllSent),
                         [](const ::testing::TestParamInfo<TAfterAllSent>& param)
                         { return std::string(param.param.m_pName); });

struct TServerAfterAllSent
{
    const char* m_pName;
    bool m_bKeepOnConfirm; // the server withdraws a changeset never confirmed
    TWorkspaceEngine m_eEngine;
};

class CSubmitAfterAllSentServerTest : public CTestServerEngineWorkspace,
                                      public ::testing::WithParamInterface<TServerAfterAllSent>
{
protected:
    TWorkspaceEngine Engine() const override { return GetParam().m_eEngine; }
    bool UpdateToLatest()
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        bool conflicts = false;
        return view.IsOk() &&
               view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true);
    }
    std::string Why() { return Lines(m_oServed.m_oServer.GetRefusals()) + ShownText(); }
};

TEST_P(CSubmitAfterAllSentServerTest, TheNextSubmitSendsNothingTwice)
{
    const TServerAfterAllSent& c = GetParam();
    Prepare();
    TakeServerTypes();
    AddFile("keep.txt", "keep\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, SubmitNow(L"base")) << Why();
    ASSERT_TRUE(UpdateToLatest()) << Why();

    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("keep.txt");
            ASSERT_EQ(0u, proxy.EditFile(path, 0, nullptr, VCM::CString(), false)) << ShownText();
        });
    std::ofstream(DiskPath("keep.txt"), std::ios::binary | std::ios::trunc) << "kept, edited\n";
    AddFile("new.txt", "new\n", L"text/plain");
    const size_t before = m_oServed.m_oModel.GetChangesets().size();
    m_oServed.m_oServer.SetKeepOnConfirm(c.m_bKeepOnConfirm);
    TPeerFault cut;
    cut.m_eAction = TPeerFault::DROP;
    cut.m_bSent = true;
    cut.m_nType = 11; // the submit
    cut.m_nCode = 2;  // the server's verdict
    m_oServed.m_oServer.AddFault(cut);
    EXPECT_EQ(1, SubmitNow(L"cut off")) << Why();
    ASSERT_TRUE(m_oServed.m_oServer.GetArmedFaults().empty()) << "the verdict went";
    const size_t kept = c.m_bKeepOnConfirm ? before : before + 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (m_oServed.m_oModel.GetChangesets().size() != kept &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(kept, m_oServed.m_oModel.GetChangesets().size()) << Why();
    EXPECT_EQ(2u, Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).size());
    EXPECT_NE(std::string::npos, ShownText().find("W1016")) << ShownText();

    LogIn();
    const unsigned char again = SubmitNow(L"again");
    EXPECT_EQ(c.m_bKeepOnConfirm ? 0 : 5, again) << Why();
    EXPECT_EQ(before + 1, m_oServed.m_oModel.GetChangesets().size()) << Why();
    ASSERT_TRUE(UpdateToLatest()) << Why();
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable()).empty());
    EXPECT_EQ(m_oServed.m_oModel.GetStreamContent(5), DiskContent());
    EXPECT_EQ(Sha1Sum(DiskPath("keep.txt")),
              m_oServed.m_oModel.GetStreamContent(5).at("/keep.txt"));
}

const TServerAfterAllSent kServerAfterAllSent[] = {
    {"KeptFromTheVerdictSQLite", false, ENGINE_SQLITE},
    {"KeptFromTheVerdictNative", false, ENGINE_NATIVE},
    {"KeptOnConfirmationSQLite", true, ENGINE_SQLITE},
    {"KeptOnConfirmationNative", true, ENGINE_NATIVE},
};

INSTANTIATE_TEST_SUITE_P(Servers, CSubmitAfterAllSentServerTest,
                         ::testing::ValuesIn(kServerAfterAllSent),
                         [](const ::testing::TestParamInfo<TServerAfterAllSent>& param)
                         { return std::string(param.param.m_pName); });

} // namespace

} // namespace TARNIX::TEST
