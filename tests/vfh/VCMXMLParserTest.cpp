/*
 * Drives the XML parser, the line formatter and the Base64 decoder built on them, and compares
 * what they yield with literal expected text. Small subclasses turn the callbacks into strings or
 * line lists, so a whole parse is checked with one comparison. Documents reach the parser as files
 * in a temporary directory, as memory streams or as strings, and a loopback listener counts
 * connections a parse might open. One parser object is often reused across documents, because
 * errors, trees and half-built lines must not leak from one parse into the next.
 */
#include "vcm/VCMXMLParser.h"
#include "vcm/VCMXMLFormatter.h"

#include "vfh/VFHMemReadStream.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <wx/log.h>
#include <wx/mstream.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TARNIX::VCM;
using TARNIX::TEST::CTempDir;

namespace
{

// Records the events of a parse as one text: "<name a=v>" for a start, the text as it came
// (runs joined), "</>" for an end.
class CRecorder : public CXMLParser
{
public:
    // With flags 0 the callbacks stay silent, which the tests use to check well-formedness alone
    // or to build a tree.
    explicit CRecorder(unsigned int flags = XML_ALL_EVENTS) : CXMLParser(flags) {}

    // names and values run in parallel: values[i] belongs to names[i]. Values are recorded without
    // quotes and after replacement, so y="a&amp;b" becomes " y=a&b".
    void StartElement(const CString& name, const CArray<CString>& names,
                      const CArray<CString>& values) override
    {
        m_strEvents += L"<" + name;
        for (int i = 0; i < names.GetCount(); ++i)
            m_strEvents += L" " + names[i] + L"=" + values[i];
        m_strEvents += L">";
    }
    // The text is bounded by length, not by a terminating zero. Each call is decoded by itself,
    // and FromUTF8 yields an empty string for malformed bytes, so a character split over two calls
    // would vanish from the record.
    void Characters(const unsigned char* text, int length) override
    {
        m_strEvents += wxString::FromUTF8(reinterpret_cast<const char*>(text), length);
        ++m_nChunks;
    }
    // The record carries no name here, so nesting shows by position alone: <a><b/></a> is recorded
    // as "<a><b></></>".
    void EndElement() override { m_strEvents += L"</>"; }

    CString m_strEvents; // every event so far
    int m_nChunks = 0;   // Characters calls so far
};

// Collects the formatter's lines; ProcessMoreLines turns false after m_nLimit lines.
class CLines : public CXMLFormatter
{
public:
    void AddFormattedLine(const CString& line) override { m_aLines.push_back(line); }
    void ResetFormatter() override { m_aLines.clear(); }
    // The limit is compared with the lines already stored: with a limit of 2 this is true at 0 and
    // 1 lines and false from 2 on.
    bool ProcessMoreLines() const override { return m_aLines.size() < m_nLimit; }

    std::vector<CString> m_aLines; // lines received since the last reset
    size_t m_nLimit = 1000;        // lines wanted
};

// Captures toolkit log messages while it exists.
class CLogCapture : public wxLog
{
public:
    // SetActiveTarget returns the target it replaces. m_aMessages is declared before m_pOld and so
    // is already constructed when this object starts to receive messages.
    CLogCapture() : m_pOld(wxLog::SetActiveTarget(this)) {}
    // The old target has to be back before this object dies, or later log calls would go through a
    // dangling pointer. Nested captures must therefore end in reverse order.
    ~CLogCapture() override { wxLog::SetActiveTarget(m_pOld); }

    std::vector<std::pair<wxLogLevel, wxString>> m_aMessages; // level and text, in order

protected:
    // Overriding at this level stores the bare message with its level, before wxLog's default
    // handling adds a time stamp or prefix.
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        m_aMessages.emplace_back(level, msg);
    }

private:
    wxLog* m_pOld; // target to restore
};

// Converts explicitly from UTF-8, so the result does not depend on the locale. The tests also pass
// whole documents and URLs through it.
CString Path(const std::string& path)
{
    return CString(path.c_str(), wxConvUTF8);
}

