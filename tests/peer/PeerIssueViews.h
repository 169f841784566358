#pragma once

// The issue views of the stateful test server, one tree for every repository: folders and
// views with their per-type conditions and the user's rights on each, the rights at the top,
// the permission entries of each entry (inherited from its folder unless set), the parents and
// children of issues, and the requests the client made (GetCalls) so that a test sees what
// reached the server. PeerConditionHolds is the server's own reader of condition texts.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace TARNIX::TEST
{

struct TModelIssue;

struct TModelIssueView
{
    uint32_t m_nID = 0;
    uint32_t m_nParent = 0; // 0: the top
    std::string m_strName;
    bool m_bView = true;                                      // false: a folder
    std::vector<std::pair<uint32_t, std::string>> m_aFilters; // issue type, condition text
    uint32_t m_nRights = 0xff;                                // the user's rights on the entry
    bool m_bTopLevelOnly = false;
};

class CPeerIssueViews
{
public:
    uint32_t Add(TModelIssueView view);
    std::vector<TModelIssueView> All() const;
    std::optional<TModelIssueView> Find(uint32_t id) const;
    // 0 stores it; 1 for an unknown ID; a refusal set by RefuseNext is answered instead.
    uint8_t Update(const TModelIssueView& view);
    uint8_t Delete(uint32_t id);
    void SetRootRights(uint32_t rights);
    uint32_t GetRootRights() const;
    // The permission entries of a view or folder: its own, else its folder's (inherit true).
    bool GetPermissions(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>>& entries,
                        bool& inherit) const;
    void SetPermissions(uint32_t id, const std::vector<std::pair<uint32_t, uint32_t>>& entries);

    // The next call of that name (add, update, delete, children, unchildren) answers result.
    void RefuseNext(const std::string& call, uint8_t result);
    // 0 unless refused; the refusal is spent.
    uint8_t TakeRefusal(const std::string& call);

    // Issue relations.
    uint8_t AddChildren(uint32_t parent, const std::vector<uint32_t>& children);
    uint8_t DeleteChildren(uint32_t parent, const std::vector<uint32_t>& children);
    std::vector<uint32_t> Children(uint32_t parent) const;
    std::vector<uint32_t> Parents(uint32_t child) const;

    // The review changeset paired with an issue (0: none), as its records carry it.
    void SetReview(uint32_t issue, uint32_t change);
    uint32_t Review(uint32_t issue) const;

    // An entry of an issue's history: who performed which action.
    void AddHistory(uint32_t issue, uint32_t user, uint32_t action);
    // (issue, user, action) of every entry, in the order added.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> History() const;

    void Note(const std::string& call);
    std::vector<std::string> GetCalls() const;

private:
    mutable std::mutex m_oMutex;
    std::vector<TModelIssueView> m_aViews;
    uint32_t m_nNextID = 1;
    uint32_t m_nRootRights = 0xff;
    std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> m_mPermissions;
    std::map<std::string, uint8_t> m_mRefusals;
    std::vector<std::pair<uint32_t, uint32_t>> m_aRelations; // parent, child
    std::vector<std::string> m_aCalls;
    std::map<uint32_t, uint32_t> m_mReviews;
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> m_aHistory;
};

// Whether the issue meets the condition text (the tagged form of COND, DB, INT, STR and BOOL
// elements). Field values are read from the issue's property list; the pseudo-fields 0x10000
// to 0x40000 are its ID, type, state and owner. An empty text or one that reads as nothing
// holds for every issue.
bool PeerConditionHolds(const std::string& text, const TModelIssue& issue);

} // namespace TARNIX::TEST
