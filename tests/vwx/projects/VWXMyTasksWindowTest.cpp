// The My Tasks page in a real window over a repository of the stateful test server, its
// entries stand-ins of the task, group task, pending-merge and feature rows that record what
// the page asks of them: the sections they land in, every link form (the entry's commands,
// Close, options, the words new_task and find_task, foreign and web links), which node
// changes rebuild the page, and the page with every section and empty on screen.

#include "peer/PeerServer.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROStreamData.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXMyTasksHTMLWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

std::string WindowText(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::vector<std::string>* g_pCalls = nullptr; // what the entries and the node were asked

// Does nothing while g_pCalls is null, as it is once TearDown has begun, so calls made while the
// window is destroyed go nowhere.
void Record(const std::string& call)
{
    if (g_pCalls)
        g_pCalls->push_back(call);
}

// A row of the My Work list: its columns and what it records of the page's commands.
class CEntry : public CMyTaskSortInterfaceNode
{
public:
    CEntry(TNodeType type, const wchar_t* name, unsigned int priority)
        : CMyTaskSortInterfaceNode(type, nullptr, IMAGE_NONE, IMAGE_NONE, name, 0), m_strName(name),
          m_nPriority(priority)
    {
    }
    unsigned int GetStreamID() override { return 5; }
    unsigned int GetPriority() override { return m_nPriority; }
    // Kept apart from the node ID, so a page that mixed up the two would write links the test does
    // not find.
    unsigned int GetStreamDataID() override { return 100 + GetID(); }
    VCM::CString GetListColTxt(int col) override
    {
        switch (col)
        {
        case 0:
            return VCM::CString(wxString::Format(L"T%u", GetID()));
        case 1:
            return m_strName;
        case 3:
            return VCM::CString(wxString::Format(L"%u", m_nPriority));
        case 4:
            return L"my-ws";
        case 5:
            return L"Main/Version 1";
        default:
            return VCM::CString();
        }
    }
    // Activation is logged with the word start and commands with their number, so a test can tell
    // a Start link from a command on the same row.
    bool OnListActivateItem(CPerspectivePtr) override
    {
        Record("start " + WindowText(m_strName));
        return true;
    }
    bool OnListCmd(unsigned int id, CPerspectivePtr) override
    {
        Record(std::to_string(id) + " " + WindowText(m_strName));
        return true;
    }

private:
    VCM::CString m_strName;
    unsigned int m_nPriority;
};

// A row with a task record behind it. The workspace in the record decides the section: in the
// first test workspace 7 lands under InProgress and workspace 0 under Assigned.
class CTaskEntry : public CEntry, public ITaskRecordNode
{
public:
    CTaskEntry(const wchar_t* name, unsigned int priority, unsigned int taskID,
               unsigned int workspace)
        : CEntry(NODE_MY_TASK, name, priority)
    {
        m_tTask.ID = taskID;
        m_tTask.WorkspaceID = workspace;
        m_tTask.Name = name;
    }
    const VDB::TTaskRecord& GetTask() override { return m_tTask; }

private:
    VDB::TTaskRecord m_tTask;
};

// Both kinds of merge row share one node type and one priority; the conflict flag decides between
// the PendingMerge and ConflictMerge sections.
class CMergeEntry : public CEntry, public IPendingMergeItem
{
public:
    CMergeEntry(const wchar_t* name, bool conflict)
        : CEntry(NODE_MY_TASK_PENDING_MERGE, name, 1), m_bConflict(conflict)
    {
    }
    bool IsConflict() override { return m_bConflict; }
    VCM::CString GetMergeCount() override { return m_bConflict ? L"1" : L"3"; }

private:
    bool m_bConflict;
};

// Unlike the other rows this one is a project item and not a CEntry, so its ID, path and record
// are answered through IProjectItem. Of the types the first test uses, 2 is listed and 4 is not.
class CFeatureEntry : public CNode, public IProjectItem
{
public:
    CFeatureEntry(const wchar_t* name, unsigned int itemID, VDB::TStreamType type)
        : CNode(NODE_STREAM_TYPE, nullptr, IMAGE_NONE, IMAGE_NONE, name, 0)
    {
        m_tItem.ID = itemID;
        m_tItem.Name = name;
        m_tItem.Type = type;
        m_tItem.Priority = 2;
    }
    const VRO::TStreamData& GetStreamData() override { return m_tItem; }
    CReposNodeFactory* GetItemReposFactory() override { return nullptr; }
    VCM::CString GetIDRef() override { return L"F1"; }
    VCM::CString GetPath() override { return L"Main"; }
    VCM::CString GetListColTxt(int col) override
    {
        return col == 1 ? m_tItem.Name : col == 0 ? GetIDRef() : VCM::CString();
    }
    bool OnListCmd(unsigned int id, CPerspectivePtr) override
    {
        Record(std::to_string(id) + " " + WindowText(m_tItem.Name));
        return true;
    }

private:
    VRO::TStreamData m_tItem;
};

// The My Work node over the entries the test gives it.
class CWorkNode : public CMyTasksNode
{
public:
    explicit CWorkNode(CReposNodeFactory* factory) : CMyTasksNode(factory, NODE_MY_WORK) {}
    // Borrowed pointers: the fixture owns the entries and must clear them after this node is gone.
    std::vector<CNode*> m_aEntries;
    // Replaces the listing with the given entries in their order, so the rows come from the test
    // and not from the server.
    void DoRefresh(VCM::CArray<CNodePtr>& children) override
    {
        for (CNode* entry : m_aEntries)
            children.Add(CNodePtr(entry));
    }
    int GetListColCount() const override { return 6; }
    // Every command is logged, but only the options command is reported as handled, so the
    // new_task and find_task links are tried with a node that returns false.
    bool OnTreeCmd(unsigned int id, CPerspectivePtr) override
    {
        Record("node " + std::to_string(id));
        return id == CMyTasksHTMLWindow::CMD_OPTIONS;
    }
};

class MyTasksWindowTest : public CGuiTest
{
protected:
    // The server has to run before the registration is made, because its port goes into it, and
    // the node has to exist before the page that is given its pointer. A failed ASSERT here skips
    // the test body but not TearDown.
    void SetUp() override
    {
        CGuiTest::SetUp();
        g_pCalls = &m_aCalls;
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddRepos("Main");
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        ASSERT_TRUE(entry.Add());
        m_pRepos = ConnectFirstRepos(entry);
        ASSERT_NE(m_pRepos, nullptr);
        m_pNode = std::make_unique<CWorkNode>(m_pRepos);
        m_pFrame->SetSize(900, 700);
        m_pFrame->Show();
        m_pPage = new CMyTasksHTMLWindow(m_pFrame, CPerspectivePtr(), m_pNode.get());
        m_pPage->SetSize(m_pFrame->GetClientSize());
        Pump();
    }
    // Undoes SetUp from the outside in: first the page, which was given the node, then the node,
    // which points at the entries, then the entries. m_pPage is null when SetUp stopped early. The
    // registrations are deleted until none is found, so the next test starts without them.
    void TearDown() override
    {
        g_pCalls = nullptr;
        if (m_pPage)
            m_pPage->Destroy();
        Pump();
        m_pNode.reset();
        m_aEntries.clear();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    // Makes an entry, keeps it in the fixture and hangs it on the node. The returned pointer stays
    // valid until TearDown, since a growing vector moves the unique_ptrs and not the entries. The
    // entry shows after the next Build, not before.
    template <class T, class... Args>
    T* Add(Args&&... args)
    {
        m_aEntries.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        T* entry = static_cast<T*>(m_aEntries.back().get());
        m_pNode->m_aEntries.push_back(entry);
        return entry;
    }
    // The node must list its children first, because Populate composes the page from them.
    std::string Build()
    {
        m_pNode->Refresh(0, true, false);
        m_pPage->Populate();
        return WindowText(m_pPage->GetComposedText());
    }
    // Calls the link handler directly, so links that the page does not write can be tried as well.
    void Click(const std::string& link)
    {
        m_pPage->OnLinkClicked(wxHtmlLinkInfo(wxString::FromUTF8(link.c_str())));
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    CReposNodeFactory* m_pRepos = nullptr;
    std::vector<std::unique_ptr<CNode>> m_aEntries; // outlive the node
    std::unique_ptr<CWorkNode> m_pNode;
    CMyTasksHTMLWindow* m_pPage = nullptr;
    std::vector<std::string> m_aCalls;
};

TEST_F(MyTasksWindowTest, EntriesLandInTheirSectionsAndEveryLinkFormActsOnItsOwnRowOnly)
{
    EXPECT_NE(Build().find("Nothing to work on"), std::string::npos);
    Screenshot(m_pFrame, "mytasks-page-empty");

    CTaskEntry* working = Add<CTaskEntry>(L"Tune the cache", 2, 41, 7);
    // Its name looks like a link of the InProgress section, for the escaping checks below.
    CTaskEntry* assigned = Add<CTaskEntry>(L"<a href=\"InProgress#Complete:42\">x</a>", 1, 42, 0);
    CEntry* group = Add<CEntry>(NODE_MY_GROUP_TASK, L"Review the docs", 3);
    CMergeEntry* pending = Add<CMergeEntry>(L"Merge the fixes", false);
    CMergeEntry* conflict = Add<CMergeEntry>(L"Merge the port", true);
    CFeatureEntry* feature = Add<CFeatureEntry>(L"Search", 900, VDB::TStreamType(2));
    Add<CFeatureEntry>(L"A release", 901, VDB::TStreamType(4));
    const std::string page = Build();
    const auto has = [&](const std::string& part) { return page.find(part) != std::string::npos; };
    EXPECT_TRUE(has("WORKING TASKS")) << page;
    // Links carry the node's own ID, not the ID of the task record: for this row GetID and not 41.
    EXPECT_TRUE(has("InProgress#Start:" + std::to_string(working->GetID())));
    EXPECT_TRUE(has("Assigned#Start:" + std::to_string(assigned->GetID())));
    EXPECT_TRUE(has("Group#Start:" + std::to_string(group->GetID())));
    EXPECT_TRUE(has("PendingMerge#IntegratePreview:" + std::to_string(pending->GetID())));
    EXPECT_TRUE(has("ConflictMerge#Resolve:" + std::to_string(conflict->GetID())));
    EXPECT_TRUE(has("CompletedFeatures#Complete:" + std::to_string(feature->GetID())));
    EXPECT_FALSE(has("A release"));
    EXPECT_FALSE(has("Nothing to work on"));
    // The hostile name is text: the only Complete link of the working section is its own.
    EXPECT_FALSE(has("href=\"InProgress#Complete:42\"")) << page;
    EXPECT_TRUE(has("&lt;a href=&quot;InProgress#Complete:42&quot;&gt;x&lt;/a&gt;"));
    Pump(5);
    Screenshot(m_pFrame, "mytasks-page-every-section");

    // Web links go to this hook instead of a browser.
    std::vector<std::string> browsed;
    VWX::Services().Get<VWX::CMyTasksHTMLWindowHooks>().m_fBrowser = [&](const wxString& url)
    { browsed.push_back(WindowText(url)); };
    const std::string w = std::to_string(working->GetID());
    const std::string a = std::to_string(assigned->GetID());
    // Entries and node write to one log, so an empty list means that no row and no node was
    // reached, not even a wrong one. Section and ID have to match together: the working task's ID
    // under Group does nothing. An unknown ID, one with a letter in it, a missing one, an unknown
    // verb and an unknown section do nothing either.
    const struct
    {
        std::string link;
        std::vector<std::string> calls;
    } links[] = {
        {"Assigned#Start:" + a, {"start <a href=\"InProgress#Complete:42\">x</a>"}},
        {"InProgress#Properties:" + w, {"20164 Tune the cache"}},
        {"InProgress#Complete:" + w, {"20348 Tune the cache"}},
        // A task entry is not found under another kind's section.
        {"Group#Start:" + w, {}},
        {"Assigned#Start:99999", {}},
        {"Assigned#Start:4x", {}},
        {"Assigned#Start:", {}},
        {"Assigned#Bogus:" + a, {}},
        {"Nowhere#Start:" + a, {}},
        {"ConflictMerge#Resolve:" + std::to_string(conflict->GetID()), {"20177 Merge the port"}},
        {"PendingMerge#SelectWorkspace:" + std::to_string(pending->GetID()),
         {"20123 Merge the fixes"}},
        {"CompletedFeatures#IntegratePreview:" + std::to_string(feature->GetID()),
         {"20363 Search"}},
        {"options", {"node 20331"}},
        {"new_task", {"node 20340"}},
        {"find_task", {"node 20303"}},
        {"file:///etc/passwd", {}},
        {"javascript:alert(1)", {}},
        {"https://example.com/help", {}},
    };
    for (const auto& link : links)
    {
        m_aCalls.clear();
        Click(link.link);
        EXPECT_EQ(m_aCalls, link.calls) << link.link;
    }
    // Collected over the whole loop, so this also shows that the file and javascript links did not
    // get to the browser.
    EXPECT_EQ(browsed, std::vector<std::string>{"https://example.com/help"});

    // Close hides the section with its row count; the next build leaves it out.
    Click("InProgress#Close");
    Click("Group#Close");
    const VRO::COptionsConfig options;
    int32_t count = 0;
    EXPECT_FALSE(options.GetMyTasksWorkingTasks(count, false));
    EXPECT_EQ(count, 5);
    EXPECT_FALSE(options.GetMyTasksGroupTasks(count, false));
    EXPECT_TRUE(options.GetMyTasksAssignedTasks(count, false));
    const std::string closed = Build();
    EXPECT_EQ(closed.find("WORKING TASKS"), std::string::npos);
    EXPECT_EQ(closed.find("GROUP TASKS"), std::string::npos);
    EXPECT_NE(closed.find("ASSIGNED TASKS"), std::string::npos);
}

TEST_F(MyTasksWindowTest, OnlyChangesOfTheListOrOfAListedItemRebuildThePage)
{
    Add<CTaskEntry>(L"Tune the cache", 2, 41, 7);
    Add<CFeatureEntry>(L"Search", 900, VDB::TStreamType(2));
    Build();
    // These five nodes are not in the page's list themselves. The nodes listed and ofTask match it
    // by record ID: 900 is the listed feature and 41 the listed task, while 77 is neither.
    CTaskEntry task(L"Other", 1, 41, 0);
    CFeatureEntry listed(L"Search", 900, VDB::TStreamType(2));
    CFeatureEntry ofTask(L"The task", 41, VDB::TStreamType(3));
    CFeatureEntry unlisted(L"Elsewhere", 77, VDB::TStreamType(2));
    CNode other(NODE_MY_ISSUES, nullptr, IMAGE_NONE, IMAGE_NONE, L"x", 0);
    const struct
    {
        CNode* node;
        bool rebuilds;
    } cases[] = {
        {m_pNode.get(), true}, {&task, true},      {&listed, true},
        {&ofTask, true},       {&unlisted, false}, {&other, false},
    };
    for (const auto& c : cases)
    {
        // Read anew for each node and compared exactly, so a node that rebuilds the page twice
        // fails as well.
        const int before = m_pPage->GetBuildCount();
        m_pPage->Refresh(CNodePtr(c.node), false);
        EXPECT_EQ(m_pPage->GetBuildCount(), before + (c.rebuilds ? 1 : 0))
            << WindowText(c.node->GetTitle());
    }
    // Hidden, the page rebuilds on nothing.
    m_pPage->Hide();
    // The same node rebuilt the page in the table above; with the page hidden the call must leave
    // the count alone.
    const int before = m_pPage->GetBuildCount();
    m_pPage->Refresh(CNodePtr(m_pNode.get()), false);
    EXPECT_EQ(m_pPage->GetBuildCount(), before);
}

} // namespace
} // namespace TARNIX::TEST
