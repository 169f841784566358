#pragma once

// What the stateful test server keeps for report definitions beyond the report list: the
// report templates (view call 49), the permissions of report entries with what reads and
// writes of them answer, what adds and updates answer, and a transcript of every write the
// client made, in order, for the tests to read.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{

struct TModelTemplate
{
    uint32_t m_nID = 0;
    uint8_t m_nType = 2; // category
    std::string m_strName;
    std::string m_strDescription;
    uint32_t m_nFlags = 0;
    uint32_t m_nParamType = 1;
    uint32_t m_nParamFlags = 0;
    std::string m_strFileExtension;
    uint8_t m_nExportType = 2;
    std::string m_strXSLT;             // as added
    std::string m_strIntermediaryXSLT; // as added
};

struct TModelPermissions
{
    bool m_bInherit = true;
    std::vector<std::pair<uint32_t, uint32_t>> m_aEntries; // user or group, rights
};

class CPeerReportDefs
{
public:
    // Stores a template with the next ID (or its own when not 0); returns the ID.
    uint32_t AddTemplate(TModelTemplate entry);
    // By ID ascending.
    std::vector<TModelTemplate> Templates() const;
    void SetAddTemplateResult(uint8_t result);
    uint8_t GetAddTemplateResult() const;
    // The stylesheet call 2 builds for a template without its own: a text naming the template,
    // the report name, the parameter text and which of the two stylesheets was asked; a
    // template unknown or a failure set here answers 1.
    static std::string BuiltXSLT(uint32_t templateID, const std::string& name,
                                 const std::string& params, bool intermediary);
    void SetTemplateXSLTResult(uint8_t result, bool intermediary);
    uint8_t GetTemplateXSLTResult(bool intermediary) const;

    TModelPermissions GetPermissions(uint32_t id) const;
    void SetPermissions(uint32_t id, TModelPermissions permissions);
    // A read of that entry's permissions answers this (0: the list).
    void SetGetPermissionsResult(uint32_t id, uint8_t result);
    uint8_t GetGetPermissionsResult(uint32_t id) const;
    void SetSetPermissionsResult(uint8_t result);
    uint8_t GetSetPermissionsResult() const;
    // The rights a successful permissions write answers.
    void SetNewRights(uint32_t rights);
    uint32_t GetNewRights() const;

    void SetAddResult(uint8_t result);
    uint8_t GetAddResult() const;
    void SetUpdateResult(uint8_t result);
    uint8_t GetUpdateResult() const;

    // Every write, in order: "add <name>", "update <id> <name>", "permissions <id> <n>",
    // "template <name>", "xslt <id> <0|1>".
    void Note(const std::string& line);
    std::vector<std::string> Writes() const;

private:
    mutable std::mutex m_oMutex;
    std::vector<TModelTemplate> m_aTemplates;
    uint32_t m_nNextTemplate = 1;
    uint8_t m_nAddTemplateResult = 0;
    uint8_t m_anTemplateXSLTResult[2] = {0, 0};
    std::map<uint32_t, TModelPermissions> m_mPermissions;
    std::map<uint32_t, uint8_t> m_mGetPermissionsResult;
    uint8_t m_nSetPermissionsResult = 0;
    uint32_t m_nNewRights = 0xff;
    uint8_t m_nAddResult = 0;
    uint8_t m_nUpdateResult = 0;
    std::vector<std::string> m_aWrites;
};

} // namespace TARNIX::TEST
