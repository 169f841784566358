// The issue view tree and issue lists against the stateful test server, whose model is the
// oracle: the Issues node's children, folders before views, one request per filter, the status
// text, the row texts read from what the refreshes loaded (nothing asked of the server by a
// text), the custom-value rule, sorting, "All Fields", the CSV export read back by python3,
// the menus by rights and the deletes of views and folders.

#include "VWXIssuesFixture.h"

#include "vcm/VCMProperties.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROUserIssue.h"
#include "vwx/views/VWXFilterObject.h"
#include "vwxissues/VWXIssueFileNodes.h"
#include "vwxissues/VWXMyIssues.h"
#include "vwxissues/VWXMyIssuesStartup.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace TARNIX::TEST
{
namespace IssueViewsTests
{

using namespace TARNIX::VWX;

// The usual order in these tests is to fill the model, call Connect, and refresh a node before its
// children are looked up, because Child and Rows read only what is already loaded.
class IssueViewsTest : public CIssuesTest
{
};

// Stand-ins for My Reviews and My Issues, which other windows bring.
class CStandInNode : public CNode
{
public:
    // Both images are zero and the only property is that the node can be opened, since the test
    // reads nothing but its title and type.
    CStandInNode(CReposNodeFactory* factory, TNodeType type, const wchar_t* title)
        : CNode(type, factory, EImageId(0), EImageId(0), title, NODE_PROP_CAN_OPEN)
    {
    }
    // Asks the server nothing and loads no children, whatever the three arguments say.
    void Refresh(int, bool, bool) override { ++m_nRefreshes; }
    int m_nRefreshes = 0;
};

// The entries are added in an order that matches neither their names nor their kinds, so the
// expected strings show the sorting and not the order of creation.
TEST_F(IssueViewsTest, IssuesListsReviewsMyIssuesThenViewsAndViewsListFoldersFirst)
{
    // The makers go into the shared service registry and are used when the Issues node builds its
    // children, so they must be in place before that node is refreshed below.
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_REVIEWS, [](CReposNodeFactory& factory)
        { return MadeNode(new CStandInNode(&factory, NODE_MY_REVIEWS, L"My Reviews")); });
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        NODE_MY_ISSUES, [](CReposNodeFactory& factory)
        { return MadeNode(new CStandInNode(&factory, NODE_MY_ISSUES, L"My Issues")); });
    const uint32_t zeta = AddView("zeta", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    // The returned ID is the parent of alpha and Inner, while a parent of 0 puts an entry directly
    // under Issue Views. The last argument makes it a folder.
    const uint32_t folder = AddView("Team", 0, {}, 0xff, true);
    AddView("alpha", folder, {});
    AddView("Inner", folder, {}, 0xff, true);
    AddView("Archive", 0, {}, 0xff, true);
    ASSERT_NE(Connect(), nullptr);

    CIssuesNodePtr issues = GetIssuesNode(*m_pRepos);
    ASSERT_TRUE(issues.IsOk());
    // The number after each colon is the node type, so an entry with the right title but the wrong
    // kind fails too. Further down, 60 marks a folder and 59 a view.
    EXPECT_EQ(Children(*issues.GetNode()), "My Reviews:89 My Issues:66 Issue Views:58");
    // The list keeps its records by name; folders come first all the same.
    EXPECT_EQ(Children(Views()), "Archive:60 Team:60 zeta:59");
    CNode* team = Child(Views(), "Team");
    ASSERT_NE(team, nullptr);
    // Ignoring case, alpha comes before Inner by name, so here it is the kind that puts Inner
    // first.
    EXPECT_EQ(Children(*team), "Inner:60 alpha:59");
    EXPECT_NE(Child(Views(), "zeta"), nullptr);
    (void)zeta;
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(NODE_MY_REVIEWS, {});
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(NODE_MY_ISSUES, {});
}

TEST_F(IssueViewsTest, ViewListsItsIssuesCountsTypesAndReadsRowsWithoutAskingTheServer)
{
    // Value type 3 takes its texts from the semicolon list. SetType then makes Priority the
    // display field of Defect, so the second column of a defect shows it instead of Summary.
    const uint32_t priority = AddField(m_nDefect, "Priority", 3, "a;b;c");
    SetType(m_nDefect, m_nCreate, priority);
    std::vector<uint32_t> ids;
    // The stored text is read as a zero-based index into a;b;c. "2" gives c, "7" lies past the
    // last entry and is shown as stored, "high" is no number and gives the first entry, a, and the
    // twenty digits exceed even a 64-bit index and are shown as stored.
    const char* stored[] = {"2", "7", "high", "99999999999999999999"};
    for (const char* value : stored)
    {
        TModelIssue issue;
        std::string why;
        ASSERT_TRUE(m_oModel.IssueAction(0, m_nDefect, m_nCreate, m_nAlice,
                                         FieldProps({{uint16_t(priority), value}}), issue, why));
        ids.push_back(issue.m_nID);
    }
    AddIssue(m_nTask, "Write docs", 0xFFFFFFFDu); // no owner
    // The server has more issues than the view asks for: the top-level flag is tested too.
    const uint32_t child = AddIssue(m_nTask, "Child task", m_nDevs);
    // Mine sets no top-level flag and so still lists this task, while Top has to leave it out.
    m_oModel.IssueViews().AddChildren(ids[0], {child});
    // Task's filter first: the status text still lists the types by ID.
    AddView("Mine", 0, {{m_nTask, TypeIs(m_nTask)}, {m_nDefect, TypeIs(m_nDefect)}}, 0xff);
    TModelIssueView top;
    top.m_strName = "Top";
    top.m_aFilters = {{m_nTask, TypeIs(m_nTask)}};
    top.m_bTopLevelOnly = true;
    m_oModel.IssueViews().Add(top);
    ASSERT_NE(Connect(), nullptr);
    // This loads the view nodes but not their issues; a view asks for its own issues when it is
    // refreshed itself.
    Views().Refresh(0, true, false);
    auto* mine = dynamic_cast<CIssueViewNode*>(Child(Views(), "Mine"));
    ASSERT_NE(mine, nullptr);
    mine->Refresh(0, true, false);
    EXPECT_EQ(Str(mine->GetStatusText()), "4 Defect, 2 Task");
    // The rows follow the order of the filters, Task before Defect, and then the issue IDs. IDs
    // run on across the types, and Write docs was added right after the last defect, hence ids[3]
    // + 1: with defects 1 to 4 it would be TASK-5.
    EXPECT_EQ(Rows(*mine), (std::vector<std::string>{
                               "TASK-" + std::to_string(ids[3] + 1) + "|Write docs|Todo|None",
                               "TASK-" + std::to_string(child) + "|Child task|Todo|Devs",
                               "DEF-" + std::to_string(ids[0]) + "|c|Open|alice",
                               "DEF-" + std::to_string(ids[1]) + "|7|Open|alice",
                               "DEF-" + std::to_string(ids[2]) + "|a|Open|alice",
                               "DEF-" + std::to_string(ids[3]) + "|99999999999999999999|Open|alice",
                           }));
    // One request per filter, with the client's fetch count.
    std::vector<std::string> lists;
    // The search for the next space starts at position 7, just past "issues ", so each entry is
    // cut to the call and its first argument. Top has not been refreshed at this point, so both
    // requests belong to Mine.
    for (const std::string& call : Calls())
        if (call.rfind("issues ", 0) == 0)
            lists.push_back(call.substr(0, call.find(' ', 7)));
    EXPECT_EQ(lists.size(), 2u);

    // Row texts, images and menus after the refresh ask the server nothing.
    const size_t before = Calls().size();
    // The call count was taken after the refresh and has to stay equal over all three passes, so a
    // single request made by a text, an image or a menu state is enough to fail.
    for (int pass = 0; pass < 3; ++pass)
    {
        Rows(*mine);
        for (int i = 0; i < mine->GetChildren().GetSize(); ++i)
        {
            mine->GetChildren()[i]->GetTreeImage(false);
            for (unsigned int id : {20002u, 20164u, 20209u, 20301u})
                mine->GetChildren()[i]->OnTreeUpdateUI(id);
        }
    }
    EXPECT_EQ(Calls().size(), before);

    // An owner that is neither a user nor a group.
    VRO::TIssue stray;
    // This issue is built here and is not on the server. Column 3 is the owner and column 2 the
    // state, and both fall back to the unknown text. Column 4 lies past the four columns that Rows
    // reads and gives an empty text.
    stray.ID = 900;
    stray.Reference = L"X-900";
    stray.OwnerID = 4242;
    stray.StateID = 9999;
    EXPECT_EQ(Str(Views().GetIssueTypeColTxt(3, stray)), "[UNKNOWN]");
    EXPECT_EQ(Str(Views().GetIssueTypeColTxt(2, stray)), "[UNKNOWN]");
    EXPECT_EQ(Str(Views().GetIssueTypeColTxt(4, stray)), "");

    auto* onlyTop = dynamic_cast<CIssueViewNode*>(Child(Views(), "Top"));
    ASSERT_NE(onlyTop, nullptr);
    onlyTop->Refresh(0, true, false);
    // Write docs is the one row left, and the status text counts that same row.
    EXPECT_EQ(onlyTop->GetChildren().GetSize(), 1);
    EXPECT_EQ(Str(onlyTop->GetStatusText()), "1 Task");
}

// The lists of other families (My Reviews) find the names through the repository's Issue
// Views node as a generic node, and read what its refresh loaded.
TEST_F(IssueViewsTest, OtherFamiliesReadTheNamesThroughTheIssueViewsNode)
{
    const uint32_t priority = AddField(m_nDefect, "Priority", 3, "a;b;c");
    SetType(m_nDefect, m_nCreate, priority);
    ASSERT_NE(Connect(), nullptr);
    // The node comes back as a plain CNodePtr and is cast to the names interface, as a caller that
    // knows nothing of CIssueViewsNode would do. It must be the very node that Views() returns, so
    // that both read the same caches.
    CNodePtr node = m_pRepos->GetKeptNode(NODE_ISSUE_VIEWS);
    ASSERT_TRUE(node.IsOk());
    auto* names = dynamic_cast<IIssueViewsNames*>(node.GetNode());
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(node.GetNode(), m_pRepos->GetIssueViewsNode().GetNode());
    // The lookups below read caches that this refresh fills, so it has to come before them.
    node->Refresh(0, true, false);
    ASSERT_TRUE(Views().CachesLoaded());

    // This table and owners run in parallel: entry i of owners must give the owner text of entry i
    // here, so a new case needs a line in both. The last pair holds IDs that stand for nothing in
    // the model.
    struct
    {
        uint32_t id;
        const char* state;
        const char* owner;
    } cases[] = {{m_nOpen, "Open", "alice"},
                 {m_nFixed, "Fixed", "alice"},
                 {m_nTaskOpen, "Todo", "Devs"},
                 {9999, "[UNKNOWN]", "[UNKNOWN]"}};
    const uint32_t owners[] = {m_nAlice, m_nAlice, m_nDevs, 4242};
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(Str(names->GetStateName(cases[i].id)), cases[i].state) << cases[i].id;
        EXPECT_EQ(Str(names->GetUserName(owners[i])), cases[i].owner) << owners[i];
        EXPECT_EQ(names->GetStateImage(cases[i].id),
                  static_cast<int>(Views().GetStateImage(cases[i].id)));
    }

    // The same three variables take each answer, so the values for Task must overwrite those of
    // Defect. For the unknown type 777 only the return value is checked.
    unsigned int field = 0, valueType = 0;
    VCM::CString values;
    ASSERT_TRUE(names->GetDisplayField(m_nDefect, field, valueType, values));
    EXPECT_EQ(field, priority);
    EXPECT_EQ(valueType, 3u);
    EXPECT_EQ(Str(values), "a;b;c");
    ASSERT_TRUE(names->GetDisplayField(m_nTask, field, valueType, values));
    EXPECT_EQ(field, m_nTaskSummary);
    EXPECT_EQ(valueType, 1u);
    EXPECT_FALSE(names->GetDisplayField(777, field, valueType, values));
}

