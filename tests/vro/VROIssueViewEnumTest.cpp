// The issue views against the scripted peer: records either side of the 2007.1 gate, the
// path lookup, writes the wire counts cannot carry, and the permission calls with replies
// that fail or are cut short. Also the registration of the issue lists.

#include "VROListFixture.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueObjects.h"
#include "vro/VROIssueViewEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// A view as the server sends it: one condition per type, permissions, then from 2007.1 the
// top-level flag.
std::string PeerView(uint32_t id, uint32_t parent, const std::string& name, bool isView,
                     bool topLevel)
{
    CPeerWriter w;
    w.U32(id).U32(parent).Text(name).U8(isView ? 1 : 0).U8(1).U32(3).Text("<COND></COND>");
    w.U32(0x20);
    if (topLevel)
        w.U8(1);
    return w.Get();
}

} // namespace

class VROIssueViewEnum : public CListTest
{
protected:
    void Connect(unsigned char minor)
    {
        StartAndConnect();
        Conn()->SetServerVersion(VRM::TPlatform(), 2007, minor, 0, 0);
        m_pList =
            Map(new VRO::CIssueViewEnum(m_pProxy.GetObject(), 8), VRM::OBJECT_ISSUE_VIEW_ENUM);
    }
    // Two top-level folders differing in case, a view in each, a view at the top.
    void SendTree(bool topLevel)
    {
        m_oPeer.ExpectOneWay(8, 0)
            .Send(8, 0, PeerView(1, 0, "bugs", false, topLevel))
            .Send(8, 0, PeerView(2, 0, "Bugs", false, topLevel))
            .Send(8, 0, PeerView(3, 2, "Open", true, topLevel))
            .Send(8, 0, PeerView(4, 1, "open", true, topLevel))
            .Send(8, 0, PeerView(5, 0, "All", true, topLevel))
            .Send(8, 1, "");
    }
    VCM::TObjectInvokeRef<VRO::CIssueViewEnum> m_pList;
};

