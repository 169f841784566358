// The record nodes the connection and repository factories keep by kind: one node per key,
// updated only where the kind says; removal per kind (kept, listed, deleted); destruction of
// every node once, in the kinds' order; the stream node factories of a repository; the lookups
// by ID and the "My Issues" filter, which never connect and never wait on the server; the
// repository node's commands that open other parts' windows, and Update All in turn.

#include "peer/PeerFrames.h"
#include "peer/PeerItemHistory.h"
#include "peer/PeerScript.h"
#include "vce/VCEMyIssuesFilter.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROIssueFileEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"
#include "vro/VROUserIssue.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/views/VWXCommonMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using VWX::CNode;
using VWX::CNodePtr;
using VWX::TNodeType;

std::string Utf8(const VCM::CString& text)
{
    return text.utf8_string();
}

// A record node of a test kind: its title from the request, the updates it was given, and its
// destruction noted.
class CTableTestNode : public CNode
{
public:
    CTableTestNode(TNodeType type, VWX::CNodeFactory* factory, const std::string& title,
                   std::vector<std::string>* gone)
        : CNode(type, factory, VWX::IMAGE_NONE, VWX::IMAGE_NONE, VCM::CString::FromUTF8(title), 0),
          m_pGone(gone)
    {
    }
    ~CTableTestNode() override { m_pGone->push_back(Utf8(GetTreeTxt())); }
    std::vector<std::string> m_aUpdates;
    std::vector<std::string>* m_pGone;
};

CTableTestNode* AsTest(void* object)
{
    return static_cast<CTableTestNode*>(object);
}

template <class THandle>
CTableTestNode* AsTest(const THandle& handle)
{
    return reinterpret_cast<CTableTestNode*>(handle.GetNode());
}

// A stream factory of the test: its one stream node, and the records it was given.
class CTestStreamFactory : public VWX::CStreamNodeFactory
{
public:
    CTestStreamFactory(VWX::CReposNodeFactory* owner, const VRO::TStream& stream,
                       std::vector<std::string>* gone)
        : CStreamNodeFactory(owner, stream), m_pGone(gone)
    {
    }
    ~CTestStreamFactory() override
    {
        delete m_pNode;
        m_pGone->push_back("stream factory " + Utf8(GetStream().m_strName));
    }
    VWX::CStreamNodePtr GetStreamNode() override
    {
        if (!m_pNode)
            m_pNode =
                new CTableTestNode(VWX::NODE_STREAM, this, Utf8(GetStream().m_strName), m_pGone);
        return VWX::CStreamNodePtr(reinterpret_cast<VWX::CStreamNode*>(m_pNode));
    }
    void UpdateStream(const VRO::TStream& stream) override
    {
        CStreamNodeFactory::UpdateStream(stream);
        ++m_nUpdates;
    }
    VWX::CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override { return {}; }
    VWX::CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int&, const VCM::CArray<VCM::CString>&) override
    {
        return {};
    }
    void ResetCustomActions() override { ++m_nResets; }

    CTableTestNode* m_pNode = nullptr;
    std::vector<std::string>* m_pGone;
    int m_nUpdates = 0;
    int m_nResets = 0;
};

// The group of the program's services that holds a factory's makers.
template <class TFactory>
struct TMakersOf;
template <>
struct TMakersOf<VWX::CConnectionNodeFactory>
{
    using type = VWX::CConnectionNodeMakers;
};
template <>
struct TMakersOf<VWX::CReposNodeFactory>
{
    using type = VWX::CReposNodeMakers;
};

class ServerTreeTablesTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_pMain = StartRealFrame();
        m_pMain->Show();
        Pump();
    }
    void TearDown() override
    {
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        CGuiTest::TearDown();
    }
    VRM::CServerInfo& Register(VRM::CServerInfo entry)
    {
        EXPECT_TRUE(entry.Add());
        m_aRegistered.push_back(entry);
        return m_aRegistered.back();
    }

    // A test maker and update for a kind of the factory, titled by the request's arguments.
    template <class TFactory, class... TArgs, class TTitle>
    void Install(TNodeType type, TTitle title)
    {
        VWX::Services().Get<typename TMakersOf<TFactory>::type>().template SetNodeMaker<TArgs...>(
            type,
            [this, type, title](TFactory& factory, const TArgs&... args)
            {
                ++m_nMade;
                return VWX::MadeNode(new CTableTestNode(type, &factory, title(args...), &m_aGone));
            },
            [title](void* object, const TArgs&... args)
            { AsTest(object)->m_aUpdates.push_back(title(args...)); });
    }

    VWX::CConnectionNodeFactory* Connection(unsigned short port)
    {
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(port, false)));
        return node.IsOk() ? node->GetFactory() : nullptr;
    }
    // The repository factory of a repository of the connection.
    VWX::CReposNodeFactory* Repos(VWX::CConnectionNodeFactory* connection, unsigned int id)
    {
        VDB::TUserReposRecord row;
        row.ReposID = id;
        row.Name = L"Main";
        m_aViews.emplace_back(new VRO::CReposViewProxy(connection->GetConnection(), row));
        VWX::CReposNodePtr node = connection->GetReposNode(m_aViews.back().GetObject());
        return node.IsOk() ? node->GetFactory() : nullptr;
    }

    VWX::CFrame* m_pMain = nullptr;
    std::vector<std::string> m_aGone; // titles of the test nodes deleted, in order
    int m_nMade = 0;
    VWX::CServerNodeFactory m_oServers;
    std::deque<VRM::CServerInfo> m_aRegistered;
    std::vector<VCM::TObjectInvokeRef<VRO::CReposViewProxy>> m_aViews;
};

std::string Id(const char* what, unsigned int id)
{
    return std::string(what) + " " + std::to_string(id);
}

// Record kinds of the window families, with their rows in the connection factory's table as
// the users, administration and issue administration windows register theirs (the states and
// actions of an issue type, whose numbers the program's list holds, included): destroyed kind
// by kind, the file types after the issue administration's kinds.
constexpr TNodeType kFamilyUser = static_cast<TNodeType>(6);
constexpr TNodeType kFamilyGroup = static_cast<TNodeType>(4);
constexpr TNodeType kFamilyEvent = static_cast<TNodeType>(73);
constexpr TNodeType kFamilyPolicySet = static_cast<TNodeType>(75);
constexpr TNodeType kFamilyScript = static_cast<TNodeType>(81);
constexpr TNodeType kFamilyType = static_cast<TNodeType>(77);
constexpr TNodeType kFamilyFields = static_cast<TNodeType>(50);
constexpr VWX::TNodeRow s_aFamilyRows[] = {
    {kFamilyUser, VWX::TNodePattern::KEYED, true, 1},
    {kFamilyGroup, VWX::TNodePattern::KEYED, true, 2},
    {kFamilyEvent, VWX::TNodePattern::KEYED, true, 3},
    {kFamilyPolicySet, VWX::TNodePattern::KEYED, true, 4},
    {kFamilyScript, VWX::TNodePattern::KEYED, false, 5},
    {kFamilyFields, VWX::TNodePattern::KEYED, false, 7},
    {VWX::NODE_ISSUE_ADMIN_STATES, VWX::TNodePattern::KEYED, false, 8},
    {VWX::NODE_ISSUE_ADMIN_ACTION, VWX::TNodePattern::KEYED, true, 14},
    {kFamilyType, VWX::TNodePattern::KEYED, true, 15},
};

