#pragma once

// The project items the stateful test server keeps (projects, versions, features, tasks,
// releases and folders of a repository) and what the client asked of them. Kept beside the
// model (CPeerModel::Projects) and guarded on its own: the server's thread changes it while a
// test reads it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

struct TModelProjectItem
{
    uint32_t m_nID = 0;
    uint32_t m_nStream = 0;     // the linked stream; 0 none
    uint32_t m_nCreateFrom = 0; // the item whose stream a new stream is made from
    bool m_bCreateNewStream = false;
    uint32_t m_nParent = 0;
    std::string m_strName;
    std::string m_strDescription;
    std::string m_strURL;
    uint8_t m_nType = 0; // 0 project, 1 version, 2 feature, 3 task, 4 release, 5 folder
    uint32_t m_nProject = 0;
    uint32_t m_nVersion = 0;
    uint32_t m_nOwner = 0;
    uint32_t m_nOwnerGroup = 0;  // the group a task waits in, owned by no user; 0 none
    bool m_bWorkStarted = false; // the owner started work on it (In Progress)
    uint8_t m_nPriority = 3;
    uint8_t m_nState = 0; // 0 open, 1 completed, 2 closed, 3 rejected
    uint32_t m_nChangeset = 0;
    uint32_t m_nTaskNumber = 0; // the number within the project
    bool m_bPendingMerges = false;
    bool m_bMergeRuleSource = false;
    bool m_bMergeRuleDestination = false;
};

class CPeerProjects
{
public:
    // The item, given the next ID; its ID.
    uint32_t Add(TModelProjectItem item);
    // The item under its own ID (replacing one of that ID); later IDs come after it.
    void Put(const TModelProjectItem& item);
    std::optional<TModelProjectItem> Find(uint32_t id) const;
    std::vector<TModelProjectItem> All() const;
    // Replaces the item of the record's ID; false when there is none.
    bool Replace(const TModelProjectItem& item);
    bool Remove(uint32_t id);
    // The children of an item whose type and display state bits are in the mask, ordered as
    // the client orders them (by type, folder-like features first, priority, name).
    std::vector<TModelProjectItem> Children(uint32_t parent, uint32_t mask) const;
    std::vector<TModelProjectItem> OfStream(uint32_t stream) const;
    // The item's type and state bits of a query mask.
    static uint32_t TypeBit(const TModelProjectItem& item);
    static uint32_t StateBit(const TModelProjectItem& item);

    // What the client asked, in order ("children 0 0x83f0", "update 5 state 1 owner 0 ...",
    // "change parent 5 2", ...).
    std::vector<std::string> GetCalls() const;
    void ClearCalls();
    void Note(const std::string& call);
    // The answer of the next calls of a method (list code 1 add, 2 delete, 3 update, 5 change
    // parent, 6 linked stream, 8 link a changeset (0: as the server would), 12 organise); once
    // each, in order.
    void RefuseNext(uint16_t code, uint8_t result);
    // The result a refusal armed for the call, else 0xFF.
    uint8_t TakeRefusal(uint16_t code);
    // The parent stream of an item is empty (call 11).
    void SetParentStreamEmpty(bool empty) { m_bParentEmpty = empty; }
    bool GetParentStreamEmpty() const { return m_bParentEmpty; }

private:
    mutable std::mutex m_oMutex;
    std::map<uint32_t, TModelProjectItem> m_mItems;
    uint32_t m_nNextID = 1;
    std::vector<std::string> m_aCalls;
    std::map<uint16_t, std::vector<uint8_t>> m_mRefusals;
    bool m_bParentEmpty = false;
};

} // namespace TARNIX::TEST
