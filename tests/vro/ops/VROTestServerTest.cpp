// The real client against the stateful test server: the login and its verdicts, the
// repository list and the stream tree, and submits through CSubmitState on a real workspace
// whose content the server's model then holds, checked against sha1sum of the files on disk.
// The same server as a program (port 0, the port printed) serves a login too.

#include "VROTestServerFixture.h"

#include "common/TestTempDir.h"
#include "peer/PeerSample.h"
#include "vro/VROConnectionProxyFixture.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWIntegrityCheck.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace TARNIX::TEST
{

namespace
{

// The login through the real connection proxy, each verdict the server can give.
class CTestServerLogin : public CProxyPeerTest
{
protected:
    CRecordingProxy* Proxy(const wchar_t* user, const wchar_t* password,
                           VRM::TAuthentication kind = VRM::AUTH_PASSWORD)
    {
        VRM::CServerInfo entry(L"127.0.0.1", kind, user, L"desk", m_oServed.m_oServer.GetPort(),
                               false, false, password, L"", false, false, false);
        entry.SetPassword(password);
        return MakeProxy(entry);
    }
    TServed m_oServed;
};

TEST_F(CTestServerLogin, RightPasswordLogsInAndOthersAreRefused)
{
    CRecordingProxy* alice = Proxy(L"alice", L"secret");
    ASSERT_TRUE(alice->Connect()) << Lines(m_oServed.m_oServer.GetRefusals());
    // The aftermath follows the verdict; the connection reads it as it comes.
    VCM::TObjectInvokeRef<VRM::CConnection> connection = alice->GetRawConnection();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (alice->GetImpl()->GetUserID() == 0 && std::chrono::steady_clock::now() < end)
        connection->ProcessMsgs();
    EXPECT_TRUE(alice->IsConnected());
    EXPECT_EQ(alice->GetImpl()->GetUserID(), m_oServed.m_nAlice);
    EXPECT_EQ(alice->GetConnectionAccess(), 0xffu);

    const struct
    {
        const wchar_t* m_pUser;
        const wchar_t* m_pPassword;
        const wchar_t* m_pShown;
    } refused[] = {
        {L"bob", L"secret", L"Access to server was denied. The password is incorrect."},
        {L"carol", L"secret", L"Access to server was denied. The user does not exist."},
    };
    for (const auto& one : refused)
    {
        CRecordingProxy* proxy = Proxy(one.m_pUser, one.m_pPassword);
        EXPECT_FALSE(proxy->Connect());
        EXPECT_FALSE(proxy->IsConnected());
        EXPECT_TRUE(Shown(proxy, CRecordingProxy::SHOWN_ERROR, one.m_pShown))
            << VCM::CString(one.m_pUser).ToStdString();
    }
    // The plain password login: the right password gets in, a wrong one is refused.
    EXPECT_TRUE(Proxy(L"bob", L"hunter2", VRM::AUTH_UNIX_PASSWORD)->Connect());
    CRecordingProxy* plain = Proxy(L"bob", L"wrong", VRM::AUTH_UNIX_PASSWORD);
    EXPECT_FALSE(plain->Connect());
    EXPECT_TRUE(Shown(plain, CRecordingProxy::SHOWN_ERROR, L"Access was denied."));

    // A clone (the program's own second connection) logs in without saying so again.
    {
        VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> held(alice->Clone());
        auto* clone = dynamic_cast<CRecordingProxy*>(held.GetObject());
        ASSERT_NE(clone, nullptr);
        clone->m_aMessages.clear();
        EXPECT_TRUE(clone->Connect());
        EXPECT_FALSE(Shown(clone, CRecordingProxy::SHOWN_INFO,
                           L"Connected to server '127.0.0.1' (2016/1 1234)"));
        EXPECT_TRUE(Shown(alice, CRecordingProxy::SHOWN_INFO,
                          L"Connected to server '127.0.0.1' (2016/1 1234)"));
        clone->DoClosedown();
    }

    // The first login is untouched by the refusals that followed.
    EXPECT_TRUE(alice->IsConnected());
    EXPECT_EQ(3u, m_oServed.m_oServer.GetRefusals().size());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// One connection logged in through Authenticate, the repository rows kept in memory.
class CTestServerConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(
            new CPeerClientProxy(m_oServed.m_oServer.GetPort()));
        m_pProxy->NewConnection();
        m_pProxy->Impl()->EnableUserDB(false);
        ASSERT_TRUE(m_pProxy->Connect());
        ASSERT_TRUE(m_pProxy->Impl()->Authenticate(L"desk", L"alice", L"secret"))
            << Lines(m_oServed.m_oServer.GetRefusals());
        // The repository rows follow the verdict.
        ASSERT_TRUE(m_pProxy->PumpUntil(
            [this] { return m_pProxy->Impl()->GetUserReposArray().GetCount() > 0; }));
    }
    void TearDown() override { m_pProxy->DropConnection(); }

    TServed m_oServed;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
};

TEST_F(CTestServerConnection, RepositoriesAndTheStreamTreeComeFromTheModel)
{
    const VCM::CArray<VDB::TUserReposRecord>& rows = m_pProxy->Impl()->GetUserReposArray();
    ASSERT_EQ(2, rows.GetCount());
    EXPECT_EQ(m_oServed.m_nMain, rows[0].ReposID);
    EXPECT_EQ(std::string("Main"), rows[0].Name.ToStdString());
    EXPECT_EQ(std::string("Tools"), rows[1].Name.ToStdString());

    VCM::TObjectInvokeRef<VRM::CMsgTarget> made;
    ASSERT_TRUE(m_pProxy->Impl()->CreateReposViewOnline(m_oServed.m_nMain, L"Main", made));
    auto* view = wxDynamicCast(made.GetObject(), VRO::CReposView);
    ASSERT_NE(view, nullptr);
    VRO::CStreamEnum* streams = view->GetStreamEnum();
    ASSERT_NE(streams, nullptr);
    ASSERT_TRUE(streams->GetDataFromServer());
    EXPECT_EQ(2u, streams->GetCount());
    // A child stream sits in its folder (here the top) beside its parent; the hierarchy lists
    // say whose child it is.
    EXPECT_EQ(m_oServed.m_nDev, streams->GetStreamID(L"dev"));
    EXPECT_EQ(std::string("dev"), streams->GetPathFromID(m_oServed.m_nDev, false).ToStdString());
    VRO::TStream main;
    ASSERT_TRUE(streams->GetByID(m_oServed.m_nMainStream, main));
    EXPECT_EQ(0u, main.m_nParentID);
    EXPECT_EQ(0, main.m_aExtra1.GetSize());
    ASSERT_EQ(1, main.m_aExtra2.GetSize());
    EXPECT_EQ(m_oServed.m_nDev, main.m_aExtra2[0]);
    VRO::TStream dev;
    ASSERT_TRUE(streams->GetByID(m_oServed.m_nDev, dev));
    EXPECT_EQ(0u, dev.m_nParentID);
    ASSERT_EQ(1, dev.m_aExtra1.GetSize());
    EXPECT_EQ(m_oServed.m_nMainStream, dev.m_aExtra1[0]);
    EXPECT_EQ(0, dev.m_aExtra2.GetSize());
    EXPECT_EQ(m_oServed.m_oModel.FindStream(m_oServed.m_nMainStream)->m_nRootFolder,
              main.m_nRootFolderID);

    // A repository the model does not have gives no view.
    VCM::TObjectInvokeRef<VRM::CMsgTarget> none;
    EXPECT_FALSE(m_pProxy->Impl()->CreateReposViewOnline(99, L"Nowhere", none));
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// The fault switch at the repository view call: refused with its result on a live
// connection, or the connection dropped instead of the answer, or after it. Each fault fires
// once: the next call is served as always.
TEST_F(CTestServerConnection, AFaultRefusesOrDropsOnceWhereItIsArmed)
{
    struct TRow
    {
        TPeerFault::TAction m_eAction;
        bool m_bViewMade;    // the call gave a view
        bool m_bStillOnline; // the connection lives on
    };
    const TRow rows[] = {
        {TPeerFault::REFUSE, false, true},
        {TPeerFault::DROP, false, false},
        {TPeerFault::DROP_AFTER, true, false},
    };
    for (const TRow& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.m_eAction));
        if (!m_pProxy->IsConnected())
            SetUp();
        TPeerFault fault;
        fault.m_eAction = row.m_eAction;
        fault.m_nCode = 4;
        fault.m_nResult = 4;
        m_oServed.m_oServer.AddFault(fault);
        VCM::TObjectInvokeRef<VRM::CMsgTarget> made;
        // A call whose connection goes may also end in the exception of a lost connection.
        const auto view = [&]
        {
            try
            {
                return m_pProxy->Impl()->CreateReposViewOnline(m_oServed.m_nMain, L"Main", made);
            }
            catch (EBaseException&)
            {
                return false;
            }
        };
        EXPECT_EQ(row.m_bViewMade, view());
        EXPECT_TRUE(m_oServed.m_oServer.GetArmedFaults().empty());
        if (row.m_bStillOnline)
        {
            EXPECT_TRUE(m_pProxy->IsConnected());
            EXPECT_TRUE(view());
        }
        else
        {
            EXPECT_TRUE(m_pProxy->PumpUntil([this] { return !m_pProxy->IsConnected(); }));
        }
    }
    const std::vector<std::string> refusals = m_oServed.m_oServer.GetRefusals();
    ASSERT_EQ(3u, refusals.size()) << Lines(refusals);
    EXPECT_EQ("fault: refused client's 1. code 4 of type 0 with 4", refusals[0]);
    EXPECT_EQ("fault: dropped after client's 1. code 4 of type 0", refusals[2]);
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// The issue metadata: one type with two states, created into the first and closed by the
// one action valid there.
TEST_F(CTestServerConnection, IssueTypeStatesAndActionsComeFromTheModel)
{
    VRM::CConnectionImpl* connection = m_pProxy->Impl();
    auto* types = wxDynamicCast(connection->GetIssueTypeEnum().GetObject(), VRO::CIssueTypeEnum);
    auto* states = wxDynamicCast(connection->GetIssueStateEnum().GetObject(), VRO::CIssueStateEnum);
    auto* actions =
        wxDynamicCast(connection->GetIssueActionEnum().GetObject(), VRO::CIssueActionEnum);
    ASSERT_TRUE(types && states && actions);

    VRO::TIssueType bug;
    ASSERT_TRUE(types->GetByName(L"Bug", bug));
    EXPECT_EQ(m_oServed.m_nBug, bug.ID);
    EXPECT_EQ(std::string("BUG-%d"), bug.ReferenceFormat.ToStdString());
    EXPECT_EQ(m_oServed.m_nCreate, bug.CreationActionID);

    VRO::TIssueState open, closed;
    ASSERT_TRUE(states->GetByName(bug.ID, L"Open", open));
    ASSERT_TRUE(states->GetByName(bug.ID, L"Closed", closed));
    EXPECT_TRUE(open.Active);
    EXPECT_FALSE(closed.Active);
    ASSERT_EQ(1, open.ValidActions.GetCount());
    EXPECT_EQ(0, closed.ValidActions.GetCount());

    VRO::TIssueAction create, close;
    ASSERT_TRUE(actions->GetByID(bug.CreationActionID, create));
    EXPECT_EQ(open.ID, create.EndStateID);
    ASSERT_TRUE(actions->GetByID(open.ValidActions[0], close));
    EXPECT_EQ(std::string("Close"), close.Name.ToStdString());
    EXPECT_EQ(closed.ID, close.EndStateID);
    ASSERT_EQ(1, close.EndUsers.GetCount());
    EXPECT_EQ(VRO::kIssueEveryone, close.EndUsers[0]);
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// A second user on a connection of their own while the first stays logged in: each is
// served as who they logged in as, and both see the same repository.
TEST_F(CTestServerConnection, TwoUsersAreServedAtOnce)
{
    VCM::TObjectInvokeRef<CPeerClientProxy> bob(
        new CPeerClientProxy(m_oServed.m_oServer.GetPort()));
    bob->NewConnection();
    bob->Impl()->EnableUserDB(false);
    ASSERT_TRUE(bob->Connect());
    ASSERT_TRUE(bob->Impl()->Authenticate(L"desk", L"bob", L"hunter2"));
    ASSERT_TRUE(bob->PumpUntil([&bob] { return bob->Impl()->GetUserID() != 0; }));
    EXPECT_EQ(m_oServed.m_nAlice + 1, bob->Impl()->GetUserID());
    EXPECT_EQ(m_oServed.m_nAlice, m_pProxy->Impl()->GetUserID());
    for (CPeerClientProxy* proxy : {m_pProxy.GetObject(), bob.GetObject()})
    {
        VCM::TObjectInvokeRef<VRM::CMsgTarget> made;
        ASSERT_TRUE(proxy->Impl()->CreateReposViewOnline(m_oServed.m_nMain, L"Main", made));
        auto* view = wxDynamicCast(made.GetObject(), VRO::CReposView);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetStreamEnum(), nullptr);
        ASSERT_TRUE(view->GetStreamEnum()->GetDataFromServer());
        EXPECT_EQ(2u, view->GetStreamEnum()->GetCount());
    }
    bob->DropConnection();
}

// The program: it prints its port, serves a login and ends cleanly on SIGTERM.
TEST(CTestServerProgram, PrintsItsPortAndServesUntilTerminated)
{
    int out[2];
    ASSERT_EQ(0, ::pipe(out));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = TARNIX_TEST_SERVER_PROGRAM;
    std::string userOption = "--user", user = "dave:pw";
    char* argv[] = {program.data(), userOption.data(), user.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ));
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const int port = std::atoi(line.c_str());
    EXPECT_GT(port, 0) << line;

    if (port > 0)
    {
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(
            new CPeerClientProxy(static_cast<unsigned short>(port)));
        proxy->NewConnection();
        proxy->Impl()->EnableUserDB(false);
        ASSERT_TRUE(proxy->Connect());
        EXPECT_TRUE(proxy->Impl()->Authenticate(L"desk", L"dave", L"pw"));
        EXPECT_TRUE(proxy->PumpUntil(
            [&proxy] { return proxy->Impl()->GetUserReposArray().GetCount() > 0; }));
        EXPECT_EQ(1, proxy->Impl()->GetUserReposArray().GetCount());
        // Anyone may take the Bug's actions: a new user can create one at once.
        auto* types =
            wxDynamicCast(proxy->Impl()->GetIssueTypeEnum().GetObject(), VRO::CIssueTypeEnum);
        auto* issueActions =
            wxDynamicCast(proxy->Impl()->GetIssueActionEnum().GetObject(), VRO::CIssueActionEnum);
        ASSERT_TRUE(types && issueActions);
        VRO::TIssueType bug;
        ASSERT_TRUE(proxy->PumpUntil([&] { return types->GetByName(L"Bug", bug); }));
        int count = 0;
        VRO::TIssueAction action;
        TARNIX::__POSITION* pos = nullptr;
        for (bool more = issueActions->GetFirst(bug.ID, action, pos); more;
             more = issueActions->GetNext(bug.ID, action, pos))
        {
            ++count;
            ASSERT_EQ(1, action.Operators.GetCount()) << action.Name.ToStdString();
            EXPECT_EQ(VRO::kIssueEveryone, action.Operators[0]) << action.Name.ToStdString();
        }
        EXPECT_EQ(2, count);
        proxy->DropConnection();
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The sample program with a file to keep: the second run has the first one's port, user and
// password, which log in; a run whose kept port is taken listens at another for once and keeps the
// first.
// The file is its owner's alone.
TEST(CTestServerProgram, TheSampleKeepsItsPortUserAndPasswordFromRunToRun)
{
    CTempDir dir;
    const std::string kept = dir.Sub("sample-server");
    struct TRun
    {
        pid_t m_nPid = 0;
        int m_nPort = 0;
        std::string m_strUser, m_strPassword;
    };
    const auto start = [&kept](TRun& run)
    {
        int out[2];
        ASSERT_EQ(0, ::pipe(out));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = TARNIX_TEST_SERVER_PROGRAM, sample = "--sample", keep = "--keep",
                    file = kept;
        char* argv[] = {program.data(), sample.data(), keep.data(), file.data(), nullptr};
        ASSERT_EQ(0, posix_spawn(&run.m_nPid, program.c_str(), &actions, nullptr, argv, environ));
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string text;
        char c = 0;
        while (std::count(text.begin(), text.end(), '\n') < 2 && ::read(out[0], &c, 1) == 1)
            text += c;
        ::close(out[0]);
        char user[64] = {}, password[64] = {};
        ASSERT_EQ(3, std::sscanf(text.c_str(), "%d\nuser %63s password %63s", &run.m_nPort, user,
                                 password))
            << text;
        run.m_strUser = user;
        run.m_strPassword = password;
    };
    const auto stop = [](TRun& run)
    {
        ::kill(run.m_nPid, SIGTERM);
        int status = 0;
        ASSERT_EQ(run.m_nPid, ::waitpid(run.m_nPid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    TRun first, second;
    ASSERT_NO_FATAL_FAILURE(start(first));
    EXPECT_EQ("sample", first.m_strUser);
    stop(first);
    struct stat st;
    ASSERT_EQ(0, ::stat(kept.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    ASSERT_NO_FATAL_FAILURE(start(second));
    EXPECT_EQ(first.m_nPort, second.m_nPort);
    EXPECT_EQ(first.m_strUser, second.m_strUser);
    EXPECT_EQ(first.m_strPassword, second.m_strPassword);
    {
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(
            new CPeerClientProxy(static_cast<unsigned short>(second.m_nPort)));
        proxy->NewConnection();
        proxy->Impl()->EnableUserDB(false);
        ASSERT_TRUE(proxy->Connect());
        const VCM::CString user(second.m_strUser.c_str(), wxConvUTF8);
        const VCM::CString password(second.m_strPassword.c_str(), wxConvUTF8);
        EXPECT_TRUE(proxy->Impl()->Authenticate(L"desk", user.wc_str(), password.wc_str()));
        proxy->DropConnection();
    }

    // The kept port is taken while the sample starts: another one serves for this run, and the
    // file still holds the registered one, where the next run that finds it free is back. The
    // work of the run that was there first is kept; the other's would write over it.
    TRun third;
    ASSERT_NO_FATAL_FAILURE(start(third));
    EXPECT_NE(second.m_nPort, third.m_nPort);
    EXPECT_EQ(second.m_strPassword, third.m_strPassword);
    const std::string registered = "port " + std::to_string(first.m_nPort) +
                                   "\nuser sample\npassword " + first.m_strPassword + "\n";
    EXPECT_EQ(registered, CTempDir::ReadFile(kept));
    const auto makeRepos = [](const TRun& run, const wchar_t* name)
    {
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(
            new CPeerClientProxy(static_cast<unsigned short>(run.m_nPort)));
        proxy->NewConnection();
        proxy->Impl()->EnableUserDB(false);
        ASSERT_TRUE(proxy->Connect());
        const VCM::CString user(run.m_strUser.c_str(), wxConvUTF8);
        const VCM::CString password(run.m_strPassword.c_str(), wxConvUTF8);
        ASSERT_TRUE(proxy->Impl()->Authenticate(L"desk", user.wc_str(), password.wc_str()));
        const VCM::CArray<unsigned int> none;
        EXPECT_EQ(0, proxy->Impl()->AddRepository(name, L"main", false, false, false, L"", none,
                                                  none, none, none));
        proxy->DropConnection();
    };
    ASSERT_NO_FATAL_FAILURE(makeRepos(second, L"OfTheFirstRun"));
    ASSERT_NO_FATAL_FAILURE(makeRepos(third, L"OfTheSecondRun"));
    stop(second);
    stop(third);
    EXPECT_EQ(registered, CTempDir::ReadFile(kept));
    CPeerModel model;
    TSample sample;
    std::string why;
    ASSERT_TRUE(BuildSample(model, "sample", "pw", sample, why)) << why;
    ASSERT_TRUE(model.LoadState(CTempDir::ReadFile(kept + ".work"), why)) << why;
    std::string names;
    for (const TModelRepos& repos : model.GetRepositories())
        names += "/" + repos.m_strName + "/";
    EXPECT_NE(names.find("/OfTheFirstRun/"), std::string::npos) << names;
    EXPECT_EQ(names.find("/OfTheSecondRun/"), std::string::npos) << names;
    TRun fourth;
    ASSERT_NO_FATAL_FAILURE(start(fourth));
    EXPECT_EQ(first.m_nPort, fourth.m_nPort);
    stop(fourth);
}

// The program given a tree: a folder of folders and files is taken and served; one that holds
// another kind of entry, or is not there, is refused before the port is printed, with the
// entry named.
TEST(CTestServerProgram, TakesAFolderAsItsTreeAndRefusesWhatItCannotTake)
{
    struct TTreeCase
    {
        const char* m_pName;
        bool m_bLink;    // the folder holds a symbolic link beside its files
        bool m_bMissing; // the folder named is not there
        bool m_bServes;  // the port is printed
    };
    const TTreeCase cases[] = {
        {"folders and files", false, false, true},
        {"a link among them", true, false, false},
        {"no such folder", false, true, false},
    };
    for (const TTreeCase& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        CTempDir dir;
        dir.WriteFile("tree/d/a.txt", "one\ntwo\n");
        dir.WriteFile("tree/d/e/b.bin", std::string("\0\1\2", 3));
        dir.WriteFile("tree/top.txt", "top\n");
        if (c.m_bLink)
        {
            ASSERT_EQ(0, ::symlink("top.txt", dir.Sub("tree/d/link").c_str()));
        }
        int out[2], err[2];
        ASSERT_EQ(0, ::pipe(out));
        ASSERT_EQ(0, ::pipe(err));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string program = TARNIX_TEST_SERVER_PROGRAM;
        std::string treeOption = "--tree", onDemand = "--content-on-demand";
        std::string folder = c.m_bMissing ? dir.Sub("none") : dir.Sub("tree");
        char* argv[] = {program.data(), treeOption.data(), folder.data(), onDemand.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ));
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        std::string line;
        char ch = 0;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n')
            line += ch;
        ::close(out[0]);
        if (c.m_bServes)
        {
            EXPECT_GT(std::atoi(line.c_str()), 0) << line;
            ::kill(pid, SIGTERM);
        }
        std::string errors;
        while (::read(err[0], &ch, 1) == 1)
            errors += ch;
        ::close(err[0]);
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (c.m_bServes)
        {
            EXPECT_EQ(0, WEXITSTATUS(status)) << errors;
            EXPECT_EQ("", errors);
            continue;
        }
        EXPECT_EQ("", line);
        EXPECT_EQ(1, WEXITSTATUS(status));
        EXPECT_NE(std::string::npos,
                  errors.find(c.m_bLink ? dir.Sub("tree/d/link") : dir.Sub("none")))
            << errors;
    }
}

TEST_F(CTestServerSubmit, ChangesetsLandInTheModelWithTheContentOnDisk)
{
    Prepare();
    std::string binary(3000, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) >> 3);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + " of a text long enough for several blocks\n";
    AddFile("a.txt", text, L"text/plain");
    AddFile("b.bin", binary, L"application/generic");
    ::mkdir(DiskPath("d").c_str(), 0777);
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath folder = WSPath("d");
            ASSERT_EQ(0u, proxy.AddFolder(folder, VCM::CString(), false));
        });
    AddFile("d/c.txt", "in the folder\n", L"text/plain");

    LogIn();
    ASSERT_EQ(0, SubmitNow(L"first tree")) << Lines(m_oServed.m_oServer.GetRefusals());

    // The model holds one changeset of four items, and the stream's files are the disk's.
    std::vector<TModelChangeset> changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(1u, changes.size());
    EXPECT_EQ("first tree", changes[0].m_strDescription);
    EXPECT_EQ("alice", changes[0].m_strUser);
    // Its client text names who submitted it (the lists' User column), not the workspace.
    EXPECT_EQ(0u, changes[0].m_strClient.rfind("alice@", 0)) << changes[0].m_strClient;
    EXPECT_EQ(4u, changes[0].m_aItems.size());
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(1u, m_oServed.m_oModel.FindStream(5)->m_mFolders.count("/d"));
    EXPECT_EQ("application/generic",
              m_oServed.m_oModel.FindFileAt(5, "/b.bin")->m_aRevisions[0].m_strType);
    // The workspace took the server's IDs.
    std::set<unsigned int> serverIDs;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        serverIDs.insert(file.ParentID);
    for (const char* path : {"/a.txt", "/b.bin", "/d/c.txt"})
        EXPECT_EQ(1u, serverIDs.count(m_oServed.m_oModel.FindFileAt(5, path)->m_nID)) << path;
    EXPECT_TRUE(Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable()).empty());
    ExpectIntegrityClean(DB());

    // A second changeset into the folder the first one made, on the server's folder ID.
    AddFile("d/e.bin", binary.substr(100), L"application/generic");
    m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
    ASSERT_EQ(0, SubmitNow(L"one more")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(2u, changes.size());
    EXPECT_EQ(changes[0].m_nID + 1, changes[1].m_nID);
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
    EXPECT_EQ(5u, DiskContent().size());
    ExpectIntegrityClean(DB());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// A file deleted on the server and brought back by the workspace: the submit marks the edit
// reinstate, and the server brings the file back under its own ID with the content.
TEST_F(CTestServerSubmit, AReinstatedFileComesBackUnderItsOwnID)
{
    Prepare();
    AddFile("a.txt", "first\n", L"text/plain");
    LogIn();
    ASSERT_EQ(0, SubmitNow(L"first")) << Lines(m_oServed.m_oServer.GetRefusals());
    const uint32_t id = m_oServed.m_oModel.FindFileAt(5, "/a.txt")->m_nID;
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    bool conflicts = false;
    const auto update = [&]
    {
        m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        ASSERT_TRUE(view->UpdateToLatest(m_oWorkspace, VRO::IntegTypeNormal, conflicts, true))
            << ShownText();
    };
    ASSERT_NO_FATAL_FAILURE(update());
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("a.txt");
            ASSERT_EQ(0u, proxy.DeleteFile(path, nullptr, VCM::CString(), true));
        });
    ASSERT_EQ(0, SubmitNow(L"gone")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    ASSERT_FALSE(m_oServed.m_oModel.FindFileAt(5, "/a.txt"));
    ASSERT_NO_FATAL_FAILURE(update());
    unsigned int local = 0;
    for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
        if (file.ParentID == id)
            local = file.ID;
    ASSERT_NE(local, 0u);
    Record(
        [&](VRW::CChangeProxy& proxy)
        {
            VCM::CFilePath path = WSPath("a.txt");
            ASSERT_EQ(0u, proxy.ReinstateFile(local, path, nullptr, VCM::CString(), false));
        });
    m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
    ASSERT_EQ(0, SubmitNow(L"back")) << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const auto back = m_oServed.m_oModel.FindFileAt(5, "/a.txt");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_nID, id);
    const std::vector<TModelChangeset> changes = m_oServed.m_oModel.GetChangesets();
    ASSERT_EQ(changes.back().m_aItems.size(), 1u);
    EXPECT_TRUE(changes.back().m_aItems[0].m_bReinstate);
    EXPECT_EQ(DiskContent(), m_oServed.m_oModel.GetStreamContent(5));
}

// A submit the model refuses (someone else added the same path first) fails on the client
// with the server's reason and leaves both the model and the workspace as they were.
TEST_F(CTestServerSubmit, ARefusedSubmitChangesNeitherSide)
{
    TModelSubmitItem theirs;
    theirs.m_eKind = TModelItemKind::ADD_FILE;
    theirs.m_strPath = "/a.txt";
    theirs.m_strContent = "theirs\n";
    theirs.m_strType = "text/plain";
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(m_oServed.m_oModel.Submit(5, "bob", "theirs", {theirs}, result, why)) << why;

    Prepare();
    AddFile("a.txt", "mine\n", L"text/plain");
    AddFile("b.txt", "also mine\n", L"text/plain");
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    LogIn();
    EXPECT_EQ(1, SubmitNow(L"mine"));
    EXPECT_NE(std::string::npos, ShownText().find("cannot add the file /a.txt")) << ShownText();
    EXPECT_EQ(1u, m_oServed.m_oModel.GetChangesets().size());
    EXPECT_FALSE(m_oServed.m_oModel.FindFileAt(5, "/b.txt"));
    EXPECT_EQ(dump, DatabaseDump());
    EXPECT_EQ(disk, DiskSnapshot());
    EXPECT_EQ(1u, m_oServed.m_oServer.GetRefusals().size());
}

// A stream lock is the user's who took it: the workspace takes and gives back its own, a lock
// another user holds is refused to it, and a submit to a stream locked by another user is
// stopped by the server with nothing changed on either side.
TEST_F(CTestServerSubmit, AStreamLockHoldsOffOtherUsers)
{
    Prepare();
    AddFile("a.txt", "mine\n", L"text/plain");
    LogIn();
    EXPECT_EQ(0u, Workspace().LockStream(true));
    EXPECT_EQ("alice", m_oServed.m_oModel.FindStream(5)->m_strLockedBy);
    std::string why;
    EXPECT_FALSE(m_oServed.m_oModel.LockStream(5, "bob", true, why));
    EXPECT_EQ(0u, Workspace().LockStream(false));
    EXPECT_TRUE(m_oServed.m_oModel.FindStream(5)->m_strLockedBy.empty());

    ASSERT_TRUE(m_oServed.m_oModel.LockStream(5, "bob", true, why)) << why;
    EXPECT_EQ(4u, Workspace().LockStream(true));
    EXPECT_EQ("bob", m_oServed.m_oModel.FindStream(5)->m_strLockedBy);
    const std::string dump = DatabaseDump();
    const auto disk = DiskSnapshot();
    EXPECT_EQ(1, SubmitNow(L"while bob holds the lock"));
    EXPECT_NE(std::string::npos, ShownText().find("is locked by bob")) << ShownText();
    EXPECT_TRUE(m_oServed.m_oModel.GetChangesets().empty());
    EXPECT_EQ(dump, DatabaseDump());
    EXPECT_EQ(disk, DiskSnapshot());

    // Once bob lets go the same changeset goes in.
    ASSERT_TRUE(m_oServed.m_oModel.LockStream(5, "bob", false, why)) << why;
    m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
    EXPECT_EQ(0, SubmitNow(L"after bob")) << ShownText();
    EXPECT_EQ(1u, m_oServed.m_oModel.GetChangesets().size());
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// An issue created by its type's creation action, which hands it to the end user chosen (a
// new issue has no owner of its own), refused an action its state does not allow, then
// submitted with a changeset and closed by the submit: the model links the two.
TEST_F(CTestServerSubmit, AnIssueIsCreatedAndClosedByTheChangesetItIsLinkedTo)
{
    Prepare();
    AddFile("fix.txt", "the fix\n", L"text/plain");
    LogIn();
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    ASSERT_TRUE(view.IsOk());
    VRO::CIssueEnum* fresh = view->GetIssueEnum(0u);
    ASSERT_NE(fresh, nullptr);
    VRO::TIssue issue;
    issue.TypeID = m_oServed.m_nBug;
    issue.SetFieldValue(1, L"crash on start");
    ASSERT_EQ(
        0, fresh->DoAction(issue, m_oServed.m_nCreate, m_oServed.m_nAlice, L"new", VCM::CString()))
        << Lines(m_oServed.m_oServer.GetRefusals());
    fresh->Release();
    ASSERT_NE(0u, issue.ID);
    EXPECT_EQ("BUG-" + std::to_string(issue.ID), issue.Reference.ToStdString());
    EXPECT_EQ(m_oServed.m_nOpen, issue.StateID);
    EXPECT_EQ(m_oServed.m_nAlice, issue.OwnerID);
    EXPECT_EQ(m_oServed.m_nAlice, m_oServed.m_oModel.FindIssue(issue.ID)->m_nOwner);

    // The server holds it: a fresh list of it shows the state and the field value.
    VRO::CIssueEnum* again = view->GetIssueEnum(issue.ID);
    ASSERT_NE(again, nullptr);
    VRO::TIssue stored;
    ASSERT_TRUE(again->GetByID(issue.ID, stored));
    EXPECT_EQ(issue.Reference, stored.Reference);
    EXPECT_EQ(m_oServed.m_nOpen, stored.StateID);
    VCM::CString field;
    ASSERT_TRUE(stored.GetFieldValue(1, field, false));
    EXPECT_EQ(std::string("crash on start"), field.ToStdString());
    // Creating again is not valid in the state Open.
    EXPECT_EQ(
        4, again->DoAction(stored, m_oServed.m_nCreate, m_oServed.m_nAlice, L"", VCM::CString()));
    again->Release();

    VCM::CArray<VRO::TIssue> issues;
    issues.Add(stored);
    VCM::CArray<unsigned int> actions;
    actions.Add(m_oServed.m_nClose);
    VCM::CArray<unsigned int> users;
    users.Add(m_oServed.m_nAlice);
    m_oSubmit = VRO::CSubmitState::Begin(*view.GetObject(), *m_pAttached, VCM::CString());
    ASSERT_TRUE(m_oSubmit.IsOk());
    ASSERT_EQ(0, m_oSubmit->SubmitToServer(L"the fix", nullptr, &issues, &actions, &users, L"fixed",
                                           L"1 hour"))
        << Lines(m_oServed.m_oServer.GetRefusals()) << ShownText();
    const auto closed = m_oServed.m_oModel.FindIssue(issue.ID);
    ASSERT_TRUE(closed);
    EXPECT_EQ(m_oServed.m_nClosed, closed->m_nState);
    ASSERT_EQ(1u, closed->m_aChanges.size());
    EXPECT_EQ(m_oServed.m_oModel.GetChangesets().at(0).m_nID, closed->m_aChanges[0]);
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// The model's own rules, which the server's answers rest on: a refused changeset changes
// nothing, an edit must be based on the head, a move takes the file along, and a folder
// delete takes what is below it.
TEST(CPeerModelTest, SubmitsApplyWholeOrNotAtAll)
{
    CPeerModel model;
    const uint32_t stream = model.AddStream(model.AddRepos("R"), "main");
    const auto item = [](TModelItemKind kind, const std::string& path, uint32_t base = 0,
                         const std::string& to = std::string())
    {
        TModelSubmitItem one;
        one.m_eKind = kind;
        one.m_strPath = path;
        one.m_nBase = base;
        one.m_strNewPath = to;
        one.m_strContent = "content of " + path + to;
        return one;
    };
    using K = TModelItemKind;
    const struct
    {
        std::vector<TModelSubmitItem> m_aItems;
        bool m_bAccepted;
        std::vector<std::string> m_aFiles; // the stream's files afterwards
    } steps[] = {
        {{item(K::ADD_FOLDER, "/d"), item(K::ADD_FILE, "/d/a"), item(K::ADD_FILE, "/b")},
         true,
         {"/b", "/d/a"}},
        // No parent folder, a path taken, an edit of an old base: nothing of the step stays.
        {{item(K::ADD_FILE, "/c"), item(K::ADD_FILE, "/x/c")}, false, {"/b", "/d/a"}},
        {{item(K::ADD_FILE, "/c"), item(K::ADD_FILE, "/b")}, false, {"/b", "/d/a"}},
        {{item(K::EDIT_FILE, "/b", 1)}, true, {"/b", "/d/a"}},
        {{item(K::EDIT_FILE, "/b", 1)}, false, {"/b", "/d/a"}},
        {{item(K::EDIT_FILE, "/b", 2, "/d/b")}, true, {"/d/a", "/d/b"}},
        {{item(K::DELETE_FOLDER, "/d")}, true, {}},
        {{item(K::DELETE_FILE, "/b")}, false, {}},
        {{}, false, {}},
    };
    size_t accepted = 0;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        TModelSubmitResult result;
        std::string why;
        EXPECT_EQ(steps[i].m_bAccepted,
                  model.Submit(stream, "u", "step", steps[i].m_aItems, result, why))
            << "step " << i << ": " << why;
        accepted += steps[i].m_bAccepted ? 1 : 0;
        std::vector<std::string> files;
        const std::optional<TModelStream> now = model.FindStream(stream);
        for (const auto& entry : now->m_mFiles)
            files.push_back(entry.first);
        EXPECT_EQ(steps[i].m_aFiles, files) << "step " << i;
        EXPECT_EQ(accepted, model.GetChangesets().size()) << "step " << i;
    }
    // The moved file kept its ID and has three revisions, the last one's content hashed.
    const std::vector<TModelChangeset> changes = model.GetChangesets();
    const auto moved = model.FindFile(changes[2].m_aItems[0].m_nID);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved->m_bDeleted);
    ASSERT_EQ(3u, moved->m_aRevisions.size());
    EXPECT_EQ(CPeerScript::Sha1("content of /b/d/b"), moved->m_aRevisions[2].m_strSha1);
}

// A child stream starts with its parent's files; from then on each stream's edits are its
// own: the other stream's head, content and submits' bases stay as they were. Revision numbers
// stay the file's own, so that a number names one content whichever stream asks.
TEST(CPeerModelTest, EditsOfAChildStreamStayOutOfItsParent)
{
    CPeerModel model;
    const uint32_t repos = model.AddRepos("R");
    const uint32_t main = model.AddStream(repos, "main");
    const auto submit =
        [&](uint32_t stream, TModelItemKind kind, uint32_t base, const std::string& content)
    {
        TModelSubmitItem item;
        item.m_eKind = kind;
        item.m_strPath = "/f.txt";
        item.m_nBase = base;
        item.m_strContent = content;
        TModelSubmitResult result;
        std::string why;
        return model.Submit(stream, "u", "step", {item}, result, why);
    };
    ASSERT_TRUE(submit(main, TModelItemKind::ADD_FILE, 0, "one\n"));
    const uint32_t child = model.AddStream(repos, "child", main);
    ASSERT_TRUE(submit(child, TModelItemKind::EDIT_FILE, 1, "one on child\n"));
    const auto heads = [&](uint32_t stream)
    {
        std::vector<uint32_t> numbers;
        const std::optional<TModelFile> held = model.FindFileAt(stream, "/f.txt");
        for (const TModelRevision& revision : held->m_aRevisions)
            numbers.push_back(revision.m_nRevision);
        return numbers;
    };
    EXPECT_EQ(std::vector<uint32_t>({1}), heads(main));
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), heads(child));
    EXPECT_EQ(CPeerScript::Sha1("one\n"),
              model.FindFileAt(main, "/f.txt")->m_aRevisions.back().m_strSha1);
    EXPECT_FALSE(submit(main, TModelItemKind::EDIT_FILE, 2, "x\n")) << "not main's head";
    ASSERT_TRUE(submit(main, TModelItemKind::EDIT_FILE, 1, "one on main\n"));
    EXPECT_EQ(std::vector<uint32_t>({1, 3}), heads(main));
    EXPECT_EQ(std::vector<uint32_t>({1, 2}), heads(child));
    const auto id = model.FindFileAt(main, "/f.txt")->m_nID;
    EXPECT_EQ(3u, model.FindFile(id)->m_aRevisions.size()) << "every stream's revisions";
    std::map<std::string, std::string> content = model.GetStreamContent(child);
    EXPECT_EQ(40u, content["/f.txt"].size());
    EXPECT_NE(model.GetStreamContent(main)["/f.txt"], content["/f.txt"]);
}