// Paths resolve folder by folder ignoring case, through the folder first in name order.
TEST_F(VROIssueViewEnum, PathsAndTheTopLevelGate)
{
    for (unsigned char minor : {0, 1})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1").ExpectOneWay(8, 0);
        for (const std::string& rec :
             {PeerView(1, 0, "bugs", false, minor), PeerView(2, 0, "Bugs", false, minor),
              PeerView(3, 2, "Open", true, minor), PeerView(4, 1, "open", true, minor)})
            peer.Send(8, 0, rec);
        peer.Send(8, 1, "").StaySilent(50);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2007, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CIssueViewEnum> list(
            new VRO::CIssueViewEnum(proxy.GetObject(), 8));
        proxy->Impl()->SetObjectHandleMap(8, list.GetObject(), VRM::OBJECT_ISSUE_VIEW_ENUM);
        struct TCase
        {
            const wchar_t* m_szPath;
            unsigned int m_nID;
        };
        // "Bugs" sorts before "bugs": paths through either name search folder 2.
        const TCase cases[] = {
            {L"bugs/open", 3}, {L"BUGS\\OPEN", 3}, {L"Bugs/", 2}, {L"bugs//open", 0},
            {L"", 0},          {L"none", 0},       {L"/bugs", 0},
        };
        for (const TCase& c : cases)
            EXPECT_EQ(list->GetIssueViewID(VCM::CString(c.m_szPath)), c.m_nID)
                << VCM::CString(c.m_szPath);
        VRO::TIssueView view;
        ASSERT_TRUE(list->GetByID(3, view));
        EXPECT_EQ(view.TopLevelOnly, minor == 1);
        EXPECT_EQ(view.Permissions, 0x20u);
        EXPECT_EQ(view.Filters[0], VCM::CString(L"<COND></COND>"));
        unsigned int pos = 0;
        ASSERT_TRUE(list->GetFirst(view, 0, pos));
        EXPECT_EQ(view.ID, 2u);
        ASSERT_TRUE(list->GetNext(view, 0, pos));
        EXPECT_EQ(view.ID, 1u);
        EXPECT_FALSE(list->GetNext(view, 0, pos));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Views the wire cannot carry are refused with 1, unsent, and the user is told; a view that
// fits goes out with its top-level flag and is reported once stored.
TEST_F(VROIssueViewEnum, WritesTheCountsCannotCarryAreRefused)
{
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    const std::string sent =
        CPeerWriter().U32(0).U32(1).Text("Mine").U8(1).U8(1).U32(3).Text("c").U8(0).Get();
    m_oPeer.ExpectHello("127.0.0.1");
    SendTree(true);
    m_oPeer.ExpectCall(8, 1, BodyIs(sent)).Reply(0, PeerView(9, 1, "Mine", true, true));
    m_oPeer.StaySilent(50);
    Connect(1);
    EXPECT_EQ(m_pList->GetCount(), 5u);

    VRO::TIssueView big;
    big.Name = VCM::CString(L"Big");
    for (int i = 0; i < 256; ++i)
    {
        big.TypeIDs.Add(static_cast<unsigned int>(i));
        big.Filters.Add(VCM::CString(L"c"));
    }
    EXPECT_EQ(m_pList->Add(big), VRO::kResultNotSent);
    VRO::TIssueView uneven;
    uneven.TypeIDs.Add(3);
    EXPECT_EQ(m_pList->Update(uneven), VRO::kResultNotSent);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              (std::vector<std::wstring>{
                  L"W0993 - 'Big': an issue view holds at most 255 conditions; nothing was sent.",
                  L"W0992 - '': the issue view has a different number of issue types and "
                  L"conditions; nothing was sent."}));

    VRO::TIssueView mine;
    mine.ParentID = 1;
    mine.Name = VCM::CString(L"Mine");
    mine.TypeIDs.Add(3);
    mine.Filters.Add(VCM::CString(L"c"));
    EXPECT_EQ(m_pList->Add(mine), 0);
    EXPECT_EQ(mine.ID, 9u);
    EXPECT_EQ(m_pList->GetCount(), 6u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
}

// The root permissions have no result byte: a reply cut short is 0. Permission replies cut
// short after result 0 fail and leave the caller's values; uneven arrays are not sent.
TEST_F(VROIssueViewEnum, PermissionCallsWithShortReplies)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(8, 5, BodyIs(""))
        .Reply(0x12, CPeerWriter().U8(0x34).U8(0x56).U8(0x78).Get())
        .ExpectCall(8, 5)
        .Reply(0, "")
        .ExpectCall(8, 6, BodyIs(PeerU32(4)))
        .Reply(0, CPeerWriter().U8(1).U16(2).U32(7).U32(0x21).U32(8).U32(1).Get())
        .ExpectCall(8, 6)
        .Reply(0, CPeerWriter().U8(1).U16(2).U32(7).U32(0x21).Get())
        .ExpectCall(8, 7, BodyIs(CPeerWriter().U32(4).U16(1).U32(7).U32(0x21).Get()))
        .Reply(0, PeerU32(0x3F))
        .ExpectCall(8, 7)
        .Reply(0, "")
        .StaySilent(50);
    Connect(1);
    EXPECT_EQ(m_pList->GetRootUserPermissions(), 0x12345678u);
    EXPECT_EQ(m_pList->GetRootUserPermissions(), 0u);

    VCM::CArray<unsigned int> ids, bits;
    bool inherit = false;
    ASSERT_EQ(m_pList->GetPermissions(4, ids, bits, inherit), 0);
    EXPECT_TRUE(inherit);
    ASSERT_EQ(ids.GetCount(), 2);
    EXPECT_EQ(bits[1], 1u);
    inherit = false;
    EXPECT_EQ(m_pList->GetPermissions(4, ids, bits, inherit), VRM::kResultClientFailure);
    EXPECT_EQ(ids.GetCount(), 0);
    EXPECT_FALSE(inherit);

    VCM::CArray<unsigned int> one, two;
    one.Add(7);
    two.Add(0x21);
    unsigned int permissions = 5;
    EXPECT_EQ(m_pList->SetPermissions(4, one, VCM::CArray<unsigned int>(), permissions),
              VRO::kResultNotSent);
    EXPECT_EQ(m_pList->SetPermissions(4, one, two, permissions), 0);
    EXPECT_EQ(permissions, 0x3Fu);
    EXPECT_EQ(m_pList->SetPermissions(4, one, two, permissions), VRM::kResultClientFailure);
    EXPECT_EQ(permissions, 0x3Fu);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The issue lists are registered for the types message 6 names.
TEST(VROIssueObjects, RegisteredUnderTheirTypes)
{
    VRO::RegisterIssueObjectTypes();
    VRM::TObjectTypeEntry entry;
    ASSERT_TRUE(VRM::FindObjectType(VRM::OBJECT_ISSUE_ENUM, entry));
    EXPECT_EQ(entry.m_pClass, wxCLASSINFO(VRO::CIssueEnum));
    ASSERT_TRUE(VRM::FindObjectType(VRM::OBJECT_ISSUE_VIEW_ENUM, entry));
    EXPECT_EQ(entry.m_pClass, wxCLASSINFO(VRO::CIssueViewEnum));
    for (unsigned char type = VRM::OBJECT_ISSUE_ENUM; type <= VRM::OBJECT_ISSUE_PERMISSION_ENUM;
         ++type)
        EXPECT_TRUE(VRM::FindObjectType(type, entry)) << int(type);
    ASSERT_TRUE(VRM::FindObjectType(VRM::OBJECT_ISSUE_FILE_PENDING_ENUM, entry));
    EXPECT_EQ(entry.m_pClass, wxCLASSINFO(VRO::CIssueFilePendingEnum));
    VCM::TObjectInvokeRef<VRM::CMsgTarget> made(entry.m_pfnCreate(nullptr, 4));
    EXPECT_EQ(made->GetHandle(), 4);
}
