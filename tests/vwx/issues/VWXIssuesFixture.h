/*
 * Gives each test a server model with two issue types and a live client connection to it, and
 * turns nodes, rows and menus into strings that can be compared. SetUp fills only the model and
 * the shared window services, so tests can add views and issues before Connect starts the server
 * and waits for the repository. From then on m_pRepos and Views() lead to the nodes. Children
 * forces a refresh, while Child and Rows read what is already loaded. TearDown clears the shared
 * state for the next test.
 */
#pragma once

// The issue views' windows against the stateful test server: a repository "Main", the user
// alice in the group "Devs", the issue types Defect and Task with their states, actions and
// fields, a tree of views, the family's nodes installed, message boxes answered and recorded,
// and the server's record of what the client asked (CPeerIssueViews::GetCalls).

#include "peer/PeerServer.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXBareWaitCount.h"
#include "vwx/VWXIssueTestSupport.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueViewsNode.h"
#include "vwxissues/VWXIssuesNodeRows.h"
#include "vwxissues/VWXIssuesStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

inline std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

// A field value list as the client sends it: its u16 length, then the entries.
inline std::string FieldProps(const std::vector<std::pair<uint16_t, std::string>>& values)
{
    // For the single value 7 with the text "abc" the entry is the ID, the length 4 and the text
    // with its closing zero, 8 bytes in all. The length 8 goes in front, which makes 10 bytes.
    // Lengths are cut to 16 bits, so a text and the whole list must stay below 64 KB.
    CPeerWriter entries;
    for (const auto& [id, text] : values)
    {
        entries.U16(id).U16(static_cast<uint16_t>(text.size() + 1));
        entries.Bytes(text + std::string(1, '\0'));
    }
    const std::string body = entries.Get();
    return CPeerWriter().U16(static_cast<uint16_t>(body.size())).Get() + body;
}

// The condition "issue type is t".
inline std::string TypeIs(uint32_t type)
{
    return "<COND><LHS><DB><FIELD>131072</FIELD><TYPE>1</TYPE></DB></LHS><RHS><INT>" +
           std::to_string(type) +
           "</INT></RHS><OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>";
}

class CIssuesTest : public CDialogScriptTest
{
protected:
    void SetUp() override
    {
        // The base class goes first. After it the order follows the IDs: a state needs its type,
        // an action its end state, and a type is completed last, when its creation action and
        // display field exist.
        CDialogScriptTest::SetUp();
        VWX::InstallIssuesWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oModel.AddUser("bob", "secret");
        m_oModel.AddRepos("Main");
        m_nAlice = m_oModel.FindUser("alice")->m_nID;
        m_nBob = m_oModel.FindUser("bob")->m_nID;
        m_nDevs = m_oModel.AddGroup("Devs");
        m_oModel.SetMemberships(m_nAlice, {m_nDevs});
        m_nDefect = m_oModel.AddIssueType("Defect", "DEF-%d");
        m_nTask = m_oModel.AddIssueType("Task", "TASK-%d");
        m_nOpen = m_oModel.AddIssueState(m_nDefect, "Open");
        m_nFixed = m_oModel.AddIssueState(m_nDefect, "Fixed");
        m_nTaskOpen = m_oModel.AddIssueState(m_nTask, "Todo");
        m_nCreate = AddAction(m_nDefect, "Create", 0, m_nOpen, {0});
        m_nTaskCreate = AddAction(m_nTask, "Create", 0, m_nTaskOpen, {0});
        m_nFix = AddAction(m_nDefect, "Fix", m_nOpen, m_nFixed, {0});
        // An action record carries only its end state, so this call is what makes Fix available
        // from Open.
        m_oModel.SetValidActions(m_nOpen, {m_nFix});
        m_nSummary = AddField(m_nDefect, "Summary", 1);
        m_nTaskSummary = AddField(m_nTask, "Summary", 1);
        SetType(m_nDefect, m_nCreate, m_nSummary);
        SetType(m_nTask, m_nTaskCreate, m_nTaskSummary);
    }
    void TearDown() override
    {
        // The script and the openers may refer to variables of the finished test, so they are
        // dropped before the windows are destroyed. The nodes go next, then the server
        // registrations, and the base class comes last.
        m_fScript = nullptr;
        VWX::CIssueViewOpeners::Get() = VWX::CIssueViewOpeners();
        VWX::CIssueOpeners::Get() = VWX::CIssueOpeners();
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        // Each round starts again from the first entry, because the previous one has just been
        // deleted, and the loop ends when none is left.
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CDialogScriptTest::TearDown();
    }

