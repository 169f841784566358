#pragma once

// The server's accounts as nodes of its connection node factory: "Users" and "Groups" (the
// connection node lists them for administrators), "Users And Groups" (never in the tree: the
// source of the user and group check list, every user and then every group), and one node
// per user and per group, refreshed in place with the newest record.
//
// From them the administrator creates (New), edits (Properties, or activating a row) and
// deletes users and groups; the wizards send nothing before Finish. After a change to groups
// or to a user's details the administrator is told once per connection node that users must
// reconnect; the flag lives on the "Users" node.
//
// Refreshes never connect: offline the containers ask for a connection and show nothing.
// "Users" fetches both lists again on every refresh and builds each user's groups column from
// one map of the group list; "Groups" and "Users And Groups" serve the cached lists. Calls
// from the commands run under the connection's progress, pumping and cancellable.

#include "vro/VROUserEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxusers/VWXUsersNodeTypes.h"

#include <unordered_map>

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

class CUsersNode : public CNode
{
public:
    explicit CUsersNode(CConnectionNodeFactory* factory);
    CConnectionNodeFactory* GetConnectionFactory() const;

    bool DisplayedMsg() const { return m_bDisplayedMsg; }
    void SetDisplayedMsg(bool shown) { m_bDisplayedMsg = shown; }
    void OnFileNew() { CreateUser(); }
    // True when the wizard finished and the user was added.
    bool CreateUser();

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

private:
    bool m_bDisplayedMsg = false; // the reconnect warning was shown
};

class CGroupsNode : public CNode
{
public:
    explicit CGroupsNode(CConnectionNodeFactory* factory);
    CConnectionNodeFactory* GetConnectionFactory() const;

    void OnFileNew() { CreateGroup(); }
    bool CreateGroup();

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
};

class CUsersAndGroupsNode : public CNode
{
public:
    explicit CUsersAndGroupsNode(CConnectionNodeFactory* factory);
    CConnectionNodeFactory* GetConnectionFactory() const;

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
};

class CUserNode : public CNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_GROUPS_COL = 1;

    CUserNode(CConnectionNodeFactory* factory, const VRO::TUser& user);
    ~CUserNode() override;
    CConnectionNodeFactory* GetConnectionFactory() const;

    const VRO::TUser& GetUser() const { return m_tUser; }
    void UpdateUser(const VRO::TUser& user) { m_tUser = user; }
    void SetGroupsText(const VCM::CString& text);

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    VRO::TUser m_tUser;
    VCM::CString m_strGroups; // the names of the user's groups, joined by ","
};

class CGroupNode : public CNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_DESCRIPTION_COL = 1;

    CGroupNode(CConnectionNodeFactory* factory, const VRO::TGroup& group);
    ~CGroupNode() override;
    CConnectionNodeFactory* GetConnectionFactory() const;

    const VRO::TGroup& GetGroup() const { return m_tGroup; }
    void UpdateGroup(const VRO::TGroup& group) { m_tGroup = group; }

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;

private:
    VRO::TGroup m_tGroup;
};

// The groups column of a user: the names of the user's groups that the map knows, in the
// user's order, joined by "," (unknown IDs are skipped).
VCM::CString UserGroupsText(const VRO::TUser& user,
                            const std::unordered_map<unsigned int, VCM::CString>& names);

} // namespace TARNIX::VWX
