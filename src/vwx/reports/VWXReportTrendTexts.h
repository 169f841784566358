#pragma once

// The parameter texts of the trend reports, written and read without a window:
//   action trend, state distribution  "2011-03-01,2011-05-31,week[Raised[issueaction-3];B[...]]"
//   user action trend "2011-03-01,2011-05-31,month,[user-4,user-12],[issueaction-3]"
// A column text is its heading, "[", references "<prefix>-<id>" joined by ",", "]". Nothing is
// escaped, so a heading may hold none of ",", ";", "[" and "]" (IsValidTrendHeading).

#include <string>
#include <vector>

namespace TARNIX::VWX
{

// "day", "week", "fortnight", "month", "year" for 0 to 4; "month" for any other index.
const wchar_t* TrendPeriodWord(int index);
// The index of the word; 3 (month) for any other word.
int TrendPeriodIndex(const std::wstring& word);

struct TTrendHead
{
    std::wstring m_strStart; // empty when its separator is missing
    std::wstring m_strEnd;
    std::wstring m_strPeriod;
};
// The parts before the first ",", between it and the second, and from there to the next "["
// (user action trend: the next ","); a part only when its separator and all before it are found.
TTrendHead ReadTrendHead(const std::wstring& text, bool userTrend);

// "YYYY-MM-DD": false unless year, month and day are numbers, none 0, and name a real day.
bool ReadTrendDate(const std::wstring& text, int& year, int& month, int& day);
std::wstring WriteTrendDate(int year, int month, int day);

// A heading that reads back as itself: not empty, none of the four separators.
bool IsValidTrendHeading(const std::wstring& heading);
std::wstring WriteTrendColumn(const std::wstring& heading, const wchar_t* prefix,
                              const std::vector<unsigned int>& ids);
// The heading (empty without a "[" after at least one character) and the IDs of the column
// text; the prefix and "-" are skipped by their length, a number that does not read gives 0.
bool ReadTrendColumn(const std::wstring& column, const wchar_t* prefix, std::wstring& heading,
                     std::vector<unsigned int>& ids);

std::wstring WriteTrendParams(const std::wstring& start, const std::wstring& end, int period,
                              const std::vector<std::wstring>& columns);
// The column texts after the first "[", the final "]" taken off, split at each ";".
std::vector<std::wstring> ReadTrendColumns(const std::wstring& text);

std::wstring WriteUserActionTrendParams(const std::wstring& start, const std::wstring& end,
                                        int period, const std::vector<unsigned int>& users,
                                        const std::vector<unsigned int>& actions);
// The users (ID 0 and pieces that are no user reference dropped) and the chosen actions.
void ReadUserActionTrend(const std::wstring& text, std::vector<unsigned int>& users,
                         std::vector<unsigned int>& actions);

} // namespace TARNIX::VWX
