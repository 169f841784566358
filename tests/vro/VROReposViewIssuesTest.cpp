// The repository view's issue and report getters against the scripted peer: arguments in
// wire order with the issue limit of the options, the cached lists, and the version gates.

#include "VROReposViewFixture.h"

#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vro/VROXMLGenerator.h"

#include <functional>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Packs each value into a single byte with no count in front, so Flags({1, 0}) gives the two bytes
// 1 and 0. Taking int keeps the tables below free of casts.
std::string Flags(std::initializer_list<int> flags)
{
    CPeerWriter out;
    for (int flag : flags)
        out.U8(static_cast<uint8_t>(flag));
    return out.Get();
}

} // namespace

class VROReposViewIssues : public CReposViewTest
{
};

// Each getter sends its arguments and hands out the list the reply names; the cached ones ask
// once.
TEST_F(VROReposViewIssues, GettersSendTheirArguments)
{
    {
        // The options object is gone before the view starts, so the test relies on the limit
        // outliving it.
        VRO::COptionsConfig options;
        options.SetFetchAllIssues(false);
        options.SetFetchIssueCount(30);
    }
    // The limit of 30 travels as property 0. It appears in the rows for codes 1 and 51; the other
    // rows send no limit.
    const std::string limit = PeerProps({{0, PeerU32(30)}});
    const std::string text = CPeerWriter().Text("f").Get();
    const std::string none = CPeerWriter().Text("").Get();
    struct TCall
    {
        uint16_t m_nCode;
        uint8_t m_nType;
        std::string m_strBody;
        // Returning the common base lets getters of different list classes share one table.
        std::function<VRM::CMsgTarget*(VRO::CReposView&)> m_fnGet;
    };
    // Row order matters: the handle comes from the position, and the loop over cached getters
    // counts six rows back from the end, here indexes 12 to 17 of 18. Code 42 sends its IDs as a
    // count, then each one: 2, 4, 5. Code 50 sends its second argument, 9, first, then the type as
    // property 1 and the first argument, 3, as property 2. Three getters share code 51 and differ
    // in the filter and the four flags; the third flag is set just in the GetAllIssuesEnum row.
    const TCall calls[] = {
        {1, VRM::OBJECT_ISSUE_ENUM, text + limit + Flags({1, 0}),
         [](VRO::CReposView& v) { return v.GetIssueEnum(L"f", true, false); }},
        {2, VRM::OBJECT_ISSUE_ENUM, PeerU32(7),
         [](VRO::CReposView& v) { return v.GetIssueEnum(7u); }},
        {2, VRM::OBJECT_ISSUE_ENUM, PeerU32(0),
         [](VRO::CReposView& v) { return v.GetIssueEnum(); }},
        {42, VRM::OBJECT_ISSUE_ENUM, text + Flags({1}) + PeerU32(2) + PeerU32(4) + PeerU32(5),
         [](VRO::CReposView& v)
         {
             VCM::CArray<unsigned int> ids;
             ids.Add(4);
             ids.Add(5);
             return v.GetIssueSearchEnum(L"f", true, ids);
         }},
        {50, VRM::OBJECT_ISSUE_ENUM, PeerU32(9) + PeerProps({{1, PeerU16(2)}, {2, PeerU32(3)}}),
         [](VRO::CReposView& v)
         { return v.GetMergedIssueEnum(3, 9, static_cast<VDB::TFilterGetType>(2)); }},
        {51, VRM::OBJECT_ISSUE_ENUM, text + limit + Flags({0, 0, 0, 1}),
         [](VRO::CReposView& v) { return v.GetIssueEnumEx(L"f", true); }},
        {51, VRM::OBJECT_ISSUE_ENUM, none + limit + Flags({1, 1, 0, 0}),
         [](VRO::CReposView& v) { return v.GetMyIssuesEnum(true, false); }},
        {51, VRM::OBJECT_ISSUE_ENUM, none + limit + Flags({0, 0, 1, 1}),
         [](VRO::CReposView& v) { return v.GetAllIssuesEnum(true); }},
        {53, VRM::OBJECT_ISSUE_FILE_PENDING_ENUM, Flags({1}),
         [](VRO::CReposView& v) { return v.GetIssueFileEnum(true); }},
        {54, VRM::OBJECT_ISSUE_ENUM, CPeerWriter().Text("B-1").Get(),
         [](VRO::CReposView& v) { return v.GetIssueEnumFromRef(L"B-1"); }},
        {65, VRM::OBJECT_ISSUE_ENUM, PeerU32(4) + Flags({1}),
         [](VRO::CReposView& v) { return v.GetIssueChildEnum(4, true); }},
        {67, VRM::OBJECT_ISSUE_ENUM, PeerU32(4),
         [](VRO::CReposView& v) { return v.GetIssueParentEnum(4); }},
        {10, VRM::OBJECT_ISSUE_HISTORY_ENUM, "",
         [](VRO::CReposView& v) { return v.GetIssueHistoryEnum(); }},
        {11, VRM::OBJECT_ISSUE_VIEW_ENUM, "",
         [](VRO::CReposView& v) { return v.GetIssueViewEnum(); }},
        {12, VRM::OBJECT_ISSUE_PERMISSION_ENUM, "",
         [](VRO::CReposView& v) { return v.GetIssuePermissionEnum(); }},
        {47, VRM::OBJECT_REPORT_ENUM, "", [](VRO::CReposView& v) { return v.GetReportEnum(); }},
        {48, VRM::OBJECT_XML_GENERATOR, "", [](VRO::CReposView& v) { return v.GetXMLGenerator(); }},
        {49, VRM::OBJECT_REPORT_TEMPLATE_ENUM, "",
         [](VRO::CReposView& v) { return v.GetReportTemplateEnum(); }},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    // Objects get handles 100 to 117 in table order, so two calls with the same code still yield
    // different objects.
    uint16_t handle = 100;
    for (const TCall& call : calls)
        ServeObject(call.m_nCode, handle++, call.m_nType, BodyIs(call.m_strBody));
    // Stands directly behind the 18 answers, so a cached getter that asked again would meet this
    // expectation instead of one of its own.
    ExpectMarker();
    StartView(2016, 1);
    // Counts again from the scripted start, which ties the result of each getter to its own reply.
    handle = 100;
    for (const TCall& call : calls)
    {
        SCOPED_TRACE(call.m_nCode);
        VRM::CMsgTarget* object = call.m_fnGet(*m_oView.GetObject());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetHandle(), handle++);
    }
    // The last six are cached: asked again, they send nothing.
    for (size_t i = sizeof(calls) / sizeof(calls[0]) - 6; i < sizeof(calls) / sizeof(calls[0]); ++i)
        EXPECT_NE(calls[i].m_fnGet(*m_oView.GetObject()), nullptr);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Below its gate a getter sends nothing (the marker comes next); at the gate it sends.
TEST_F(VROReposViewIssues, GatesSendNothingBelow)
{
    struct TGate
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor, m_nLetter;
        // Doubles as the expected result: 0 also means the getter must return null.
        uint16_t m_nCode; // sent at or above the gate; 0: nothing is sent
        std::function<VRM::CMsgTarget*(VRO::CReposView&)> m_fnGet;
    };
    // Most rows pair a version just below a gate with one at it. GetMyIssuesEnum goes out at
    // 2006.1 with the same code 51 that GetAllIssuesEnum is refused there, so the gate belongs to
    // the getter and not to the code. Letter 1 of 2007.1 does not reach 2007.2. For
    // GetIssueFileEnum the argument decides: at 2011.1 true is held back and false is sent.
    const TGate gates[] = {
        {2006, 1, 0, 0, [](VRO::CReposView& v) { return v.GetAllIssuesEnum(false); }},
        {2006, 1, 0, 51, [](VRO::CReposView& v) { return v.GetMyIssuesEnum(false, false); }},
        {2006, 2, 0, 51, [](VRO::CReposView& v) { return v.GetAllIssuesEnum(false); }},
        {2005, 3, 0, 0, [](VRO::CReposView& v) { return v.GetIssueEnumFromRef(L"B-1"); }},
        {2005, 4, 0, 54, [](VRO::CReposView& v) { return v.GetIssueEnumFromRef(L"B-1"); }},
        {2007, 0, 0, 0, [](VRO::CReposView& v) { return v.GetIssueChildEnum(1, false); }},
        {2007, 1, 0, 65, [](VRO::CReposView& v) { return v.GetIssueChildEnum(1, false); }},
        {2007, 1, 1, 0, [](VRO::CReposView& v) { return v.GetIssueParentEnum(1); }},
        {2007, 2, 0, 67, [](VRO::CReposView& v) { return v.GetIssueParentEnum(1); }},
        {2011, 1, 0, 0, [](VRO::CReposView& v) { return v.GetIssueFileEnum(true); }},
        {2011, 1, 0, 53, [](VRO::CReposView& v) { return v.GetIssueFileEnum(false); }},
    };
    for (const TGate& gate : gates)
    {
        SCOPED_TRACE(std::to_string(gate.m_nMajor) + "." + std::to_string(gate.m_nMinor) + "." +
                     std::to_string(gate.m_nLetter));
        // Each row needs its own peer and connection because the server version differs; that is
        // also why handle 90 can serve every row.
        CPeerScript peer;
        peer.PresentVersion(gate.m_nMajor, gate.m_nMinor, gate.m_nLetter);
        peer.ExpectHello("127.0.0.1");
        if (gate.m_nCode)
            peer.ExpectCall(kViewHandle, gate.m_nCode)
                .CreateObject(90, gate.m_nCode == 53 ? VRM::OBJECT_ISSUE_FILE_PENDING_ENUM
                                                     : VRM::OBJECT_ISSUE_ENUM)
                .Reply(0, PeerU16(90));
        // The fixture's marker helpers work on its own peer and view, so the marker is written out
        // here and sent below.
        peer.ExpectCall(kViewHandle, 28).Reply(0);
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        // Must be set before the getter runs, since the version decides whether it sends.
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), gate.m_nMajor, gate.m_nMinor,
                                        gate.m_nLetter, 0);
        VCM::TObjectInvokeRef<VRO::CReposView> view(
            new VRO::CReposView(proxy.GetObject(), kViewHandle));
        // Ties handle 50 to this view on the connection, as StartView does for the fixture's view.
        proxy->Impl()->SetObjectHandleMap(kViewHandle, view.GetObject(), VRM::OBJECT_REPOS_VIEW);
        VRM::CMsgTarget* object = gate.m_fnGet(*view.GetObject());
        EXPECT_EQ(object != nullptr, gate.m_nCode != 0);
        // Picks the 2005.3 row alone, as the 2005.4 row has code 54. Comparing the whole vector
        // also demands that the warning is shown exactly once.
        if (gate.m_nCode == 0 && gate.m_nMajor == 2005)
        {
            EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
                      std::vector<std::wstring>{
                          L"W0149 - Issue references need a server of release 2005.4 or later."});
        }
        view->SetChangeFormat(L"m");
        // Lets the peer work through its script, marker included, before Finish gives the verdict.
        proxy->PumpUntil([&peer] { return !peer.IsRunning(); });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        // Closes the connection while view, proxy and peer still exist; they are destroyed in that
        // order when the loop body ends.
        proxy->DropConnection();
    }
}
