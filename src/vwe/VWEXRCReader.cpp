/*
 * Builds a form on the design canvas from XRC text. ParseXRC has the text parsed by libxml2, sets
 * a CXMLTreeWrapper on the root and hands its first child to ProcessObject, which picks a handler
 * by the class attribute; handlers create controls through the builder and come back to
 * ProcessObject for nested objects. They all move the same wrapper, so every MakeCurrent must be
 * matched by MakeParentCurrent before a loop over children goes on. Settings travel in a
 * CProperties bag that is read from the control, changed and written back. Objects that cannot be
 * placed are listed by class name while the rest still loads.
 */
#include "vwe/VWEXRCReader.h"

#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <wx/colour.h>

#include <climits>
#include <cwchar>
#include <memory>

namespace TARNIX::VWE
{

using VCM::CArray;
using VCM::CString;

namespace
{

// Objects nested deeper than this are skipped: a real form is a few levels deep, and the
// toolkit's windows do not nest without end.
constexpr int kMaxObjectDepth = 64;

// libxml2 strings are UTF-8 and may be null, for instance the content of an element node; null
// becomes an empty string.
CString FromUtf8(const xmlChar* text)
{
    return text ? CString(wxString::FromUTF8(reinterpret_cast<const char*>(text))) : CString();
}

bool IsText(const xmlNode* node)
{
    return node && node->type == XML_TEXT_NODE;
}

// The line breaks and indentation between elements are text nodes of their own in libxml2. Without
// this step a loop over children would stop at them. Only text is passed over: a comment node
// still counts as a child.
xmlNode* SkipText(xmlNode* node)
{
    while (IsText(node))
        node = node->next;
    return node;
}

bool NameIs(const xmlNode* node, const CString& name)
{
    // The buffer from utf8_str is a temporary that lives until the end of the full expression, so
    // the comparison has to stay inside this one statement.
    return node && xmlStrEqual(node->name, reinterpret_cast<const xmlChar*>(
                                               static_cast<const char*>(name.utf8_str()))) != 0;
}

} // namespace

// ---- the cursor ----

CXMLTreeWrapper::CXMLTreeWrapper(xmlNode* node)
    : m_pNode(node), m_pChild(node ? node->children : nullptr), m_pAttribute(nullptr)
{
}

// Also rewinds: handlers call it again to walk the same children a second time, so an earlier
// search by name does not disturb a later loop.
bool CXMLTreeWrapper::GetFirstChild()
{
    m_pChild = m_pNode ? SkipText(m_pNode->children) : nullptr;
    return m_pChild != nullptr;
}

bool CXMLTreeWrapper::GetNextChild()
{
    m_pChild = m_pChild ? SkipText(m_pChild->next) : nullptr;
    return m_pChild != nullptr;
}

// On success the cursor stays on the match, ready for GetChildValue; on failure there is no
// current child.
bool CXMLTreeWrapper::GetChildByName(const CString& name)
{
    for (bool more = GetFirstChild(); more; more = GetNextChild())
        if (NameIs(m_pChild, name))
            return true;
    return false;
}

CString CXMLTreeWrapper::GetChildName() const
{
    return m_pChild ? FromUtf8(m_pChild->name) : CString();
}

CString CXMLTreeWrapper::GetChildValue() const
{
    // Only a child with exactly one node inside has a value. Empty elements and mixed content give
    // an empty string, and so does a single nested element, whose own content is null.
    if (!m_pChild || !m_pChild->children || m_pChild->children->next)
        return CString();
    return FromUtf8(m_pChild->children->content);
}

int CXMLTreeWrapper::GetChildValueAsInt() const
{
    return TextAsInt(GetChildValue());
}

// Returns a new object that the caller must delete, or null when the text is not a colour.
wxColour* CXMLTreeWrapper::GetChildValueAsColour() const
{
    return TextAsColour(GetChildValue());
}

void CXMLTreeWrapper::MakeCurrent()
{
    // The node must change first, because both calls below start from m_pNode. With no current
    // child, the wrapper ends up with no node at all.
    m_pNode = m_pChild;
    GetFirstChild();
    GetFirstProperty();
}

bool CXMLTreeWrapper::MakeFirstChildCurrent()
{
    if (!GetFirstChild())
        return false;
    MakeCurrent();
    return true;
}

void CXMLTreeWrapper::MakeParentCurrent()
{
    // The node just left becomes the current child, so the caller's GetNextChild goes on with its
    // next sibling and does not start over. This holds only if the wrapper is back on the node
    // that MakeCurrent entered.
    m_pChild = m_pNode;
    m_pNode = m_pNode ? m_pNode->parent : nullptr;
    GetFirstProperty();
}

bool CXMLTreeWrapper::GetFirstProperty()
{
    // The parent of the root element is the document, which libxml2 stores as a different struct
    // without this field, so the type must be checked before properties is read.
    m_pAttribute = m_pNode && m_pNode->type == XML_ELEMENT_NODE ? m_pNode->properties : nullptr;
    return m_pAttribute != nullptr;
}

bool CXMLTreeWrapper::GetNextProperty()
{
    m_pAttribute = m_pAttribute ? m_pAttribute->next : nullptr;
    return m_pAttribute != nullptr;
}

// Leaves the attribute cursor on the match, or on nothing when the name is absent. That is why
// callers rewind with GetFirstProperty after reading the value.
bool CXMLTreeWrapper::GetPropertyByName(const CString& name)
{
    for (bool more = GetFirstProperty(); more; more = GetNextProperty())
        if (xmlStrEqual(m_pAttribute->name, reinterpret_cast<const xmlChar*>(
                                                static_cast<const char*>(name.utf8_str()))))
            return true;
    return false;
}

CString CXMLTreeWrapper::GetPropertyName() const
{
    return m_pAttribute ? FromUtf8(m_pAttribute->name) : CString();
}

CString CXMLTreeWrapper::GetPropertyValue() const
{
    if (!m_pAttribute || !m_pAttribute->children || m_pAttribute->children->next)
        return CString();
    return FromUtf8(m_pAttribute->children->content);
}

// Zero stands both for a real 0 and for text that cannot be read, so callers cannot tell them
// apart: "12" gives 12, "abc" and the empty string give 0.
int CXMLTreeWrapper::TextAsInt(const CString& text)
{
    if (text.IsEmpty() || !text.IsNumber(false))
        return 0;
    long value = 0;
    // Out of the range of int, or a lone sign: not a number of a form.
    if (!text.ToLong(&value) || value > INT_MAX || value < INT_MIN)
        return 0;
    return static_cast<int>(value);
}

// Expects seven characters, a lead character and three pairs of hex digits. "#FF8000" is cut at
// positions 1, 3 and 5 into FF, 80 and 00, giving 255, 128, 0. The lead character itself is not
// looked at.
wxColour* CXMLTreeWrapper::TextAsColour(const CString& text)
{
    if (text.length() != 7)
        return nullptr;
    unsigned long rgb[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        // A pair that is not hexadecimal reads as far as it goes, as the C library reads it.
        const wxString pair = text.Mid(static_cast<size_t>(1 + 2 * i), 2);
        const std::wstring digits = pair.ToStdWstring();
        rgb[i] = std::wcstoul(digits.c_str(), nullptr, 16) & 0xFF;
    }
    return new wxColour(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                        static_cast<unsigned char>(rgb[2]), 255);
}

// The result says only that a comma was found; each part must still be checked for -1. "200,100d"
// gives 200 and 100, "0,50" gives -1 and 50, and "200" alone returns false with both at -1.
bool CXMLTreeWrapper::TextAsSize(const CString& text, int& width, int& height)
{
    width = -1;
    height = -1;
    const int comma = text.Find(L',');
    if (comma < 0)
        return false;
    // The number at the start of each part; a dialog-unit suffix ("20d") is dropped.
    auto leading = [](const wxString& part)
    {
        const std::wstring s = wxString(part).Trim(false).ToStdWstring();
        wchar_t* end = nullptr;
        const long value = std::wcstol(s.c_str(), &end, 10);
        // Accepts 1 to 65535. Zero, negative numbers and text without leading digits all become
        // -1, which callers take as "not given".
        return value > 0 && value <= 0xFFFF ? static_cast<int>(value) : -1;
    };
    width = leading(text.Left(static_cast<size_t>(comma)));
    height = leading(text.Mid(static_cast<size_t>(comma) + 1));
    return true;
}

// ---- the reader ----

CXRCReader::CXRCReader(IXRCFormBuilder* builder) : CXMLParser(0), m_pBuilder(builder) {}

CXRCReader::~CXRCReader() = default;

// Returns false only when the text cannot be parsed. Objects that were skipped do not make it
// fail, so the skipped list has to be checked separately. The builder is used without a null test
// and must be set.
bool CXRCReader::ParseXRC(const CString& text)
{
    m_aSkipped.RemoveAll();
    m_strError.clear();
    // libxml2 keeps its last error until it is reset; without this, a failure that records no
    // error could be reported with the message of an earlier parse.
    xmlResetLastError();
    xmlNode* root = nullptr;
    if (!ParseStringToDoc(text, root) || !root)
    {
        const xmlError* error = xmlGetLastError();
        if (error)
        {
            CString message = wxString::FromUTF8(error->message ? error->message : "");
            message.Trim(true);
            m_strError.Format(L"line %d, column %d: %s", error->line, error->int2, message);
        }
        else
            m_strError = L"the text is not an XML document";
        return false;
    }
    CXMLTreeWrapper wrapper(root);
    if (wrapper.MakeFirstChildCurrent())
        ProcessObject(wrapper, m_pBuilder->GetTopLevelPanel());
    // Runs once, after the whole tree is in place, and also when the root had no child to process.
    m_pBuilder->RefitPanel(nullptr);
    return true;
}

// Takes the class name from the wrapper's current node, so it must be called while the refused
// object is still current. The attribute cursor is rewound afterwards.
void CXRCReader::NoteRefused(CXMLTreeWrapper& wrapper)
{
    CString className;
    if (wrapper.GetPropertyByName(L"class"))
        className = wrapper.GetPropertyValue();
    wrapper.GetFirstProperty();
    NoteSkipped(className);
}

void CXRCReader::NoteSkipped(const CString& className)
{
    const CString name = className.IsEmpty() ? CString(L"(no class)") : className;
    // A name already on the list is not added again, so the list tells which classes were skipped,
    // not how many objects.
    if (!m_aSkipped.Find(name))
        m_aSkipped.Add(name);
}

// Returns the control that stands for the object, which is not always a new one: dialogs, sizer
// items and notebook pages give back the parent they were handed. Null means that nothing was
// placed.
CCtrlBase* CXRCReader::ProcessObject(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    xmlNode* node = wrapper.GetCurrentNode();
    if (!node || node->type != XML_ELEMENT_NODE || !parent)
        return nullptr;
    CString className;
    if (wrapper.GetPropertyByName(L"class"))
        className = wrapper.GetPropertyValue();
    wrapper.GetFirstProperty();
    // The depth counts every nested object, sizer items and notebook pages included. The first
    // object is entered at depth 0, so 64 levels are handled and the 65th is skipped together with
    // all it contains.
    if (m_nDepth >= kMaxObjectDepth)
    {
        NoteSkipped(className);
        return nullptr;
    }
    ++m_nDepth;
    CCtrlBase* result = nullptr;
    using T = CCtrlBase;
    if (className == L"wxDialog")
        result = ProcessDialog(wrapper, parent);
    else if (className == L"wxBoxSizer")
        result = ProcessBoxSizer(wrapper, parent);
    else if (className == L"sizeritem")
        result = ProcessSizeritem(wrapper, parent);
    else if (className == L"wxNotebook")
        result = ProcessWindow(wrapper, parent, T::NOTEBOOK, false, true);
    else if (className == L"notebookpage")
        result = ProcessNotebookpage(wrapper, parent);
    else if (className == L"wxPanel")
        result = ProcessPanel(wrapper, parent);
    else if (className == L"wxCheckBox")
        result = ProcessWindow(wrapper, parent, T::CHECK_BOX, false, false);
    else if (className == L"wxStaticText")
        result = ProcessWindow(wrapper, parent, T::STATIC_TEXT, false, false);
    else if (className == L"wxTextCtrl")
        result = ProcessTextCtrl(wrapper, parent);
    else if (className == L"wxRichTextCtrl")
        result = ProcessWindow(wrapper, parent, T::RICH_TEXT_CTRL, false, false);
    else if (className == L"wxFlexGridSizer")
        result = ProcessFlexGridSizer(wrapper, parent);
    else if (className == L"wxButton")
        result = ProcessWindow(wrapper, parent, T::BUTTON, true, false);
    else if (className == L"wxHyperlinkCtrl")
        result = ProcessWindow(wrapper, parent, T::HYPERLINK, true, false);
    else if (className == L"unknown")
        result = ProcessWindow(wrapper, parent, T::FOREIGN_CTRL, false, false);
    else if (className == L"wxComboBox")
        result = ProcessWindow(wrapper, parent, T::COMBO_BOX, false, false);
    else if (className == L"wxListCtrl")
        result = ProcessWindow(wrapper, parent, T::LIST_CTRL, false, false);
    else if (className == L"wxDatePickerCtrl")
        result = ProcessWindow(wrapper, parent, T::DATE_PICKER, false, false);
    else
        NoteSkipped(className);
    // Each branch above must fall through to here. A return from inside the chain would leave the
    // depth raised, and later objects would reach the limit too early.
    --m_nDepth;
    return result;
}

// Hands every child element named "object" to ProcessObject and ignores the others. The result is
// that of the last object only, and null if that one failed.
CCtrlBase* CXRCReader::ProcessChildObjects(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CCtrlBase* last = nullptr;
    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        if (wrapper.GetChildName() != L"object")
            continue;
        wrapper.MakeCurrent();
        last = ProcessObject(wrapper, parent);
        wrapper.MakeParentCurrent();
    }
    return last;
}