// A family's getter of a record kind over the factory's table, by key.
template <class... TArgs>
CTableTestNode* FamilyNodeByKey(VWX::CConnectionNodeFactory& factory, TNodeType kind,
                                const VWX::TNodeKey& key, const TArgs&... args)
{
    return AsTest(factory.Nodes().Get<VWX::CConnectionNodeFactory>(kind, key, args...).object);
}

// The same, keyed by the record's identifier.
template <class TRecord>
CTableTestNode* FamilyNode(VWX::CConnectionNodeFactory& factory, TNodeType kind,
                           const TRecord& record)
{
    VWX::TNodeKey key;
    key.id = record.m_nID;
    return FamilyNodeByKey(factory, kind, key, record);
}

// A file type's node, keyed by its name.
CTableTestNode* TypeNode(VWX::CConnectionNodeFactory& factory, const VDB::TMIMERecord& type)
{
    VWX::TNodeKey key;
    key.text = type.Type;
    return FamilyNodeByKey(factory, kFamilyType, key, type);
}

// A node of an issue type's or of an issue action, keyed by the record's ID.
template <class TRecord, class... TMore>
CTableTestNode* IssueAdminNode(VWX::CConnectionNodeFactory& factory, TNodeType kind,
                               const TRecord& record, const TMore&... more)
{
    VWX::TNodeKey key;
    key.id = record.ID;
    return FamilyNodeByKey(factory, kind, key, record, more...);
}

// A script's node, keyed by its identifier.
CTableTestNode* ScriptNode(VWX::CConnectionNodeFactory& factory, unsigned short id,
                           const wchar_t* name)
{
    VWX::TNodeKey key;
    key.id = id;
    return FamilyNodeByKey(factory, kFamilyScript, key, id, name);
}

TEST_F(ServerTreeTablesTest, ConnectionRecordNodesAreOnePerKeyAndUpdatedAsTheirKindSays)
{
    using VWX::CConnectionNodeFactory;
    for (const VWX::TNodeRow& row : s_aFamilyRows)
        VWX::Services().Get<VWX::CConnectionNodeMakers>().SetNodeRow(row);
    Install<CConnectionNodeFactory, VRO::TUser>(kFamilyUser, [](const VRO::TUser& u)
                                                { return "user " + Utf8(u.m_strName); });
    Install<CConnectionNodeFactory, VRO::TEvent>(kFamilyEvent, [](const VRO::TEvent& e)
                                                 { return Id("event", e.m_nID); });
    Install<CConnectionNodeFactory, VRO::TPolicySet>(kFamilyPolicySet, [](const VRO::TPolicySet& p)
                                                     { return Id("policy", p.m_nID); });
    Install<CConnectionNodeFactory, VRO::TIssueType>(kFamilyFields, [](const VRO::TIssueType& t)
                                                     { return "fields " + Utf8(t.Name); });
    Install<CConnectionNodeFactory, VRO::TIssueType>(VWX::NODE_ISSUE_ADMIN_STATES,
                                                     [](const VRO::TIssueType& t)
                                                     { return "states " + Utf8(t.Name); });
    Install<CConnectionNodeFactory, VRO::TIssueAction, bool>(
        VWX::NODE_ISSUE_ADMIN_ACTION, [](const VRO::TIssueAction& a, const bool& creation)
        { return Id("action", a.ID) + (creation ? " creates" : ""); });
    Install<CConnectionNodeFactory, unsigned short, const wchar_t*>(
        kFamilyScript, [](const unsigned short& id, const wchar_t* const& name)
        { return Id("script", id) + " " + Utf8(name); });
    Install<CConnectionNodeFactory, VDB::TMIMERecord>(kFamilyType, [](const VDB::TMIMERecord& m)
                                                      { return "type " + Utf8(m.Type); });
    // A maker of other arguments than the getter's is not the getter's.
    Install<CConnectionNodeFactory, unsigned int>(kFamilyGroup, [](const unsigned int& id)
                                                  { return Id("g", id); });

    // No kind of the table needs the connection node (a family's getter may ask for it).
    VRO::TUser ann;
    ann.m_nID = 1;
    ann.m_strName = L"ann";
    VRO::TEvent event;
    event.m_nID = 3;
    VRO::TPolicySet policy;
    policy.m_nID = 4;
    {
        CConnectionNodeFactory bare;
        EXPECT_EQ(m_nMade, 0);
        EXPECT_NE(FamilyNode(bare, kFamilyPolicySet, policy), nullptr);
    }
    EXPECT_EQ(m_aGone, std::vector<std::string>{"policy 4"});
    m_aGone.clear();

    CConnectionNodeFactory* factory = Connection(2201);
    ASSERT_NE(factory, nullptr);
    CTableTestNode* user = FamilyNode(*factory, kFamilyUser, ann);
    ASSERT_NE(user, nullptr);
    VRO::TUser renamed = ann;
    renamed.m_strName = L"bob";
    EXPECT_EQ(FamilyNode(*factory, kFamilyUser, renamed), user);
    EXPECT_EQ(user->m_aUpdates, std::vector<std::string>{"user bob"});

    // The fields list of a type is not given the newer record.
    VRO::TIssueType bug;
    bug.ID = 2;
    bug.Name = L"Bug";
    CTableTestNode* fields = IssueAdminNode(*factory, kFamilyFields, bug);
    ASSERT_NE(fields, nullptr);
    bug.Name = L"Defect";
    EXPECT_EQ(IssueAdminNode(*factory, kFamilyFields, bug), fields);
    EXPECT_TRUE(fields->m_aUpdates.empty());
    EXPECT_EQ(Utf8(fields->GetTreeTxt()), "fields Bug");
    // The issue check lists' getter answers a type's states or actions list, the node the
    // family's getter gives, and no other list of the type.
    CNode* states = factory->GetIssueAdminListNode(VWX::NODE_ISSUE_ADMIN_STATES, bug).GetNode();
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(IssueAdminNode(*factory, VWX::NODE_ISSUE_ADMIN_STATES, bug), states);
    EXPECT_EQ(Utf8(states->GetTreeTxt()), "states Defect");
    EXPECT_FALSE(factory->GetIssueAdminListNode(kFamilyFields, bug).IsOk());
    EXPECT_FALSE(factory->GetIssueAdminListNode(VWX::NODE_ISSUE_ADMIN_ACTIONS, bug).IsOk());

    // An action hears whether it creates issues, made and updated.
    VRO::TIssueAction open;
    open.ID = 5;
    CTableTestNode* action = IssueAdminNode(*factory, VWX::NODE_ISSUE_ADMIN_ACTION, open, true);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(Utf8(action->GetTreeTxt()), "action 5 creates");
    EXPECT_EQ(IssueAdminNode(*factory, VWX::NODE_ISSUE_ADMIN_ACTION, open, false), action);
    EXPECT_EQ(action->m_aUpdates, std::vector<std::string>{"action 5"});
    // Scripts are kept by ID and not renamed.
    CTableTestNode* script = ScriptNode(*factory, 9, L"a");
    EXPECT_EQ(ScriptNode(*factory, 9, L"b"), script);
    EXPECT_TRUE(script->m_aUpdates.empty());
    // File type names differing in case are two types.
    VDB::TMIMERecord plain;
    plain.Type = L"text/plain";
    VDB::TMIMERecord upper;
    upper.Type = L"Text/Plain";
    EXPECT_NE(TypeNode(*factory, plain), TypeNode(*factory, upper));
    EXPECT_EQ(TypeNode(*factory, plain), TypeNode(*factory, plain));
    VRO::TGroup group;
    group.m_nID = 6;
    EXPECT_EQ(FamilyNode(*factory, kFamilyGroup, group), nullptr);
    EXPECT_NE(FamilyNode(*factory, kFamilyEvent, event), nullptr);
    EXPECT_NE(FamilyNode(*factory, kFamilyPolicySet, policy), nullptr);

    // A deleted node goes once and leaves its key: the next request makes a new node.
    CNode* userNode = user;
    const unsigned int userID = userNode->GetID();
    userNode->DoDelete();
    EXPECT_EQ(m_aGone, std::vector<std::string>{"user ann"});
    CTableTestNode* again = FamilyNode(*factory, kFamilyUser, renamed);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->GetID(), userID);

    // The factory deletes every node once, kind by kind in its order, each kind in key order.
    m_aGone.clear();
    EXPECT_FALSE(factory->NodesEmpty());
    m_oServers.Empty();
    EXPECT_EQ(m_aGone, (std::vector<std::string>{"user bob", "event 3", "policy 4", "script 9 a",
                                                 "fields Bug", "states Defect", "action 5 creates",
                                                 "type Text/Plain", "type text/plain"}));
}

