#pragma once

// A task or feature of the user into whose stream changes wait to be merged (kind 165): the
// first merge rule into the item's stream with changesets pending. A rule that merges by
// itself and still has some stopped at a conflicting change: the entry is an update conflict,
// which Resolve merges. Texts and images read the rule as last found; only a refresh and the
// commands ask the server again (and then move to the next rule when the held one has
// nothing left).

#include "vro/VROMergePathEnum.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CMyTaskPendingMergeNode : public CMyTaskSortInterfaceNode, public IPendingMergeItem
{
public:
    enum : unsigned int
    {
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_VIEW_CHANGES = 20168,
        CMD_RESOLVE = CMDID_RESOLVE,
    };
    static constexpr EImageId IMAGE = static_cast<EImageId>(113);
    static constexpr EImageId IMAGE_CONFLICT = static_cast<EImageId>(129);

    CMyTaskPendingMergeNode(CReposNodeFactory* factory, unsigned int itemID);
    ~CMyTaskPendingMergeNode() override;

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    unsigned int GetStreamID() override;
    unsigned int GetPriority() override;
    unsigned int GetStreamDataID() override { return m_nItemID; }

    bool IsConflict() override;
    VCM::CString GetMergeCount() override;

    CStreamTypeNodePtr GetLinkedNode(bool reload);
    const VRO::TStreamData* GetLinkedData();
    // The rule's node, looked for again on reload, or when none is held or the held rule has
    // nothing pending; null when there is none.
    CNode* GetLinkedMergeNode(bool reload);
    // The rule as last found; null while none was.
    const VRO::TMergePath* GetLinkedRule() const { return m_bRule ? &m_tRule : nullptr; }
    void Resolve(CPerspectivePtr psp);
    void ShowPendingChangesList(CPerspectivePtr psp);
    CReposNodeFactory* GetReposFactory() const;
    static int CompareByPriority(const CMyTaskPendingMergeNodePtr& a,
                                 const CMyTaskPendingMergeNodePtr& b);

private:
    bool IsOnline() const;
    void OpenPendingList(CPerspectivePtr psp);

    unsigned int m_nItemID;           // the task or feature
    CStreamTypeNodePtr m_oLinked;     // its node, once fetched
    unsigned int m_nLinkedNodeID = 0; // the item node this entry is a link of; 0 none
    VRO::TMergePath m_tRule;          // the rule as last found
    bool m_bRule = false;             // a rule was found
    unsigned int m_nRuleNodeID = 0;   // the rule node this entry is a link of; 0 none
};

// Registers the entry's maker.
void InstallMyTaskPendingMergeNode(CServices& services);

} // namespace TARNIX::VWX
