#pragma once

#include "vcm/VCMXMLParser.h"

namespace TARNIX::VCM
{

// Pretty-printer of XML for editors and diffs: one element per line, indented by one TAB per
// level. Start tags carry their attributes ("<name a="v">" or "<name a="v"/>" when empty);
// text joins its element's start and end tags, keeping its own line breaks. Attribute values
// and text are shown as delivered, references replaced and nothing escaped again, so the
// output is a display form, not re-parseable XML. White space between elements disappears.
class CXMLFormatter : public CXMLParser
{
public:
    CXMLFormatter();
    ~CXMLFormatter() override;

    // Both start afresh: depth 0, nothing pending, and ResetFormatter() for the subclass.
    bool ParseFile(const CString& name) override;
    bool ParseStream(ITextSource* stream) override;
    using CXMLParser::ParseStream;

    void StartElement(const CString& name, const CArray<CString>& attributeNames,
                      const CArray<CString>& attributeValues) override;
    void Characters(const unsigned char* text, int length) override;
    void EndElement() override;

    // One finished output line, without its line end.
    virtual void AddFormattedLine(const CString& line) = 0;
    // Forget every line received so far.
    virtual void ResetFormatter() = 0;
    // False asks for no further lines.
    virtual bool ProcessMoreLines() const = 0;

    // Appends length bytes of text to the pending line (closing an open start tag first) and
    // with endsLine hands the line on.
    void AddCharacters(const unsigned char* text, int length, bool endsLine);

private:
    void Restart();

    int m_nDepth;             // open elements; 0 outside the root
    CString m_strLine;        // the output line being built
    CString m_strScratch;     // the converted text of the current piece
    bool m_bStartTagOpen;     // the last start tag still lacks its closing ">"
    bool m_bTextSeen;         // the current element has had text beyond leading white space
    CArray<CString> m_aNames; // open element names, innermost last
};

} // namespace TARNIX::VCM
