#pragma once

// The local changesets that workspaces reported to the stateful test server, as a test sets
// them: what a stream's "Local Changesets" lists (PeerServerCurrentChanges.cpp).

#include <cstdint>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

struct TPeerCurrentItem
{
    uint16_t m_nType = 1;      // 0 added file, 1 edited file, 2 added folder, 3 and 4 deletes
    std::string m_strPath;     // "/a.txt"
    uint32_t m_nLockFlags = 0; // bit 0 exclusive, bit 3 pending review
};

struct TPeerCurrentChange
{
    uint32_t m_nID = 0;        // the change number
    std::string m_strChangeID; // its text
    uint32_t m_nStream = 0;    // the stream of the workspace that reported it
    std::string m_strDescription;
    std::string m_strClient; // the workspace client that holds it
    std::vector<TPeerCurrentItem> m_aItems;
};

} // namespace TARNIX::TEST
