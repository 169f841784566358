#pragma once

// The columns a report may list, one row per column, ended by the row whose column bit is bit
// 31. The issue field selection offers the rows whose bits a report asks for.

#include "vdb/VDBException.h"

#include <cstdint>

namespace TARNIX::VDB
{

struct TReportParamDtl
{
    uint32_t nColumn;        // the column's bit
    TReportParamType nTypes; // report parameter types that offer the column
    TReportParamType nTypes2;
    uint32_t nReserved; // 0
    const wchar_t* pszKey;
    const wchar_t* pszName;
    const wchar_t* pszDescription;
    uint32_t nColumnID; // 0, or a small negative marker
    uint32_t nFlag;     // 1 on the issue field value row
};

inline constexpr uint32_t kReportParamEnd = 0x80000000u;

extern const TReportParamDtl s_atReportParamDtls[];

} // namespace TARNIX::VDB
