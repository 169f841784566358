#pragma once

// The merge rules the stateful test server keeps (a source stream, a destination stream, two
// switches and two filter texts each) and the state of changesets along them (1 pending, 2
// excluded, 4 in progress; a changeset without an entry is unmerged), with what the client
// wrote. Kept beside the model (CPeerModel::MergeRules) and guarded on its own: the server's
// thread changes it while a test reads it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace TARNIX::TEST
{

struct TModelMergeRule
{
    uint32_t m_nID = 0;
    uint32_t m_nSource = 0;
    uint32_t m_nDestination = 0;
    uint16_t m_nOptions = 0; // bit 0 automatic, bit 1 pending
    std::string m_strInclude;
    std::string m_strExclude;
};

class CPeerMergeRules
{
public:
    // The rule under the next ID; 0 when a rule of the same two streams exists.
    uint32_t Add(TModelMergeRule rule);
    // Replaces the rule of the record's ID; false when there is none.
    bool Update(const TModelMergeRule& rule);
    bool Remove(uint32_t id);
    std::optional<TModelMergeRule> Find(uint32_t id) const;
    std::vector<TModelMergeRule> All() const;

    // The state of a changeset along the streams' rule; 0 without an entry.
    uint16_t State(uint32_t source, uint32_t destination, uint32_t change) const;
    // Sets the entry (state 0 removes it); false when `mustExist` and there is none, or when
    // not and there is one.
    bool SetState(uint32_t source, uint32_t destination, uint32_t change, uint16_t state,
                  bool mustExist);
    bool ClearState(uint32_t source, uint32_t destination, uint32_t change);

    // A stream folder's merge-rule word, sent with its stream record (0 when none was set).
    void SetStreamWord(uint32_t stream, uint32_t word);
    uint32_t StreamWord(uint32_t stream) const;

    // What the client wrote, in order: "add rule 1 2 opts 1 inc * exc ", "update rule 3 ...",
    // "delete rule 3", "add 5 1 2 state 1", "update ...", "delete ...", "list 1 2 state 1".
    std::vector<std::string> GetCalls() const;
    void ClearCalls();
    void Note(const std::string& call);

private:
    mutable std::mutex m_oMutex;
    std::map<uint32_t, TModelMergeRule> m_mRules;
    uint32_t m_nNextID = 1;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, uint16_t> m_mStates;
    std::vector<std::string> m_aCalls;
    std::map<uint32_t, uint32_t> m_mStreamWords;
};

} // namespace TARNIX::TEST