    uint32_t AddAction(uint32_t type, const std::string& name, uint32_t from, uint32_t to,
                       std::vector<uint32_t> operators)
    {
        TModelIssueAction action;
        action.m_nType = type;
        action.m_strName = name;
        action.m_strLabel = name + " it";
        action.m_nEndState = to;
        action.m_aOperators = std::move(operators);
        action.m_aEndUsers = {0xFFFFFFFFu};
        (void)from;
        return m_oModel.AddIssueActionRecord(action);
    }
    uint32_t AddField(uint32_t type, const std::string& name, uint8_t valueType,
                      const std::string& values = "")
    {
        // The values are used by fields that choose from a list, separated by semicolons as in
        // a;b;c; a text field leaves them empty.
        TModelIssueField field;
        field.m_nType = type;
        field.m_strName = name;
        field.m_strLabel = name;
        field.m_nValueType = valueType;
        field.m_strValues = values;
        field.m_nMaxChars = 200;
        return m_oModel.AddIssueField(field);
    }
    void SetType(uint32_t typeID, uint32_t creation, uint32_t display,
                 std::vector<uint32_t> children = {})
    {
        // Changes a copy of the type and hands it back to the model. An unknown ID changes
        // nothing. The child types are replaced each time, so a call without them clears the list.
        for (TModelIssueType type : m_oModel.GetIssueTypes())
            if (type.m_nID == typeID)
            {
                type.m_nCreation = creation;
                type.m_nDisplayField = display;
                type.m_aChildTypes = std::move(children);
                m_oModel.ModifyIssueType(type);
            }
    }
    // A new issue of the type, created by its creation action; returns its ID.
    uint32_t AddIssue(uint32_t type, const std::string& summary, uint32_t owner)
    {
        // Knows only the two types of SetUp: anything but Defect is created as Task would be. The
        // text goes into the Summary field even when SetType has chosen another field for display.
        const uint32_t field = type == m_nDefect ? m_nSummary : m_nTaskSummary;
        TModelIssue issue;
        std::string why;
        EXPECT_TRUE(m_oModel.IssueAction(0, type, type == m_nDefect ? m_nCreate : m_nTaskCreate,
                                         owner, FieldProps({{uint16_t(field), summary}}), issue,
                                         why))
            << why;
        return issue.m_nID;
    }
    uint32_t AddView(const std::string& name, uint32_t parent,
                     std::vector<std::pair<uint32_t, std::string>> filters, uint32_t rights = 0xff,
                     bool folder = false)
    {
        // Returns the new ID, which can serve as the parent of further entries. The default rights
        // of 0xff let a test that is not about rights leave them out.
        TModelIssueView view;
        view.m_strName = name;
        view.m_nParent = parent;
        view.m_bView = !folder;
        view.m_aFilters = std::move(filters);
        view.m_nRights = rights;
        return m_oModel.IssueViews().Add(view);
    }

