#pragma once

// The report tree of the stateful test server's repositories: folders and reports with the
// user's rights on each, the user's rights at the top, what a delete answers, each report's
// two stylesheets (its XSLT and its intermediary XSLT) with what a store answers, and the XML
// data a generation sends.

#include "peer/PeerReportDefs.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

struct TModelReport
{
    uint32_t m_nID = 0;
    uint32_t m_nParent = 0; // 0: the top
    bool m_bFolder = false;
    std::string m_strName;
    std::string m_strDescription;
    uint32_t m_nIssueView = 0;
    uint32_t m_nFlags = 0;
    std::string m_strFileExtension;
    std::string m_strParams;
    uint16_t m_nParamType = 1;
    uint32_t m_nParamFlags = 0;
    uint32_t m_nRights = 0xff;   // the user's rights on the entry
    uint8_t m_nExportType = 2;   // standard
    std::string m_strProperties; // the report properties' bytes as they travel
};

// An entry as the report list sends it (PeerServerReports.cpp).
std::string PeerReportRecord(const TModelReport& report);

class CPeerReports
{
public:
    // Stores a new entry with the next ID; returns it.
    uint32_t Add(TModelReport report);
    // Every entry, in the order added.
    std::vector<TModelReport> All() const;
    std::optional<TModelReport> Find(uint32_t id) const;
    // Replaces the entry of the same ID; false when there is none.
    bool Replace(const TModelReport& report);
    // Templates, permissions and the writes of report definitions.
    CPeerReportDefs& Defs() { return m_oDefs; }
    // The result a delete answers: 0 removes the entry (and 1 for an unknown one), any other
    // value set here is answered as it is and removes nothing.
    uint8_t Delete(uint32_t id);
    void SetDeleteResult(uint8_t result);
    void SetRootRights(uint32_t rights);
    uint32_t GetRootRights() const;
    int GetDeleteCalls() const;

    // A report's stylesheet; nothing when none is stored (a read of it fails).
    std::optional<std::string> GetXSLT(uint32_t id, bool intermediary) const;
    void SetXSLT(uint32_t id, bool intermediary, const std::string& text);
    // What a store answers: 0 stores the text, any other value is answered and stores nothing.
    // The pieces it came in are kept for the tests (GetLastXSLTPieces).
    uint8_t StoreXSLT(uint32_t id, bool intermediary, const std::string& text, int pieces);
    int GetLastXSLTPieces() const;
    void SetStoreXSLTResult(uint8_t result);
    // The XML a report's data generation sends (in pieces of at most 1,000 bytes); nothing:
    // the generation fails on the server.
    void SetGeneratedXML(std::optional<std::string> xml);
    std::optional<std::string> GetGeneratedXML() const;
    // Without XML set, a generation sends the model's own data (ModelReportXML) when this is
    // on, as the sample server does; off, it fails.
    void SetDataFromModel(bool on);
    bool IsDataFromModel() const;
    // Reads the client asked for and stores it made, answered or not.
    int GetXSLTReads() const;
    int GetXSLTStores() const;

private:
    mutable std::mutex m_oMutex;
    std::vector<TModelReport> m_aReports;
    uint32_t m_nNextID = 1;
    uint32_t m_nRootRights = 0xff;
    uint8_t m_nDeleteResult = 0;
    int m_nDeleteCalls = 0;
    std::map<std::pair<uint32_t, bool>, std::string> m_mXSLT; // by report and intermediary
    uint8_t m_nStoreXSLTResult = 0;
    std::optional<std::string> m_strGeneratedXML; // what a generation sends
    bool m_bDataFromModel = false;
    mutable int m_nXSLTReads = 0; // counted by the const read
    int m_nXSLTStores = 0;
    int m_nLastXSLTPieces = 0;
    CPeerReportDefs m_oDefs;
};

} // namespace TARNIX::TEST
