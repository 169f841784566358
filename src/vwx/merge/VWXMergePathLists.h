#pragma once

// The lists below a merge rule that sort the source stream's changesets by their state along
// the rule: merged (kind 137, the destination's changesets that integrate the source's),
// unmerged (138), pending (139), excluded (140), in progress (141) and partially merged (142,
// servers from 2012.2 on). All but the merged list show merge-rule changeset rows, on which
// the user merges or moves several changesets at once. The repository's node factory keeps
// each list by rule ID.

#include "vwx/nodes/VWXNode.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

#include <memory>

namespace TARNIX::VRO
{
struct TMergePath;
struct TChange;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The rows of the changesets of a rule's source stream in one state, for the lists and for the
// pending merges; the rows' stream texts are worked out with them. False when the listing
// failed or was cancelled (reported); offline it gives true and no rows.
bool ListMergeRuleRows(CReposNodeFactory* factory, const VRO::TMergePath& rule,
                       unsigned short state, int getType, VCM::CArray<CNodePtr>& rows);

class CMergePathUnmergedChangesetsNodeBase : public CNode
{
public:
    CMergePathUnmergedChangesetsNodeBase(CReposNodeFactory* factory, TNodeType type, EImageId image,
                                         const VCM::CString& title, const VRO::TMergePath& rule,
                                         unsigned short state);
    ~CMergePathUnmergedChangesetsNodeBase() override;

    const VRO::TMergePath& GetMergePath() const { return *m_pRule; }
    void UpdateMergePath(const VRO::TMergePath& rule);
    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    unsigned short GetState() const { return m_nState; }

    VCM::CString GetListColTxt(int col) override;
    // "Ref No" and "Date" by their values, the others by their texts.
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

protected:
    // The get type of the submitted changesets asked for; 0: the rule's change list.
    virtual int GetListType() const { return 0; }
    // The commands offered for several rows.
    virtual bool OffersForSeveral(unsigned int id) const = 0;

private:
    CReposNodeFactory* m_pFactory; // not owned; owns this node
    std::unique_ptr<VRO::TMergePath> m_pRule;
    unsigned short m_nState;
};

class CMergePathUnmergedChangesetsNode : public CMergePathUnmergedChangesetsNodeBase
{
public:
    CMergePathUnmergedChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);

protected:
    int GetListType() const override { return 4; }
    bool OffersForSeveral(unsigned int id) const override;
};

class CMergePathPartialChangesetsNode : public CMergePathUnmergedChangesetsNodeBase
{
public:
    CMergePathPartialChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);

protected:
    int GetListType() const override { return 13; }
    bool OffersForSeveral(unsigned int id) const override;
};

class CMergePathPendingChangesetsNode : public CMergePathUnmergedChangesetsNodeBase
{
public:
    CMergePathPendingChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);

protected:
    bool OffersForSeveral(unsigned int id) const override;
};

class CMergePathExcludedChangesetsNode : public CMergePathUnmergedChangesetsNodeBase
{
public:
    CMergePathExcludedChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);

protected:
    bool OffersForSeveral(unsigned int id) const override;
};

class CMergePathInProgressChangesetsNode : public CMergePathUnmergedChangesetsNodeBase
{
public:
    CMergePathInProgressChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);

protected:
    bool OffersForSeveral(unsigned int id) const override;
};

// The destination's changesets that merged the source's along the rule.
class CMergePathMergedChangesetsNode : public CNode
{
public:
    CMergePathMergedChangesetsNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);
    ~CMergePathMergedChangesetsNode() override;

    const VRO::TMergePath& GetMergePath() const { return *m_pRule; }
    void UpdateMergePath(const VRO::TMergePath& rule);
    CReposNodeFactory* GetFactory() const { return m_pFactory; }

    VCM::CString GetListColTxt(int col) override;
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    CReposNodeFactory* m_pFactory; // not owned; owns this node
    std::unique_ptr<VRO::TMergePath> m_pRule;
};

} // namespace TARNIX::VWX
