/*
 * Keeps three structures in step: the element model, the wx sizers and notebook pages that show
 * it, and the element tree beside it. A change goes through the model first (AddChild,
 * DetachFromParent), then through Place or Remove for the layout, then to the tree and the
 * history, and RefitPanel sizes the result. Cut elements leave all layouts and wait on the
 * clipboard or in m_oCutKept until they are pasted or the history can no longer bring them back.
 * GenerateXRC walks the model to write the form; LoadFromXrc empties the canvas and lets
 * CXRCReader build it again through AppendCtrl.
 */
#include "vwe/VWEDisplayPanel.h"

#include "vsr/VSRXRCFileWriter.h"
#include "vwe/VWEDisplayTree.h"
#include "vwe/VWEFrame.h"
#include "vwe/VWESizers.h"
#include "vwe/VWEWindowCtrls.h"

#include <functional>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

CDisplayPanel::CDisplayPanel(wxWindow* parent, CFrame* frame)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxBORDER_NONE | wxTAB_TRAVERSAL | wxHSCROLL | wxVSCROLL),
      m_pFrame(frame), m_oHistory(frame)
{
    SetBackgroundColour(*wxWHITE);
    SetScrollRate(10, 10);
    CreateControls();
}

// An element that is both kept and on the clipboard is left to the second step, so that it is
// deleted once only.
CDisplayPanel::~CDisplayPanel()
{
    // Cut elements are in no layout: the toolkit would leave their sizers behind.
    for (auto& kept : m_oCutKept)
        if (kept.second != m_pClipboard)
            DestroyDetached(kept.second);
    m_oCutKept.clear();
    if (m_pClipboard)
        DestroyDetached(m_pClipboard);
    m_pClipboard = nullptr;
}

// Destroys the window of an earlier root before making the new one. The root panel has proportion
// 0 in a centred row, so it keeps its own fitted size and stands in the middle of a larger canvas
// instead of being stretched.
void CDisplayPanel::CreateControls()
{
    if (m_pRoot)
        m_pRoot->GetWindow()->Destroy();
    m_pRoot = new CPanel(this, nullptr);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxHORIZONTAL);
    const int flags = wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL;
    outer->Add(inner, 1, flags, 0);
    inner->Add(m_pRoot->GetWindow(), 0, flags, 0);
    SetSizer(outer);
    m_pSelection = m_pRoot;
}

// Null leaves the earlier selection as it is. With updateTree the tree selects the item, and its
// selection event comes back here through OnItemSelected with updateTree false, which ends the
// round trip.
void CDisplayPanel::SetSelection(CCtrlBase* element, bool updateTree)
{
    if (!element)
        return;
    m_pSelection = element;
    if (updateTree && m_pFrame && m_pFrame->GetDisplayTree())
        m_pFrame->GetDisplayTree()->SetSelection(element);
    Refresh(true);
}

// Works from the leaves up, so that a window is fitted when the windows inside it already have
// their final size. Null means the whole form, and only then is the canvas itself laid out.
void CDisplayPanel::RefitPanel(CCtrlBase* from)
{
    CCtrlBase* element = from ? from : m_pRoot;
    if (!element)
        return;
    for (int i = 0; i < element->GetChildCount(); ++i)
        RefitPanel(element->GetChild(i));
    if (wxWindow* window = element->GetWindow())
    {
        // Sized first, then laid out: a layout into the old, smaller size would squeeze the
        // toolkit's controls below what they can draw in.
        window->Fit();
        window->Layout();
    }
    if (!from)
    {
        // FitInside sets the scrollable area from the sizer's minimum size, so the scrollbars
        // follow a form that has grown or shrunk.
        Layout();
        FitInside();
    }
}

