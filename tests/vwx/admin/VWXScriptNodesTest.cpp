// The server's script nodes against the stateful test server: names by number, identity across
// refreshes, one editor per server script, and the text read and stored through the node
// (the model the oracle), a refusal carrying the server's text.

#include "VWXAdminFixture.h"

#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxadmin/VWXAdminNodeRows.h"
#include "vwxadmin/VWXScriptNodes.h"

#include <wx/panel.h>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Stands for the script editor: counts how often it was made and filled.
class CFakeScriptEditor : public wxPanel, public IWndDetail
{
public:
    // The source is kept as a bare pointer and not owned, so it must outlive any later Populate
    // call. The wxPanel base hands the window to its parent, which destroys it.
    CFakeScriptEditor(wxWindow* parent, IScriptSource* source) : wxPanel(parent), m_pSource(source)
    {
        ++s_nMade;
    }
    using IWndDetail::Refresh;
    using wxPanel::Refresh;
    wxWindow* GetWxWnd() override { return this; }
    // Keeps both the text and the load result. Since m_eLoad starts as LOAD_FAILED, a test that
    // finds LOAD_DONE knows that Populate ran and that the source delivered.
    void Populate() override { m_eLoad = m_pSource->LoadScriptText(m_strText); }
    IScriptSource* m_pSource;
    VCM::CString m_strText;
    IScriptSource::TLoad m_eLoad = IScriptSource::LOAD_FAILED;
    // Static because the nodes make the editors through the view maker, out of the test's reach.
    // SetUp sets it back to zero so that counts don't carry over between tests.
    static int s_nMade;
};
int CFakeScriptEditor::s_nMade = 0;

class ScriptNodesTest : public CAdminTest
{
protected:
    void SetUp() override
    {
        CAdminTest::SetUp();
        CFakeScriptEditor::s_nMade = 0;
        // The parent passed in is ignored in favour of the fixture's frame, which lets the tests
        // call GetDisplayWnd with a null parent.
        VWX::Services().Get<CViewMakers>().m_fScriptEditor =
            [this](wxWindow*, CPerspectivePtr, IScriptSource* source) -> IWndDetail*
        { return new CFakeScriptEditor(m_pFrame, source); };
    }
    void TearDown() override { CAdminTest::TearDown(); }
    // Refreshes the scripts node, then walks its children with pos as the cursor. The returned
    // pointers hold no reference, and a child of another type would appear as null.
    std::vector<CScriptNode*> Rows()
    {
        CScriptsNodePtr node = GetScriptsNode(*m_pFactory);
        EXPECT_TRUE(node.IsOk());
        node->Refresh(0, true, false);
        std::vector<CScriptNode*> rows;
        CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node->GetFirstListChildItem(child, pos); more;
             more = node->GetNextListChildItem(child, pos))
            rows.push_back(dynamic_cast<CScriptNode*>(child.GetNode()));
        return rows;
    }
};

TEST_F(ScriptNodesTest, ScriptsAreNamedByNumberAndKeptAcrossRefreshes)
{
    ASSERT_NE(Connect(), nullptr);
    EXPECT_TRUE(Rows().empty());
    m_oModel.SetScript(0, "print('t')");
    m_oModel.SetScript(1, "print('s')");
    // A script with empty text still counts as a script and must get its row.
    m_oModel.SetScript(7, "");
    // The scripts were set after the first connection, so the nodes are dropped and a new
    // connection made before listing again.
    VWX::EmptyServerNodeFactory();
    ASSERT_NE(Connect(), nullptr);
    const std::vector<CScriptNode*> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> names;
    for (CScriptNode* row : rows)
        names.push_back(std::string(row->GetTitle().utf8_str()));
    // Titles come from the numbers: 0 gives Triggers, 1 gives Server, and 7, which has no name,
    // gives Unknown while keeping its ID.
    EXPECT_EQ(names, (std::vector<std::string>{"Triggers", "Server", "Unknown"}));
    EXPECT_EQ(rows[2]->GetScriptID(), 7);
    // Compares pointers, not contents: the second refresh must hand back the same node objects.
    EXPECT_EQ(Rows(), rows);
}

