#pragma once

#include "vcm/VCMString.h"

struct _xmlBuffer;
struct _xmlOutputBuffer;
struct _xmlTextWriter;

namespace TARNIX::VCM
{

class CBinaryData;
struct TSHA256Digest;

// Writes one XML document element by element into a file (plain or gzip-compressed), to
// standard output or into memory, through libxml2's text writer. The document starts with
// the declaration <?xml version="1.0"?>, its content is UTF-8, markup characters in text and
// attribute values are escaped, and with indentation each element starts on its own line,
// two blanks per level.
//
// Calling order: CreateFile or CreateBuffer; StartElement, then its attributes before any
// content or child; content and children; EndElement; GetBufferContent (memory documents);
// EndFile, which closes every element still open.
class CXMLFileWriter
{
public:
    CXMLFileWriter();
    CXMLFileWriter(const CXMLFileWriter&) = delete;
    CXMLFileWriter& operator=(const CXMLFileWriter&) = delete;
    virtual ~CXMLFileWriter();

    // A null name writes to standard output. With compress the file is gzip-compressed (level
    // 3) and named with ".gz" appended unless the name already ends with it. The name is used
    // exactly as given, never read as a URL. False when the output or the writer can't be made.
    virtual bool CreateFile(const wchar_t* name, bool indent, bool compress);
    // A document in memory, read back with GetBufferContent.
    virtual bool CreateBuffer(bool indent);
    // Ends the document and releases everything; harmless when nothing is open. False when
    // any part of the document could not be written or the output could not be closed.
    bool EndFile();
    // The memory document so far, as text. False for a file writer, a failed flush or an
    // empty buffer.
    bool GetBufferContent(CString& text);

    void StartElement(const char* name);
    void StartElement(const CString& name);
    void EndElement();

    void WriteAttribute(const char* name, bool value);
    void WriteAttribute(const char* name, const char* value);
    void WriteAttribute(const char* name, const CString& value);
    void WriteAttribute(const char* name, unsigned short value);
    void WriteAttribute(const char* name, unsigned int value);
    // The digest as 64 lower-case hexadecimal digits.
    void WriteAttribute(const char* name, const TSHA256Digest& value);
    // "<prefix>-Field-<number>".
    void WriteFieldIDAttribute(const char* name, const wchar_t* prefix, int number);

    void WriteValue(char value);
    void WriteValue(unsigned char value);
    void WriteValue(unsigned short value);
    void WriteValue(unsigned int value);
    void WriteValue(const CString& value);
    // Bytes as base64.
    void WriteValue(const CBinaryData& value);
    void WriteValue(const unsigned char* bytes, int length);
    // Bytes as hexadecimal.
    void WriteValueAsHex(const unsigned char* bytes, int length);

private:
    bool StartDocument(bool indent);
    void WriteScratchAttribute(const char* name);
    void WriteScratchValue();
    // Records a libxml2 result: negative means part of the document was lost.
    void Check(int result);

    _xmlBuffer* m_pBuffer;       // memory document's buffer; null for files and stdout
    _xmlOutputBuffer* m_pOutput; // the output; owned by m_pWriter once that exists
    _xmlTextWriter* m_pWriter;   // the text writer while a document is open
    CString m_strScratch;        // formatted number or identifier being written
    bool m_bFailed;              // a write of the open document failed
};

} // namespace TARNIX::VCM
