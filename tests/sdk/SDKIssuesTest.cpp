// Issues against the scripted peer: queries over a view's filters, the user's and all issues,
// look-ups, value sets written back and used for a new issue, actions, the changeset of an
// issue's history; every list the server made for a call is released in the script.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"

#include "vrm/VRMObjectTypes.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

// Checks the SDK's issue calls by pairing two sequences: a script of what the peer expects and
// sends, and a test body that makes the TNX calls in the same order. SDKIssues scripts the opening
// of the repository view under handle 50 and then hands over to Script, which a derived class
// fills with its own exchanges. The helpers build the message bodies, and their numbers turn up
// again in the expectations. Moving a TNX call that talks to the peer means moving its script
// entry too. Each list has its own handle number, which ties its request, contents and release
// together.
constexpr uint16_t kView = 50;

// The body starts with the text of a filter and ends with the selection flags; the fetch
// limit between them comes from the client options.
CPeerScript::TBodyCheck Selection(const std::string& filter, const std::string& flags)
{
    // Built once and captured by value, because the returned check runs after this function's
    // arguments are gone.
    const std::string head = CPeerWriter().Text(filter).Get();
    return [head, flags](const std::string& body, std::string& why)
    {
        // The size test comes first: without it the subtraction below could wrap around for a
        // short body, and the head and the flags could overlap. The bytes between them are not
        // compared.
        if (body.size() >= head.size() + flags.size() && body.compare(0, head.size(), head) == 0 &&
            body.compare(body.size() - flags.size(), flags.size(), flags) == 0)
            return true;
        why = "not the selection expected";
        return false;
    };
}

std::string Flags(std::initializer_list<int> flags)
{
    // One byte per flag, in the order given: {0, 1, 0, 0} becomes the four bytes 00 01 00 00.
    CPeerWriter out;
    for (int flag : flags)
        out.U8(static_cast<uint8_t>(flag));
    return out.Get();
}

std::string Issue(uint32_t id, const std::string& field1 = std::string())
{
    // Type 3, state 4 and user 7 are the same for every issue built here, and the tests compare
    // against them. Issue(5, "old") has the reference BUG-5 and "old" as its field 1.
    return PeerIssue({id, "BUG-" + std::to_string(id), 3, 4, 7, 0, field1, false, false}, true);
}

// A view with one filter per text (issue type 3 + index).
std::string View(uint32_t id, uint32_t parent, const std::string& name, bool isView,
                 const std::vector<std::string>& filters)
{
    CPeerWriter w;
    // The filter count travels as one byte, so a view built here can hold at most 255 filters.
    w.U32(id).U32(parent).Text(name).U8(isView ? 1 : 0).U8(static_cast<uint8_t>(filters.size()));
    // Three filters get the issue types 3, 4 and 5.
    for (size_t i = 0; i < filters.size(); ++i)
        w.U32(static_cast<uint32_t>(3 + i)).Text(filters[i]);
    w.U32(0x20).U8(0);
    return w.Get();
}

// A one-issue list for issue id: asked for, filled, released.
void OneIssue(CPeerScript& peer, uint16_t handle, uint32_t id, const std::string& issue)
{
    // The release, message 3 on the handle, is left to the caller's script, since an update or an
    // action on the same handle may have to come before it.
    peer.ExpectCall(kView, 2, BodyIs(PeerU32(id)));
    Answer(peer, handle, VRM::OBJECT_ISSUE_ENUM);
    // An empty text leaves the list without an entry but still ended, which is what the creation
    // of a new issue expects.
    if (!issue.empty())
        peer.Send(handle, 1, issue);
    peer.Send(handle, 2, "");
}

std::string History(uint32_t id, uint32_t issue, uint32_t change)
{
    // The third number is the changeset the entry names; 0 stands for none, so the look-up has to
    // pass over such an entry.
    CPeerWriter w;
    w.U32(id).U32(issue).U32(change).U32(3).U32(4).U32(0).Block("", false).Text("d").Text("1");
    w.Bytes(PeerTime(2020, 1, 2));
    return w.Get();
}