TEST_F(IssueViewsTest, ReferenceColumnSortsByTypeThenIssueIDAcrossTheSignBit)
{
    ASSERT_NE(Connect(), nullptr);
    // Builds nodes straight from records, without issues on the server, so that IDs and types can
    // be chosen freely. The typed pointer is turned into a plain CNodePtr, which is how the rows
    // are passed to Sort.
    auto node = [&](unsigned int id, unsigned int type)
    {
        VRO::TIssue issue;
        issue.ID = id;
        issue.TypeID = type;
        issue.Reference.Format(L"R%u", id);
        return CNodePtr(m_pRepos->GetIssueNode(issue).GetNode());
    };
    VRO::TIssueView record;
    record.ID = 77;
    record.Name = L"Sorted";
    CIssueViewNodePtr view = GetIssueViewNode(*m_pRepos, record);
    ASSERT_TRUE(view.IsOk());
    // 0x90000000 is 2415919104 unsigned but -1879048192 as a signed 32-bit number, so a signed
    // comparison would put high before low. The node other has the smallest ID, 3, and the largest
    // type, so it comes last only if the type is compared before the ID.
    const CNodePtr low = node(5, 1), high = node(0x90000000u, 1), other = node(3, 0x90000000u);
    EXPECT_LT(view->Sort(low, high, 0), 0);
    EXPECT_GT(view->Sort(high, low, 0), 0);
    EXPECT_LT(view->Sort(high, other, 0), 0);
    EXPECT_EQ(view->Sort(low, low, 0), 0);
    // The free function has to agree with the view's sort of column 0, though no view is passed to
    // it.
    EXPECT_LT(CompareIssueRows(low, other), 0);
}

