#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMStringPool.h"
#include "vcm/VCMTextStream.h"
#include "vcm/VCMXMLFormatter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace TARNIX::VCM
{

// One text (a revision, a workspace file, a merge base, pretty-printed XML) as an array of
// lines without their terminators, with one 32-bit hash per line: the input of the line diff,
// the diff output formats, the three-way merge and the revision comparison of annotation.
//
// A text whose last line ends with a line feed holds an extra empty last line ("a\nb\n" is
// "a", "b", ""; "a\nb" is "a", "b"), so writing a line ending after every line but the last
// reproduces the text's own ending exactly. Every writer of merged or common text relies on
// this.
//
// Line hash: the Adler-32 checksum (initial value 1) of the line's characters, each taken as
// four bytes, least significant first; with case ignored "a".."z" count as "A".."Z" (no other
// folding), with whitespace ignored spaces and tabs are skipped. An empty result hashes to 1.
//
// Equal hashes do not make equal lines: distinct texts collide ("abba" and "baab"). The hash
// only finds candidates; IsLineEqual compares the texts (under the options each text was
// hashed with) and is what every engine decides equality with.
class CDiffFile
{
public:
    // Lines held at most when reading with the line limit.
    static constexpr int MAX_LINES = 100000;
    // Lines longer than this set the long-line flag.
    static constexpr int LONG_LINE = 2000;

    CDiffFile();
    ~CDiffFile();
    CDiffFile(const CDiffFile&) = delete;
    CDiffFile& operator=(const CDiffFile&) = delete;

    // Replaces the content with the lines of a text stream that delivers wide characters. The
    // lines are split at each LF as ReadLine splits them, whatever the stream's line-end
    // flags: a CR directly before the LF is removed, a lone CR stays inside its line; the
    // stream's flags are as they were afterwards. With limitLines only the first MAX_LINES
    // lines are kept and a notice line is appended in place of the rest: that text is for
    // display only; nothing that merges, compares for storage or stores text may load with
    // the limit. Stream exceptions pass through, leaving the lines read so far.
    void ReadFileData(ITextSource* stream, bool limitLines);
    // Appends one line (text without terminator).
    void AddLine(const CString& line);
    // Removes all lines and hashes and empties the pool (keeping its storage). Flags, the
    // maximum line count and the tab replacement stay.
    void Reset();
    // Removes all lines and hashes; the pool keeps its content.
    void ClearLineArray();

    int GetNoLines() const { return m_aLines.GetCount(); }
    // The line's text; with expandTabs and a tab replacement set, every tab replaced by it
    // (the copy is added to the pool, which grows until the next Reset). A bad index throws
    // EArrayIndexOutOfRange.
    CStringRef GetLineText(int line, bool expandTabs);
    // Characters of the line; with nonBlank only those that are neither space nor tab.
    unsigned GetLineCharCount(int line, bool nonBlank) const;

    // Hashes every line with the two options, which are kept for IsLineEqual. The line
    // hashes themselves are computed when first asked for (GetFileHashes): the diff and the
    // merge decide by line keys and texts and never need them.
    void GenerateHash(bool ignoreWhitespace, bool ignoreCase);
    unsigned HashAlg(const wchar_t* text, bool ignoreWhitespace, bool ignoreCase);
    // One entry per line after GenerateHash; valid until the next GenerateHash, AddLine,
    // Reset, ClearLineArray or destruction; null before. The first call after GenerateHash computes
    // them, so that it must not race another call on the same text.
    const unsigned* GetFileHashes() const;
    bool HasHashes() const { return m_bHashed; }

    // True when the line of this text and the line of the other text are equal under the
    // options each was hashed with: equal hashes (when both have them) and equal texts.
    bool IsLineEqual(int line, const CDiffFile& other, int otherLine) const;

    // Sets the replacement of a tab to width spaces (0 removes tabs).
    void ExpandTabs(unsigned short width);
    // Writes the characters of every line in order, with nothing between lines.
    void WriteFileData(ITextSink* stream);

    bool HasLongLine() const { return m_bLongLine; }
    bool HasTooManyLines() const { return m_bTooManyLines; }
    void SetMaxLineCount(unsigned count) { m_nMaxLineCount = count; }
    unsigned GetMaxLineCount() const { return m_nMaxLineCount; }

    // A 64-bit key of the line's text under the options it was hashed with: equal lines have
    // equal keys. Unlike the line hash it spreads similar short lines well, so it is what
    // tables of lines are keyed by.
    uint64_t GetLineKey(int line) const;
    // Whether two stored line texts are equal, each under the options its text was hashed
    // with.
    static bool SameText(const wchar_t* a, int na, const CDiffFile& fa, const wchar_t* b, int nb,
                         const CDiffFile& fb);
    // The key of length characters under the two options.
    static uint64_t KeyOf(const wchar_t* text, int length, bool ignoreWhitespace, bool ignoreCase);
    bool IgnoresWhitespace() const { return m_bHashIgnoreWhitespace; }
    bool IgnoresCase() const { return m_bHashIgnoreCase; }

    // The stored characters of a line (valid until the pool next grows) and their count.
    const wchar_t* GetLineData(int line, int& length) const;

private:
    // The two ways of reading a stream: its lines left where the stream's pieces are read
    // into the pool, or each line copied with its tabs expanded.
    void ReadInPlace(ITextSource* stream, bool limitLines);
    void ReadExpandingTabs(ITextSource* stream, bool limitLines);
    // The characters a file stream's whole text needs at most, from its size; 0 when the
    // stream tells none.
    static unsigned long long SizeInChars(ITextSource* stream, bool limitLines);
    // Sizes the pool for the whole text of a file stream, and the line array from the
    // density of the first piece read (count characters).
    void ReservePool(ITextSource* stream, bool limitLines);
    void ReserveLines(ITextSource* stream, const wchar_t* first, size_t count, bool limitLines);
    // The hash of length characters with the two options.
    static unsigned HashChars(const wchar_t* text, size_t length, bool ignoreWhitespace,
                              bool ignoreCase);

    CArray<CStringRef> m_aLines; // the lines in text order, each pooled in m_oPool
    mutable std::unique_ptr<unsigned[]> m_pHashes; // one hash per line once asked for, else null
    CStringPool m_oPool;                           // characters of every line and of tab expansions
    std::unique_ptr<CString> m_pTabReplacement;    // spaces for one tab; null until ExpandTabs
    unsigned m_nMaxLineCount;                      // XML loader's cap on lines; 0 means no limit
    bool m_bLongLine;                              // a loaded line was longer than LONG_LINE
    bool m_bTooManyLines;                          // loading stopped at MAX_LINES
    bool m_bHashed;                                // GenerateHash set the options; hashes due
    bool m_bHashIgnoreWhitespace;                  // the hashes skip spaces and tabs
    bool m_bHashIgnoreCase;                        // the hashes fold "a".."z" to upper case
};

// Feeds the lines of a pretty-printed XML document into a CDiffFile, so that XML files are
// compared element by element.
class CDiffFileXMLParser : public CXMLFormatter
{
public:
    CDiffFileXMLParser();
    ~CDiffFileXMLParser() override;

    void AddFormattedLine(const CString& line) override;
    void ResetFormatter() override;
    // True while the file has no maximum line count or holds no more lines than it.
    bool ProcessMoreLines() const override;

    CDiffFile& GetDiffFile() { return m_oDiffFile; }
    const CDiffFile& GetDiffFile() const { return m_oDiffFile; }

private:
    CDiffFile m_oDiffFile; // the formatted lines of the last parse
};

} // namespace TARNIX::VCM