std::string Change(uint32_t id, const std::string& name)
{
    CPeerWriter w;
    // The reference number is derived from the id, so that the two can't be mixed up unnoticed:
    // changeset 33 carries 133.
    w.U32(id).Text(name).U32(3).U32(100 + id).U32(5).U32(6);
    w.Bytes(PeerTime(2011, 2, 3, 4, 5, 6));
    w.Text("fix").Text("box").U8(2).U8(0);
    return w.Get();
}

class SDKIssues : public CSDKPeerTest
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        // The view has to be answered before Script runs, because the scripts address their calls
        // to kView.
        peer.ExpectCall(0, 4);
        Answer(peer, kView, VRM::OBJECT_REPOS_VIEW);
        Script(peer);
    }
    // Empty by default, so a class that expects no issue traffic, such as SDKOldServerIssues, need
    // not override it.
    virtual void Script(CPeerScript&) {}

    // Reads the query from its first issue and returns the ids in order. A failure ends the loop
    // just as the end of the list does, so a caller notices it by the missing ids.
    std::vector<uint32_t> Walk(void* query)
    {
        std::vector<uint32_t> ids;
        TTNXIssue issue{};
        for (uint32_t r = TNX_GetFirstIssue(m_pConnection, query, &issue); r == tnxSuccess;
             r = TNX_GetNextIssue(m_pConnection, query, &issue))
        {
            ids.push_back(issue.nId);
            // The same record is filled again by the next call, so its strings are freed before
            // that.
            SDK::FreeStrings(issue);
        }
        return ids;
    }
};

class SDKIssueQueries : public SDKIssues
{
protected:
    void Script(CPeerScript& peer) override
    {
        peer.ExpectCall(kView, 11);
        Answer(peer, 80, VRM::OBJECT_ISSUE_VIEW_ENUM);
        // View 9 is the one view the peer knows; the test relies on this when it asks for view
        // 12345.
        peer.ExpectOneWay(80, 0)
            .Send(80, 0, View(9, 0, "Three", true, {"<A/>", "<B/>", "<C/>"}))
            .Send(80, 1, "");
        const uint16_t lists[] = {81, 82, 83};
        const char* filters[] = {"<A/>", "<B/>", "<C/>"};
        // All three selections are requested before any list gets its contents. A client that
        // waited for the first list's issues before asking for the second would get stuck here.
        for (int i = 0; i < 3; ++i)
        {
            peer.ExpectCall(kView, 51, Selection(filters[i], Flags({0, 0, 0, 0})));
            Answer(peer, lists[i], VRM::OBJECT_ISSUE_ENUM);
        }
        peer.Send(81, 1, Issue(1)).Send(81, 1, Issue(2)).Send(81, 2, "");
        peer.Send(82, 2, "");
        peer.Send(83, 1, Issue(3)).Send(83, 2, "");
        // These releases must arrive before the next selection, so the test destroys the view's
        // query before it creates another one.
        peer.ExpectOneWay(81, 3).ExpectOneWay(82, 3).ExpectOneWay(83, 3);
        // The user's issues, then all of them.
        peer.ExpectCall(kView, 51, Selection("", Flags({0, 1, 0, 0})));
        Answer(peer, 84, VRM::OBJECT_ISSUE_ENUM);
        peer.Send(84, 1, Issue(4)).Send(84, 2, "");
        peer.ExpectCall(kView, 51, Selection("", Flags({0, 0, 1, 0})));
        Answer(peer, 85, VRM::OBJECT_ISSUE_ENUM);
        peer.Send(85, 2, "");
        // Both lists are released after the second one was filled, 84 before 85; the test keeps
        // both queries open and destroys them in this order.
        peer.ExpectOneWay(84, 3).ExpectOneWay(85, 3);
        // An unknown view: an empty query, nothing to release.
    }
};