TEST_F(IssueViewsTest, AllFieldsFilterSearchesEveryFieldValue)
{
    // The capitals in STOP against the lower-case filter text below show that the match ignores
    // case. The second issue is there to be filtered out.
    const uint32_t a = AddIssue(m_nDefect, "Full STOP list", m_nAlice);
    AddIssue(m_nDefect, "nothing here", m_nAlice);
    AddView("All", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    CNode* view = Child(Views(), "All");
    ASSERT_NE(view, nullptr);
    view->Refresh(0, true, false);
    CFilterObject* filter = view->GetFilterObject(CPerspectivePtr());
    ASSERT_NE(filter, nullptr);
    // The menu is handed over to the caller, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<wxMenu> menu(filter->GetMenu());
    ASSERT_TRUE(menu);
    wxMenuItem* all = menu->FindItem(CFilterIssueViewObject::FILTER_ALL_FIELDS);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Str(all->GetItemLabelText()), "All Fields");
    filter->SetSelection(CFilterIssueViewObject::FILTER_ALL_FIELDS, L"All Fields");
    filter->SetFilterString(L"stop");
    std::vector<std::string> kept;
    // The rows stay loaded; the filter only decides row by row. The kept text is the reference,
    // which does not contain the word, so the match must come from the summary.
    for (int i = 0; i < view->GetChildren().GetSize(); ++i)
        if (filter->IncludeChild(view->GetChildren()[i]))
            kept.push_back(Str(view->GetChildren()[i]->GetTreeTxt()));
    EXPECT_EQ(kept, std::vector<std::string>{"DEF-" + std::to_string(a)});
    // Rows that are no issues fail whatever the text.
    EXPECT_FALSE(filter->IncludeChild(CNodePtr(&Views())));
    // An empty text switches the filter off, so even the node that failed just above is let
    // through.
    filter->SetFilterString(L"");
    EXPECT_TRUE(filter->IncludeChild(CNodePtr(&Views())));
}