// Reference encoder for the random round trip, written apart from the decoder under test. For "f"
// (0x66) v is 0x660000, the first two indexes are 25 and 32, and the result is "Zg==".
std::string Base64Encode(const std::vector<unsigned char>& bytes)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        // Packs up to three bytes into 24 bits, with zeros for absent ones. "fo" gives 0x666F00,
        // whose third index is 60, hence "Zm8=": the padding replaces just the characters that
        // carry no data bits.
        const unsigned v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += i + 1 < bytes.size() ? alphabet[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// Passes the size along with the pointer, so decoded zero bytes stay part of the result.
std::string Output(const CXMLParser::CBase64DecodeState& state)
{
    return std::string(reinterpret_cast<const char*>(state.GetOutput().GetData()),
                       state.GetOutput().GetSize());
}

// A listening socket on 127.0.0.1 that counts who connected; each connection is closed at once
// so that a client which did connect fails fast instead of waiting for an answer.
class CListener
{
public:
    CListener()
    {
        m_nSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one and parallel
        // test runs do not collide. getsockname then tells which port it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_nSocket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known, since the thread uses the
        // socket from its first step.
        m_oThread = std::thread(
            [this]
            {
                for (;;)
                {
                    const int client = ::accept(m_nSocket, nullptr, nullptr);
                    if (client < 0)
                        return;
                    ::close(client);
                    // Checked before counting, so the destructor's own wake-up connection ends the
                    // loop and is not taken for a contact.
                    if (m_bStopping)
                        return;
                    ++m_nContacts;
                }
            });
    }
    ~CListener()
    {
        // Must be set before the wake-up below. Otherwise the thread could count that connection,
        // block in accept() again and leave join() waiting forever.
        m_bStopping = true;
        ::shutdown(m_nSocket, SHUT_RDWR);
        // accept() may not wake on shutdown everywhere: a last connection ends the loop.
        const int wake = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_nPort);
        ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(wake);
        // The socket is closed after the join because the thread may still be using its
        // descriptor.
        m_oThread.join();
        ::close(m_nSocket);
    }
    int Contacts() const { return m_nContacts; }
    // The numeric address needs no name lookup, so an attempt to fetch goes straight to this
    // listener. file is given without a leading slash.
    std::string Url(const char* file) const
    {
        return "http://127.0.0.1:" + std::to_string(m_nPort) + "/" + file;
    }

private:
    int m_nSocket;                        // listening socket
    int m_nPort = 0;                      // its port
    std::atomic<int> m_nContacts{0};      // connections accepted
    std::atomic<bool> m_bStopping{false}; // the destructor is ending the thread
    std::thread m_oThread;                // accepts and closes connections
};

} // namespace

TEST(VCMXMLParser, EventsCarryNamesAttributesAndReplacedText)
{
    CTempDir dir;
    const std::string file = dir.WriteFile(
        "a.xml", "<?xml version=\"1.0\"?>\n<!-- note --><r x=\"1\" y=\"a&amp;b\"><?pi data?>"
                 "<e>1 &lt; 2 &#x263A;</e><![CDATA[<raw>]]><f/>\xc3\xa9</r>");
    CRecorder recorder;
    EXPECT_TRUE(recorder.ParseFile(Path(file)));
    // The comment and the processing instruction leave no trace. The "<raw>" here is the text of
    // the CDATA section, not an element, which is why no "</>" belongs to it.
    EXPECT_EQ(recorder.m_strEvents, L"<r x=1 y=a&b><e>1 < 2 \u263A</><raw><f></>\u00e9</>");

    // The same document through a toolkit stream gives the same events.
    const std::string text = TARNIX::TEST::CTempDir::ReadFile(file);
    // The stream refers to the bytes of text without copying them, so text must outlive it.
    wxMemoryInputStream stream(text.data(), text.size());
    CRecorder fromStream;
    EXPECT_TRUE(fromStream.ParseStream(&stream));
    EXPECT_EQ(fromStream.m_strEvents, recorder.m_strEvents) << fromStream.m_strEvents.utf8_str();

    // Without flags nothing reaches the virtual operations, but well-formedness is still known.
    CRecorder silent(0);
    EXPECT_TRUE(silent.ParseFile(Path(file)));
    EXPECT_EQ(silent.m_strEvents, L"");
    EXPECT_FALSE(silent.ParseFile(Path(dir.WriteFile("bad.xml", "<r><e></r>"))));
    EXPECT_FALSE(silent.ParseFile(Path(dir.Sub("missing.xml"))));
}

