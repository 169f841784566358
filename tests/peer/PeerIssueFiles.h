#pragma once

// The attachments of issues on the stateful test server (view call 53, object type 36): the
// records of every issue with their contents, and a transcript of every write and transfer the
// client asked for, so that a test sees what was sent (and what was not).

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

struct TModelIssueFile
{
    uint32_t m_nID = 0;
    uint32_t m_nIssue = 0;
    std::string m_strName;
    std::string m_strType;
    std::string m_strContent; // as the client sent it (text in UTF-8)
    bool m_bTask = false;     // of a project item (m_nIssue its ID), not of an issue
};

class CPeerIssueFiles
{
public:
    uint32_t Add(TModelIssueFile file); // gives it the next ID
    bool Update(const TModelIssueFile& file);
    bool Delete(uint32_t id);
    bool SetContent(uint32_t id, const std::string& content);
    // The attachments of an issue, or with `task` of a project item.
    std::vector<TModelIssueFile> GetFiles(uint32_t issue, bool task = false) const;
    bool Find(uint32_t id, TModelIssueFile& out) const;

    // "add a.txt", "update 3", "delete 3", "upload 3 <bytes> in <blocks>", "download 3".
    void Note(const std::string& line);
    std::vector<std::string> GetTranscript() const;
    // The writes of this kind ("add", "update", "delete") answer this result once.
    void RefuseNext(const std::string& kind, uint8_t result);
    uint8_t TakeRefusal(const std::string& kind);

private:
    mutable std::mutex m_oMutex;
    std::vector<TModelIssueFile> m_aFiles;
    std::vector<std::string> m_aTranscript;
    std::map<std::string, uint8_t> m_mRefusals;
    uint32_t m_nNextID = 0;
};

} // namespace TARNIX::TEST
