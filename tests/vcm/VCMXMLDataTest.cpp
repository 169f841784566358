/*
 * Builds small XML fragments with CXMLData and compares the whole text, tabs and line ends
 * included. The object keeps an indent level that begin tags raise and end tags lower, so the
 * order of calls determines the layout of each line. Most tests compare against literal text,
 * while the last one feeds a complete document with hostile-looking user text to CXMLParser and
 * inspects the resulting tree.
 */
#include "vcm/VCMXMLData.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMXMLParser.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <string>

using namespace TARNIX::VCM;

namespace
{

// The XML text after the buffer's 8-byte header.
std::string Text(const CXMLData& data)
{
    // The length counts the header too, so it is subtracted to keep the string within the buffer.
    return std::string(data.GetBuffer() + 8, data.GetLength() - 8);
}

} // namespace

TEST(VCMXMLData, LinesAreIndentedByLevel)
{
    CXMLData data(0);
    data.AddBeginTag(L"Root");
    data.AddSimpleNumberElement(L"Count", 5);
    data.AddEndTag(L"Root");
    EXPECT_EQ(Text(data), "<Root>\n\t<Count>5</Count>\n</Root>\n");
    // The last 9 characters are exactly the closing tag and its line break, so a tab before the
    // tag would go unseen by the comparison alone if it were not for the level check.
    data.AddEndTag(L"Extra"); // at level 0: no indent, level stays 0
    EXPECT_EQ(data.GetLevel(), 0);
    EXPECT_EQ(Text(data).substr(Text(data).size() - 9), "</Extra>\n");

    // The constructor argument is the starting level: 2 gives two tabs, and one DecrementIndent
    // leaves a single tab for the next element.
    CXMLData nested(2);
    nested.AddSimpleBoolElement(L"B", true);
    nested.DecrementIndent();
    nested.AddSimpleBoolElement(L"B", false);
    EXPECT_EQ(Text(nested), "\t\t<B>true</B>\n\t<B>false</B>\n");
}

TEST(VCMXMLData, IdentifiersAndReferencesAreUnsigned)
{
    CXMLData data(0);
    // Values above 2147483647 are chosen because a signed conversion would print them as negative:
    // 4000000000 would become -294967296 and 4294967295 would become -1.
    data.AddBeginFileRevTag(4000000000u, 1, 2);
    data.AddBeginChangeItemTag(7, 8);
    data.AddBeginFolderRevTag(3, 2147483648u, 1);
    data.AddIDElement(L"Changeset", L"change", 4294967295u);
    data.AddRefElement(L"Stream", L"stream", 12);
    data.AddChangeItemRefElement(L"Item", 0, 5);
    // A change item reference with 0 for either number writes no line at all, so of the three
    // calls only the one with 5 and 6 appears in the expected text.
    data.AddChangeItemRefElement(L"Item", 5, 0);
    data.AddChangeItemRefElement(L"Item", 5, 6);
    data.AddFileRevRefElement(L"Src", 1, 2, 3);
    data.AddFolderRevRefElement(L"Dir", 4, 5, 6);
    EXPECT_EQ(Text(data), "<FileRev id=\"filerev-4000000000-1-2\">\n"
                          "\t<ChangesetItem id=\"changeitem-7-8\">\n"
                          "\t\t<FolderRev id=\"folderrev-3-2147483648-1\">\n"
                          "\t\t\t<Changeset id=\"change-4294967295\"/>\n"
                          "\t\t\t<Stream refid=\"stream-12\"/>\n"
                          "\t\t\t<Item refid=\"changeitem-5-6\"/>\n"
                          "\t\t\t<Src refid=\"filerev-1-2-3\"/>\n"
                          "\t\t\t<Dir refid=\"folderrev-4-5-6\"/>\n");
}

TEST(VCMXMLData, TextsAreEscaped)
{
    // Formatted texts gain surrounding quotes in some cases, and the apostrophe follows that
    // choice: it's stays as it is without quotes, but becomes &apos; inside a quoted text. C:\dir
    // is quoted although nothing in it needs escaping, and the empty text is not. Simple texts are
    // escaped but never quoted here.
    const struct
    {
        bool formatted;
        const wchar_t* text;
        const char* line;
    } cases[] = {
        {true, L"a & b", "<T>\"a &amp; b\"</T>\n"},
        {true, L"it's", "<T>it's</T>\n"},
        {true, L"say \"x\" it's <y>", "<T>\"say &quot;x&quot; it&apos;s &lt;y&gt;\"</T>\n"},
        {true, L"C:\\dir", "<T>\"C:\\dir\"</T>\n"},
        {true, L"", "<T></T>\n"},
        {false, L"1 < 2 && 3 > 2", "<T>1 &lt; 2 &amp;&amp; 3 &gt; 2</T>\n"},
        {false, L"caf\u00e9", "<T>caf\xc3\xa9</T>\n"},
    };
    for (const auto& c : cases)
    {
        CXMLData data(0);
        if (c.formatted)
            data.AddFormattedTextElement(L"T", c.text);
        else
            data.AddSimpleTextElement(L"T", c.text);
        EXPECT_EQ(Text(data), c.line);
    }
}