// Only constructs the element. InsertCtrl adds it to the parent's children and puts it in the
// layout, and it takes the null for a kind not listed here as a failure. The three foreign kinds
// share one class and differ in the id text they are given.
CCtrlBase* CDisplayPanel::MakeCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind)
{
    using T = CCtrlBase;
    switch (kind)
    {
    case T::VERTICAL_BOX_SIZER:
        return new CBoxSizer(this, parent, true);
    case T::HORIZONTAL_BOX_SIZER:
        return new CBoxSizer(this, parent, false);
    case T::FLEX_GRID_SIZER:
        return new CFlexGridSizer(this, parent);
    case T::STATIC_TEXT:
        return new CStaticText(this, parent, L"[Enter a label]");
    case T::TEXT_CTRL:
        return new CTextCtrl(this, parent, false);
    case T::MULTILINE_TEXT_CTRL:
        return new CTextCtrl(this, parent, true);
    case T::PANEL:
        return new CPanel(this, parent);
    case T::NOTEBOOK:
        return new CNotebook(this, parent);
    case T::CHECK_BOX:
        return new CCheckBox(this, parent, L"[Enter a label]");
    case T::FOREIGN_CTRL:
        return new CForeignCtrl(this, parent, CString());
    case T::FOREIGN_FILES:
        return new CForeignCtrl(this, parent, L"ID_FOREIGN_FILES");
    case T::FOREIGN_HISTORY:
        return new CForeignCtrl(this, parent, L"ID_FOREIGN_HISTORY");
    case T::COMBO_BOX:
        return new CComboBox(this, parent);
    case T::LIST_CTRL:
        return new CListCtrl(this, parent);
    case T::DATE_PICKER:
        return new CDatePickerCtrl(this, parent);
    case T::BUTTON:
        return new CButton(this, parent);
    case T::RICH_TEXT_CTRL:
        return new CRichTextCtrl(this, parent);
    case T::HYPERLINK:
        return new CHyperLink(this, parent);
    }
    return nullptr;
}

bool CDisplayPanel::CanPlace(CCtrlBase* parent, CCtrlBase::TCtrlType kind) const
{
    // The kind is checked as a number first, since callers may have cast it from elsewhere; after
    // this a sizer takes any kind.
    if (kind < 0 || kind > CCtrlBase::LAST_CTRL_TYPE || !parent)
        return false;
    if (parent->IsSizer())
        return true;
    // A control holds no elements; a window holds one sizer (a second would delete the first
    // with everything in it); a notebook's pages are windows.
    const CWindowCtrlBase* window = dynamic_cast<const CWindowCtrlBase*>(parent);
    if (!window)
        return false;
    if (parent->CanBeChild(kind))
        return true;
    // Panels and notebooks take a non-sizer even where CanBeChild refuses it. For example, a
    // static text may be put straight into a panel, while a sizer that CanBeChild has refused
    // stays refused.
    const CCtrlBase::TCtrlType type = parent->GetCtrlType();
    if (type != CCtrlBase::PANEL && type != CCtrlBase::NOTEBOOK)
        return false;
    if (CCtrlBase::IsSizerKind(kind))
        return false;
    return true;
}

// Checks the place before anything is made, so a refusal leaves model, layout, tree and history
// untouched. The canvas is not refitted here; callers do that once their change is complete.
CCtrlBase* CDisplayPanel::InsertCtrl(CCtrlBase* parent, CCtrlBase* after, CCtrlBase::TCtrlType kind,
                                     int id)
{
    if (!m_pRoot)
        return nullptr;
    if (!parent)
        parent = m_pRoot;
    if (!CanPlace(parent, kind))
        return nullptr;
    // An `after` that is not a child of this parent is replaced by the last child, so the element
    // goes to the end. PasteCtrlById treats the same case differently and drops it.
    if (after && parent->GetChildPosition(after) < 0)
        after = parent->GetLastChild();
    // Clears a minimum size set on the root, so that the next fit takes its size from what the
    // root holds.
    if (parent == m_pRoot)
        m_pRoot->GetWindow()->SetMinSize(wxSize(-1, -1));
    CCtrlBase* element = MakeCtrl(parent, kind);
    if (!element)
        return nullptr;
    if (id >= 0)
        element->SetId(id);
    const int n = parent->AddChild(element, after);
    Place(parent, element, n);
    // While the history is inactive, as during a load, the tree is left alone and Populate builds
    // it afterwards in one go. With no `after`, the item goes to the top of its parent when the
    // history is active but not recording, and to the end when it records.
    if (m_oHistory.IsActive() && m_pFrame && m_pFrame->GetDisplayTree())
        m_pFrame->GetDisplayTree()->InsertCtrl(parent->GetTreeItemId(), element,
                                               after ? after->GetTreeItemId() : wxTreeItemId(),
                                               !m_oHistory.IsRecording());
    if (m_oHistory.IsRecording())
    {
        // The node names elements by id, with -1 for no predecessor, because pointers would not
        // outlive a delete that is undone later.
        m_oHistory.NewAction(CHistoryNode(element->GetId(), parent->GetId(),
                                          after ? after->GetId() : -1, CHistoryNode::ACTION_INSERT,
                                          element->GetCtrlType(), element->GetName()));
        // A newly recorded action can change which cut elements the history is able to bring back,
        // so the kept ones are checked again.
        ReleaseUnreachable();
    }
    return element;
}

