// The stream node factory on its table of kinds, without a server: one node per key with the
// newer record (redrawn for a file, not for a folder or a deleted item), removal that forgets
// only its own entry and never the stream's node, the redraw of the stream's node for a new name
// or description only, and the order of a folder's children by kind and column.

#include "vro/VROFileEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXTestNodes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// A path of one component is enough here, since the tests give each item a bare name directly
// below the stream's root.
VCM::CFilePath PathOf(const wchar_t* name)
{
    VCM::CFilePath path;
    path.Add(name);
    return path;
}

// Head revision and own revision get the same number, so the two differ only where a test changes
// one of them, as the first test does with the head revision.
VRO::TFile File(unsigned int id, const wchar_t* name, unsigned int revision = 1, long time = 0)
{
    VRO::TFile file;
    file.m_nID = id;
    file.m_strName = name;
    file.m_nHeadRevision = revision;
    file.m_nRevision = revision;
    file.m_tModified.Set(time);
    return file;
}

// Builds a repository factory on two null arguments, asks it for the node of stream 5 and takes
// the stream's own factory from that node. The tests then work on that factory directly, or reach
// it through the repository as a refreshed stream record would.
class StreamFactoryTest : public CNodeTest
{
protected:
    void SetUp() override
    {
        CNodeTest::SetUp();
        InstallStreamsWindows(VWX::Services());
        m_pRepos = std::make_unique<CReposNodeFactory>(nullptr, nullptr);
        VRO::TStream stream;
        stream.m_nID = 5;
        stream.m_strName = L"main";
        stream.m_strDescription = L"trunk";
        stream.m_nRootFolderID = 1;
        m_oStream = stream;
        m_oNode = m_pRepos->GetStreamNode(stream);
        // The next line goes through the node, so a missing node has to end the set-up here.
        ASSERT_TRUE(m_oNode.IsOk());
        m_pFactory = m_oNode->GetStreamFactory();
    }
    void TearDown() override
    {
        // Goes before the base fixture is taken down, the reverse of the order in SetUp.
        m_pRepos.reset();
        CNodeTest::TearDown();
    }

    std::unique_ptr<CReposNodeFactory> m_pRepos;
    VRO::TStream m_oStream;
    CStreamNodePtr m_oNode;
    // Borrowed from the stream's node and not deleted here.
    CStreamTreeFactory* m_pFactory = nullptr;
};

