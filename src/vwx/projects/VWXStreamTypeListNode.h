#pragma once

// The list of one project item (node kind 156): the tasks and features below the item, fetched
// with a status filter word, counted by kind and state for the status bar and sorted by ID and
// priority. Menus, commands and columns are those of the item itself (its data node), so the
// list behaves like the item. The repository's node factory keeps one per item; the filter
// chosen for an item therefore stays with it across list and chart views.

#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamTypeListNode : public CNode
{
public:
    // The words of the filter combo box's entries, entry 0 to 7.
    static constexpr unsigned int kFilterWords[8] = {16321, 961, 513, 967, 1031, 2055, 4103, 8129};
    static constexpr unsigned int kDefaultFilter = 967;
    // The entry of a word; 7 for a word outside the table.
    static int FilterEntry(unsigned int word);
    // The word of an entry; 8129 for an entry outside 0 to 6.
    static unsigned int FilterWord(int entry);

    CStreamTypeListNode(CReposNodeFactory* factory, CStreamTypeNodePtr data);
    ~CStreamTypeListNode() override;

    unsigned int GetFilter() const { return m_nFilter; }
    void SetFilter(unsigned int filter) { m_nFilter = filter; }
    CStreamTypeNodePtr GetDataNode() const;
    void UpdateDataNode(CStreamTypeNodePtr data);
    CReposNodeFactory* GetFactory() const;

    VCM::CString GetStatusText() override;
    VCM::CString GetListColTxt(int column) override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    CFilterObject* GetRawFilterObject() override;
    void DoEditPaste() override;

    // The counters of the last refresh.
    enum TCounter
    {
        OPEN_FOLDERS,
        OPEN_FEATURES,
        COMPLETED_FEATURES,
        CLOSED_FEATURES,
        REJECTED_FEATURES,
        OPEN_TASKS,
        COMPLETED_TASKS,
        CLOSED_TASKS,
        REJECTED_TASKS,
        COUNTERS
    };
    unsigned int GetCount(TCounter counter) const { return m_aCounts[counter]; }

private:
    // The data node as a live node; null when it has gone.
    CStreamTypeNode* Data() const;

    unsigned int m_nDataID = 0; // the data node's node ID; 0 none
    unsigned int m_nFilter = kDefaultFilter;
    unsigned int m_aCounts[COUNTERS] = {};
    VCM::CString m_strStatus; // computed by the refresh, never while painting
};

} // namespace TARNIX::VWX