// Thousands of keys of one kind, of every shape (a number in two spaces, a text, both; texts
// empty, differing in case, non-ASCII), asked for in a random order and asked again, some
// deleted on the way: against an ordered map of the same keys, one node per key, found again
// under its key, listed and deleted in key order.
TEST_F(ServerTreeTablesTest, ManyKeyedNodesAreOnePerKeyAndGoInKeyOrder)
{
    using VWX::CConnectionNodeFactory;
    using VWX::TNodeKey;
    for (const VWX::TNodeRow& row : s_aFamilyRows)
        VWX::Services().Get<VWX::CConnectionNodeMakers>().SetNodeRow(row);
    Install<CConnectionNodeFactory, std::string>(kFamilyEvent,
                                                 [](const std::string& title) { return title; });
    const wchar_t* const texts[] = {L"", L"a", L"A", L"ab", L"\u00e4", L"\u20ac x", L"\U0001F600"};
    std::vector<std::pair<TNodeKey, std::string>> keys;
    for (unsigned int id = 0; id < 400; ++id)
        for (unsigned int space = 0; space < 2; ++space)
            for (const wchar_t* text : texts)
            {
                if ((id + space) % 3 != 0 && *text)
                    continue; // most keys a number alone
                TNodeKey key;
                key.space = space;
                key.id = id;
                key.text = text;
                keys.emplace_back(key, std::to_string(keys.size()));
            }
    std::mt19937 random(129);
    std::shuffle(keys.begin(), keys.end(), random);

    CConnectionNodeFactory* factory = Connection(2203);
    ASSERT_NE(factory, nullptr);
    std::map<TNodeKey, CTableTestNode*> model;
    for (const auto& [key, title] : keys)
    {
        CTableTestNode* node = FamilyNodeByKey(*factory, kFamilyEvent, key, title);
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(model.emplace(key, node).second) << title;
    }
    EXPECT_EQ(m_nMade, static_cast<int>(keys.size()));
    // Asked again, and found, under the same key: the same node, given the newer record.
    for (const auto& [key, title] : keys)
    {
        ASSERT_EQ(FamilyNodeByKey(*factory, kFamilyEvent, key, title + "'"), model[key]);
        ASSERT_EQ(factory->Nodes().Find(kFamilyEvent, key).object, model[key]);
    }
    EXPECT_EQ(m_nMade, static_cast<int>(keys.size()));
    // A tenth deleted: their keys free, the others untouched.
    for (size_t i = 0; i < keys.size(); i += 10)
    {
        CNode* gone = model[keys[i].first];
        gone->DoDelete();
        model.erase(keys[i].first);
        EXPECT_EQ(factory->Nodes().Find(kFamilyEvent, keys[i].first).object, nullptr);
    }
    std::vector<void*> listed;
    for (const VWX::TMadeNode& made : factory->Nodes().NodesOf(kFamilyEvent))
        listed.push_back(made.object);
    std::vector<void*> expected;
    std::vector<std::string> order;
    for (const auto& [key, node] : model)
    {
        expected.push_back(node);
        order.push_back(Utf8(node->GetTreeTxt()));
        VWX::TNodeKey found;
        ASSERT_TRUE(factory->Nodes().KeyOf(kFamilyEvent, node, found));
        EXPECT_FALSE(found < key || key < found);
    }
    EXPECT_EQ(listed, expected);
    m_aGone.clear();
    m_oServers.Empty();
    EXPECT_EQ(m_aGone, order);
}

// A single kind a window family declares itself, with its row in the repository factory's
// table as the projects windows register the releases of a task: destroyed after the kept
// folders.
constexpr TNodeType kFamilyReleases = static_cast<TNodeType>(173);

// Repository kinds the issue windows declare themselves, with their rows as that family
// registers them: the attachments (those of issues and those of tasks apart) and the entries of
// My Issues, destroyed before the issues.
constexpr TNodeType kFamilyIssueFile = static_cast<TNodeType>(63);
constexpr TNodeType kFamilyMyIssue = static_cast<TNodeType>(65);
constexpr VWX::TNodeRow s_aFamilyReposRows[] = {
    {kFamilyIssueFile, VWX::TNodePattern::KEYED, true, 3},
    {kFamilyMyIssue, VWX::TNodePattern::KEYED, true, 4},
};

// An attachment's node as the issue windows' getter asks for it: by ID, tasks' apart.
CTableTestNode* IssueFileNode(VWX::CReposNodeFactory& factory, const VRO::TIssueFile& file,
                              bool task)
{
    VWX::TNodeKey key;
    key.space = task ? 1 : 0;
    key.id = file.ID;
    return AsTest(factory.Nodes()
                      .Get<VWX::CReposNodeFactory>(kFamilyIssueFile, key, file, task, false)
                      .object);
}

