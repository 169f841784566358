/*
 * Streams an XML document through libxml2's text writer to a plain or gzip file, standard output
 * or memory. CreateFile or CreateBuffer opens an output and StartDocument puts a writer on it;
 * element, attribute and value calls then go to that writer in document order, and EndFile closes
 * it all. Errors from those calls do not stop the caller: Check keeps them in m_bFailed until
 * EndFile reports them. Without a writer, the write calls do nothing.
 */
#include "vcm/VCMXMLFileWriter.h"

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"

#include <libxml/xmlIO.h>
#include <libxml/xmlwriter.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace TARNIX::VCM
{

namespace
{

// Output callbacks over a file this writer opened itself: libxml2's own file name handling
// would take the name for a URI and unescape "%xx" in it.
struct TFileSink
{
    // CreateFile sets one of the two fields; the callbacks test m_pGz first.
    int m_nFd = -1;         // plain file, or -1
    gzFile m_pGz = nullptr; // compressed file, or null
};

int SinkWrite(void* context, const char* data, int length)
{
    TFileSink* sink = static_cast<TFileSink*>(context);
    if (length <= 0)
        return 0;
    // gzwrite counts uncompressed bytes and gives 0 on an error, so a result other than length is
    // a failure.
    if (sink->m_pGz)
        return gzwrite(sink->m_pGz, data, static_cast<unsigned>(length)) == length ? length : -1;
    int done = 0;
    // write may take only a part: of 100 bytes it may accept 60, and the next round sends the 40
    // from data + 60. A call interrupted by a signal is repeated; a result of 0 counts as failure,
    // so the loop cannot spin.
    while (done < length)
    {
        const ssize_t n = ::write(sink->m_nFd, data + done, static_cast<size_t>(length - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return length;
}

// Frees the sink whether or not closing succeeds, so the context must not be used afterwards.
int SinkClose(void* context)
{
    TFileSink* sink = static_cast<TFileSink*>(context);
    int result = 0;
    if (sink->m_pGz)
        result = gzclose(sink->m_pGz) == Z_OK ? 0 : -1;
    else if (sink->m_nFd >= 0 && ::close(sink->m_nFd) != 0)
        result = -1;
    delete sink;
    return result;
}

// The pointer is valid only while bytes lives. Callers pass a temporary inside the libxml2 call,
// where it lasts until that call has returned.
const xmlChar* Utf8(const wxScopedCharBuffer& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.data());
}

} // namespace

CXMLFileWriter::CXMLFileWriter()
    : m_pBuffer(nullptr), m_pOutput(nullptr), m_pWriter(nullptr), m_bFailed(false)
{
}

CXMLFileWriter::~CXMLFileWriter()
{
    EndFile();
}

// Failure is sticky: a later success does not clear it, only EndFile does.
void CXMLFileWriter::Check(int result)
{
    if (result < 0)
        m_bFailed = true;
}

// A null name selects standard output, where compress has no effect. The caller has to look at the
// result, as a failed open is not reported again by EndFile.
bool CXMLFileWriter::CreateFile(const wchar_t* name, bool indent, bool compress)
{
    EndFile(); // a document left open is finished, not leaked
    if (!name)
    {
        m_pOutput = xmlOutputBufferCreateFile(stdout, nullptr);
        return m_pOutput && StartDocument(indent);
    }
    wxString path(name);
    // "a.xml" becomes "a.xml.gz", while a name that already ends in ".gz" stays as it is.
    if (compress && !path.EndsWith(L".gz"))
        path += L".gz";
    // Held in a variable so that the UTF-8 bytes outlive the open calls below.
    const wxScopedCharBuffer fileName = path.utf8_str();
    TFileSink* sink = new TFileSink;
    if (compress)
        sink->m_pGz = gzopen(fileName.data(), "wb3");
    else
        sink->m_nFd = ::open(fileName.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!sink->m_pGz && sink->m_nFd < 0)
    {
        delete sink;
        return false;
    }
    // From here on the output owns the sink and releases it through SinkClose.
    m_pOutput = xmlOutputBufferCreateIO(SinkWrite, SinkClose, sink, nullptr);
    if (!m_pOutput)
    {
        SinkClose(sink);
        return false;
    }
    return StartDocument(indent);
}

bool CXMLFileWriter::CreateBuffer(bool indent)
{
    EndFile();
    m_pBuffer = xmlBufferCreate();
    if (!m_pBuffer)
        return false;
    m_pOutput = xmlOutputBufferCreateBuffer(m_pBuffer, nullptr);
    return m_pOutput && StartDocument(indent);
}

bool CXMLFileWriter::StartDocument(bool indent)
{
    // On success the writer takes over m_pOutput. On failure m_pOutput stays with this object, and
    // EndFile closes it directly.
    m_pWriter = xmlNewTextWriter(m_pOutput);
    if (!m_pWriter)
        return false;
    xmlTextWriterSetIndent(m_pWriter, indent ? 1 : 0);
    xmlTextWriterSetIndentString(m_pWriter, BAD_CAST "  ");
    // A failure here still returns true; it shows up in the result of EndFile.
    Check(xmlTextWriterStartDocument(m_pWriter, nullptr, nullptr, nullptr));
    return true;
}

// Also ends elements that are still open. With nothing open it returns true, so calling it again,
// as the destructor does, is harmless.
bool CXMLFileWriter::EndFile()
{
    bool ok = !m_bFailed;
    if (m_pWriter)
    {
        if (xmlTextWriterEndDocument(m_pWriter) < 0)
            ok = false;
        // The writer owns the output: freeing it flushes, compresses and closes the file. Its
        // close result isn't passed back, so a flush first tells whether the data got out.
        if (xmlTextWriterFlush(m_pWriter) < 0)
            ok = false;
        xmlFreeTextWriter(m_pWriter);
    }
    else if (m_pOutput)
    {
        if (xmlOutputBufferClose(m_pOutput) < 0)
            ok = false;
    }
    // Freed after the writer, because closing the output may still write into this buffer.
    if (m_pBuffer)
        xmlBufferFree(m_pBuffer);
    m_pWriter = nullptr;
    m_pOutput = nullptr;
    m_pBuffer = nullptr;
    m_bFailed = false;
    return ok;
}

// Works only between CreateBuffer and EndFile, which frees the buffer. Before the document is
// ended, open elements lack their end tags. When the result is false, text is unchanged.
bool CXMLFileWriter::GetBufferContent(CString& text)
{
    if (!m_pBuffer || !m_pOutput)
        return false;
    // Bytes still held in the output reach m_pBuffer only by this flush, so it has to come before
    // the content is read.
    const int flushed = m_pWriter ? xmlTextWriterFlush(m_pWriter) : xmlOutputBufferFlush(m_pOutput);
    if (flushed < 0)
        return false;
    const xmlChar* content = xmlBufferContent(m_pBuffer);
    const int length = xmlBufferLength(m_pBuffer);
    if (!content || length <= 0)
        return false;
    text = wxString::FromUTF8(reinterpret_cast<const char*>(content), static_cast<size_t>(length));
    return true;
}

void CXMLFileWriter::StartElement(const char* name)
{
    if (m_pWriter)
        Check(xmlTextWriterStartElement(m_pWriter, BAD_CAST name));
}

void CXMLFileWriter::StartElement(const CString& name)
{
    if (m_pWriter)
        Check(xmlTextWriterStartElement(m_pWriter, Utf8(name.utf8_str())));
}

void CXMLFileWriter::EndElement()
{
    if (m_pWriter)
        Check(xmlTextWriterEndElement(m_pWriter));
}

void CXMLFileWriter::WriteAttribute(const char* name, bool value)
{
    // The literals pick the const char* overload. Without it they would convert to bool and this
    // method would call itself.
    WriteAttribute(name, value ? "true" : "false");
}

void CXMLFileWriter::WriteAttribute(const char* name, const char* value)
{
    if (m_pWriter)
        Check(xmlTextWriterWriteAttribute(m_pWriter, BAD_CAST name, BAD_CAST(value ? value : "")));
}

// Attributes belong directly after StartElement, before content; elsewhere libxml2 returns an
// error, which Check records.
void CXMLFileWriter::WriteAttribute(const char* name, const CString& value)
{
    if (m_pWriter)
        Check(xmlTextWriterWriteAttribute(m_pWriter, BAD_CAST name, Utf8(value.utf8_str())));
}

void CXMLFileWriter::WriteAttribute(const char* name, unsigned short value)
{
    m_strScratch.Format(L"%hu", value);
    WriteScratchAttribute(name);
}

void CXMLFileWriter::WriteAttribute(const char* name, unsigned int value)
{
    m_strScratch.Format(L"%u", value);
    WriteScratchAttribute(name);
}

void CXMLFileWriter::WriteAttribute(const char* name, const TSHA256Digest& value)
{
    m_strScratch = CSHA256HashHexDump(value.m_abyDigest);
    WriteScratchAttribute(name);
}

void CXMLFileWriter::WriteFieldIDAttribute(const char* name, const wchar_t* prefix, int number)
{
    // "Issue" and 12 give "Issue-Field-12"; a null prefix gives "-Field-12".
    m_strScratch.Format(L"%s-Field-%d", prefix ? prefix : L"", number);
    WriteScratchAttribute(name);
}

void CXMLFileWriter::WriteScratchAttribute(const char* name)
{
    WriteAttribute(name, m_strScratch);
}

void CXMLFileWriter::WriteValue(char value)
{
    // Written as a number, so 'A' gives 65. The cast makes byte 0xFF give -1 whether or not plain
    // char is signed.
    m_strScratch.Format(L"%d", static_cast<int>(static_cast<signed char>(value)));
    WriteScratchValue();
}

void CXMLFileWriter::WriteValue(unsigned char value)
{
    m_strScratch.Format(L"%u", static_cast<unsigned int>(value));
    WriteScratchValue();
}

void CXMLFileWriter::WriteValue(unsigned short value)
{
    m_strScratch.Format(L"%hu", value);
    WriteScratchValue();
}

void CXMLFileWriter::WriteValue(unsigned int value)
{
    m_strScratch.Format(L"%u", value);
    WriteScratchValue();
}

void CXMLFileWriter::WriteScratchValue()
{
    WriteValue(m_strScratch);
}

// libxml2 escapes markup characters here, so callers pass plain text.
void CXMLFileWriter::WriteValue(const CString& value)
{
    if (m_pWriter)
        Check(xmlTextWriterWriteString(m_pWriter, Utf8(value.utf8_str())));
}

void CXMLFileWriter::WriteValue(const CBinaryData& value)
{
    WriteValue(value.GetData(), static_cast<int>(value.GetSize()));
}

// Writes Base64: the bytes 4D 61 6E give "TWFu". Null or empty input writes nothing and is not a
// failure.
void CXMLFileWriter::WriteValue(const unsigned char* bytes, int length)
{
    if (m_pWriter && bytes && length > 0)
        Check(xmlTextWriterWriteBase64(m_pWriter, reinterpret_cast<const char*>(bytes), 0, length));
}

// Two hexadecimal digits per byte, with the same treatment of null and empty input as the Base64
// form.
void CXMLFileWriter::WriteValueAsHex(const unsigned char* bytes, int length)
{
    if (m_pWriter && bytes && length > 0)
        Check(xmlTextWriterWriteBinHex(m_pWriter, reinterpret_cast<const char*>(bytes), 0, length));
}

} // namespace TARNIX::VCM