CCtrlBase* CDisplayPanel::AppendCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind)
{
    CCtrlBase* target = parent ? parent : m_pRoot;
    return InsertCtrl(target, target ? target->GetLastChild() : nullptr, kind, -1);
}

// Position n comes from AddChild, and a negative one means the end; it must be tested before the
// cast to size_t, which would turn -1 into a huge index. In a sizer, nested sizers and panels get
// proportion 1 and expand, while other controls get proportion 0 and keep their size; all have a
// border of 5. A control put directly into a panel needs no step here, as it is already a child
// window.
void CDisplayPanel::Place(CCtrlBase* parent, CCtrlBase* element, int n)
{
    if (parent->IsSizer())
    {
        wxSizer* sizer = static_cast<CSizerCtrlBase*>(parent)->GetSizer();
        if (element->IsSizer())
        {
            wxSizer* child = static_cast<CSizerCtrlBase*>(element)->GetSizer();
            if (n < 0)
                sizer->Add(child, 1, wxEXPAND | wxALL, 5);
            else
                sizer->Insert(static_cast<size_t>(n), child, 1, wxEXPAND | wxALL, 5);
        }
        else
        {
            const bool panel = element->GetCtrlType() == CCtrlBase::PANEL;
            const int proportion = panel ? 1 : 0;
            const int flags = panel ? wxEXPAND | wxALL : wxALL;
            if (n < 0)
                sizer->Add(element->GetWindow(), proportion, flags, 5);
            else
                sizer->Insert(static_cast<size_t>(n), element->GetWindow(), proportion, flags, 5);
        }
        return;
    }
    wxWindow* window = parent->GetWindow();
    if (element->IsSizer())
    {
        // SetSizer with true deletes the sizer the window had, together with its nested sizers.
        // CanPlace has to keep a second sizer out before this point.
        window->SetSizer(static_cast<CSizerCtrlBase*>(element)->GetSizer(), true);
        return;
    }
    if (parent->GetCtrlType() == CCtrlBase::NOTEBOOK)
    {
        auto* notebook = static_cast<wxNotebook*>(window);
        if (n < 0)
            notebook->AddPage(element->GetWindow(), L"Tab", false, -1);
        else
            notebook->InsertPage(static_cast<size_t>(n), element->GetWindow(), L"Tab", false, -1);
    }
}

// The result tells who owns the element afterwards: true means DeletePage has already destroyed it
// and the caller must not touch it again, false means the caller still has it to delete or keep. p
// is the position the element had before it left the model.
bool CDisplayPanel::Remove(CCtrlBase* parent, CCtrlBase* element, int p, bool destroy)
{
    if (!parent)
        return false;
    if (parent->IsSizer())
    {
        // Detach drops the sizer's entry without destroying the window or nested sizer, so the
        // element stays usable for a cut or a later delete.
        wxSizer* sizer = static_cast<CSizerCtrlBase*>(parent)->GetSizer();
        if (element->IsSizer())
            sizer->Detach(static_cast<CSizerCtrlBase*>(element)->GetSizer());
        else
            sizer->Detach(element->GetWindow());
        return false;
    }
    wxWindow* window = parent->GetWindow();
    if (element->IsSizer())
    {
        // The sizer is released, not deleted, because the element still refers to it. The
        // comparison keeps a different sizer in the window from being taken out by mistake.
        if (window->GetSizer() == static_cast<CSizerCtrlBase*>(element)->GetSizer())
            window->SetSizer(nullptr, false);
        return false;
    }
    if (parent->GetCtrlType() == CCtrlBase::NOTEBOOK && p >= 0)
    {
        auto* notebook = static_cast<wxNotebook*>(window);
        if (static_cast<size_t>(p) >= notebook->GetPageCount())
            return false;
        if (destroy)
        {
            notebook->DeletePage(static_cast<size_t>(p));
            return true;
        }
        // RemovePage takes the page out but leaves its window alive, which a cut depends on.
        notebook->RemovePage(static_cast<size_t>(p));
    }
    return false;
}

