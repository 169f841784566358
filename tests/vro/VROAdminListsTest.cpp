// File types, policy sets, scripts and custom actions, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROCustomActionEnum.h"
#include "vro/VROMIMEEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Serves both as a type the peer sends and as the body expected from the client, so the fixed
// filters, flags and property 0 must equal what FileTypes puts into the record it adds.
std::string PeerType(const std::string& type, const std::string& description)
{
    return CPeerWriter().Text(type).Text(description).Text("*.c,*.h").Text("A").Get() +
           PeerProps({{0, PeerU32(3)}});
}

// An action in repository 4 with availability 7, the values CustomActions fills in. Requests to
// add carry id 0, and the reply returns the same layout with the id the server gave.
std::string PeerAction(uint32_t id, const std::string& name, uint32_t stream)
{
    return CPeerWriter().U8(1).U32(id).U32(4).U32(stream).Text(name).Text("").U32(7).Get();
}

} // namespace

class VROAdminLists : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        // CustomActions compares complete warning texts, so the message table has to come from the
        // source tree's resources. The call is static and its effect outlasts the test, which is
        // why TearDown resets the table.
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    }
    void TearDown() override
    {
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
        CListTest::TearDown();
    }
};

// A new file-type list asks for the types rather than answer with an empty list. Deleting a
// type cached twice removes both; an update changes the first; GetNext at the end leaves the
// type empty; switching what is asked for asks again, once.
TEST_F(VROAdminLists, FileTypes)
{
    // Codes under handle 28 depend on the direction: from the peer 0 starts the list, 1 carries a
    // type and 2 ends it, while the client sends 0 to add, 1 to delete, 2 to update and 3 to ask.
    // The silence at the end would catch a second request after the repeated switch.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(28, 3, BodyIs(std::string(1, '\x01')))
        .Send(28, 0, "")
        .Send(28, 1, PeerType("text/c", "C source"))
        .Send(28, 1, PeerType("text/c", "again"))
        .Send(28, 1, PeerType("image/png", "PNG"))
        .Send(28, 2, "")
        .ExpectCall(28, 2, BodyIs(PeerType("text/c", "changed")))
        .Reply(0)
        .ExpectCall(28, 1, BodyIs(CPeerWriter().Text("text/c").Get()))
        .Reply(0)
        .ExpectCall(28, 0, BodyIs(PeerType("text/x", "new")))
        .Reply(4)
        .ExpectOneWay(28, 3, BodyIs(std::string(1, '\x00')))
        .StaySilent(100);
    StartAt(2016, 1);
    auto list = Map(new VRO::CMIMEEnum(m_pProxy.GetObject(), 28), 28);
    VDB::TMIMERecord rec;
    ASSERT_TRUE(list->GetFirst(rec));
    EXPECT_EQ(rec.Description, VCM::CString(L"C source"));
    EXPECT_EQ(rec.Filters, VCM::CString(L"*.c,*.h"));
    VDB::TMimeRecordHelper helper;
    ASSERT_TRUE(list->GetByType(L"image/png", helper));
    VCM::CFilePath header;
    header.Add(VCM::CString(L"a.h"));
    EXPECT_TRUE(helper.IsValidFilter(header));
    // GetByType shares its position with the walk: it stopped at image/png, the last entry, so
    // GetNext finds the end although rec still held the first type.
    EXPECT_FALSE(list->GetNext(rec));
    EXPECT_TRUE(rec.Type.IsEmpty());

    VDB::TMIMERecord changed;
    // With two entries of this type GetByType returns the first, and it is the first that Update
    // replaces in the cache.
    ASSERT_TRUE(list->GetByType(L"text/c", changed));
    changed.Description = VCM::CString(L"changed");
    EXPECT_EQ(list->Update(changed), 0);
    ASSERT_TRUE(list->GetFirst(rec));
    EXPECT_EQ(rec.Description, VCM::CString(L"changed"));
    ASSERT_TRUE(list->GetNext(rec));
    EXPECT_EQ(rec.Description, VCM::CString(L"again"));
    // One request is sent, yet both cached entries of the type go, which leaves image/png as first
    // and last.
    EXPECT_EQ(list->Delete(changed), 0);
    ASSERT_TRUE(list->GetFirst(rec));
    EXPECT_EQ(rec.Type, VCM::CString(L"image/png"));
    EXPECT_FALSE(list->GetNext(rec));
    VDB::TMIMERecord added;
    added.Type = VCM::CString(L"text/x");
    added.Description = VCM::CString(L"new");
    added.Filters = VCM::CString(L"*.c,*.h");
    added.Flags = VCM::CString(L"A");
    added.Properties.SetProperty(0, 3u);
    EXPECT_EQ(list->Add(added), 4);
    // The new settings make the list incomplete and send a request with byte 0 in place of 1; the
    // second call changes nothing and so sends nothing.
    list->SetGetServerMIMEs(false, true);
    list->SetGetServerMIMEs(false, true);
    EXPECT_FALSE(list->IsComplete());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Policy sets: added without policies and, before 2006.4, without the second argument; the
// new id comes from the reply. Updates carry the policies. A walk clears the output's id.
TEST_F(VROAdminLists, PolicySetsByRelease)
{
    for (unsigned char minor : {3, 4})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        // The body has no policies although strict holds one when it is added. From 2006.4 on the
        // second argument of Add, 77, follows as a further number.
        std::string add = CPeerWriter().U32(4).U32(0).U32(0).Text("").Text("strict").Text("").Get();
        if (minor == 4)
            add += PeerU32(77);
        const std::string policies = PeerProps({{1, std::string(1, '\x01')}});
        peer.PresentVersion(2006, minor, 0);
        peer.ExpectHello("127.0.0.1")
            .Send(
                26, 1,
                CPeerWriter().U32(2).U32(4).U32(5).U32(6).Text("/a").Text("open").Text("d").Get() +
                    policies)
            .Send(26, 2, "")
            .ExpectCall(26, 1, BodyIs(add))
            .Reply(0, PeerU32(12))
            .ExpectCall(26, 2,
                        BodyIs(CPeerWriter()
                                   .U32(2)
                                   .U32(4)
                                   .U32(5)
                                   .U32(6)
                                   .Text("/a")
                                   .Text("open")
                                   .Text("d")
                                   .Get() +
                               policies))
            .Reply(0)
            .ExpectCall(26, 3, BodyIs(PeerU32(2)))
            .Reply(0);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CPolicySetEnum> list(
            new VRO::CPolicySetEnum(proxy.GetObject(), 26));
        proxy->Impl()->SetObjectHandleMap(26, list.GetObject(), 26);
        VRO::TPolicySet rec;
        ASSERT_TRUE(list->GetFirst(rec));
        EXPECT_EQ(rec.m_strPath, VCM::CString(L"/a"));
        bool automaticMerge = false;
        EXPECT_TRUE(rec.m_oPolicies.GetPolicy(VDB::POLICY_AUTOMATIC_MERGE, automaticMerge));
        EXPECT_TRUE(automaticMerge);
        EXPECT_FALSE(list->GetNext(rec));
        // The failed GetNext has cleared the id, so rec can't go to Update as it is; GetByID fills
        // it again below.
        EXPECT_EQ(rec.m_nID, 0u);
        VRO::TPolicySet strict;
        strict.m_nReposID = 4;
        strict.m_strName = VCM::CString(L"strict");
        strict.m_oPolicies.SetPolicy(VDB::POLICY_MULTIPLE_CHECKOUT, true);
        EXPECT_EQ(list->Add(strict, 77), 0);
        EXPECT_EQ(strict.m_nID, 12u);
        // Finding 12 shows that the added set is in the cache under its new id. The lookup of 2
        // then overwrites rec, which is the record Update sends.
        ASSERT_TRUE(list->GetByID(12, rec));
        ASSERT_TRUE(list->GetByID(2, rec));
        EXPECT_EQ(list->Update(rec), 0);
        EXPECT_EQ(list->Delete(2), 0);
        EXPECT_FALSE(list->GetByID(2, rec));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Completing a set from the policy table: every policy with its default, a held value kept.
TEST(VROPolicySetValues, IncludeAllPolicies)
{
    VRO::TPolicySet empty;
    empty.IncludeAllPolicies();
    VRO::TPolicySet held;
    // Holding the opposite of the default makes an overwrite by IncludeAllPolicies visible.
    held.m_oPolicies.SetPolicy(VDB::POLICY_MULTIPLE_CHECKOUT,
                               !VDB::CPolicySet::GetBoolDefault(VDB::POLICY_MULTIPLE_CHECKOUT));
    held.IncludeAllPolicies();
    int policies = 0;
    for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
         info->m_eType != VDB::POLICY_END; ++info)
    {
        ++policies;
        if (info->m_eValueType == VDB::POLICY_VALUE_BOOL)
        {
            // Starting from the opposite of the default catches a GetPolicy that returns true
            // without writing the value.
            bool value = !info->m_bDefault;
            EXPECT_TRUE(empty.m_oPolicies.GetPolicy(info->m_eType, value)) << info->m_eType;
            EXPECT_EQ(value, info->m_bDefault) << info->m_eType;
        }
        else
        {
            VCM::CString value(L"?");
            EXPECT_TRUE(empty.m_oPolicies.GetPolicy(info->m_eType, value)) << info->m_eType;
            EXPECT_EQ(value, VCM::CString(info->m_pszDefault)) << info->m_eType;
        }
    }
    // Keeps the loop from passing on an empty or cut-off table.
    EXPECT_GT(policies, 10);
    bool value = false;
    ASSERT_TRUE(held.m_oPolicies.GetPolicy(VDB::POLICY_MULTIPLE_CHECKOUT, value));
    EXPECT_EQ(value, !VDB::CPolicySet::GetBoolDefault(VDB::POLICY_MULTIPLE_CHECKOUT));
}

// Scripts: the walk by 1-based number with the kinds' names; a text read from its pieces; a
// text of 4097 characters stored as pieces of 2048, 2048 and 1 and once whole; a refusal
// with the server's text; a text too long for one string refused before anything is sent.
TEST_F(VROAdminLists, Scripts)
{
    const std::string text(4097, 'x');
    // For the read, pieces arrive as code 3 before the reply, and the result is what they join to.
    // For a store the client first sends code 3 with no body, then each piece as code 4, and last
    // call 2 with the script's number and the whole text.
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(30, 1, CPeerWriter().U16(0).U8(1).Get())
        .Send(30, 1, CPeerWriter().U16(5).U8(0).Get())
        .Send(30, 2, "")
        .ExpectCall(30, 1, BodyIs(CPeerWriter().U16(1).Get()))
        .Send(30, 3, CPeerWriter().Text("first ").Get())
        .Send(30, 3, CPeerWriter().Text("second").Get())
        .Reply(0)
        .ExpectOneWay(30, 3, BodyIs(""))
        .ExpectOneWay(30, 4, BodyIs(CPeerWriter().Text(text.substr(0, 2048)).Get()))
        .ExpectOneWay(30, 4, BodyIs(CPeerWriter().Text(text.substr(0, 2048)).Get()))
        .ExpectOneWay(30, 4, BodyIs(CPeerWriter().Text("x").Get()))
        .ExpectCall(30, 2, BodyIs(CPeerWriter().U16(1).Text(text).Get()))
        .Reply(0)
        .ExpectOneWay(30, 3)
        .ExpectOneWay(30, 4)
        .ExpectCall(30, 2)
        .Reply(3, CPeerWriter().Text("syntax error in line 1").Get())
        .StaySilent(100);
    StartAt(2016, 1);
    auto list = Map(new VRO::CScriptEnum(m_pProxy.GetObject(), 30), 30);
    // The walk by position starts only once the list is complete, so that both entries are there.
    ASSERT_TRUE(Pump([&] { return list->IsComplete(); }));
    VRO::POSITION pos = list->GetStartPosition();
    std::vector<std::wstring> names;
    while (pos)
    {
        unsigned short kind = 0;
        VCM::CString name;
        bool flag = false;
        list->GetNext(pos, kind, name, flag);
        names.push_back(name.ToStdWstring() + (flag ? L"+" : L"-"));
    }
    // Kind 0 has a name of its own, while kind 5 falls back to Unknown; the sign after the name
    // shows the flag byte.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Triggers+", L"Unknown-"}));
    EXPECT_EQ(list->GetScriptText(1), VCM::CString(L"first second"));
    VCM::CString error(L"untouched");
    EXPECT_TRUE(list->SetScriptText(1, VCM::CString(text.c_str()), error));
    EXPECT_FALSE(list->SetScriptText(1, L"bad", error));
    EXPECT_EQ(error, VCM::CString(L"syntax error in line 1"));
    // This text must fail before its first piece goes out; the peer's closing silence checks that.
    EXPECT_FALSE(list->SetScriptText(1, VCM::CString(std::string(65536, 'y').c_str()), error));
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Custom actions: the request names the list's details; a record added under other details
// resets the list so that the next read fetches again; deletes are reported.
TEST_F(VROAdminLists, CustomActions)
{
    // Properties 4, 5 and 6 carry the repository, the stream and the flag given to SetDetails.
    const std::string filter =
        PeerProps({{4, PeerU32(4)}, {5, PeerU32(5)}, {6, std::string(1, '\x01')}});
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(40, 0, BodyIs(filter))
        .Send(40, 0, PeerAction(1, "build", 5))
        .Send(40, 1, "")
        .ExpectCall(40, 1, BodyIs(PeerAction(0, "deploy", 5)))
        .Reply(0, PeerAction(2, "deploy", 5))
        .ExpectCall(40, 1, BodyIs(PeerAction(0, "elsewhere", 9)))
        .Reply(0, PeerAction(3, "elsewhere", 9))
        .ExpectOneWay(40, 0, BodyIs(filter))
        .Send(40, 0, PeerAction(1, "build", 5))
        .Send(40, 1, "")
        .ExpectCall(40, 2, BodyIs(PeerU32(1)))
        .Reply(4)
        .ExpectCall(40, 2)
        .Reply(0)
        .ExpectCall(40, 2)
        .Reply(8);
    StartAt(2016, 1);
    auto list = Map(new VRO::CCustomActionEnum(m_pProxy.GetObject(), 40), 40);
    list->SetDetails(true, 4, 5);
    // Repeating the same details must not reset the list: the script holds a single request before
    // the first add.
    list->SetDetails(true, 4, 5);
    EXPECT_EQ(list->GetCount(), 1u);
    VRO::TCustomAction action;
    action.m_nReposID = 4;
    action.m_nStreamID = 5;
    action.m_strName = VCM::CString(L"deploy");
    action.m_nAvailability = 7;
    // Stream 5 matches the list's details, so the record from the reply joins the cache, the list
    // stays complete and the count goes from 1 to 2.
    EXPECT_EQ(list->Add(action), 0);
    EXPECT_TRUE(list->IsComplete());
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(action.m_nID, 2u);
    VRO::TCustomAction elsewhere = action;
    elsewhere.m_nID = 0;
    // Stream 9 doesn't match, so the add succeeds but the list gives up its contents. GetCount
    // then fetches anew, and the peer's second answer holds only the action build, hence 1.
    elsewhere.m_nStreamID = 9;
    elsewhere.m_strName = VCM::CString(L"elsewhere");
    EXPECT_EQ(list->Add(elsewhere), 0);
    EXPECT_FALSE(list->IsComplete());
    EXPECT_EQ(list->GetCount(), 1u);
    // Reply 4 is shown as a missing right and leaves the action cached, so its name is still known
    // to the second delete. Reply 0 removes it, and the third delete can then only call it
    // [Unknown].
    EXPECT_EQ(list->Delete(1), 4);
    EXPECT_EQ(list->Delete(1), 0);
    EXPECT_EQ(list->Delete(1), 8);
    using S = std::vector<std::wstring>;
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              (S{L"W0200 - You do not have the right to delete the custom action 'build'.",
                 L"W0201 - The custom action '[Unknown]' could not be deleted."}));
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_INFO),
              (S{L"I0031 - 'build' was deleted."}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
