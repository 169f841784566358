#pragma once

// The top levels of the server trees and the plug-ins of a server:
// - CRootNode (type 0): the administration tree's top; one child per registered server, and
//   the "Register Server" command.
// - CNavRootNode (129), CNavConnectionNode (130), CNavReposNode (131): the navigation tree of
//   the repository selection; root and repository nodes pass their tree commands to the
//   ordinary root and repository nodes; the server and repository used last are bold.
// - CPluginsNode (177): the "Plugins" list of a connection; CPluginNode (178): one plug-in,
//   with Start and Stop.
//
// The plug-in calls are blocking method calls: they run with the application busy (busy
// cursor, the connection pumped while waiting). A request the server refuses is reported in
// the log with the server's result.

#include "vwx/nodes/VWXServerTree.h"

#include "vro/VROFolderPermissionsEnum.h"

namespace TARNIX::VWX
{

enum TRootNodeCommand : unsigned int
{
    CMD_PLUGIN_START = 20106,
    CMD_REGISTER_SERVER = 20117,
    CMD_PLUGIN_STOP = 20138, // not the revert-unchanged command
};

class CRootNode : public CNode
{
public:
    explicit CRootNode(CServerNodeFactory* factory);

    CServerNodeFactory* GetServerFactory() const;
    VCM::CString GetTabTxt() override { return L"Home"; }
    EImageId GetTabImage(bool) override { return IMAGE_HOME; }
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override { return id == CMD_REGISTER_SERVER; }
    void PopulateTreeMenu(CCommonMenu& menu) override;
};

class CNavRootNode : public CNode
{
public:
    explicit CNavRootNode(CServerNodeFactory* factory);

    CServerNodeFactory* GetServerFactory() const;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    unsigned int m_nRootID; // the root node's ID, from the factory at construction; 0: none
};

class CNavConnectionNode : public CConnectionNodeBase
{
public:
    explicit CNavConnectionNode(CConnectionNodeFactory* factory)
        : CConnectionNodeBase(NODE_NAV_CONNECTION, factory)
    {
    }

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    // The ordinary connection node's proxy.
    VRM::IConnectionProxyBase* GetConnection() const override;
};

class CNavReposNode : public CNode
{
public:
    explicit CNavReposNode(CReposNodeFactory* factory);

    CReposNodeFactory* GetReposFactory() const;
    VCM::CString GetTreeTxt() override;
    bool IsBold() override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    CNode* ReposNode() const;

    unsigned int m_nReposID; // the repository node's ID at construction; 0: none
};

class CPluginsNode : public CNode
{
public:
    explicit CPluginsNode(CConnectionNodeFactory* factory);

    CConnectionNodeFactory* GetConnectionNodeFactory() const;
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
};

class CPluginNode : public CNode
{
public:
    CPluginNode(CConnectionNodeFactory* factory, const VRO::TPluginDetails& details);

    CConnectionNodeFactory* GetConnectionNodeFactory() const;
    unsigned int GetPluginID() const { return m_tDetails.ID; }
    void UpdatePlugin(const VRO::TPluginDetails& details);
    const VRO::TPluginDetails& GetDetails() const { return m_tDetails; }

    VCM::CString GetListColTxt(int col) override;
    // 1 running, 4 the third state, 0 stopped.
    int GetListItemColourEnum() override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    void PopulateListMenu(CCommonMenu& menu) override;

private:
    VRO::TPluginDetails m_tDetails; // as the server last listed it
};

} // namespace TARNIX::VWX