// Deleting an item also deletes the items below it, but only this element's stored id is cleared;
// a caller that keeps the subtree calls ForgetItems as well. With the history inactive nothing
// happens at all, which is why LoadFromXrc empties the tree itself.
void CDisplayPanel::TreeDelete(CCtrlBase* element)
{
    if (!m_oHistory.IsActive() || !m_pFrame || !m_pFrame->GetDisplayTree())
        return;
    const wxTreeItemId item = element->GetTreeItemId();
    if (item.IsOk())
        m_pFrame->GetDisplayTree()->Delete(item);
    element->SetTreeItemId(wxTreeItemId());
}

void CDisplayPanel::DeleteSelectedCtrl()
{
    CCtrlBase* selection = m_pSelection;
    if (!selection || selection == m_pRoot)
        return;
    // The new selection is chosen while the siblings can still be found. With children A, B and C,
    // deleting B selects C, and deleting C selects the parent.
    CCtrlBase* next = selection->GetNextSibling();
    if (!next)
        next = selection->GetParent();
    // DeleteCtrl records one node for each element of the subtree; the multi-action groups them
    // into one step.
    if (m_oHistory.IsRecording())
        m_oHistory.StartMultiAction();
    m_pSelection = next;
    DeleteCtrl(selection);
    SetSelection(next, true);
    RefitPanel(nullptr);
    if (m_oHistory.IsRecording())
        ReleaseUnreachable();
}

namespace
{

// Clears the item ids of a subtree whose items the tree deleted with their parent's.
void ForgetItems(CCtrlBase* element)
{
    element->SetTreeItemId(wxTreeItemId());
    for (int i = 0; i < element->GetChildCount(); ++i)
        ForgetItems(element->GetChild(i));
}

} // namespace

void CDisplayPanel::DeleteCtrl(CCtrlBase* element)
{
    if (!element || element == m_pRoot)
        return;
    // Runs backwards because each call takes a child out of the list. For a panel P with A and B
    // the nodes are recorded as B, A, P; read in reverse they give P, A, B, so the parent and
    // previous sibling that a node names are there before it is needed.
    for (int i = element->GetChildCount() - 1; i >= 0; --i)
        DeleteCtrl(element->GetChild(i));
    // Must come before the element is taken out, since its parent and previous sibling are read
    // from the model.
    if (m_oHistory.IsRecording())
    {
        CCtrlBase* previous = element->GetPreviousSibling();
        CCtrlBase* parent = element->GetParent();
        CHistoryNode node(element->GetId(), parent ? parent->GetId() : -1,
                          previous ? previous->GetId() : -1, CHistoryNode::ACTION_DELETE,
                          element->GetCtrlType(), element->GetName());
        // The element is about to be destroyed, so the node has to carry its properties. A cut
        // needs none, as the element itself is kept.
        CProperties bag;
        element->GetProperties(bag);
        node.SetNewProps(bag);
        m_oHistory.MultiAction(node);
    }
    TreeDelete(element);
    CCtrlBase* parent = element->GetParent();
    // Once detached, the element no longer has a position, and Remove needs it to find the
    // notebook page.
    const int p = parent ? parent->GetChildPosition(element) : -1;
    element->DetachFromParent();
    if (m_pSelection == element)
        m_pSelection = parent ? parent : m_pRoot;
    // A notebook page goes with DeletePage; deleting it here as well would destroy it twice.
    if (!Remove(parent, element, p, true))
        delete element;
}