// The dialog makes no control of its own: its objects go straight into the parent, normally the
// root panel.
CCtrlBase* CXRCReader::ProcessDialog(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    ProcessChildObjects(wrapper, parent);
    return parent;
}

CCtrlBase* CXRCReader::ProcessBoxSizer(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CString orient = L"wxVERTICAL";
    if (wrapper.GetChildByName(L"orient"))
        orient = wrapper.GetChildValue();
    // A missing orient element means vertical. Once the element is present, any text other than
    // exactly wxVERTICAL selects the horizontal sizer.
    CCtrlBase* sizer =
        m_pBuilder->AppendCtrl(parent, orient == L"wxVERTICAL" ? CCtrlBase::VERTICAL_BOX_SIZER
                                                               : CCtrlBase::HORIZONTAL_BOX_SIZER);
    if (!sizer)
    {
        // The canvas refuses it here (a second sizer in a panel, a sizer in a notebook).
        NoteRefused(wrapper);
        return nullptr;
    }
    ProcessChildObjects(wrapper, sizer);
    return sizer;
}

// The item is no control either. Its flag, border and option describe how the object inside is
// laid out, so they are written to that object.
CCtrlBase* CXRCReader::ProcessSizeritem(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CString flag;
    int border = 0;
    int option = 0;
    CCtrlBase* last = nullptr;
    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        const CString name = wrapper.GetChildName();
        if (name == L"flag")
            flag = wrapper.GetChildValue();
        else if (name == L"border")
            border = wrapper.GetChildValueAsInt();
        else if (name == L"option")
            option = wrapper.GetChildValueAsInt();
        else if (name == L"object")
        {
            wrapper.MakeCurrent();
            last = ProcessObject(wrapper, parent);
            wrapper.MakeParentCurrent();
        }
    }
    // The settings are applied only after the loop because they may stand before or after the
    // object in the file, and need a finished control to go to.
    if (!last)
        return nullptr;
    CProperties bag;
    last->GetProperties(bag);
    // TurnOffAllFlags is not called here, unlike in ProcessWindow: this bag already carries the
    // styles the object loaded for itself, and the layout flags are added to them.
    bag.TurnOnPropWithWXId(flag);
    CPropertyNode* node = nullptr;
    if (bag.GetPropertyByName(L"Border Width", node, false))
        node->m_nValue = border;
    if (bag.GetPropertyByName(L"Stretch Factor", node, false))
        node->m_nValue = option;
    last->UpdateFromProperties(bag);
    return parent;
}

