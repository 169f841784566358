// Permission, policy and administration calls of the repository view, its composite calls and
// the messages that fill its settings, against the scripted peer.

#include "VROReposViewFixture.h"

#include "vcm/VCMIntegration.h"
#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMException.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Turns a brace list into the array type the setters take; Array({}) gives an empty array, which
// the cases of unequal length use.
VCM::CArray<unsigned int> Array(std::initializer_list<unsigned int> values)
{
    VCM::CArray<unsigned int> out;
    for (unsigned int value : values)
        out.Add(value);
    return out;
}

// Copies the view's array into a std::vector, which EXPECT_EQ can compare with a brace-built one,
// order included.
std::vector<unsigned int> Vector(const VCM::CArray<unsigned int>& values)
{
    std::vector<unsigned int> out;
    for (int i = 0; i < values.GetCount(); ++i)
        out.push_back(values[i]);
    return out;
}

std::string U8(uint8_t value)
{
    return CPeerWriter().U8(value).Get();
}

} // namespace

class VROReposViewAdmin : public CReposViewTest
{
};

// The permission setters send the stream first, keep the repository's own lists on success
// only, and ask for the streams again whatever the server said.
TEST_F(VROReposViewAdmin, PermissionsBytesListsAndStreamReset)
{
    // The setters take users and permissions as two parallel arrays, but the bytes hold them
    // interleaved: Array({1, 2}) with Array({0x10, 0x20}) must arrive as the pairs (1, 0x10) and
    // (2, 0x20).
    const std::string pairs = PeerPairs({{1, 0x10}, {2, 0x20}});
    m_oPeer.ExpectHello("127.0.0.1");
    ServeStreams();
    // The call below passes 40 and then 9, while the body carries 9 before 40. No message to the
    // stream object is scripted after this call or the folder call; only the calls without a path
    // are followed by one.
    m_oPeer.ExpectCall(kViewHandle, 25, BodyIs(PeerU32(9) + PeerU32(40) + PeerPath({"a"}) + pairs))
        .Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 26, BodyIs(PeerU32(9) + PeerU32(41) + PeerPath({"d"}) + pairs))
        .Reply(0);
    // Stream 0 stands for the repository itself, so success here also replaces the lists that
    // GetAccessUsers and GetAccessPermissions return. The call for stream 5 further down has the
    // same method number but must leave those lists alone.
    m_oPeer.ExpectCall(kViewHandle, 27, BodyIs(PeerU32(0) + pairs)).Reply(0);
    m_oPeer.ExpectOneWay(kStreamsHandle, 0, BodyIs(""));
    m_oPeer.ExpectCall(kViewHandle, 27, BodyIs(PeerU32(5) + PeerPairs({{7, 1}}))).Reply(0);
    m_oPeer.ExpectOneWay(kStreamsHandle, 0);
    // Refused with 4, yet the message to the stream object still follows: the reset does not
    // depend on the result, whereas keeping the lists does.
    m_oPeer.ExpectCall(kViewHandle, 43, BodyIs(PeerU32(0) + PeerPairs({{7, 1}}))).Reply(4);
    m_oPeer.ExpectOneWay(kStreamsHandle, 0);
    // The marker is the next thing the script expects after the refused call, so a setter that
    // sent something for lists of unequal length would arrive in its place and break the script.
    ExpectMarker();
    StartView(2016, 1);
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), VDB::TUserReposRecord()));
    repos->SetName(L"Main");
    // The repository gives the view the name 'Main' that the error text checked below contains.
    m_oView->SetProxy(repos.GetObject());
    // Fetches the stream list, using up what ServeStreams scripted. It has to come before the
    // setters, whose resets are addressed to that stream object.
    ASSERT_NE(m_oView->GetStreamEnum(), nullptr);
    VCM::CFilePath a, d;
    a.Parse(L"a");
    d.Parse(L"d");
    EXPECT_EQ(m_oView->SetFilePermissions(40, 9, a, Array({1, 2}), Array({0x10, 0x20})), 0);
    EXPECT_EQ(m_oView->SetFolderPermissions(41, 9, d, Array({1, 2}), Array({0x10, 0x20})), 0);
    EXPECT_EQ(m_oView->SetFilePermissions(0, Array({1, 2}), Array({0x10, 0x20})), 0);
    EXPECT_EQ(Vector(m_oView->GetAccessUsers()), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(Vector(m_oView->GetAccessPermissions()), (std::vector<unsigned int>{0x10, 0x20}));
    EXPECT_EQ(m_oView->SetFilePermissions(5, Array({7}), Array({1})), 0);
    // Still users 1 and 2: the accepted call for stream 5 carried user 7, which belongs to that
    // stream and not to the repository's list.
    EXPECT_EQ(Vector(m_oView->GetAccessUsers()), (std::vector<unsigned int>{1, 2}));
    EXPECT_EQ(m_oView->SetStreamPermissions(0, Array({7}), Array({1})), 4);
    // User 7 was in the refused call, so an empty list shows that nothing is stored before the
    // server's answer is known.
    EXPECT_TRUE(m_oView->GetStreamAccessUsers().GetCount() == 0);
    // Lists of unequal length send nothing.
    EXPECT_EQ(m_oView->SetFilePermissions(0, Array({1, 2}), Array({1, 2, 3})), 1);
    EXPECT_EQ(m_oView->SetStreamPermissions(0, Array({1}), Array({})), 1);
    EXPECT_EQ(m_oView->SetFilePermissions(40, 9, a, Array({1}), Array({})), 1);
    EXPECT_EQ(m_oView->SetFolderPermissions(41, 9, d, Array({1}), Array({})), 1);
    SendMarker();
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0247 - The users and permissions "
                                                           L"of repository 'Main'"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0615"));
    // The path was parsed from "a" without a slash; the message shows it with a leading one.
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0245 - The users and permissions "
                                                           L"of '/a'"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0246"));
    // The repository reference is local to this test while the view is a member of the fixture, so
    // the view is detached before the reference goes.
    m_oView->SetProxy(nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A change of the global permissions that the server takes makes every listed repository's
// online view ask for its streams again; a refused one changes nothing.
TEST_F(VROReposViewAdmin, GlobalPermissionsResetEveryRepositorysStreams)
{
    m_oPeer.ExpectHello("127.0.0.1");
    // The view is not made by the fixture here: GetReposViewOnline triggers this call, and the
    // server creates the view object under kViewHandle before it replies.
    m_oPeer.ExpectCall(0, 4)
        .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
        .Reply(0, PeerU16(50));
    ServeStreams();
    // Global calls go to handle 0 instead of the view: method 34 for stream permissions and 33 for
    // file permissions. Each accepted one is followed by a message to the stream object of the
    // listed repository.
    m_oPeer.ExpectCall(0, 34, BodyIs(PeerPairs({{7, 1}}))).Reply(0);
    m_oPeer.ExpectOneWay(kStreamsHandle, 0, BodyIs(""));
    m_oPeer.ExpectCall(0, 33, BodyIs(PeerPairs({{0, 3}}))).Reply(0);
    m_oPeer.ExpectOneWay(kStreamsHandle, 0, BodyIs(""));
    // No stream message follows this refusal; the marker comes next, so a reset sent by mistake
    // would be caught.
    m_oPeer.ExpectCall(0, 33).Reply(4);
    ExpectMarker();
    StartAt(2016, 1);
    VDB::TUserReposRecord row;
    row.ReposID = 1;
    row.Name = L"Main";
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
    // The global setters find the views to reset through this list, so it must be filled before
    // they are called.
    m_pProxy->m_aRepos = {repos.GetObject()};
    m_oView = repos->GetReposViewOnline();
    ASSERT_TRUE(m_oView.IsOk());
    ASSERT_NE(m_oView->GetStreamEnum(), nullptr);
    EXPECT_EQ(Conn()->SetStreamPermissions(Array({7}), Array({1})), 0);
    EXPECT_EQ(Conn()->SetFilePermissions(Array({0}), Array({3})), 0);
    EXPECT_EQ(Conn()->SetFilePermissions(Array({0}), Array({1})), 4);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    // The list is emptied before the repository is closed down, so that the proxy does not go on
    // listing a closed one.
    m_pProxy->m_aRepos.clear();
    repos->Closedown();
}

// Yes-or-no questions are yes only when the server said so: a refusal byte of the client (a
// call that timed out) is no.
TEST_F(VROReposViewAdmin, QuestionsFormatsAndGates)
{
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(kViewHandle, 44, BodyIs(PeerU16(8) + PeerU32(0))).Reply(1);
    m_oPeer.ExpectCall(kViewHandle, 45, BodyIs(PeerU16(0x20) + PeerU32(3))).Reply(0);
    // This call gets no reply. The clock is moved on by 121 seconds instead, which ends the wait,
    // and the question must then be answered with no.
    m_oPeer.ExpectCall(kViewHandle, 46, BodyIs(PeerU16(0x20) + PeerU32(3)));
    m_oPeer.AdvanceClock(121000000);
    // Both formats use method 28; the byte after the text tells them apart, 0 for the change
    // format and 1 for the version change format.
    m_oPeer.ExpectCall(kViewHandle, 28, BodyIs(CPeerWriter().Text("%s-$n").U8(0).Get())).Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 28, BodyIs(CPeerWriter().Text("v$n").U8(1).Get())).Reply(2);
    m_oPeer.ExpectCall(kViewHandle, 69, BodyIs(PeerU32(6) + PeerPath({"src"})))
        .Reply(0, PeerU32(77));
    m_oPeer.ExpectCall(kViewHandle, 77, BodyIs(CPeerWriter().Text("New").Get())).Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 79, BodyIs(PeerU32(6) + PeerPath({"obj"}))).Reply(3);
    m_oPeer.ExpectCall(kViewHandle, 87, BodyIs("")).Reply(0);
    m_oPeer.ExpectCall(kViewHandle, 81, BodyIs(""));
    // Method 81 waits however long the tests take.
    m_oPeer.AdvanceClock(200000000);
    // The clock has moved 200 seconds, more than the 121 that ended method 46 above, and this
    // reply must still be accepted and deliver 12.
    m_oPeer.Reply(0, PeerU32(12));
    m_oPeer.ExpectAsyncCall(kViewHandle, 66, BodyIs(PeerU32(1) + PeerU32(2))).Reply(0);
    StartView(2016, 1);
    EXPECT_TRUE(m_oView->IsPolicyEnabled(static_cast<VDB::TPolicyType>(8), 0));
    EXPECT_FALSE(m_oView->HaveFolderPermission(VRO::PERMISSION_WRITE, 3));
    EXPECT_FALSE(m_oView->HaveStreamPermission(VRO::PERMISSION_WRITE, 3));
    EXPECT_EQ(m_oView->SetChangeFormat(L"%s-$n"), 0);
    EXPECT_EQ(m_oView->GetChangeFormat(), L"%s-$n");
    EXPECT_EQ(m_oView->SetVersionChangeFormat(L"v$n"), 2);
    // The server refused "v$n" with 2, so the getter still gives the empty format; the accepted
    // "%s-$n" was kept.
    EXPECT_EQ(m_oView->GetVersionChangeFormat(), L"");
    // The folder starts at 1 so that the 77 checked below can only have come from the reply.
    unsigned int stream = 6, folder = 1;
    VCM::CFilePath src, obj;
    src.Parse(L"src");
    obj.Parse(L"obj");
    EXPECT_TRUE(m_oView->GetFolderIDFromPath(stream, src, folder));
    EXPECT_EQ(folder, 77u);
    EXPECT_EQ(m_oView->RenameRepository(L"New"), 0);
    EXPECT_EQ(m_oView->AddExcludePath(6, obj), 3);
    EXPECT_EQ(m_oView->RecreateProjectStats(), 0);
    unsigned int value = 0;
    EXPECT_EQ(m_oView->RunIntegTests(value), 0);
    EXPECT_EQ(value, 12u);
    EXPECT_NE(m_oView->AsyncGetWorkspaceStatus(1, 2), 0u);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Below their gates the calls send nothing and give their fixed answers.
TEST_F(VROReposViewAdmin, OldServerAnswers)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ExpectMarker();
    StartView(2005, 0);
    VCM::CFilePath obj;
    obj.Parse(L"obj");
    unsigned int stream = 1, folder = 5;
    // This gate answers 7, unlike the 1 of the other refused setters here, so callers can see a
    // different result for it.
    EXPECT_EQ(m_oView->SetVersionChangeFormat(L"v"), 7);
    EXPECT_FALSE(m_oView->GetFolderIDFromPath(stream, obj, folder));
    // A lookup that is not sent leaves the caller's folder as it was.
    EXPECT_EQ(folder, 5u);
    EXPECT_EQ(m_oView->RenameRepository(L"x"), 1);
    EXPECT_EQ(m_oView->AddExcludePath(1, obj), 1);
    EXPECT_EQ(m_oView->RecreateProjectStats(), 1);
    VDB::CChangeIntegrations out;
    VDB::TIssueInteg kept;
    // The list gets an entry beforehand, because with an empty one an untouched list could not be
    // told from a cleared one.
    kept.IssueRef = L"kept";
    out.AddInteg(kept);
    const VDB::CChangeIntegrations before = out;
    // Unlike the setters, this reports success: below the gate the call gives 0 and adds nothing.
    EXPECT_EQ(m_oView->GetChangeLinkIntegs(4, out), 0);
    EXPECT_TRUE(out == before);
    SendMarker();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Displayable integrations: the list as the server sent it, read while entries remain; a
// refused call is a failure with an empty list.
TEST_F(VROReposViewAdmin, DisplayableIntegrations)
{
    VCM::TIntegrations integs;
    integs.Add(VCM::TIntegration(1, 2, 3));
    const std::string sent = PeerU32(1) + PeerU32(1) + PeerU32(2) + PeerU32(3) + PeerU32(0);
    const std::string entry = PeerU32(4) + PeerPath({"x"}) + CPeerWriter().Text("main").Get();
    m_oPeer.ExpectHello("127.0.0.1");
    m_oPeer.ExpectCall(kViewHandle, 37, BodyIs(sent)).Reply(0, PeerU32(1) + entry);
    // The count claims 0xFFFFFFFF entries but the body holds one. Reading stops where the body
    // ends, and the call still succeeds with that single entry.
    m_oPeer.ExpectCall(kViewHandle, 37).Reply(0, PeerU32(0xFFFFFFFF) + entry);
    m_oPeer.ExpectCall(kViewHandle, 37).Reply(1);
    StartView(2016, 1);
    VCM::CArray<VCM::TDisplayIntegration> out;
    EXPECT_TRUE(m_oView->GetDisplayableIntegs(integs, out));
    ASSERT_EQ(out.GetCount(), 1);
    EXPECT_TRUE(m_oView->GetDisplayableIntegs(integs, out));
    // One entry and not two: the call replaces what the array held from the call before.
    EXPECT_EQ(out.GetCount(), 1);
    EXPECT_FALSE(m_oView->GetDisplayableIntegs(integs, out));
    EXPECT_EQ(out.GetCount(), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Change links: the one-way request, the answers as messages, the end with its result; a
// refusal and a lost connection; answers nobody asked for are dropped.
TEST_F(VROReposViewAdmin, ChangeLinks)
{
    // In order: ID 11, parent 0 (top level), stream path "main", stream ID 5, reference "main/12"
    // and the full flag. The issue below has ID 21 and names 11 as its parent, which hangs it
    // under this change.
    const std::string change = PeerU32(11) + PeerU32(0) + CPeerWriter().Text("main").Get() +
                               PeerU32(5) + CPeerWriter().Text("main/12").Get() + U8(1);
    const std::string issue = PeerU32(21) + PeerU32(11) + CPeerWriter().Text("I-3").Get() + U8(0);
    m_oPeer.ExpectHello("127.0.0.1");
    // A change and an end message arrive before any request. The marker sent after connecting
    // makes sure they have been handled before the first real request starts.
    m_oPeer.Send(kViewHandle, 9, change).Send(kViewHandle, 11, U8(0));
    ExpectMarker();
    m_oPeer.ExpectOneWay(kViewHandle, 52, BodyIs(PeerU32(12)))
        .Send(kViewHandle, 9, change)
        .Send(kViewHandle, 10, issue)
        .Send(kViewHandle, 11, U8(0));
    m_oPeer.ExpectOneWay(kViewHandle, 52).Send(kViewHandle, 11, U8(4));
    // The connection drops after one change and before the end message, so the request ends with 1
    // and the partial answer must not show in the caller's list.
    m_oPeer.ExpectOneWay(kViewHandle, 52).Send(kViewHandle, 9, change).Drop(false);
    StartView(2016, 1);
    SendMarker();
    VDB::CChangeIntegrations out;
    EXPECT_EQ(m_oView->GetChangeLinkIntegs(12, out), 0);
    __POSITION* pos = nullptr;
    VDB::TChangeInteg got;
    ASSERT_TRUE(out.GetNextChildOf(pos, 0, got));
    EXPECT_EQ(got.ID, 11u);
    EXPECT_EQ(got.StreamID, 5u);
    EXPECT_EQ(got.ChangeRef, L"main/12");
    EXPECT_EQ(got.StreamPath, L"main");
    EXPECT_TRUE(got.IsFull);
    EXPECT_FALSE(out.GetNextChildOf(pos, 0, got)) << "the unasked answer was taken";
    VDB::TIssueInteg issueGot;
    // A null position starts a new walk; the one left from the changes under parent 0 cannot be
    // carried over to the children of 11.
    pos = nullptr;
    ASSERT_TRUE(out.GetNextChildOf(pos, 11, issueGot));
    EXPECT_EQ(issueGot.IssueRef, L"I-3");
    EXPECT_FALSE(issueGot.IsFull);
    const VDB::CChangeIntegrations before = out;
    EXPECT_EQ(m_oView->GetChangeLinkIntegs(12, out), 4);
    EXPECT_EQ(m_oView->GetChangeLinkIntegs(12, out), 1);
    // Neither the refusal nor the lost connection alters the list, unlike GetDisplayableIntegs,
    // which empties its array on a refusal.
    EXPECT_TRUE(out == before);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The settings messages: formats (the second from 2013.2 on), access lists (counts beyond the
// body reserve nothing), status, notices and server text without control characters.
TEST_F(VROReposViewAdmin, SettingsAndNoticeMessages)
{
    m_oPeer.ExpectHello("127.0.0.1");
    // One message carries both formats, the version change format second.
    m_oPeer.Send(kViewHandle, 4, CPeerWriter().Text("%s/$n").Text("v/$n").Get())
        .Send(kViewHandle, 5, PeerPairs({{1, 2}, {3, 4}}) + PeerPairs({{5, 6}}))
        .Send(kViewHandle, 3, PeerU16(9))
        .Send(kViewHandle, 6, "")
        .Send(kViewHandle, 7, PeerPath({"src", "a.c"}))
        .Send(kViewHandle, 8, PeerPath({"b"}) + PeerU32(42))
        .Send(kViewHandle, 12, CPeerWriter().Text("done\x1b[2J\x07 now\n").Get())
        .Send(kViewHandle, 5, PeerU32(0xFFFFFFFF) + PeerU32(1));
    ExpectMarker();
    // The second SendMarker below meets this expectation. The empty lists are sent ahead of the
    // reply, so they have been taken by the time that call returns.
    m_oPeer.ExpectCall(kViewHandle, 28)
        .Send(kViewHandle, 5, PeerPairs({}) + PeerPairs({}))
        .Reply(0);
    StartView(2013, 2);
    SendMarker();
    EXPECT_EQ(m_oView->GetVersionChangeFormat(), L"v/$n");
    EXPECT_EQ(m_oView->GetTransferStatus(), 9);
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0661"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_ERROR, L"E0250"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0029 - The server reports on "
                                                             L"'/src/a.c'"));
    EXPECT_TRUE(ShownID(CTestConnectionProxy::SHOWN_WARNING, L"W0030 - The server reports on "
                                                             L"'/b' (42)"));
    EXPECT_TRUE(Shown(CTestConnectionProxy::SHOWN_INFO, L"done[2J now"));
    // The broken list left the lists as the message before set them.
    EXPECT_EQ(Vector(m_oView->GetAccessUsers()), (std::vector<unsigned int>{1, 3}));
    EXPECT_EQ(Vector(m_oView->GetStreamAccessPermissions()), (std::vector<unsigned int>{6}));
    SendMarker();
    // Well-formed empty lists do clear the stored ones, in contrast to the broken message.
    EXPECT_TRUE(m_oView->GetAccessUsers().GetCount() == 0);
    EXPECT_TRUE(m_oView->GetStreamAccessUsers().GetCount() == 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Change links the server holds back: the user's cancel ends the wait; the answer that still
// comes is dropped, and the next request gets its own.
TEST_F(VROReposViewAdmin, ACancelledChangeLinkWaitDropsTheLateAnswer)
{
    const std::string change = PeerU32(11) + PeerU32(0) + CPeerWriter().Text("main").Get() +
                               PeerU32(5) + CPeerWriter().Text("main/12").Get() + U8(1);
    m_oPeer.ExpectHello("127.0.0.1");
    // The peer holds this answer back until the test calls Release(1), which happens only after
    // the wait has been cancelled.
    m_oPeer.ExpectOneWay(kViewHandle, 52, BodyIs(PeerU32(12)))
        .WaitForTest(1)
        .Send(kViewHandle, 9, change)
        .Send(kViewHandle, 11, U8(0));
    // The end message carries just a result byte and nothing that names its request. The late end
    // for 12 therefore arrives first and must not be taken as the end for 13.
    m_oPeer.ExpectOneWay(kViewHandle, 52, BodyIs(PeerU32(13))).Send(kViewHandle, 11, U8(0));
    StartView(2016, 1);
    VDB::CChangeIntegrations out;
    int polls = 0;
    {
        // The wait asks this function repeatedly and is cancelled on the twentieth call. The
        // object lives in a block of its own so that the second request runs without it.
        VRM::CCancellableWait wait([&polls] { return ++polls == 20; });
        EXPECT_THROW(m_oView->GetChangeLinkIntegs(12, out), VRM::EProgressCancel);
    }
    // Exactly 20: once the function has said yes, it is not asked again.
    EXPECT_EQ(polls, 20);
    m_oPeer.Release(1);
    EXPECT_EQ(m_oView->GetChangeLinkIntegs(13, out), 0);
    __POSITION* pos = nullptr;
    VDB::TChangeInteg got;
    EXPECT_FALSE(out.GetNextChildOf(pos, 0, got)) << "the late answer was taken";
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