// The sample's history is dated over the days before it was made, oldest first, each changeset
// at a time of its own; what is submitted afterwards carries the time it was stored.
TEST(CPeerModelTest, TheSampleHistoryIsDatedInOrderBeforeItWasMade)
{
    CPeerModel model;
    TSample sample;
    std::string why;
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(BuildSample(model, "sample", "pw", sample, why)) << why;
    const std::vector<TModelChangeset> history = model.GetChangesets();
    ASSERT_GE(history.size(), 4u);
    for (size_t i = 0; i < history.size(); ++i)
    {
        EXPECT_LT(history[i].m_nTime, before + 60) << i;
        EXPECT_GT(history[i].m_nTime, before - 8 * 24 * 3600) << i;
        if (i > 0)
        {
            EXPECT_GT(history[i].m_nTime, history[i - 1].m_nTime) << i;
        }
    }
    TModelSubmitItem add;
    add.m_strPath = "/new.txt";
    add.m_strContent = "new\n";
    TModelSubmitResult result;
    ASSERT_TRUE(model.Submit(sample.m_nMain, "sample", "later", {add}, result, why)) << why;
    EXPECT_GE(model.GetChangesetTime(result.m_nChange), before);
    EXPECT_GT(model.GetChangesetTime(result.m_nChange), history.back().m_nTime);
}

