#pragma once

// The report that a new issue was created (message kMsgIssueCreated of CIssueEnum::DoAction),
// held back on one connection proxy while a window that tells the user of the creation in its
// own words runs the creation. The hold counts, and the creation may run on a worker thread
// while the window waits.

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

// Holds the report on the proxy for the life of the object; a null proxy holds nothing.
class CIssueCreatedReportHold
{
public:
    explicit CIssueCreatedReportHold(const VRM::IConnectionProxyBase* proxy);
    ~CIssueCreatedReportHold();
    CIssueCreatedReportHold(const CIssueCreatedReportHold&) = delete;
    CIssueCreatedReportHold& operator=(const CIssueCreatedReportHold&) = delete;

    // Whether a hold is taken on the proxy now.
    static bool IsHeld(const VRM::IConnectionProxyBase* proxy);

private:
    const VRM::IConnectionProxyBase* m_pProxy;
};

} // namespace TARNIX::VRO
