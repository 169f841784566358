#pragma once

#include <wx/string.h>

#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>

namespace TARNIX::VCM
{

class CStringRef;

// One argument of CString::Format, captured together with its kind. The formatter reads each
// argument only as the kind it was captured as, so a conversion that does not fit its argument
// renders the argument in its natural form instead of reading foreign bytes.
struct TFormatArg
{
    enum EKind : unsigned char
    {
        kNone,     // no argument (end marker)
        kSigned,   // signed integer in m_value.i
        kUnsigned, // unsigned integer in m_value.u
        kDouble,   // floating-point number in m_value.d
        kChar,     // one character (code point) in m_value.u
        kWide,     // wide text at m_value.p (null prints "(null)")
        kNarrow,   // narrow text at m_value.p, converted with the C library's encoding
        kPointer,  // any other pointer, printed by %p
    };

    EKind m_kind = kNone;       // what m_value holds
    unsigned char m_nBytes = 0; // byte width of an integer argument; %u/%x of a negative value
                                // reinterpret it at this width, as the C library does
    union
    {
        long long i;
        unsigned long long u;
        double d;
        const void* p;
    } m_value = {0};
    size_t m_nLength = std::wstring::npos; // characters of a text argument; npos: up to NUL

    template <typename T>
    static TFormatArg From(const T& value);
};

// The string of the whole system: wide-character text extending the toolkit's string.
// Adds no data members, so it can be sliced to and from wxString freely.
class CString : public wxString
{
public:
    CString() {}
    CString(const wchar_t* text) : wxString(text) {}
    CString(const CString& other) : wxString(other) {}
    CString(const wxString& other) : wxString(other) {}
    // Take the text's storage over; the text given is left empty.
    CString(CString&& other) noexcept { wxString::swap(other); }
    CString(wxString&& other) noexcept { wxString::swap(other); }
    CString(const char* text, const wxMBConv& conv) : wxString(text, conv) {}
    CString(wchar_t ch, int count) : wxString(ch, count > 0 ? count : 0) {}
    ~CString() {}

    CString& operator=(const CString& other);
    CString& operator=(const wxString& other);
    // Take the text's storage over; the text given is left empty.
    CString& operator=(CString&& other) noexcept;
    CString& operator=(wxString&& other) noexcept;
    CString& operator=(const wchar_t* text);
    CString& operator=(wchar_t* text) { return operator=(static_cast<const wchar_t*>(text)); }
    // ASCII assignment: each byte becomes the character with the same code.
    CString& operator=(const char* text);

    CString& operator+=(wchar_t ch);
    CString& operator+=(const wchar_t* text);
    CString& operator+=(const CString& other);
    CString& operator+=(const wxString& other);

    bool operator==(const CString& other) const { return IsSame(other.wc_str(), other.length()); }
    bool operator==(const wxString& other) const { return IsSame(other.wc_str(), other.length()); }
    bool operator==(const wchar_t* text) const;
    bool operator!=(const CString& other) const { return !operator==(other); }
    bool operator!=(const wxString& other) const { return !operator==(other); }
    bool operator!=(const wchar_t* text) const { return !operator==(text); }

    // Case-sensitive three-way comparison; a null text counts as empty.
    int Compare(const wchar_t* text) const;
    // Case-insensitive three-way comparison; a null text counts as empty.
    int CompareNoCase(const wchar_t* text) const;

    int GetLength() const { return static_cast<int>(length()); }
    // Character at an index; 0 for an index outside the text.
    wchar_t GetAt(int index) const;
    wchar_t operator[](int index) const { return GetAt(index); }

    CString& TrimLeft();
    CString& TrimRight();

    // Index of the first occurrence at or after start (start below 1 searches all), or -1.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* text, int start = 0) const;

    // True when the text is an optionally signed run of decimal digits (with allowDecimalPoint,
    // at most one '.'); an empty text and a lone sign count as numbers.
    bool IsNumber(bool allowDecimalPoint = false) const;
    // Text before the lines-th line feed; empty for 0 lines, the first line for a negative count.
    CString GetFirstLines(int lines) const;
    // Copy with spaces turned into line feeds so lines keep within width where a space allows.
    CString Wrap(int width) const;

