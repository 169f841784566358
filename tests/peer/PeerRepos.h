#pragma once

// What the test server keeps of repository administration (PeerServerRepos.cpp): per
// repository its change ID formats, the file and stream permissions at its root, the issue
// requirements of its streams and whether the Issue Administration policy is on; server-wide
// the file and stream permissions; the root rights of the report tree. Every write the client
// makes is noted, in order, one line each:
//   "add <name>|<project>|<a><b><c>|<format>|<n1>|<n2>"   connection call 5
//   "rename <repos> <name>"                                view call 77
//   "format <repos> <text>", "version format <repos> <text>" view call 28
//   "files <repos> <id>=<rights>,...", "streams <repos> ..."  view calls 27 and 43 (stream 0)
//   "files <repos>/<stream> ...", "streams <repos>/<stream> ..." the same for one stream
//   "global files <id>=<rights>,...", "global streams ..."     connection calls 33 and 34
//   "requirements <repos> <stream> <id>:<type>+<type>:<m><f>,..." the requirements list's call 1
//   "report root <id>=<rights>,..."                         the report list's call 7
// Refusals come through the fault switch (PeerServerFaults.h); a refused write is not noted.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

// The object type of a repository view's issue requirements list (view call 12).
inline constexpr uint8_t kTypeIssueRequirements = 23;

using TPeerRights = std::vector<std::pair<uint32_t, uint32_t>>; // (user or group, rights)

struct TPeerRequirement
{
    uint32_t m_nID = 0; // user or group; 0 everyone
    std::vector<uint32_t> m_aTypes;
    bool m_bMerged = false;
    bool m_bFullyMerged = false;
};

struct TPeerReposAdmin
{
    std::string m_strChangeFormat;
    std::string m_strVersionFormat;
    TPeerRights m_aFiles;   // the repository root's file permissions
    TPeerRights m_aStreams; // and its stream permissions
    std::map<uint32_t, std::vector<TPeerRequirement>> m_mRequirements; // by stream; 0 the root
    // The own file and stream permissions of streams and stream folders, by stream ID; one
    // without an entry inherits those of the folder that holds it, at the top the root's (and
    // a root without its own, the server-wide ones).
    std::map<uint32_t, TPeerRights> m_mStreamFiles;
    std::map<uint32_t, TPeerRights> m_mStreamStreams;
    bool m_bIssueAdmin = true; // the Issue Administration policy
};

class CPeerRepos
{
public:
    TPeerReposAdmin Get(uint32_t repos) const;
    void Set(uint32_t repos, const TPeerReposAdmin& admin);
    TPeerRights GetGlobal(bool streams) const;
    void SetGlobal(bool streams, const TPeerRights& rights);
    TPeerRights GetReportRoot() const;
    void SetReportRoot(const TPeerRights& rights);
    void Note(const std::string& line);
    std::vector<std::string> GetCalls() const;
    void ClearCalls();

private:
    mutable std::mutex m_oMutex;
    std::map<uint32_t, TPeerReposAdmin> m_mRepos;
    TPeerRights m_aGlobalFiles;
    TPeerRights m_aGlobalStreams;
    TPeerRights m_aReportRoot;
    std::vector<std::string> m_aCalls;
};

// The rights list as the notes write it: "<id>=<rights>,...".
std::string DescribeRights(const TPeerRights& rights);

} // namespace TARNIX::TEST