CCtrlBase* CXRCReader::ProcessNotebookpage(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CString label;
    CCtrlBase* last = nullptr;
    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        const CString name = wrapper.GetChildName();
        if (name == L"label")
            label = wrapper.GetChildValue();
        else if (name == L"object")
        {
            wrapper.MakeCurrent();
            last = ProcessObject(wrapper, parent);
            wrapper.MakeParentCurrent();
        }
    }
    // The tab can be named only once the page exists, whatever the order of label and object. The
    // position is asked of the notebook itself, as the object may have given a control that is not
    // one of its pages.
    const int page = last ? parent->GetChildPosition(last) : -1;
    if (page >= 0)
        parent->SetPageLabel(page, label);
    else if (!label.IsEmpty())
        // Nothing in the object made a page of this notebook (a page in a page, an item that
        // gives no control): the label has no tab to go on, and the load warning says so.
        NoteSkipped(L"notebookpage");
    return parent;
}

CCtrlBase* CXRCReader::ProcessPanel(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CCtrlBase* root = m_pBuilder->GetTopLevelPanel();
    // The root panel already exists, so a wxPanel directly under it is loaded into the root and
    // AppendCtrl is not called. A panel anywhere deeper is created as usual.
    if (parent == root)
        return ProcessWindow(wrapper, parent, CCtrlBase::PANEL, false, true, root);
    return ProcessWindow(wrapper, parent, CCtrlBase::PANEL, false, true);
}