TEST_F(ServerTreeTablesTest, RepositoryNodesAreKeptListedOrForgottenAsTheirKindSays)
{
    using VWX::CReposNodeFactory;
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeRow(
        {kFamilyReleases, VWX::TNodePattern::SINGLE, true, 61});
    for (const VWX::TNodeRow& row : s_aFamilyReposRows)
        VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeRow(row);
    Install<CReposNodeFactory, VRO::TIssue>(VWX::NODE_ISSUE, [](const VRO::TIssue& i)
                                            { return "issue " + Utf8(i.Reference); });
    Install<CReposNodeFactory, unsigned int, unsigned int, VCM::CString, unsigned int>(
        VWX::NODE_ISSUE, [](const unsigned int&, const unsigned int&, const VCM::CString& text,
                            const unsigned int&) { return "new " + Utf8(text); });
    Install<CReposNodeFactory, VRO::TUserIssue>(kFamilyMyIssue, [](const VRO::TUserIssue& i)
                                                { return Id("active", i.IssueID); });
    Install<CReposNodeFactory, VRO::TIssueFile, bool, bool>(
        kFamilyIssueFile, [](const VRO::TIssueFile& f, const bool& task, const bool&)
        { return Id(task ? "task file" : "issue file", f.ID); });
    Install<CReposNodeFactory, VCM::CString, VCM::CString>(
        VWX::NODE_STREAM_COMPARE, [](const VCM::CString& a, const VCM::CString& b)
        { return "compare " + Utf8(a) + " " + Utf8(b); });
    Install<CReposNodeFactory, VRO::TStreamData>(
        VWX::NODE_STREAM_TYPE, [](const VRO::TStreamData& d)
        { return Id("item", d.ID) + " type " + std::to_string(unsigned(d.Type)); });
    Install<CReposNodeFactory, unsigned int>(VWX::NODE_PROJECT_BACKLOG, [](const unsigned int& id)
                                             { return Id("backlog", id); });
    Install<CReposNodeFactory>(VWX::NODE_MY_TASKS, [] { return std::string("My Tasks"); });
    Install<CReposNodeFactory, VRO::TStreamData>(kFamilyReleases, [](const VRO::TStreamData& d)
                                                 { return Id("releases of item", d.ID); });

    VWX::CConnectionNodeFactory* connection = Connection(2202);
    ASSERT_NE(connection, nullptr);
    CReposNodeFactory* factory = Repos(connection, 5);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->NodesEmpty());

    // Keyed, and updated.
    VRO::TIssue issue;
    issue.ID = 8;
    issue.Reference = L"B8";
    VWX::CIssueNodePtr node = factory->GetIssueNode(issue);
    ASSERT_TRUE(node.IsOk());
    issue.Reference = L"B8'";
    EXPECT_EQ(factory->GetIssueNode(issue).GetNode(), node.GetNode());
    EXPECT_EQ(AsTest(node)->m_aUpdates, std::vector<std::string>{"issue B8'"});
    // A new issue is made at each request, and never found again by ID.
    VWX::CIssueNodePtr fresh = factory->GetNewIssueNode(1, 2, L"draft", 0);
    VWX::CIssueNodePtr another = factory->GetNewIssueNode(1, 2, L"draft", 0);
    ASSERT_TRUE(fresh.IsOk() && another.IsOk());
    EXPECT_NE(another.GetNode(), fresh.GetNode());
    EXPECT_EQ(factory->GetIssueNode(issue).GetNode(), node.GetNode());
    m_aGone.clear();
    AsTest(fresh)->DoDelete();
    AsTest(another)->DoDelete();
    EXPECT_EQ(m_aGone, (std::vector<std::string>{"new draft", "new draft"}));

    VRO::TUserIssue active;
    active.IssueID = 8;
    VWX::TNodeKey activeKey;
    activeKey.id = active.IssueID;
    ASSERT_NE(factory->Nodes().Get<CReposNodeFactory>(kFamilyMyIssue, activeKey, active).node,
              nullptr);

    // The attachment 5 of a task and the attachment 5 of an issue are two nodes; removing the
    // task's leaves the issue's.
    VRO::TIssueFile file;
    file.ID = 5;
    CTableTestNode* taskFile = IssueFileNode(*factory, file, true);
    CTableTestNode* issueFile = IssueFileNode(*factory, file, false);
    ASSERT_TRUE(taskFile && issueFile);
    EXPECT_NE(taskFile, issueFile);
    m_aGone.clear();
    taskFile->DoDelete();
    EXPECT_EQ(m_aGone, std::vector<std::string>{"task file 5"});
    EXPECT_EQ(IssueFileNode(*factory, file, false), issueFile);

    // Listed: two requests, two nodes. A listed kind not in the list is left alone; one in
    // it goes once and leaves the list.
    VWX::CStreamCompareNodePtr first = factory->GetStreamCompareNode(L"a", L"b");
    VWX::CStreamCompareNodePtr second = factory->GetStreamCompareNode(L"a", L"b");
    ASSERT_TRUE(first.IsOk() && second.IsOk());
    EXPECT_NE(first.GetNode(), second.GetNode());
    m_aGone.clear();
    auto* stray = new CTableTestNode(VWX::NODE_STREAM_COMPARE, factory, "stray", &m_aGone);
    factory->RemoveNode(stray);
    EXPECT_TRUE(m_aGone.empty());
    delete stray;
    m_aGone.clear();
    CNode* firstNode = AsTest(first);
    factory->RemoveNode(firstNode);
    EXPECT_EQ(m_aGone, std::vector<std::string>{"compare a b"});

    // Project items: one node per item ID whatever its type later says; a type without a node
    // makes none; removed, the node lives on until the factory goes.
    VRO::TStreamData task;
    task.ID = 30;
    task.Type = VDB::STREAM_TYPE_TASK;
    VWX::CStreamTypeNodePtr item = factory->GetStreamDataNode(task);
    ASSERT_TRUE(item.IsOk());
    VRO::TStreamData project = task;
    project.Type = VDB::STREAM_TYPE_PROJECT;
    EXPECT_EQ(factory->GetStreamDataNode(project).GetNode(), item.GetNode());
    EXPECT_EQ(AsTest(item)->m_aUpdates, std::vector<std::string>{"item 30 type 0"});
    VRO::TStreamData none = task;
    none.ID = 31;
    none.Type = VDB::STREAM_TYPE_NONE;
    const int made = m_nMade;
    EXPECT_FALSE(factory->GetStreamDataNode(none).IsOk());
    EXPECT_EQ(m_nMade, made);
    // By ID: the kept node, nothing asked; ID 0 asks for nothing.
    EXPECT_EQ(factory->GetStreamDataNode(30, false).GetNode(), item.GetNode());
    EXPECT_FALSE(factory->GetStreamDataNode(0, false).IsOk());
    // Offline, a reload finds nothing to ask and gives nothing.
    EXPECT_FALSE(factory->GetStreamDataNode(30, true).IsOk());
    ASSERT_TRUE(factory->GetMyTasksNode().IsOk());
    ASSERT_TRUE(factory->GetProjectBacklogNode(4).IsOk());
    EXPECT_EQ(factory->GetProjectBacklogNode(4).GetNode(),
              factory->GetProjectBacklogNode(4).GetNode());
    m_aGone.clear();
    CNode* itemNode = AsTest(item);
    itemNode->DoDelete();
    EXPECT_TRUE(m_aGone.empty());
    EXPECT_EQ(CNode::FindNode(itemNode->GetID()), itemNode);
    VWX::CStreamTypeNodePtr newer = factory->GetStreamDataNode(task);
    ASSERT_TRUE(newer.IsOk());
    EXPECT_NE(newer.GetNode(), item.GetNode());

    // A family's single kind is one node, given the newer record when asked for again.
    VRO::TStreamData other = task;
    other.ID = 32;
    CTableTestNode* releases = AsTest(
        factory->Nodes().Get<CReposNodeFactory>(kFamilyReleases, VWX::TNodeKey(), task).object);
    ASSERT_NE(releases, nullptr);
    EXPECT_EQ(AsTest(factory->Nodes()
                         .Get<CReposNodeFactory>(kFamilyReleases, VWX::TNodeKey(), other)
                         .object),
              releases);
    EXPECT_EQ(releases->m_aUpdates, std::vector<std::string>{"releases of item 32"});

    // Every node once, with the factory: the active issue before its issue, the removed
    // project item too.
    m_aGone.clear();
    m_oServers.Empty();
    EXPECT_EQ(m_aGone,
              (std::vector<std::string>{"issue file 5", "active 8", "issue B8", "item 30 type 3",
                                        "item 30 type 3", "backlog 4", "compare a b", "My Tasks",
                                        "releases of item 30"}));
}

