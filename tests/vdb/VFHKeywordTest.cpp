/*
 * Checks how keywords such as $Revision:$ gain a value when text goes out to a workspace and lose
 * it when the text comes back. Expand pushes text through a blob write stream and Collapse pulls
 * it through a blob read stream, both over in-memory peers whose piece size the test picks, so a
 * keyword can be cut in the middle. Two tables fix each direction alone, then the two are chained.
 * The streams are set up in one order: Open, SetEncoding, keyword values if they are used, then
 * data.
 */
#include "VFHStreamHelpers.h"

#include "vcm/VCMTimestamp.h"
#include "vdb/VDBFileRevRecord.h"

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VFH;

namespace
{

const unsigned short KEYWORD_TEXT = STREAM_TEXT | STREAM_KEYWORD | STREAM_DISABLE_LINE_ENDINGS;

// Expands through a blob write stream (Write calls of split bytes) with the given revision.
std::string Expand(const std::string& text, unsigned int revision, size_t split = 0,
                   const wchar_t* id = L"ID")
{
    // Declared ahead of the stream because the write peer keeps a reference to it, so it has to
    // outlive the stream.
    TBlob blob;
    CDBWriteStream stream;
    // Without STREAM_DISABLE_BOM a UTF-8 blob would start with three mark bytes and match no
    // expected text.
    stream.Open(new CMemWritePeer(blob), KEYWORD_TEXT | STREAM_DISABLE_BOM);
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    VCM::CTimestamp time(1262304000L, 0); // 2010-01-01 00:00:00 UTC
    stream.SetKeywordValues(revision, time, id);
    // Zero means the whole text in one Write; the 1 for an empty text keeps the loop step above
    // zero.
    if (split == 0)
        split = text.size() ? text.size() : 1;
    for (size_t pos = 0; pos < text.size(); pos += split)
        stream.Write(text.data() + pos, std::min(split, text.size() - pos));
    stream.Close();
    return blob.m_strBytes;
}

// Collapses through a blob read stream whose peer hands out piece bytes at a time.
std::string Collapse(const std::string& text, size_t piece = 512, bool* found = nullptr)
{
    CDBReadStream stream;
    stream.Open(new CMemReadPeer(text, piece), KEYWORD_TEXT);
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    const std::string out = ReadAll(stream);
    if (found)
        *found = stream.KeywordsFound();
    return out;
}

} // namespace

TEST(Keyword, ExpansionTable)
{
    // Revision 0 leaves a keyword as it stands. The double colon form has a fixed width: its ten
    // blanks become a blank, 12 and seven blanks, while a field with no room for 12345 stays
    // empty. $NoKeywords:$ stops expansion after it, but only with its colon.
    const struct
    {
        const char* m_szIn;
        unsigned int m_nRevision;
        const char* m_szOut;
    } cases[] = {
        {"$Revision:$", 12, "$Revision: 12$"},
        {"$Revision:$", 0, "$Revision:$"},
        {"$revision:$", 7, "$revision: 7$"},
        {"$Revision::          $", 12, "$Revision:: 12       $"},
        {"$Revision::$", 12345, "$Revision::$"},
        {"$Id:$", 7, "$Id: ID #7$"},
        {"$Id:$", 0, "$Id:$"},
        {"$Foo: x$Revision:$", 3, "$Foo: x$Revision:$"},
        {"$NoKeywords:$ $Revision:$", 3, "$NoKeywords:$ $Revision:$"},
        {"$NoKeywords$ $Revision:$", 3, "$NoKeywords$ $Revision: 3$"},
        {"$Revision", 3, "$Revision"},
        {"a $Rev\nision:$ b", 3, "a $Rev\nision:$ b"},
        {"price $5 and $6", 3, "price $5 and $6"},
    };
    for (const auto& c : cases)
        for (size_t split = 0; split <= 5; ++split)
            EXPECT_EQ(Expand(c.m_szIn, c.m_nRevision, split), c.m_szOut)
                << c.m_szIn << " split " << split;

    // This run never turns into a keyword, so whatever the stream holds back while it looks for
    // one must come out complete.
    const std::string dollarAndLetters = "$" + std::string(200, 'q');
    EXPECT_EQ(Expand(dollarAndLetters, 3), dollarAndLetters);
    // The date keyword takes the revision time in the local zone.
    const std::string date = Expand("$Date:$", 3);
    // Only the prefix and the length are compared, since the digits depend on the zone of the
    // machine.
    EXPECT_EQ(date.substr(0, 7), "$Date: ");
    EXPECT_EQ(date.size(), std::string("$Date: 2010-01-01 00:00:00$").size());
}