// A view whose second filter matches nothing reads the first filter's issues, then the
// third's; the user's and all issues; each list is released once; no query without a view.
TEST_F(SDKIssueQueries, ViewsMineAndAll)
{
    void* query = TNX_CreateIssueQueryHandle(m_pConnection, 1, 9);
    ASSERT_NE(query, nullptr) << m_oPeer.Transcript();
    // List 81 gives 1 and 2, list 82 nothing, list 83 gives 3. An empty list in the middle must
    // not end the walk.
    EXPECT_EQ(Walk(query), (std::vector<uint32_t>{1, 2, 3}));
    TTNXIssue issue{};
    // Asking again behind the end must keep giving tnxNoItem instead of starting over.
    EXPECT_EQ(TNX_GetNextIssue(m_pConnection, query, &issue), tnxNoItem);
    EXPECT_EQ(TNX_GetNextIssue(m_pConnection, query, &issue), tnxNoItem);
    int32_t count = 0;
    EXPECT_EQ(TNX_GetIssueCount(m_pConnection, query, &count), tnxSuccess);
    EXPECT_EQ(count, 3);
    // Going back to the first issue works after the walk has ended, and no further selection is
    // scripted for it.
    ASSERT_EQ(TNX_GetFirstIssue(m_pConnection, query, &issue), tnxSuccess);
    EXPECT_EQ(Take(issue.pszRef), "BUG-1");
    EXPECT_EQ(issue.nTypeId, 3u);
    EXPECT_EQ(issue.nStateId, 4u);
    EXPECT_EQ(issue.nUserId, 7u);
    TNX_DestroyIssueQueryHandle(query);
    // A destroyed handle is refused by the calls that take it, and destroying it a second time
    // must do nothing.
    EXPECT_EQ(TNX_GetFirstIssue(m_pConnection, query, &issue), tnxFailure);
    EXPECT_EQ(TNX_GetIssueCount(m_pConnection, query, &count), tnxFailure);
    TNX_DestroyIssueQueryHandle(query);

    // View id 0 selects the user's own issues instead of a view.
    void* mine = TNX_CreateIssueQueryHandle(m_pConnection, 1, 0);
    ASSERT_NE(mine, nullptr) << m_oPeer.Transcript();
    EXPECT_EQ(Walk(mine), (std::vector<uint32_t>{4}));
    void* all = TNX_CreateAllIssuesQueryHandle(m_pConnection, 1);
    ASSERT_NE(all, nullptr) << m_oPeer.Transcript();
    EXPECT_EQ(Walk(all), std::vector<uint32_t>());
    // A handle of one kind is not a query of another.
    EXPECT_EQ(TNX_AddIssueValueForUpdate(mine, nullptr), tnxFailure);
    // Destroying the query as a value set must leave it alone, so that the matching call after it
    // releases list 84, once.
    TNX_DestroyIssueValuesHandle(mine);
    TNX_DestroyIssueQueryHandle(mine);
    TNX_DestroyIssueQueryHandle(all);

    void* unknown = TNX_CreateIssueQueryHandle(m_pConnection, 1, 12345);
    // An unknown view still gives a handle. Its walk ends at once with tnxNoItem, while its count
    // is a failure. An unknown repository or a null connection gives no handle at all.
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(TNX_GetFirstIssue(m_pConnection, unknown, &issue), tnxNoItem);
    EXPECT_EQ(TNX_GetIssueCount(m_pConnection, unknown, &count), tnxFailure);
    TNX_DestroyIssueQueryHandle(unknown);
    EXPECT_EQ(TNX_CreateIssueQueryHandle(m_pConnection, 77, 0), nullptr);
    EXPECT_EQ(TNX_CreateAllIssuesQueryHandle(m_pConnection, 77), nullptr);
    EXPECT_EQ(TNX_CreateIssueQueryHandle(nullptr, 1, 0), nullptr);
    FinishPeer();
}