// The same parser object reads a broken document and then a good one: both the return value and
// HasError() must describe the latest parse.
TEST(VCMXMLParser, AnErrorInOneDocumentDoesNotFailTheNext)
{
    CTempDir dir;
    CLogCapture log;
    CRecorder parser;
    EXPECT_FALSE(parser.ParseFile(Path(dir.WriteFile("bad.xml", "<r><e></r>"))));
    EXPECT_TRUE(parser.HasError());
    EXPECT_TRUE(parser.ParseFile(Path(dir.WriteFile("good.xml", "<r/>"))));
    EXPECT_FALSE(parser.HasError());
    bool errorLogged = false;
    for (const auto& m : log.m_aMessages)
        errorLogged |= m.first == wxLOG_Error;
    EXPECT_TRUE(errorLogged);
}

TEST(VCMXMLParser, MessagesAreCutTo255BytesAndLoggedVerbatim)
{
    CLogCapture log;
    CRecorder parser;
    // libxml2 quotes the names in its message; a long name with a % sign makes a long message
    // that must neither overflow nor be read as a format.
    const std::string name(400, 'n');
    const std::string doc = "<" + name + "%s%n></x>";
    wxMemoryInputStream stream(doc.data(), doc.size());
    EXPECT_FALSE(parser.ParseStream(&stream));
    // Without this check the loop below would pass even if nothing had been logged.
    ASSERT_FALSE(log.m_aMessages.empty());
    for (const auto& m : log.m_aMessages)
        EXPECT_LE(strlen(m.second.utf8_str()), 255u);
}

TEST(VCMXMLParser, UntrustedDocumentsExpandNoEntitiesAndFetchNothing)
{
    CTempDir dir;
    CListener server;
    const std::string secret = dir.WriteFile("secret.txt", "TOPSECRET");
    // In the expansion case a is 12 characters, b 96, c 768 and d 6144, so the four references in
    // r would grow to 24576 characters if they were replaced.
    const std::string cases[] = {
        // declared internal entity
        "<!DOCTYPE r [<!ENTITY e \"BOOM\">]><r>&e;</r>",
        // exponential expansion
        "<!DOCTYPE r [<!ENTITY a \"BOOMBOOMBOOM\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
        "<r>&d;&d;&d;&d;</r>",
        // external entity from a local file and from the network
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"file://" + secret + "\">]><r>&s;</r>",
        "<!DOCTYPE r [<!ENTITY s SYSTEM \"" + server.Url("e.txt") + "\">]><r>&s;</r>",
        // external DTD and parameter entity from the network
        "<!DOCTYPE r SYSTEM \"" + server.Url("x.dtd") + "\"><r>text</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + server.Url("p.dtd") + "\"> %p;]><r/>",
        // XInclude is not processed either
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
            "\" parse=\"text\"/></r>",
    };
    // Silences the errors these documents may cause; logging resumes when it goes out of scope.
    wxLogNull quiet;
    for (const std::string& doc : cases)
    {
        const std::string file = dir.WriteFile("doc.xml", doc);
        CRecorder events;
        // The result is ignored on purpose: a document may be refused or accepted, as long as no
        // entity text appears and no connection is made.
        events.ParseFile(Path(file));
        // The count is never reset, so the first failing message names the document that made
        // contact and later ones may just repeat it.
        EXPECT_EQ(server.Contacts(), 0) << "event parse of " << doc;
        EXPECT_EQ(events.m_strEvents.Find(L"BOOM"), -1) << doc;
        EXPECT_EQ(events.m_strEvents.Find(L"TOPSECRET"), -1) << doc;

        CRecorder tree(0);
        _xmlNode* root = nullptr;
        for (int form = 0; form < 2; ++form)
        {
            const bool parsed = form == 0 ? tree.ParseFileToDoc(Path(file), root)
                                          : tree.ParseStringToDoc(Path(doc), root);
            EXPECT_EQ(server.Contacts(), 0) << "tree parse " << form << " of " << doc;
            if (!parsed)
                continue;
            // Looking at the direct children is enough here, because the references and the
            // include stand directly inside the root element.
            for (xmlNode* child = root->children; child; child = child->next)
            {
                // References stay references: no text of an entity is put into the tree.
                if (child->type == XML_TEXT_NODE)
                {
                    const std::string content(reinterpret_cast<const char*>(child->content));
                    EXPECT_EQ(content.find("BOOM"), std::string::npos) << doc;
                    EXPECT_EQ(content.find("TOPSECRET"), std::string::npos) << doc;
                }
            }
        }
    }
    // A network URL is not a file name.
    CRecorder parser;
    EXPECT_FALSE(parser.ParseFile(Path(server.Url("doc.xml"))));
    _xmlNode* root = nullptr;
    EXPECT_FALSE(parser.ParseFileToDoc(Path(server.Url("doc.xml")), root));
    EXPECT_EQ(server.Contacts(), 0);
}