// The work done on a sample comes back in a fresh sample from its saved state: streams, files
// with their contents, changesets with their times, issues and shelvesets, and the numbers go on
// where they stopped. Saved bytes that are damaged in any way are refused whole, the model left
// as it was; an issue of a type the fresh sample lacks is left out alone.
TEST(CPeerModelTest, TheSampleWorkComesBackFromItsSavedStateAndDamageIsRefused)
{
    const auto fresh = [](CPeerModel& model, TSample& sample)
    {
        std::string why;
        ASSERT_TRUE(BuildSample(model, "sample", "pw", sample, why)) << why;
    };
    CPeerModel worked;
    TSample sample;
    ASSERT_NO_FATAL_FAILURE(fresh(worked, sample));
    const uint32_t topic = worked.AddStream(sample.m_nRepos, "topic", sample.m_nMain);
    TModelSubmitItem add;
    add.m_strPath = "/docs/kept.txt";
    add.m_strContent = std::string(70000, 'k'); // longer than one block of the wire
    TModelSubmitResult result;
    std::string why;
    ASSERT_TRUE(worked.Submit(topic, "sample", "kept work", {add}, result, why)) << why;
    TModelIssue issue;
    const uint32_t create = worked.GetIssueTypes().front().m_nCreation;
    ASSERT_TRUE(worked.IssueAction(0, sample.m_nBug, create, 7, "", issue, why)) << why;
    TModelShelveset shelved;
    shelved.m_strUser = "sample";
    shelved.m_strChange = "pending";
    shelved.m_aItems.push_back(
        {TModelItemKind::ADD_FILE, 0, 0, 0, "/s.txt", "", "text/plain", "shelved\n"});
    worked.Shelve(shelved);
    const std::string saved = worked.SaveState();

    CPeerModel restarted;
    TSample again;
    ASSERT_NO_FATAL_FAILURE(fresh(restarted, again));
    ASSERT_TRUE(restarted.LoadState(saved, why)) << why;
    EXPECT_EQ(saved, restarted.SaveState());
    const std::vector<TModelChangeset> before = worked.GetChangesets(),
                                       after = restarted.GetChangesets();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(before[i].m_nID, after[i].m_nID);
        EXPECT_EQ(before[i].m_strDescription, after[i].m_strDescription);
        EXPECT_EQ(before[i].m_nTime, after[i].m_nTime);
    }
    EXPECT_EQ(worked.GetStreamContent(topic), restarted.GetStreamContent(topic));
    ASSERT_TRUE(restarted.FindFileAt(topic, "/docs/kept.txt"));
    EXPECT_EQ(add.m_strContent,
              restarted.FindFileAt(topic, "/docs/kept.txt")->m_aRevisions.back().m_oContent);
    EXPECT_EQ(worked.GetIssues().size(), restarted.GetIssues().size());
    EXPECT_EQ(1u, restarted.GetShelvesets().size());
    // The next numbers are the ones the first model would have handed out.
    add.m_strPath = "/docs/next.txt";
    TModelSubmitResult next, nextAgain;
    ASSERT_TRUE(worked.Submit(topic, "sample", "next", {add}, next, why)) << why;
    ASSERT_TRUE(restarted.Submit(topic, "sample", "next", {add}, nextAgain, why)) << why;
    EXPECT_EQ(next.m_nChange, nextAgain.m_nChange);
    EXPECT_EQ(next.m_aFileIDs, nextAgain.m_aFileIDs);

    std::string flipped = saved;
    flipped[saved.size() / 2] = static_cast<char>(flipped[saved.size() / 2] ^ 0x20);
    std::string otherVersion = saved;
    otherVersion.replace(otherVersion.find('1'), 1, "9");
    const struct
    {
        const char* m_pszName;
        std::string m_strBytes;
    } damaged[] = {
        {"empty", ""},
        {"cut short", saved.substr(0, saved.size() - 30)},
        {"one byte changed", flipped},
        {"another version", otherVersion},
        {"something else", "port 4000\nuser sample\npassword pw\n"},
    };
    for (const auto& one : damaged)
    {
        CPeerModel model;
        TSample made;
        ASSERT_NO_FATAL_FAILURE(fresh(model, made));
        const std::string untouched = model.SaveState();
        why.clear();
        EXPECT_FALSE(model.LoadState(one.m_strBytes, why)) << one.m_pszName;
        EXPECT_FALSE(why.empty()) << one.m_pszName;
        EXPECT_EQ(untouched, model.SaveState()) << one.m_pszName;
    }

    // A model without the sample's issue type takes the work but that issue.
    CPeerModel bare;
    const uint32_t repos = bare.AddRepos("Sample");
    ASSERT_EQ(sample.m_nRepos, repos);
    std::vector<std::string> left;
    ASSERT_TRUE(bare.LoadState(saved, why, &left)) << why;
    EXPECT_EQ(worked.GetIssues().size(), left.size() + bare.GetIssues().size());
    EXPECT_FALSE(left.empty());
    EXPECT_TRUE(bare.FindFileAt(topic, "/docs/kept.txt"));
}

