#include "vro/VROReportXML.h"

#include "vcm/VCMResources.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/uri.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace TARNIX::VRO
{

namespace
{

// Never the network, no DTD loading, no entity substitution. CDATA sections become text, as
// the stylesheet processor reads its own input.
const int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

std::atomic<size_t> s_nSizeLimit{512u * 1024u * 1024u}; // bytes accepted per document
xsltSecurityPrefsPtr s_pSecurity = nullptr;             // installed once, never freed
std::once_flag s_oSetUp;                                // guards the installation

std::mutex s_oFolderMutex;       // guards s_strSupportFolder
VCM::CString s_strSupportFolder; // empty: the resource folder

thread_local std::string t_strErrors; // messages of this thread since the last take

void Note(const std::string& line)
{
    if (t_strErrors.size() > 64 * 1024)
        return; // a flood of messages is cut, the first ones tell what went wrong
    if (!t_strErrors.empty())
        t_strErrors += '\n';
    t_strErrors += line;
}

void StructuredErrorCB(void*, xmlErrorPtr error)
{
    if (!error || !error->message)
        return;
    std::string message(error->message);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    Note(message);
}

void GenericErrorCB(void*, const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    if (!message.empty())
        Note(message);
}

// libxml2's error handlers are per thread: ours while a report parse runs, the caller's after.
class CErrorSinkScope
{
public:
    CErrorSinkScope()
        : m_pfnStructured(xmlStructuredError), m_pStructuredContext(xmlStructuredErrorContext),
          m_pfnGeneric(xmlGenericError), m_pGenericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, StructuredErrorCB);
        xmlSetGenericErrorFunc(nullptr, GenericErrorCB);
    }
    ~CErrorSinkScope()
    {
        xmlSetStructuredErrorFunc(m_pStructuredContext, m_pfnStructured);
        xmlSetGenericErrorFunc(m_pGenericContext, m_pfnGeneric);
    }
    CErrorSinkScope(const CErrorSinkScope&) = delete;
    CErrorSinkScope& operator=(const CErrorSinkScope&) = delete;

private:
    xmlStructuredErrorFunc m_pfnStructured; // the thread's handler before
    void* m_pStructuredContext;             // its context
    xmlGenericErrorFunc m_pfnGeneric;       // the thread's generic handler before
    void* m_pGenericContext;                // its context
};

// A DOCTYPE stops the parse where it starts, before any declaration of it is read.
void RefuseDoctypeCB(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
    xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
    Note("a document type declaration is not accepted in report XML");
    parser->wellFormed = 0;
    xmlStopParser(parser);
}

// What a push parser has been fed (its context's user data).
struct TPushState
{
    size_t m_nFed = 0;       // bytes fed over all pieces
    bool m_bRefused = false; // a piece was refused; the document is no document
};

xmlParserCtxtPtr NewSafeContext()
{
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context && context->sax)
        context->sax->internalSubset = RefuseDoctypeCB;
    return context;
}

xmlDocPtr ParseMemory(const char* bytes, size_t length, const char* baseURL, xmlDictPtr dict)
{
    if (length > s_nSizeLimit.load() || length > static_cast<size_t>(INT_MAX))
    {
        Note("the XML is larger than the limit of report data");
        return nullptr;
    }
    xmlParserCtxtPtr context = NewSafeContext();
    if (!context)
        return nullptr;
    if (dict)
    {
        // Documents a stylesheet loads share its dictionary, as libxslt's own loader does.
        if (context->dict)
            xmlDictFree(context->dict);
        context->dict = dict;
        xmlDictReference(dict);
    }
    xmlDocPtr document = xmlCtxtReadMemory(context, length ? bytes : "", static_cast<int>(length),
                                           baseURL, nullptr, kParseOptions);
    if (document && !context->wellFormed)
    {
        xmlFreeDoc(document);
        document = nullptr;
    }
    xmlFreeParserCtxt(context);
    return document;
}

// A file being parsed: read in the parser's own pieces, never more than the limit of report
// data in all (also when the file grows while it is read).
struct TFileReader
{
    int m_nFile = -1;   // the open file
    size_t m_nLeft = 0; // bytes it may still give
    bool m_bTooLarge = false;
};

