#pragma once

// The form element: one node of an issue form's layout tree, a sizer or a window. The base
// here keeps the tree links, the id, the names and the field binding, and the properties that
// an element takes from its place in a parent sizer; it opens no window itself, so the XRC
// reader can walk a layout over elements of any making.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwe/VWEProperties.h"

#include <wx/dynarray.h>
#include <wx/treebase.h>

class wxSizer;
class wxSizerItem;
class wxWindow;

namespace TARNIX::VWE
{

class CDisplayPanel;

// One row of a table of style flags; a table ends with the row whose category is "end".
struct TPropertyTable
{
    int m_nValue;                // the flag's bits (-1 in the end row)
    const wchar_t* m_pCategory;  // grid category; "end" ends the table
    const wchar_t* m_pCaption;   // property name
    const wchar_t* m_pHelp;      // one sentence
    const wchar_t* m_pStyleName; // the flag's XRC name
};

// The sizer-item flags (category "Layout").
extern const TPropertyTable atControlBaseFlagTable[];
// The window style flags of every window element (category "Styles").
extern const TPropertyTable atControlPropertyTable[];

class CCtrlBase
{
public:
    // What is created; 5, 10 and 11 make elements that report 4, 9 and 9.
    enum TCtrlType : int
    {
        VERTICAL_BOX_SIZER = 0,
        HORIZONTAL_BOX_SIZER = 1,
        FLEX_GRID_SIZER = 2,
        STATIC_TEXT = 3,
        TEXT_CTRL = 4,
        MULTILINE_TEXT_CTRL = 5,
        PANEL = 6,
        NOTEBOOK = 7,
        CHECK_BOX = 8,
        FOREIGN_CTRL = 9,
        FOREIGN_FILES = 10,
        FOREIGN_HISTORY = 11,
        COMBO_BOX = 12,
        LIST_CTRL = 13,
        DATE_PICKER = 14,
        BUTTON = 15,
        RICH_TEXT_CTRL = 16,
        HYPERLINK = 17,
        LAST_CTRL_TYPE = 17,
    };
    enum TChildrenType : int
    {
        CHILDREN_NONE = 0,
        CHILDREN_ONE_SIZER = 1,
        CHILDREN_NOTEBOOK_PAGES = 2,
        CHILDREN_WINDOWS_AND_SIZERS = 3,
    };

    CCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind, TChildrenType rule);
    virtual ~CCtrlBase();
    CCtrlBase(const CCtrlBase&) = delete;
    CCtrlBase& operator=(const CCtrlBase&) = delete;

    // ---- virtual operations ----
    virtual VCM::CString GetTreeText() = 0;
    virtual int GetTreeImage() = 0;
    virtual wxWindow* GetWindow() = 0;
    virtual bool IsSizer() const { return false; }
    // The sizer-item properties, when the element is a sizer item.
    virtual void GetProperties(CProperties& bag);
    virtual void UpdateFromProperties(CProperties& bag);
    // Which alignments the children offer: 0 horizontal, 1 vertical, 2 both, 3 none.
    virtual int GetChildAlignment() const { return 3; }
    virtual void SetName(VCM::CString name);
    virtual void SetField(VCM::CString field) { m_strField = field; }
    virtual VCM::CString GetTitle() = 0;
    virtual int GetIdCount() = 0;
    virtual int GetNextId() = 0;
    virtual void SetIdCount(int count) = 0;
    virtual bool CanHaveDuplicateField() const { return false; }
    // A notebook shows the page at position (others do nothing).
    virtual void SelectPage(int /*position*/) {}
    // A notebook labels the page at position (others do nothing).
    virtual void SetPageLabel(int /*position*/, const VCM::CString& /*label*/) {}