// Repositories made and deleted at one run are the next run's: a new one comes back under its
// own ID and name and the next new one takes a number never handed out before; a deleted one
// stays deleted. A state kept before repositories were kept leaves the model's own.
TEST(CPeerModelTest, RepositoriesMadeAndDeletedComeBackFromTheSavedState)
{
    CPeerModel worked;
    TSample sample;
    std::string why;
    ASSERT_TRUE(BuildSample(worked, "sample", "pw", sample, why)) << why;
    const uint32_t made = worked.AddRepos("Scratch");
    const uint32_t gone = worked.AddRepos("Gone");
    ASSERT_TRUE(worked.DeleteRepos(gone));
    const std::string saved = worked.SaveState();

    CPeerModel restarted;
    TSample again;
    ASSERT_TRUE(BuildSample(restarted, "sample", "pw", again, why)) << why;
    ASSERT_TRUE(restarted.LoadState(saved, why)) << why;
    ASSERT_TRUE(restarted.FindRepos(made));
    EXPECT_EQ("Scratch", restarted.FindRepos(made)->m_strName);
    EXPECT_FALSE(restarted.FindRepos(gone));
    ASSERT_TRUE(restarted.FindRepos(sample.m_nRepos));
    EXPECT_EQ(worked.FindRepos(sample.m_nRepos)->m_aStreams,
              restarted.FindRepos(sample.m_nRepos)->m_aStreams);
    EXPECT_EQ(worked.AddRepos("Next"), restarted.AddRepos("Next"));
    EXPECT_GT(restarted.AddRepos("After"), gone);

    // The earlier layout: the same records without the repositories at their end (of a sample
    // that made none, so that its records name only the model's own).
    CPeerModel plain;
    TSample plainSample;
    ASSERT_TRUE(BuildSample(plain, "sample", "pw", plainSample, why)) << why;
    const std::string plainSaved = plain.SaveState();
    size_t block = 8;
    for (const TModelRepos& repos : plain.GetRepositories())
        block += 12 + repos.m_strName.size();
    ASSERT_GT(plainSaved.size(), 20 + block);
    std::string earlier = plainSaved.substr(0, plainSaved.size() - 20 - block);
    earlier += CPeerScript::Sha1(earlier);
    CPeerModel older;
    TSample olderSample;
    ASSERT_TRUE(BuildSample(older, "sample", "pw", olderSample, why)) << why;
    ASSERT_TRUE(older.LoadState(earlier, why)) << why;
    EXPECT_EQ(plain.GetRepositories().size(), older.GetRepositories().size());
    EXPECT_EQ(plain.SaveState(), older.SaveState());
}

