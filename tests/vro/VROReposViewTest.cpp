// The repository view's object getters, caches, version gates and trace names, against the
// scripted peer.

#include "VROReposViewFixture.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"

#include <functional>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;

class VROReposView : public CReposViewTest
{
};

// A cached list is asked for once; a refusal leaves the cache empty so that the next call
// asks again; a handle the server released is asked for again.
TEST_F(VROReposView, CacheAsksOnceRetriesAndFollowsRelease)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(kViewHandle, 35, BodyIs("")).Reply(1);
    ServeObject(35, 61, VRM::OBJECT_SCRIPT_ENUM);
    ServeObject(0, 62, VRM::OBJECT_STREAM_ENUM);
    ExpectMarker();
    m_oPeer.ReleaseObject(62);
    ServeObject(0, 63, VRM::OBJECT_STREAM_ENUM);
    StartView(2016, 1);

    EXPECT_EQ(m_oView->GetScriptEnum(), nullptr);
    VRO::CScriptEnum* scripts = m_oView->GetScriptEnum();
    ASSERT_NE(scripts, nullptr);
    EXPECT_EQ(scripts->GetHandle(), 61);
    EXPECT_EQ(m_oView->GetScriptEnum(), scripts);
    VRO::CStreamEnum* streams = m_oView->GetStreamEnum();
    ASSERT_NE(streams, nullptr);
    EXPECT_EQ(m_oView->GetStreamEnum(), streams);
    SendMarker();
    ASSERT_TRUE(Pump([&] { return !Conn()->ObjectFromHandle(62).IsOk(); }));
    // The cache held its own reference: the old list is still a valid object.
    EXPECT_EQ(streams->GetHandle(), 62);
    VRO::CStreamEnum* again = m_oView->GetStreamEnum();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetHandle(), 63);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// An object of another class or another object type behind the reply's handle is no object.
