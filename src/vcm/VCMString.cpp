#include "vcm/VCMString.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace TARNIX::VCM
{

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        wxString::operator=(other);
    return *this;
}

CString& CString::operator=(const wxString& other)
{
    if (static_cast<const wxString*>(this) != &other)
        wxString::operator=(other);
    return *this;
}

CString& CString::operator=(CString&& other) noexcept
{
    return operator=(static_cast<wxString&&>(other));
}

CString& CString::operator=(wxString&& other) noexcept
{
    if (static_cast<wxString*>(this) != &other)
    {
        wxString::swap(other);
        other.clear();
    }
    return *this;
}

CString& CString::operator=(const wchar_t* text)
{
    wxString::operator=(text ? text : L"");
    return *this;
}

CString& CString::operator=(const char* text)
{
    wxString::operator=(wxString::FromAscii(text ? text : ""));
    return *this;
}

CString& CString::operator+=(wchar_t ch)
{
    wxString::operator+=(ch);
    return *this;
}

CString& CString::operator+=(const wchar_t* text)
{
    if (text)
        wxString::operator+=(text);
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    wxString::operator+=(static_cast<const wxString&>(other));
    return *this;
}

CString& CString::operator+=(const wxString& other)
{
    wxString::operator+=(other);
    return *this;
}

bool CString::IsSame(const wchar_t* text, size_t count) const
{
    return length() == count && std::wmemcmp(wc_str(), text, count) == 0;
}

bool CString::operator==(const wchar_t* text) const
{
    if (!text)
        return empty();
    return IsSame(text, std::wcslen(text));
}

int CString::Compare(const wchar_t* text) const
{
    return wxString::Cmp(text ? text : L"");
}

int CString::CompareNoCase(const wchar_t* text) const
{
    return wxString::CmpNoCase(text ? text : L"");
}

wchar_t CString::GetAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= length())
        return 0;
    return wc_str()[index];
}

CString& CString::TrimLeft()
{
    Trim(false);
    return *this;
}

CString& CString::TrimRight()
{
    Trim(true);
    return *this;
}

int CString::Find(wchar_t ch, int start) const
{
    if (start < 1)
        start = 0;
    else if (static_cast<size_t>(start) >= length())
        return -1;
    size_t pos = wxString::find(ch, static_cast<size_t>(start));
    return pos == npos ? -1 : static_cast<int>(pos);
}

int CString::Find(const wchar_t* text, int start) const
{
    if (!text)
        return -1;
    if (start < 1)
        start = 0;
    else if (static_cast<size_t>(start) >= length())
        return -1;
    size_t pos = wxString::find(text, static_cast<size_t>(start));
    return pos == npos ? -1 : static_cast<int>(pos);
}

bool CString::IsNumber(bool allowDecimalPoint) const
{
    const wchar_t* p = wc_str();
    const wchar_t* end = p + length();
    if (p != end && (*p == L'+' || *p == L'-'))
        ++p;
    bool seenPoint = false;
    for (; p != end; ++p)
    {
        wchar_t c = *p;
        if (static_cast<unsigned long>(c) > 255)
            return false;
        if (c >= L'0' && c <= L'9')
            continue;
        if (c == L'.' && allowDecimalPoint && !seenPoint)
        {
            seenPoint = true;
            continue;
        }
        return false;
    }
    return true;
}

CString CString::GetFirstLines(int lines) const
{
    if (lines == 0 || empty())
        return CString();
    if (lines < 0)
        lines = 1;
    size_t pos = 0;
    for (int n = 0; n < lines; ++n)
    {
        size_t lf = wxString::find(L'\n', pos);
        if (lf == npos)
            return *this;
        if (n == lines - 1)
            return CString(wxString::substr(0, lf));
        pos = lf + 1;
    }
    return *this;
}

CString CString::Wrap(int width) const
{
    CString result(*this);
    if (static_cast<unsigned int>(width) >= static_cast<unsigned int>(length()))
        return result;
    std::wstring text = result.ToStdWstring();
    const long long w = width;
    long long lineStart = 0;
    long long afterSpace = -1; // position just after the line's last usable space; -1: none
    for (long long i = 0; i < static_cast<long long>(text.size()); ++i)
    {
        wchar_t c = text[i];
        if (c == L' ')
        {
            if (i - lineStart < w)
                afterSpace = i + 1;
            else
            {
                text[i] = L'\n';
                lineStart = i + 1;
                afterSpace = -1;
            }
        }
        else if (c == L'\n' || c == L'\r')
        {
            lineStart = i + 1;
            afterSpace = -1;
        }
        else if (i - lineStart >= w && afterSpace > lineStart)
        {
            text[afterSpace - 1] = L'\n';
            lineStart = afterSpace;
            afterSpace = -1;
        }
    }
    result = wxString(text);
    return result;
}

