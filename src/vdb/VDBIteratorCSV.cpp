// The CSV form of one record; the format is described in VDBIterator.h.

#include <wx/strconv.h>
#include <wx/stream.h>

#include <string>

#include "vcm/VCMArray.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

using TARNIX::VCM::CArray;
using TARNIX::VCM::CProperties;
using TARNIX::VCM::CString;

namespace TARNIX::VDB
{

namespace
{

// The stream read byte by byte with one byte of look-ahead.
class CByteReader
{
public:
    explicit CByteReader(wxInputStream* stream) : m_pStream(stream) {}
    // The next byte (0 to 255) without taking it, or -1 at the end.
    int Peek()
    {
        if (m_nPending == NONE)
        {
            unsigned char c = 0;
            m_pStream->Read(&c, 1);
            m_nPending = m_pStream->LastRead() == 1 ? c : END;
        }
        return m_nPending;
    }
    int Get()
    {
        const int c = Peek();
        if (c != END)
            m_nPending = NONE;
        return c;
    }
    static constexpr int END = -1;

private:
    static constexpr int NONE = -2;
    wxInputStream* m_pStream; // not owned
    int m_nPending = NONE;    // the byte looked at but not taken, END, or NONE
};

// A run of digits ended by "\r", ",", ":", "]" (taken) or the end; terminator receives the
// ending byte or END.
bool ReadNumber(CByteReader& in, bool allowMinus, unsigned long long maximum, long long& value,
                int& terminator)
{
    bool negative = false;
    if (allowMinus && in.Peek() == '-')
    {
        in.Get();
        negative = true;
    }
    unsigned long long n = 0;
    int digits = 0;
    for (;;)
    {
        const int c = in.Get();
        if (c >= '0' && c <= '9')
        {
            n = n * 10 + static_cast<unsigned>(c - '0');
            if (n > maximum + 1) // also guards the multiplication against overflow
                return false;
            ++digits;
            continue;
        }
        if (c != '\r' && c != ',' && c != ':' && c != ']' && c != CByteReader::END)
            return false;
        terminator = c;
        break;
    }
    if (digits == 0 || (negative ? n > 128 : n > maximum))
        return false;
    value = negative ? -static_cast<long long>(n) : static_cast<long long>(n);
    return true;
}

int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

bool ReadText(CByteReader& in, CString& text)
{
    if (in.Get() != '"')
        return false;
    std::string bytes;
    for (;;)
    {
        int c = in.Get();
        if (c == '\\')
            c = in.Get();
        else if (c == '"')
            break;
        if (c == CByteReader::END)
            return false;
        bytes += static_cast<char>(c);
    }
    const int next = in.Peek();
    if (next == '\r' || next == ',')
        in.Get();
    else if (next != CByteReader::END)
        return false;
    if (bytes.empty())
    {
        text.clear();
        return true;
    }
    const wxWCharBuffer wide = wxConvLibc.cMB2WC(bytes.data(), bytes.size(), nullptr);
    if (!wide.data())
        return false;
    text = CString(wide.data());
    return true;
}

// "," after a list is taken.
void SkipComma(CByteReader& in)
{
    if (in.Peek() == ',')
        in.Get();
}

bool ReadNumberList(CByteReader& in, CArray<unsigned int>& list)
{
    if (in.Get() != '[')
        return false;
    list.RemoveAll();
    if (in.Peek() == ']')
        in.Get();
    else
        for (;;)
        {
            long long value = 0;
            int end = 0;
            if (!ReadNumber(in, false, 0xFFFFFFFFull, value, end))
                return false;
            list.Add(static_cast<unsigned int>(value));
            if (end == ']')
                break;
            if (end != ',')
                return false;
        }
    SkipComma(in);
    return true;
}

bool ReadPropertyList(CByteReader& in, CProperties& props)
{
    if (in.Get() != '[')
        return false;
    if (in.Peek() == ']')
        in.Get();
    else
        for (;;)
        {
            long long id = 0;
            int end = 0;
            if (!ReadNumber(in, false, 0xFFFF, id, end) || end != ':')
                return false;
            std::string value;
            int c = 0;
            for (;;)
            {
                c = in.Get();
                if (c == ',' || c == ']')
                    break;
                const int low = in.Get();
                if (c == CByteReader::END || low == CByteReader::END || low == ',' || low == ']')
                    return false;
                value += static_cast<char>(HexDigit(c) << 4 | HexDigit(low));
            }
            const auto key = static_cast<unsigned short>(id);
            try
            {
                if (!props.ChangeProperty(key, value.data(), value.size()))
                {
                    if (value.empty())
                    {
                        // The writer writes an entry with an empty value as "id:", and such
                        // an entry is a value of its own (an empty text is not an absent
                        // one). AddProperty stores no empty value, so add one byte and
                        // shrink it: the line then reads back as it was written.
                        const char placeholder = 0;
                        props.AddProperty(key, &placeholder, 1);
                        props.ChangeProperty(key, &placeholder, 0);
                    }
                    else
                        props.AddProperty(key, value.data(), value.size());
                }
            }
            catch (const EBaseException&) // a value over the list's limit, or a damaged list
            {
                return false;
            }
            if (c == ']')
                break;
        }
    SkipComma(in);
    return true;
}

void AppendText(std::wstring& line, const CString& text)
{
    line += L'"';
    for (size_t i = 0; i < text.length(); ++i)
    {
        const wchar_t c = text[i];
        // Without escaping the backslash, a text ending in one would swallow its closing quote.
        if (c == L'"' || c == L'\\')
            line += L'\\';
        line += c;
    }
    line += L'"';
}

} // namespace

bool CIteratorBase::OutputAsCSV(TRecordBase* record, wxOutputStream* stream)
{
    if (!m_pTable || !record || !stream)
        return false;
    const TFieldDef* defs = m_pTable->GetFieldDefs();
    const int count = CTable::CountFields(defs);
    std::wstring line;
    for (int i = 0; i < count; ++i)
    {
        if (i)
            line += L',';
        const void* value = record->GetFieldAddress(i);
        if (!value)
            continue;
        switch (defs[i].m_eType)
        {
        case Int8:
            line += std::to_wstring(*static_cast<const signed char*>(value));
            break;
        case UInt8:
            line += std::to_wstring(*static_cast<const unsigned char*>(value));
            break;
        case UInt16:
            line += std::to_wstring(*static_cast<const unsigned short*>(value));
            break;
        case UInt32:
            line += std::to_wstring(*static_cast<const unsigned int*>(value));
            break;
        case String1:
        case String2:
        case String4:
            AppendText(line, *static_cast<const CString*>(value));
            break;
        case UInt32Array:
        {
            const auto& list = *static_cast<const CArray<unsigned int>*>(value);
            line += L'[';
            for (int k = 0; k < list.GetSize(); ++k)
            {
                if (k)
                    line += L',';
                line += std::to_wstring(list[k]);
            }
            line += L']';
            break;
        }
        case Properties:
        {
            const auto& props = *static_cast<const CProperties*>(value);
            line += L'[';
            int pos = 0;
            bool first = true;
            while (static_cast<size_t>(pos) < props.GetSize())
            {
                unsigned short id = 0;
                void* data = nullptr;
                size_t n = 0;
                const int next = props.FindPropertyPos(pos, id, data, n);
                if (!first)
                    line += L',';
                first = false;
                line += std::to_wstring(id);
                line += L':';
                static const wchar_t s_aszHex[] = L"0123456789abcdef";
                for (size_t b = 0; b < n; ++b)
                {
                    const unsigned char byte = static_cast<const unsigned char*>(data)[b];
                    line += s_aszHex[byte >> 4];
                    line += s_aszHex[byte & 15];
                }
                if (next == 0)
                    break;
                pos = next;
            }
            line += L']';
            break;
        }
        default:
            break;
        }
    }
    line += L"\r\n";

    const wxCharBuffer bytes = wxConvLibc.cWC2MB(line.c_str(), line.size(), nullptr);
    if (!bytes.data())
        return false;
    const size_t length = bytes.length();
    stream->Write(bytes.data(), length);
    return stream->LastWrite() == length;
}

bool CIteratorBase::ReadFromCSV(TRecordBase* record, wxInputStream* stream)
{
    if (!m_pTable || !record || !stream)
        return false;
    CByteReader in(stream);
    if (in.Peek() == '\r')
        in.Get();
    if (in.Peek() == '\n')
        in.Get();
    if (in.Peek() == CByteReader::END)
        return false;

    const TFieldDef* defs = m_pTable->GetFieldDefs();
    const int count = CTable::CountFields(defs);
    for (int i = 0; i < count; ++i)
    {
        void* value = record->GetFieldAddress(i);
        if (!value)
            return false;
        long long number = 0;
        int end = 0;
        switch (defs[i].m_eType)
        {
        case Int8:
            if (!ReadNumber(in, true, 255, number, end))
                return false;
            *static_cast<signed char*>(value) = static_cast<signed char>(number);
            break;
        case UInt8:
            if (!ReadNumber(in, false, 255, number, end))
                return false;
            *static_cast<unsigned char*>(value) = static_cast<unsigned char>(number);
            break;
        case UInt16:
            if (!ReadNumber(in, false, 0xFFFF, number, end))
                return false;
            *static_cast<unsigned short*>(value) = static_cast<unsigned short>(number);
            break;
        case UInt32:
            if (!ReadNumber(in, false, 0xFFFFFFFFull, number, end))
                return false;
            *static_cast<unsigned int*>(value) = static_cast<unsigned int>(number);
            break;
        case String1:
        case String2:
        case String4:
            if (!ReadText(in, *static_cast<CString*>(value)))
                return false;
            break;
        case UInt32Array:
            if (!ReadNumberList(in, *static_cast<CArray<unsigned int>*>(value)))
                return false;
            break;
        case Properties:
            if (!ReadPropertyList(in, *static_cast<CProperties*>(value)))
                return false;
            break;
        default:
            if (i + 1 < count && in.Get() != ',')
                return false;
            break;
        }
    }
    return true;
}

} // namespace TARNIX::VDB