TEST_F(VROReposView, WrongClassOrTypeIsNull)
{
    m_oPeer.ExpectHello("127.0.0.1");
    // A file-type list where a stream list belongs.
    ServeObject(0, 61, VRM::OBJECT_MIME_ENUM);
    // A handle the connection does not know.
    m_oPeer.ExpectCall(kViewHandle, 0).Reply(0, PeerU16(99));
    // The right type number, but the entry holds another class.
    m_oPeer.ExpectCall(kViewHandle, 0).Reply(0, PeerU16(70));
    StartView(2016, 1);
    Map(new CProbeTarget(m_pProxy.GetObject(), 70), VRM::OBJECT_STREAM_ENUM);
    EXPECT_EQ(m_oView->GetStreamEnum(), nullptr);
    EXPECT_EQ(m_oView->GetStreamEnum(), nullptr);
    EXPECT_EQ(m_oView->GetStreamEnum(), nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The file-type list is cached; its flag goes to the first call and, changed, resets the
// cached list (one-way 3 with the new flag).
TEST_F(VROReposView, MIMEEnumFlagAndMergePathsEachCall)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(13, 61, VRM::OBJECT_MIME_ENUM, BodyIs(CPeerWriter().U8(0).Get()));
    m_oPeer.ExpectOneWay(61, 3, BodyIs(CPeerWriter().U8(1).Get()));
    ServeObject(74, 62, VRM::OBJECT_MERGE_PATH_ENUM, BodyIs(""));
    ServeObject(74, 63, VRM::OBJECT_MERGE_PATH_ENUM, BodyIs(""));
    ExpectMarker();
    StartView(2016, 1);
    VRO::CMIMEEnum* types = m_oView->GetMIMEEnum(false);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(m_oView->GetMIMEEnum(true), types);
    EXPECT_EQ(m_oView->GetMIMEEnum(true), types);
    VRO::CMergePathEnum* first = m_oView->GetMergePathEnum(5, 6, true);
    VRO::CMergePathEnum* second = m_oView->GetMergePathEnum(7, 8, false);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Arguments in wire order, filter sets with the record limits of the client options.
TEST_F(VROReposView, ArgumentsAndLimits)
{
    {
        VRO::COptionsConfig options;
        options.SetFetchAllChangesets(false);
        options.SetFetchChangesetCount(25);
        options.SetFetchAllChanges(true);
    }
    const std::string submitted =
        PeerU32(9) +
        PeerProps({{0, PeerU32(25)}, {1, PeerU16(3)}, {2, PeerU32(4)}, {14, PeerPropText("x")}});
    const std::string unlimited =
        PeerU32(9) +
        PeerProps({{0, PeerU32(0)}, {1, PeerU16(3)}, {2, PeerU32(4)}, {14, PeerPropText("x")}});
    m_oPeer.ExpectHello("127.0.0.1");
    ServeObject(15, 61, VRM::OBJECT_CHANGE_ENUM, BodyIs(submitted));
    ServeObject(15, 62, VRM::OBJECT_CHANGE_ENUM, BodyIs(unlimited));
    ServeObject(57, 63, VRM::OBJECT_CHANGE_ITEM_ENUM,
                BodyIs(PeerU32(77) + PeerProps({{0, PeerU32(0)}})));
    ServeObject(18, 64, VRM::OBJECT_FILE_REVN_ENUM,
                BodyIs(PeerU32(1) + PeerU32(2) + CPeerWriter().U8(1).Get()));
    ServeObject(22, 65, VRM::OBJECT_FILE_ENUM,
                BodyIs(PeerU32(6) + PeerPath({"src", "a"}) + CPeerWriter().U8(0).U8(1).Get()));
    ServeObject(16, 66, VRM::OBJECT_CHANGE_ENUM,
                BodyIs(PeerU32(1) + PeerU32(2) + CPeerWriter().Text("c").Get()));
    ServeObject(71, 67, VRM::OBJECT_COMPONENT_ENUM, BodyIs(""));
    StartView(2016, 1);
    EXPECT_NE(m_oView->EnumSubmittedChanges(9, 3, 4, true, L"x"), nullptr);
    EXPECT_NE(m_oView->EnumSubmittedChanges(9, 3, 4, false, L"x"), nullptr);
    EXPECT_NE(m_oView->GetCurrentChangeItemEnum(77), nullptr);
    EXPECT_NE(m_oView->GetFileRevnEnum(1, 2, true), nullptr);
    VCM::CFilePath folder;
    folder.Parse(L"src/a");
    EXPECT_NE(m_oView->GetStreamFileEnum(6, folder, false, true), nullptr);
    EXPECT_NE(m_oView->EnumSubmittedChange(1, 2, L"c"), nullptr);
    const unsigned int stream = 5;
    EXPECT_NE(m_oView->GetComponentEnum(stream), nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

namespace
{

struct TGateCase
{
    const char* m_szName;
    uint16_t m_nCode;
    unsigned short m_nMajor;
    unsigned char m_nMinor, m_nLetter;              // the first version that gets the call
    uint8_t m_nType;                                // what the server makes
    std::function<bool(VRO::CReposView&)> m_fnCall; // true when something came back
};

bool Ok(const void* object)
{
    return object != nullptr;
}

const TGateCase kGates[] = {
    {"EnumShelveChanges", 58, 2006, 2, 0, VRM::OBJECT_CHANGE_ENUM,
     [](VRO::CReposView& v) { return Ok(v.EnumShelveChanges(3)); }},
    {"GetFileHashEnum", 68, 2007, 3, 0, VRM::OBJECT_FILE_HASH_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetFileHashEnum()); }},
    {"GetFileHistoryEnum", 70, 2007, 3, 0, VRM::OBJECT_FILE_HISTORY_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetFileHistoryEnum(1, 2, 3)); }},
    {"GetComponentEnum", 71, 2008, 3, 0, VRM::OBJECT_COMPONENT_ENUM,
     [](VRO::CReposView& v)
     {
         const unsigned int stream = 1;
         return Ok(v.GetComponentEnum(stream));
     }},
    {"GetMergePathEnum", 74, 2008, 4, 0, VRM::OBJECT_MERGE_PATH_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetMergePathEnum(1, 2, false)); }},
    {"EnumMergePathChanges", 75, 2008, 4, 0, VRM::OBJECT_MERGE_PATH_CHANGE_ENUM,
     [](VRO::CReposView& v) { return Ok(v.EnumMergePathChanges(1, 2, 0)); }},
    {"GetFolderPermissionsEnum", 85, 2012, 2, 0, VRM::OBJECT_FOLDER_PERMISSIONS_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetFolderPermissionsEnum()); }},
    {"GetFileSearchEnum", 86, 2013, 2, 0, VRM::OBJECT_FILE_SEARCH_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetFileSearchEnum()); }},
    {"GetStreamDataEnum", 76, 2009, 2, 0, VRM::OBJECT_STREAM_DATA_ENUM,
     [](VRO::CReposView& v) { return v.GetStreamDataEnum().IsOk(); }},
    {"GetStreamDataHistoryEnum", 78, 2009, 2, 0, VRM::OBJECT_STREAM_DATA_HISTORY_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetStreamDataHistoryEnumForID(4)); }},
    {"GetTaskPluginXRefEnum", 80, 2010, 1, 4, VRM::OBJECT_TASK_PLUGIN_XREF_ENUM,
     [](VRO::CReposView& v) { return Ok(v.GetTaskPluginXRefEnumForTask(1, 2)); }},
    {"GetStreamDataStatsForChildren", 82, 2011, 1, 0, VRM::OBJECT_STREAM_DATA_STATS_ENUM,
     [](VRO::CReposView& v) { return v.GetStreamDataStatsForChildren(1, {}).IsOk(); }},
    {"GetStreamDataStatsForVersion", 83, 2011, 1, 0, VRM::OBJECT_STREAM_DATA_STATS_ENUM,
     [](VRO::CReposView& v) { return v.GetStreamDataStatsForVersion(1, 2, {}).IsOk(); }},
    {"CreationHierarchy", 76, 2014, 2, 0, VRM::OBJECT_STREAM_DATA_ENUM,
     [](VRO::CReposView& v) { return v.GetStreamDataEnumCreationHierarchy(1).IsOk(); }},
};

} // namespace

