/*
 * Builds the model in SetUp, before any connection exists, so a test decides itself whether to
 * call Connect or Register. After connecting, the helpers work in a chain: an ID is looked up in
 * the connection's list of types, the record gets the node from the connection's factory, and the
 * node is refreshed and read as plain strings. Repeated calls for the same type reach the same
 * node, so a change made through one reference shows through another. The node helpers use
 * m_pFactory and therefore need a connected server.
 */
#pragma once

// The issue administration windows against the stateful test server: two types ("Bug" with
// the fixture's states Open and Closed, three actions and a field; "Task" with nothing), the
// nodes installed, and helpers that read the lists as the views show them.

#include "vwx/VWXIssueTestSupport.h"

#include "vro/VROIssueTypeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissueadmin/VWXIssueAdminNodeRows.h"
#include "vwxissueadmin/VWXIssueAdminNodes.h"
#include "vwxissueadmin/VWXIssueAdminStartup.h"

#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{

// The object types of the issue lists at the server.
constexpr uint8_t kTypeList = 15;
constexpr uint8_t kStateList = 16;
constexpr uint8_t kActionList = 17;
constexpr uint8_t kFieldList = 18;

inline std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

class CIssueAdminTest : public CIssueServerTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the lines below build on its model and on the inherited IDs
        // of "Bug", Open and Closed.
        CIssueServerTest::SetUp();
        VWX::InstallIssueAdminWindows(VWX::Services());
        m_nTask = m_oModel.AddIssueType("Task", "TASK-%d");
        m_nResolveAction = m_oModel.AddIssueAction(m_nType, "Resolve", m_nOpen, m_nClosed);
        m_nCloseAction = m_oModel.AddIssueAction(m_nType, "Close", m_nOpen, m_nClosed);
        m_nReopenAction = m_oModel.AddIssueAction(m_nType, "Reopen", m_nClosed, m_nOpen);
        // Each state holds the actions that may start from it: Resolve and Close from Open, Reopen
        // from Closed. The transition matrix edits these same lists.
        m_oModel.SetValidActions(m_nOpen, {m_nResolveAction, m_nCloseAction});
        m_oModel.SetValidActions(m_nClosed, {m_nReopenAction});
        m_nPriority = AddField("Priority", 1);
        // Gives the field a user, so that a test can see a field delete clear the actions'
        // references too.
        m_oModel.SetMandatoryField(m_nResolveAction, m_nPriority, true);
        // This is a copy of the model's entry, so the creation action counts only once
        // ModifyIssueType writes it back. Index 0 is "Bug", as "Task" was added after it.
        TModelIssueType bug = m_oModel.GetIssueTypes()[0];
        bug.m_nCreation = m_nResolveAction;
        m_oModel.ModifyIssueType(bug);
    }
    // The factory of a registered server that is not connected.
    VWX::CConnectionNodeFactory* Register()
    {
        VRM::CServerInfo entry = PeerRegistration(2170, false);
        // ASSERT_TRUE cannot stand in a function that returns a value; a null result is left for
        // the caller to assert.
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        return node.IsOk() ? node->GetFactory() : nullptr;
    }
    VWX::CNode& Admin()
    {
        VWX::CNode* admin = VWX::GetIssueAdminNode(*m_pFactory).GetNode();
        EXPECT_NE(admin, nullptr);
        admin->Refresh(0, true, false);
        return *admin;
    }
    // Reads what the client holds, not the model. A failed lookup fails the test and still returns
    // the default record.
    VRO::TIssueType Type(uint32_t id)
    {
        VRO::TIssueType type;
        auto types = Connection()->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
        EXPECT_TRUE(types.IsOk() && types->GetByID(id, type));
        return type;
    }
    // Passing the current record has an effect: a type node that is already kept takes it over.
    // The children need a separate Refresh.
    VWX::CNode& TypeNode(uint32_t id)
    {
        VWX::CIssueAdminTypeNodePtr node = VWX::GetIssueAdminTypeNode(*m_pFactory, Type(id));
        EXPECT_TRUE(node.IsOk());
        return *node.GetNode();
    }
    // A list node of the type "Bug", refreshed first unless told not to.
    VWX::CNode& List(VWX::TNodeType kind, bool refresh = true)
    {
        // Only the five kinds below a type give a node here. With refresh off, the node keeps the
        // title and rows of its last refresh, which the rename test relies on.
        VWX::CNode* node = VWX::GetIssueAdminListNode(*m_pFactory, kind, Type(m_nType)).GetNode();
        EXPECT_NE(node, nullptr);
        if (refresh)
            node->Refresh(0, true, false);
        return *node;
    }
    static std::vector<std::string> TreeTexts(VWX::CNode& node)
    {
        std::vector<std::string> out;
        VWX::CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node.GetFirstTreeChildItem(child, pos); more;
             more = node.GetNextTreeChildItem(child, pos))
            out.push_back(Str(child->GetTreeTxt()));
        return out;
    }
    static std::vector<std::string> Headers(VWX::CNode& node)
    {
        std::vector<std::string> out;
        for (int col = 0; col < node.GetListColCount(); ++col)
            out.push_back(Str(node.GetListColHeader(col)));
        return out;
    }
    // The list rows as "column 0|column 1|...".
    static std::vector<std::string> Rows(VWX::CNode& node, int columns)
    {
        std::vector<std::string> out;
        VWX::CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node.GetFirstListChildItem(child, pos); more;
             more = node.GetNextListChildItem(child, pos))
        {
            std::string row;
            // The bar comes before every column but the first, so two columns of the state Open
            // give "Open|Open".
            for (int col = 0; col < columns; ++col)
                row += (col ? "|" : "") + Str(child->GetListColTxt(col));
            out.push_back(row);
        }
        return out;
    }
    // Matches the whole text of column 0, marker included: the creation action is found as
    // "Resolve (Creation)", not as "Resolve". Null means that no row has the name.
    static VWX::CNode* Item(VWX::CNode& node, const char* name)
    {
        VWX::CNodePtr child;
        unsigned int pos = 0;
        for (bool more = node.GetFirstListChildItem(child, pos); more;
             more = node.GetNextListChildItem(child, pos))
            if (Str(child->GetListColTxt(0)) == name)
                return child.GetNode();
        return nullptr;
    }

    uint32_t m_nTask = 0;
    uint32_t m_nResolveAction = 0;
    uint32_t m_nCloseAction = 0;
    uint32_t m_nReopenAction = 0;
    uint32_t m_nPriority = 0;
};

} // namespace TARNIX::TEST