// Works without the tree or the history: the element has been cut, so its items are already gone
// and its node recorded. The selection falls back to the root if it named anything destroyed here.
void CDisplayPanel::DestroyDetached(CCtrlBase* element)
{
    // Children first, last to first, each out of its parent's layout, as a delete does.
    std::function<void(CCtrlBase*)> destroyChildren = [&](CCtrlBase* parent)
    {
        for (int i = parent->GetChildCount() - 1; i >= 0; --i)
        {
            CCtrlBase* child = parent->GetChild(i);
            destroyChildren(child);
            // Only takes the child out of the parent's list; the child itself is still needed by
            // Remove and the delete below.
            parent->DeleteChild(i);
            if (m_pSelection == child)
                m_pSelection = m_pRoot;
            if (!Remove(parent, child, i, true))
                delete child;
        }
    };
    destroyChildren(element);
    if (m_pSelection == element)
        m_pSelection = m_pRoot;
    delete element;
}

// If A is cut and then B, A moves into m_oCutKept under its id and B becomes the clipboard.
// ReleaseUnreachable then destroys A at once unless the history can bring it back. The cut must
// already be recorded when this is called.
void CDisplayPanel::KeepCut(CCtrlBase* element)
{
    // The element leaving the clipboard stays while a history node can bring it back.
    if (m_pClipboard && m_pClipboard != element)
        m_oCutKept[m_pClipboard->GetId()] = m_pClipboard;
    m_pClipboard = element;
    ReleaseUnreachable();
}

void CDisplayPanel::ReleaseUnreachable()
{
    for (auto it = m_oCutKept.begin(); it != m_oCutKept.end();)
    {
        if (it->second == m_pClipboard || m_oHistory.CanBringBack(it->first))
        {
            ++it;
            continue;
        }
        CCtrlBase* element = it->second;
        // The entry goes before the element does, so the map does not hold a pointer to something
        // destroyed; erase also gives the next valid iterator.
        it = m_oCutKept.erase(it);
        DestroyDetached(element);
    }
}

namespace
{

// ShowItems passes the state on to all windows in the sizer and in the sizers nested in it. A cut
// element has to be hidden because its windows become direct children of the canvas and would
// otherwise be drawn there.
void ShowLayout(CCtrlBase* element, bool show)
{
    if (element->IsSizer())
        static_cast<CSizerCtrlBase*>(element)->GetSizer()->ShowItems(show);
    else if (wxWindow* window = element->GetWindow())
        window->Show(show);
}

} // namespace

void CDisplayPanel::CutSelectedCtrl()
{
    CCtrlBase* element = m_pSelection;
    if (!element || element == m_pRoot)
        return;
    CCtrlBase* next = element->GetNextSibling();
    CCtrlBase* parent = element->GetParent();
    if (!next)
        next = parent;
    // One node covers the whole subtree, because the subtree stays together in memory. Like a
    // delete, the cut is recorded while the element is still in its place.
    if (m_oHistory.IsRecording())
    {
        CCtrlBase* previous = element->GetPreviousSibling();
        m_oHistory.NewAction(CHistoryNode(
            element->GetId(), parent ? parent->GetId() : -1, previous ? previous->GetId() : -1,
            CHistoryNode::ACTION_CUT, element->GetCtrlType(), element->GetName()));
    }
    TreeDelete(element);
    // The children keep their place under the cut element, so their item ids, which went with the
    // parent's item, must be cleared too.
    ForgetItems(element);
    const int p = parent ? parent->GetChildPosition(element) : -1;
    element->DetachFromParent();
    Remove(parent, element, p, false);
    ShowLayout(element, false);
    // Its windows wait on the canvas itself: left under the old parent's window, they would
    // go with it when that element is deleted, and the clipboard would name nothing.
    Reparent(element, this);
    element->SetParent(nullptr);
    KeepCut(element);
    SetSelection(next, true);
    RefitPanel(nullptr);
}

// Asks CanBeChild, which is stricter than the CanPlace test in PasteCtrlById: CanPlace lets some
// elements into panels and notebooks that CanBeChild refuses.
bool CDisplayPanel::CanPasteChild() const
{
    return m_pClipboard && m_pSelection && m_pSelection->CanBeChild(m_pClipboard->GetCtrlType());
}

bool CDisplayPanel::CanPasteSibling() const
{
    return m_pClipboard && m_pSelection && m_pSelection->GetParent() &&
           m_pSelection->GetParent()->CanBeChild(m_pClipboard->GetCtrlType());
}