TEST_F(StreamFactoryTest, OneNodePerKeyWithTheNewerRecord)
{
    const VRO::TFile file = File(7, L"a.txt");
    VRO::TFolder folder;
    folder.m_nID = 8;
    folder.m_strName = L"src";
    VRO::TDeletedFile goneFile;
    goneFile.m_nID = 9;
    goneFile.m_strName = L"old.txt";
    VRO::TDeletedFolder goneFolder;
    goneFolder.m_nID = 10;
    goneFolder.m_strName = L"attic";

    struct TRow
    {
        const char* kind;
        std::function<CNode*()> get; // the getter, with a newer record the second time
        bool redrawn;                // a node found again is redrawn
    };
    // The getters capture this by reference, so the loop decides which record they build: 0 gives
    // the original, 1 the newer one. It has to be declared before the table and outlive it.
    int round = 0;
    // The file and folder getters vary their record with the round. The two deleted kinds hand in
    // the same record both times, so their rows show that finding a node again causes no redraw by
    // itself.
    const TRow rows[] = {
        {"file",
         [&]
         {
             VRO::TFile newer = file;
             newer.m_nHeadRevision += round;
             return m_pFactory->GetStreamFileNode(newer, PathOf(L"a.txt")).GetNode();
         },
         true},
        {"folder",
         [&]
         {
             VRO::TFolder newer = folder;
             // The flag changes the folder's picture, as the checks after the loop show, yet the
             // lookup is still expected to cause no redraw.
             newer.m_bFlag = round > 0;
             return m_pFactory->GetStreamFolderNode(newer, PathOf(L"src")).GetNode();
         },
         false},
        {"deleted file",
         [&] { return m_pFactory->GetStreamDelFileNode(goneFile, PathOf(L"old.txt")).GetNode(); },
         false},
        {"deleted folder",
         [&] { return m_pFactory->GetStreamDelFolderNode(goneFolder, PathOf(L"attic")).GetNode(); },
         false},
    };
    for (const TRow& row : rows)
    {
        // The row before left this at 1, which would make the first lookup use the newer record
        // already.
        round = 0;
        CNode* first = row.get();
        ASSERT_NE(first, nullptr) << row.kind;
        // Making the node may have marked it dirty as well, so only a rise above this count is put
        // down to the second lookup.
        const int before = m_pNodeFrame->DirtyCount(first->GetID());
        round = 1;
        CNode* again = row.get();
        EXPECT_EQ(again, first) << row.kind;
        EXPECT_EQ(again->GetID(), first->GetID()) << row.kind;
        EXPECT_EQ(m_pNodeFrame->DirtyCount(first->GetID()) > before, row.redrawn) << row.kind;
    }
    // The loop left the file's node with head revision 2. Asking with the original record brings
    // it back to 1, so "newer" means the record handed in last, not the one with the higher
    // revision.
    EXPECT_EQ(m_pFactory->GetStreamFileNode(file, PathOf(L"a.txt"))->GetFile().m_nHeadRevision, 1u);
    CStreamFolderNodePtr src = m_pFactory->GetStreamFolderNode(folder, PathOf(L"src"));
    EXPECT_EQ(src->GetTreeImage(false), CStreamFolderNode::IMAGE_CLOSED);
    // The result of the second lookup is dropped on purpose: the node already held in src has to
    // show the new picture, which proves that its record was replaced in place.
    folder.m_bFlag = true;
    m_pFactory->GetStreamFolderNode(folder, PathOf(L"src"));
    EXPECT_EQ(src->GetTreeImage(false), CStreamFolderNode::IMAGE_SHARED);

    // Removal forgets the node's own entry alone; the stream's node stays.
    const unsigned int fileNodeID = m_pFactory->FindKept(NODE_STREAM_FILE, 7)->GetID();
    m_pFactory->RemoveNode(m_pFactory->FindKept(NODE_STREAM_FILE, 7));
    EXPECT_EQ(m_pFactory->FindKept(NODE_STREAM_FILE, 7), nullptr);
    EXPECT_NE(m_pFactory->FindKept(NODE_STREAM_FOLDER, 8), nullptr);
    EXPECT_NE(m_pFactory->FindKept(NODE_STREAM_DEL_FILE, 9), nullptr);
    // After the removal the same key gets a fresh node. IDs are compared rather than addresses,
    // because a new node could be given the memory of the old one.
    EXPECT_NE(m_pFactory->GetStreamFileNode(file, PathOf(L"a.txt"))->GetID(), fileNodeID);
    const unsigned int streamNodeID = m_oNode->GetID();
    // Asking to remove the stream's node has to leave it in place for both ways of reaching it,
    // the stream's factory and the repository's.
    m_pFactory->RemoveNode(m_oNode.GetNode());
    EXPECT_EQ(m_pFactory->GetStreamNode()->GetID(), streamNodeID);
    EXPECT_EQ(m_pRepos->GetStreamNode(m_oStream)->GetID(), streamNodeID);
}

TEST_F(StreamFactoryTest, TheStreamsNodeIsRedrawnForANewNameOrDescriptionOnly)
{
    struct TCase
    {
        const char* what;
        std::function<void(VRO::TStream&)> change;
        bool redrawn;
    };
    const TCase cases[] = {
        {"lock user", [](VRO::TStream& s) { s.m_nLockUserID = 4; }, false},
        {"lists", [](VRO::TStream& s) { s.m_aPairs1a.Add(3); }, false},
        {"nothing", [](VRO::TStream&) {}, false},
        {"name", [](VRO::TStream& s) { s.m_strName = L"trunk"; }, true},
        {"description", [](VRO::TStream& s) { s.m_strDescription = L"the trunk"; }, true},
    };
    for (const TCase& c : cases)
    {
        // Starts from the record the factory holds now, not from the one in SetUp. Otherwise the
        // description case would also turn the name from "trunk" back to "main", and its redraw
        // would prove nothing about the description.
        VRO::TStream newer = m_pFactory->GetStream();
        c.change(newer);
        const int before = m_pNodeFrame->DirtyCount(m_oNode->GetID());
        m_pRepos->GetStreamNode(newer);
        EXPECT_EQ(m_pNodeFrame->DirtyCount(m_oNode->GetID()) > before, c.redrawn) << c.what;
    }
    // Both changes are still there at the end: the name from the fourth case and the description
    // from the fifth.
    EXPECT_EQ(m_oNode->GetTreeTxt(), VCM::CString(L"trunk"));
    EXPECT_EQ(m_oNode->GetListColTxt(1), VCM::CString(L"the trunk"));
}

