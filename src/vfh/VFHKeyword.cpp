#include "vfh/VFHKeyword.h"

#include "vcm/VCMTimestamp.h"

#include <wx/strconv.h>

namespace TARNIX::VFH
{

using VCM::CString;

namespace
{

// Longest candidate collected before it is handed out unchanged.
const int KEYWORD_MAX_LENGTH = 128;

// Text before the first colon and the colon's position, or -1 without a colon.
int FindColon(const CString& candidate)
{
    return candidate.Find(L':');
}

bool NameIs(const CString& name, const wchar_t* keyword)
{
    return name.CmpNoCase(keyword) == 0;
}

// text cut or padded with spaces to width characters.
CString FitTo(const CString& text, int width)
{
    if (width <= 0)
        return CString();
    if (text.GetLength() >= width)
        return CString(text.Left(width));
    CString result(text);
    result += CString(L' ', width - text.GetLength());
    return result;
}

} // namespace

CKeyword::CKeyword()
    : m_nOutputPos(0), m_nRevision(0), m_bInKeyword(false), m_bEnabled(true), m_bFound(false),
      m_bExpansion(false)
{
}

void CKeyword::SetValues(unsigned int revision, const VCM::CTimestamp& time, const CString& id)
{
    m_strID = id;
    m_strDate = time.Format(wxDateTime::Local);
    m_nRevision = revision;
}

void CKeyword::StartKeyword()
{
    m_bInKeyword = true;
    m_nOutputPos = 0;
    m_strOutput.clear();
    m_strKeyword = L"$";
    m_oEncoded.SetSize(0);
    m_bExpansion = false;
}

void CKeyword::Clear()
{
    m_bInKeyword = false;
    m_strKeyword.clear();
    m_strOutput.clear();
    m_nOutputPos = 0;
    m_oEncoded.SetSize(0);
    m_bExpansion = false;
}

void CKeyword::EndCandidate(const CString& output, bool expansion)
{
    m_bInKeyword = false;
    m_strOutput = output;
    m_nOutputPos = 0;
    m_oEncoded.SetSize(0);
    m_bExpansion = expansion;
}

void CKeyword::EndOfFile()
{
    EndCandidate(m_strKeyword, false);
}

bool CKeyword::AddReadCharacter(wchar_t c)
{
    if (c == L'\r' || c == L'\n')
    {
        m_strKeyword += c;
        EndCandidate(m_strKeyword, false);
        return true;
    }
    if (c != L'$')
    {
        m_strKeyword += c;
        if (m_strKeyword.GetLength() > KEYWORD_MAX_LENGTH)
            EndCandidate(m_strKeyword, false);
        return true;
    }

    const int colon = FindColon(m_strKeyword);
    if (colon <= 1)
    {
        m_strKeyword += c;
        EndCandidate(m_strKeyword, false);
        return true;
    }
    const CString name(m_strKeyword.Left(colon));
    if (NameIs(name, L"$Revision") || NameIs(name, L"$Date") || NameIs(name, L"$ID"))
    {
        m_strKeyword += c;
        const int length = m_strKeyword.GetLength();
        CString output;
        if (colon + 1 < m_strKeyword.GetLength() && m_strKeyword[colon + 1] == L':')
        {
            output = FitTo(name + L"::", length - 1);
            output += L'$';
        }
        else
        {
            output = name + L":$";
        }
        // A bare keyword counts too: the file then still holds it unexpanded, and is written
        // again with the value of the revision it becomes.
        m_bFound = true;
        EndCandidate(output, false);
        return true;
    }
    if (NameIs(name, L"$NoKeywords"))
    {
        m_bEnabled = false;
        m_strKeyword += c;
        EndCandidate(m_strKeyword, false);
        return true;
    }
    // Unknown name: this "$" may open the next candidate, so it is handed back.
    EndCandidate(m_strKeyword, false);
    return false;
}

bool CKeyword::AddCharacter(wchar_t c)
{
    CString value;
    bool hasValue = false;
    int colon = -1;
    CString name;

    if (c == L'$')
    {
        colon = FindColon(m_strKeyword);
        if (colon > 1)
        {
            // The name keeps the case it was written in, so that collapsing the expansion
            // gives back exactly the stored text.
            name = m_strKeyword.Left(colon);
            if (NameIs(name, L"$Revision"))
            {
                if (m_nRevision != 0)
                {
                    value.Printf(L"%u", m_nRevision);
                    hasValue = true;
                }
            }
            else if (NameIs(name, L"$Date"))
            {
                value = m_strDate;
                hasValue = !m_strDate.empty();
            }
            else if (NameIs(name, L"$ID"))
            {
                if (m_nRevision != 0)
                {
                    value.Printf(L"%s #%u", m_strID.wc_str(), m_nRevision);
                    hasValue = true;
                }
            }
            else if (NameIs(name, L"$NoKeywords"))
            {
                m_bEnabled = false;
            }
        }
        m_strKeyword += c;
    }
    else if (c == L'\n' || m_strKeyword.GetLength() >= KEYWORD_MAX_LENGTH)
    {
        m_strKeyword += c;
    }
    else
    {
        m_strKeyword += c;
        return true;
    }

    if (!hasValue)
    {
        EndCandidate(m_strKeyword, false);
        return true;
    }
    const int length = m_strKeyword.GetLength();
    CString output;
    if (colon + 1 < length && m_strKeyword[colon + 1] == L':')
    {
        output = FitTo(name + L":: " + value, length - 1);
        output += L'$';
    }
    else
    {
        output = name + L": " + value + L"$";
    }
    EndCandidate(output, true);
    return true;
}

bool CKeyword::HasPendingOutput() const
{
    if (m_oEncoded.GetSize() > 0)
        return static_cast<size_t>(m_nOutputPos) < m_oEncoded.GetSize();
    return m_nOutputPos < m_strOutput.GetLength();
}

void CKeyword::EncodeOutput(int encoding)
{
    const wxMBConv* conv = &wxConvUTF8;
    wxMBConvUTF16LE utf16;
    if (encoding == 1)
        conv = &utf16;
    else if (encoding == 3)
        conv = &wxConvLibc;
    else if (encoding == 5)
        conv = &wxConvISO8859_1;

    const wchar_t* text = m_strOutput.wc_str();
    const size_t count = m_strOutput.length();
    bool ok = true;
    for (size_t i = 0; i < count; ++i)
    {
        // The toolkit's encoders assert on code points that are not characters.
        const unsigned int ch = static_cast<unsigned int>(text[i]);
        if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF))
            ok = false;
    }
    size_t size = ok ? conv->FromWChar(nullptr, 0, text, count) : wxCONV_FAILED;
    if (size == wxCONV_FAILED)
    {
        static const char s_szError[] = "$error:$";
        if (encoding == 1)
        {
            unsigned char* out = m_oEncoded.Allocate(16, false);
            for (int i = 0; i < 8; ++i)
            {
                out[2 * i] = static_cast<unsigned char>(s_szError[i]);
                out[2 * i + 1] = 0;
            }
        }
        else
        {
            m_oEncoded.SetData(s_szError, 8);
        }
    }
    else
    {
        char* out = reinterpret_cast<char*>(m_oEncoded.Allocate(size, false));
        conv->FromWChar(out, size, text, count);
    }
    m_nOutputPos = 0;
}

