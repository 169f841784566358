// The program's start to the first paint of its main window, next to a bare program of the same
// toolkit on the same display (startup/BareWxProgram.cpp), each started as a process of its own
// for every iteration. Both carry the GTK module startup/FirstPaintModule.cpp, which writes the
// moment of the main window's first paint down a pipe and ends the process; the time runs from
// just before the fork to that moment. The program starts in a home folder of the run whose
// first start (registrations, options) happened before the timing; the bare program is given the
// size the program's window had. The second line of the program starts it in another home, where
// the stateful test server of this process (tests/peer) is registered with its one repository
// known and taken as the last one used, as on every start after the first day: the main window
// comes up on that repository's perspectives while the server connects in the background. Run
// under a display, for example:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" taskset -c 2-14 ./build-rel/bench/bench_startup

#include "bench_run_times.h"
#include "peer/PeerServer.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

std::string s_strHome;       // the home folder of the next start
std::string s_strPlainHome;  // the program's home folder without a server
std::string s_strServerHome; // the program's home folder with the test server registered
std::string s_strWidth = ""; // the program's window width, once a start showed it
std::string s_strHeight = "";

long long NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the program with the module and waits for its line; the seconds from just before the
// fork to the paint, or a negative number when the program ended or hung without painting.
// The window's size comes back in size.
double StartToPaint(const std::vector<std::string>& command, std::string& size)
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    const long long start = NowNs();
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(pipe[1], 9);
        ::setenv("TARNIX_FIRST_PAINT_FD", "9", 1);
        ::setenv("GTK_MODULES", TARNIX_FIRST_PAINT_MODULE, 1);
        ::setenv("HOME", s_strHome.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", s_strHome.c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    if (child < 0)
    {
        ::close(pipe[0]);
        return -1;
    }
    std::string line;
    pollfd wait{pipe[0], POLLIN, 0};
    char buffer[128];
    while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 30000) > 0)
    {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    if (line.find('\n') == std::string::npos)
        ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return -1;
    size = line.substr(space + 1, line.find('\n') - space - 1);
    return static_cast<double>(std::atoll(line.c_str()) - start) / 1e9;
}

void Run(benchmark::State& state, const std::vector<std::string>& command)
{
    for (auto _ : state)
    {
        std::string size;
        const double seconds = StartToPaint(command, size);
        if (seconds < 0)
        {
            state.SkipWithError("no first paint");
            break;
        }
        state.SetIterationTime(seconds);
        state.SetLabel(size);
    }
}

void BM_ProgramStartToFirstPaint(benchmark::State& state)
{
    s_strHome = s_strPlainHome;
    Run(state, {TARNIX_PROGRAM});
}

void BM_ProgramWithServerStartToFirstPaint(benchmark::State& state)
{
    s_strHome = s_strServerHome;
    Run(state, {TARNIX_PROGRAM});
}

void BM_BareStartToFirstPaint(benchmark::State& state)
{
    Run(state, {TARNIX_BARE_PROGRAM, s_strWidth, s_strHeight});
}

BENCHMARK(BM_ProgramStartToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ProgramWithServerStartToFirstPaint)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_BareStartToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

std::string NewHome(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string home = std::string(tmp ? tmp : "/tmp") + "/" + name + "XXXXXX";
    return ::mkdtemp(home.data()) ? home : std::string();
}

// Registers the server in the home, its repository Main (1) known from an earlier login and
// taken as the last repository used; false when the connection database refuses.
bool RegisterServer(const std::string& home, unsigned short port)
{
    using namespace TARNIX;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    VRM::CConnectDB db{VCM::CFilePath()};
    if (!db.Initialise())
        return false;
    VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"alice", L"desk", port, false, false,
                           L"secret", L"", true, false, false);
    entry.SetPassword(L"secret");
    if (!entry.Add())
        return false;
    {
        VRM::CConnectDBAutoAttach attach(&db);
        VDB::CTransaction txn(db.GetDatabase(), 10000);
        {
            VDB::CIterator<VDB::TUserReposRecord> rows(&db.m_oUserReposTable, 0, &txn);
            VDB::TUserReposRecord row;
            row.ConnectionID = entry.GetID();
            row.ReposID = 1;
            row.Name = L"Main";
            row.Access = 0x182;
            rows.Add(&row);
            rows.Close();
        }
        txn.Commit();
    }
    {
        VRO::COptionsConfig options;
        options.SetPspLastRepository(entry.GetID(), 1);
    }
    uint32_t server = 0;
    uint32_t repository = 0;
    VRO::COptionsConfig().GetPspLastRepository(server, repository);
    return server == entry.GetID() && repository == 1;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    s_strPlainHome = NewHome("bench_startup");
    s_strServerHome = NewHome("bench_startup_server");
    if (s_strPlainHome.empty() || s_strServerHome.empty())
        return 2;
    // The core's folders come from the toolkit's base library.
    wxInitializer toolkit;
    TARNIX::TEST::CPeerModel model;
    model.AddUser("alice", "secret");
    const uint32_t repos = model.AddRepos("Main");
    model.AddStream(repos, "main");
    model.AddFileType({"application/generic", "", "*.bin", "b"});
    model.AddFileType({"text/plain", "", "*.txt", "u"});
    TARNIX::TEST::CPeerServer server(model);
    server.Start();
    if (!RegisterServer(s_strServerHome, server.GetPort()))
    {
        std::fprintf(stderr, "the server could not be registered\n");
        return 3;
    }
    s_strHome = s_strPlainHome;
    // The first start of the program in that home, untimed: what it writes there once is there
    // for every timed start, and its window's size is the bare program's.
    std::string size;
    if (StartToPaint({TARNIX_PROGRAM}, size) < 0)
    {
        std::fprintf(stderr, "the program showed no main window\n");
        return 3;
    }
    const size_t x = size.find('x');
    s_strWidth = size.substr(0, x);
    s_strHeight = x == std::string::npos ? "" : size.substr(x + 1);
    TARNIX::BENCH::CRunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double program = reporter.Time("BM_ProgramStartToFirstPaint");
    const double withServer = reporter.Time("BM_ProgramWithServerStartToFirstPaint");
    const double bare = reporter.Time("BM_BareStartToFirstPaint");
    if (program > 0 && bare > 0)
        std::printf("\nstart to first paint: program %.0f ms (%.2f), with a server %.0f ms "
                    "(%.2f), bare program %.0f ms\n",
                    program, program / bare, withServer, withServer / bare, bare);
    server.Stop();
    benchmark::Shutdown();
    return 0;
}
