#pragma once

// The issue record's shared tables. For now: the placeholders of issue reference formats, as
// the reference format pages list them (TIssueTypeReposRecord::GetNewIssueRef expands them).

namespace TARNIX::VDB
{

struct TIssueRecord
{
    // One placeholder of a reference format: what to write, its short name and its meaning.
    struct TPlaceholder
    {
        const wchar_t* m_pszToken;
        const wchar_t* m_pszLabel;
        const wchar_t* m_pszDescription;
    };
    // Twelve rows in the order the pages list them, ended by a row of three null pointers.
    static const TPlaceholder s_aPlaceholders[];
};

} // namespace TARNIX::VDB