TEST_F(ServerTreeTablesTest, StreamFactoriesAreOnePerStreamAndGoWithTheRepository)
{
    VWX::CConnectionNodeFactory* connection = Connection(2203);
    ASSERT_NE(connection, nullptr);
    VWX::CReposNodeFactory* factory = Repos(connection, 5);
    ASSERT_NE(factory, nullptr);
    VRO::TStream stream;
    stream.m_nID = 12;
    stream.m_strName = L"Dev";
    // Without the stream browser's maker there is no stream node.
    EXPECT_FALSE(factory->GetStreamNode(stream).IsOk());
    std::vector<CTestStreamFactory*> made;
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [&](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    {
        made.push_back(new CTestStreamFactory(&owner, s, &m_aGone));
        return made.back();
    };
    VWX::CStreamNodePtr node = factory->GetStreamNode(stream);
    ASSERT_TRUE(node.IsOk());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->GetReposFactory(), factory);
    EXPECT_EQ(made[0]->GetConnectionFactory(), connection);
    stream.m_strName = L"Development";
    EXPECT_EQ(factory->GetStreamNode(stream).GetNode(), node.GetNode());
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->m_nUpdates, 1);
    EXPECT_EQ(made[0]->GetStream().m_strName, VCM::CString(L"Development"));
    // By ID: the kept factory's node, nothing asked; another stream, offline: nothing.
    EXPECT_EQ(factory->GetStreamNode(12u).GetNode(), node.GetNode());
    EXPECT_FALSE(factory->GetStreamNode(13u).IsOk());
    EXPECT_EQ(factory->FindStreamFactory(12), made[0]);
    factory->ResetCustomActions();
    EXPECT_EQ(made[0]->m_nResets, 1);
    // The connection's reset (after its global properties) reaches the stream trees too.
    connection->ResetCustomActions();
    EXPECT_EQ(made[0]->m_nResets, 2);
    EXPECT_FALSE(factory->NodesEmpty());
    m_aGone.clear();
    m_oServers.Empty();
    EXPECT_EQ(m_aGone, (std::vector<std::string>{"Dev", "stream factory Development"}));
}

// A deleted repository's factory leaves the server's cache but stays, with its nodes, for the
// windows that still hold one; it goes with the server's factory.
TEST_F(ServerTreeTablesTest, ADeletedRepositorysFactoryOutlivesTheNodesWindowsHold)
{
    VWX::CConnectionNodeFactory* connection = Connection(2203);
    ASSERT_NE(connection, nullptr);
    VWX::CReposNodeFactory* factory = Repos(connection, 5);
    ASSERT_NE(factory, nullptr);
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [&](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CTestStreamFactory(&owner, s, &m_aGone); };
    VRO::TStream stream;
    stream.m_nID = 12;
    stream.m_strName = L"Dev";
    VWX::CStreamNodePtr held = factory->GetStreamNode(stream); // as a window holds it
    ASSERT_TRUE(held.IsOk());
    VWX::CReposNodePtr repos = factory->GetReposNode();
    ASSERT_TRUE(repos.IsOk());
    repos->RepositoryDeleted();
    Pump(5);
    EXPECT_TRUE(repos->IsDeleted());
    EXPECT_EQ(connection->GetReposFactories().GetSize(), 0);
    EXPECT_EQ(Utf8(AsTest(held)->GetTreeTxt()), "Dev");
    EXPECT_EQ(factory->FindStreamFactory(12)->GetStream().m_strName, VCM::CString(L"Dev"));
    m_aGone.clear();
    m_oServers.Empty();
    EXPECT_EQ(m_aGone, (std::vector<std::string>{"Dev", "stream factory Dev"}));
}

// A stream record as the stream list sends it: fields 1 to 10, no pairs.
std::string PeerStream(uint32_t id, uint32_t parent, const std::string& name)
{
    std::string body = CPeerWriter().U32(id).U32(parent).Text(name).Text("").U32(0).U8(0).Get();
    for (int i = 0; i < 4; ++i)
        body += CPeerWriter().U32(0).Get();
    return body;
}

TEST_F(ServerTreeTablesTest, AStreamByIDIsFoundInTheListOrInTheListFetchedAnewOnce)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    // The repository's view, then its stream list, which the server sends as it makes it.
    peer.ExpectCall(0, 4).CreateObject(50, 1).Reply(0, CPeerWriter().U16(50).Get());
    peer.ExpectCall(50, 0).CreateObject(60, 10).Reply(0, CPeerWriter().U16(60).Get());
    peer.Send(60, 1, PeerStream(5, 0, "main")).Send(60, 2, "");
    // Stream 13 is newer than the list: the list is asked for again, once.
    peer.ExpectOneWay(60, 0)
        .Send(60, 0, "")
        .Send(60, 1, PeerStream(5, 0, "main"))
        .Send(60, 1, PeerStream(13, 5, "dev"))
        .Send(60, 2, "");
    // Found by ID from then on, nothing asked.
    peer.StaySilent(300);
    peer.Start();
    std::vector<std::string> gone;
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [&](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CTestStreamFactory(&owner, s, &gone); };
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    ASSERT_TRUE(node->AsyncConnect());
    ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    node->Refresh(0, true, false);
    ASSERT_EQ(node->GetFactory()->GetReposFactories().GetSize(), 1) << peer.Transcript();
    VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
    VWX::CStreamNodePtr dev = factory->GetStreamNode(13u);
    ASSERT_TRUE(dev.IsOk()) << peer.Transcript();
    EXPECT_EQ(Utf8(AsTest(dev)->GetTreeTxt()), "dev");
    EXPECT_EQ(factory->GetStreamNode(13u).GetNode(), dev.GetNode());
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    m_oServers.Empty();
    EXPECT_EQ(gone, (std::vector<std::string>{"dev", "stream factory dev"}));
}

