#pragma once

// The parameters a report may list, one row per parameter, ended by the row whose bit is bit
// 31. Each row says which report parameter types offer it, for which it is on in a new report,
// the word a parameter text spells it with, its label and description, and the issue property
// it stands for. The issue field selection, the parameter controls and the template wizard
// show the rows in table order.

#include "vdb/VDBException.h"

#include <cstdint>

namespace TARNIX::VDB
{

// One bit per report parameter.
enum TReportParam : uint32_t
{
    REPORT_PARAM_REF = 0x1,
    REPORT_PARAM_ISSUEFIELD = 0x2,
    REPORT_PARAM_STATE = 0x4,
    REPORT_PARAM_OWNER = 0x8,
    REPORT_PARAM_OPERATOR = 0x10,
    REPORT_PARAM_PREV_OPERATOR = 0x20,
    REPORT_PARAM_DATE = 0x40,
    REPORT_PARAM_TIME = 0x80,
    REPORT_PARAM_CHANGESET = 0x100,
    REPORT_PARAM_TOTAL_TIME = 0x200,
    REPORT_PARAM_CHANGEID = 0x400,
    REPORT_PARAM_STREAM = 0x800,
    REPORT_PARAM_CLIENT = 0x1000,
    REPORT_PARAM_USER = 0x2000,
    REPORT_PARAM_DESCRIPTION = 0x4000,
    REPORT_PARAM_ISMERGE = 0x8000,
    REPORT_PARAM_FILES = 0x10000,
    REPORT_PARAM_FILECOUNT = 0x20000,
    REPORT_PARAM_FILEADDCOUNT = 0x40000,
    REPORT_PARAM_FILEEDITCOUNT = 0x80000,
    REPORT_PARAM_FILEDELETECOUNT = 0x100000,
    REPORT_PARAM_END = 0x80000000u,
};

struct TReportParamDtl
{
    uint32_t nColumn;         // the parameter's bit (TReportParam)
    TReportParamType nTypes;  // report parameter types that offer the parameter
    TReportParamType nTypes2; // types for which a new report has it on
    uint32_t nReserved;       // 0
    const wchar_t* pszKey;    // the word of a parameter text
    const wchar_t* pszName;   // label
    const wchar_t* pszDescription;
    uint32_t nColumnID; // 0, or a negative marker of an issue property that is no issue field
    uint32_t nFlag;     // 1: the key is followed by "-" and an issue field ID
};
using TReportParamDtls = TReportParamDtl;

inline constexpr uint32_t kReportParamEnd = REPORT_PARAM_END;

extern const TReportParamDtl s_atReportParamDtls[];

// The prefixes of references in report parameter texts: the prefix, "-" and the decimal ID.
inline constexpr const wchar_t* PSZ_XML_ISSUETYPE_REFID = L"issuetype";
inline constexpr const wchar_t* PSZ_XML_ISSUEFIELD_REFID = L"issuefield";
inline constexpr const wchar_t* PSZ_XML_ISSUEACTION_REFID = L"issueaction";
inline constexpr const wchar_t* PSZ_XML_ISSUESTATE_REFID = L"issuestate";
inline constexpr const wchar_t* PSZ_XML_USER_REFID = L"user";

} // namespace TARNIX::VDB