namespace
{

// The toolkit's printf conventions for wide formats: "%s" and "%c" take wide text and wide
// characters. The C library's wide printf reads them as narrow unless they say "l", so the
// format is rewritten before the argument list reaches it ("%hs" and "%hc" stay narrow).
wxString WideFormat(const wchar_t* format)
{
    wxString out;
    if (!format)
        return out;
    for (const wchar_t* p = format; *p;)
    {
        if (*p != L'%')
        {
            out += *p++;
            continue;
        }
        out += *p++;
        if (*p == L'%')
        {
            out += *p++;
            continue;
        }
        // flags, width, precision, length, then the conversion
        bool hasLength = false;
        while (*p && std::wcschr(L"-+ #0123456789.*'", *p))
            out += *p++;
        while (*p && std::wcschr(L"hlLqjzt", *p))
        {
            hasLength = true;
            out += *p++;
        }
        if (!*p)
            break;
        if ((*p == L's' || *p == L'c') && !hasLength)
            out += L'l';
        out += *p++;
    }
    return out;
}

} // namespace

CString& CString::FormatV(const wchar_t* format, va_list args)
{
    wxString::operator=(wxString::FormatV(WideFormat(format), args));
    return *this;
}

namespace
{

// Width and precision beyond this are clamped: no message needs more, and a stray large
// number in a format must not allocate without bound.
const int kMaxFieldWidth = 4096;

struct TSpec
{
    std::string m_flags;   // any of "-+ #0", in the order given
    int m_nWidth = -1;     // minimum field width; -1 when not given
    int m_nPrecision = -1; // precision; -1 when not given
    wchar_t m_conv = 0;    // conversion character
};

bool IsIntConv(wchar_t c)
{
    return c == L'd' || c == L'i' || c == L'u' || c == L'x' || c == L'X' || c == L'o';
}

bool IsFloatConv(wchar_t c)
{
    return c == L'f' || c == L'F' || c == L'e' || c == L'E' || c == L'g' || c == L'G' ||
           c == L'a' || c == L'A';
}

std::string NumberSpec(const TSpec& spec, const char* length, char conv)
{
    std::string s = "%" + spec.m_flags;
    if (spec.m_nWidth >= 0)
        s += std::to_string(spec.m_nWidth);
    if (spec.m_nPrecision >= 0)
        s += "." + std::to_string(spec.m_nPrecision);
    s += length;
    s += conv;
    return s;
}

template <typename V>
void AppendNumber(std::wstring& out, const std::string& spec, V value)
{
    // The conversion text is built here from checked parts and always matches the value's type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0)
        return;
    std::string buf(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
#pragma GCC diagnostic pop
    out.append(buf.begin(), buf.begin() + n);
}

void AppendPadded(std::wstring& out, const TSpec& spec, const wchar_t* text, size_t count)
{
    size_t width = spec.m_nWidth > 0 ? static_cast<size_t>(spec.m_nWidth) : 0;
    bool left = spec.m_flags.find('-') != std::string::npos;
    if (!left && width > count)
        out.append(width - count, L' ');
    out.append(text, count);
    if (left && width > count)
        out.append(width - count, L' ');
}

// The argument as text, as %s shows it: texts as they are, numbers in their usual form.
std::wstring NaturalText(const TFormatArg& arg)
{
    std::wstring out;
    TSpec plain;
    switch (arg.m_kind)
    {
    case TFormatArg::kNone:
        break;
    case TFormatArg::kSigned:
        AppendNumber(out, "%lld", arg.m_value.i);
        break;
    case TFormatArg::kUnsigned:
        AppendNumber(out, "%llu", arg.m_value.u);
        break;
    case TFormatArg::kDouble:
        AppendNumber(out, "%g", arg.m_value.d);
        break;
    case TFormatArg::kChar:
    {
        unsigned long long c = arg.m_value.u;
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out.push_back(static_cast<wchar_t>(c));
        break;
    }
    case TFormatArg::kWide:
    {
        const wchar_t* p = static_cast<const wchar_t*>(arg.m_value.p);
        if (!p)
            out = L"(null)";
        else if (arg.m_nLength != std::wstring::npos)
            out.assign(p, arg.m_nLength);
        else
            out.assign(p);
        break;
    }
    case TFormatArg::kNarrow:
    {
        const char* p = static_cast<const char*>(arg.m_value.p);
        if (!p)
            out = L"(null)";
        else
            out = wxString(p, wxConvLibc).ToStdWstring();
        break;
    }
    case TFormatArg::kPointer:
        AppendNumber(out, "%p", arg.m_value.p);
        break;
    }
    return out;
}

void AppendText(std::wstring& out, const TSpec& spec, const std::wstring& text, bool usePrecision)
{
    size_t count = text.size();
    if (usePrecision && spec.m_nPrecision >= 0 && static_cast<size_t>(spec.m_nPrecision) < count)
        count = static_cast<size_t>(spec.m_nPrecision);
    AppendPadded(out, spec, text.data(), count);
}

void AppendInteger(std::wstring& out, const TSpec& spec, const TFormatArg& arg)
{
    char conv = static_cast<char>(spec.m_conv);
    if (conv == 'i')
        conv = 'd';
    if (conv == 'd')
    {
        long long v = arg.m_value.i;
        if (arg.m_kind != TFormatArg::kSigned)
        {
            // An unsigned value read as signed at its own width, as the C library would.
            unsigned long long u = arg.m_value.u;
            if (arg.m_nBytes == 1)
                v = static_cast<signed char>(u);
            else if (arg.m_nBytes == 2)
                v = static_cast<short>(u);
            else if (arg.m_nBytes == 4)
                v = static_cast<int>(u);
            else
                v = static_cast<long long>(u);
        }
        AppendNumber(out, NumberSpec(spec, "ll", conv), v);
        return;
    }
    unsigned long long u = arg.m_value.u;
    if (arg.m_kind == TFormatArg::kSigned && arg.m_nBytes < 8)
        u &= (1ULL << (8 * arg.m_nBytes)) - 1;
    AppendNumber(out, NumberSpec(spec, "ll", conv), u);
}

void AppendOne(std::wstring& out, const TSpec& spec, const TFormatArg* arg)
{
    if (!arg || arg->m_kind == TFormatArg::kNone)
        return; // a missing argument renders nothing
    const TFormatArg& a = *arg;
    wchar_t c = spec.m_conv;
    bool isInt = a.m_kind == TFormatArg::kSigned || a.m_kind == TFormatArg::kUnsigned;
    bool isText = a.m_kind == TFormatArg::kWide || a.m_kind == TFormatArg::kNarrow;
    if (c == L's' || c == L'S')
    {
        AppendText(out, spec, NaturalText(a), isText);
    }
    else if (c == L'c' || c == L'C')
    {
        if (isInt || a.m_kind == TFormatArg::kChar)
        {
            TFormatArg ch = a;
            ch.m_kind = TFormatArg::kChar;
            AppendText(out, spec, NaturalText(ch), false);
        }
        else
            AppendText(out, spec, NaturalText(a), false);
    }
    else if (IsIntConv(c))
    {
        if (isInt)
            AppendInteger(out, spec, a);
        else if (a.m_kind == TFormatArg::kChar)
        {
            TFormatArg n = a;
            n.m_kind = TFormatArg::kUnsigned;
            n.m_nBytes = sizeof(wchar_t);
            AppendInteger(out, spec, n);
        }
        else
            AppendText(out, spec, NaturalText(a), false);
    }
    else if (IsFloatConv(c))
    {
        if (a.m_kind == TFormatArg::kDouble)
            AppendNumber(out, NumberSpec(spec, "", static_cast<char>(c)), a.m_value.d);
        else if (a.m_kind == TFormatArg::kSigned)
            AppendNumber(out, NumberSpec(spec, "", static_cast<char>(c)),
                         static_cast<double>(a.m_value.i));
        else if (a.m_kind == TFormatArg::kUnsigned)
            AppendNumber(out, NumberSpec(spec, "", static_cast<char>(c)),
                         static_cast<double>(a.m_value.u));
        else
            AppendText(out, spec, NaturalText(a), false);
    }
    else if (c == L'p')
    {
        if (a.m_kind == TFormatArg::kPointer || isText)
        {
            TSpec s = spec;
            s.m_flags.clear();
            s.m_nPrecision = -1;
            AppendNumber(out, NumberSpec(s, "", 'p'), a.m_value.p);
        }
        else
            AppendText(out, spec, NaturalText(a), false);
    }
}

int ReadNumber(const wchar_t*& p)
{
    long long n = 0;
    while (*p >= L'0' && *p <= L'9')
    {
        if (n <= kMaxFieldWidth)
            n = n * 10 + (*p - L'0');
        ++p;
    }
    return static_cast<int>(n > kMaxFieldWidth ? kMaxFieldWidth : n);
}

} // namespace

CString& CString::DoFormatArgs(const wchar_t* format, const TFormatArg* args, size_t count)
{
    std::wstring out;
    size_t next = 0; // index of the next sequential argument
    auto take = [&](size_t index) -> const TFormatArg*
    { return index < count ? &args[index] : nullptr; };
    for (const wchar_t* p = format ? format : L""; *p;)
    {
        if (*p != L'%')
        {
            const wchar_t* q = p;
            while (*q && *q != L'%')
                ++q;
            out.append(p, q);
            p = q;
            continue;
        }
        const wchar_t* start = p++;
        if (*p == L'%')
        {
            out.push_back(L'%');
            ++p;
            continue;
        }
        // Optional argument position "n$".
        size_t position = 0;
        {
            const wchar_t* q = p;
            int n = ReadNumber(q);
            if (q != p && *q == L'$' && n > 0)
            {
                position = static_cast<size_t>(n);
                p = q + 1;
            }
        }
        TSpec spec;
        while (*p && std::wcschr(L"-+ #0'", *p))
        {
            if (*p != L'\'' && spec.m_flags.find(static_cast<char>(*p)) == std::string::npos)
                spec.m_flags.push_back(static_cast<char>(*p));
            ++p;
        }
        // Width or precision taken from the argument list; false when that argument is no
        // integer (the field then counts as not given).
        auto starValue = [&](int& value) -> bool
        {
            const TFormatArg* a = take(next++);
            if (!a || (a->m_kind != TFormatArg::kSigned && a->m_kind != TFormatArg::kUnsigned))
                return false;
            long long v = a->m_value.i;
            if (a->m_kind == TFormatArg::kUnsigned)
                v = a->m_value.u > kMaxFieldWidth ? kMaxFieldWidth
                                                  : static_cast<long long>(a->m_value.u);
            v = v < -kMaxFieldWidth ? -kMaxFieldWidth : v > kMaxFieldWidth ? kMaxFieldWidth : v;
            value = static_cast<int>(v);
            return true;
        };
        if (*p == L'*')
        {
            ++p;
            int w = 0;
            if (starValue(w))
            {
                if (w < 0)
                {
                    // A negative width from the list means left adjustment, as in C.
                    if (spec.m_flags.find('-') == std::string::npos)
                        spec.m_flags.push_back('-');
                    w = -w;
                }
                spec.m_nWidth = w;
            }
        }
        else if (*p >= L'0' && *p <= L'9')
            spec.m_nWidth = ReadNumber(p);
        if (*p == L'.')
        {
            ++p;
            if (*p == L'*')
            {
                ++p;
                int v = 0;
                if (starValue(v) && v >= 0)
                    spec.m_nPrecision = v;
            }
            else
                spec.m_nPrecision = ReadNumber(p);
        }
        // Length modifiers say nothing the captured argument does not already know.
        while (*p && std::wcschr(L"hlLqjztIw", *p))
        {
            if (*p == L'I' && ((p[1] == L'6' && p[2] == L'4') || (p[1] == L'3' && p[2] == L'2')))
                p += 2;
            ++p;
        }
        wchar_t conv = *p;
        if (conv == 0)
        {
            out.append(start); // an unfinished conversion stays as written
            break;
        }
        ++p;
        if (!std::wcschr(L"diuxXocCsSfFeEgGaApn", conv))
        {
            out.append(start, p); // an unknown conversion stays as written
            continue;
        }
        spec.m_conv = conv;
        const TFormatArg* arg = position ? take(position - 1) : take(next++);
        if (conv == L'n')
            continue; // never writes through an argument
        AppendOne(out, spec, arg);
    }
    wxString::operator=(wxString(out));
    return *this;
}

} // namespace TARNIX::VCM