TEST_F(StreamFactoryTest, FilesSortByColumnComparingNumbersNeverSubtracting)
{
    CStreamFolderNodePtr root(m_oNode->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    EXPECT_EQ(root->GetTreeTxt(), VCM::CString(L"Files"));
    // Revisions and times far apart: a difference would overflow an int.
    VRO::TFile low = File(1, L"B.txt", 1, -2000000000L);
    // Subtraction would turn both orders round. In 32 bits 1 - 0xF0000000 wraps to 268435457, and
    // -2000000000 - 2000000000 wraps to 294967296, both positive although the low record comes
    // first.
    VRO::TFile high = File(2, L"a.txt", 0xF0000000u, 2000000000L);
    low.m_strLockedBy = L"zed@h";
    high.m_strLockedBy = L"Amy@h";
    low.m_strMIMEType = L"text/plain";
    high.m_strMIMEType = L"Application/x";
    CNodePtr a(m_pFactory->GetStreamFileNode(low, PathOf(L"B.txt")).GetNode());
    CNodePtr b(m_pFactory->GetStreamFileNode(high, PathOf(L"a.txt")).GetNode());
    struct TCase
    {
        char column;
        int sign; // of Sort(low, high)
    };
    // Only the name pair depends on ignoring case: "B" is 66 and "a" is 97, so a plain comparison
    // would put "B.txt" first. An unknown column such as 9 has to give a tie.
    const TCase cases[] = {
        {CFolderItemNode::N_NAME_COL, 1},   // "B.txt" after "a.txt", case ignored
        {CFolderItemNode::N_REVN_COL, -1},  // 1 before 0xF0000000
        {CFolderItemNode::N_DATE_COL, -1},  // earlier first
        {CFolderItemNode::N_LOCKED_COL, 1}, // "zed" after "Amy"
        {CFolderItemNode::N_MIME_COL, 1},   // "text" after "Application"
        {9, 0},
    };
    // Sort promises a sign and not a size, so results are reduced to -1, 0 or 1 before they are
    // compared.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const TCase& c : cases)
    {
        // The column is printed as an int because a char would appear as a character, and 9 is a
        // tab.
        EXPECT_EQ(sign(root->Sort(a, b, c.column)), c.sign) << int(c.column);
        // Swapping the arguments has to flip the sign, or a sort built on this comparison would
        // have no consistent order.
        EXPECT_EQ(sign(root->Sort(b, a, c.column)), -c.sign) << int(c.column);
    }
    // The size column orders as the first column does.
    EXPECT_EQ(sign(root->Sort(a, b, CFolderItemNode::N_SIZE_COL)),
              sign(root->CNode::Sort(a, b, 0)));

    // Folders, deleted folders, files, deleted files, whatever the column.
    VRO::TFolder folder;
    folder.m_nID = 3;
    folder.m_strName = L"z";
    VRO::TDeletedFolder goneFolder;
    goneFolder.m_nID = 4;
    goneFolder.m_strName = L"y";
    VRO::TDeletedFile goneFile;
    goneFile.m_nID = 5;
    goneFile.m_strName = L"0";
    // By name these four run backwards: z, y, B.txt, 0. An order that looked at names before kinds
    // would therefore fail.
    const CNodePtr ordered[] = {
        CNodePtr(m_pFactory->GetStreamFolderNode(folder, PathOf(L"z")).GetNode()),
        CNodePtr(m_pFactory->GetStreamDelFolderNode(goneFolder, PathOf(L"y")).GetNode()),
        a,
        CNodePtr(m_pFactory->GetStreamDelFileNode(goneFile, PathOf(L"0")).GetNode()),
    };
    for (char column = 0; column < 6; ++column)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
            {
                if (i == j)
                    continue;
                EXPECT_EQ(sign(root->Sort(ordered[i], ordered[j], column)), i < j ? -1 : 1)
                    << int(column) << " " << i << " " << j;
            }

    // Colour classes: nobody, somebody else changing it, somebody else holding it locked.
    VRO::TFile rec = File(6, L"c.txt");
    // The node is held while its record is replaced twice below, so each check reads the state
    // that the last lookup left in it.
    CStreamFileNodePtr c = m_pFactory->GetStreamFileNode(rec, PathOf(L"c.txt"));
    EXPECT_EQ(c->GetListItemColourEnum(), 0);
    // An owner without the locked state changes the colour class to 2 but leaves the ordinary file
    // picture.
    rec.m_strLockedBy = L"bob@far";
    m_pFactory->GetStreamFileNode(rec, PathOf(L"c.txt"));
    EXPECT_EQ(c->GetListItemColourEnum(), 2);
    EXPECT_EQ(c->GetTreeImage(false), CStreamFileNode::IMAGE_FILE);
    // With the same owner, the state alone raises the class to 3 and switches the picture.
    rec.m_nState = CStreamFileNode::STATE_LOCKED;
    m_pFactory->GetStreamFileNode(rec, PathOf(L"c.txt"));
    EXPECT_EQ(c->GetListItemColourEnum(), 3);
    EXPECT_EQ(c->GetTreeImage(false), CStreamFileNode::IMAGE_LOCKED);
}

} // namespace
} // namespace TARNIX::TEST