TEST_F(ScriptNodesTest, TheEditorReadsAndStoresTheTextAndARefusalCarriesTheServersText)
{
    m_oModel.SetScript(1, "line one\nline two\n");
    ASSERT_NE(Connect(), nullptr);
    const std::vector<CScriptNode*> rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    CScriptNode* script = rows[0];
    IWndDetail* first = script->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    IWndDetail* second = script->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CFakeScriptEditor::s_nMade, 1);
    auto* editor = static_cast<CFakeScriptEditor*>(first);
    // The test never calls Populate here, so LOAD_DONE shows that GetDisplayWnd led to the editor
    // being filled.
    EXPECT_EQ(editor->m_eLoad, IScriptSource::LOAD_DONE);
    EXPECT_EQ(editor->m_strText, L"line one\nline two\n");

    VCM::CString error;
    EXPECT_TRUE(script->SetScriptText(L"new\ntext\n", error));
    EXPECT_EQ(m_oModel.GetScripts().at(1), "new\ntext\n");
    m_oModel.SetScriptRefusal("syntax error on line 2");
    EXPECT_FALSE(script->SetScriptText(L"bad", error));
    EXPECT_EQ(error, L"syntax error on line 2");
    // The refused text "bad" must leave the previously stored text in place.
    EXPECT_EQ(m_oModel.GetScripts().at(1), "new\ntext\n");

    // Offline the text is not read (the editor then refuses to save over it).
    m_pFactory->GetConnection()->DoClosedown();
    // The offline checks below only mean something once the connection reports itself closed.
    ASSERT_TRUE(WaitUntil([&] { return !m_pFactory->GetConnection()->IsConnected(); }));
    VCM::CString text;
    EXPECT_EQ(script->LoadScriptText(text), IScriptSource::LOAD_OFFLINE);
    EXPECT_FALSE(script->SetScriptText(L"offline", error));
}

TEST_F(ScriptNodesTest, RepositoryScriptsAreTheRepositorysOwnWithAnEditorEachTime)
{
    const uint32_t repos = m_oModel.AddRepos("Main");
    // Server and repository get different numbers and texts, so a mix-up would show in the title,
    // the text read or the text stored.
    m_oModel.SetScript(1, "server\n");
    m_oModel.SetReposScript(repos, 0, "triggers\n");
    ASSERT_NE(Connect(), nullptr);
    CReposNodeFactory* factory = ConnectFirstRepos(m_oEntry);
    ASSERT_NE(factory, nullptr);
    CReposScriptsNodePtr scripts = factory->GetReposScriptsNode();
    ASSERT_TRUE(scripts.IsOk());
    scripts->Refresh(0, true, false);
    std::vector<CReposScriptNode*> rows;
    CNodePtr child;
    unsigned int pos = 0;
    for (bool more = scripts->GetFirstListChildItem(child, pos); more;
         more = scripts->GetNextListChildItem(child, pos))
        rows.push_back(dynamic_cast<CReposScriptNode*>(child.GetNode()));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_NE(rows[0], nullptr);
    EXPECT_EQ(rows[0]->GetTitle(), L"Triggers");
    IWndDetail* first = rows[0]->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    IWndDetail* second = rows[0]->GetDisplayWnd(CPerspectivePtr(), nullptr, 0);
    // Unlike the server script above, a second call makes a second editor.
    EXPECT_NE(first, second);
    EXPECT_EQ(CFakeScriptEditor::s_nMade, 2);
    auto* editor = static_cast<CFakeScriptEditor*>(second);
    // Here the test fills the editor itself before looking at the text.
    editor->Populate();
    EXPECT_EQ(editor->m_eLoad, IScriptSource::LOAD_DONE);
    EXPECT_EQ(editor->m_strText, L"triggers\n");
    VCM::CString error;
    EXPECT_TRUE(rows[0]->SetScriptText(L"changed\n", error));
    EXPECT_EQ(m_oModel.GetReposScripts(repos).at(0), "changed\n");
    // Comparing the whole map catches both a changed server script 1 and a stray script 0 written
    // to the server.
    EXPECT_EQ(m_oModel.GetScripts(), (std::map<uint16_t, std::string>{{1, "server\n"}}));
}

} // namespace
} // namespace TARNIX::TEST