// A stream asked for by ID after the connection dropped: the online view connects again first,
// then the stream list is read.
TEST_F(ServerTreeTablesTest, AStreamByIDConnectsAgainFirst)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").WaitForTest(1).Drop(false).AcceptNext();
    peer.LogIn("desk", "alice", "secret");
    peer.ExpectCall(0, 4).CreateObject(50, 1).Reply(0, CPeerWriter().U16(50).Get());
    peer.ExpectCall(50, 0).CreateObject(60, 10).Reply(0, CPeerWriter().U16(60).Get());
    peer.Send(60, 1, PeerStream(5, 0, "main")).Send(60, 1, PeerStream(13, 5, "dev"));
    peer.Send(60, 2, "").StaySilent(300);
    peer.Start();
    std::vector<std::string> gone;
    VWX::Services().Get<VWX::CStreamNodeMakers>().m_fFactory =
        [&](VWX::CReposNodeFactory& owner, const VRO::TStream& s)
    { return new CTestStreamFactory(&owner, s, &gone); };
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    ASSERT_TRUE(node->AsyncConnect());
    ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    node->Refresh(0, true, false);
    ASSERT_EQ(node->GetFactory()->GetReposFactories().GetSize(), 1) << peer.Transcript();
    VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
    peer.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return !node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    VWX::CStreamNodePtr dev = factory->GetStreamNode(13u);
    ASSERT_TRUE(dev.IsOk()) << peer.Transcript();
    EXPECT_TRUE(node->GetConnection()->IsConnected());
    EXPECT_EQ(Utf8(AsTest(dev)->GetTreeTxt()), "dev");
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    m_oServers.Empty();
}

// A project item reloaded by ID after the connection dropped: the online view connects again
// first, then the item is read and its node made.
TEST_F(ServerTreeTablesTest, AProjectItemReloadedByIDConnectsAgainFirst)
{
    TModelProjectItem task;
    task.m_nID = 42;
    task.m_nType = 3;
    task.m_strName = "Form";
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret").WaitForTest(1).Drop(false).AcceptNext();
    peer.LogIn("desk", "alice", "secret");
    peer.ExpectCall(0, 4).CreateObject(50, 1).Reply(0, CPeerWriter().U16(50).Get());
    peer.ExpectCall(50, 76).CreateObject(60, 49).Reply(0, CPeerWriter().U16(60).Get());
    peer.ExpectOneWay(60, 0).Send(60, 0, ProjectItemRecord(task)).Send(60, 1, "");
    peer.StaySilent(300);
    peer.Start();
    Install<VWX::CReposNodeFactory, VRO::TStreamData>(
        VWX::NODE_STREAM_TYPE,
        [](const VRO::TStreamData& d) { return Utf8(d.Name) + " " + std::to_string(d.ID); });
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    ASSERT_TRUE(node->AsyncConnect());
    ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    node->Refresh(0, true, false);
    ASSERT_EQ(node->GetFactory()->GetReposFactories().GetSize(), 1) << peer.Transcript();
    VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
    peer.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return !node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    VWX::CStreamTypeNodePtr item = factory->GetStreamDataNode(42, true);
    ASSERT_TRUE(item.IsOk()) << peer.Transcript();
    EXPECT_TRUE(node->GetConnection()->IsConnected());
    EXPECT_EQ(Utf8(AsTest(item)->GetTreeTxt()), "Form 42");
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    m_oServers.Empty();
}

// A user record as a 2016 server sends it.
std::string PeerUser(uint32_t id, const std::vector<uint32_t>& groups)
{
    CPeerWriter out;
    out.U32(id).Text("alice").Text("").Text("").U8(1).Text("").Text("");
    out.U16(static_cast<uint16_t>(groups.size()));
    for (uint32_t group : groups)
        out.U32(group);
    out.U8(0).U8(0);
    return out.Get();
}

VCM::CString Filter(bool groups)
{
    VCE::TMyIssuesUser user;
    user.m_nUserID = 7;
    user.m_aGroupIDs.Add(3);
    user.m_aGroupIDs.Add(9);
    return VCE::BuildMyIssuesFilter(user, groups);
}

TEST_F(ServerTreeTablesTest, TheMyIssuesFilterIsLookedUpInTheBackgroundOnlyWhileConnected)
{
    VRO::COptionsConfig().SetShowGroupsInMyIssues(false);
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.WaitForTest(1);
    // The user's record, fetched once, after the test let the peer go on: the window was
    // never waiting for it.
    peer.ExpectOneWay(1, 0).Send(1, 0, PeerUser(7, {3, 9})).Send(1, 1, "");
    peer.StaySilent(200);
    peer.Start();
    VWX::CConnectionNodePtr node =
        m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
    ASSERT_TRUE(node.IsOk());
    VWX::CConnectionNodeFactory* factory = node->GetFactory();

    // Not connected: nothing, and nothing connects.
    EXPECT_TRUE(factory->GetMyIssuesFilter(true).IsEmpty());
    EXPECT_FALSE(node->ConnectionInProgress());
    EXPECT_FALSE(node->GetConnection()->IsConnected());

    ASSERT_TRUE(node->AsyncConnect());
    ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
        << peer.Transcript();
    // The lookup starts and the call returns at once; the answer comes while the window runs.
    EXPECT_TRUE(factory->GetMyIssuesFilter(true).IsEmpty());
    EXPECT_TRUE(factory->GetMyIssuesFilter(true).IsEmpty()); // one lookup, not two
    peer.Release(1);
    ASSERT_TRUE(WaitUntil([&] { return !factory->GetMyIssuesFilter(true).IsEmpty(); }))
        << peer.Transcript();
    EXPECT_EQ(factory->GetMyIssuesFilter(true), Filter(true));
    // The other variant is its own: the user is known now, so it is there at once.
    EXPECT_EQ(factory->GetMyIssuesFilter(false), Filter(false));
    EXPECT_NE(Filter(true), Filter(false));

    // A refresh forgets both: the option now asks for the groups in either variant.
    VRO::COptionsConfig().SetShowGroupsInMyIssues(true);
    EXPECT_EQ(factory->GetMyIssuesFilter(false), Filter(false));
    factory->Refresh();
    EXPECT_EQ(factory->GetMyIssuesFilter(false), Filter(true));
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    m_oServers.Empty();
}

