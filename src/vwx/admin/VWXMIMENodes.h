#pragma once

// The server's file types as nodes: "File Types" (a list of every type) and one node per
// type, made and kept by the connection node factory (the server's types) or by a
// repository's node factory (reached through the repository's view). From them an
// administrator adds a type (New), edits one (Properties, or activating it), makes one from a
// copy of another (Copy) and deletes one; the property sheet sends the add or update itself.
// After the first change under a "File Types" node the administrator is told once that users
// must update their workspaces.

#include "vdb/VDBMIMETable.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxadmin/VWXAdminNodeTypes.h"

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CReposNodeFactory;

class CMIMEAdminNode : public CNode
{
public:
    static constexpr int N_TYPE_COL = 0;
    static constexpr int N_SUBTYPE_COL = 1;
    static constexpr int N_FILTERS_COL = 2;

    explicit CMIMEAdminNode(CReposNodeFactory* factory);
    explicit CMIMEAdminNode(CConnectionNodeFactory* factory);

    bool DisplayedUpdateMsg() const { return m_bDisplayedUpdateMsg; }
    void SetDisplayedUpdateMsg(bool shown) { m_bDisplayedUpdateMsg = shown; }
    CReposNodeFactory* GetReposFactory() const { return m_pReposFactory; }
    CConnectionNodeFactory* GetConnFactory() const { return m_pConnFactory; }

    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

private:
    CReposNodeFactory* m_pReposFactory = nullptr;     // not owned; null on a connection
    CConnectionNodeFactory* m_pConnFactory = nullptr; // not owned; null under a repository
    bool m_bDisplayedUpdateMsg = false;               // the update reminder was shown
};

class CMIMENode : public CNode
{
public:
    CMIMENode(CReposNodeFactory* factory, const VDB::TMIMERecord& type);
    CMIMENode(CConnectionNodeFactory* factory, const VDB::TMIMERecord& type);

    void UpdateMIME(const VDB::TMIMERecord& type) { m_tRecord = type; }
    // The type's name, the key the factories keep the node under (hides the node kind).
    VCM::CString GetType() const { return m_tRecord.Type; }
    const VDB::TMIMERecord& GetRecord() const { return m_tRecord; }

    VCM::CString GetListColTxt(int column) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

    // The commands; true when the server took the change.
    bool EditType();
    bool CopyType();
    bool DeleteType();

private:
    void SetImage();

    CReposNodeFactory* m_pReposFactory = nullptr;
    CConnectionNodeFactory* m_pConnFactory = nullptr;
    VDB::TMIMERecord m_tRecord; // the type as last read or stored
};

} // namespace TARNIX::VWX
