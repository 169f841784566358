/*
 * Drives CXMLFileWriter against its three targets: a memory buffer, a file that may be compressed,
 * and standard output. A test opens a target, writes elements and attributes through the same
 * calls, and then reads the result back as text, through CXMLParser or through zlib. Memory
 * content has to be fetched before EndFile, whereas files are read after it, once the document is
 * finished.
 */
#include "vcm/VCMXMLFileWriter.h"

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMXMLParser.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace TARNIX::VCM;
using TARNIX::TEST::CTempDir;

namespace
{

// Decodes as UTF-8 explicitly, so the result does not depend on the current locale.
CString Wide(const std::string& text)
{
    return CString(text.c_str(), wxConvUTF8);
}

std::string Narrow(const CString& text)
{
    return std::string(text.utf8_str());
}

// Returns a marker that none of the checks accept when the file can't be opened. The loop ends
// both at the end of the data (0) and on a read error (-1), so a damaged file yields whatever was
// read before the error.
std::string ReadGzip(const std::string& path)
{
    gzFile gz = gzopen(path.c_str(), "rb");
    if (!gz)
        return "<no file>";
    std::string out;
    char buffer[4096];
    int n;
    while ((n = gzread(gz, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    gzclose(gz);
    return out;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// One document with every kind of content, written by the given writer.
void WriteSample(CXMLFileWriter& writer)
{
    writer.StartElement("Form");
    // Attributes have to come before any content or child of their element, so all of Form's are
    // written before Values starts.
    writer.WriteAttribute("visible", true);
    writer.WriteAttribute("name", CString(L"caf\u00e9 <&\"> \u65e5"));
    writer.WriteAttribute("size", static_cast<unsigned short>(65535));
    writer.WriteAttribute("count", 4000000000u);
    writer.WriteFieldIDAttribute("id", L"issue", 7);
    writer.StartElement(CString(L"Values"));
    writer.StartElement("s");
    // The casts choose the overloads: char and unsigned char are written as numbers, giving -1 and
    // 200, not as characters.
    writer.WriteValue(static_cast<char>(-1));
    writer.EndElement();
    writer.StartElement("u");
    writer.WriteValue(static_cast<unsigned char>(200));
    writer.EndElement();
    writer.StartElement("t");
    writer.WriteValue(CString(L"a < b & c \u00fc"));
    writer.EndElement();
    writer.StartElement("b64");
    const unsigned char bytes[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    writer.WriteValue(bytes, 6);
    writer.EndElement();
    writer.StartElement("hex");
    writer.WriteValueAsHex(bytes, 3);
    writer.EndElement();
    // The call before this one closed hex; this one closes Values.
    writer.EndElement();
    // Form is left open: finishing the document closes it.
}

} // namespace

TEST(VCMXMLFileWriter, MemoryDocumentHoldsEverythingEscapedAndReadsBack)
{
    CXMLFileWriter writer;
    ASSERT_TRUE(writer.CreateBuffer(false));
    WriteSample(writer);
    // Closes Form, which WriteSample leaves open, because the buffer is read here before EndFile
    // could do it.
    writer.EndElement();
    CString text;
    ASSERT_TRUE(writer.GetBufferContent(text));
    EXPECT_TRUE(text.StartsWith(L"<?xml version=\"1.0\"?>"));
    EXPECT_NE(text.Find(L"visible=\"true\""), -1);
    EXPECT_NE(text.Find(L"size=\"65535\""), -1);
    EXPECT_NE(text.Find(L"count=\"4000000000\""), -1);
    EXPECT_NE(text.Find(L"id=\"issue-Field-7\""), -1);
    EXPECT_NE(text.Find(L"<s>-1</s><u>200</u>"), -1);
    // The same bytes appear in two forms: all six of foobar in base64, and the first three, foo,
    // as upper-case hex.
    EXPECT_NE(text.Find(L"<b64>Zm9vYmFy</b64>"), -1);
    EXPECT_NE(text.Find(L"<hex>666F6F</hex>"), -1);

    // The text parses again to the same values: markup characters were escaped.
    CXMLParser parser(0);
    _xmlNode* root = nullptr;
    ASSERT_TRUE(parser.ParseStringToDoc(text, root));
    // xmlGetProp hands back an unescaped copy of the value, which must be freed with xmlFree.
    xmlChar* name = xmlGetProp(root, BAD_CAST "name");
    EXPECT_EQ(Wide(reinterpret_cast<const char*>(name)), L"caf\u00e9 <&\"> \u65e5");
    xmlFree(name);
    EXPECT_TRUE(writer.EndFile());
    EXPECT_FALSE(writer.GetBufferContent(text)); // the buffer died with the document
    EXPECT_TRUE(writer.EndFile());               // harmless twice
}

TEST(VCMXMLFileWriter, IndentationPutsElementsOnTheirOwnLines)
{
    CXMLFileWriter writer;
    ASSERT_TRUE(writer.CreateBuffer(true));
    writer.StartElement("a");
    writer.StartElement("b");
    writer.WriteValue(5u);
    writer.EndElement();
    writer.EndElement();
    CString text;
    ASSERT_TRUE(writer.GetBufferContent(text));
    // Each level indents by two spaces, but an element holding only text keeps its tags and value
    // on one line.
    EXPECT_EQ(text, L"<?xml version=\"1.0\"?>\n<a>\n  <b>5</b>\n</a>\n");
}

TEST(VCMXMLFileWriter, FilesPlainAndCompressedWithExactNames)
{
    CTempDir dir;
    // With compression, .gz is appended only if the name lacks it: packed.xml becomes
    // packed.xml.gz, and packed.xml.gz stays as it is.
    const struct
    {
        const char* name;
        bool compress;
        const char* written;
    } cases[] = {
        {"plain.xml", false, "plain.xml"},
        {"percent%41.xml", false, "percent%41.xml"}, // never unescaped as a URI
        {"packed.xml.gz", true, "packed.xml.gz"},
        {"packed.xml", true, "packed.xml.gz"},
    };
    for (const auto& c : cases)
    {
        CXMLFileWriter writer;
        // The wide string is a temporary that lives until the end of this statement, so the
        // pointer is valid only during the call.
        ASSERT_TRUE(writer.CreateFile(Wide(dir.Sub(c.name)).wc_str(), false, c.compress));
        WriteSample(writer);
        CString memory;
        EXPECT_FALSE(writer.GetBufferContent(memory)); // not a memory document
        EXPECT_TRUE(writer.EndFile());
        const std::string path = dir.Sub(c.written);
        ASSERT_TRUE(Exists(path)) << c.name;
        const std::string raw = CTempDir::ReadFile(path);
        if (c.compress)
        {
            // The first two bytes of a gzip file are 1f 8b. They are checked on the raw file
            // because gzread passes uncompressed data through unchanged, so reading it back would
            // not reveal missing compression.
            ASSERT_GE(raw.size(), 2u);
            EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x1f);
            EXPECT_EQ(static_cast<unsigned char>(raw[1]), 0x8b);
        }
        const std::string text = c.compress ? ReadGzip(path) : raw;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << c.name;
        EXPECT_NE(text.find("</Form>"), std::string::npos) << c.name;
    }
    // %41 is the URI escape for A, so this is the name an unescaped path would have produced.
    EXPECT_FALSE(Exists(dir.Sub("percentA.xml")));

    CXMLFileWriter writer;
    // The parent directory doesn't exist, so creation must fail both plain and compressed, and
    // EndFile must still be callable afterwards.
    EXPECT_FALSE(writer.CreateFile(Wide(dir.Sub("missing/x.xml")).wc_str(), false, false));
    EXPECT_FALSE(writer.CreateFile(Wide(dir.Sub("missing/x.xml")).wc_str(), false, true));
    writer.EndFile();
}

TEST(VCMXMLFileWriter, NullNameWritesToStandardOutput)
{
    CTempDir dir;
    const std::string path = dir.Sub("stdout.txt");
    // Output already pending is flushed to the real destination first; otherwise it would land in
    // the file and spoil the exact comparison. The duplicate keeps the original descriptor for
    // restoring.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    {
        CXMLFileWriter writer;
        ASSERT_TRUE(writer.CreateFile(nullptr, false, false));
        writer.StartElement("out");
        writer.WriteValue(CString(L"x"));
        writer.EndFile();
    }
    // Flushing has to precede the restore, so that anything still buffered for stdout goes to the
    // file and not to the original output.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    EXPECT_EQ(CTempDir::ReadFile(path), "<?xml version=\"1.0\"?>\n<out>x</out>\n");
}

TEST(VCMXMLFileWriter, DigestAttributeIsLowerCaseHex)
{
    TSHA256Digest digest;
    // The bytes run 0, 9, 18, 27, which is 00 09 12 1b in hex: small values show the leading zero,
    // and later ones the lower-case letters.
    for (size_t i = 0; i < TSHA256Digest::SIZE; ++i)
        digest.m_abyDigest[i] = static_cast<unsigned char>(i * 9);
    CBinaryData block;
    // The length is given explicitly since the data starts with a zero byte. The bytes 00 ff make
    // AP8= in base64, with one padding character.
    block.SetData("\x00\xff", 2);
    CXMLFileWriter writer;
    ASSERT_TRUE(writer.CreateBuffer(false));
    writer.StartElement("d");
    writer.WriteAttribute("hash", digest);
    writer.WriteValue(block);
    writer.EndElement();
    CString text;
    ASSERT_TRUE(writer.GetBufferContent(text));
    EXPECT_NE(text.Find(L"hash=\"0009121b242d363f48"), -1) << Narrow(text);
    EXPECT_NE(text.Find(L">AP8=</d>"), -1) << Narrow(text);
}
