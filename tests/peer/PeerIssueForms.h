#pragma once

// The forms of the classic issue sheet on the stateful test server: the pages of an issue type
// (connection call 25, object type 19) and the controls on them (connection call 26, object type
// 20, which answers a form ID, message 0, with that form's controls, 0 each, and its end, 1
// with the form ID). Records go out as the client reads them; a control's tenths flag only to
// clients of servers from 2006.1.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

struct TModelIssueForm
{
    uint32_t m_nID = 0;
    uint32_t m_nType = 0;
    std::string m_strTitle;
    uint16_t m_nOrder = 0;
    bool m_bNewIssue = false;
    uint16_t m_nWidth = 400;
    uint16_t m_nHeight = 300;
    bool m_bBackground = false;
    uint8_t m_aBackground[3] = {0, 0, 0};
};

struct TModelIssueFormCtrl
{
    uint32_t m_nID = 0;
    uint32_t m_nForm = 0;
    uint32_t m_nField = 0;
    std::string m_strText;
    uint16_t m_nX = 0, m_nY = 0, m_nWidth = 0, m_nHeight = 0;
    uint8_t m_nKind = 0;
    uint32_t m_nStyle = 0;
    bool m_bTenths = false;
};

class CPeerIssueForms
{
public:
    // The stored record with its new ID.
    uint32_t AddForm(TModelIssueForm form);
    uint32_t AddCtrl(TModelIssueFormCtrl ctrl);
    std::vector<TModelIssueForm> GetForms() const;
    std::vector<TModelIssueFormCtrl> GetCtrls(uint32_t form) const;

private:
    mutable std::mutex m_oMutex;
    uint32_t m_nNextID = 900;
    std::vector<TModelIssueForm> m_aForms;
    std::vector<TModelIssueFormCtrl> m_aCtrls;
};

} // namespace TARNIX::TEST
