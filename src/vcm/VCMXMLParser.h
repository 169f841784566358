#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTextStream.h"

#include <cstdarg>

struct _xmlSAXHandler;
struct _xmlDoc;
struct _xmlNode;
struct _xmlEntity;
class wxInputStream;

namespace TARNIX::VCM
{

// The one entry to XML reading. Event parses (ParseFile, ParseStream) turn start tags, text
// and end tags into the three virtual operations StartElement, Characters and EndElement for
// subclasses; tree parses (ParseFileToDoc, ParseStringToDoc) hand back the root element of a
// libxml2 document that this object keeps until its next tree parse or its destruction.
//
// Input from the server or from files is untrusted, so every parse:
// 1. never touches the network (no external entity, DTD or URL is fetched);
// 2. loads no DTD and expands no entity except the five predefined ones (and character
//    references); a reference to any other entity is an error;
// 3. stays within libxml2's default bounds on nesting depth and text size.
class CXMLParser
{
public:
    // Construction flags: which callbacks reach the virtual operations. Each bit is 1 shifted
    // left by the callback's slot in libxml2's SAX handler record.
    enum : unsigned int
    {
        XML_START_ELEMENT = 0x4000,
        XML_END_ELEMENT = 0x8000,
        XML_CHARACTERS = 0x20000,
        XML_ALL_EVENTS = XML_START_ELEMENT | XML_END_ELEMENT | XML_CHARACTERS,
    };

    explicit CXMLParser(unsigned int flags);
    CXMLParser(const CXMLParser&) = delete;
    CXMLParser& operator=(const CXMLParser&) = delete;
    virtual ~CXMLParser();

    // Event parse of a file. True when the document is well-formed and no error was reported.
    virtual bool ParseFile(const CString& name);
    // Event parse of a read stream, which is switched to deliver UTF-8 for the parse and set
    // back afterwards. True when the document is well-formed. The stream stays the caller's.
    virtual bool ParseStream(ITextSource* stream);
    // Event parse of a toolkit input stream, read as it is. The stream stays the caller's.
    virtual bool ParseStream(wxInputStream* stream);
    // Tree parse of a file; root receives the root element, or null when the parse failed.
    virtual bool ParseFileToDoc(const CString& name, _xmlNode*& root);
    // Tree parse of a text; root receives the root element, or null when the parse failed.
    virtual bool ParseStringToDoc(const CString& text, _xmlNode*& root);

    // Element start with its attributes in document order (parallel lists).
    virtual void StartElement(const CString& name, const CArray<CString>& attributeNames,
                              const CArray<CString>& attributeValues);
    // A piece of text content: UTF-8 bytes, not terminated. One run of text may arrive as
    // several calls; references arrive replaced.
    virtual void Characters(const unsigned char* text, int length);
    virtual void EndElement();

    // Whether an error was reported during the last event parse.
    bool HasError() const { return m_bError; }

    // Incremental decoder of base64 text (RFC 4648, standard alphabet; "." also counts as 0)
    // for element content that arrives in pieces.
    class CBase64DecodeState
    {
    public:
        CBase64DecodeState();
        ~CBase64DecodeState();

        // Decodes source into target. On entry the lengths are the source's length and the
        // target's capacity; on return the source bytes used and the bytes produced. A group
        // is written only while its bytes fit with room to spare; padding ends the data; an
        // incomplete trailing group is left unused. False only for a null source or target.
        bool Base64Decode(const unsigned char* source, unsigned long& sourceLength,
                          unsigned char* target, unsigned long& targetLength);
        // Decodes the next chunk and appends its bytes to the output. Returns 0 when the chunk
        // was used up, -1 when decoding failed, otherwise the number of bytes left over (the
        // start of a group kept for the next chunk, or data after padding, which is dropped).
        int Process(const unsigned char* chunk, unsigned long length);

        // Everything decoded so far.
        const CBinaryData& GetOutput() const { return m_oOutput; }

    private:
        CBinaryData m_oOutput;         // decoded bytes, in order
        unsigned char m_abyPending[4]; // characters of an incomplete group, NUL-terminated;
                                       // the first byte 0 means none pending
    };

    // libxml2 callbacks; the context is the parser object.
    static void WarningCB(void* context, const char* format, ...);
    static void ErrorCB(void* context, const char* format, ...);
    static void FatalErrorCB(void* context, const char* format, ...);
    static void StartElementCB(void* context, const unsigned char* name,
                               const unsigned char** attributes);
    static void EndElementCB(void* context, const unsigned char* name);
    static void CharactersCB(void* context, const unsigned char* text, int length);
    static int InputReadCB(void* context, char* buffer, int length);
    static int WxInputStreamReadCB(void* context, char* buffer, int length);
    static int InputCloseCB(void* context);

private:
    // Runs an event parse over input delivered by read(input, ...); true when well-formed.
    bool ParseIO(int (*read)(void*, char*, int), void* input, int encoding);
    void FreeDocument();

    _xmlSAXHandler* m_pHandler; // SAX1 handler: entity lookup, messages, and the
                                // element and text callbacks of the flags
    ITextSource* m_pReadStream; // stream of the running read-stream parse
    _xmlDoc* m_pDoc;            // document of the last tree parse, owned
    wxInputStream* m_pWxStream; // stream of the running toolkit-stream parse
    bool m_bError;              // an error was reported in the last event parse
};

// libxml2's entity lookup: only the five predefined entities are known.
struct _xmlEntity* ourGetEntityCB(void* context, const unsigned char* name);

} // namespace TARNIX::VCM