CCtrlBase* CXRCReader::ProcessTextCtrl(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    bool multiLine = false;
    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        if (wrapper.GetChildName().CompareNoCase(L"style") == 0)
        {
            // A search within the text is enough, as styles come joined:
            // "wxTE_MULTILINE|wxTE_READONLY" is found at 0. The early break leaves the cursor
            // partway, but ProcessWindow starts again from the first child.
            multiLine = wrapper.GetChildValue().Find(L"wxTE_MULTILINE") >= 0;
            break;
        }
    }
    return ProcessWindow(wrapper, parent,
                         multiLine ? CCtrlBase::MULTILINE_TEXT_CTRL : CCtrlBase::TEXT_CTRL, false,
                         false);
}

// Common path for the window kinds. A caller that passes an element has it filled in place;
// otherwise one is created under the parent. With nested set, inner objects become its children;
// without it they are only noted as skipped.
CCtrlBase* CXRCReader::ProcessWindow(CXMLTreeWrapper& wrapper, CCtrlBase* parent,
                                     CCtrlBase::TCtrlType kind, bool prefixedName, bool nested,
                                     CCtrlBase* element)
{
    if (!element)
        element = m_pBuilder->AppendCtrl(parent, kind);
    if (!element)
    {
        // The canvas refuses it here (a window inside a plain control, ...).
        NoteRefused(wrapper);
        return nullptr;
    }
    CProperties bag;
    element->GetProperties(bag);
    // A new control comes with default flags. They are cleared so that a style missing from the
    // file ends up off; the style element then turns on what it names.
    bag.TurnOffAllFlags();

    CString name;
    if (wrapper.GetPropertyByName(L"name"))
        name = wrapper.GetPropertyValue();
    wrapper.GetFirstProperty();
    if (prefixedName)
        name = CCtrlBase::PreProcessName(name);
    CPropertyNode* field = nullptr;
    // When the name is one of the choices of the Field property, the control is bound to that
    // field and its own name is cleared. Otherwise the text, even if empty, is kept as its plain
    // name.
    if (!name.IsEmpty() && bag.GetPropertyByName(L"Field", field, false) && field->SetChoice(name))
        element->SetName(CString());
    else
        element->SetName(name);

    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        if (wrapper.GetChildName() == L"object")
        {
            wrapper.MakeCurrent();
            if (nested)
                ProcessObject(wrapper, element);
            else // a plain control holds no objects: what it held is named, not dropped unsaid
                NoteRefused(wrapper);
            wrapper.MakeParentCurrent();
        }
        else
            CheckwxWindowProps(wrapper, bag);
    }
    // Writes the bag back after the children are built. Until then, values read from the file
    // exist only in the bag, so an early return in the loop would lose them.
    element->UpdateFromProperties(bag);
    return element;
}