TEST_F(IssueViewsTest, ExportProposesASafeNameAndWritesEveryIssueAsCSV)
{
    // The slash, the colon and the question mark each become one underscore and the space stays.
    // The parentheses, hyphen, underscore and ampersand of the second name are kept.
    EXPECT_EQ(Str(CIssueViewNode::ProposedExportName(L"A/B: C?")), "A_B_ C_.csv");
    EXPECT_EQ(Str(CIssueViewNode::ProposedExportName(L"Q1 (new)-x_&y")), "Q1 (new)-x_&y.csv");
    // Each summary but the last tests the writer: embedded quotes have to be doubled, the comma
    // and the line break need a quoted field, and the accented letter and the euro sign, given as
    // UTF-8 bytes, must survive the encoding.
    const char* tricky[] = {"say \"hi\"", "a, b", "two\nlines", "caf\xC3\xA9 \xE2\x82\xAC",
                            "plain"};
    for (const char* summary : tricky)
        AddIssue(m_nDefect, summary, m_nAlice);
    AddView("Export", 0, {{m_nDefect, TypeIs(m_nDefect)}});
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    auto* view = dynamic_cast<CIssueViewNode*>(Child(Views(), "Export"));
    ASSERT_NE(view, nullptr);
    view->Refresh(0, true, false);
    // A narrowed filter bar does not narrow the export.
    CFilterObject* filter = view->GetFilterObject(CPerspectivePtr());
    filter->SetFilterString(L"plain");
    const std::string path = m_tHome.Path() + "/export.csv";
    ASSERT_TRUE(view->ExportTo(VCM::CString(wxString::FromUTF8(path))));
    const std::string script = m_tHome.Path() + "/read.py";
    // The stream is a temporary that closes at the end of this statement, so the script is on disk
    // before python3 opens it. In the script, utf-8-sig drops a byte order mark if there is one,
    // and the empty newline setting leaves line breaks inside quoted fields to the csv reader.
    std::ofstream(script)
        << "import csv,sys\n"
           "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline='')))\n"
           "for r in rows: print(len(r), repr(r[1]))\n";
    FILE* pipe = popen(("python3 " + script + " " + path).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    // fgets gives at most 255 characters at a time, and appending the pieces joins a longer line
    // again.
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    // pclose waits for python3 and returns its exit status, so a script that stops with an error
    // fails here and not only through its text.
    EXPECT_EQ(pclose(pipe), 0);
    // Each line holds the number of columns and the second column, which is the summary. Five
    // lines for five issues mean that no heading row is written. repr prints the line break as a
    // backslash and an n, hence the doubled backslash.
    EXPECT_EQ(out, "4 'say \"hi\"'\n4 'a, b'\n4 'two\\nlines'\n4 'café €'\n4 'plain'\n");

    m_aBoxes.clear();
    // The directory none is not there, so the file cannot be created. The boxes were cleared just
    // before, so the count of one belongs to this call.
    EXPECT_FALSE(view->ExportTo(VCM::CString(wxString::FromUTF8(m_tHome.Path() + "/none/x.csv"))));
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_NE(m_aBoxes[0].find("Failed to create issue export file"), std::string::npos);
}

TEST_F(IssueViewsTest, MenusFollowTheRightsAndDeletesAskThenReport)
{
    // The rights value decides which commands a node offers. As checked below, a view with 0x10
    // can be deleted but not moved, and with 0x14 it can be moved too. The folder with 0x88 can be
    // deleted but takes no new folder, and the one with 0 cannot be deleted.
    const uint32_t folder = AddView("Folder", 0, {}, 0x80 | 0x8, true);
    AddView("Locked", 0, {}, 0x0, true);
    AddView("DeleteOnly", 0, {}, 0x10);
    AddView("Full", 0, {}, 0x14);
    AddView("Inside", folder, {});
    m_oModel.IssueViews().SetRootRights(0x8);
    // The nodes' own rules, before any sheet or wizard is registered.
    CIssueViewOpeners::Get() = CIssueViewOpeners();
    ASSERT_NE(Connect(), nullptr);
    Views().Refresh(0, true, false);
    // Without an opener for new views the View item stays visible but greyed. Registering one is
    // enough to enable it; the opener itself is not called in this test.
    EXPECT_EQ(Menu(Views()), (std::vector<std::string>{"20118 View (greyed)", "20303 Find"}));
    CIssueViewOpeners::Get().m_fNewView = [](wxWindow*, CReposNodeFactory*, unsigned int,
                                             unsigned int) { return false; };
    EXPECT_EQ(Menu(Views()), (std::vector<std::string>{"20118 View", "20303 Find"}));
    CNode* folderNode = Child(Views(), "Folder");
    ASSERT_NE(folderNode, nullptr);
    const std::vector<std::string> folderMenu = Menu(*folderNode);
    EXPECT_EQ(folderMenu, (std::vector<std::string>{"20118 View", "20303 Find"}));
    // Delete is not among the items Menu() returned, so it is asked for through OnTreeUpdateUI,
    // the call that also decides whether a menu item is enabled.
    EXPECT_TRUE(folderNode->OnTreeUpdateUI(ISSUE_CMD_DELETE));
    EXPECT_FALSE(folderNode->OnTreeUpdateUI(ISSUE_CMD_NEW_FOLDER));
    EXPECT_FALSE(Child(Views(), "Locked")->OnTreeUpdateUI(ISSUE_CMD_DELETE));
    CNode* deleteOnly = Child(Views(), "DeleteOnly");
    EXPECT_TRUE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_DELETE));
    EXPECT_FALSE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_MOVE));
    EXPECT_TRUE(Child(Views(), "Full")->OnTreeUpdateUI(ISSUE_CMD_MOVE));
    EXPECT_FALSE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_PROPERTIES)); // no sheet yet
    EXPECT_TRUE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_EXPORT));

    // Properties and Copy open the sheets of the view when they are there.
    std::vector<std::string> opened;
    // Both openers hold a reference to opened and are stored in a shared object, so they must not
    // be called once this test has ended. TearDown replaces them.
    CIssueViewOpeners::Get().m_fViewProperties =
        [&](wxWindow*, CReposNodeFactory*, unsigned int id, bool readOnly, VRO::TIssueView& view)
    {
        opened.push_back("properties " + std::to_string(id) + (readOnly ? " read-only" : ""));
        // The name is changed whatever readOnly says, which leaves it to the node to take over the
        // record only when the view may be edited.
        view.Name = L"Renamed";
        return static_cast<int>(wxID_OK);
    };
    CIssueViewOpeners::Get().m_fCopyView =
        [&](wxWindow*, CReposNodeFactory*, const VRO::TIssueView& from)
    {
        opened.push_back("copy of " + Str(from.Name));
        return static_cast<int>(wxID_CANCEL);
    };
    EXPECT_TRUE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_PROPERTIES));
    EXPECT_TRUE(deleteOnly->OnTreeUpdateUI(ISSUE_CMD_COPY));
    // Copy runs first and the two Properties commands follow; the indexes into opened further down
    // depend on this order.
    deleteOnly->OnTreeCmd(ISSUE_CMD_COPY, CPerspectivePtr());
    deleteOnly->OnTreeCmd(ISSUE_CMD_PROPERTIES, CPerspectivePtr());
    EXPECT_EQ(Str(deleteOnly->GetTreeTxt()), "DeleteOnly"); // read-only: OK changes nothing
    CNode* full = Child(Views(), "Full");
    full->OnTreeCmd(ISSUE_CMD_PROPERTIES, CPerspectivePtr());
    // The new name exists only in the client, as the opener sent nothing to the server. After the
    // forced refresh near the end the title reads Full again.
    EXPECT_EQ(Str(full->GetTreeTxt()), "Renamed");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "copy of DeleteOnly");
    EXPECT_NE(opened[1].find("read-only"), std::string::npos);
    EXPECT_EQ(opened[2].find("read-only"), std::string::npos);

    // No: nothing reaches the server.
    m_nAnswer = wxID_NO;
    folderNode->OnTreeCmd(ISSUE_CMD_DELETE, CPerspectivePtr());
    ASSERT_EQ(m_aBoxes.size(), 1u);
    EXPECT_EQ(m_aBoxes[0],
              "Are you sure you want to delete the folder 'Folder' and all its contents?");
    // The server refuses: the warning, the tree unchanged.
    m_nAnswer = wxID_YES;
    // The refusal has to be set before the command and holds for one delete only, so the later
    // delete of the same folder goes through.
    m_oModel.IssueViews().RefuseNext("delete", 4);
    folderNode->OnTreeCmd(ISSUE_CMD_DELETE, CPerspectivePtr());
    // The list was not cleared in between, so the three boxes are the question answered No, the
    // question answered Yes, and the warning.
    ASSERT_EQ(m_aBoxes.size(), 3u);
    EXPECT_EQ(m_aBoxes[2], "An unexpected error occurred when attempting to delete issue view "
                           "'Folder'.\nPlease consult your issue setup manager.");
    // Yes with the answer remembered under its key: the folder goes with what it holds.
    m_aBoxes.clear();
    StoreAnswer(L"MsgIssueViewFolderDelete", wxID_YES);
    folderNode->OnTreeCmd(ISSUE_CMD_DELETE, CPerspectivePtr());
    EXPECT_TRUE(m_aBoxes.empty());
    EXPECT_FALSE(m_oModel.IssueViews().Find(folder).has_value());
    EXPECT_EQ(Children(Views()), "Locked:60 DeleteOnly:59 Full:59");
    // A view's delete has its own question and key.
    StoreAnswer(L"MsgIssueViewDelete", wxID_YES);
    // Child finds this view by its old title because Children has just reloaded the tree from the
    // server.
    Child(Views(), "Full")->OnTreeCmd(ISSUE_CMD_DELETE, CPerspectivePtr());
    EXPECT_EQ(Children(Views()), "Locked:60 DeleteOnly:59");
}