TEST(VCMXMLParser, ReadStreamIsReadAsUTF8AndKeepsItsEncoding)
{
    // There is no XML declaration, so a parser given these bytes as they are would take them for
    // UTF-8 and reject the lone 0xE9. Success shows that the stream's conversion was used.
    const char text[] = "<r a=\"\xe9\">caf\xe9</r>"; // ISO-8859-1 bytes
    // The size leaves out the literal's terminating zero. The buffer comes from malloc and goes to
    // the stream with true, while LoadBytes passes new[] memory with false; nothing in this test
    // frees it.
    unsigned char* data = static_cast<unsigned char*>(std::malloc(sizeof text - 1));
    std::memcpy(data, text, sizeof text - 1);
    TARNIX::VFH::CMemReadStream stream(data, sizeof text - 1, true);
    stream.SetFlags(TARNIX::VFH::STREAM_TEXT);
    // The output encoding is deliberately not UTF-8, so the check after the parse can tell that
    // the parser left the setting as it found it.
    stream.SetEncoding(TARNIX::VFH::ENC_ISO8859, TARNIX::VFH::ENC_UTF32);
    CRecorder parser;
    EXPECT_TRUE(parser.ParseStream(&stream));
    EXPECT_EQ(parser.m_strEvents, L"<r a=\u00e9>caf\u00e9</>");
    EXPECT_EQ(stream.GetOutputEncoding(), TARNIX::VFH::ENC_UTF32);
    // The cast selects the overload, since a bare nullptr would also match the one for toolkit
    // streams.
    EXPECT_FALSE(parser.ParseStream(static_cast<TARNIX::VFH::CReadStream*>(nullptr)));
}

TEST(VCMXMLParser, TreeParsesKeepTheirDocumentUntilTheNext)
{
    CTempDir dir;
    CXMLParser parser(0);
    _xmlNode* root = nullptr;
    // The declaration names ISO-8859-1, yet the text holds characters outside it. They must
    // survive, so the declared encoding must not decide how an already decoded string is read.
    ASSERT_TRUE(parser.ParseStringToDoc(L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                        L"<r\u00e9>\u65e5\u672c \u00fc</r\u00e9>",
                                        root));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "r\xc3\xa9");
    // libxml2 returns an allocated copy here, which the caller releases with xmlFree.
    xmlChar* content = xmlNodeGetContent(root);
    EXPECT_STREQ(reinterpret_cast<const char*>(content), "\xe6\x97\xa5\xe6\x9c\xac \xc3\xbc");
    xmlFree(content);

    // This parse replaces the document of the previous one, so nodes reached through the old root
    // must not be used from here on.
    ASSERT_TRUE(parser.ParseFileToDoc(Path(dir.WriteFile("f.xml", "<top><c/></top>")), root));
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "top");
    wxLogNull quiet;
    EXPECT_FALSE(parser.ParseFileToDoc(Path(dir.Sub("missing.xml")), root));
    // A failed parse clears root, which still pointed to "top", so a caller is not left with a
    // node of a discarded document.
    EXPECT_EQ(root, nullptr);
    EXPECT_FALSE(parser.ParseStringToDoc(L"<open>", root));
    EXPECT_EQ(root, nullptr);
}

