#include "SDKServerC.h"

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"

#include <cstdio>
#include <exception>
#include <memory>

using namespace TARNIX::TEST;

struct TNXTestServer
{
    CPeerModel m_oModel;
    std::unique_ptr<CPeerServer> m_pServer;
};

extern "C"
{

    TNXTestServer* tnxtest_server_new(const char* user, const char* password)
    {
        std::unique_ptr<TNXTestServer> server(new TNXTestServer);
        server->m_oModel.AddUser(user ? user : "", password ? password : "");
        const uint32_t repos = server->m_oModel.AddRepos("Main");
        server->m_oModel.AddStream(repos, "dev", server->m_oModel.AddStream(repos, "main"));
        CPeerModel& model = server->m_oModel;
        const uint32_t bug = model.AddIssueType("Bug", "BUG-%d");
        const uint32_t open = model.AddIssueState(bug, "Open");
        const uint32_t closed = model.AddIssueState(bug, "Closed", false);
        model.AddIssueAction(bug, "Create", 0, open);
        model.AddIssueAction(bug, "Close", open, closed);
        try
        {
            server->m_pServer = std::make_unique<CPeerServer>(server->m_oModel);
            server->m_pServer->Start();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "the test server did not start: %s\n", e.what());
            return nullptr;
        }
        return server.release();
    }

    void tnxtest_server_free(TNXTestServer* server)
    {
        delete server;
    }

    unsigned short tnxtest_server_port(TNXTestServer* server)
    {
        return server ? server->m_pServer->GetPort() : 0;
    }

    unsigned int tnxtest_server_changesets(TNXTestServer* server)
    {
        return server ? static_cast<unsigned int>(server->m_oModel.GetChangesets().size()) : 0;
    }

    int tnxtest_server_report(TNXTestServer* server)
    {
        if (!server)
            return 0;
        int any = 0;
        for (const auto& list :
             {server->m_pServer->GetUnhandled(), server->m_pServer->GetRefusals()})
            for (const std::string& line : list)
            {
                std::fprintf(stderr, "test server: %s\n", line.c_str());
                any = 1;
            }
        return any;
    }
}
