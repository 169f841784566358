#include "vcm/VCMXMLParser.h"

#include "vcm/VCMReport.h"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <wx/log.h>
#include <wx/stream.h>

#include <cstdio>
#include <cstring>

namespace TARNIX::VCM
{

namespace
{

// Options of every parse: never the network, no DTD loading, no entity substitution beyond
// what the parser always does for the predefined entities and character references.
const int kSafeOptions = XML_PARSE_NONET;

// libxml2's texts are UTF-8 whatever the process locale is.
CString FromUTF8(const unsigned char* bytes, size_t length)
{
    if (!bytes || length == 0)
        return CString();
    return CString(wxString::FromUTF8(reinterpret_cast<const char*>(bytes), length));
}

CString FromUTF8(const unsigned char* bytes)
{
    return bytes ? FromUTF8(bytes, std::strlen(reinterpret_cast<const char*>(bytes))) : CString();
}

// An attribute value as the SAX1 interface delivers it: without entity substitution libxml2
// writes every "&" of the value, from "&amp;" or "&#38;", as "&#38;", so each such run stands
// for one ampersand and no other ampersand can occur.
CString AttributeValue(const unsigned char* bytes)
{
    CString value = FromUTF8(bytes);
    if (value.Find(L'&') >= 0)
        value.Replace(L"&#38;", L"&");
    return value;
}

// libxml2's message, cut to 255 bytes at a character boundary and without its line end.
wxString MessageText(const char* format, va_list args)
{
    char text[256];
    int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    if (n < 0)
        return wxString();
    size_t length = std::strlen(text);
    if (static_cast<size_t>(n) >= sizeof text)
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length; // don't leave half a character at the cut
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    wxString message = wxString::FromUTF8(text, length);
    if (message.empty() && length > 0)
        message = wxString(text, wxConvISO8859_1, length);
    return message;
}

// Messages of the tree parses, which run on libxml2's own tree-building handler.
void TreeErrorCB(void*, xmlErrorPtr error)
{
    if (!error || !error->message)
        return;
    wxString message = wxString::FromUTF8(error->message);
    message.Trim();
    if (error->level == XML_ERR_WARNING)
        VCM::ReportWarning(L"%s", message);
    else
        VCM::ReportError(L"%s", message);
}

xmlParserCtxtPtr NewTreeContext()
{
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context && context->sax)
        context->sax->serror = TreeErrorCB;
    return context;
}

int FileReadCB(void* context, char* buffer, int length)
{
    FILE* file = static_cast<FILE*>(context);
    const size_t n = std::fread(buffer, 1, static_cast<size_t>(length), file);
    if (n == 0 && std::ferror(file))
        return -1;
    return static_cast<int>(n);
}

} // namespace

xmlEntityPtr ourGetEntityCB(void*, const xmlChar* name)
{
    // Declared entities are never expanded: documents from the server and from disk are
    // untrusted, and none of ours declares any.
    return xmlGetPredefinedEntity(name);
}

CXMLParser::CXMLParser(unsigned int flags)
    : m_pHandler(new xmlSAXHandler), m_pReadStream(nullptr), m_pDoc(nullptr), m_pWxStream(nullptr),
      m_bError(false)
{
    // Zero-filled and not marked as SAX2, so libxml2 calls the SAX1 element callbacks.
    std::memset(m_pHandler, 0, sizeof(xmlSAXHandler));
    m_pHandler->getEntity = ourGetEntityCB;
    m_pHandler->warning = WarningCB;
    m_pHandler->error = ErrorCB;
    m_pHandler->fatalError = FatalErrorCB;
    if (flags & XML_START_ELEMENT)
        m_pHandler->startElement = StartElementCB;
    if (flags & XML_END_ELEMENT)
        m_pHandler->endElement = EndElementCB;
    if (flags & XML_CHARACTERS)
        m_pHandler->characters = CharactersCB;
}

CXMLParser::~CXMLParser()
{
    FreeDocument();
    delete m_pHandler;
}

void CXMLParser::FreeDocument()
{
    if (m_pDoc)
        xmlFreeDoc(m_pDoc);
    m_pDoc = nullptr;
}

bool CXMLParser::ParseIO(int (*read)(void*, char*, int), void* input, int encoding)
{
    xmlParserCtxtPtr context = xmlCreateIOParserCtxt(m_pHandler, this, read, InputCloseCB, input,
                                                     static_cast<xmlCharEncoding>(encoding));
    if (!context)
        return false;
    // Input already converted to UTF-8 no longer is in the encoding its declaration names.
    xmlCtxtUseOptions(context, kSafeOptions |
                                   (encoding == XML_CHAR_ENCODING_UTF8 ? XML_PARSE_IGNORE_ENC : 0));
    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
    return wellFormed;
}