class SDKIssueWrites : public SDKIssues
{
protected:
    void Script(CPeerScript& peer) override
    {
        OneIssue(peer, 90, 5, Issue(5, "old"));
        peer.ExpectOneWay(90, 3);
        peer.ExpectCall(kView, 54, BodyIs(CPeerWriter().Text("BUG-5").Get()));
        Answer(peer, 91, VRM::OBJECT_ISSUE_ENUM);
        peer.Send(91, 1, Issue(5, "old")).Send(91, 2, "").ExpectOneWay(91, 3);
        // The update sends the whole issue with the set's values merged in.
        OneIssue(peer, 92, 5, Issue(5, "old"));
        // Field 1 changes from "old" to "newer" and field 2 is added, because the issue arrived
        // without it.
        const std::string merged =
            PeerProps({{1, PeerPropText("newer")}, {2, PeerPropText("x\xC3\xA4")}});
        // Id, type, state and user go back unchanged from the fetched issue; the refused action
        // below starts with the same four numbers.
        const std::string head = PeerU32(5) + PeerU32(3) + PeerU32(4) + PeerU32(7);
        peer.ExpectCall(92, 1, BodyIs(head + merged)).Reply(0).ExpectOneWay(92, 3);
        // A new issue: the type's creation action, the description in the locale's encoding.
        peer.ExpectCall(0, 22);
        Answer(peer, 93, VRM::OBJECT_ISSUE_TYPE_ENUM);
        peer.Send(93, 0, "")
            .Send(93, 1,
                  CPeerWriter()
                      .U32(3)
                      .Text("Bug")
                      .Text("BUG-%d")
                      .U32(11)
                      .U32(1)
                      .U32(12)
                      .U32(0)
                      .U32(0)
                      .Get())
            .Send(93, 2, "");
        // Creation works on a list too: the one for issue id 0, which stays empty.
        OneIssue(peer, 94, 0, "");
        const std::string props =
            PeerProps({{1, PeerPropText("newer")}, {2, PeerPropText("x\xC3\xA4")}});
        // The new issue has id 0, type 3, and state and user 0. Then come the values, action 11
        // from the type's record, user 7, the description, and the number 42 as text. The reply
        // brings the id 20.
        peer.ExpectCall(94, 2,
                        BodyIs(PeerU32(0) + PeerU32(3) + PeerU32(0) + PeerU32(0) + props +
                               PeerU32(11) + PeerU32(7) +
                               CPeerWriter().Text("d\xC3\xA9j\xC3\xA0").Text("42").Get()))
            .Reply(0, CPeerWriter().U32(20).Text("BUG-20").U32(4).U32(7).Get())
            .ExpectOneWay(94, 3);
        // An action the server refuses.
        OneIssue(peer, 95, 5, Issue(5, "old"));
        // The action sends the issue as fetched, with field 1 still "old", then action 12, user 8,
        // the comment and -3 as signed text.
        peer.ExpectCall(95, 2,
                        BodyIs(head + PeerProps({{1, PeerPropText("old")}}) + PeerU32(12) +
                               PeerU32(8) + CPeerWriter().Text("why").Text("-3").Get()))
            .Reply(4)
            .ExpectOneWay(95, 3);
        // The history names changeset 0, then 33.
        peer.ExpectCall(kView, 10);
        Answer(peer, 96, VRM::OBJECT_ISSUE_HISTORY_ENUM);
        peer.ExpectOneWay(96, 0, BodyIs(PeerU32(5)))
            .Send(96, 0, History(1, 5, 0))
            .Send(96, 0, History(2, 5, 33))
            .Send(96, 1, "")
            .ExpectCall(kView, 16);
        Answer(peer, 97, VRM::OBJECT_CHANGE_ENUM);
        peer.Send(97, 1, Change(33, "CS33")).Send(97, 2, "").ExpectOneWay(97, 2);
        // The second history is asked for on the same handle 96. Its one entry names changeset 0,
        // so no changeset is requested.
        peer.ExpectOneWay(96, 0, BodyIs(PeerU32(6))).Send(96, 0, History(3, 6, 0)).Send(96, 1, "");
    }
};

