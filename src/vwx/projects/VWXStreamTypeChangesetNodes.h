#pragma once

// The work submitted to a project item's stream and the recent activity of a project or
// version.
//
// CStreamTypeChangesetsNode (kind 158, "History"): the stream's changesets without a project
// item, the tasks and features submitted with a changeset and the releases made from the
// stream, in the server's order; one per stream node factory. Two of its rows compare the
// stream at those two points, one row compares with the row of work below it.
// CStreamTypeChangesetNode (kind 167): one submitted task or feature with the changeset it came
// with; its commands reach the item or that changeset.
// CStreamDataHistoryActivityNode (kind 169, "Recent Activity"): the history entries of a
// project or version, newest first.
//
// Row texts read only what the refresh fetched and the nodes the factories keep: painting never
// asks the server.

#include "vro/VROStreamData.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VRO
{
class CReposView;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

class CStreamTypeChangesetsNode : public CNode
{
public:
    static constexpr unsigned int CMD_COMPARE = CMDID_COMPARE;

    CStreamTypeChangesetsNode(CStreamNodeFactory* factory, const VRO::TStreamData& item);
    ~CStreamTypeChangesetsNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& item);
    CStreamNodeFactory* GetFactory() const;

    VCM::CString GetTabTxt() override;
    int GetChildListItemColourEnum(CNodePtr child) const override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int column) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnChildListUpdateUI(unsigned int id, CNodePtr child) override;
    bool OnChildListCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;

    // Opens the comparison of the stream at the two rows (left, right); an empty handle stands
    // for an empty point. Nothing happens offline.
    void Compare(CPerspectivePtr psp, CNodePtr first, CNodePtr second);
    // The compare point of a row: a release's stream path, else "<item path>^<changeset>";
    // `itemPath` is filled with the item's stream path on first need and reused.
    VCM::CString GetNodeHeader(VRO::CReposView& view, VCM::CString& itemPath, CNodePtr row);
    // The changeset ID text of a changeset row or of a submitted item's changeset, as the
    // refresh found it; empty when there is none.
    VCM::CString GetChangesetString(CNodePtr row) const;
    // The row compared with `row` by Compare with Previous: the first row below it that is no
    // release; empty when there is none.
    CNodePtr GetEarlierRow(CNodePtr row);

private:
    bool ServerAtLeast2010() const;

    VRO::TStreamData m_tData;
};

class CStreamTypeChangesetNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_ROLLBACK = 20106,
        CMD_CREATE_STREAM_FROM = 20140,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_MERGE_CHANGE_TO = CMDID_MERGE_CHANGES,
        CMD_SHOW_RELEASES = 20369,
        CMD_SHOW_CHANGESET = 20371,
    };

    CStreamTypeChangesetNode(CReposNodeFactory* factory, const VRO::TStreamData& record,
                             bool merged);
    ~CStreamTypeChangesetNode() override;

    CReposNodeFactory* GetFactory() const;
    const VRO::TStreamData& GetData() const { return m_tData; }
    bool IsMerged() const { return m_bMerged; }
    void UpdateData(const VRO::TStreamData& record, bool merged);
    // The changeset ID text of the changeset the list received with the item; empty when it
    // came without one.
    void SetChangesetText(const VCM::CString& text) { m_strChangeset = text; }
    const VCM::CString& GetChangesetText() const { return m_strChangeset; }
    // The owner's name, looked up once and kept.
    VCM::CString GetOwnerString(VRM::IConnectionProxyBase* connection);
    // The node of the item's first changeset: asks the server; empty when it is not found.
    CNodePtr GetChangesetNode();

    EImageId GetListImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;

private:
    VRO::TStreamData m_tData;
    bool m_bMerged;
    bool m_bOwnerKnown = false;
    VCM::CString m_strOwner;
    VCM::CString m_strChangeset;
};

class CStreamDataHistoryActivityNode : public CNode
{
public:
    static constexpr char SORT_BY_HISTORY = 'd';

    CStreamDataHistoryActivityNode(CReposNodeFactory* factory, const VRO::TStreamData& record);
    ~CStreamDataHistoryActivityNode() override;

    CReposNodeFactory* GetFactory() const;
    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& record);
    const VCM::CString& GetProjectName() const { return m_strProject; }

    int Sort(CNodePtr a, CNodePtr b, char column) override;
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int) const override { return 0; }
    VCM::CString GetChildListColTxt(CNodePtr child, int column) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    VRO::TStreamData m_tData;
    VCM::CString m_strProject;
};

} // namespace TARNIX::VWX
