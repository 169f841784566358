// The local changesets a stream's workspaces reported: the texts of a changeset and of its
// items' lock kinds, and offline nodes that ask for the connection instead of failing.

#include "vwx/VWXTestSupport.h"

#include "vro/VROChangeEnum.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXServerCurrentChangesetNodes.h"

#include <gtest/gtest.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Builds changeset and item nodes straight from hand-filled records with a null stream factory,
// then reads their texts, images and enabled commands through the node interface. The first test
// runs a table of descriptions and one of lock flags, and puts the nodes through a text filter
// too. The second refreshes nodes that have no connection behind them and checks that they report
// this as a need, not as a failure. Utf8Of turns the wide texts into bytes so that the
// expectations can be plain literals.
std::string Utf8Of(const VCM::CString& text)
{
    return std::string(text.utf8_str().data());
}

TEST(ServerCurrentChangesetNodesTest, TextsAndLockKinds)
{
    struct TCase
    {
        const wchar_t* description;
        const char* tree;
        const char* column;
    };
    // With no description the tree text is the client alone. With one, its first line follows in
    // brackets, and the column is cut at the line break too: "fix the build\nsecond line" gives
    // "fix the build".
    const TCase cases[] = {
        {L"", "ws-1", ""},
        {L"fix the build\nsecond line", "ws-1 ' [fix the build]'", "fix the build"},
    };
    for (const TCase& c : cases)
    {
        VRO::TChange change;
        change.m_nChangeID = 4;
        change.m_strClientName = L"ws-1";
        change.m_strDescription = c.description;
        VWX::CServerCurrentChangesetNode node(nullptr, change);
        EXPECT_EQ(Utf8Of(node.GetTreeTxt()), c.tree);
        EXPECT_EQ(Utf8Of(node.GetListColTxt(VWX::CServerCurrentChangesetNode::N_CLIENT_COL)),
                  "ws-1");
        EXPECT_EQ(Utf8Of(node.GetListColTxt(VWX::CServerCurrentChangesetNode::N_DESC_COL)),
                  c.column);
        EXPECT_EQ(Utf8Of(node.GetTitle()), std::string("Details of change ") + c.tree);
        EXPECT_FALSE(node.OnTreeUpdateUI(20166)) << "no repository, no right to delete";
        // "Full Description" reads the whole description, its second line too.
        VWX::CFilterChangesetObject filter{VWX::CPerspectivePtr(), VWX::CNodePtr()};
        filter.Initialise();
        filter.SetSelection(VWX::FILTER_EXTRA, L"Full Description");
        filter.SetFilterString(L"second line");
        // "second line" appears in no column text, so a match proves that the filter looks at the
        // stored description. The case with the empty description must be filtered out.
        EXPECT_EQ(filter.IncludeChild(VWX::CNodePtr(&node)), c.description[0] != 0);
    }
    struct TLock
    {
        unsigned int flags;
        const char* text;
    };
    // Bit 1 is tested before bit 8, so 9 (8 + 1) reads "Exclusive" and 8 alone "Pending Review".
    // The picture follows bit 1 only: flags 0 and 8 both give 16, while 1 and 9 give 18.
    for (const TLock& lock : {TLock{0, "Normal"}, TLock{1, "Exclusive"}, TLock{8, "Pending Review"},
                              TLock{9, "Exclusive"}})
    {
        VRO::TChangeItem item;
        item.m_nType = 1;
        item.m_oPath.Parse(L"/src/a.c");
        item.m_nLockFlags = lock.flags;
        VWX::CServerCurrentChangesetItemNode node(nullptr, item);
        EXPECT_EQ(Utf8Of(node.GetListColTxt(VWX::CServerCurrentChangesetItemNode::N_LOCKS_COL)),
                  lock.text);
        EXPECT_EQ(Utf8Of(node.GetListColTxt(VWX::CServerCurrentChangesetItemNode::N_FILENAME_COL)),
                  "/src/a.c");
        EXPECT_EQ(node.GetTreeImage(false), static_cast<VWX::EImageId>(lock.flags & 1 ? 18 : 16));
    }
}

TEST(ServerCurrentChangesetNodesTest, OfflineNodesAskForTheConnection)
{
    VWX::CServerCurrentChangesetsNode list(nullptr);
    EXPECT_EQ(Utf8Of(list.GetTreeTxt()), "Local Changesets");
    EXPECT_EQ(Utf8Of(list.GetListColHeader(0)), "Client");
    EXPECT_EQ(Utf8Of(list.GetListColHeader(1)), "Description");
    VCM::CArray<VWX::CNodePtr> children;
    // True with no children would look just like a stream without changesets, so a caller needs
    // NeedsOnlineConnection after the refresh to tell the two apart.
    EXPECT_TRUE(list.DoRefreshEx(children));
    EXPECT_EQ(children.GetSize(), 0);
    EXPECT_TRUE(list.NeedsOnlineConnection());

    VRO::TChange change;
    VWX::CServerCurrentChangesetNode node(nullptr, change);
    EXPECT_TRUE(node.DoRefreshEx(children));
    EXPECT_TRUE(node.NeedsOnlineConnection());
    // The command counts as handled although there is no repository to delete from, and an empty
    // perspective is enough for it.
    EXPECT_TRUE(node.OnTreeCmd(20166, VWX::CPerspectivePtr())) << "nothing happens offline";
}

} // namespace