TEST(VCMXMLData, EnumerationNames)
{
    CXMLData data(0);
    // Six values give only five K lines, so one of them writes nothing. The same holds for the F,
    // U and L loops, which give one line fewer than they have values. Comparing the whole output
    // catches both a missing line and an unexpected one.
    for (unsigned int v = 0; v <= 5; ++v)
        data.AddChangeItemTypeElement(L"K", v);
    data.AddPolicyTypeElement(L"P", 0);
    data.AddPolicyTypeElement(L"P", 9);
    for (unsigned int v = 0; v <= 6; ++v)
        data.AddIssueFieldValueTypeElement(L"F", v);
    for (unsigned int v = 0; v <= 3; ++v)
        data.AddIssueActionEndUserTypeElement(L"U", v);
    for (unsigned int v : {0u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFDu, 42u})
        data.AddLogicalUserElement(L"L", v);
    // The flag matters for state 0, which reads Open without it and InProgress with it. The
    // unlisted state 7 still writes a line, with a placeholder name.
    data.AddProjectStateElement(L"S", 0, false);
    data.AddProjectStateElement(L"S", 0, true);
    for (unsigned int v = 1; v <= 3; ++v)
        data.AddProjectStateElement(L"S", v, true);
    data.AddProjectStateElement(L"S", 7, false);
    EXPECT_EQ(Text(data),
              "<K>FileAdd</K>\n<K>FileEdit</K>\n<K>FolderAdd</K>\n<K>FileDelete</K>\n"
              "<K>FolderDelete</K>\n<P>Bool</P>\n<P>String</P>\n<F>String</F>\n<F>Integer</F>\n"
              "<F>Bool</F>\n<F>Enum</F>\n<F>Date</F>\n<F>Enum</F>\n<U>UserOrGroup</U>\n"
              "<U>Group</U>\n<U>User</U>\n<L>All</L>\n<L>ActionPerformer</L>\n"
              "<L>IssueOwner</L>\n<L>None</L>\n<S>Open</S>\n<S>InProgress</S>\n"
              "<S>Completed</S>\n<S>Closed</S>\n<S>Rejected</S>\n<S>[UNKNOWN]</S>\n");
}

TEST(VCMXMLData, DocumentWithUserDataIsWellFormed)
{
    CFilePath path;
    ASSERT_TRUE(path.Parse(CString(L"src/a&b/<x>.txt")));
    const CTimestamp time(1700000000L, 0);
    CXMLData data(0);
    // The ampersand and quotes go into an attribute of the root tag; left unescaped, they would
    // make the parse below fail.
    data.AddBeginTarnixTag(L"tarnix.xsd?a=1&b=\"2\"");
    data.AddPathElement(L"Path", path);
    data.AddLocalDateTimeElement(L"When", time);
    // Written raw, this text would close the root early and add an element of its own. The parsed
    // tree must instead show it as plain content of Comment.
    data.AddSimpleTextElement(L"Comment", L"</Tarnix><evil/>");
    data.AddBeginIDTag(L"Task", L"task", 1);
    data.AddEndTag(L"Task");
    data.AddEndTag(L"Tarnix");

    const std::string text = Text(data);
    EXPECT_NE(text.find("\t<Path>\n\t\t<Item>src</Item>\n\t\t<Item>\"a&amp;b\"</Item>\n"
                        "\t\t<Item>\"&lt;x&gt;.txt\"</Item>\n\t</Path>\n"),
              std::string::npos)
        << text;
    // The expected time is formatted by the same timestamp, as local time depends on the zone of
    // the machine running the test.
    EXPECT_NE(text.find("\t<When>" + std::string(time.FormatForXMLDateTimeLocal(false).utf8_str()) +
                        "</When>\n"),
              std::string::npos);

    CXMLParser parser(0);
    _xmlNode* root = nullptr;
    ASSERT_TRUE(parser.ParseStringToDoc(CString(wxString::FromUTF8(text.c_str())), root)) << text;
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "Tarnix");
    int children = 0;
    // The tabs and line breaks between elements are text nodes in the tree, so only element nodes
    // are counted: Path, When, Comment and Task.
    for (xmlNode* child = root->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
        {
            ++children;
            if (xmlStrEqual(child->name, BAD_CAST "Comment"))
            {
                // xmlNodeGetContent returns a newly allocated string with entities resolved, which
                // the caller must release with xmlFree.
                xmlChar* content = xmlNodeGetContent(child);
                EXPECT_STREQ(reinterpret_cast<const char*>(content), "</Tarnix><evil/>");
                xmlFree(content);
            }
        }
    EXPECT_EQ(children, 4);
}