// The family's kinds in the repository factory: the Issues node and the search results one
// each; a view and a folder one per view ID (a view and a folder of one ID two nodes), taking
// the newer record; an attachment one per ID, those of tasks apart, taking the newer record; an
// entry of My Issues one per issue, taking the newer row. My Issues installed alone brings the
// rows of the family's kinds too.
TEST_F(IssueViewsTest, TheFamilysKindsAreKeptByTheRepositoryFactory)
{
    ASSERT_NE(Connect(), nullptr);
    CIssuesNodePtr issues = GetIssuesNode(*m_pRepos);
    ASSERT_TRUE(issues.IsOk());
    EXPECT_EQ(issues->GetType(), NODE_ISSUES);
    // The first pointer is still held here, so equal addresses mean one and the same node and not
    // a new one at a reused address.
    EXPECT_EQ(GetIssuesNode(*m_pRepos).GetNode(), issues.GetNode());
    CIssueFindResultNodePtr results = GetIssueFindResultNode(*m_pRepos);
    ASSERT_TRUE(results.IsOk());
    EXPECT_EQ(results->GetType(), NODE_ISSUE_FIND_RESULT);
    EXPECT_EQ(GetIssueFindResultNode(*m_pRepos).GetNode(), results.GetNode());

    VRO::TIssueView record;
    record.ID = 41;
    record.Name = L"Mine";
    CIssueViewNodePtr view = GetIssueViewNode(*m_pRepos, record);
    CIssueViewFolderNodePtr folder = GetIssueViewFolderNode(*m_pRepos, record);
    ASSERT_TRUE(view.IsOk() && folder.IsOk());
    EXPECT_EQ(view->GetType(), NODE_ISSUE_VIEW);
    EXPECT_EQ(folder->GetType(), NODE_ISSUE_VIEW_FOLDER);
    // The two pointers have different types, so both are cast to their common base before the
    // addresses are compared.
    EXPECT_NE(static_cast<CNode*>(view.GetNode()), static_cast<CNode*>(folder.GetNode()));
    // The ID stays 41, so both lookups find the nodes made above, and the new name must show
    // through the pointers already held.
    record.Name = L"Ours";
    EXPECT_EQ(GetIssueViewNode(*m_pRepos, record).GetNode(), view.GetNode());
    EXPECT_EQ(view->GetView().Name, VCM::CString(L"Ours"));
    EXPECT_EQ(GetIssueViewFolderNode(*m_pRepos, record).GetNode(), folder.GetNode());
    EXPECT_EQ(folder->GetView().Name, VCM::CString(L"Ours"));

    VRO::TIssueFile file;
    file.ID = 9;
    file.Name = L"a.txt";
    // The third argument says that the file belongs to a task and the fourth that it is read-only,
    // as IsTaskFile and IsReadOnly show below.
    CIssueFileNodePtr issueFile = GetIssueFileNode(*m_pRepos, file, false, false);
    CIssueFileNodePtr taskFile = GetIssueFileNode(*m_pRepos, file, true, false);
    ASSERT_TRUE(issueFile.IsOk() && taskFile.IsOk());
    EXPECT_EQ(issueFile->GetType(), NODE_ISSUE_FILE);
    EXPECT_NE(issueFile.GetNode(), taskFile.GetNode());
    EXPECT_TRUE(taskFile->IsTaskFile());
    file.Name = L"b.txt";
    EXPECT_EQ(GetIssueFileNode(*m_pRepos, file, false, true).GetNode(), issueFile.GetNode());
    EXPECT_EQ(issueFile->GetFile().Name, VCM::CString(L"b.txt"));
    EXPECT_TRUE(issueFile->IsReadOnly());
    // This node shares the ID 9 but is kept apart, so the newer record of the issue's file must
    // leave its name alone.
    EXPECT_EQ(taskFile->GetFile().Name, VCM::CString(L"a.txt"));

    VRO::TUserIssue row;
    row.IssueID = 12;
    row.IssueRef = L"DEF-12";
    CMyIssueNodePtr entry = GetMyIssueNode(*m_pRepos, row);
    ASSERT_TRUE(entry.IsOk());
    EXPECT_EQ(entry->GetType(), NODE_MY_ISSUE);
    // Only the reference changes; the entry is found again by its issue ID, 12.
    row.IssueRef = L"DEF-12'";
    EXPECT_EQ(GetMyIssueNode(*m_pRepos, row).GetNode(), entry.GetNode());
    EXPECT_EQ(entry->GetIssue().IssueRef, VCM::CString(L"DEF-12'"));

    // A registry of its own is needed, because SetUp has already put the family's rows into the
    // shared one and they could not be told apart there.
    CServices alone;
    InstallMyIssuesWindows(alone);
    std::vector<unsigned int> rows;
    for (const TNodeRow& known : alone.Get<CReposNodeMakers>().m_oNodes.Rows())
        rows.push_back(known.type);
    for (TNodeType kind : {NODE_ISSUE_VIEW, NODE_ISSUE_VIEW_FOLDER, NODE_ISSUE_FIND_RESULT,
                           NODE_ISSUE_FILE, NODE_MY_ISSUE, NODE_ISSUES})
        EXPECT_NE(std::find(rows.begin(), rows.end(), static_cast<unsigned int>(kind)), rows.end())
            << kind;
}

} // namespace IssueViewsTests
} // namespace TARNIX::TEST
