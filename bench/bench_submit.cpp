// The submit of one large added file to the scripted server peer on loopback, beside a plain
// socket copying the same bytes, in one run:
//   SubmitLargeFile/<MiB>    a workspace with the file added; the timed part asks the view
//                            for the submit object and runs the whole submit: call 0, the file
//                            in 1024-byte data messages under flow control, the verdict, the
//                            two-phase commit and message 11
//   PlainLoopbackCopy/<MiB>  the same bytes written to a bare TCP socket and read by a thread
//                            until the last byte, which answers one byte
// The submit line includes the peer's own decoding and recording of every frame on its thread;
// the CPU column is the submitting thread alone.

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint16_t kView = 50;
constexpr uint16_t kSubmit = 70;

std::string Content(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 99;
    for (char& c : bytes)
    {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

std::string U16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}

// A workspace in a folder of its own with one file added, and a peer ready to take its submit.
struct TSubmitSetup
{
    std::string m_strFolder;
    CPeerScript m_oPeer;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    std::unique_ptr<VRW::CWorkspacePtr> m_pHold;

    explicit TSubmitSetup(const std::string& content)
    {
        char name[] = "/tmp/bench_submit_XXXXXX";
        if (!::mkdtemp(name))
            std::abort();
        m_strFolder = name;
        VDB::TMappingRecord definition;
        definition.ID = 1;
        definition.ConnectionID = 1;
        definition.ReposID = 1;
        definition.StreamID = 5;
        definition.Stream = L"main";
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        sources.Add(VCM::CFilePath());
        VCM::CFilePath root;
        root.Parse(VCM::CString(m_strFolder.c_str(), wxConvUTF8));
        roots.Add(root);
        definition.SetMultiPathEntries(sources, roots);

        m_oPeer.ExpectHello("127.0.0.1")
            .ExpectCall(0, 4)
            .CreateObject(kView, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, U16(kView))
            .ExpectCall(kView, 21)
            .CreateObject(kSubmit, VRM::OBJECT_SUBMIT_STATE)
            .Reply(0, U16(kSubmit))
            .ExpectCall(kSubmit, 0)
            .Reply(0)
            .ExpectEventually(kSubmit, 10)
            .Send(kSubmit, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
            .ExpectCall(kSubmit, 11)
            .Reply(0);
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 1;
        row.Name = L"Main";
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(m_pRepos.GetObject(), definition, VDB::LINE_ENDING_LF, true));
        m_pHold = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Fill();
        std::ofstream(m_strFolder + "/big.bin", std::ios::binary) << content;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
            m_oWorkspace.GetObject()->GetChangeProxy(nullptr, false);
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(L"/big.bin");
        proxy->AddFile(path, false, nullptr, false, VCM::CString(L"application/generic"),
                       VCM::CString());
        proxy->Commit();
    }
    ~TSubmitSetup()
    {
        m_pHold.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        m_pProxy->DropConnection();
        m_oPeer.Finish();
        const std::string command = "rm -rf '" + m_strFolder + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    void Fill()
    {
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::TFolderRecord folder;
        folders.Add(&folder);
        folder.Streams.Add(1);
        folder.HeadRevisions.Add(1);
        folders.Update(&folder);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&db.GetFolderRevTable(), 0, &txn);
        VDB::TFolderRevRecord rev;
        rev.ID = folder.ID;
        rev.Stream = 1;
        rev.Revision = 1;
        rev.ChangeRef = 1;
        revs.Add(&rev);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            if (streams.GetEqual(&stream, true))
            {
                stream.RootFolderID = folder.ID;
                streams.Update(&stream);
            }
        }
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::TUserFolderRecord user;
        user.FolderID = folder.ID;
        users.Add(&user);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        if (config.GetFirst(&record, true))
        {
            record.Props.SetProperty(0, true);
            config.Update(&record);
        }
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"application/generic";
        type.Flags = L"b";
        types.Add(&type);
        folders.Close();
        revs.Close();
        streams.Close();
        users.Close();
        config.Close();
        types.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }
};

void SubmitLargeFile(benchmark::State& state)
{
    const std::string content = Content(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto setup = std::make_unique<TSubmitSetup>(content);
        setup->m_oPeer.Start();
        setup->m_pProxy->Connect();
        setup->m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        state.ResumeTiming();

        setup->m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = setup->m_pRepos->GetReposViewOnline();
        VCM::TObjectInvokeRef<VRO::CSubmitState> submit =
            view.IsOk()
                ? VRO::CSubmitState::Begin(*view.GetObject(), *setup->m_pHold, VCM::CString())
                : VCM::TObjectInvokeRef<VRO::CSubmitState>();
        if (!submit.IsOk() || submit->SubmitToServer(L"bench", nullptr, nullptr, nullptr, nullptr,
                                                     VCM::CString(), VCM::CString()) != 0)
            state.SkipWithError("the submit failed");

        state.PauseTiming();
        submit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        view = VCM::TObjectInvokeRef<VRO::CReposView>();
        setup.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

// A connected pair of loopback TCP sockets.
void SocketPair(int& client, int& server)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener, 1);
    socklen_t length = sizeof(address);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
}

void PlainLoopbackCopy(benchmark::State& state)
{
    const std::string content = Content(static_cast<size_t>(state.range(0)) << 20);
    for (auto _ : state)
    {
        int client = -1, server = -1;
        SocketPair(client, server);
        std::thread sink(
            [server, total = content.size()]
            {
                std::vector<char> buffer(65536);
                size_t got = 0;
                while (got < total)
                {
                    const ssize_t n = ::recv(server, buffer.data(), buffer.size(), 0);
                    if (n <= 0)
                        break;
                    got += static_cast<size_t>(n);
                }
                ::send(server, "!", 1, MSG_NOSIGNAL);
            });
        for (size_t at = 0; at < content.size();)
        {
            const ssize_t n =
                ::send(client, content.data() + at, content.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        char marker = 0;
        if (::recv(client, &marker, 1, 0) != 1)
            state.SkipWithError("the copy failed");
        sink.join();
        ::close(client);
        ::close(server);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}

} // namespace

BENCHMARK(SubmitLargeFile)->Arg(0)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLoopbackCopy)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
