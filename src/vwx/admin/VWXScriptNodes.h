#pragma once

// The server's scripts and a repository's scripts as nodes: each "Scripts" node lists one
// node per script ("Triggers", "Server", "Unknown"), kept across refreshes; a script node
// shows the script editor, which reads and writes the text through the node. A server
// script keeps one editor for the node's life; a repository script gets a new one each time.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXScriptSource.h"
#include "vwxadmin/VWXAdminNodeTypes.h"

#include <wx/weakref.h>

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CReposNodeFactory;

class CScriptsNode : public CNode
{
public:
    explicit CScriptsNode(CConnectionNodeFactory* factory);
    CConnectionNodeFactory* GetConnectionNodeFactory() const { return m_pFactory; }
    int GetListColCount() const override { return 1; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    CConnectionNodeFactory* m_pFactory; // not owned
};

class CReposScriptsNode : public CNode
{
public:
    explicit CReposScriptsNode(CReposNodeFactory* factory);
    CReposNodeFactory* GetReposNodeFactory() const { return m_pFactory; }
    int GetListColCount() const override { return 1; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    CReposNodeFactory* m_pFactory; // not owned
};

// What both script nodes share: the text through the list their factory reaches.
class CScriptNodeBase : public CNode, public IScriptSource
{
public:
    CScriptNodeBase(TNodeType type, CNodeFactory* factory, unsigned short id,
                    const VCM::CString& name);
    unsigned short GetScriptID() const { return m_nID; }
    // The text on the server; empty when it cannot be read.
    VCM::CString GetScriptText();
    bool SetScriptText(const VCM::CString& text, VCM::CString& error);
    TLoad LoadScriptText(VCM::CString& text) override;
    bool SaveScriptText(const VCM::CString& text, VCM::CString& error) override;

protected:
    unsigned short m_nID;
    VCM::CString m_strName;
};

class CScriptNode : public CScriptNodeBase
{
public:
    CScriptNode(CConnectionNodeFactory* factory, unsigned short id, const VCM::CString& name);
    ~CScriptNode() override;
    CConnectionNodeFactory* GetConnectionNodeFactory() const { return m_pFactory; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    VRM::IConnectionProxyBase* GetScriptProxy() override;

private:
    CConnectionNodeFactory* m_pFactory; // not owned
    IWndDetail* m_pEditor = nullptr;    // the editor, while its window lives
    wxWeakRef<wxWindow> m_pEditorWnd;   // its window
};

class CReposScriptNode : public CScriptNodeBase
{
public:
    CReposScriptNode(CReposNodeFactory* factory, unsigned short id, const VCM::CString& name);
    CReposNodeFactory* GetReposNodeFactory() const { return m_pFactory; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    VRM::IConnectionProxyBase* GetScriptProxy() override;

private:
    CReposNodeFactory* m_pFactory; // not owned
};

} // namespace TARNIX::VWX