// Stops at the first real window on each path, since the windows inside it move along with it. A
// sizer holding a text and a nested sizer with a button therefore moves two windows.
void CDisplayPanel::Reparent(CCtrlBase* element, wxWindow* window)
{
    // The windows of a sizer's elements belong to the window the sizer lies in.
    if (element->IsSizer())
    {
        for (int i = 0; i < element->GetChildCount(); ++i)
            Reparent(element->GetChild(i), window);
        return;
    }
    wxWindow* own = element->GetWindow();
    if (own && window && own->GetParent() != window)
        own->Reparent(window);
}

// Goes through the id so that a user's paste and one made for the history take the same path. The
// paste empties the clipboard, so one cut can be pasted once.
void CDisplayPanel::PasteCtrl(CCtrlBase* parent, CCtrlBase* after)
{
    if (!m_pClipboard)
        return;
    PasteCtrlById(m_pClipboard->GetId(), parent, after);
}

void CDisplayPanel::PasteCtrlById(int id, CCtrlBase* parent, CCtrlBase* after)
{
    CCtrlBase* element = nullptr;
    if (m_pClipboard && m_pClipboard->GetId() == id)
        element = m_pClipboard;
    else
    {
        auto it = m_oCutKept.find(id);
        if (it != m_oCutKept.end())
            element = it->second;
    }
    if (!element)
        return;
    if (!parent)
        parent = m_pRoot;
    if (!CanPlace(parent, element->GetCtrlType()))
        return;
    if (after && parent->GetChildPosition(after) < 0)
        after = nullptr;
    // From here on the element belongs to the form. If it stayed on the clipboard or in the map,
    // ReleaseUnreachable or the destructor would destroy it while it is in a layout.
    if (element == m_pClipboard)
        m_pClipboard = nullptr;
    m_oCutKept.erase(id);
    const int n = parent->AddChild(element, after);
    element->SetParent(parent);
    // The windows must have their new parent before Place runs: sizers and notebooks expect the
    // windows they take to be children of the window they manage.
    Reparent(element, parent->GetWindow());
    ShowLayout(element, true);
    Place(parent, element, n);
    // Passing true puts the item at the top of its parent when there is no `after`.
    if (m_oHistory.IsActive())
        RemakeTreeNodes(element, after, true);
    if (m_oHistory.IsRecording())
    {
        m_oHistory.NewAction(CHistoryNode(element->GetId(), parent->GetId(),
                                          after ? after->GetId() : -1, CHistoryNode::ACTION_PASTE,
                                          element->GetCtrlType(), element->GetName()));
        ReleaseUnreachable();
    }
    RefitPanel(nullptr);
}

// The parent's tree item must exist already; the tree then adds the items of the whole subtree
// below it.
void CDisplayPanel::RemakeTreeNodes(CCtrlBase* element, CCtrlBase* after, bool first)
{
    if (!m_pFrame || !m_pFrame->GetDisplayTree() || !element->GetParent())
        return;
    m_pFrame->GetDisplayTree()->InsertCtrl(element->GetParent()->GetTreeItemId(), element,
                                           after ? after->GetTreeItemId() : wxTreeItemId(), first);
}

CString CDisplayPanel::GetBackgroundColourProp(const CProperties& bag)
{
    // A missing transparency property counts the same as a set one: no colour is returned.
    CPropertyNode* node = nullptr;
    if (!bag.GetPropertyByName(L"Background Transparent", node, false) || node->m_bValue)
        return CString();
    if (!bag.GetPropertyByName(L"Background Colour", node, false) && !node)
        return CString();
    return node ? node->m_strValue : CString();
}

// A missing property leaves -1, which wx reads as its default for that dimension.
wxSize CDisplayPanel::GetSizeProp(const CProperties& bag)
{
    wxSize size(-1, -1);
    CPropertyNode* node = nullptr;
    if (bag.GetPropertyByName(L"Width", node, false))
        size.SetWidth(node->m_nValue);
    if (bag.GetPropertyByName(L"Height", node, false))
        size.SetHeight(node->m_nValue);
    return size;
}

