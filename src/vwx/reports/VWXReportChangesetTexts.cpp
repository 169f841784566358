/*
 * Converts changeset report parameters between lists of numbers and their stored text, with the
 * table VDB::s_atReportParamDtls linking a column's number to its key. The user and release note
 * writers both embed the text of WriteChangesetColumns. Each reader looks for its own part, the
 * columns from the first bracket and the users from the first semicolon, so the same stored text
 * can be handed to both. No state is kept and no error is reported; entries that can't be matched
 * are left out.
 */
#include "vwxreports/VWXReportChangesetTexts.h"

#include "vdb/VDBReportParamDtls.h"

#include <algorithm>
#include <cwchar>

namespace TARNIX::VWX
{

namespace
{

// The table carries no length: it ends at the row whose nColumn is kReportParamEnd, so that value
// itself is never found and gives null.
const VDB::TReportParamDtls* RowOfBit(uint32_t bit)
{
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (row->nColumn == bit)
            return row;
    return nullptr;
}

const VDB::TReportParamDtls* RowOfKey(const std::wstring& key)
{
    if (key.empty())
        return nullptr;
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (key == row->pszKey)
            return row;
    return nullptr;
}

} // namespace

// Tests nTypes2, whereas OfferedChangesetColumns tests nTypes. The masks match by shared bit: a
// mask of 6 takes in types 2 and 4 but not 1.
std::vector<uint32_t> DefaultChangesetColumns(VDB::TReportParamType type)
{
    std::vector<uint32_t> columns;
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if (row->nTypes2 & type)
            columns.push_back(row->nColumn);
    return columns;
}

std::vector<uint32_t> OfferedChangesetColumns(VDB::TReportParamType type,
                                              const std::vector<uint32_t>& present)
{
    std::vector<uint32_t> columns;
    // Walking the table instead of `present` gives the offer in table order, however the present
    // columns are arranged.
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        if ((row->nTypes & type) &&
            std::find(present.begin(), present.end(), row->nColumn) == present.end())
            columns.push_back(row->nColumn);
    return columns;
}

VCM::CString WriteChangesetColumns(const std::vector<uint32_t>& columns)
{
    std::wstring text = L"[";
    bool first = true;
    // A number without a table row adds neither key nor comma. `first` changes after a key is
    // written, so an unknown leading column leaves no stray comma.
    for (uint32_t bit : columns)
        if (const VDB::TReportParamDtls* row = RowOfBit(bit))
        {
            if (!first)
                text += L",";
            text += row->pszKey;
            first = false;
        }
    text += L"]";
    return VCM::CString(text.c_str());
}

std::vector<uint32_t> ReadChangesetColumns(const VCM::CString& text)
{
    const std::wstring all(text.c_str());
    std::vector<uint32_t> columns;
    size_t open = all.find(L'[');
    const size_t close = all.find(L']');
    if (open == std::wstring::npos)
        return columns;
    while (true)
    {
        // A comma beyond the first closing bracket isn't part of the columns. In
        // "[changeid,user];[user-12,user-40]" the search after "user" lands in the user list, so
        // the key is ended at the bracket instead.
        size_t end = all.find(L',', open + 1);
        if (end == std::wstring::npos || (close != std::wstring::npos && end > close))
            end = all.find(L']', open + 1);
        // Without a closing bracket the last key is dropped: "[changeid,user" gives just changeid.
        if (end == std::wstring::npos || end <= open)
            break;
        if (const VDB::TReportParamDtls* row = RowOfKey(all.substr(open + 1, end - open - 1)))
            columns.push_back(row->nColumn);
        if (end == close || all[end] == L']')
            break;
        // The comma takes over the role of the opening bracket, so the next key again starts one
        // character after `open`.
        open = end;
    }
    return columns;
}

// An empty user list is written as ";[]", which ReadChangesetUsers reads back as empty.
VCM::CString WriteUserChangesetParams(const std::vector<uint32_t>& columns,
                                      const std::vector<unsigned int>& users)
{
    std::wstring text(WriteChangesetColumns(columns).c_str());
    text += L";[";
    bool first = true;
    for (unsigned int user : users)
    {
        if (!first)
            text += L",";
        text += VDB::PSZ_XML_USER_REFID;
        text += L"-" + std::to_wstring(user);
        first = false;
    }
    text += L"]";
    return VCM::CString(text.c_str());
}

std::vector<unsigned int> ReadChangesetUsers(const VCM::CString& text)
{
    const std::wstring all(text.c_str());
    std::vector<unsigned int> users;
    const size_t semicolon = all.find(L';');
    if (semicolon == std::wstring::npos)
        return users;
    // Steps over the semicolon and the bracket after it. In "[changeid];[user-12]" the semicolon
    // is at 10, so the first token starts at 12.
    size_t start = semicolon + 2;
    const std::wstring prefix = std::wstring(VDB::PSZ_XML_USER_REFID) + L"-";
    while (start < all.size())
    {
        size_t end = all.find(L',', start);
        if (end == std::wstring::npos)
            end = all.find(L']', start);
        if (end == std::wstring::npos || end <= start)
            break;
        const std::wstring token = all.substr(start, end - start);
        if (token.size() > prefix.size() && token.compare(0, prefix.size(), prefix) == 0)
        {
            const std::wstring digits = token.substr(prefix.size());
            // Ten digits are enough for 4294967295 and can't overflow the 64-bit conversion; the
            // range test below then drops values such as 4294967296. `digits` isn't empty, as the
            // token is longer than the prefix.
            if (digits.size() <= 10 &&
                std::all_of(digits.begin(), digits.end(),
                            [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            {
                const unsigned long long value = std::wcstoull(digits.c_str(), nullptr, 10);
                if (value <= 0xFFFFFFFFull)
                    users.push_back(static_cast<unsigned int>(value));
            }
        }
        start = end + 1;
    }
    return users;
}

// The stream ids stand before the bracket, where ReadChangesetColumns doesn't look, so it can read
// the columns of this text too.
VCM::CString WriteRlsNoteChangesetParams(unsigned int baseStream, unsigned int targetStream,
                                         const std::vector<uint32_t>& columns)
{
    std::wstring text = std::to_wstring(baseStream) + L"," + std::to_wstring(targetStream) + L",";
    text += WriteChangesetColumns(columns).c_str();
    return VCM::CString(text.c_str());
}

} // namespace TARNIX::VWX