CCtrlBase* CXRCReader::ProcessFlexGridSizer(CXMLTreeWrapper& wrapper, CCtrlBase* parent)
{
    CCtrlBase* sizer = m_pBuilder->AppendCtrl(parent, CCtrlBase::FLEX_GRID_SIZER);
    if (!sizer)
    {
        NoteRefused(wrapper);
        return nullptr;
    }
    CProperties bag;
    sizer->GetProperties(bag);
    // As in ProcessWindow, the defaults are cleared before the file's values go in. Properties the
    // file does not mention otherwise keep what GetProperties delivered.
    bag.TurnOffAllFlags();
    auto setNumber = [&bag](const wchar_t* property, int value)
    {
        CPropertyNode* node = nullptr;
        if (bag.GetPropertyByName(property, node, false))
            node->m_nValue = value;
    };
    auto setText = [&bag](const wchar_t* property, const CString& value)
    {
        CPropertyNode* node = nullptr;
        if (bag.GetPropertyByName(property, node, false))
            node->m_strValue = value;
    };
    for (bool more = wrapper.GetFirstChild(); more; more = wrapper.GetNextChild())
    {
        const CString name = wrapper.GetChildName();
        if (name == L"cols")
            setNumber(L"Columns", wrapper.GetChildValueAsInt());
        else if (name == L"rows")
            setNumber(L"Rows", wrapper.GetChildValueAsInt());
        else if (name == L"vgap")
            setNumber(L"Column Spacing", wrapper.GetChildValueAsInt());
        else if (name == L"hgap")
            setNumber(L"Row Spacing", wrapper.GetChildValueAsInt());
        else if (name == L"growablecols")
            setText(L"Growable Cols", wrapper.GetChildValue());
        else if (name == L"growablerows")
            setText(L"Growable Rows", wrapper.GetChildValue());
        else if (name == L"object")
        {
            wrapper.MakeCurrent();
            ProcessObject(wrapper, sizer);
            wrapper.MakeParentCurrent();
        }
    }
    sizer->UpdateFromProperties(bag);
    return sizer;
}