class VROReposViewGate : public CReposViewTest, public ::testing::WithParamInterface<TGateCase>
{
};

// Below its gate a getter sends nothing and gives nothing; at the gate it asks the server.
TEST_P(VROReposViewGate, BelowSendsNothingAtGateCalls)
{
    const TGateCase& gate = GetParam();
    m_oPeer.ExpectHello("127.0.0.1");
    ExpectMarker();
    m_oPeer.AcceptNext().ExpectHello("127.0.0.1");
    ServeObject(gate.m_nCode, 61, gate.m_nType);
    // Lists that are released when the last reference goes say so.
    m_oPeer.ServeCalls(-1, 0xFFFF);
    // Just below: the patch before, or the minor before with a high patch.
    if (gate.m_nLetter > 0)
        StartView(gate.m_nMajor, gate.m_nMinor, static_cast<unsigned char>(gate.m_nLetter - 1));
    else
        StartView(gate.m_nMajor, static_cast<unsigned char>(gate.m_nMinor - 1), 9);
    EXPECT_FALSE(gate.m_fnCall(*m_oView.GetObject()));
    SendMarker();

    m_oView = VCM::TObjectInvokeRef<VRO::CReposView>();
    m_pProxy->NewConnection();
    ASSERT_TRUE(m_pProxy->Connect());
    Conn()->SetServerVersion(VRM::TPlatform(), gate.m_nMajor, gate.m_nMinor, gate.m_nLetter, 0);
    m_oView = Map(new VRO::CReposView(m_pProxy.GetObject(), kViewHandle), VRM::OBJECT_REPOS_VIEW);
    EXPECT_TRUE(gate.m_fnCall(*m_oView.GetObject()));
    m_oView = VCM::TObjectInvokeRef<VRO::CReposView>();
    m_pProxy->DropConnection();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Getters, VROReposViewGate, ::testing::ValuesIn(kGates),
                         [](const ::testing::TestParamInfo<TGateCase>& gate)
                         { return std::string(gate.param.m_szName); });

// Named codes trace as "method<name>(<code>)", the others as the base does, 35 included.
TEST_F(VROReposView, TraceNames)
{
    VCM::TObjectInvokeRef<VRO::CReposView> held(new VRO::CReposView(nullptr, 3));
    VRO::CReposView& view = *held.GetObject();
    EXPECT_STREQ(view.GetTxMsgCodeText(0), L"methodGetStreamEnum(0)");
    EXPECT_STREQ(view.GetTxMsgCodeText(84), L"methodGetStreamDataEnumForPath(84)");
    EXPECT_STREQ(view.GetTxMsgCodeText(28), L"methodSetChangeFormat(28)");
    // Codes 29 to 68 have no name of their own, the calls the view makes among them too.
    for (const unsigned short code : {29, 35, 36, 55, 62, 63, 64, 68, 85, 200})
        EXPECT_EQ(std::wstring(view.GetTxMsgCodeText(code)),
                  L"<not known>(" + std::to_wstring(code) + L")");
    // Each thread writes its own text.
    const wchar_t* mine = view.GetTxMsgCodeText(13);
    std::wstring other;
    std::thread([&] { other = view.GetTxMsgCodeText(74); }).join();
    EXPECT_STREQ(mine, L"methodGetMIMEEnum(13)");
    EXPECT_EQ(other, L"methodGetMergePathEnum(74)");
}

// A create-object message of type 1 builds a repository view.
TEST_F(VROReposView, ObjectTypeOneIsTheView)
{
    m_oPeer.ExpectHello("127.0.0.1").CreateObject(51, 1);
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->ObjectFromHandle(51).IsOk(); }));
    VCM::TObjectInvokeRef<VRM::CMsgTarget> view = Conn()->ObjectFromHandle(51, 1);
    ASSERT_TRUE(view.IsOk());
    EXPECT_STREQ(view->GetClassInfo()->GetClassName(), L"CReposView");
    EXPECT_TRUE(view->IsKindOf(wxClassInfo::FindClass(L"CMsgTarget")));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A changeset list keeps the repository view its message 5 names, and only a repository view.
TEST_F(VROReposView, ChangeListTakesOnlyAView)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(kViewHandle, 28).Send(80, 5, PeerU16(kViewHandle)).Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 28).Send(80, 5, PeerU16(52)).Reply(0);
    StartView(2016, 1);
    VCM::TObjectInvokeRef<VRO::CChangeEnum> changes =
        Map(new VRO::CChangeEnum(m_pProxy.GetObject(), 80), VRM::OBJECT_CHANGE_ENUM);
    // Mapped as a repository view, but of another class.
    Map(new CProbeTarget(m_pProxy.GetObject(), 52), VRM::OBJECT_REPOS_VIEW);
    SendMarker();
    EXPECT_EQ(changes->GetReposView().GetObject(), m_oView.GetObject());
    SendMarker();
    EXPECT_FALSE(changes->GetReposView().IsOk());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