TEST(VCMXMLFormatter, LinesIndentTagsAndJoinText)
{
    // The expected lines fix the layout: one tab per level, an element holding just text on one
    // line, CR, LF and CR LF each as one break, an empty line kept between two breaks, leading
    // white space dropped but trailing kept, and replaced characters not escaped again.
    const struct
    {
        const char* doc;
        std::vector<const wchar_t*> lines;
    } cases[] = {
        {"<root a=\"1\">\n  <in>short</in>\n  <empty b=\"x\" c=\"y\"/>\n</root>",
         {L"<root a=\"1\">", L"\t<in>short</in>", L"\t<empty b=\"x\" c=\"y\"/>", L"</root>"}},
        {"<r>one\r\ntwo</r>", {L"<r>one", L"two</r>"}},
        {"<r>one\rtwo</r>", {L"<r>one", L"two</r>"}},
        {"<r>one\n\ntwo</r>", {L"<r>one", L"", L"two</r>"}},
        {"<r>   \n\t lead &lt;b&gt; &amp; trail  </r>", {L"<r>lead <b> & trail  </r>"}},
        {"<a><b><c>x</c></b></a>", {L"<a>", L"\t<b>", L"\t\t<c>x</c>", L"\t</b>", L"</a>"}},
        {"<a/>", {L"<a/>"}},
    };
    CTempDir dir;
    for (const auto& c : cases)
    {
        // A new formatter per case keeps one document's lines and depth out of the next.
        CLines formatter;
        ASSERT_TRUE(formatter.ParseFile(Path(dir.WriteFile("f.xml", c.doc)))) << c.doc;
        std::vector<CString> expected(c.lines.begin(), c.lines.end());
        EXPECT_EQ(formatter.m_aLines, expected) << c.doc;
    }
}

TEST(VCMXMLFormatter, StopsWhenNoMoreLinesAreWantedAndRestartsEachParse)
{
    CTempDir dir;
    CLines formatter;
    formatter.m_nLimit = 2;
    const std::string file = dir.WriteFile("f.xml", "<a><b>1</b><c>2</c><d>3</d></a>");
    // Stopping early still counts as success: the parse returns true although c and d were never
    // formatted.
    EXPECT_TRUE(formatter.ParseFile(Path(file)));
    EXPECT_EQ(formatter.m_aLines, (std::vector<CString>{L"<a>", L"\t<b>1</b>"}));

    // A document cut off inside an element leaves nothing behind for the next parse.
    formatter.m_nLimit = 1000;
    wxLogNull quiet;
    // Ends two levels deep with pending text. The next document must come out as "<z>w</z>",
    // without a leading tab, without "half" and without lines from this parse.
    EXPECT_FALSE(formatter.ParseFile(Path(dir.WriteFile("cut.xml", "<x><y>half"))));
    EXPECT_TRUE(formatter.ParseFile(Path(dir.WriteFile("g.xml", "<z>w</z>"))));
    EXPECT_EQ(formatter.m_aLines, (std::vector<CString>{L"<z>w</z>"}));
}