int ReadFileCB(void* context, char* buffer, int length)
{
    TFileReader* reader = static_cast<TFileReader*>(context);
    if (length <= 0)
        return 0;
    for (;;)
    {
        const ssize_t n = ::read(reader->m_nFile, buffer, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (static_cast<size_t>(n) > reader->m_nLeft)
        {
            reader->m_bTooLarge = true;
            return -1;
        }
        reader->m_nLeft -= static_cast<size_t>(n);
        return static_cast<int>(n);
    }
}

int CloseFileCB(void*)
{
    return 0; // the file is closed by its opener
}

// Parses a regular file under the report parse rules, streamed from the file as the parser
// asks for it: no copy of the whole file is held beside the tree. Null, with a note when the
// file could not be read, when it cannot be parsed.
xmlDocPtr ParseFile(const std::string& path, const char* baseURL, xmlDictPtr dict, bool& unreadable)
{
    unreadable = true;
    // Opened without waiting, so that a path naming a pipe is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return nullptr;
    }
    if (static_cast<unsigned long long>(info.st_size) > s_nSizeLimit.load())
    {
        ::close(fd);
        Note("the XML file is larger than the limit of report data");
        return nullptr;
    }
    unreadable = false;
    TFileReader reader;
    reader.m_nFile = fd;
    reader.m_nLeft = s_nSizeLimit.load();
    xmlDocPtr document = nullptr;
    xmlParserCtxtPtr context = NewSafeContext();
    if (context)
    {
        if (dict)
        {
            // Documents a stylesheet loads share its dictionary, as libxslt's own loader does.
            if (context->dict)
                xmlDictFree(context->dict);
            context->dict = dict;
            xmlDictReference(dict);
        }
        document = xmlCtxtReadIO(context, ReadFileCB, CloseFileCB, &reader, baseURL, nullptr,
                                 kParseOptions);
        if (document && (!context->wellFormed || reader.m_bTooLarge))
        {
            xmlFreeDoc(document);
            document = nullptr;
        }
        xmlFreeParserCtxt(context);
    }
    ::close(fd);
    if (reader.m_bTooLarge)
        Note("the XML file is larger than the limit of report data");
    return document;
}

std::string RealPath(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The local file a URI names, or empty for anything that is not a local file.
std::string LocalPathOf(const char* uri)
{
    if (!uri || !*uri)
        return std::string();
    std::string text(uri);
    if (text.compare(0, 7, "file://") == 0)
    {
        text.erase(0, 7);
        if (text.compare(0, 9, "localhost") == 0)
            text.erase(0, 9);
        if (text.empty() || text[0] != '/')
            return std::string();
        char* unescaped = xmlURIUnescapeString(text.c_str(), 0, nullptr);
        if (!unescaped)
            return std::string();
        text = unescaped;
        xmlFree(unescaped);
        return text;
    }
    // Any other scheme ("http:", "ftp:", ...) is no local file.
    const size_t colon = text.find(':');
    const size_t slash = text.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash))
        return std::string();
    return text;
}

// The files one transformation may read besides the resource folder (real paths).
struct TReadAccess
{
    std::vector<std::string> m_aFiles;
};

bool MayRead(const std::string& path, const TReadAccess* access)
{
    if (path.empty())
        return false;
    const std::string real = RealPath(path);
    if (real.empty())
        return false;
    const std::string resources = RealPath(std::string(GetReportSupportFolder().fn_str()));
    if (!resources.empty() && real.compare(0, resources.size() + 1, resources + "/") == 0)
        return true;
    if (access)
        for (const std::string& file : access->m_aFiles)
            if (file == real)
                return true;
    return false;
}

int CheckReadFileCB(xsltSecurityPrefsPtr, xsltTransformContextPtr context, const char* value)
{
    const TReadAccess* access =
        context ? static_cast<const TReadAccess*>(context->_private) : nullptr;
    if (MayRead(LocalPathOf(value), access))
        return 1;
    Note(std::string("reading is not allowed: ") + (value ? value : ""));
    return 0;
}

int RefuseCB(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    Note(std::string("not allowed in a report stylesheet: ") + (value ? value : ""));
    return 0;
}

// Every document a stylesheet loads (document(), xsl:import, xsl:include) comes through here.
xmlDocPtr LoadDocumentCB(const xmlChar* uri, xmlDictPtr dict, int, void* context, xsltLoadType type)
{
    const TReadAccess* access = nullptr;
    if (type == XSLT_LOAD_DOCUMENT && context)
        access = static_cast<const TReadAccess*>(
            static_cast<xsltTransformContextPtr>(context)->_private);
    const std::string path = LocalPathOf(reinterpret_cast<const char*>(uri));
    if (!MayRead(path, access))
    {
        Note(std::string("loading is not allowed: ") + reinterpret_cast<const char*>(uri));
        return nullptr;
    }
    bool unreadable = false;
    return ParseFile(path, reinterpret_cast<const char*>(uri), dict, unreadable);
}

