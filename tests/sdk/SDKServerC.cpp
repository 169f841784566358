#include "SDKServerC.h"

#include "peer/PeerModel.h"
#include "peer/PeerServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

using namespace TARNIX::TEST;

namespace
{

// A copy of the text the C caller frees with free().
char* HandOut(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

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
        model.AddFileType({"application/generic", "", "*.bin", "b"});
        model.AddFileType({"text/plain", "", "*.txt", "ud"});
        model.AddFileType({"application/symlink", "", "", "sb"});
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

    void tnxtest_server_add_user(TNXTestServer* server, const char* user, const char* password)
    {
        if (server)
            server->m_oModel.AddUser(user ? user : "", password ? password : "");
    }

    void tnxtest_server_set_access(TNXTestServer* server, unsigned int access)
    {
        if (server)
            server->m_oModel.SetReposAccess(1, access);
    }

    char* tnxtest_server_content(TNXTestServer* server, const char* stream)
    {
        if (!server || !stream)
            return nullptr;
        const CPeerModel& model = server->m_oModel;
        // The stream by its path of names, from the repositories' top-level streams down.
        uint32_t found = 0;
        for (const TModelRepos& repos : model.GetRepositories())
            for (const uint32_t id : repos.m_aStreams)
            {
                std::string path;
                for (auto at = model.FindStream(id); at; at = model.FindStream(at->m_nParent))
                {
                    path = path.empty() ? at->m_strName : at->m_strName + "/" + path;
                    if (!at->m_nParent)
                        break;
                }
                if (path == stream)
                    found = id;
            }
        if (!found)
            return nullptr;
        std::string text;
        for (const auto& [path, value] : model.GetStreamContent(found))
        {
            const auto file = model.FindFileAt(found, path);
            const bool link = file && file->m_aRevisions.back().m_strType == "application/symlink";
            text += path + "\t" + (link ? "link:" : "") + value + "\n";
        }
        return HandOut(text);
    }

    char* tnxtest_server_issue_state(TNXTestServer* server, unsigned int issue,
                                     unsigned int* changes)
    {
        if (changes)
            *changes = 0;
        const auto found = server ? server->m_oModel.FindIssue(issue) : std::nullopt;
        std::string name;
        if (found)
        {
            if (changes)
                *changes = static_cast<unsigned int>(found->m_aChanges.size());
            for (const TModelIssueState& state : server->m_oModel.GetIssueStates())
                if (state.m_nID == found->m_nState)
                    name = state.m_strName;
        }
        return HandOut(name);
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
