#pragma once

// The sample the test server serves to a newcomer who has no server of his own: one user who may
// open every perspective, a repository with a few folders and files and some history, a child
// stream, the issue type Bug with a form layout and a few issues, and report templates. The
// run command starts it (tarnix-test-server --sample); the desktop program's tests check that
// every perspective opens on it.

#include <cstdint>
#include <string>

namespace TARNIX::TEST
{

class CPeerModel;

// The access word of the sample's user in its repositories: every perspective and what it needs
// (issues, history, writes, locks, custom actions, merge rules, projects and their
// administration, tasks made, kept merges, reports, task-based work, streams beside projects,
// charts), administration not barred. Not the task administration: its holder administers
// tasks and works on none (gets no workspace for one).
inline constexpr uint32_t SAMPLE_ACCESS = 0x3D7FFDA2u;
// Its server-wide access word: the administration lists, file types and issue administration.
inline constexpr uint32_t SAMPLE_SERVER_ACCESS = 0x3FFu;
// The rights the sample's accounts hold in the server-wide file and stream permissions: every
// right.
inline constexpr uint32_t SAMPLE_GLOBAL_RIGHTS = 0x7FFEu;
// The account an evaluation registration of the Register Server wizard logs in with (the
// defaults of the wizard's two evaluation settings): the sample is a server to evaluate the
// program on, so it knows that account too, with the access of the sample's user. A newcomer
// who keeps the wizard's "I am evaluating" choice sees the sample's repository.
inline constexpr const char* SAMPLE_EVALUATION_USER = "BfmxGrpdozlnd8";
inline constexpr const char* SAMPLE_EVALUATION_PASSWORD = "vardox";

struct TSample
{
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;     // the stream main
    uint32_t m_nDev = 0;      // its child main/dev
    uint32_t m_nReleases = 0; // the stream folder releases, empty
    uint32_t m_nBug = 0;      // the issue type Bug
};

// Fills an empty model with the sample for the user and the evaluation account; false with why when
// a step is refused.
bool BuildSample(CPeerModel& model, const std::string& user, const std::string& password,
                 TSample& out, std::string& why);

// The form layout of the Bug type: a Title, a Severity among three and a Description.
std::string SampleBugLayout();

} // namespace TARNIX::TEST