// Copies one child element into the bag. Each lookup is tested because not every control has every
// property; an element without a matching property is ignored, as is an unknown element name.
void CXRCReader::CheckwxWindowProps(CXMLTreeWrapper& wrapper, CProperties& bag)
{
    const CString name = wrapper.GetChildName();
    CPropertyNode* node = nullptr;
    if (name == L"label")
    {
        if (bag.GetPropertyByName(L"Label", node, false))
            node->m_strValue = wrapper.GetChildValue();
    }
    else if (name == L"tooltip")
    {
        if (bag.GetPropertyByName(L"ToolTip", node, false))
            node->m_strValue = wrapper.GetChildValue();
    }
    else if (name == L"style")
    {
        CString text = wrapper.GetChildValue();
        bag.TurnOnPropWithWXId(text);
    }
    else if (name == L"bg")
    {
        if (!bag.GetPropertyByName(L"Background Transparent", node, false))
            return;
        node->m_bValue = false;
        // The colour belongs to this pointer and is deleted at the end of the branch; SetColour is
        // only lent it.
        std::unique_ptr<wxColour> colour(wrapper.GetChildValueAsColour());
        if (colour && bag.GetPropertyByName(L"Background Colour", node, false))
            node->SetColour(colour.get());
    }
    else if (name == L"size")
    {
        int width = -1;
        int height = -1;
        if (!CXMLTreeWrapper::TextAsSize(wrapper.GetChildValue(), width, height))
            return;
        // Each side is set on its own: "120,-1" changes the width to 120 and leaves the height in
        // the bag as it was.
        if (width > 0 && bag.GetPropertyByName(L"Width", node, false))
            node->m_nValue = width;
        if (height > 0 && bag.GetPropertyByName(L"Height", node, false))
            node->m_nValue = height;
    }
}

} // namespace TARNIX::VWE