TEST_F(ServerTreeTablesTest, TheRepositoryCommandsOpenTheRegisteredWindowsWhileConnected)
{
    using VWX::CReposNode;
    struct TCase
    {
        uint32_t access;
        bool openers;
        std::string enabled; // of 20123 20102 20212 20165 20142 20164 20166
    };
    const TCase cases[] = {
        {0, false, "20212"},
        {0, true, "20123 20102 20212 20164"},
        {0x8, true, "20123 20102 20212 20165 20142 20164 20166"},
    };
    for (const TCase& test : cases)
    {
        std::vector<std::string> opened;
        VWX::CReposNodeFactory* seen = nullptr;
        int propertiesAnswer = wxID_CANCEL;
        if (test.openers)
        {
            VWX::Services().Get<VWX::CReposNodeOpeners>().m_fCreateWorkspace =
                [&](wxWindow*, VWX::CReposNodeFactory& f)
            {
                opened.push_back("workspace");
                seen = &f;
            };
            VWX::Services().Get<VWX::CReposNodeOpeners>().m_fImport =
                [&](wxWindow*, VWX::CReposNodeFactory& f)
            {
                opened.push_back("import");
                seen = &f;
            };
            VWX::Services().Get<VWX::CReposNodeOpeners>().m_fProperties =
                [&](wxWindow*, VRO::CReposViewProxy*, VCM::CString& name)
            {
                opened.push_back("properties");
                name = L"Renamed";
                return propertiesAnswer;
            };
            VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater =
                [](CNodePtr, VWX::CPerspectivePtr, std::function<void(bool)>) { return false; };
        }
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails());
        peer.ExpectChallengeLogin("desk", "alice", "secret");
        peer.SendAftermath({{1, "Main", 0x102}}, test.access);
        // The commands ask the server nothing themselves.
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        ASSERT_TRUE(node.IsOk());
        VDB::TUserReposRecord row;
        row.ReposID = 1;
        row.Name = L"Main";
        m_aViews.emplace_back(new VRO::CReposViewProxy(node->GetConnection(), row));
        VWX::CReposNodePtr repos = node->GetFactory()->GetReposNode(m_aViews.back().GetObject());
        ASSERT_TRUE(repos.IsOk());

        // Disconnected: none of the node's own commands is on the menu.
        const std::vector<unsigned int> ids = {20123, 20102, 20212, 20165, 20142, 20164, 20166};
        auto finalised = [&]
        {
            VWX::CCommonMenu menu(m_pMain, false, false, false);
            repos->PopulateTreeMenu(menu);
            menu.Finalise(CNodePtr(repos), CNodePtr(node), nullptr);
            // Properties and Delete stay on every menu, greyed when off; the others go.
            std::string shown;
            for (unsigned int id : ids)
                if (id != 20164 && id != 20166 && menu.FindItem(static_cast<int>(id)))
                    shown += (shown.empty() ? "" : " ") + std::to_string(id);
            return shown;
        };
        auto notPersistent = [](std::string text)
        {
            for (const char* persistent : {" 20164", " 20166"})
                if (size_t at = text.find(persistent); at != std::string::npos)
                    text.erase(at, 6);
            return text;
        };
        EXPECT_EQ(finalised(), "");
        ASSERT_TRUE(node->AsyncConnect());
        ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
            << peer.Transcript();
        // The access bits come after the login, with its aftermath: on a slow machine after the
        // connection already counts as made.
        ASSERT_TRUE(
            WaitUntil([&] { return node->GetConnection()->GetConnectionAccess() == test.access; }))
            << peer.Transcript();
        std::string enabled;
        for (unsigned int id : ids)
            if (repos->OnTreeUpdateUI(id))
                enabled += (enabled.empty() ? "" : " ") + std::to_string(id);
        EXPECT_EQ(enabled, test.enabled) << test.access << test.openers;
        // Connected, a lookup of project item 0 asks the server nothing (the peer would see it).
        EXPECT_FALSE(repos->GetFactory()->GetStreamDataNode(0, true).IsOk());
        EXPECT_EQ(finalised(), notPersistent(test.enabled)) << test.access << test.openers;

        EXPECT_TRUE(repos->OnTreeCmd(CReposNode::CMD_CREATE_WORKSPACE, VWX::CPerspectivePtr()));
        EXPECT_TRUE(repos->OnTreeCmd(CReposNode::CMD_IMPORT, VWX::CPerspectivePtr()));
        EXPECT_TRUE(repos->OnTreeCmd(CReposNode::CMD_PROPERTIES, VWX::CPerspectivePtr()));
        EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Main")); // Cancel renames nothing
        if (test.openers)
        {
            propertiesAnswer = wxID_OK;
            EXPECT_TRUE(repos->OnTreeCmd(CReposNode::CMD_PROPERTIES, VWX::CPerspectivePtr()));
            EXPECT_EQ(repos->GetTreeTxt(), VCM::CString(L"Renamed"));
            EXPECT_EQ(seen, repos->GetFactory());
        }
        const std::vector<std::string> expected =
            !test.openers ? std::vector<std::string>{}
            : test.access & 0x8
                ? std::vector<std::string>{"workspace", "import", "properties", "properties"}
                : std::vector<std::string>{"workspace", "properties", "properties"};
        EXPECT_EQ(opened, expected);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        m_oServers.Empty();
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fCreateWorkspace = nullptr;
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fImport = nullptr;
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fProperties = nullptr;
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater = nullptr;
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
    }
}

// A custom action record: an action of repository 1 with its availability word.
std::string PeerAction(uint32_t id, const std::string& name, uint32_t availability)
{
    return CPeerWriter().U8(1).U32(id).U32(1).U32(0).Text(name).Text("").U32(availability).Get();
}

TEST_F(ServerTreeTablesTest, CustomActionsOfferTheRepositorysActionsOnceLoaded)
{
    struct TCase
    {
        std::vector<std::pair<std::string, uint32_t>> actions; // name, availability
        std::vector<std::string> offered;                      // empty: no dialog
    };
    const TCase cases[] = {
        {{{"Build", 0x2}, {"Elsewhere", 0x4}, {"Deploy", 0x6}}, {"Build", "Deploy"}},
        // Offered elsewhere only: nothing is shown.
        {{{"Elsewhere", 0x4}}, {}},
    };
    for (const TCase& test : cases)
    {
        std::vector<std::vector<std::string>> shown;
        std::vector<unsigned int> where;
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fCustomActions =
            [&](wxWindow*, VRM::IConnectionProxyBase* connection,
                const VCM::CArray<VRO::TCustomAction>& actions, unsigned int repos,
                unsigned int stream, unsigned int change)
        {
            std::vector<std::string> names;
            for (int i = 0; i < actions.GetCount(); ++i)
                names.push_back(Utf8(actions[i].m_strName));
            shown.push_back(names);
            where = {repos, stream, change, connection != nullptr};
        };
        CPeerScript peer;
        peer.LogIn("desk", "alice", "secret");
        peer.ExpectCall(0, 31).CreateObject(70, 40).Reply(0, CPeerWriter().U16(70).Get());
        peer.ExpectOneWay(70, 0);
        uint32_t id = 1;
        for (const auto& action : test.actions)
            peer.Send(70, 0, PeerAction(id++, action.first, action.second));
        peer.Send(70, 1, "");
        // Loaded once: asked again, the list is not fetched again.
        peer.StaySilent(300);
        peer.Start();
        VWX::CConnectionNodePtr node =
            m_oServers.GetConnectionNode(Register(PeerRegistration(peer.GetPort(), true)));
        ASSERT_TRUE(node.IsOk());
        ASSERT_TRUE(node->AsyncConnect());
        ASSERT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
            << peer.Transcript();
        node->Refresh(0, true, false);
        ASSERT_EQ(node->GetFactory()->GetReposFactories().GetSize(), 1) << peer.Transcript();
        VWX::CReposNodeFactory* factory = node->GetFactory()->GetReposFactories()[0];
        VWX::CReposNodePtr repos = factory->GetReposNode();
        EXPECT_TRUE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_CUSTOM_ACTIONS));
        EXPECT_TRUE(repos->OnTreeCmd(VWX::CReposNode::CMD_CUSTOM_ACTIONS, VWX::CPerspectivePtr()));
        factory->ResetCustomActions();
        EXPECT_TRUE(repos->OnTreeCmd(VWX::CReposNode::CMD_CUSTOM_ACTIONS, VWX::CPerspectivePtr()));
        if (test.offered.empty())
        {
            EXPECT_TRUE(shown.empty());
        }
        else
        {
            EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{test.offered, test.offered}));
            EXPECT_EQ(where, (std::vector<unsigned int>{1, 0, 0, 1}));
            EXPECT_EQ(repos->GetCustomActionIDs().GetCount(), 2);
            EXPECT_EQ(repos->GetCustomActionIDs()[1], 20002u);
        }
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        // Offline, or without the dialog, the command is off.
        node->GetConnection()->GoOffline();
        EXPECT_FALSE(repos->OnTreeUpdateUI(VWX::CReposNode::CMD_CUSTOM_ACTIONS));
        EXPECT_FALSE(repos->GetCustomActions());
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fCustomActions = nullptr;
        m_oServers.Empty();
        for (VRM::CServerInfo& entry : m_aRegistered)
            entry.Delete();
        m_aRegistered.clear();
    }
}

