// Merging changesets between streams on the server, against the scripted peer: the question by
// server version and count (with its remembered-answer key), the quick merges in ascending
// changeset ID in a background task, the first refused one handed to a slow merge with the
// rest on the GUI thread, and without a slow merge the report and nothing more sent. Once
// against the stateful test server: the destination holds the merged changeset and its
// pending merges are refreshed. The synchronisation's submit runs in the background behind
// the connection's progress, its answer reported or the destination's node refreshed.

#include "peer/PeerFrames.h"
#include "peer/PeerModel.h"
#include "peer/PeerScript.h"
#include "peer/PeerServer.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

// Most tests lay down the peer's side of a conversation first, then start the peer, log in through
// a fresh registration and drive the repository's node factory as the windows would. The script
// checks what crosses the wire, while a modal hook records and answers the questions and the
// frame's message list shows what was reported. Merges and synchronisations return before their
// work is done, so a test has to pump events until an effect appears and only then compare. Node
// makers, hooks, the server tree and the registrations are shared by the whole process, which is
// why cases that log in repeatedly clear up between rounds. Object handles such as 50, 60 or 70
// are picked by the script and must agree between the creation, its reply and the later calls.
constexpr uint16_t kView = 50;

// The wanted bytes are captured by value because the check runs later, when the call arrives, and
// callers pass temporaries. The comparison covers the whole body, so an extra or reordered field
// fails it as well.
CPeerScript::TBodyCheck BodyIs(const std::string& want)
{
    return [want](const std::string& body, std::string& why)
    {
        why = "another body";
        return body == want;
    };
}

// One stream record of the stream list: ID, parent, name, then empty lists.
std::string StreamRec(uint32_t id, uint32_t parent, const std::string& name)
{
    // A parent of 0 puts the stream at the top: StreamRec(5, 0, "Main") followed by StreamRec(6,
    // 5, "Dev") makes stream 6 show up as 'Main/Dev' in the synchronise tests.
    std::string body = CPeerWriter().U32(id).U32(parent).Text(name).Text("").U32(0).U8(0).Get();
    for (int i = 0; i < 4; ++i)
        body += CPeerWriter().U32(0).Get();
    return body;
}

// Whether a body holds the text, in either of the wire's text forms.
bool Holds(const std::string& body, const std::string& text)
{
    std::string wide;
    // Follows each character with a zero byte, so "AB" becomes 41 00 42 00. This equals the
    // two-byte form only for ASCII text. The zero is appended as a character, since appending the
    // literal "\0" would add nothing.
    for (char c : text)
        wide += std::string(1, c) + '\0';
    return body.find(text) != std::string::npos || body.find(wide) != std::string::npos;
}

// Every text a box shows, joined.
std::string BoxText(wxWindow* window)
{
    // A message dialog may be a native box without wx children to walk, so it is asked for its
    // message directly.
    if (auto* plain = dynamic_cast<wxMessageDialog*>(window))
        return plain->GetMessage().utf8_string();
    std::string out;
    // Walks the children depth first, so labels inside nested panels are found too. Nothing is put
    // between two labels; their texts run together in child order.
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
        {
            std::string label = text->GetLabel().utf8_string();
            // A line break counts as one space, so the expected texts need not know where a label
            // was broken.
            std::replace(label.begin(), label.end(), '\n', ' ');
            out += label;
        }
        out += BoxText(child);
    }
    return out;
}

// Builds a changeset of stream 5 whose texts follow from its ID: 3 gives "cs-3" and "change 3".
// ExpectQuickMerge composes the same strings and the same stream number for the wire, so the two
// must be changed together.
VRO::TChange Change(unsigned int id)
{
    VRO::TChange change;
    change.m_nChangeID = id;
    change.m_strChangeID.Format(L"cs-%u", id);
    change.m_nStreamID = 5;
    change.m_strDescription.Format(L"change %u", id);
    return change;
}

// A node of the test's stream factories, counting the refreshes it was given.
class CCountingStreamNode : public VWX::CNode
{
public:
    // The type can be given because the same class also takes the place of a pending-merges node,
    // each with a counter of its own.
    CCountingStreamNode(VWX::CNodeFactory* factory, int* refreshes,
                        VWX::TNodeType type = VWX::NODE_STREAM)
        : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, L"stream", 0),
          m_pRefreshes(refreshes)
    {
    }
    // Only counts; nothing is loaded, so a refresh adds no call that a script would have to
    // expect.
    void DoRefresh(VCM::CArray<VWX::CNodePtr>&) override { ++*m_pRefreshes; }

private:
    // Not owned. It points at a local of the test, which must live as long as the node can be
    // refreshed.
    int* m_pRefreshes;
};

