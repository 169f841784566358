// The stream list walks and the picker's pages, as functions over lists the server might send,
// consistent or not; and the small texts of the stream browser's nodes.

#include "vwxstreams/VWXStreamLists.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace TARNIX::TEST
{
namespace
{

using VWX::TStreamList;
using VWX::TStreamPage;
using VWX::TStreamPickMode;

// The parent is the folder the stream lies in. Ancestors and children describe the separate stream
// hierarchy and go into m_aExtra1 and m_aExtra2 in the order given, ancestors nearest first.
VRO::TStream Stream(unsigned int id, unsigned int parent, const wchar_t* name, bool folder = false,
                    std::initializer_list<unsigned int> ancestors = {},
                    std::initializer_list<unsigned int> children = {})
{
    VRO::TStream stream;
    stream.m_nID = id;
    stream.m_nParentID = parent;
    stream.m_strName = name;
    stream.m_bIsFolder = folder;
    for (unsigned int a : ancestors)
        stream.m_aExtra1.Add(a);
    for (unsigned int c : children)
        stream.m_aExtra2.Add(c);
    return stream;
}

// "text" per item, nested with brackets; the selected item marked with "*".
std::string Shape(const TStreamPage& page, int item = 0)
{
    // Item 0 is the page's root, so a page needs at least that one item. With R, A below it and a
    // selected main below A, the text is "R[A[main*]]".
    std::string out = std::string(page.items[item].text.utf8_str());
    if (page.selected == item)
        out += "*";
    std::string inner;
    // Finds children by scanning the whole page, so siblings appear in page order. The recursion
    // ends only if no item is its own ancestor, the root included.
    for (size_t i = 0; i < page.items.size(); ++i)
        if (page.items[i].parent == item)
            inner += (inner.empty() ? "" : " ") + Shape(page, static_cast<int>(i));
    return inner.empty() ? out : out + "[" + inner + "]";
}

// Stands in for the path lookup that the hierarchy pages take as a callback, answered from the
// same list. For stream 12 of Repository() it gives "A/fix".
VCM::CString PathOf(const TStreamList& list, unsigned int id)
{
    return VWX::StreamPathIn(list, id);
}

// Folders A (1) and B (2) at the top, three streams each; main (10) is the hierarchy's root,
// dev (11) its child and fix (12) dev's child.
TStreamList Repository()
{
    // Folder place and hierarchy are independent: main, dev and fix lie side by side in A but nest
    // in the hierarchy. Each link is recorded at both ends, and x, y and z have no links.
    return {
        Stream(1, 0, L"A", true),
        Stream(2, 0, L"B", true),
        Stream(10, 1, L"main", false, {}, {11}),
        Stream(11, 1, L"dev", false, {10}, {12}),
        Stream(12, 1, L"fix", false, {11, 10}, {}),
        Stream(20, 2, L"x"),
        Stream(21, 2, L"y"),
        Stream(22, 2, L"z"),
    };
}

TEST(StreamListsTest, HostileListsAreWalkedOnceAndEnd)
{
    TStreamList list = {
        Stream(0, 0, L"zero", true),           // the top level listing itself
        Stream(1, 1, L"self", true),           // its own parent
        Stream(2, 0, L"loop", true),           // a folder inside itself, through 3
        Stream(3, 2, L"inner", true),          //
        Stream(2, 3, L"loop", true),           // repeated under its own child
        Stream(4, 0, L"twice"),                //
        Stream(4, 0, L"twice"),                // repeated
        Stream(5, 0, L"h", false, {}, {5, 6}), // its own hierarchy child
        Stream(6, 0, L"g", false, {5}, {5}),   // and a loop back to it
    };
    std::vector<unsigned int> top;
    for (const VRO::TStream* stream : VWX::ChildrenIn(list, 0))
        top.push_back(stream->m_nID);
    // Six records name 0 as their parent: 0, 2, 4, 4, 5 and 6. The one for 0 itself and the second
    // 4 have to drop out.
    EXPECT_EQ(top, (std::vector<unsigned int>{2, 4, 5, 6}));
    EXPECT_TRUE(VWX::ChildrenIn(list, 1).empty());
    // Folder 2 has two records. Following the one below 3 would go round between 2 and 3 for ever;
    // the path expected comes from the one at the top.
    EXPECT_EQ(VWX::StreamPathIn(list, 3), VCM::CString(L"loop/inner"));

    auto pathOf = [&](unsigned int id) { return PathOf(list, id); };
    for (TStreamPickMode mode :
         {TStreamPickMode::STREAM, TStreamPickMode::FOLDER, TStreamPickMode::RELATIVE})
    {
        bool made = false;
        const TStreamPage normal = VWX::BuildNormalPage(list, mode, 5, L"R", made);
        // The first 12 characters are just enough to show inner inside loop. They stop before the
        // point where a selection mark could differ between the modes.
        EXPECT_EQ(Shape(normal).substr(0, 12), "R[loop[inner");
        made = false;
        const TStreamPage hierarchy = VWX::BuildHierarchyPage(list, mode, 6, L"R", pathOf, made);
        // At most one item for each record and one for the root, here ten. A walk that followed
        // the loop between 5 and 6 would go past that or not return.
        EXPECT_LE(hierarchy.items.size(), list.size() + 1);
        made = false;
        // Base 3 is a folder, so only the folder mode selects it; the other modes fall back to the
        // root. Streams 4, 5 and 6 do not appear on this page.
        EXPECT_EQ(Shape(VWX::BuildFoldersPage(list, mode, 3, L"R", made)),
                  mode == TStreamPickMode::FOLDER ? "R[loop[inner*]]" : "R*[loop[inner]]");
    }
    bool made = false;
    // Stream 5 names itself and 6 as children. Its own entry is skipped, 6 is selected, and 6 does
    // not lead back to 5.
    EXPECT_EQ(Shape(VWX::BuildChildrenPage(list, 5, L"R", pathOf, made)), "R[h[g*]]");
    made = false;
    EXPECT_EQ(Shape(VWX::BuildAncestorsPage(list, 6, L"R", pathOf, made)), "R[h*[g]]");
}

TEST(StreamListsTest, PagesByModeAndBaseStream)
{
    const TStreamList list = Repository();
    auto pathOf = [&](unsigned int id) { return PathOf(list, id); };
    struct TCase
    {
        TStreamPickMode mode;
        unsigned int base;
        const char* normal;
        const char* hierarchy;
    };
    // The two texts are what Shape gives for the Normal and the Hierarchy page of the same base
    // stream.
    const TCase cases[] = {
        // Base 0: the first stream met, depth first; the Hierarchy page then selects nothing.
        {TStreamPickMode::STREAM, 0, "R[A[main* dev fix] B[x y z]]",
         "R[A/main[A/dev[A/fix]] B/x B/y B/z]"},
        {TStreamPickMode::STREAM, 21, "R[A[main dev fix] B[x y* z]]",
         "R[A/main[A/dev[A/fix]] B/x B/y B/z]"},
        // Relative to dev: its hierarchy parent main is the first stream naming it.
        {TStreamPickMode::RELATIVE, 11, "R[A[main* dev fix] B[x y z]]",
         "R[A/main[A/dev[A/fix]] B/x B/y B/z]"},
    };
    for (const TCase& c : cases)
    {
        bool made = false;
        EXPECT_EQ(Shape(VWX::BuildNormalPage(list, c.mode, c.base, L"R", made)), c.normal);
        EXPECT_EQ(Shape(VWX::BuildHierarchyPage(list, c.mode, c.base, L"R", pathOf, made)),
                  c.hierarchy);
    }
    bool made = false;
    // On the Hierarchy page the mark appears here for a stream that lies below another one.
    // Compare base 21 above, whose item B/y stands directly below the root and stays unmarked.
    EXPECT_EQ(Shape(VWX::BuildHierarchyPage(list, TStreamPickMode::STREAM, 12, L"R", pathOf, made)),
              "R[A/main[A/dev[A/fix*]] B/x B/y B/z]");
    made = false;
    // Relative to fix the mark moves up to dev, the nearest ancestor.
    EXPECT_EQ(
        Shape(VWX::BuildHierarchyPage(list, TStreamPickMode::RELATIVE, 12, L"R", pathOf, made)),
        "R[A/main[A/dev*[A/fix]] B/x B/y B/z]");
    made = false;
    // The record lists the ancestors nearest first, 11 then 10, while the page nests them from the
    // top: main, dev, then the base stream. The nearest ancestor is selected.
    EXPECT_EQ(Shape(VWX::BuildAncestorsPage(list, 12, L"R", pathOf, made)),
              "R[A/main[A/dev*[A/fix]]]");
    made = false;
    // Without ancestors the page is the bare root; the base stream itself is not listed either.
    EXPECT_EQ(Shape(VWX::BuildAncestorsPage(list, 10, L"R", pathOf, made)), "R");
    made = false;
    // Starts at the base stream, so main above it is left out, and selects the first child.
    EXPECT_EQ(Shape(VWX::BuildChildrenPage(list, 11, L"R", pathOf, made)), "R[A/dev[A/fix*]]");
    made = false;
    // Base 0 means the top level, so the root itself is selected.
    EXPECT_EQ(Shape(VWX::BuildFoldersPage(list, TStreamPickMode::FOLDER, 0, L"R", made)),
              "R*[A B]");
    made = false;
    EXPECT_EQ(Shape(VWX::BuildFoldersPage(list, TStreamPickMode::FOLDER, 2, L"R", made)),
              "R[A B*]");
}

TEST(StreamListsTest, EachRefusalByMode)
{
    // An item without data counts as no choice at all and gets the same refusal as a null pointer.
    VWX::TStreamPageItem root;
    VWX::TStreamPageItem top; // the Folders page's root
    top.hasData = true;
    top.folder = true;
    VWX::TStreamPageItem folder = top;
    folder.id = 1;
    // Has the same id as the base stream passed in the loop below, which matters to the relative
    // mode alone: the stream mode accepts it even with allowBase false.
    VWX::TStreamPageItem stream;
    stream.hasData = true;
    stream.id = 11;
    struct TCase
    {
        TStreamPickMode mode;
        const VWX::TStreamPageItem* item;
        bool allowBase;
        const wchar_t* warning;
    };
    // An empty warning means the choice is accepted. allowBase lifts only the refusal of the base
    // stream; a folder is still refused in the relative mode when it is true.
    const TCase cases[] = {
        {TStreamPickMode::STREAM, nullptr, false, L"You must select a stream for this operation"},
        {TStreamPickMode::STREAM, &root, false, L"You must select a stream for this operation"},
        {TStreamPickMode::STREAM, &folder, false,
         L"A stream folder is not valid for this operation"},
        {TStreamPickMode::STREAM, &stream, false, L""},
        {TStreamPickMode::FOLDER, nullptr, false,
         L"You must select a stream folder for this operation"},
        {TStreamPickMode::FOLDER, &stream, false,
         L"You must select a stream folder for this operation"},
        {TStreamPickMode::FOLDER, &top, false, L""},
        {TStreamPickMode::FOLDER, &folder, false, L""},
        {TStreamPickMode::RELATIVE, &folder, true,
         L"A stream folder is not valid for this operation"},
        {TStreamPickMode::RELATIVE, &stream, false,
         L"The source stream must not be the destination stream"},
        {TStreamPickMode::RELATIVE, &stream, true, L""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VWX::JudgeStreamChoice(c.mode, c.item, 11, c.allowBase), VCM::CString(c.warning))
            << static_cast<int>(c.mode);
}

TEST(StreamListsTest, FolderAndFileTexts)
{
    // Folders come first, then files, and a count of zero is left out. Only when both are zero
    // does "0 Files" remain, so the text is not empty.
    EXPECT_EQ(VWX::CStreamFolderNode::CountsText(0, 0), VCM::CString(L"0 Files"));
    EXPECT_EQ(VWX::CStreamFolderNode::CountsText(3, 0), VCM::CString(L"3 Folders"));
    EXPECT_EQ(VWX::CStreamFolderNode::CountsText(2, 5), VCM::CString(L"2 Folders 5 Files"));
    EXPECT_EQ(VWX::CStreamFolderNode::CountsText(0, 4), VCM::CString(L"4 Files"));

    VCM::CFilePath folder;
    // A backquote separates the stream's path from the folder's, and it is there even for the root
    // folder, whose path is empty.
    EXPECT_EQ(VWX::CStreamFolderNode::CompareKey(L"A/main", folder), VCM::CString(L"A/main`"));
    folder.Add(L"src");
    folder.Add(L"lib");
    EXPECT_EQ(VWX::CStreamFolderNode::CompareKey(L"A/main", folder),
              VCM::CString(L"A/main`src/lib"));

    using VWX::CStreamFileCommands;
    // Only the last extension counts, so "a.tar.gz" gives "*.gz". A name with no extension, or
    // with nothing after its last dot, falls back to all files.
    EXPECT_EQ(CStreamFileCommands::Wildcard(L"Makefile"), VCM::CString(L"*.*"));
    EXPECT_EQ(CStreamFileCommands::Wildcard(L"a.tar.gz"), VCM::CString(L"*.gz"));
    EXPECT_EQ(CStreamFileCommands::Wildcard(L"a."), VCM::CString(L"*.*"));
    EXPECT_EQ(CStreamFileCommands::OfferedName(L"a.txt"), VCM::CString(L"a.txt"));
    // Refusal is an empty result. Both kinds of slash are refused, whichever of them the platform
    // uses as its separator.
    for (const wchar_t* hostile : {L"", L".", L"..", L"../x", L"a/b", L"a\\b"})
        EXPECT_TRUE(CStreamFileCommands::OfferedName(hostile).empty()) << hostile;
    // Built in pieces because a literal with a zero inside would be read only up to the zero and
    // would arrive as a harmless "a".
    VCM::CString nul(L"a");
    nul += wchar_t(0);
    nul += L"b";
    EXPECT_TRUE(CStreamFileCommands::OfferedName(nul).empty());

    VCM::CFilePath path;
    VCM::CFilePath root;
    for (const wchar_t* hostile : {L"", L".", L"..", L"a/b", L"a\\b"})
        EXPECT_FALSE(VWX::StreamChildPath(root, hostile, path)) << hostile;
    EXPECT_FALSE(VWX::StreamChildPath(root, nul, path));
    EXPECT_TRUE(VWX::StreamChildPath(root, L"ok.txt", path));
    // The same path object went through all the refused calls before, and the result holds the
    // accepted name and nothing else.
    EXPECT_EQ(path.GeneratePath(L'/', false), VCM::CString(L"ok.txt"));
}

TEST(StreamListsTest, KindsSortInTheirOrderWhateverTheColumn)
{
    using VWX::CStreamFolderNode;
    // TypeOrder is given no length, so NODE_NONE closes the list. The loops run over the four real
    // kinds before it.
    const VWX::TNodeType order[] = {VWX::NODE_STREAM_FOLDER, VWX::NODE_STREAM_DEL_FOLDER,
                                    VWX::NODE_STREAM_FILE, VWX::NODE_STREAM_DEL_FILE,
                                    VWX::NODE_NONE};
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
        {
            // Two equal kinds give -1 and not 0, so this answer cannot be taken as a tie between
            // nodes of one kind; they need a comparison of their own.
            const int got = CStreamFolderNode::TypeOrder(order[a], order[b], order);
            EXPECT_EQ(got, a == b ? -1 : (a < b ? -1 : 1)) << a << " " << b;
        }
    // When neither kind is in the list there is no order between them, and the result is 0.
    EXPECT_EQ(CStreamFolderNode::TypeOrder(VWX::NODE_REPOS, VWX::NODE_ROOT, order), 0);
}

} // namespace
} // namespace TARNIX::TEST
