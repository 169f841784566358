#pragma once

// The XML side of report generation: every parse of report data and stylesheets, the
// stylesheet compilation, the transformation with its one parameter, and the file access a
// transformation may make. Report XML and most stylesheets come from the server, so:
//
// Parsing (memory, files, the push parser of the XML generator, documents a stylesheet loads):
// 1. never touches the network, loads no DTD and substitutes no entity;
// 2. refuses any document with a DOCTYPE (so no entity is ever declared, let alone expanded);
// 3. stays within libxml2's default bounds on nesting depth and text size;
// 4. refuses input past the size limit (GetReportXMLSizeLimit) before parsing it;
// 5. hands libxml2 UTF-8 with its byte length, whatever the process locale.
//
// Transformation (the security preferences, installed as the default and on every transform):
// 1. no file is written and no folder created (xsl:document and every other writer refused);
// 2. nothing is read or written over the network;
// 3. files are read (document(), xsl:import, xsl:include) only inside the resource folder or
//    when they are one of the run's own files (the input it was given);
// 4. documents that are read go through the parse rules above.
//
// The libraries are set up once per process (SetUpReportXML) and never cleaned up while the
// process runs: other threads may be parsing XML at any time.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <cstddef>

struct _xmlDoc;
struct _xmlParserCtxt;
struct _xsltStylesheet;
struct _xmlSchema;
struct _xmlSchemaParserCtxt;

namespace TARNIX::VRO
{

// Bytes of XML accepted from the server or a file: 512 MiB unless a test lowers it.
size_t GetReportXMLSizeLimit();
void SetReportXMLSizeLimit(size_t bytes);

// The folder of the report support files and of everything a stylesheet may read: the
// resource folder, unless a test points it elsewhere (empty: the resource folder again).
VCM::CString GetReportSupportFolder();
void SetReportSupportFolder(const VCM::CString& folder);

// Installs the default security preferences, the document loader and the error sink; later
// calls do nothing. Every function below calls it.
void SetUpReportXML();

// libxml2's and libxslt's messages of the calling thread since the last call, joined by line
// ends (for traces and tests); reading empties them.
VCM::CString TakeReportXMLErrors();

// A document from UTF-8 bytes, or null (malformed, DOCTYPE, over the limit). The base URL is
// used for relative references only.
_xmlDoc* ParseReportXMLMemory(const char* bytes, size_t length, const char* baseURL = nullptr);
// The text as UTF-8.
_xmlDoc* ParseReportXMLText(const VCM::CString& text);
// A document from a file, or null; the file is read here, never through a URL.
_xmlDoc* ParseReportXMLFile(const VCM::CString& path);

// A push parser with the parse rules above, fed nothing yet; null when none can be made.
_xmlParserCtxt* NewReportPushParser();
// Feeds one piece (terminate: the last); false when the piece was refused (malformed so far,
// a DOCTYPE, past the limit counted over all pieces fed).
bool FeedReportPushParser(_xmlParserCtxt* context, const char* bytes, size_t length,
                          bool terminate);
// After the final piece: the document when it is complete and well-formed (taken out of the
// context, the caller frees it), else null (and whatever was built is freed).
_xmlDoc* TakeReportPushDocument(_xmlParserCtxt* context);
// Frees the context and any document still in it.
void FreeReportPushParser(_xmlParserCtxt* context);

// A compiled stylesheet from a parsed document, which it then owns (freed with it even when
// the compilation fails); null when the document is not a stylesheet. Imports and includes are
// read only from the resource folder.
_xsltStylesheet* CompileReportStylesheet(_xmlDoc* document);

// Applies the stylesheet with the string parameter "gImagePath" (passed as a string, never as
// an expression) under the transformation rules above; readable are the resource folder and
// the files listed. Null when the transformation failed or did something refused.
_xmlDoc* ApplyReportStylesheet(_xsltStylesheet* stylesheet, _xmlDoc* document,
                               const VCM::CString& imagePath,
                               const VCM::CArray<VCM::CString>& readableFiles);

// Writes the result with the stylesheet's output settings; false when the file could not be
// written.
bool SaveReportResult(const VCM::CString& path, _xmlDoc* result, _xsltStylesheet* stylesheet);

// The schema check of report XML: the schema parsed from its file, then documents validated
// against it. The steps fail apart, each with its own outcome.
class CReportSchema
{
public:
    enum TResult
    {
        SCHEMA_OK = 0,
        SCHEMA_NO_PARSER_CONTEXT, // no parser context could be made for the schema
        SCHEMA_NOT_PARSED,        // the schema file is no schema
        SCHEMA_NO_VALID_CONTEXT,  // no validation context could be made
        SCHEMA_INVALID,           // the document breaks the schema
    };

    CReportSchema() {}
    ~CReportSchema();
    CReportSchema(const CReportSchema&) = delete;
    CReportSchema& operator=(const CReportSchema&) = delete;

    TResult Parse(const VCM::CString& path);
    // After a successful Parse.
    TResult Validate(_xmlDoc* document);

private:
    _xmlSchemaParserCtxt* m_pParser = nullptr; // owned; null before Parse
    _xmlSchema* m_pSchema = nullptr;           // owned; null until parsed
};

void FreeReportDocument(_xmlDoc* document);
void FreeReportStylesheet(_xsltStylesheet* stylesheet);

} // namespace TARNIX::VRO