// A stream factory keeping its stream and pending-merges nodes on its table, as the stream
// family's does.
class CTestStreamFactory : public VWX::CStreamNodeFactory
{
public:
    using CStreamNodeFactory::CStreamNodeFactory;
    VWX::CStreamNodePtr GetStreamNode() override
    {
        // The key is left empty because the factory serves a single stream; the node type alone
        // tells its nodes apart.
        VWX::TMadeNode made =
            Nodes().Get<VWX::CStreamNodeFactory>(VWX::NODE_STREAM, VWX::TNodeKey());
        return VWX::CStreamNodePtr(static_cast<VWX::CStreamNode*>(made.object));
    }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override
    {
        VWX::TMadeNode made =
            Nodes().Get<VWX::CStreamNodeFactory>(VWX::NODE_STREAM_PENDING_MERGES, VWX::TNodeKey());
        return VWX::CStreamPendingMergesNodePtr(
            static_cast<VWX::CStreamPendingMergesNode*>(made.object));
    }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        // No slow merge node is made by this factory; a caller gets an empty pointer.
        return {};
    }
    void ResetCustomActions() override {}
};

// The quick merge of one changeset into stream 6: the object, the start and (when merged) the
// finish and the finalise, then the release.
void ExpectQuickMerge(CPeerScript& peer, uint16_t handle, unsigned int id, bool merged)
{
    // The name and the description are derived from the ID exactly as Change() does it, because
    // the start's body is compared byte for byte. The body carries source stream 5 and destination
    // 6, so this helper fits only merges from 5 into 6. Each merge in a script needs a handle of
    // its own.
    const std::string name = "cs-" + std::to_string(id);
    peer.ExpectCall(kView, 64)
        .CreateObject(handle, 41)
        .Reply(0, CPeerWriter().U16(handle).Get())
        .ExpectCall(handle, 0,
                    BodyIs(CPeerWriter()
                               .U32(5)
                               .Text(name)
                               .U32(6)
                               .Text("change " + std::to_string(id))
                               .U16(0)
                               .Get()));
    if (!merged)
    {
        // Code 4 refuses the start. No finish or finalise follows, but the client must still
        // release the object.
        peer.Reply(4).ExpectOneWay(handle, 2);
        return;
    }
    // The server's finish message is sent unasked after the start was accepted, and the finalise
    // is expected only after it. The release comes last in both outcomes.
    peer.Reply(0, CPeerWriter().Text(name).Get())
        .Send(handle, 1, "")
        .ExpectCall(handle, 1)
        .Reply(0)
        .ExpectOneWay(handle, 2);
}

// Gives each test a database, recorded and answered dialogs, and a way to log in to a peer. What a
// test leaves in the server tree and the registrations is removed in TearDown, so tests do not
// depend on their order.
class ServerMergeTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Static, so the database is still there while TearDown deletes the registrations. At the
        // next SetUp the new one is constructed before the assignment destroys the old one.
        static std::unique_ptr<VRM::CConnectDB> s_pDB;
        s_pDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
        // The question is recorded before it is answered, and m_nAnswer is read when the dialog
        // comes up, so a test may change the answer between two calls.
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            m_aAsked.push_back(dialog->GetTitle().utf8_string() + "|" + BoxText(dialog));
            return m_nAnswer;
        };
    }
    void TearDown() override
    {
        // Windows go first, so that nothing on screen refers to nodes that are already gone; then
        // the server tree, then the registrations, and the base class last.
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Starts again from the first entry after each deletion and ends when none is left, so no
        // position has to survive the removal of its row.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Logged in to the peer at the version; the repository's node factory.
    VWX::CReposNodeFactory* Repos(CPeerScript& peer)
    {
        // The transcript is passed as a function because it is wanted as it stands when a wait
        // fails, not as it was before the connection began.
        return Repos(peer.GetPort(), [&peer] { return peer.Transcript(); });
    }
    // Registers the port, connects and waits for the login and the repository list, then returns
    // the factory of the first repository's node. The pointer is borrowed: it is dead once the
    // server node factory has been emptied. Failures here are only noted and do not end the test,
    // so callers assert that the result is not null.
    VWX::CReposNodeFactory* Repos(unsigned short port, const std::function<std::string()>& why)
    {
        VRM::CServerInfo entry = PeerRegistration(port, false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        node->AsyncConnect();
        EXPECT_TRUE(PumpUntil([&] { return node->GetConnection()->IsConnected(); }, 3000)) << why();
        // The repository list comes after the login.
        VRO::CReposViewProxy* view = nullptr;
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                // The position is set back on each try, so the search begins at the first
                // repository again until the list has arrived.
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(view, pos);
            },
            3000));
        VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(view);
        return repos.IsOk() ? repos->GetFactory() : nullptr;
    }
    // Must be queued before any other expectation, since the handshake opens the conversation. The
    // version given here decides which questions and which kind of merge the client offers. The
    // aftermath has to bring the repository list, because Repos() waits for it before a test can
    // go on.
    static void LogIn(CPeerScript& peer, unsigned int major, unsigned int minor)
    {
        TPeerDetails details;
        details.m_nMajor = major;
        details.m_nMinor = minor;
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(details);
        peer.ExpectChallengeLogin("desk", "alice", "secret");
        peer.SendAftermath();
    }
    std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        // Keeps the lines that start with "warning: " and cuts off those nine characters, so tests
        // compare the bare message. Lines of other kinds, such as "error: ", are left out.
        for (const std::string& line : m_pFrame->Messages())
            if (line.rfind("warning: ", 0) == 0)
                out.push_back(line.substr(9));
        return out;
    }

    CModalHook m_oHook;
    // Cancel unless a test says otherwise, so a test that sets no answer declines whatever it is
    // asked.
    int m_nAnswer = wxID_CANCEL;
    std::vector<std::string> m_aAsked; // "caption|text" of each question
};

