#pragma once

// The server's policy sets as nodes: "Policy Admin", which lists every set, and one node per
// set with its name, user or group, stream and repository. Properties edits a set in its
// sheet, Delete removes it on the server; New and Copy run the new policy set wizard (when the
// administration windows installed one). After the first change under a connection the
// administrator is told once that users must reconnect.

#include "vro/VROMIMEEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxadmin/VWXAdminNodeTypes.h"

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

class CPolicySetsNode : public CNode
{
public:
    explicit CPolicySetsNode(CConnectionNodeFactory* factory);

    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

    void OnFileNew();
    bool DisplayedConnectionMsg() const { return m_bDisplayedConnectionMsg; }
    void SetDisplayedConnectionMsg(bool shown) { m_bDisplayedConnectionMsg = shown; }
    CConnectionNodeFactory* GetConnectionFactory() const { return m_pFactory; }

    // The new policy set wizard: parent, connection, the ID of the set to copy (0: none);
    // true when it completed.
    using TWizardOpener =
        std::function<bool(wxWindow*, VRM::IConnectionProxyBase*, unsigned int copyFrom)>;
    static const TWizardOpener& GetWizardOpener();

private:
    CConnectionNodeFactory* m_pFactory; // not owned
    bool m_bDisplayedConnectionMsg = false;
};

class CPolicySetNode : public CNode
{
public:
    static constexpr int N_NAME_COL = 0;
    static constexpr int N_USER_COL = 1;
    static constexpr int N_STREAM_COL = 2;
    static constexpr int N_REPOS_COL = 3;

    CPolicySetNode(const VRO::TPolicySet& set, CConnectionNodeFactory* factory);

    // A newer record of the same set: the texts of the IDs that changed are resolved again.
    void Update(const VRO::TPolicySet& set);
    unsigned int GetPolicySetID() const { return m_tSet.m_nID; }
    const VRO::TPolicySet& GetPolicySet() const { return m_tSet; }
    CConnectionNodeFactory* GetConnectionFactory() const { return m_pFactory; }

    VCM::CString GetListColTxt(int column) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override { return OnListCmd(id, psp); }
    bool OnTreeActivateItem(CPerspectivePtr psp) override { return OnListActivateItem(psp); }
    bool OnTreeUpdateUI(unsigned int id) override { return OnListUpdateUI(id); }

    // The commands; true when the server took the change.
    bool EditSet();
    bool CopySet();
    bool DeleteSet();

private:
    CConnectionNodeFactory* m_pFactory; // not owned
    VRO::TPolicySet m_tSet;             // the record last given
    VCM::CString m_strRepos;
    VCM::CString m_strStream;
    VCM::CString m_strUser;
};

// The opener of CPolicySetsNode that the admin family fills in the program's services.
struct CPolicySetsNodeOpeners
{
    CPolicySetsNode::TWizardOpener m_fWizard;
};

} // namespace TARNIX::VWX