// Look-ups, an update, a creation and a refused action send the bodies the server expects;
// the issue's changeset comes from its history.
TEST_F(SDKIssueWrites, LookupsUpdateCreateAction)
{
    TTNXIssue issue{};
    ASSERT_EQ(TNX_GetIssueById(m_pConnection, &issue, 1, 5), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(Take(issue.pszRef), "BUG-5");
    ASSERT_EQ(TNX_GetIssueByRef(m_pConnection, &issue, 1, "BUG-5"), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(issue.nId, 5u);
    SDK::FreeStrings(issue);
    // Repository 77 is unknown. The record must hold no reference afterwards, so that a caller who
    // frees its strings has no stale pointer.
    EXPECT_EQ(TNX_GetIssueById(m_pConnection, &issue, 77, 5), tnxFailure);
    EXPECT_EQ(issue.pszRef, nullptr);

    void* values = TNX_StartIssueSave();
    ASSERT_NE(values, nullptr);
    char newText[] = "new";
    char newerText[] = "newer";
    char otherText[] = "x\xC3\xA4";
    TTNXIssueValue value{1, newText};
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, &value), tnxSuccess);
    // A second value for the same field replaces the first: the peer expects one entry for field
    // 1, "newer".
    value.pszFieldValue = newerText;
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, &value), tnxSuccess);
    value = TTNXIssueValue{2, otherText};
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, &value), tnxSuccess);
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, nullptr), tnxFailure);
    EXPECT_EQ(TNX_AddIssueValueForUpdate(nullptr, &value), tnxFailure);
    // The null set has to be refused before anything is sent, since the script has a single fetch
    // for the update.
    EXPECT_EQ(TNX_UpdateIssueValues(m_pConnection, 1, 5, nullptr), tnxFailure);
    EXPECT_EQ(TNX_UpdateIssueValues(m_pConnection, 1, 5, values), tnxSuccess)
        << m_oPeer.Transcript();

    // The value 99 shows whether the call wrote the id: success turns it into 20, while the
    // unknown type 404 leaves it as it was.
    unsigned int newID = 99;
    // The set was already used for the update and still holds both values, so one set can serve
    // several calls.
    EXPECT_EQ(TNX_CreateNewIssue(m_pConnection, 1, 3, values, 7, "d\xC3\xA9j\xC3\xA0", 42, &newID),
              tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(newID, 20u);
    newID = 99;
    EXPECT_EQ(TNX_CreateNewIssue(m_pConnection, 1, 404, values, 7, "d", 1, &newID), tnxFailure);
    EXPECT_EQ(newID, 99u);
    TNX_DestroyIssueValuesHandle(values);
    TNX_DestroyIssueValuesHandle(values);
    EXPECT_EQ(TNX_AddIssueValueForUpdate(values, &value), tnxFailure);

    EXPECT_EQ(TNX_PerformIssueAction(m_pConnection, 1, 5, 12, 8, "why", -3), tnxFailure)
        << m_oPeer.Transcript();

    TTNXChangeset change{};
    ASSERT_EQ(TNX_GetIssueChangeset(m_pConnection, 1, 5, &change), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(Take(change.pszID), "CS33");
    // 100 + 33, as Change() built it.
    EXPECT_EQ(change.nRefNo, 133u);
    SDK::FreeStrings(change);
    EXPECT_EQ(TNX_GetIssueChangeset(m_pConnection, 1, 6, &change), tnxNoItem)
        << m_oPeer.Transcript();
    FinishPeer();
}

class SDKOldServerIssues : public SDKIssues
{
protected:
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = 2005;
        details.m_nMinor = 3;
        return details;
    }
};

// Servers before the gates can neither list every issue nor look one up by reference.
TEST_F(SDKOldServerIssues, GatesGiveNoQueryAndNoIssue)
{
    EXPECT_EQ(TNX_CreateAllIssuesQueryHandle(m_pConnection, 1), nullptr) << m_oPeer.Transcript();
    TTNXIssue issue{};
    EXPECT_EQ(TNX_GetIssueByRef(m_pConnection, &issue, 1, "BUG-1"), tnxFailure);
    FinishPeer();
    // Neither request may have reached the peer: the client itself has to refuse by the server
    // version, 2005.3.
    EXPECT_FALSE(Received(kView, 51));
    EXPECT_FALSE(Received(kView, 54));
}

} // namespace

} // namespace TARNIX::TEST