namespace
{

CString TextOf(const CProperties& bag, const wchar_t* name)
{
    CPropertyNode* node = nullptr;
    return bag.GetPropertyByName(name, node, false) ? node->m_strValue : CString();
}

int NumberOf(const CProperties& bag, const wchar_t* name)
{
    CPropertyNode* node = nullptr;
    return bag.GetPropertyByName(name, node, false) ? node->m_nValue : 0;
}

// Negative values become 0, since a plain cast would turn -1 into 4294967295 with a 32-bit int.
unsigned int Unsigned(int value)
{
    return value < 0 ? 0u : static_cast<unsigned int>(value);
}

} // namespace

CString CDisplayPanel::GenerateXRC()
{
    VSR::CXRCFileWriter writer;
    if (!writer.CreateXRCBuffer())
        return CString();
    if (m_pRoot)
        GenerateControl(writer, m_pRoot);
    // GenerateControl closes whatever it opens, so this closes the element that was open before
    // the root was written. The content must be fetched after it and before EndFile.
    writer.EndElement();
    CString text;
    writer.GetBufferContent(text);
    writer.EndFile();
    return text;
}

// Counts the XML elements it opens and closes that many after the children are written, so that
// the children lie inside them. A panel in a sizer opens two, the sizer item and the panel; a
// button there opens only the sizer item, as the Write calls leave nothing open.
void CDisplayPanel::GenerateControl(VSR::CXRCFileWriter& writer, CCtrlBase* element)
{
    CProperties bag;
    element->GetProperties(bag);
    int opened = 0;
    if (element->IsSizerItem())
    {
        writer.StartSizerItemElement(bag.GetSizerItemFlags(),
                                     Unsigned(NumberOf(bag, L"Border Width")),
                                     Unsigned(NumberOf(bag, L"Stretch Factor")));
        ++opened;
    }
    const CString name = element->GetName();
    const CString style = bag.GetStyleFlags();
    const CString label = TextOf(bag, L"Label");
    const CString tooltip = TextOf(bag, L"ToolTip");
    const CString bg = GetBackgroundColourProp(bag);
    const wxSize size = GetSizeProp(bag);
    using T = CCtrlBase;
    switch (element->GetCtrlType())
    {
    case T::VERTICAL_BOX_SIZER:
        writer.StartBoxSizerElement(true);
        ++opened;
        break;
    case T::HORIZONTAL_BOX_SIZER:
        writer.StartBoxSizerElement(false);
        ++opened;
        break;
    case T::FLEX_GRID_SIZER:
    {
        auto* grid = static_cast<CFlexGridSizer*>(element);
        writer.StartFlexGridElement(Unsigned(NumberOf(bag, L"Columns")), grid->GrowableCols(),
                                    grid->GrowableRows());
        ++opened;
        break;
    }
    case T::STATIC_TEXT:
        writer.WriteStaticTextElement(name, label, tooltip, bg);
        break;
    case T::TEXT_CTRL:
        writer.WriteTextCtrlElement(name, style, label, tooltip, bg, size);
        break;
    case T::PANEL:
    {
        CPropertyNode* tab = nullptr;
        // The property being present is what marks the panel as a notebook page, and it then gets
        // a page element around it.
        if (bag.GetPropertyByName(L"Tab Label", tab, false))
        {
            writer.StartNotebookPageElement(tab->m_strValue);
            ++opened;
        }
        writer.StartPanelElement(name, style, tooltip, bg);
        ++opened;
        break;
    }
    case T::NOTEBOOK:
        writer.StartNotebookElement(name, style, tooltip, bg);
        ++opened;
        break;
    case T::CHECK_BOX:
        writer.WriteCheckboxElement(name, label, false, tooltip, bg, size);
        break;
    case T::FOREIGN_CTRL:
        writer.WriteUnknownControl(name, tooltip, bg, size);
        break;
    case T::COMBO_BOX:
        writer.WriteComboElement(name, style, tooltip, bg, size);
        break;
    case T::LIST_CTRL:
        writer.WriteListCtrlElement(name, style, tooltip, bg, size);
        break;
    case T::DATE_PICKER:
        writer.WriteDatePickerCtrlElement(name, style, tooltip, bg, size);
        break;
    case T::BUTTON:
        writer.WriteButtonElement(name, label, style, tooltip, bg, size);
        break;
    case T::RICH_TEXT_CTRL:
        writer.WriteRichTextCtrlElement(name, style, label, tooltip, bg, size);
        break;
    case T::HYPERLINK:
        writer.WriteHyperLinkElement(name, label, style, tooltip, bg, size);
        break;
    default:
        break;
    }
    for (int i = 0; i < element->GetChildCount(); ++i)
        GenerateControl(writer, element->GetChild(i));
    for (int i = 0; i < opened; ++i)
        writer.EndElement();
}

