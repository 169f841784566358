/*
 * Converts between lists of signed column numbers and the parameter text of the issue reports,
 * guided by the row table VDB::s_atReportParamDtls. Writing goes from columns to a list, from the
 * list to a bracketed part and from the parts to the joined text; reading first finds a part and
 * then turns its list back into columns. The table walks stop at the row whose nColumn is
 * kReportParamEnd. No state is kept between calls, and tokens that match nothing are dropped
 * without an error.
 */
#include "vwxreports/VWXReportIssueTexts.h"

#include "vdb/VDBReportParamDtls.h"

namespace TARNIX::VWX
{

namespace
{

// Reads the column ID as a signed 32-bit number, so 0xFFFFFFFE becomes -2. The sign is what
// separates pseudo fields from issue field IDs in the column lists.
int Pseudo(const VDB::TReportParamDtls& row)
{
    return static_cast<int>(static_cast<int32_t>(row.nColumnID));
}

bool Offered(const VDB::TReportParamDtls& row, VDB::TReportParamType type, unsigned int allowed)
{
    return (row.nTypes & type) != 0 && (row.nColumn & allowed) != 0;
}

// The decimal number at the start of the text; 0 when there is none or it passes 31 bits.
unsigned int Leading(const std::wstring& text)
{
    unsigned long long value = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        // Testing after each digit keeps the value far below the 64-bit limit, however long the
        // digit run is. The bound also lets callers cast the result to int without it turning
        // negative: 2147483647 is kept, 2147483648 gives 0.
        if (value > 0x7FFFFFFFull)
            return 0;
    }
    return static_cast<unsigned int>(value);
}

} // namespace

std::vector<int> DefaultIssueColumns(VDB::TReportParamType type, unsigned int allowed,
                                     unsigned int displayField)
{
    std::vector<int> columns;
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
    {
        // This tests nTypes2 where Offered tests nTypes, so a row can be open to a type without
        // being among its starting columns.
        if ((row->nTypes2 & type) == 0 || (row->nColumn & allowed) == 0)
            continue;
        // The flagged row stands for an issue field, so it adds the display field's ID, or 0
        // without one. Other rows are added only when their number is negative, since a positive
        // one would be read as a field ID.
        if (row->nFlag)
            columns.push_back(displayField != 0 ? static_cast<int>(displayField) : 0);
        else if (Pseudo(*row) < 0)
            columns.push_back(Pseudo(*row));
    }
    return columns;
}

std::wstring WriteIssueColumnList(const std::vector<int>& columns)
{
    std::wstring text;
    for (int column : columns)
    {
        std::wstring token;
        if (column >= 0)
            token = std::wstring(VDB::PSZ_XML_ISSUEFIELD_REFID) + L"-" + std::to_wstring(column);
        else
            for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
                 row->nColumn != VDB::kReportParamEnd; ++row)
                if (Pseudo(*row) == column)
                {
                    token = row->pszKey;
                    break;
                }
        // A negative column found in no table row leaves the token empty and is skipped before the
        // comma is added, so the list gets no empty entry.
        if (token.empty())
            continue;
        if (!text.empty())
            text += L",";
        text += token;
    }
    return text;
}

std::vector<int> ReadIssueColumnList(const std::wstring& list, VDB::TReportParamType type,
                                     unsigned int allowed,
                                     const std::function<bool(unsigned int)>& fieldExists)
{
    std::vector<int> columns;
    size_t from = 0;
    // For "ref,owner" (9 characters) the start moves from 0 to 4 and then to 10, which ends the
    // loop. An empty list or a trailing comma gives one more, empty token, which is skipped.
    while (from <= list.size())
    {
        size_t comma = list.find(L',', from);
        if (comma == std::wstring::npos)
            comma = list.size();
        const std::wstring token = list.substr(from, comma - from);
        from = comma + 1;
        if (token.empty())
            continue;
        for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
             row->nColumn != VDB::kReportParamEnd; ++row)
        {
            if (!Offered(*row, type, allowed))
                continue;
            if (row->nFlag)
            {
                const std::wstring key = row->pszKey;
                // The field row matches by prefix, the other rows by their whole key. With the key
                // "issuefield", the token "issuefield-17" is cut after 11 characters and yields
                // field 17.
                if (token.compare(0, key.size(), key) != 0)
                    continue;
                const unsigned int field =
                    token.size() > key.size() + 1 ? Leading(token.substr(key.size() + 1)) : 0;
                if (field != 0 && fieldExists && fieldExists(field))
                    columns.push_back(static_cast<int>(field));
                // The token is used up even when its field was refused, so no later row is tried
                // for it.
                break;
            }
            if (token == row->pszKey && Pseudo(*row) < 0)
            {
                columns.push_back(Pseudo(*row));
                break;
            }
        }
    }
    return columns;
}

std::wstring WriteIssuePart(const wchar_t* prefix, unsigned int id, const std::wstring& list)
{
    if (list.empty())
        return std::wstring();
    return std::wstring(prefix) + L"-" + std::to_wstring(id) + L"[" + list + L"]";
}

bool FindIssuePart(const std::wstring& params, const wchar_t* prefix, unsigned int id,
                   std::wstring& list)
{
    // The opening bracket is part of the search text, so looking for ID 1 does not stop at
    // "issuetype-17[".
    const std::wstring head = std::wstring(prefix) + L"-" + std::to_wstring(id) + L"[";
    const size_t at = params.find(head);
    if (at == std::wstring::npos)
        return false;
    const size_t start = at + head.size();
    const size_t end = params.find(L']', start);
    list = params.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    return true;
}

bool FindIssueFieldPart(const std::wstring& params, const std::function<bool(unsigned int)>& ofType,
                        unsigned int& field, std::wstring& list)
{
    const std::wstring key = VDB::PSZ_XML_ISSUEFIELD_REFID;
    size_t from = 0;
    while (true)
    {
        const size_t at = params.find(key, from);
        if (at == std::wstring::npos)
            return false;
        const size_t open = params.find(L'[', at);
        if (open == std::wstring::npos)
            return false;
        const size_t idStart = at + key.size() + 1;
        const unsigned int id =
            idStart < open ? Leading(params.substr(idStart, open - idStart)) : 0;
        const size_t close = params.find(L']', open);
        if (id != 0 && ofType && ofType(id))
        {
            field = id;
            list = params.substr(open + 1, close == std::wstring::npos ? std::wstring::npos
                                                                       : close - open - 1);
            return true;
        }
        if (close == std::wstring::npos)
            return false;
        // Continuing after the closing bracket keeps the columns in a refused part's list from
        // being searched. In "issuefield-4[ref];issuefield-9[state]", if only 9 is accepted, the
        // second pass returns field 9 and the list "state".
        from = close + 1;
    }
}

std::wstring JoinIssueParts(const std::vector<std::wstring>& parts)
{
    std::wstring text;
    for (const std::wstring& part : parts)
        if (!part.empty())
            text += (text.empty() ? L"" : L";") + part;
    return text;
}

} // namespace TARNIX::VWX