    VWX::CReposNodeFactory* Connect()
    {
        // The port is known only once the server runs, so the registration comes after the start.
        // The result is null when there is no connection node or no repository, and callers have
        // to check it before they use Views().
        m_oServer.Start();
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        // The list of repositories can arrive later than the connection itself, so it gets a wait
        // of its own, and every try starts again at position 0.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // The member keeps the repository node alive; m_pRepos is a plain pointer to the factory
        // that belongs to it.
        m_oReposNode = repos ? node->GetFactory()->GetReposNode(repos) : VWX::CReposNodePtr();
        m_pRepos = m_oReposNode.IsOk() ? m_oReposNode->GetFactory() : nullptr;
        return m_pRepos;
    }
    VWX::CIssueViewsNode& Views()
    {
        VWX::CIssueViewsNodePtr node = m_pRepos->GetIssueViewsNode();
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    // "title:kind" of the node's children after a forced refresh.
    static std::string Children(VWX::CNode& node)
    {
        node.Refresh(0, true, false);
        std::string out;
        const VCM::CArray<VWX::CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            out += (out.empty() ? "" : " ") + Str(children[i]->GetTreeTxt()) + ":" +
                   std::to_string(children[i].GetType());
        return out;
    }
    static VWX::CNode* Child(VWX::CNode& node, const std::string& title)
    {
        // Returns the first child whose title matches exactly, or null. It does not refresh, so
        // the parent must have been refreshed before. The result is a plain pointer that keeps
        // nothing alive.
        const VCM::CArray<VWX::CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (Str(children[i]->GetTreeTxt()) == title)
                return children[i].GetNode();
        return nullptr;
    }
    // The rows of a list node as "c0|c1|c2|c3".
    static std::vector<std::string> Rows(VWX::CNode& node)
    {
        std::vector<std::string> rows;
        const VCM::CArray<VWX::CNodePtr>& children = node.GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            std::string row;
            // The texts come from the list node and not from the child, and the four columns are
            // reference, display field, state and owner.
            for (int c = 0; c < 4; ++c)
                row += (c ? "|" : "") + Str(node.GetChildListColTxt(children[i], c));
            rows.push_back(row);
        }
        return rows;
    }
    // The items of the node's menu that stay (enabled or persistent), "id text" each.
    std::vector<std::string> Menu(VWX::CNode& node)
    {
        VWX::CCommonMenu menu(m_pFrame, false, false, false);
        std::vector<int> common;
        // The IDs the common menu starts with are noted before the node adds its own items, since
        // afterwards the two could not be told apart.
        for (wxMenuItem* item : menu.GetMenuItems())
            common.push_back(item->GetId());
        node.PopulateTreeMenu(menu);
        std::vector<std::string> out;
        // A std::function is used because the lambda calls itself for submenus. A submenu's own
        // entry is not listed, only the items in it.
        std::function<void(wxMenu*)> walk = [&](wxMenu* m)
        {
            for (wxMenuItem* item : m->GetMenuItems())
            {
                if (item->IsSeparator())
                    continue;
                const int id = item->GetId();
                if (item->GetSubMenu())
                {
                    walk(item->GetSubMenu());
                    continue;
                }
                const bool enabled = node.OnTreeUpdateUI(static_cast<unsigned int>(id));
                if (!enabled && !VWX::CCommonMenu::IsPersistentMenuItem(id))
                    continue;
                // Common items are left out only at the top level; the same ID inside a submenu is
                // still listed.
                if (m == &menu && std::find(common.begin(), common.end(), id) != common.end())
                    continue;
                out.push_back(std::to_string(id) + " " + Str(item->GetItemLabelText()) +
                              (enabled ? "" : " (greyed)"));
            }
        };
        walk(&menu);
        return out;
    }
    static void StoreAnswer(const wchar_t* key, int answer)
    {
        // Leaves the settings as if the user had asked not to see the box again: it is not shown,
        // and the stored answer is used in its place.
        VWX::CDlgConfig config(key, 0, 0);
        config.Write(L"show", false);
        config.Write(L"retcode", static_cast<long>(answer));
    }
    std::vector<std::string> Calls() { return m_oModel.IssueViews().GetCalls(); }

    // The model is declared before the server that refers to it, so it is built first and
    // destroyed last.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VWX::CReposNodePtr m_oReposNode;
    VWX::CReposNodeFactory* m_pRepos = nullptr;
    uint32_t m_nAlice = 0, m_nBob = 0, m_nDevs = 0;
    uint32_t m_nDefect = 0, m_nTask = 0, m_nOpen = 0, m_nFixed = 0, m_nTaskOpen = 0;
    uint32_t m_nCreate = 0, m_nTaskCreate = 0, m_nFix = 0, m_nSummary = 0, m_nTaskSummary = 0;
};

} // namespace TARNIX::TEST
