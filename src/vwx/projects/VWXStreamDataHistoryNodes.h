#pragma once

// The past of one project item as list nodes: its history (one row per change, newest first,
// with the action, the user and the time), one history entry with the changeset submitted
// with the change, and the chain of items and bare streams the item was created from. The
// repository's node factory keeps them by item or history ID.
//
// The action texts are worked out when the list is produced (they may look up names on the
// server); drawing a row never reaches the server.

#include "vro/VROStreamDataHistory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

#include <map>

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamDataHistoryNode : public CNode
{
public:
    static constexpr char SORT_BY_HISTORY = 100;

    CStreamDataHistoryNode(CReposNodeFactory* factory, const VRO::TStreamData& item);
    ~CStreamDataHistoryNode() override;

    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& item);

    VCM::CString GetListColTxt(int column) override;
    // Column 100: history entries by history ID, other rows after them, ties by node ID.
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int) const override { return 0; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int, CPerspectivePtr) override { return true; }
    bool OnTreeUpdateUI(unsigned int) override { return false; }
    void PopulateTreeMenu(CCommonMenu&) override {}
    bool OnListMultiCmd(unsigned int, const VCM::CArray<CNodePtr>&, CPerspectivePtr) override
    {
        return true;
    }
    bool OnListMultiUpdateUI(unsigned int, const VCM::CArray<CNodePtr>&) override { return false; }

private:
    CReposNodeFactory* m_pFactory;
    VRO::TStreamData m_tData;
};

class CStreamDataHistoryItemNode : public CNode
{
public:
    static constexpr unsigned int CMD_VIEW_CHANGESET = 20355;

    CStreamDataHistoryItemNode(CReposNodeFactory* factory, const VRO::TStreamDataHistory& entry);
    ~CStreamDataHistoryItemNode() override;

    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    const VRO::TStreamDataHistory& GetData() const { return m_tEntry; }
    unsigned int GetHistoryID() const { return m_tEntry.HistoryID; }
    void UpdateData(const VRO::TStreamDataHistory& entry);
    // The action's text, worked out by the list that produced the row.
    void SetChangeText(const VCM::CString& text) { m_strChangeText = text; }

    VCM::CString GetListColTxt(int column) override;
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int) const override { return 0; }
    EImageId GetListImage(bool selected) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>&) override { return true; }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListMultiCmd(unsigned int, const VCM::CArray<CNodePtr>&, CPerspectivePtr) override
    {
        return true;
    }
    bool OnListMultiUpdateUI(unsigned int, const VCM::CArray<CNodePtr>&) override { return false; }

    // The image of an entry (by the change it shows and the item's type).
    static EImageId ImageFor(const VRO::TStreamDataHistory& entry);

private:
    void ViewChangeset(CPerspectivePtr psp);

    CReposNodeFactory* m_pFactory;
    VRO::TStreamDataHistory m_tEntry;
    VCM::CString m_strChangeText;
};

class CStreamDataCreationHierarchyNode : public CNode
{
public:
    CStreamDataCreationHierarchyNode(CReposNodeFactory* factory, const VRO::TStreamData& item);
    ~CStreamDataCreationHierarchyNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& item);

    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int column) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int, CPerspectivePtr) override { return true; }
    bool OnTreeUpdateUI(unsigned int) override { return false; }
    void PopulateTreeMenu(CCommonMenu&) override {}
    bool OnListMultiCmd(unsigned int, const VCM::CArray<CNodePtr>&, CPerspectivePtr) override
    {
        return true;
    }
    bool OnListMultiUpdateUI(unsigned int, const VCM::CArray<CNodePtr>&) override { return false; }

private:
    CReposNodeFactory* m_pFactory;
    VRO::TStreamData m_tData;
    std::map<unsigned int, unsigned int> m_mStreamRows; // stream ID -> its row's node ID
};

// Registers the three nodes' makers with the repository's node factory.
void InstallStreamDataHistoryNodes(CServices& services);

} // namespace TARNIX::VWX
