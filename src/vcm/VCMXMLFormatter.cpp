/*
 * Turns parse events into indented lines, holding back one line until the next event shows how it
 * must end. StartElement leaves its tag without the closing bracket, and a child, text or the end
 * tag then completes it. Once ProcessMoreLines returns false it must stay false until the next
 * Restart, because StartElement and EndElement then skip their updates of depth and names.
 */
#include "vcm/VCMXMLFormatter.h"

namespace TARNIX::VCM
{

namespace
{

bool IsLeadingBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

CString Tabs(int count)
{
    return count > 0 ? CString(L'\t', count) : CString();
}

} // namespace

CXMLFormatter::CXMLFormatter()
    : CXMLParser(XML_ALL_EVENTS), m_nDepth(0), m_bStartTagOpen(false), m_bTextSeen(false)
{
}

CXMLFormatter::~CXMLFormatter() = default;

void CXMLFormatter::Restart()
{
    // A document that ended inside an element must not leave its half line to the next one.
    m_nDepth = 0;
    m_strLine.clear();
    m_bStartTagOpen = false;
    m_bTextSeen = false;
    m_aNames.RemoveAll();
    ResetFormatter();
}

bool CXMLFormatter::ParseFile(const CString& name)
{
    // Comes before the file is opened, so a name that can't be opened still clears the subclass's
    // earlier lines.
    Restart();
    return CXMLParser::ParseFile(name);
}

bool CXMLFormatter::ParseStream(ITextSource* stream)
{
    Restart();
    return CXMLParser::ParseStream(stream);
}

void CXMLFormatter::StartElement(const CString& name, const CArray<CString>& attributeNames,
                                 const CArray<CString>& attributeValues)
{
    if (!m_strLine.empty())
    {
        if (m_bStartTagOpen)
            m_strLine += L">";
        m_bStartTagOpen = false;
        AddFormattedLine(m_strLine);
        m_strLine.clear();
    }
    if (!ProcessMoreLines())
        return;
    m_strLine = Tabs(m_nDepth);
    m_strLine += L"<";
    m_strLine += name;
    const int count = attributeNames.GetCount();
    for (int i = 0; i < count && i < attributeValues.GetCount(); ++i)
    {
        m_strLine += L" ";
        m_strLine += attributeNames[i];
        m_strLine += L"=\"";
        m_strLine += attributeValues[i];
        m_strLine += L"\"";
    }
    m_bStartTagOpen = true;
    m_bTextSeen = false;
    ++m_nDepth;
    // EndElement is given no name, so it takes the innermost one from here.
    m_aNames.Add(name);
}

void CXMLFormatter::Characters(const unsigned char* text, int length)
{
    if (!ProcessMoreLines() || !text || length <= 0)
        return;
    int start = 0;
    if (!m_bTextSeen)
    {
        while (start < length && IsLeadingBlank(text[start]))
            ++start;
        // Leaves m_bTextSeen false, so blanks at the start of the next call are dropped too.
        if (start == length)
            return;
    }
    m_bTextSeen = true;
    int pieceStart = start;
    for (int i = start; i < length; ++i)
    {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        AddCharacters(text + pieceStart, i - pieceStart, true);
        if (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')
            ++i;
        pieceStart = i + 1;
    }
    // The last piece stays pending for the end tag to join: "one\r\ntwo" hands on a line ending in
    // "one" and keeps "two".
    AddCharacters(text + pieceStart, length - pieceStart, false);
}

void CXMLFormatter::AddCharacters(const unsigned char* text, int length, bool endsLine)
{
    if (length > 0)
    {
        m_strScratch =
            wxString::FromUTF8(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        if (m_bStartTagOpen)
        {
            m_strLine += L">";
            m_bStartTagOpen = false;
        }
        m_strLine += m_strScratch;
    }
    if (endsLine)
    {
        AddFormattedLine(m_strLine);
        m_strLine.clear();
    }
}

void CXMLFormatter::EndElement()
{
    if (!ProcessMoreLines())
        return;
    m_bTextSeen = false;
    const int before = m_nDepth;
    if (m_nDepth > 0)
        --m_nDepth;
    // Neither text nor a child has come, so the pending line is still the start tag; an element
    // holding only blanks also ends up here.
    if (m_bStartTagOpen)
    {
        m_strLine += L"/>";
        AddFormattedLine(m_strLine);
        m_bStartTagOpen = false;
    }
    else
    {
        // An empty line means a child or a line break came last, so the end tag gets its own line,
        // indented like its start tag. The root's depth is 0 and needs no tabs.
        if (m_strLine.empty() && before != 1)
            m_strLine = Tabs(m_nDepth);
        m_strLine += L"</";
        if (m_aNames.GetCount() > 0)
            m_strLine += m_aNames[m_aNames.GetCount() - 1];
        m_strLine += L">";
        AddFormattedLine(m_strLine);
    }
    if (m_aNames.GetCount() > 0)
        m_aNames.RemoveAt(m_aNames.GetCount() - 1);
    m_strLine.clear();
}

} // namespace TARNIX::VCM