void SetUpOnce()
{
    xmlInitParser();
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, GenericErrorCB);
    xsltSecurityPrefsPtr security = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(security, XSLT_SECPREF_READ_FILE, CheckReadFileCB);
    xsltSetSecurityPrefs(security, XSLT_SECPREF_WRITE_FILE, RefuseCB);
    xsltSetSecurityPrefs(security, XSLT_SECPREF_CREATE_DIRECTORY, RefuseCB);
    xsltSetSecurityPrefs(security, XSLT_SECPREF_READ_NETWORK, RefuseCB);
    xsltSetSecurityPrefs(security, XSLT_SECPREF_WRITE_NETWORK, RefuseCB);
    xsltSetDefaultSecurityPrefs(security);
    xsltSetLoaderFunc(LoadDocumentCB);
    s_pSecurity = security;
}

} // namespace

VCM::CString GetReportSupportFolder()
{
    std::lock_guard<std::mutex> lock(s_oFolderMutex);
    return s_strSupportFolder.empty() ? VCM::GetResourcesDir() : s_strSupportFolder;
}

void SetReportSupportFolder(const VCM::CString& folder)
{
    std::lock_guard<std::mutex> lock(s_oFolderMutex);
    s_strSupportFolder = folder;
}

size_t GetReportXMLSizeLimit()
{
    return s_nSizeLimit.load();
}

void SetReportXMLSizeLimit(size_t bytes)
{
    s_nSizeLimit.store(bytes);
}

void SetUpReportXML()
{
    std::call_once(s_oSetUp, SetUpOnce);
}

VCM::CString TakeReportXMLErrors()
{
    VCM::CString text(wxString::FromUTF8(t_strErrors.data(), t_strErrors.size()));
    t_strErrors.clear();
    return text;
}

_xmlDoc* ParseReportXMLMemory(const char* bytes, size_t length, const char* baseURL)
{
    SetUpReportXML();
    CErrorSinkScope sink;
    return ParseMemory(bytes, length, baseURL, nullptr);
}

_xmlDoc* ParseReportXMLText(const VCM::CString& text)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    return ParseReportXMLMemory(bytes.data(), bytes.length());
}

_xmlDoc* ParseReportXMLFile(const VCM::CString& path)
{
    SetUpReportXML();
    CErrorSinkScope sink;
    const std::string name(path.fn_str());
    // The real path as base, so that the file's own relative references resolve beside it.
    const std::string real = RealPath(name);
    bool unreadable = false;
    xmlDocPtr document =
        ParseFile(name, real.empty() ? nullptr : real.c_str(), nullptr, unreadable);
    if (unreadable)
        Note("the XML file could not be read: " + name);
    return document;
}

_xmlParserCtxt* NewReportPushParser()
{
    SetUpReportXML();
    CErrorSinkScope sink;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
    if (!context)
        return nullptr;
    if (context->sax)
        context->sax->internalSubset = RefuseDoctypeCB;
    xmlCtxtUseOptions(context, kParseOptions);
    context->_private = new TPushState;
    return context;
}

bool FeedReportPushParser(_xmlParserCtxt* context, const char* bytes, size_t length, bool terminate)
{
    if (!context)
        return false;
    CErrorSinkScope sink;
    TPushState* state = static_cast<TPushState*>(context->_private);
    if (state->m_bRefused)
        return false;
    state->m_nFed += length;
    if (state->m_nFed > s_nSizeLimit.load() || length > static_cast<size_t>(INT_MAX))
    {
        Note("the report XML is larger than the limit of report data");
        state->m_bRefused = true;
        xmlStopParser(context);
        return false;
    }
    const int result = xmlParseChunk(context, length ? bytes : nullptr, static_cast<int>(length),
                                     terminate ? 1 : 0);
    if (result != 0 || !context->wellFormed)
    {
        state->m_bRefused = true;
        return false;
    }
    return true;
}

_xmlDoc* TakeReportPushDocument(_xmlParserCtxt* context)
{
    if (!context)
        return nullptr;
    xmlDocPtr document = context->myDoc;
    context->myDoc = nullptr;
    const TPushState* state = static_cast<const TPushState*>(context->_private);
    if (document && (state->m_bRefused || !context->wellFormed))
    {
        xmlFreeDoc(document);
        document = nullptr;
    }
    return document;
}

void FreeReportPushParser(_xmlParserCtxt* context)
{
    if (!context)
        return;
    delete static_cast<TPushState*>(context->_private);
    context->_private = nullptr;
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
    xmlFreeParserCtxt(context);
}

_xsltStylesheet* CompileReportStylesheet(_xmlDoc* document)
{
    if (!document)
        return nullptr;
    SetUpReportXML();
    CErrorSinkScope sink;
    xsltStylesheetPtr stylesheet = xsltParseStylesheetDoc(document);
    if (!stylesheet)
    {
        xmlFreeDoc(document); // not taken over when the compilation fails
        return nullptr;
    }
    if (stylesheet->errors != 0)
    {
        xsltFreeStylesheet(stylesheet); // frees the document with it
        return nullptr;
    }
    return stylesheet;
}