TEST_F(ServerTreeTablesTest, UpdateAllUpdatesOneWorkspaceAfterAnotherAndStopsAtTheFirstFailure)
{
    struct TCase
    {
        const char* failing; // the workspace whose update fails
        bool cannotStart;    // it does not even start
        std::vector<std::string> started;
    };
    const TCase cases[] = {
        {"", false, {"one", "two", "three"}},
        {"two", false, {"one", "two"}},
        {"two", true, {"one", "two"}},
        {"one", true, {"one"}},
    };
    for (const TCase& test : cases)
    {
        std::vector<std::string> started;
        int running = 0; // updates started and not ended: never more than one
        int most = 0;
        VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater =
            [&](CNodePtr workspace, VWX::CPerspectivePtr, std::function<void(bool)> done)
        {
            const std::string name = Utf8(workspace->GetTreeTxt());
            started.push_back(name);
            if (test.cannotStart && name == test.failing)
                return false;
            most = std::max(most, ++running);
            const bool ok = name != test.failing;
            // Ends later, as a background update does.
            wxGetApp().CallAfter(
                [&running, done, ok]
                {
                    --running;
                    done(ok);
                });
            return true;
        };
        std::vector<std::string> gone;
        std::vector<std::unique_ptr<CTableTestNode>> nodes;
        VCM::CArray<CNodePtr> workspaces;
        for (const char* name : {"one", "two", "three"})
        {
            nodes.emplace_back(new CTableTestNode(VWX::NODE_MAPPING_FOLDER, nullptr, name, &gone));
            workspaces.Add(CNodePtr(nodes.back().get()));
        }
        VWX::CReposNode::UpdateWorkspacesInTurn(workspaces, VWX::CPerspectivePtr());
        // The first starts at once; the rest follow while the window runs.
        EXPECT_EQ(started, std::vector<std::string>{"one"});
        PumpUntil([&] { return running == 0 && started.size() >= test.started.size(); });
        Pump(10);
        EXPECT_EQ(started, test.started) << test.failing << test.cannotStart;
        EXPECT_LE(most, 1);
        EXPECT_EQ(running, 0);
    }
    // A workspace gone before its turn is skipped.
    std::vector<std::string> started;
    VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater =
        [&](CNodePtr workspace, VWX::CPerspectivePtr, std::function<void(bool)> done)
    {
        started.push_back(Utf8(workspace->GetTreeTxt()));
        wxGetApp().CallAfter([done] { done(true); });
        return true;
    };
    std::vector<std::string> gone;
    auto* first = new CTableTestNode(VWX::NODE_MAPPING_FOLDER, nullptr, "first", &gone);
    auto* second = new CTableTestNode(VWX::NODE_MAPPING_FOLDER, nullptr, "second", &gone);
    auto* third = new CTableTestNode(VWX::NODE_MAPPING_FOLDER, nullptr, "third", &gone);
    VCM::CArray<CNodePtr> workspaces;
    for (CNode* workspace :
         {static_cast<CNode*>(first), static_cast<CNode*>(second), static_cast<CNode*>(third)})
        workspaces.Add(CNodePtr(workspace));
    VWX::CReposNode::UpdateWorkspacesInTurn(workspaces, VWX::CPerspectivePtr());
    delete second;
    PumpUntil([&] { return started.size() >= 2; });
    Pump(10);
    EXPECT_EQ(started, (std::vector<std::string>{"first", "third"}));
    delete first;
    delete third;
    VWX::Services().Get<VWX::CReposNodeOpeners>().m_fWorkspaceUpdater = nullptr;
}

// A list node of a test kind whose production gives one child.
class CListTestNode : public CTableTestNode
{
public:
    using CTableTestNode::CTableTestNode;
    ~CListTestNode() override { delete m_pChild; }
    void DoRefresh(VCM::CArray<CNodePtr>& children) override
    {
        ++m_nProduced;
        if (!m_pChild)
            m_pChild = new CTableTestNode(VWX::NODE_CHANGESET, nullptr, "change", m_pGone);
        children.Add(CNodePtr(m_pChild));
    }
    CTableTestNode* m_pChild = nullptr;
    int m_nProduced = 0;
};

TEST_F(ServerTreeTablesTest,
       PendingMergesRefreshTheListsAndOnlyCountTheAllPendingListWithoutChildren)
{
    using VWX::CReposNodeFactory;
    Install<CReposNodeFactory, VRO::TMergePath>(VWX::NODE_MERGE_PATH_PENDING_CHANGESETS,
                                                [](const VRO::TMergePath& path)
                                                { return Id("pending", path.ID); });
    VWX::Services().Get<VWX::CReposNodeMakers>().SetNodeMaker<>(
        VWX::NODE_ALL_PENDING_MERGE_CHANGESETS,
        [this](CReposNodeFactory& factory)
        {
            return VWX::MadeNode(new CListTestNode(VWX::NODE_ALL_PENDING_MERGE_CHANGESETS, &factory,
                                                   "all pending", &m_aGone));
        });
    std::vector<CNode*> counted;
    VWX::Services().Get<VWX::CReposNodeHooks>().m_fPendingCountRefresher =
        [&](VWX::CAllPendingMergeChangesetsNodePtr node) { counted.push_back(AsTest(node)); };

    VWX::CConnectionNodeFactory* connection = Connection(2203);
    ASSERT_NE(connection, nullptr);
    CReposNodeFactory* factory = Repos(connection, 5);
    ASSERT_NE(factory, nullptr);
    VRO::TMergePath path;
    path.ID = 3;
    CNode* pending = AsTest(factory->GetMergePathPendingChangesetsNode(path));
    auto* all = static_cast<CListTestNode*>(AsTest(factory->GetAllPendingMergeChangesetsNode()));
    ASSERT_TRUE(pending && all);
    auto queued = [&](CNode* node)
    {
        const VCM::CArray<unsigned int> queue = m_pMain->GetRefreshQueue();
        for (int i = 0; i < queue.GetSize(); ++i)
            if (queue[i] == node->GetID())
                return true;
        return false;
    };

    // Not shown yet: the all-pending list is only counted, and nothing produces it.
    factory->RefreshPendingMerges();
    EXPECT_EQ(counted, std::vector<CNode*>{all});
    EXPECT_TRUE(queued(pending));
    EXPECT_FALSE(queued(all));
    Pump();
    EXPECT_EQ(all->m_nProduced, 0);
    EXPECT_FALSE(all->IsInitialised());

    // Shown with its children: refreshed as a list, not counted.
    all->Refresh(0, true, false);
    ASSERT_EQ(all->GetChildren().GetCount(), 1);
    counted.clear();
    factory->RefreshPendingMerges();
    EXPECT_TRUE(counted.empty());
    EXPECT_TRUE(queued(all));
    Pump();
    EXPECT_EQ(all->m_nProduced, 2);
}

} // namespace
} // namespace TARNIX::TEST
