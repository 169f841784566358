/*
 * Converts the parameter texts of the trend reports to dates, periods, columns and references and
 * back, on plain strings and without shared state. The writers join the parts with fixed
 * separators and the readers look for the same separators from left to right, so a change of
 * layout on one side has to be made on the other. A number that cannot be read becomes 0 and a
 * missing part stays empty, which leaves the caller to decide what to keep.
 */
#include "vwxreports/VWXReportTrendTexts.h"

#include "vdb/VDBReportParamDtls.h"

#include <cwchar>

namespace TARNIX::VWX
{

namespace
{

// The position in this array is the period type that the choice controls use, and the word is what
// goes into the text, so a change of order changes the meaning of both.
const wchar_t* const kPeriods[] = {L"day", L"week", L"fortnight", L"month", L"year"};

// The decimal number of the text, 0 when it does not start with a digit; bounded to 32 bits.
unsigned int Number(const std::wstring& text)
{
    unsigned long long value = 0;
    for (wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<unsigned>(c - L'0');
        // Tested after each digit, so the 64-bit value cannot wrap before the test sees it.
        // 4294967295 is kept, 4294967296 gives 0.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<unsigned int>(value);
}

// The prefix "user" with the IDs 4 and 12 gives "user-4,user-12". No IDs give an empty text, which
// the callers' brackets turn into "[]".
std::wstring Refs(const wchar_t* prefix, const std::vector<unsigned int>& ids)
{
    std::wstring text;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        if (i > 0)
            text += L",";
        text += prefix;
        text += L"-" + std::to_wstring(ids[i]);
    }
    return text;
}

// Keeps empty pieces, so "a;;b" gives three, and an empty text gives one empty piece rather than
// none. A caller that wants no pieces for an empty text has to test for it first.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    size_t from = 0;
    while (true)
    {
        const size_t at = text.find(separator, from);
        pieces.push_back(
            text.substr(from, at == std::wstring::npos ? std::wstring::npos : at - from));
        if (at == std::wstring::npos)
            return pieces;
        from = at + 1;
    }
}

bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    // A text shorter than the start compares as different, so no length test is needed.
    return text.compare(0, start.size(), start) == 0;
}

} // namespace

const wchar_t* TrendPeriodWord(int index)
{
    // The period type 5, which stands for no choice, is therefore written as "month".
    return index >= 0 && index < 5 ? kPeriods[index] : L"month";
}

int TrendPeriodIndex(const std::wstring& word)
{
    for (int i = 0; i < 5; ++i)
        if (word == kPeriods[i])
            return i;
    return 3;
}

TTrendHead ReadTrendHead(const std::wstring& text, bool userTrend)
{
    TTrendHead head;
    const size_t first = text.find(L',');
    if (first == std::wstring::npos)
        return head;
    head.m_strStart = text.substr(0, first);
    const size_t second = text.find(L',', first + 1);
    if (second == std::wstring::npos)
        return head;
    head.m_strEnd = text.substr(first + 1, second - first - 1);
    // In "2011-03-01,2011-05-31,week[" the separators are at 10, 21 and 26, so the period is the 4
    // characters from 22.
    const size_t third = text.find(userTrend ? L',' : L'[', second + 1);
    if (third != std::wstring::npos)
        head.m_strPeriod = text.substr(second + 1, third - second - 1);
    return head;
}