// The cases sit on the version limits. One changeset on 2008/4 gets the short question, while
// 2008/3 asks nothing for one or for three. Three changesets get a plain confirmation on 2009/1
// and the long text with its Yes and No from 2009/2. No answer is set, so each question is
// cancelled.
TEST_F(ServerMergeTest, TheQuestionDependsOnTheServerVersionAndTheCount)
{
    const std::string single =
        "Auto-Merge Changeset|Do you want Tarnix to automatically merge this changeset? 'No' "
        "will launch the Resolve Tool so you can preview and edit what changes get merged.";
    const std::string several =
        "Auto-Merge Changeset|Do you want Tarnix to automatically merge these changesets? 'No' "
        "will launch the Resolve Tool so you can preview and edit what changes get merged. 'No' "
        "will combine all the selected changesets and merge it as 1 changeset. 'Yes' will merge "
        "each changeset individually.";
    const std::string multi = "Auto merge changesets on server|Are you sure you want to "
                              "automatically merge these changes on the server?";
    struct TCase
    {
        unsigned int major;
        unsigned int minor;
        int count;
        std::vector<std::string> asked;
    };
    const TCase cases[] = {
        {2008, 4, 1, {single}}, {2009, 1, 3, {multi}}, {2009, 2, 3, {several}},
        {2008, 3, 3, {}},       {2008, 3, 1, {}},
    };
    for (const TCase& test : cases)
    {
        // The server tells its version at login, so each case needs a peer and a connection of its
        // own.
        CPeerScript peer;
        LogIn(peer, test.major, test.minor);
        // The silence is part of the check: a merge sent in spite of the cancelled question would
        // break the script.
        peer.StaySilent(200);
        peer.Start();
        VWX::CReposNodeFactory* factory = Repos(peer);
        ASSERT_NE(factory, nullptr);
        VCM::CArray<VRO::TChange> changes;
        for (int i = 0; i < test.count; ++i)
            changes.Add(Change(static_cast<unsigned int>(3 + i)));
        m_aAsked.clear();
        // Cancelled (or not asked): nothing goes to the server, and that is no failure.
        EXPECT_TRUE(factory->MergeChangesets(5, 6, changes, false, true, false));
        EXPECT_EQ(m_aAsked, test.asked) << test.major << "." << test.minor;
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        // Neither the node tree nor the registration may reach the next case, which has to log in
        // afresh to another version.
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

// The IDs go in as 7, 3, 5 and are merged as 3, 5, 7. cs-3 succeeds on handle 70 and cs-5 is
// refused on handle 71. cs-7 is then not tried as a quick merge but handed on as the remainder.
TEST_F(ServerMergeTest, TheFirstRefusedChangesetGoesToTheSlowMergeWithTheRest)
{
    CPeerScript peer;
    LogIn(peer, 2016, 1);
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    ExpectQuickMerge(peer, 70, 3, true);
    ExpectQuickMerge(peer, 71, 5, false);
    // Catches a quick merge of cs-7, which must not be sent after the refusal.
    peer.StaySilent(300);
    peer.Start();
    VWX::CReposNodeFactory* factory = Repos(peer);
    ASSERT_NE(factory, nullptr);
    std::vector<std::string> handed;
    bool onGuiThread = false;
    // Called where a slow merge would begin. It flattens its arguments into strings, first the
    // changesets to merge slowly, then the remaining ones, then the streams and flags, so that one
    // comparison covers contents and order.
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fSlowMergeStarter =
        [&](VWX::CReposNodeFactory& on, unsigned int src, unsigned int dst,
            const VCM::CArray<VCM::CString>& names, const VCM::CArray<VRO::TChange>& remaining,
            bool remerge, bool quick)
    {
        // The quick merges run in the background, but a slow merge opens windows, so the hand-over
        // has to arrive on the GUI thread and with the same factory.
        onGuiThread = wxIsMainThread() && &on == factory;
        for (int i = 0; i < names.GetSize(); ++i)
            handed.push_back("slow " + names[i].utf8_string());
        for (int i = 0; i < remaining.GetSize(); ++i)
            handed.push_back("then " + remaining[i].m_strChangeID.utf8_string());
        handed.push_back(std::to_string(src) + ">" + std::to_string(dst) +
                         (remerge ? " remerge" : "") + (quick ? " quick" : ""));
        return true;
    };
    m_nAnswer = wxID_YES;
    VCM::CArray<VRO::TChange> changes;
    for (unsigned int id : {7u, 3u, 5u})
        changes.Add(Change(id));
    // True only says that the merge was taken on. The refusal is not known yet; it shows up in the
    // hook while events are pumped.
    EXPECT_TRUE(factory->MergeChangesets(5, 6, changes, false, true, false));
    ASSERT_TRUE(PumpUntil([&] { return !handed.empty(); }, 3000)) << peer.Transcript();
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(handed, (std::vector<std::string>{"slow cs-5", "then cs-7", "5>6 quick"}));
    // A refusal that the slow merge takes over must not be reported as a failure as well.
    EXPECT_TRUE(Warnings().empty());
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// The same order and the same refusal as in the test before, but on 2009/1. There the starter must
// stay untouched although it is installed, and the user gets a warning instead.
TEST_F(ServerMergeTest, WithoutASlowMergeARefusalIsReportedAndTheRestIsNotSent)
{
    CPeerScript peer;
    LogIn(peer, 2009, 1);
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    ExpectQuickMerge(peer, 70, 3, true);
    ExpectQuickMerge(peer, 71, 5, false);
    // cs-7 must never come.
    peer.StaySilent(300);
    peer.Start();
    VWX::CReposNodeFactory* factory = Repos(peer);
    ASSERT_NE(factory, nullptr);
    int started = 0;
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fSlowMergeStarter =
        [&](VWX::CReposNodeFactory&, unsigned int, unsigned int, const VCM::CArray<VCM::CString>&,
            const VCM::CArray<VRO::TChange>&, bool, bool)
    {
        ++started;
        return true;
    };
    // The 2009/1 question is a plain confirmation, so it is accepted with OK and not with Yes.
    m_nAnswer = wxID_OK;
    VCM::CArray<VRO::TChange> changes;
    for (unsigned int id : {7u, 3u, 5u})
        changes.Add(Change(id));
    EXPECT_TRUE(factory->MergeChangesets(5, 6, changes, false, true, false));
    ASSERT_TRUE(PumpUntil([&] { return !Warnings().empty(); }, 3000)) << peer.Transcript();
    // Gives a late second warning or a wrongly started slow merge the chance to show before the
    // counts are compared.
    Pump(10);
    EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to merge change 'cs-5'."});
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// A No combines the changesets: all three names arrive in ascending order in a single slow merge,
// nothing remains for later, and the quick flag is off. That gives "cs-3", "cs-5", "cs-7" and then
// "0".
TEST_F(ServerMergeTest, ARememberedNoSendsEveryChangesetToOneSlowMergeWithoutAsking)
{
    {
        // Stands in a block of its own so that the config object is gone before the merge looks up
        // the answer. The key is the one for a single changeset, yet it also settles the question
        // for the three merged here.
        VWX::CDlgConfig remembered(L"MsgAutoMergeSingle", 0, 0);
        remembered.Write(L"show", false);
        remembered.Write(L"retcode", static_cast<long>(wxID_NO));
    }
    CPeerScript peer;
    LogIn(peer, 2016, 1);
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    // The view is opened, but no merge object may be requested on it.
    peer.StaySilent(300);
    peer.Start();
    VWX::CReposNodeFactory* factory = Repos(peer);
    ASSERT_NE(factory, nullptr);
    std::vector<std::string> handed;
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fSlowMergeStarter =
        [&](VWX::CReposNodeFactory&, unsigned int, unsigned int,
            const VCM::CArray<VCM::CString>& names, const VCM::CArray<VRO::TChange>& remaining,
            bool, bool quick)
    {
        for (int i = 0; i < names.GetSize(); ++i)
            handed.push_back(names[i].utf8_string());
        handed.push_back(std::to_string(remaining.GetSize()) + (quick ? " quick" : ""));
        return true;
    };
    VCM::CArray<VRO::TChange> changes;
    for (unsigned int id : {7u, 3u, 5u})
        changes.Add(Change(id));
    EXPECT_TRUE(factory->MergeChangesets(5, 6, changes, false, true, false));
    ASSERT_TRUE(PumpUntil([&] { return !handed.empty(); }, 3000)) << peer.Transcript();
    EXPECT_TRUE(m_aAsked.empty());
    EXPECT_EQ(handed, (std::vector<std::string>{"cs-3", "cs-5", "cs-7", "0"}));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Runs against a model that keeps real streams and files, so the outcome is checked in the
// server's data and not only in the calls made.
TEST_F(ServerMergeTest, AQuickMergeOnTheTestServerLeavesTheChangesetInTheDestination)
{
    CPeerModel model;
    model.AddUser("alice", "secret");
    const uint32_t repos = model.AddRepos("Main");
    const uint32_t main = model.AddStream(repos, "main");
    // dev is a child of main, and the file is submitted to dev alone; main can get it only through
    // the merge.
    const uint32_t dev = model.AddStream(repos, "dev", main);
    TModelSubmitItem added;
    added.m_strPath = "/notes.txt";
    added.m_strType = "text/plain";
    added.m_strContent = "from dev\n";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(model.Submit(dev, "alice", "notes on dev", {added}, result, why)) << why;
    CPeerServer server(model);
    server.Start();
    VWX::CReposNodeFactory* factory = Repos(server.GetPort(), [] { return std::string(); });
    ASSERT_NE(factory, nullptr);
    // The destination's pending merges and its files are shown: the merge brings both up to
    // date, the files with the revisions it made.
    int refreshes = 0;
    int streamRefreshes = 0;
    // The makers must be in place before the first stream node is requested, because they decide
    // which factory and which nodes are made from then on.
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CTestStreamFactory(&owner, s); };
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
        VWX::NODE_STREAM_PENDING_MERGES,
        [&](VWX::CStreamNodeFactory& on)
        {
            return VWX::MadeNode(
                new CCountingStreamNode(&on, &refreshes, VWX::NODE_STREAM_PENDING_MERGES));
        });
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
        VWX::NODE_STREAM, [&](VWX::CStreamNodeFactory& on)
        { return VWX::MadeNode(new CCountingStreamNode(&on, &streamRefreshes)); });
    VRO::TStream destination;
    destination.m_nID = main;
    destination.m_strName = L"main";
    factory->GetStreamNode(destination);
    ASSERT_NE(factory->FindStreamFactory(main), nullptr);
    // Both nodes are created before the merge, so there is something to refresh when it ends.
    factory->FindStreamFactory(main)->GetStreamPendingMergesNode();
    VRO::TChange change;
    change.m_nChangeID = result.m_nChange;
    // The test server names a changeset by its plain number, without the "cs-" that Change() puts
    // in front.
    change.m_strChangeID.Format(L"%u", result.m_nChange);
    change.m_nStreamID = dev;
    change.m_strDescription = L"notes on dev";
    VCM::CArray<VRO::TChange> changes;
    changes.Add(change);
    m_nAnswer = wxID_YES;
    EXPECT_TRUE(factory->MergeChangesets(dev, main, changes, false, true, false));
    // Waits for both counters, since nothing here fixes which of the two nodes is refreshed first.
    EXPECT_TRUE(WaitUntil([&] { return refreshes > 0 && streamRefreshes > 0; }))
        << refreshes << " pending-merges and " << streamRefreshes << " stream refreshes";
    EXPECT_TRUE(model.IsMergedInto(main, result.m_nChange));
    const auto notes = model.FindFileAt(main, "/notes.txt");
    ASSERT_TRUE(notes.has_value());
    // The merge must have carried the content over and not just recorded the changeset as merged.
    EXPECT_EQ(notes->m_aRevisions.back().m_oContent, std::string("from dev\n"));
    EXPECT_EQ(m_aAsked.size(), 1u);
    // The server's report of the file it added, and no failure.
    EXPECT_EQ(Warnings(), std::vector<std::string>{"W0206 - Quick merge: the server reports a "
                                                   "note with '/notes.txt' (report 3)."});
    // Fails if the client made a call that the test server does not know, even when the merge
    // itself succeeded.
    EXPECT_TRUE(server.GetUnhandled().empty());
}

// Goes through the obstacles in turn: a server older than 2009/2, an unknown stream, no slow merge
// to hand over to, and last the rollback that works. The first is refused without a word to the
// server.
TEST_F(ServerMergeTest, RollbackNeedsANewServerAndTheStreamAndHandsTheChangesetToItsOwnStream)
{
    VRO::TChange change = Change(9);
    {
        CPeerScript peer;
        LogIn(peer, 2009, 1);
        peer.StaySilent(200);
        peer.Start();
        VWX::CReposNodeFactory* factory = Repos(peer);
        ASSERT_NE(factory, nullptr);
        EXPECT_FALSE(factory->RollbackChangeset(5, change));
        EXPECT_EQ(m_aAsked,
                  std::vector<std::string>{
                      "Tarnix|You can only rollback a changeset on the server with the 2009/2 "
                      "Tarnix Server or later. Either upgrade the server or rollback "
                      "the changeset within a workspace."});
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        VWX::EmptyServerNodeFactory();
    }
    CPeerScript peer;
    LogIn(peer, 2016, 1);
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    // The stream list is expected once although three rollbacks follow, so it must be kept after
    // the first. It holds stream 5 only, which is why stream 8 cannot be found.
    peer.ExpectCall(kView, 0)
        .CreateObject(60, 10)
        .Reply(0, CPeerWriter().U16(60).Get())
        .Send(60, 1, StreamRec(5, 0, "Main"))
        .Send(60, 2, "")
        .StaySilent(200);
    peer.Start();
    VWX::CReposNodeFactory* factory = Repos(peer);
    ASSERT_NE(factory, nullptr);
    m_aAsked.clear();
    m_nAnswer = wxID_OK;
    // No stream 8; then stream 5 without, and with a slow merge.
    EXPECT_FALSE(factory->RollbackChangeset(8, change));
    EXPECT_FALSE(factory->RollbackChangeset(5, change));
    std::string handed;
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fSlowMergeStarter =
        [&](VWX::CReposNodeFactory&, unsigned int src, unsigned int dst,
            const VCM::CArray<VCM::CString>& names, const VCM::CArray<VRO::TChange>& remaining,
            bool, bool)
    {
        handed = std::to_string(src) + ">" + std::to_string(dst) + " " + names[0].utf8_string() +
                 " " + std::to_string(remaining.GetSize());
        return true;
    };
    EXPECT_TRUE(factory->RollbackChangeset(5, change));
    // Source and destination are both stream 5, because a rollback is merged back into the stream
    // the changeset belongs to. It carries cs-9 alone and leaves nothing for later.
    EXPECT_EQ(handed, "5>5 cs-9 0");
    EXPECT_EQ(
        m_aAsked,
        (std::vector<std::string>{
            "Tarnix|Failed to rollback changeset. Couldn't find the correct stream.",
            "Tarnix|Failed to rollback changeset. Failed to initialize the stream factory."}));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

// Each case takes one way through the synchronisation: submitted and accepted, refused with code
// 4, 5 or 9, declined at the question, or cancelled while selecting. Codes 4 and 5 have a text of
// their own; 9 gets the general one.
TEST_F(ServerMergeTest, SynchroniseSubmitsTheFolderWithItsDescriptionAndReportsTheResult)
{
    struct TCase
    {
        int answer;        // to the question
        bool picked;       // the selection was not cancelled
        int result;        // of call 12; -1: not sent
        std::string error; // shown
    };
    const TCase cases[] = {
        {wxID_YES, true, 0, ""},
        {wxID_YES, true, 4,
         "error: Failed to copy streams. You do not have permission to submit to the version."},
        {wxID_YES, true, 5, "error: Failed to copy streams. The 2 streams are identical."},
        {wxID_YES, true, 9,
         "error: Failed to copy streams. Please check the event log for more details."},
        {wxID_NO, true, -1, ""},
        {wxID_YES, false, -1, ""},
    };
    // The destination's node, kept by its stream factory, counts its refreshes.
    int refreshes = 0;
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CTestStreamFactory(&owner, s); };
    VWX::Services().Get<VWX::CStreamNodeMakers>().SetNodeMaker<>(
        VWX::NODE_STREAM, [&](VWX::CStreamNodeFactory& factory)
        { return VWX::MadeNode(new CCountingStreamNode(&factory, &refreshes)); });
    for (const TCase& test : cases)
    {
        SCOPED_TRACE(test.result);
        CPeerScript peer;
        LogIn(peer, 2016, 1);
        // A cancelled selection must end the matter before the view is even opened, so in that
        // case the script expects nothing after the login.
        if (test.picked)
        {
            peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
            // The submit object is fetched before the question is put, so it is expected for the
            // answer No as well.
            peer.ExpectCall(kView, 21).CreateObject(61, 11).Reply(0, CPeerWriter().U16(61).Get());
            peer.ExpectCall(kView, 0)
                .CreateObject(60, 10)
                .Reply(0, CPeerWriter().U16(60).Get())
                .Send(60, 1, StreamRec(5, 0, "Main"))
                .Send(60, 1, StreamRec(6, 5, "Dev"))
                .Send(60, 2, "");
        }
        // Call 12 is the submit itself. Its description joins the source stream's path, the picked
        // folder and the changeset's text: 'Main/Dev', "src" and "ABC-1" become "Synchronised with
        // 'Main/Dev/src' (ABC-1)". Only that text is looked for, not the rest of the body.
        if (test.result >= 0)
            peer.ExpectCall(61, 12,
                            [](const std::string& body, std::string& why)
                            {
                                why = "the description";
                                return Holds(body, "Synchronised with 'Main/Dev/src' (ABC-1)");
                            })
                .Reply(static_cast<uint8_t>(test.result), CPeerWriter().U32(77).Get());
        peer.StaySilent(200);
        peer.Start();
        VWX::CReposNodeFactory* factory = Repos(peer);
        ASSERT_NE(factory, nullptr);
        VRO::TStream main;
        main.m_nID = 5;
        main.m_strName = L"Main";
        // Without this node the destination would have nothing to refresh, and the accepted case
        // could not be told from silence.
        ASSERT_TRUE(factory->GetStreamNode(main).IsOk());
        // Counted from here, so refreshes from an earlier case or from making the node do not
        // matter.
        refreshes = 0;
        // Fills in the choice in all cases and marks it valid even when cancelled, so the return
        // value alone has to stop the synchronisation.
        VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector =
            [&](wxWindow*, VWX::CReposNodeFactory&, VWX::CReposNodeFactory::TStreamChoice& choice)
        {
            choice.streamID = 6;
            choice.changeID = 12;
            choice.changeText = L"ABC-1";
            choice.latest = false;
            choice.folder = std::make_shared<VCM::CFilePath>();
            choice.folder->Add(VCM::CString(L"src"));
            choice.valid = true;
            return test.picked;
        };
        m_aAsked.clear();
        m_nAnswer = test.answer;
        VCM::CFilePath top;
        // The frame keeps the lines of earlier cases; only those added after this point belong to
        // the current one.
        const size_t before = m_pFrame->Messages().size();
        const auto error = [&]
        {
            std::string shown;
            const std::vector<std::string> lines = m_pFrame->Messages();
            for (size_t i = before; i < lines.size(); ++i)
                if (lines[i].rfind("error: ", 0) == 0)
                    shown = lines[i];
            return shown;
        };
        factory->SynchroniseStream(VWX::CPerspectivePtr(), 5, top);
        // The submit object and the stream list come in the background, then the question;
        // the submit runs in the background too, its answer ending in a report or a refresh.
        if (test.result >= 0)
        {
            // Either outcome ends the wait, so a wrong one fails at once in the comparisons below
            // and not by running out of time.
            EXPECT_TRUE(WaitUntil([&] { return refreshes > 0 || !error().empty(); }))
                << peer.Transcript();
        }
        else if (test.picked)
        {
            EXPECT_TRUE(WaitUntil([&] { return !m_aAsked.empty(); })) << peer.Transcript();
        }
        // Leaves time for a second report, refresh or question that should not come.
        Pump(10);
        EXPECT_EQ(error(), test.error) << test.result;
        EXPECT_EQ(refreshes, test.result == 0 ? 1 : 0);
        EXPECT_EQ(m_aAsked.size(), test.picked ? 1u : 0u);
        if (test.picked && !m_aAsked.empty())
        {
            // The question names the stream only, without the picked folder "src".
            EXPECT_EQ(m_aAsked[0],
                      "Synchronise Stream|Are you sure you want to synchronise this stream with "
                      "'Main/Dev'?  This will change all the files in this stream so they are "
                      "identical. Merge tracking into this stream will no longer be predictable.");
        }
        EXPECT_TRUE(peer.Finish()) << test.result << peer.Transcript();
        // The selector refers to this round's locals, so it is taken away before they go out of
        // scope.
        VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector = nullptr;
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

// The peer holds its answer to the submit until the test releases it, which gives a stable stretch
// of time for examining the progress window.
TEST_F(ServerMergeTest, ASlowSynchroniseKeepsTheWindowsRunningBehindItsProgress)
{
    CPeerScript peer;
    LogIn(peer, 2016, 1);
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    peer.ExpectCall(kView, 21).CreateObject(61, 11).Reply(0, CPeerWriter().U16(61).Get());
    peer.ExpectCall(kView, 0)
        .CreateObject(60, 10)
        .Reply(0, CPeerWriter().U16(60).Get())
        .Send(60, 1, StreamRec(5, 0, "Main"))
        .Send(60, 1, StreamRec(6, 5, "Dev"))
        .Send(60, 2, "");
    // The server takes its time over the submit.
    peer.ExpectCall(61, 12).WaitForTest(1).Reply(5, CPeerWriter().U32(0).Get());
    peer.StaySilent(200);
    peer.Start();
    VWX::CReposNodeFactory* factory = Repos(peer);
    ASSERT_NE(factory, nullptr);
    // Only a stream is chosen here, with no folder or changeset text, since the description is not
    // checked.
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector =
        [](wxWindow*, VWX::CReposNodeFactory&, VWX::CReposNodeFactory::TStreamChoice& choice)
    {
        choice.streamID = 6;
        choice.valid = true;
        return true;
    };
    m_nAnswer = wxID_YES;
    factory->SynchroniseStream(VWX::CPerspectivePtr(), 5, VCM::CFilePath());
    // Back at once: the progress window comes up while the windows keep handling events.
    VWX::CMultiProgressDlg* progress = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            progress = wxGetApp().GetProgressWindowRaw();
            return progress && progress->IsShown();
        }))
        << peer.Transcript();
    // Timer events are delivered by the GUI thread's event loop. Three ticks while the submit is
    // still unanswered show that the thread is not blocked waiting for the server.
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    timer.Start(10);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    timer.Stop();
    EXPECT_EQ(progress->GetStepMessage()->GetLabel(), L"Synchronising Stream");
    ASSERT_TRUE(progress->GetCancelButton()->IsEnabled());
    SettleScreen(300);
    Screenshot(progress, "sync-stream-progress");
    // Cancel closes the window; the server's answer is still reported when it comes.
    EXPECT_TRUE(ClickAndWait(progress->GetCancelButton(), [&] { return !progress->IsShown(); }));
    // Lets the script pass its WaitForTest(1). It must come after the checks on the progress
    // window, which could otherwise close by itself before Cancel is clicked.
    peer.Release(1);
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<std::string> shown = m_pFrame->Messages();
            return std::find(shown.begin(), shown.end(),
                             "error: Failed to copy streams. The 2 streams are identical.") !=
                   shown.end();
        }))
        << peer.Transcript();
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector = nullptr;
}