_xmlDoc* ApplyReportStylesheet(_xsltStylesheet* stylesheet, _xmlDoc* document,
                               const VCM::CString& imagePath,
                               const VCM::CArray<VCM::CString>& readableFiles)
{
    if (!stylesheet || !document)
        return nullptr;
    SetUpReportXML();
    CErrorSinkScope sink;
    TReadAccess access;
    for (int i = 0; i < readableFiles.GetCount(); ++i)
    {
        const std::string real = RealPath(std::string(readableFiles[i].fn_str()));
        if (!real.empty())
            access.m_aFiles.push_back(real);
    }
    xsltTransformContextPtr context = xsltNewTransformContext(stylesheet, document);
    if (!context)
        return nullptr;
    xsltSetCtxtSecurityPrefs(s_pSecurity, context);
    context->_private = &access;
    const wxScopedCharBuffer image = imagePath.utf8_str();
    const char* parameters[3] = {"gImagePath", image.data(), nullptr};
    xmlDocPtr result = nullptr;
    if (xsltQuoteUserParams(context, parameters) == 0)
        result = xsltApplyStylesheetUser(stylesheet, document, nullptr, nullptr, nullptr, context);
    if (result && (context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED))
    {
        xmlFreeDoc(result);
        result = nullptr;
    }
    context->_private = nullptr;
    xsltFreeTransformContext(context);
    return result;
}

bool SaveReportResult(const VCM::CString& path, _xmlDoc* result, _xsltStylesheet* stylesheet)
{
    if (!result || !stylesheet)
        return false;
    CErrorSinkScope sink;
    const std::string name(path.fn_str());
    return xsltSaveResultToFilename(name.c_str(), result, stylesheet, 0) >= 0;
}

CReportSchema::~CReportSchema()
{
    if (m_pSchema)
        xmlSchemaFree(m_pSchema);
    if (m_pParser)
        xmlSchemaFreeParserCtxt(m_pParser);
}

CReportSchema::TResult CReportSchema::Parse(const VCM::CString& path)
{
    SetUpReportXML();
    CErrorSinkScope sink;
    const std::string name(path.fn_str());
    m_pParser = xmlSchemaNewParserCtxt(name.c_str());
    if (!m_pParser)
        return SCHEMA_NO_PARSER_CONTEXT;
    xmlSchemaSetParserStructuredErrors(m_pParser, StructuredErrorCB, nullptr);
    m_pSchema = xmlSchemaParse(m_pParser);
    return m_pSchema ? SCHEMA_OK : SCHEMA_NOT_PARSED;
}

CReportSchema::TResult CReportSchema::Validate(_xmlDoc* document)
{
    if (!m_pSchema)
        return SCHEMA_NOT_PARSED;
    CErrorSinkScope sink;
    xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(m_pSchema);
    if (!validation)
        return SCHEMA_NO_VALID_CONTEXT;
    xmlSchemaSetValidStructuredErrors(validation, StructuredErrorCB, nullptr);
    const TResult result =
        document && xmlSchemaValidateDoc(validation, document) == 0 ? SCHEMA_OK : SCHEMA_INVALID;
    xmlSchemaFreeValidCtxt(validation);
    return result;
}

namespace
{

// A report's tree holds up to millions of small blocks. Freed onto the C library's fast lists
// they stay unmerged until the next large request merges them all at once, long after they
// left the cache (a quarter of the time of a large report rendered again and again); freed
// with the fast lists off, each is merged with its neighbours while it is at hand. The lists
// are on again afterwards, at the library's default size. Only the speed of the allocator
// changes, for any thread allocating meanwhile too.
class CFreeWithoutFastLists
{
public:
#if defined(__GLIBC__)
    CFreeWithoutFastLists()
    {
        mallopt(M_MXFAST, 0);
    }
    ~CFreeWithoutFastLists()
    {
        mallopt(M_MXFAST, kDefaultFastSize);
    }

private:
    static constexpr int kDefaultFastSize = 64 * static_cast<int>(sizeof(size_t)) / 4;
#endif
};

} // namespace

void FreeReportDocument(_xmlDoc* document)
{
    if (!document)
        return;
    CFreeWithoutFastLists slow;
    xmlFreeDoc(document);
}

void FreeReportStylesheet(_xsltStylesheet* stylesheet)
{
    if (stylesheet)
        xsltFreeStylesheet(stylesheet);
}

} // namespace TARNIX::VRO