TEST(VCMXMLBase64, RFC4648VectorsWholeSplitAndWrapped)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
    };
    for (const auto& v : vectors)
    {
        const std::string text = v.first;
        CXMLParser::CBase64DecodeState whole;
        whole.Process(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        EXPECT_EQ(Output(whole), v.second) << text;

        // Cuts the input in the middle of a group of four: "Zm9v" arrives as "Zm" and "9v", so the
        // state has to carry the unfinished group to the next call.
        if (text.size() >= 2)
        {
            CXMLParser::CBase64DecodeState split;
            EXPECT_GT(split.Process(reinterpret_cast<const unsigned char*>(text.data()), 2), 0);
            split.Process(reinterpret_cast<const unsigned char*>(text.data()) + 2, text.size() - 2);
            EXPECT_EQ(Output(split), v.second) << text;
        }
        if (text.size() >= 4)
        {
            // Puts the line break after the first character, as in "Z\r\nm9v", so it falls inside
            // a group and not between two.
            const std::string wrapped = text.substr(0, 1) + "\r\n" + text.substr(1);
            CXMLParser::CBase64DecodeState state;
            state.Process(reinterpret_cast<const unsigned char*>(wrapped.data()), wrapped.size());
            EXPECT_EQ(Output(state), v.second) << wrapped;
        }
    }
}

TEST(VCMXMLBase64, PaddingCapacityAndNullBuffers)
{
    CXMLParser::CBase64DecodeState state;
    unsigned char target[16];
    const unsigned char* source = reinterpret_cast<const unsigned char*>("QQ==QUJD");
    // Both counts go in and come out: used enters as the input length and returns the characters
    // consumed, produced enters as the capacity and returns the bytes written. They must be set
    // again before the next decoding call.
    unsigned long used = 8;
    unsigned long produced = sizeof target;
    EXPECT_TRUE(state.Base64Decode(source, used, target, produced));
    EXPECT_EQ(produced, 1u); // padding ends the data
    EXPECT_EQ(target[0], 'A');
    EXPECT_EQ(used, 3u); // up to and including the first "="

    used = 4;
    produced = sizeof target;
    state.Base64Decode(reinterpret_cast<const unsigned char*>("=QUJ"), used, target, produced);
    EXPECT_EQ(produced, 0u);

    // A group is written only while it fits with room to spare.
    used = 8;
    produced = 4;
    // "QUJD" decodes to "ABC" and fits into 4 bytes; "REVG" would bring the total to 6, so it is
    // left unread and used stops at 4.
    state.Base64Decode(reinterpret_cast<const unsigned char*>("QUJDREVG"), used, target, produced);
    EXPECT_EQ(produced, 3u);
    EXPECT_EQ(used, 4u);

    // An incomplete trailing group is not used.
    used = 7;
    produced = sizeof target;
    state.Base64Decode(reinterpret_cast<const unsigned char*>("QUJD RE"), used, target, produced);
    EXPECT_EQ(produced, 3u);
    // Four characters and the space are consumed. The "RE" behind them is left for the caller to
    // pass again with the rest of its group.
    EXPECT_EQ(used, 5u);

    EXPECT_FALSE(state.Base64Decode(nullptr, used, target, produced));
    EXPECT_FALSE(state.Base64Decode(source, used, nullptr, produced));
}

TEST(VCMXMLBase64, RandomDataInRandomChunksMatchesTheInput)
{
    // A fixed seed makes each run produce the same data and cuts, so a failure can be repeated.
    std::mt19937 rng(77);
    for (int round = 0; round < 200; ++round)
    {
        // Lengths run from 0 to 199, covering each remainder modulo 3 and hence each form of
        // padding. With length 0 the decoder is not called at all and its output must be empty.
        std::vector<unsigned char> bytes(rng() % 200);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(rng());
        std::string text;
        for (char c : Base64Encode(bytes))
        {
            if (rng() % 13 == 0)
                text += (rng() % 2) ? "\n" : " ";
            text += c;
        }
        CXMLParser::CBase64DecodeState state;
        size_t pos = 0;
        while (pos < text.size())
        {
            // Pieces of 1 to 9 characters, clamped to what is left, cut groups at varying places,
            // inserted white space included.
            const size_t n = std::min(text.size() - pos, static_cast<size_t>(1 + rng() % 9));
            ASSERT_GE(state.Process(reinterpret_cast<const unsigned char*>(text.data()) + pos, n),
                      0);
            pos += n;
        }
        ASSERT_EQ(Output(state), std::string(bytes.begin(), bytes.end())) << text;
    }
}