// The repository's factory goes (its server's tree is emptied, as when the registration is
// deleted) while the server holds its answer to a merge or a synchronisation: when the answer
// comes, nothing is started, reported or refreshed, and nothing touches the factory.
TEST_F(ServerMergeTest, AnAnswerThatComesAfterTheFactoryWentIsDropped)
{
    for (bool merge : {true, false})
    {
        SCOPED_TRACE(merge ? "merge" : "synchronise");
        // Set on the script's side and read by the pumping test, hence atomic. It is declared
        // before the peer so that it outlives the script step that refers to it.
        std::atomic<bool> held{false};
        CPeerScript peer;
        LogIn(peer, 2016, 1);
        peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
        // Both held answers would have a visible effect if the factory still lived: code 4 would
        // start a slow merge on this version, and code 5 would report identical streams.
        if (merge)
            peer.ExpectCall(kView, 64)
                .CreateObject(70, 41)
                .Reply(0, CPeerWriter().U16(70).Get())
                .ExpectCall(70, 0)
                .Do([&held] { held = true; }, "the merge is held")
                .WaitForTest(1)
                .Reply(4);
        else
            peer.ExpectCall(kView, 21)
                .CreateObject(61, 11)
                .Reply(0, CPeerWriter().U16(61).Get())
                .ExpectCall(kView, 0)
                .CreateObject(60, 10)
                .Reply(0, CPeerWriter().U16(60).Get())
                .Send(60, 1, StreamRec(5, 0, "Main"))
                .Send(60, 1, StreamRec(6, 5, "Dev"))
                .Send(60, 2, "")
                .ExpectCall(61, 12)
                .Do([&held] { held = true; }, "the submit is held")
                .WaitForTest(1)
                .Reply(5, CPeerWriter().U32(0).Get());
        peer.Start();
        VWX::CReposNodeFactory* factory = Repos(peer);
        ASSERT_NE(factory, nullptr);
        int started = 0;
        VWX::Services().Get<VWX::CReposNodeHooks>().m_fSlowMergeStarter =
            [&](VWX::CReposNodeFactory&, unsigned int, unsigned int,
                const VCM::CArray<VCM::CString>&, const VCM::CArray<VRO::TChange>&, bool, bool)
        {
            ++started;
            return true;
        };
        VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector =
            [](wxWindow*, VWX::CReposNodeFactory&, VWX::CReposNodeFactory::TStreamChoice& choice)
        {
            choice.streamID = 6;
            choice.valid = true;
            return true;
        };
        m_nAnswer = wxID_YES;
        const size_t shownBefore = m_pFrame->Messages().size();
        if (merge)
        {
            VCM::CArray<VRO::TChange> changes;
            changes.Add(Change(3));
            EXPECT_TRUE(factory->MergeChangesets(5, 6, changes, false, true, false));
        }
        else
            factory->SynchroniseStream(VWX::CPerspectivePtr(), 5, VCM::CFilePath());
        // The request must have reached the server before the factory goes; otherwise the test
        // could pass without an answer ever being outstanding.
        ASSERT_TRUE(PumpUntil([&] { return held.load(); }, 3000)) << peer.Transcript();
        // From here on the factory pointer is dead and must not be used again. The answer is
        // released only afterwards.
        VWX::EmptyServerNodeFactory();
        peer.Release(1);
        // The background work has to end too, for only then has a late answer had its chance to do
        // harm.
        EXPECT_TRUE(PumpUntil([] { return wxGetApp().GetWaitCount() == 0; }, 3000));
        Pump(10);
        EXPECT_EQ(started, 0);
        // The closed connection may say it was lost; nothing else is said.
        const std::vector<std::string> shown = m_pFrame->Messages();
        for (size_t i = shownBefore; i < shown.size(); ++i)
            EXPECT_NE(shown[i].find("Connection to server lost"), std::string::npos) << shown[i];
        // The result is not checked: the client has closed the connection, so the script may be
        // unable to deliver its last reply.
        peer.Finish();
        VWX::Services().Get<VWX::CReposNodeHooks>().m_fStreamSelector = nullptr;
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

// Needs no server: the pages are kept in the factory object itself. A later value replaces an
// earlier one, so type 7 ends at 3, and a type that was never set, like 6, reads as 0.
TEST_F(ServerMergeTest, TheIssueFormStartPageIsKeptPerIssueType)
{
    VWX::CReposNodeFactory factory;
    EXPECT_EQ(factory.GetIssueXRCInitPage(5), 0);
    factory.SetIssueXRCInitPage(5, 2);
    factory.SetIssueXRCInitPage(7, 1);
    factory.SetIssueXRCInitPage(7, 3);
    EXPECT_EQ(factory.GetIssueXRCInitPage(5), 2);
    EXPECT_EQ(factory.GetIssueXRCInitPage(7), 3);
    EXPECT_EQ(factory.GetIssueXRCInitPage(6), 0);
}

} // namespace
} // namespace TARNIX::TEST