bool ReadTrendDate(const std::wstring& text, int& year, int& month, int& day)
{
    if (text.size() < 10)
        return false;
    year = static_cast<int>(Number(text.substr(0, 4)));
    month = static_cast<int>(Number(text.substr(5, 2)));
    day = static_cast<int>(Number(text.substr(8, 2)));
    // The month has to be in range before it is used as an index into kDays below.
    if (year == 0 || month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2012-02-29 passes with 28 + 1 days, 2011-02-29 does not. By the leap rule 2000 has the extra
    // day and 1900 has not.
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::wstring WriteTrendDate(int year, int month, int day)
{
    wchar_t text[32];
    // The zero padding puts the month at 5 and the day at 8, the fixed positions where
    // ReadTrendDate cuts.
    std::swprintf(text, 32, L"%04d-%02d-%02d", year, month, day);
    return text;
}

bool IsValidTrendHeading(const std::wstring& heading)
{
    return !heading.empty() && heading.find_first_of(L",;[]") == std::wstring::npos;
}

std::wstring WriteTrendColumn(const std::wstring& heading, const wchar_t* prefix,
                              const std::vector<unsigned int>& ids)
{
    return heading + L"[" + Refs(prefix, ids) + L"]";
}

bool ReadTrendColumn(const std::wstring& column, const wchar_t* prefix, std::wstring& heading,
                     std::vector<unsigned int>& ids)
{
    ids.clear();
    heading.clear();
    size_t p = column.find(L'[');
    if (p == std::wstring::npos || p < 1)
        return false;
    heading = column.substr(0, p);
    const size_t skip = std::wcslen(prefix) + 1; // the prefix and "-"
    // p is the separator before the next reference. With the prefix "issueaction", skip is 12, so
    // in "Raised[issueaction-3,issueaction-7]" p is 6, e is 20 and the number is the one character
    // at 19. Then p is 20, e is 34 and the number is at 33. The final "]" at 34 has nothing after
    // it and ends the loop.
    while (p != std::wstring::npos && p + 1 < column.size())
    {
        size_t e = column.find(L',', p + 1);
        if (e == std::wstring::npos)
            e = column.find(L']', p + 1);
        if (e == std::wstring::npos)
            break;
        // Empty brackets, as in "B[]", are too short for a reference and add no ID.
        if (p + skip < e)
            ids.push_back(Number(column.substr(p + skip + 1, e - p - skip - 1)));
        p = e;
    }
    return true;
}

std::wstring WriteTrendParams(const std::wstring& start, const std::wstring& end, int period,
                              const std::vector<std::wstring>& columns)
{
    std::wstring text = start + L"," + end + L"," + TrendPeriodWord(period) + L"[";
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i > 0 ? L";" : L"") + columns[i];
    return text + L"]";
}

std::vector<std::wstring> ReadTrendColumns(const std::wstring& text)
{
    const size_t open = text.find(L'[');
    if (open == std::wstring::npos)
        return {};
    std::wstring list = text.substr(open + 1);
    // Only the outer bracket goes. The last column keeps its own "]", which ReadTrendColumn needs
    // to find the end of the last reference.
    if (!list.empty() && list.back() == L']')
        list.pop_back();
    // Split would return one empty column here.
    if (list.empty())
        return {};
    return Split(list, L';');
}

std::wstring WriteUserActionTrendParams(const std::wstring& start, const std::wstring& end,
                                        int period, const std::vector<unsigned int>& users,
                                        const std::vector<unsigned int>& actions)
{
    // Both pairs of brackets are written even when a list is empty, because the reader tells users
    // from actions by the order of the pairs.
    return start + L"," + end + L"," + TrendPeriodWord(period) + L",[" +
           Refs(VDB::PSZ_XML_USER_REFID, users) + L"],[" +
           Refs(VDB::PSZ_XML_ISSUEACTION_REFID, actions) + L"]";
}

void ReadUserActionTrend(const std::wstring& text, std::vector<unsigned int>& users,
                         std::vector<unsigned int>& actions)
{
    users.clear();
    actions.clear();
    const size_t a = text.find(L'[');
    const size_t b = text.find(L']');
    if (a == std::wstring::npos || b == std::wstring::npos || b < a)
        return;
    const std::wstring user = VDB::PSZ_XML_USER_REFID;
    const std::wstring action = VDB::PSZ_XML_ISSUEACTION_REFID;
    // Without users the reading still goes on to the actions in the second pair.
    if (b > a + 1)
        for (const std::wstring& piece : Split(text.substr(a + 1, b - a - 1), L','))
            if (StartsWith(piece, user) && piece.size() > user.size() + 1)
                if (const unsigned int id = Number(piece.substr(user.size() + 1)))
                    users.push_back(id);
    const size_t c = text.find(L'[', a + 1);
    const size_t d = c == std::wstring::npos ? std::wstring::npos : text.find(L']', c);
    if (c == std::wstring::npos || d == std::wstring::npos || d == c + 1)
        return;
    // Unlike the users, an action with the ID 0 is kept, and a reference without a number counts
    // as 0.
    for (const std::wstring& piece : Split(text.substr(c + 1, d - c - 1), L','))
        if (StartsWith(piece, action))
            actions.push_back(
                piece.size() > action.size() + 1 ? Number(piece.substr(action.size() + 1)) : 0);
}

} // namespace TARNIX::VWX