unsigned char CKeyword::NextEncodedByte(int encoding)
{
    if (m_oEncoded.GetSize() == 0)
        EncodeOutput(encoding);
    if (static_cast<size_t>(m_nOutputPos) >= m_oEncoded.GetSize())
        return 0;
    return static_cast<const unsigned char*>(m_oEncoded.GetData())[m_nOutputPos++];
}

unsigned char CKeyword::GetUTF8BufferedChar()
{
    return NextEncodedByte(0);
}

unsigned char CKeyword::GetISOBufferedChar()
{
    return NextEncodedByte(5);
}

unsigned char CKeyword::GetLocalBufferedChar()
{
    return NextEncodedByte(3);
}

unsigned short CKeyword::GetUTF16BufferedUnit()
{
    const unsigned char low = NextEncodedByte(1);
    const unsigned char high = NextEncodedByte(1);
    return static_cast<unsigned short>(low | (high << 8));
}

unsigned int CKeyword::GetOutputUnit(unsigned int unitSize, int byteEncoding)
{
    if (m_bExpansion && unitSize == 1)
    {
        if (byteEncoding == 0)
            return GetUTF8BufferedChar();
        if (byteEncoding == 3)
            return GetLocalBufferedChar();
        return GetISOBufferedChar();
    }
    if (m_bExpansion && unitSize == 2)
        return GetUTF16BufferedUnit();
    if (m_nOutputPos >= m_strOutput.GetLength())
        return 0;
    const unsigned int ch = static_cast<unsigned int>(m_strOutput.wc_str()[m_nOutputPos++]);
    if (unitSize == 1)
        return ch & 0xFF;
    if (unitSize == 2)
        return ch & 0xFFFF;
    return ch;
}

} // namespace TARNIX::VFH