TEST(Keyword, CollapseTable)
{
    // The found flag is also true for a keyword that was already collapsed, and false where
    // $NoKeywords:$ comes first or the closing $ is absent.
    const struct
    {
        const char* m_szIn;
        const char* m_szOut;
        bool m_bFound;
    } cases[] = {
        {"$Revision: 12$", "$Revision:$", true},
        {"$revision: 12$", "$revision:$", true},
        {"$Revision$", "$Revision$", false},
        {"$Revision:$ $Date:: $", "$Revision:$ $Date:: $", true},
        {"$ID:$ only", "$ID:$ only", true},
        {"$Foo: x$Revision: 3$", "$Foo: x$Revision:$", true},
        {"$Revision:: 12       $", "$Revision::          $", true},
        {"$NoKeywords:$ $Revision: 3$", "$NoKeywords:$ $Revision: 3$", false},
        {"$Id: ID #7$ and $Date: 2010-01-01 01:00:00$", "$Id:$ and $Date:$", true},
        {"$Rev: 1\r\n$Revision: 2$", "$Rev: 1\r\n$Revision:$", true},
        {"end $Revision: 4", "end $Revision: 4", false},
    };
    for (const auto& c : cases)
        for (size_t piece = 1; piece <= 6; ++piece)
        {
            bool found = false;
            EXPECT_EQ(Collapse(c.m_szIn, piece, &found), c.m_szOut) << c.m_szIn << " " << piece;
            EXPECT_EQ(found, c.m_bFound) << c.m_szIn;
        }
    const std::string dollarAndLetters = "$" + std::string(200, 'q');
    EXPECT_EQ(Collapse(dollarAndLetters), dollarAndLetters);
}

// What is stored collapsed, written into a workspace and read back in collapses to exactly
// the stored text: the keyword's name keeps the case it was written in.
TEST(Keyword, ExpandThenCollapseGivesTheStoredText)
{
    const char* stored[] = {"$Revision:$", "x $ID:$ y $Date:$\n$revision::     $ $Id:$", "$Foo: x$",
                            "$REVISION:$ $NoKeywords:$ $Id:$"};
    for (const char* text : stored)
        for (size_t split = 1; split <= 4; ++split)
            EXPECT_EQ(Collapse(Expand(text, 42, split), split), text) << text;
}

TEST(Keyword, ReadStreamCanExpand)
{
    CDBReadStream stream;
    // STREAM_KEYWORD is left out here: on a read stream that flag collapses, while
    // ForceKeywordExpansion asks for the opposite.
    stream.Open(new CMemReadPeer("a $Revision:$ b", 3), STREAM_TEXT);
    stream.SetEncoding(ENC_UTF8, ENC_UTF8);
    stream.SetKeywordValues(9, VCM::CTimestamp(0L, 0), L"ID");
    stream.ForceKeywordExpansion();
    EXPECT_EQ(ReadAll(stream, 1), "a $Revision: 9$ b");
}

TEST(Keyword, ValuesFromAFileRevisionRecord)
{
    // Both streams take the record's revision and time, as given one by one.
    VDB::TFileRevRecord record;
    // Differs from the revision on purpose: a stream that took the wrong field would print 77
    // instead of 12.
    record.ID = 77;
    record.Revision = 12;
    record.Timestamp = VCM::CTimestamp(1262304000L, 0);
    const std::string text = "$Revision:$ $Date:$ $ID:$";

    CDBReadStream reader;
    reader.Open(new CMemReadPeer(text, 4), STREAM_TEXT);
    reader.SetEncoding(ENC_UTF8, ENC_UTF8);
    reader.SetKeywordValues(record, L"f.c");
    reader.ForceKeywordExpansion();
    const std::string read = ReadAll(reader, 1);

    TBlob blob;
    CDBWriteStream writer;
    writer.Open(new CMemWritePeer(blob), KEYWORD_TEXT | STREAM_DISABLE_BOM);
    writer.SetEncoding(ENC_UTF8, ENC_UTF8);
    writer.SetKeywordValues(record, L"f.c");
    writer.Write(text.data(), text.size());
    writer.Close();

    const VCM::CString date = record.Timestamp.Format(wxDateTime::Local);
    const std::string expected =
        "$Revision: 12$ $Date: " + std::string(date.utf8_str()) + "$ $ID: f.c #12$";
    EXPECT_EQ(read, expected);
    EXPECT_EQ(blob.m_strBytes, expected);
}

TEST(Keyword, ValuesBeyondTheByteEncodingBecomeErrorMarks)
{
    TBlob blob;
    CDBWriteStream stream;
    stream.Open(new CMemWritePeer(blob), KEYWORD_TEXT | STREAM_DISABLE_BOM);
    stream.SetEncoding(ENC_ISO8859, ENC_UTF8);
    // The euro sign has no place in the single-byte input encoding, so the whole keyword gives way
    // to the mark, although the UTF-8 store could hold it.
    stream.SetKeywordValues(3, VCM::CTimestamp(0L, 0), L"\u20ac");
    stream.Write("$Id:$", 5);
    stream.Close();
    EXPECT_EQ(blob.m_strBytes, "$error:$");
}