// The sample program keeps its work beside its port, user and password: what one run holds the
// next run starts with (and keeps again), in a file its owner alone may read. A kept file that
// cannot be read is set aside, said on stderr, and a fresh sample serves.
TEST(CTestServerProgram, TheSampleKeepsItsWorkFromRunToRunAndSetsADamagedOneAside)
{
    CTempDir dir;
    const std::string kept = dir.Sub("sample-server"), work = kept + ".work";
    const auto run = [&](std::string& errors)
    {
        int out[2], err[2];
        ASSERT_EQ(0, ::pipe(out));
        ASSERT_EQ(0, ::pipe(err));
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::string program = TARNIX_TEST_SERVER_PROGRAM, sample = "--sample", keep = "--keep",
                    file = kept;
        char* argv[] = {program.data(), sample.data(), keep.data(), file.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ));
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        std::string text;
        char c = 0;
        while (std::count(text.begin(), text.end(), '\n') < 2 && ::read(out[0], &c, 1) == 1)
            text += c;
        ::close(out[0]);
        EXPECT_EQ(2, std::count(text.begin(), text.end(), '\n')) << text;
        ::kill(pid, SIGTERM);
        while (::read(err[0], &c, 1) == 1)
            errors += c;
        ::close(err[0]);
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    std::string errors;
    ASSERT_NO_FATAL_FAILURE(run(errors));
    EXPECT_EQ("", errors);
    struct stat st;
    ASSERT_EQ(0, ::stat(work.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);

    // Work done meanwhile (as a run would have kept it) is what the next run starts with and
    // keeps.
    CPeerModel model;
    TSample sample;
    std::string why;
    ASSERT_TRUE(BuildSample(model, "sample", "pw", sample, why)) << why;
    ASSERT_TRUE(model.LoadState(CTempDir::ReadFile(work), why)) << why;
    TModelSubmitItem add;
    add.m_strPath = "/kept.txt";
    add.m_strContent = "kept\n";
    TModelSubmitResult result;
    ASSERT_TRUE(model.Submit(sample.m_nMain, "sample", "work of the first run", {add}, result, why))
        << why;
    {
        std::ofstream(work, std::ios::binary | std::ios::trunc) << model.SaveState();
    }
    errors.clear();
    ASSERT_NO_FATAL_FAILURE(run(errors));
    EXPECT_EQ("", errors);
    CPeerModel next;
    TSample nextSample;
    ASSERT_TRUE(BuildSample(next, "sample", "pw", nextSample, why)) << why;
    ASSERT_TRUE(next.LoadState(CTempDir::ReadFile(work), why)) << why;
    ASSERT_TRUE(next.FindChangeset(result.m_nChange));
    EXPECT_EQ("work of the first run", next.FindChangeset(result.m_nChange)->m_strDescription);

    {
        std::ofstream(work, std::ios::binary | std::ios::trunc) << "not a kept state";
    }
    errors.clear();
    ASSERT_NO_FATAL_FAILURE(run(errors));
    EXPECT_NE(std::string::npos, errors.find("could not be read")) << errors;
    EXPECT_NE(std::string::npos, errors.find("a fresh sample serves")) << errors;
    EXPECT_EQ("not a kept state", CTempDir::ReadFile(work + ".damaged"));
    CPeerModel afresh;
    TSample afreshSample;
    ASSERT_TRUE(BuildSample(afresh, "sample", "pw", afreshSample, why)) << why;
    ASSERT_TRUE(afresh.LoadState(CTempDir::ReadFile(work), why)) << why;
    EXPECT_FALSE(afresh.FindChangeset(result.m_nChange));
}

} // namespace

} // namespace TARNIX::TEST
