#pragma once

// A node's list filter: the text typed into the filter bar and the column it applies to, kept
// with the node so the node's lists show the same selection whenever it comes back. One
// filter object per node at most, made on first demand (CNode::GetFilterObject).
//
// Life. Filter bars hold plain pointers to the filter they show, so a filter object may
// outlive its node: when the node goes (or drops the filter), the filter forgets it
// (DetachFromNode), and every operation that would reach the node checks the handle first.
// The filter frees itself once neither its node nor any filter bar holds it: at once when no
// bar shows it, else when the last bar lets it go (DetachFilterbar), after which that bar
// must not use it.
//
// Selection: 1 to 19 filter on list column (selection - 1), 20 on every column, 21 on the
// subclass's own field; 0 until Initialise, 20 after it.

#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

class wxMenu;

namespace TARNIX::VWX
{

enum TFilterSelection : int
{
    FILTER_FIRST_COLUMN = 1, // column 0
    FILTER_LAST_COLUMN = 19, // column 18; lists with more columns offer 19
    FILTER_ALL = 20,         // every column
    FILTER_EXTRA = 21,       // the subclass's own field
};

class CFilterObject
{
public:
    CFilterObject(CPerspectivePtr psp, CNodePtr node);
    virtual ~CFilterObject() = default;
    CFilterObject(const CFilterObject&) = delete;
    CFilterObject& operator=(const CFilterObject&) = delete;

    // The filter bar's drop-down of columns (the caller owns it); null for none.
    virtual wxMenu* GetMenu() { return nullptr; }
    // Stores the text and redraws the node's lists (when the node is still there).
    virtual void SetFilterString(const VCM::CString& text);
    virtual VCM::CString GetFilterString() { return m_strFilter; }
    virtual bool HasFilter() const { return !m_strFilter.IsEmpty(); }
    virtual bool IncludeChild(CNodePtr child) = 0;
    virtual VCM::CString GetDisplayString() { return m_strDescription; }
    virtual void AttachFilterbar() { ++m_nBars; }
    // A filter bar stops showing the filter; the last one frees a filter without a node.
    virtual void DetachFilterbar()
    {
        if (m_nBars > 0)
            --m_nBars;
        ReleaseIfUnused();
    }
    virtual void Initialise() = 0;
    virtual void Reset() {}
    virtual bool DeleteWhenNotNeeded() { return true; }

    bool InUse() { return true; }
    int GetWindowID() const { return m_nWindowID; }
    void SetWindowID(int id) { m_nWindowID = id; }
    int GetSelection() const { return m_nSelection; }
    // Selection := id; description := "Filter '<label>'".
    void SetSelection(int id, const VCM::CString& label);
    CNodePtr GetNode() const { return m_oNode; }
    CPerspectivePtr GetPerspective() const { return m_oPerspective; }
    void DetachFromNode() { m_oNode = CNodePtr(); }
    // Frees the filter when neither a node nor a filter bar holds it.
    void ReleaseIfUnused()
    {
        if (!m_oNode.IsOk() && m_nBars == 0)
            delete this;
    }
    void RegisterDelete() {}
    int GetBarCount() const { return m_nBars; }

protected:
    CPerspectivePtr m_oPerspective; // the perspective the filter was made for
    CNodePtr m_oNode;               // whose children are filtered; empty once the node is gone
    VCM::CString m_strFilter;       // typed text; empty: nothing filtered
    int m_nSelection = 0;           // TFilterSelection, or a column entry
    VCM::CString m_strDescription;  // the bar's text, e.g. "Filter 'All'"
    int m_nWindowID = 0;            // top-level window whose lists apply the filter; 0: none yet
    unsigned char m_nBars = 0;      // filter bars showing the filter now
};

} // namespace TARNIX::VWX
