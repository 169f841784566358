#pragma once

// The merge rules of a repository (a source stream tied to a destination stream): every rule
// ("Merge Rules", kind 134), the rules from one stream ("Merge Rules From", 147) and into one
// stream ("Merge Rules To", 148), and one rule (135) with its changeset lists by state. The
// repository's node factory keeps the rules and their lists by rule ID; the stream's node
// factory keeps its From and To lists. Creating and editing a rule go through the merge rule
// dialog.

#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

#include <memory>

namespace TARNIX::VRO
{
struct TMergePath;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

enum TMergeRuleCommand : unsigned int
{
    CMD_TOGGLE_UNAVAILABLE_RULES = 20267,
    CMD_VIEW_PENDING = 20168,
    CMD_MERGE_FIRST_PENDING = CMDID_RESOLVE,
};

// What the three lists of rules share: the request (destination, source, only the available
// ones) and the rows, whose texts are worked out while the list is produced.
class CMergeRuleListBase : public CNode
{
public:
    CMergeRuleListBase(TNodeType type, CNodeFactory* factory, EImageId image,
                       const VCM::CString& title);

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;

protected:
    virtual CReposNodeFactory* GetReposFactory() const = 0;
    // The request's streams (0: any) and whether the rules on streams the user may not read
    // are left out.
    virtual void GetRequest(unsigned int& destination, unsigned int& source,
                            bool& onlyAvailable) const = 0;
    // The rule dialog's presets of a new rule.
    virtual void GetPresets(unsigned int& source, unsigned int& target) const = 0;
};

class CMergePathsNode : public CMergeRuleListBase
{
public:
    enum TColumn : int
    {
        N_SRCSTREAM_COL = 0,
        N_DSTSTREAM_COL = 1,
        N_TYPE_COL = 2,
        N_PENDINGCOUNT_COL = 3,
    };

    explicit CMergePathsNode(CReposNodeFactory* factory);
    ~CMergePathsNode() override;
    CReposNodeFactory* GetFactory() const { return m_pFactory; }

    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

protected:
    CReposNodeFactory* GetReposFactory() const override { return m_pFactory; }
    void GetRequest(unsigned int& destination, unsigned int& source,
                    bool& onlyAvailable) const override;
    void GetPresets(unsigned int& source, unsigned int& target) const override;

private:
    CReposNodeFactory* m_pFactory; // not owned; owns this node
};

// The rules from (source) or into (destination) the factory's stream.
class CStreamMergeRulesNode : public CMergeRuleListBase
{
public:
    CStreamMergeRulesNode(TNodeType type, CStreamNodeFactory* factory, const VCM::CString& title,
                          bool source);
    CStreamNodeFactory* GetFactory() const { return m_pFactory; }

protected:
    CReposNodeFactory* GetReposFactory() const override;
    void GetRequest(unsigned int& destination, unsigned int& source,
                    bool& onlyAvailable) const override;
    void GetPresets(unsigned int& source, unsigned int& target) const override;

private:
    CStreamNodeFactory* m_pFactory; // not owned; owns this node
    bool m_bSource;
};

class CSrcMergeRulesNode : public CStreamMergeRulesNode
{
public:
    explicit CSrcMergeRulesNode(CStreamNodeFactory* factory);
};

class CDstMergeRulesNode : public CStreamMergeRulesNode
{
public:
    explicit CDstMergeRulesNode(CStreamNodeFactory* factory);
};

class CMergePathNode : public CNode
{
public:
    CMergePathNode(CReposNodeFactory* factory, const VRO::TMergePath& rule);
    ~CMergePathNode() override;

    const VRO::TMergePath& GetMergePath() const { return *m_pRule; }
    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    // A rule list returned the rule again: the record taken, the node redrawn when the
    // pending count changed.
    void UpdateMergePath(const VRO::TMergePath& rule);
    // The streams' texts, worked out by the list that produced the row: their own paths for
    // the name, their parent-walk paths for the columns.
    void SetStreamNames(const VCM::CString& sourceName, const VCM::CString& destinationName,
                        const VCM::CString& sourcePath, const VCM::CString& destinationPath);
    // "source -> destination", with " (count)" while changesets are pending; empty until the
    // stream texts were worked out.
    VCM::CString GetMergePathName() const;
    // The first pending changeset of the rule that is not a child stream's placeholder; empty
    // when there is none or the server cannot be asked.
    CMergePathChangesetNodePtr GetFirstPendingChange();

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override { return GetMergePathName(); }
    bool IsBold() override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    void DeleteRule();

    CReposNodeFactory* m_pFactory;            // not owned; owns this node
    std::unique_ptr<VRO::TMergePath> m_pRule; // never null
    VCM::CString m_strSourceName, m_strDestinationName;
    VCM::CString m_strSourcePath, m_strDestinationPath;
};

} // namespace TARNIX::VWX
