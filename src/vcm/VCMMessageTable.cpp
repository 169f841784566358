/*
 * Builds a map from message number to text out of an XML file, on demand. A lookup takes the mutex
 * and calls EnsureParsed, which runs DoParseFile; the parser then reports to StartElement,
 * Characters and EndElement, and these fill the map. The callbacks share the current level, the
 * message being read and two flags, so each depends on what the ones before it left there. Reset
 * only marks the map as stale, and the next lookup rebuilds it.
 */
#include "vcm/VCMMessageTable.h"

#include <wx/filesys.h>

#include <memory>

namespace TARNIX::VCM
{

CMessageTable::CMessageTable(const CString& fileName)
    : CXMLParser(XML_ALL_EVENTS), m_nCurrentLevel(MSG_LEVEL_INFO), m_strFileName(fileName),
      m_bInMessage(false), m_bValidMessage(false), m_bParsed(false)
{
}

CMessageTable::~CMessageTable() = default;

void CMessageTable::Reset(const CString& location)
{
    CAutoMutex lock(m_oMutex);
    m_strLocation = location;
    m_bParsed = false;
}

CString CMessageTable::GetLocation()
{
    CAutoMutex lock(m_oMutex);
    return m_strLocation;
}

// Expects the caller to hold m_oMutex. A failed parse leaves m_bParsed false, so the next lookup
// reads the file again.
bool CMessageTable::EnsureParsed()
{
    if (m_bParsed)
        return true;
    m_oMessages.RemoveAll();
    m_tCurrent = TMessage();
    m_nCurrentLevel = MSG_LEVEL_INFO;
    // A parse that broke off inside a message leaves this true, and StartElement would then ignore
    // every element of the new run.
    m_bInMessage = false;
    m_bValidMessage = false;
    m_bParsed = DoParseFile();
    return m_bParsed;
}

bool CMessageTable::GetMessage(const unsigned int& id, TMessage& message)
{
    CAutoMutex lock(m_oMutex);
    // Without a location this fails before any parsing, whereas GetStartPosition goes on to read
    // the plain file.
    if (m_strLocation.empty() || !EnsureParsed())
        return false;
    return m_oMessages.Lookup(id, message);
}

bool CMessageTable::GetStartPosition(__POSITION*& position)
{
    CAutoMutex lock(m_oMutex);
    position = nullptr;
    if (!EnsureParsed())
        return false;
    position = m_oMessages.GetStartPosition();
    return true;
}

void CMessageTable::GetNextMessage(TMessage& message, __POSITION*& position)
{
    unsigned int id = 0;
    m_oMessages.GetNextAssoc(position, id, message);
}

bool CMessageTable::DoParseFile()
{
    if (m_strLocation.empty())
        return ParseFile(m_strFileName);
    wxFileSystem fileSystem;
    // With false, wxFileSystem drops whatever follows the last slash or colon, so a folder has to
    // end in a slash; a location ending in "#zip:" is kept whole.
    fileSystem.ChangePathTo(m_strLocation, false);
    // The wxFSFile owns its stream and so has to outlive ParseStream.
    std::unique_ptr<wxFSFile> file(fileSystem.OpenFile(m_strFileName, wxFS_READ));
    if (!file || !file->GetStream())
        return false;
    return ParseStream(file->GetStream());
}

unsigned int CMessageTable::GetIDFromString(const CString& idText)
{
    if (idText.empty())
        return 0;
    unsigned int id;
    switch (idText.GetAt(0))
    {
    case L'I':
        id = 0;
        break;
    case L'W':
        id = 0x40000000;
        break;
    case L'E':
        id = 0x80000000;
        break;
    case L'N':
        id = 0xC0000000;
        break;
    default:
        return 0;
    }
    // Reading stops at the first non-digit: "E01x3" gives 0x80000000 + 1.
    const CString digits = idText.Right(4);
    unsigned int number = 0;
    for (int i = 0; i < digits.GetLength() && digits.GetAt(i) >= L'0' && digits.GetAt(i) <= L'9';
         ++i)
        number = number * 10 + static_cast<unsigned int>(digits.GetAt(i) - L'0');
    return id + number;
}

CString CMessageTable::GetStringFromID(unsigned int id)
{
    CString number;
    // Drops the class bits: 0x8000007B leaves 123, padded to "0123", and its top bits, 2, pick
    // "E". A number above 9999 keeps its last four digits only, so 12345 becomes "2345" and can't
    // be turned back.
    number.Format(L"%u", id & 0x3FFFFFFF);
    if (number.GetLength() > 4)
        number = number.Right(4);
    while (number.GetLength() < 4)
        number = L"0" + number;
    static const wchar_t letters[] = L"IWEN";
    CString text(letters[id >> 30], 1);
    text += number;
    return text;
}

void CMessageTable::StartElement(const CString& name, const CArray<CString>& attributeNames,
                                 const CArray<CString>& attributeValues)
{
    if (m_bInMessage)
        return;
    const struct
    {
        const wchar_t* name;
        unsigned int level;
    } groups[] = {{L"Info", MSG_LEVEL_INFO},
                  {L"Ntf", MSG_LEVEL_NOTIFICATION},
                  {L"Warning", MSG_LEVEL_WARNING},
                  {L"Error", MSG_LEVEL_ERROR},
                  {L"Fatal", MSG_LEVEL_FATAL}};
    for (const auto& group : groups)
        if (name.CompareNoCase(group.name) == 0)
        {
            m_nCurrentLevel = group.level;
            return;
        }
    if (name.CompareNoCase(L"Message") != 0)
        return;
    m_bInMessage = true;
    // A message without a proper id is skipped: its text must not end up in the message
    // read before it.
    m_bValidMessage = attributeNames.GetCount() == 1 && attributeValues.GetCount() == 1 &&
                      attributeNames[0] == L"ID" && attributeValues[0].GetLength() == 5;
    if (m_bValidMessage)
    {
        m_tCurrent.m_nLevel = m_nCurrentLevel;
        m_tCurrent.m_strID = attributeValues[0];
        m_tCurrent.m_strText.clear();
    }
}

void CMessageTable::Characters(const unsigned char* text, int length)
{
    if (!m_bInMessage || !m_bValidMessage || !text || length <= 0)
        return;
    const CString chunk(
        wxString::FromUTF8(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
    const unsigned int id = GetIDFromString(m_tCurrent.m_strID);
    TMessage stored;
    // The text gathered so far lives in the map, not in m_tCurrent, and each piece is stored at
    // once. A message without text therefore never enters the table, and a repeated number keeps
    // the joined text but takes the later level.
    if (m_oMessages.Lookup(id, stored))
    {
        m_tCurrent.m_strText = stored.m_strText;
        m_tCurrent.m_strText += chunk;
    }
    else
        m_tCurrent.m_strText = chunk;
    m_oMessages.SetAt(id, m_tCurrent);
}

void CMessageTable::EndElement()
{
    m_bInMessage = false;
}

} // namespace TARNIX::VCM
