#include "vdb/VDBReposConfig.h"

#include <cwchar>

#include "vcm/VCMByteOrder.h"
#include "vdb/VDBFieldList.h"
#include "vdb/VDBServerTables.h"

namespace TARNIX::VDB
{

namespace
{

bool IsMarker(wchar_t ch)
{
    return ch == L'$' || ch == L'@' || ch == L'^';
}

// A NUL in the format is no placeholder letter (wcschr would find the terminator).
bool IsOneOf(const wchar_t* letters, wchar_t ch)
{
    return ch != 0 && std::wcschr(letters, ch) != nullptr;
}

bool IsDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// Decimal; with width w > 0 a number of at most w digits is padded to w + 1 digits.
VCM::CString Padded(unsigned long long value, int width)
{
    VCM::CString text;
    text.Format(L"%llu", value);
    if (width > 0 && text.GetLength() <= width)
        text = VCM::CString(L'0', width + 1 - text.GetLength()) + text;
    return text;
}

VCM::CString Number(unsigned long long value)
{
    return Padded(value, 0);
}

VCM::CString MonthAbbreviation(const std::tm* now)
{
    wchar_t buffer[64];
    if (!now || std::wcsftime(buffer, 64, L"%b", now) == 0)
        return VCM::CString();
    return VCM::CString(buffer);
}

bool GetU16(const VCM::CProperties& props, unsigned short id, unsigned short& value)
{
    return props.GetProperty(id, value);
}

void SetU16(VCM::CProperties& props, unsigned short id, unsigned short value)
{
    unsigned char bytes[2];
    VCM::PutBE16(bytes, value);
    if (!props.ChangeProperty(id, bytes, 2))
        props.AddProperty(id, bytes, 2);
}

// Per-user counter: the user's number, then advanced; a new user starts at 1.
unsigned int NextPerUser(VCM::CArray<unsigned int>& users, VCM::CArray<unsigned int>& numbers,
                         unsigned userID)
{
    const int k = users.FindIdx(userID);
    if (k >= 0 && k < numbers.GetCount())
        return numbers[k]++;
    if (k >= 0)
    {
        // The arrays were stored out of step: give the user a counter at its index.
        numbers.SetAtGrow(k, 2);
        return 1;
    }
    users.Add(userID);
    numbers.SetAtGrow(users.GetCount() - 1, 2);
    return 1;
}

std::tm* LocalNow(std::tm& storage)
{
    const std::time_t t = std::time(nullptr);
    if (t == static_cast<std::time_t>(-1) || !localtime_r(&t, &storage))
        return nullptr;
    return &storage;
}

// Reads a reference format by the grammar changeset and issue references share: '$', '@' and
// '^' are markers (a doubled one is a literal one); after a marker a digit sets the width and
// each letter of letters is a placeholder, handed to expand(letter, width, i, out), which
// appends its value and may move i past text the placeholder consumes. keepPlaceholder: a
// placeholder letter leaves placeholder mode on (changesets) or ends it (issues). Any other
// character is copied and ends placeholder mode.
template <typename Expand>
VCM::CString ScanNameFormat(const VCM::CString& format, const wchar_t* letters,
                            bool keepPlaceholder, Expand expand)
{
    VCM::CString out;
    bool placeholder = false;
    int width = 0;
    wchar_t previous = 0;
    for (int i = 0; i < format.GetLength(); ++i)
    {
        const wchar_t ch = format[i];
        if (IsMarker(ch))
        {
            if (ch == previous)
                out += ch;
            else
            {
                placeholder = true;
                width = 0;
            }
        }
        else if (placeholder && IsDigit(ch))
            width = ch - L'0';
        else if (placeholder && IsOneOf(letters, ch))
        {
            expand(ch, width, i, out);
            if (!keepPlaceholder)
            {
                placeholder = false;
                width = 0;
            }
        }
        else if (!placeholder && (IsDigit(ch) || IsOneOf(letters, ch)))
            out += ch;
        else
        {
            out += ch;
            placeholder = false;
            width = 0;
        }
        previous = format[i];
    }
    return out;
}

} // namespace

// "config": one row per repository.
const TFileDef* CReposConfigTable::GetFileDef() const
{
    static const TFileDef def = {L"config", true};
    return &def;
}

const TIndexDef* CReposConfigTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_REPOS_CONFIG_FIELDS(X)                                                              \
    X(ID, UInt32, 0)                      /* row ID */                                             \
    X(ChangeRefFormat, String1, 0)        /* changeset reference format */                         \
    X(NextChangeNo, UInt32, 0)            /* next changeset number ($n) */                         \
    X(NextChangeRef, UInt32, 0)           /* next changeset reference number */                    \
    X(LastIntegChangeRef, UInt32, 0)      /* last integrated changeset reference */                \
    X(NextChangeUser, UInt32Array, 0)     /* users with a per-user counter ($U) */                 \
    X(anNextChangeNo, UInt32Array, 0)     /* their next numbers, same index */                     \
    X(RequiredIssueTypes, UInt32Array, 0) /* issue types a changeset must reference */             \
    X(Identity, Identity, 0)              /* repository identity */                                \
    X(Props, Properties, 0)               /* daily counter, workspace identity, formats */
TARNIX_VDB_DEFINE_FIELDS(TReposConfigRecord, CReposConfigTable, TARNIX_REPOS_CONFIG_FIELDS)
#undef TARNIX_REPOS_CONFIG_FIELDS

bool TReposConfigRecord::operator!=(const TReposConfigRecord& other) const
{
    return ID != other.ID || ChangeRefFormat != other.ChangeRefFormat ||
           NextChangeNo != other.NextChangeNo || NextChangeRef != other.NextChangeRef ||
           LastIntegChangeRef != other.LastIntegChangeRef ||
           NextChangeUser != other.NextChangeUser || anNextChangeNo != other.anNextChangeNo ||
           RequiredIssueTypes != other.RequiredIssueTypes || Props != other.Props;
}

VCM::CIdentity TReposConfigRecord::GetWorkspaceIdentity() const
{
    VCM::CIdentity identity;
    Props.GetProperty(11, identity);
    return identity;
}

void TReposConfigRecord::SetWorkspaceIdentity(const VCM::CIdentity& identity)
{
    if (!Props.ChangeProperty(11, identity.GetData(), VCM::CIdentity::SIZE))
        Props.AddProperty(11, identity.GetData(), VCM::CIdentity::SIZE);
}

const TReposConfigRecord::TPlaceholder TReposConfigRecord::s_aPlaceholders[] = {
    {L"$n", L"changes count", L"The next change number to be allocated", false},
    {L"$N", L"day changes count", L"The next change number on the current day", false},
    {L"$t", L"stream changes count", L"The next change number for the current stream", false},
    {L"$u", L"user name", L"The user name", false},
    {L"$U", L"user changes count", L"The total number of changes submitted by the current user",
     false},
    {L"$c", L"client", L"The client", false},
    {L"$p", L"project name", L"The name of the project the version belongs to", true},
    {L"$v", L"version name", L"The name of the version", true},
    {L"$s", L"stream name", L"The name of the current stream", false},
    {L"$S", L"stream path", L"The name and path of the current stream", false},
    {L"$d", L"day", L"The day of the month in digits (e.g. 31)", false},
    {L"$m", L"month", L"The month in digits (e.g. 11)", false},
    {L"$M", L"month", L"The abbreviated month name (e.g. feb)", false},
    {L"$y", L"year", L"The 4-digit year (e.g. 2003)", false},
    {nullptr, nullptr, nullptr, false},
};

VCM::CString TReposConfigRecord::GetVersionChangeRefFormat() const
{
    VCM::CString format;
    Props.GetProperty(18, format);
    return format;
}

VCM::CString TReposConfigRecord::GetNewChangeID(const VCM::CString& u, const VCM::CString& c,
                                                unsigned userID, const VCM::CString& s,
                                                const VCM::CString& S, unsigned t)
{
    return GenerateChangeID(ChangeRefFormat, u, c, userID, s, S, t, VCM::CString(), VCM::CString());
}

VCM::CString TReposConfigRecord::GetNewVersionChangeID(const VCM::CString& u, const VCM::CString& c,
                                                       unsigned userID, const VCM::CString& s,
                                                       const VCM::CString& S, unsigned t,
                                                       const VCM::CString& p, const VCM::CString& v)
{
    return GenerateChangeID(GetVersionChangeRefFormat(), u, c, userID, s, S, t, p, v);
}

VCM::CString TReposConfigRecord::GenerateChangeID(const VCM::CString& format, const VCM::CString& u,
                                                  const VCM::CString& c, unsigned userID,
                                                  const VCM::CString& s, const VCM::CString& S,
                                                  unsigned t, const VCM::CString& p,
                                                  const VCM::CString& v)
{
    std::tm storage{};
    return GenerateChangeID(format, u, c, userID, s, S, t, p, v, LocalNow(storage));
}

VCM::CString TReposConfigRecord::GenerateChangeID(const VCM::CString& format, const VCM::CString& u,
                                                  const VCM::CString& c, unsigned userID,
                                                  const VCM::CString& s, const VCM::CString& S,
                                                  unsigned t, const VCM::CString& p,
                                                  const VCM::CString& v, const std::tm* now)
{
    const VCM::CString user = u.empty() ? VCM::CString(L"auto-merge") : u;
    const VCM::CString client = c.empty() ? VCM::CString(L"auto-merge") : c;
    return ScanNameFormat(
        format, L"nNUydmMucsStpv", true,
        [&](wchar_t ch, int width, int&, VCM::CString& out)
        {
            switch (ch)
            {
            case L'n':
                out += Padded(NextChangeNo++, width);
                break;
            case L'N':
                if (now)
                {
                    const unsigned short year = static_cast<unsigned short>(now->tm_year + 1900);
                    const unsigned short month = static_cast<unsigned short>(now->tm_mon + 1);
                    const unsigned short day = static_cast<unsigned short>(now->tm_mday);
                    unsigned short y = 0, m = 0, d = 0;
                    if (GetU16(Props, 2, y) && GetU16(Props, 3, m) && GetU16(Props, 4, d) &&
                        y == year && m == month && d == day)
                    {
                        unsigned int daily = 0;
                        if (Props.GetProperty(5, daily))
                        {
                            out += Number(daily);
                            Props.SetProperty(5, daily + 1);
                        }
                    }
                    else
                    {
                        out += L"1";
                        SetU16(Props, 2, year);
                        SetU16(Props, 3, month);
                        SetU16(Props, 4, day);
                        Props.SetProperty(5, 2u);
                    }
                }
                break;
            case L'U':
                out += Number(NextPerUser(NextChangeUser, anNextChangeNo, userID));
                break;
            case L'y':
                if (now)
                    out += VCM::CString().Format(L"%04d", now->tm_year + 1900);
                break;
            case L'm':
                if (now)
                    out += Number(static_cast<unsigned>(now->tm_mon + 1));
                break;
            case L'd':
                if (now)
                    out += Number(static_cast<unsigned>(now->tm_mday));
                break;
            case L'M':
                out += MonthAbbreviation(now);
                break;
            case L'u':
                out += user;
                break;
            case L'c':
                out += client;
                break;
            case L's':
                out += s;
                break;
            case L'S':
                out += S;
                break;
            case L't':
                out += Padded(t, width);
                break;
            case L'p':
                out += p;
                break;
            case L'v':
                out += v;
                break;
            }
        });
}

// "issue_type_repos": one row per issue type.
const TFileDef* CIssueTypeReposTable::GetFileDef() const
{
    static const TFileDef def = {L"issue_type_repos", false};
    return &def;
}

const TIndexDef* CIssueTypeReposTable::GetIndexDefs() const
{
    static const TIndexDef defs[] = {
        {false, 1, {0}, nullptr, nullptr, nullptr}, // ID
        {false, 0, {0}, nullptr, nullptr, nullptr},
    };
    return defs;
}

#define TARNIX_ISSUE_TYPE_REPOS_FIELDS(X)                                                          \
    X(ID, UInt32, 0)                   /* issue type (TIssueTypeRecord::ID) */                     \
    X(NextIssueNo, UInt32, 0)          /* next issue number ($n) */                                \
    X(LastChangeNo, UInt32, 0)         /* next daily number ($N) */                                \
    X(LastChangeYear, UInt16, 0)       /* date of the daily number: year */                        \
    X(LastChangeMonth, UInt16, 0)      /* month 1-12 */                                            \
    X(LastChangeDay, UInt16, 0)        /* day of month */                                          \
    X(anNextIssueUser, UInt32Array, 0) /* users with a per-user counter ($U) */                    \
    X(anNextIssueNo, UInt32Array, 0)   /* their next numbers, same index */                        \
    X(Properties, Properties, 0)       /* server-defined */
TARNIX_VDB_DEFINE_FIELDS(TIssueTypeReposRecord, CIssueTypeReposTable,
                         TARNIX_ISSUE_TYPE_REPOS_FIELDS)
#undef TARNIX_ISSUE_TYPE_REPOS_FIELDS

bool TIssueTypeReposRecord::operator==(const TIssueTypeReposRecord& other) const
{
    return ID == other.ID && NextIssueNo == other.NextIssueNo &&
           LastChangeNo == other.LastChangeNo && LastChangeYear == other.LastChangeYear &&
           LastChangeMonth == other.LastChangeMonth && LastChangeDay == other.LastChangeDay;
}

VCM::CString TIssueTypeReposRecord::GetNewIssueRef(const TIssueTypeRecord& type,
                                                   const VCM::CString& u, const VCM::CString& c,
                                                   unsigned userID, unsigned g,
                                                   VCM::CProperties fieldValues,
                                                   CIterator<TIssueFieldRecord>& fields)
{
    std::tm storage{};
    return GetNewIssueRef(type, u, c, userID, g, fieldValues, fields, LocalNow(storage));
}

VCM::CString TIssueTypeReposRecord::GetNewIssueRef(const TIssueTypeRecord& type,
                                                   const VCM::CString& u, const VCM::CString& c,
                                                   unsigned userID, unsigned g,
                                                   const VCM::CProperties& fieldValues,
                                                   CIterator<TIssueFieldRecord>& fields,
                                                   const std::tm* now)
{
    const VCM::CString& format = type.IssueRefFormat;
    return ScanNameFormat(
        format, L"nGgNUydmMucf", false,
        [&](wchar_t ch, int width, int& i, VCM::CString& out)
        {
            switch (ch)
            {
            case L'n':
                out += Padded(NextIssueNo++, width);
                break;
            case L'G':
                out += Padded(type.GetGlobalIssueNo(), width);
                break;
            case L'g':
                out += Padded(g, width);
                break;
            case L'N':
                if (now)
                {
                    const unsigned short year = static_cast<unsigned short>(now->tm_year + 1900);
                    const unsigned short month = static_cast<unsigned short>(now->tm_mon + 1);
                    const unsigned short day = static_cast<unsigned short>(now->tm_mday);
                    if (LastChangeYear == year && LastChangeMonth == month && LastChangeDay == day)
                    {
                        if (LastChangeNo != 0)
                            out += Number(LastChangeNo++);
                    }
                    else
                    {
                        out += L"1";
                        LastChangeYear = year;
                        LastChangeMonth = month;
                        LastChangeDay = day;
                        LastChangeNo = 2;
                    }
                }
                break;
            case L'U':
                out += Number(NextPerUser(anNextIssueUser, anNextIssueNo, userID));
                break;
            case L'y':
                if (now)
                    out += VCM::CString().Format(L"%04d", now->tm_year + 1900);
                break;
            case L'm':
                if (now)
                    out += VCM::CString().Format(L"%02d", now->tm_mon + 1);
                break;
            case L'd':
                if (now)
                    out += VCM::CString().Format(L"%02d", now->tm_mday);
                break;
            case L'M':
                out += MonthAbbreviation(now);
                break;
            case L'u':
                out += u;
                break;
            case L'c':
                out += c;
                break;
            case L'f':
            {
                if (i + 1 >= format.GetLength() || format[i + 1] != L'|')
                    break;
                const int close = format.Find(L'|', i + 2);
                if (close < 0)
                    break;
                const VCM::CString name(format.Mid(i + 2, close - i - 2));
                i = close;
                if (!fields.IsOpen())
                {
                    out += name + L"Value";
                    break;
                }
                TIssueFieldRecord field;
                field.Type = type.ID;
                fields.SetKeyFilter(&field, 1, KeyFilterEqual);
                for (bool more = fields.GetFirst(&field); more && field.Type == type.ID;
                     more = fields.GetNext(&field))
                {
                    if (field.Name != name)
                        continue;
                    VCM::CString value;
                    if (field.ID <= 0xFFFF &&
                        fieldValues.GetProperty(static_cast<unsigned short>(field.ID), value))
                        out += value;
                    break;
                }
                fields.ResetKeyFilter();
                break;
            }
            }
        });
}

} // namespace TARNIX::VDB