// Runs in a fixed order: check the text, empty the form with the history inactive, build the new
// one, and only then start the history and fill the tree. An empty text skips the check and leaves
// an empty form.
bool CDisplayPanel::LoadFromXrc(const CString& text, bool keepModified)
{
    m_strLoadError.clear();
    m_strLoadWarning.clear();
    // A text that does not parse changes nothing: the design stays, and so do its history
    // and its modified state.
    if (!text.IsEmpty())
    {
        VCM::CXMLParser check(0);
        _xmlNode* root = nullptr;
        if (!check.ParseStringToDoc(text, root))
        {
            // The reader is run here for its error message.
            CXRCReader reader(this);
            reader.ParseXRC(text);
            m_strLoadError = reader.GetError();
            return false;
        }
    }
    const bool wasModified = m_oHistory.IsDirty();
    // Inactive: nothing of the load is recorded, and the tree is built afresh at the end.
    m_oHistory.Reset(wasModified);
    if (m_pFrame && m_pFrame->GetDisplayTree())
        m_pFrame->GetDisplayTree()->DeleteAllItems();
    // The canvas elements still hold ids of items just deleted. Without this, the selection
    // changes in the loop below would ask the tree to select them.
    if (m_pRoot)
        ForgetItems(m_pRoot);
    // Each pass deletes the last child of the root with its subtree; the history is inactive, so
    // nothing is recorded.
    while (m_pRoot && m_pRoot->GetChildCount() > 0)
    {
        m_pSelection = m_pRoot->GetChild(m_pRoot->GetChildCount() - 1);
        DeleteSelectedCtrl();
    }
    // Must be worked out before m_strBaseLine takes the new text. With keepModified, an unmodified
    // form loaded again from the same text stays unmodified, while a different text marks it
    // modified; without keepModified the result is unmodified.
    const bool modified = keepModified && (wasModified || text != m_strBaseLine);
    m_oHistory.Reset(modified);
    // Kept elements the reset history cannot bring back are destroyed, but the clipboard survives
    // and can be pasted into the new form.
    ReleaseUnreachable();
    if (!text.IsEmpty())
    {
        CXRCReader reader(this);
        reader.ParseXRC(text);
        const CArray<CString>& skipped = reader.GetSkippedClasses();
        for (int i = 0; i < skipped.GetCount(); ++i)
            m_strLoadWarning += (i ? L", " : L"") + skipped[i];
    }
    m_pSelection = m_pRoot;
    m_oHistory.Start();
    if (m_pFrame && m_pFrame->GetDisplayTree())
        m_pFrame->GetDisplayTree()->Populate();
    m_strBaseLine = text;
    RefitPanel(nullptr);
    return true;
}

// Makes the given text the new baseline and marks the form unmodified. As in LoadFromXrc, the
// history stays inactive after a reset until it is started again.
void CDisplayPanel::ResetHistory(const CString& text)
{
    m_strBaseLine = text;
    m_oHistory.Reset(false);
    ReleaseUnreachable();
}

// The kept elements are checked only when the step is finished, because the step itself may still
// need one of them for PasteCtrlById.
bool CDisplayPanel::Undo()
{
    const bool done = m_oHistory.Undo();
    ReleaseUnreachable();
    return done;
}

bool CDisplayPanel::Redo()
{
    const bool done = m_oHistory.Redo();
    ReleaseUnreachable();
    return done;
}

// Without a frame the output arguments stay exactly as the caller set them.
void CDisplayPanel::GetFields(CCtrlBase::TCtrlType kind, const CString& currentField,
                              CArray<CString>& names, wxArrayInt& ids, int& selection)
{
    if (m_pFrame)
        m_pFrame->GetFields(kind, currentField, names, ids, selection);
}

} // namespace TARNIX::VWE