bool CXMLParser::ParseFile(const CString& name)
{
    // Each parse reports its own errors: an error in an earlier document must not fail a
    // later good one.
    m_bError = false;
    // The file is opened here, not by libxml2, so that a name is only ever a local file name
    // and never a URL to fetch.
    FILE* file = std::fopen(name.fn_str(), "rb");
    if (!file)
        return false;
    const bool ok = ParseIO(FileReadCB, file, XML_CHAR_ENCODING_NONE);
    std::fclose(file);
    return ok && !m_bError;
}

bool CXMLParser::ParseStream(ITextSource* stream)
{
    m_bError = false;
    if (!stream)
        return false;
    m_pReadStream = stream;
    const TARNIX::VFH::TEncoding previous = stream->SourceOutputEncoding();
    stream->SourceSetOutputEncoding(TARNIX::VFH::ENC_UTF8);
    const bool ok = ParseIO(InputReadCB, this, XML_CHAR_ENCODING_UTF8);
    stream->SourceSetOutputEncoding(previous);
    m_pReadStream = nullptr;
    return ok;
}

bool CXMLParser::ParseStream(wxInputStream* stream)
{
    m_bError = false;
    if (!stream)
        return false;
    m_pWxStream = stream;
    const bool ok = ParseIO(WxInputStreamReadCB, this, XML_CHAR_ENCODING_NONE);
    m_pWxStream = nullptr;
    return ok;
}

bool CXMLParser::ParseFileToDoc(const CString& name, _xmlNode*& root)
{
    root = nullptr;
    FreeDocument();
    xmlParserCtxtPtr context = NewTreeContext();
    if (!context)
        return false;
    // Opened here, as for the event parse, so that the name is never taken for a URL.
    const wxScopedCharBuffer fileName = name.fn_str();
    FILE* file = std::fopen(fileName.data(), "rb");
    if (file)
    {
        m_pDoc = xmlCtxtReadFd(context, fileno(file), fileName.data(), nullptr, kSafeOptions);
        std::fclose(file);
    }
    xmlFreeParserCtxt(context);
    if (m_pDoc)
        root = xmlDocGetRootElement(m_pDoc);
    return root != nullptr;
}

bool CXMLParser::ParseStringToDoc(const CString& text, _xmlNode*& root)
{
    root = nullptr;
    FreeDocument();
    xmlParserCtxtPtr context = NewTreeContext();
    if (!context)
        return false;
    // The text is handed over as UTF-8, so an encoding named in its declaration no longer
    // applies.
    const wxScopedCharBuffer bytes = text.utf8_str();
    m_pDoc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.length()), "text.xml",
                               nullptr, kSafeOptions | XML_PARSE_IGNORE_ENC);
    xmlFreeParserCtxt(context);
    if (m_pDoc)
        root = xmlDocGetRootElement(m_pDoc);
    return root != nullptr;
}

void CXMLParser::StartElement(const CString&, const CArray<CString>&, const CArray<CString>&) {}

void CXMLParser::Characters(const unsigned char*, int) {}

void CXMLParser::EndElement() {}

void CXMLParser::WarningCB(void*, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const wxString message = MessageText(format, args);
    va_end(args);
    VCM::ReportWarning(L"%s", message);
}

void CXMLParser::ErrorCB(void* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const wxString message = MessageText(format, args);
    va_end(args);
    VCM::ReportError(L"%s", message);
    if (context)
        static_cast<CXMLParser*>(context)->m_bError = true;
}

void CXMLParser::FatalErrorCB(void* context, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const wxString message = MessageText(format, args);
    va_end(args);
    VCM::ReportError(L"%s", message);
    if (context)
        static_cast<CXMLParser*>(context)->m_bError = true;
}

void CXMLParser::StartElementCB(void* context, const xmlChar* name, const xmlChar** attributes)
{
    CXMLParser* parser = static_cast<CXMLParser*>(context);
    CArray<CString> names;
    CArray<CString> values;
    if (attributes)
        for (const xmlChar** pair = attributes; pair[0]; pair += 2)
        {
            names.Add(FromUTF8(pair[0]));
            values.Add(AttributeValue(pair[1]));
        }
    parser->StartElement(FromUTF8(name), names, values);
}

void CXMLParser::EndElementCB(void* context, const xmlChar*)
{
    static_cast<CXMLParser*>(context)->EndElement();
}

void CXMLParser::CharactersCB(void* context, const xmlChar* text, int length)
{
    static_cast<CXMLParser*>(context)->Characters(text, length);
}

int CXMLParser::InputReadCB(void* context, char* buffer, int length)
{
    CXMLParser* parser = static_cast<CXMLParser*>(context);
    if (!parser || !parser->m_pReadStream || length < 0)
        return -1;
    // Nothing may be thrown through libxml2: a stream failure is a read error to it.
    try
    {
        return static_cast<int>(parser->m_pReadStream->SourceRead(buffer, length));
    }
    catch (...)
    {
        return -1;
    }
}

