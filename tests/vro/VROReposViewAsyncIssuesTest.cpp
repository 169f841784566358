// The repository view's issue list asked without waiting, against the scripted peer: the
// selection it sends, the reply that hands out the list the server fills, and the replies that
// hand out nothing.

#include "VROReposViewFixture.h"

#include "vro/VROIssueEnum.h"
#include "vro/VROOptionsConfig.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

const TPeerIssue kIssues[] = {
    {11, "BUG-1", 3, 4, 5, 6, "first", true, false},
    {12, "BUG-2", 3, 4, 5, 0, "", false, true},
};

void SetIssueLimit(bool all, unsigned int count)
{
    VRO::COptionsConfig options;
    options.SetFetchAllIssues(all);
    options.SetFetchIssueCount(count);
}

} // namespace

class VROReposViewAsyncIssues : public CReposViewTest
{
protected:
    // Sends the request and waits for its reply; the reply's list, or null.
    VRO::CIssueEnum* AskAndTake(const VCM::CString& filter, bool a, bool b, bool c)
    {
        const unsigned int id = m_oView->AsyncGetIssueEnum(filter, a, b, c);
        EXPECT_GE(id, 100u);
        if (!Pump([this, id] { return Conn()->AsyncMethodCallFinished(id); }))
        {
            ADD_FAILURE() << "no reply to call " << id;
            return nullptr;
        }
        VCM::CBuffer reply;
        Conn()->GetAsyncMethodCallResult(id, reply);
        return m_oView->AsyncGetIssueEnumReply(reply);
    }
};

// The selection goes out in wire order with the issue limit the options hold at each call
// (0 when every issue is fetched), the third flag always false; the reply hands out the list
// under the handle it names, and the records the server sends after it complete the list.
TEST_F(VROReposViewAsyncIssues, SendsTheSelectionAndHandsOutTheFilledList)
{
    struct TCase
    {
        const char* m_szFilter;
        bool m_bA, m_bB, m_bC, m_bAll;
        unsigned int m_nCount;
    };
    const TCase cases[] = {
        {"state = open", true, false, true, false, 30},
        {"", false, true, false, true, 30},
        {"owner = me", true, true, true, false, 7},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    uint16_t handle = 70;
    for (const TCase& c : cases)
    {
        const std::string body = CPeerWriter().Text(c.m_szFilter).Get() +
                                 PeerProps({{0, PeerU32(c.m_bAll ? 0 : c.m_nCount)}}) +
                                 CPeerWriter().U8(c.m_bA).U8(c.m_bB).U8(0).U8(c.m_bC).Get();
        m_oPeer.ExpectAsyncCall(kViewHandle, 51, BodyIs(body))
            .CreateObject(handle, VRM::OBJECT_ISSUE_ENUM)
            .Reply(0, PeerU16(handle))
            .Send(handle, 0, "");
        for (const TPeerIssue& issue : kIssues)
            m_oPeer.Send(handle, 1, PeerIssue(issue, true));
        m_oPeer.Send(handle, 2, "");
        ++handle;
    }
    StartView(2016, 1);
    handle = 70;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.m_szFilter);
        SetIssueLimit(c.m_bAll, c.m_nCount);
        VRO::CIssueEnum* list = AskAndTake(VCM::CString(c.m_szFilter), c.m_bA, c.m_bB, c.m_bC);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetHandle(), handle++);
        VRO::TIssue issue;
        TARNIX::__POSITION* pos = nullptr;
        ASSERT_TRUE(list->GetFirst(issue, pos));
        EXPECT_EQ(issue.ID, 11u);
        EXPECT_EQ(issue.Reference, VCM::CString(L"BUG-1"));
        ASSERT_TRUE(list->GetNext(issue, pos));
        EXPECT_EQ(issue.ID, 12u);
        EXPECT_TRUE(list->IsComplete());
        EXPECT_EQ(list->GetCount(), 2);
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A refusal, a handle of another kind of object, a handle the server never announced and a
// reply cut short after its result all hand out nothing, and nothing is thrown.
TEST_F(VROReposViewAsyncIssues, RepliesWithoutAnIssueListHandOutNothing)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectAsyncCall(kViewHandle, 51)
        .CreateObject(80, VRM::OBJECT_ISSUE_ENUM)
        .Reply(3, PeerU16(80));
    m_oPeer.ExpectAsyncCall(kViewHandle, 51)
        .CreateObject(81, VRM::OBJECT_STREAM_ENUM)
        .Reply(0, PeerU16(81));
    m_oPeer.ExpectAsyncCall(kViewHandle, 51).Reply(0, PeerU16(82));
    m_oPeer.ExpectAsyncCall(kViewHandle, 51).Reply(0, "");
    m_oPeer.ExpectCall(kViewHandle, 51).Reply(0, "");
    StartView(2016, 1);
    for (const char* what : {"refused", "stream list", "unknown handle", "cut short"})
    {
        SCOPED_TRACE(what);
        VRO::CIssueEnum* list = nullptr;
        EXPECT_NO_THROW(list = AskAndTake(L"f", false, false, false));
        EXPECT_EQ(list, nullptr);
    }
    // The waiting getters read their replies the same way.
    VRO::CIssueEnum* list = nullptr;
    EXPECT_NO_THROW(list = m_oView->GetIssueEnumEx(L"f", false));
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The asynchronous request has no version gate: a server older than the one the list of all
// issues needs still gets it.
TEST_F(VROReposViewAsyncIssues, OldServerStillGetsTheRequest)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectAsyncCall(kViewHandle, 51)
        .CreateObject(90, VRM::OBJECT_ISSUE_ENUM)
        .Reply(0, PeerU16(90))
        .Send(90, 0, "")
        .Send(90, 2, "");
    StartView(2005, 0);
    VRO::CIssueEnum* list = AskAndTake(L"", false, false, true);
    ASSERT_NE(list, nullptr);
    VRO::TIssue issue;
    TARNIX::__POSITION* pos = nullptr;
    EXPECT_FALSE(list->GetFirst(issue, pos));
    EXPECT_TRUE(list->IsComplete());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Without a connection the request cannot go out: the caller gets the disconnection.
TEST_F(VROReposViewAsyncIssues, WithoutConnectionTheRequestThrows)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartView(2016, 1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    m_pProxy->DropConnection();
    EXPECT_THROW(m_oView->AsyncGetIssueEnum(L"f", false, false, false), VRM::EServerDisconnected);
}