    // ---- tree links ----
    // Inserts child after `after` (first when null); the position, or -1 when appended last.
    int AddChild(CCtrlBase* child, CCtrlBase* after);
    int GetChildPosition(const CCtrlBase* child) const;
    void DeleteChild(int position);
    CCtrlBase* GetFirstChild(int& cursor) const;
    CCtrlBase* GetNextChild(int& cursor) const;
    CCtrlBase* GetLastChild(int& cursor) const;
    CCtrlBase* GetPreviousChild(int& cursor) const;
    CCtrlBase* GetLastChild() const;
    int GetChildCount() const { return m_aChildren.GetCount(); }
    CCtrlBase* GetChild(int position) const { return m_aChildren[position]; }
    CCtrlBase* GetPreviousSibling() const;
    CCtrlBase* GetNextSibling() const;
    void DetachFromParent();
    CCtrlBase* GetParent() const { return m_pParent; }
    void SetParent(CCtrlBase* parent) { m_pParent = parent; }
    CDisplayPanel* GetDisplayPanel() const { return m_pPanel; }
    TCtrlType GetCtrlType() const { return m_eType; }
    int GetId() const { return m_nId; }
    void SetId(int id) { m_nId = id; }
    wxTreeItemId GetTreeItemId() const { return m_oTreeItem; }
    void SetTreeItemId(wxTreeItemId item) { m_oTreeItem = item; }
    bool IsNotebookItem() const { return m_bNotebookItem; }

    // ---- placement ----
    bool CanBeChild(TCtrlType kind) const;
    bool CanIAddSizer() const;
    bool CanBeUsedToAdd(TCtrlType kind) const;
    // The label with "(child)" appended directly when kind may be a child here.
    VCM::CString GetMenuLabel(TCtrlType kind, const VCM::CString& label) const;
    static bool IsSizerKind(TCtrlType kind) { return kind >= 0 && kind <= FLEX_GRID_SIZER; }

    // ---- sizer item ----
    bool IsSizerItem() const;
    wxSizerItem* GetOurSizerItem() const;
    int GetBorder() const;
    int GetStretchFactor() const;
    int GetFlag() const;
    void SetBorder(int border);
    void SetStretchFactor(int factor);
    void SetFlag(int flag);

    // ---- names ----
    // The field when bound, else the own name.
    VCM::CString GetName() const { return m_strField.IsEmpty() ? m_strName : m_strField; }
    VCM::CString GetOwnName() const { return m_strName; }
    // The text after the first ":" (the whole name without one).
    static VCM::CString PreProcessName(const VCM::CString& name);
    VCM::CString GetField() const { return m_strField; }

    // ---- flag tables and choices ----
    static void GetStylePropsFromTable(int style, CProperties& bag, const TPropertyTable* table);
    static void SetStylePropsFromTable(int& style, CProperties& bag, const TPropertyTable* table);
    static int GetComboStyleSelection(int style, const wxArrayInt& values);
    static void SetComboStyleSelection(int& style, const CPropertyNode* choice, int keep);

    // ---- notebooks ----
    // The nearest notebook above, and in page the position of the page holding this element.
    CCtrlBase* GetNotebook(int& page);
    bool MakeVisable();

    // The id the next element takes.
    static int s_nNextCtrlBaseId;

protected:
    CDisplayPanel* m_pPanel;             // the design canvas; not owned
    CCtrlBase* m_pParent;                // null for the root
    TCtrlType m_eType;                   // the kind reported
    TChildrenType m_eChildren;           // which children it takes
    int m_nId;                           // unique in the run unless given back by undo
    VCM::CArray<CCtrlBase*> m_aChildren; // in layout order; not owned
    VCM::CString m_strName;              // own name
    VCM::CString m_strField;             // bound issue field; empty: none
    wxTreeItemId m_oTreeItem;            // the element tree's item
    bool m_bNotebookItem = false;        // lies below a notebook
};

class CSizerCtrlBase : public CCtrlBase
{
public:
    CSizerCtrlBase(CDisplayPanel* panel, CCtrlBase* parent, TCtrlType kind);

    wxWindow* GetWindow() override;
    bool IsSizer() const override { return true; }
    VCM::CString GetTitle() override { return L"Sizer"; }
    int GetIdCount() override { return 0; }
    int GetNextId() override { return 0; }
    void SetIdCount(int) override {}
    virtual wxSizer* GetSizer() = 0;
    // The item at the child's position; null when it is not a child.
    wxSizerItem* GetSizerItem(const CCtrlBase* child);
};

} // namespace TARNIX::VWE