int CXMLParser::WxInputStreamReadCB(void* context, char* buffer, int length)
{
    CXMLParser* parser = static_cast<CXMLParser*>(context);
    if (!parser || !parser->m_pWxStream || length < 0)
        return -1;
    parser->m_pWxStream->Read(buffer, length);
    return static_cast<int>(parser->m_pWxStream->LastRead());
}

int CXMLParser::InputCloseCB(void*)
{
    return 0;
}

// ---- base64 ----------------------------------------------------------------------------

namespace
{

// Value of a base64 character: 0..63, -1 for padding, -2 for a byte to skip.
int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '.')
        return 0;
    if (c == '=')
        return -1;
    return -2;
}

} // namespace

CXMLParser::CBase64DecodeState::CBase64DecodeState()
{
    std::memset(m_abyPending, 0, sizeof m_abyPending);
}

CXMLParser::CBase64DecodeState::~CBase64DecodeState() = default;

bool CXMLParser::CBase64DecodeState::Base64Decode(const unsigned char* source,
                                                  unsigned long& sourceLength,
                                                  unsigned char* target,
                                                  unsigned long& targetLength)
{
    if (!source || !target)
        return false;
    const unsigned long capacity = targetLength;
    unsigned long produced = 0;
    unsigned long used = 0;
    int values[4];
    int count = 0;
    for (unsigned long i = 0; i < sourceLength; ++i)
    {
        const int v = Base64Value(source[i]);
        if (v == -2)
        {
            if (count == 0)
                used = i + 1;
            continue;
        }
        if (v == -1)
        {
            // Padding ends the data; a group of one or two values yields one byte, of three
            // values two bytes.
            if (count > 0)
            {
                const unsigned long n = count == 3 ? 2 : 1;
                if (produced + n >= capacity)
                    break;
                for (int k = count; k < 4; ++k)
                    values[k] = 0;
                target[produced++] = static_cast<unsigned char>(values[0] << 2 | values[1] >> 4);
                if (n == 2)
                    target[produced++] =
                        static_cast<unsigned char>(values[1] << 4 | values[2] >> 2);
            }
            used = i + 1;
            break;
        }
        values[count++] = v;
        if (count == 4)
        {
            if (produced + 3 >= capacity)
                break;
            target[produced++] = static_cast<unsigned char>(values[0] << 2 | values[1] >> 4);
            target[produced++] = static_cast<unsigned char>(values[1] << 4 | values[2] >> 2);
            target[produced++] = static_cast<unsigned char>(values[2] << 6 | values[3]);
            count = 0;
            used = i + 1;
        }
    }
    sourceLength = used;
    targetLength = produced;
    return true;
}

int CXMLParser::CBase64DecodeState::Process(const unsigned char* chunk, unsigned long length)
{
    if (!chunk)
        return -1;
    unsigned long pos = 0;
    if (m_abyPending[0] != 0)
    {
        unsigned char group[4];
        size_t count = std::strlen(reinterpret_cast<const char*>(m_abyPending));
        std::memcpy(group, m_abyPending, count);
        while (count < 4 && pos < length)
        {
            const unsigned char c = chunk[pos++];
            if (Base64Value(c) != -2)
                group[count++] = c;
        }
        if (count < 4)
        {
            std::memcpy(m_abyPending, group, count);
            m_abyPending[count] = 0;
            return static_cast<int>(count);
        }
        m_abyPending[0] = 0;
        unsigned char bytes[8];
        unsigned long groupLength = 4;
        unsigned long produced = sizeof bytes;
        Base64Decode(group, groupLength, bytes, produced);
        m_oOutput.Append(bytes, produced);
        if (produced < 3)
            return static_cast<int>(length - pos); // padding ended the data
    }
    if (pos >= length)
        return 0;

    const unsigned char* rest = chunk + pos;
    unsigned long restLength = length - pos;
    const size_t before = m_oOutput.GetSize();
    unsigned char* target = m_oOutput.Allocate(before + restLength + 1, true);
    if (!target)
        return -1;
    unsigned long used = restLength;
    unsigned long produced = restLength + 1;
    if (!Base64Decode(rest, used, target + before, produced))
    {
        m_oOutput.SetSize(before);
        return -1;
    }
    m_oOutput.SetSize(before + produced);

    const unsigned long unused = restLength - used;
    if (unused == 0)
        return 0;
    const bool padded = rest[restLength - 1] == '=' || (used > 0 && rest[used - 1] == '=');
    if (!padded)
    {
        size_t count = 0;
        for (unsigned long i = used; i < restLength && count < 3; ++i)
            if (Base64Value(rest[i]) >= 0)
                m_abyPending[count++] = rest[i];
        m_abyPending[count] = 0;
    }
    return static_cast<int>(unused);
}

} // namespace TARNIX::VCM