    // printf-style formatting that replaces this string's content. Every argument is captured
    // with its type: a conversion that does not fit renders the argument in its natural form,
    // %n writes nothing, and a missing argument renders nothing. Texts passed as arguments are
    // never read as formats.
    template <typename... Args>
    CString& Format(const wxFormatString& format, const Args&... args)
    {
        const TFormatArg list[] = {TFormatArg::From(args)..., TFormatArg()};
        return DoFormatArgs(format.InputAsString().wc_str(), list, sizeof...(Args));
    }
    // The same as Format for a wide C format.
    template <typename... Args>
    CString& DoFormatUnicode(const wchar_t* format, const Args&... args)
    {
        const TFormatArg list[] = {TFormatArg::From(args)..., TFormatArg()};
        return DoFormatArgs(format, list, sizeof...(Args));
    }
    // Formats a C argument list with the toolkit's formatting; the format must be the
    // program's own literal, since a C argument list carries no types. As with Format, "%s"
    // and "%c" take wide text and wide characters ("%hs" and "%hc" stay narrow).
    CString& FormatV(const wchar_t* format, va_list args);

    // The typed formatter behind Format: count arguments in args.
    CString& DoFormatArgs(const wchar_t* format, const TFormatArg* args, size_t count);

private:
    bool IsSame(const wchar_t* text, size_t count) const;
};

template <typename T>
TFormatArg TFormatArg::From(const T& value)
{
    using D = std::decay_t<T>;
    TFormatArg a;
    if constexpr (std::is_same_v<D, bool>)
    {
        a.m_kind = kSigned;
        a.m_nBytes = sizeof(int);
        a.m_value.i = value ? 1 : 0;
    }
    else if constexpr (std::is_same_v<D, char> || std::is_same_v<D, signed char> ||
                       std::is_same_v<D, unsigned char>)
    {
        // A narrow character becomes the wide character of the same byte value.
        a.m_kind = kChar;
        a.m_value.u = static_cast<unsigned char>(value);
    }
    else if constexpr (std::is_same_v<D, wchar_t> || std::is_same_v<D, char16_t> ||
                       std::is_same_v<D, char32_t>)
    {
        a.m_kind = kChar;
        a.m_value.u = static_cast<unsigned long long>(value);
    }
    else if constexpr (std::is_enum_v<D>)
    {
        return From(static_cast<std::underlying_type_t<D>>(value));
    }
    else if constexpr (std::is_integral_v<D>)
    {
        a.m_nBytes = sizeof(D);
        if constexpr (std::is_signed_v<D>)
        {
            a.m_kind = kSigned;
            a.m_value.i = value;
        }
        else
        {
            a.m_kind = kUnsigned;
            a.m_value.u = value;
        }
    }
    else if constexpr (std::is_floating_point_v<D>)
    {
        a.m_kind = kDouble;
        a.m_value.d = static_cast<double>(value);
    }
    else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>)
    {
        a.m_kind = kNarrow;
        a.m_value.p = value;
    }
    else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>)
    {
        a.m_kind = kWide;
        a.m_value.p = value;
    }
    else if constexpr (std::is_base_of_v<wxString, D>)
    {
        a.m_kind = kWide;
        a.m_value.p = value.wc_str();
        a.m_nLength = value.length();
    }
    else if constexpr (std::is_same_v<D, CStringRef>)
    {
        a.m_kind = kWide;
        a.m_value.p = static_cast<const wchar_t*>(value);
    }
    else if constexpr (std::is_same_v<D, wxCStrData>)
    {
        a.m_kind = kWide;
        a.m_value.p = value.AsWChar();
    }
    else if constexpr (std::is_same_v<D, std::wstring>)
    {
        a.m_kind = kWide;
        a.m_value.p = value.c_str();
        a.m_nLength = value.size();
    }
    else if constexpr (std::is_same_v<D, std::string>)
    {
        a.m_kind = kNarrow;
        a.m_value.p = value.c_str();
    }
    else if constexpr (std::is_base_of_v<wxScopedCharBuffer, D>)
    {
        a.m_kind = kNarrow;
        a.m_value.p = value.data();
    }
    else if constexpr (std::is_base_of_v<wxScopedWCharBuffer, D>)
    {
        a.m_kind = kWide;
        a.m_value.p = value.data();
    }
    else if constexpr (std::is_same_v<D, wxUniChar> || std::is_same_v<D, wxUniCharRef>)
    {
        a.m_kind = kChar;
        a.m_value.u = static_cast<wxUniChar>(value).GetValue();
    }
    else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>)
    {
        a.m_kind = kPointer;
        a.m_value.p = static_cast<const void*>(value);
    }
    else
    {
        static_assert(!sizeof(D*), "type cannot be passed to CString::Format");
    }
    return a;
}

} // namespace TARNIX::VCM
