#pragma once

// Reads a form's XRC document into form elements. The reader walks the parsed document object
// by object and makes every element through the form builder (the design canvas), exactly as
// the element tree's menu does; it then sets the element's properties through its bag. It opens
// no window itself: what the elements are is the builder's business.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vcm/VCMXMLParser.h"
#include "vwe/VWECtrlBase.h"

struct _xmlAttr;
class wxColour;

namespace TARNIX::VWE
{

// Makes the elements of a form being read.
class IXRCFormBuilder
{
public:
    virtual ~IXRCFormBuilder() = default;
    // The form's root panel, which the document's top panel maps onto.
    virtual CCtrlBase* GetTopLevelPanel() = 0;
    // A new element of that kind, the parent's last child and placed in its layout; null when
    // none can be made.
    virtual CCtrlBase* AppendCtrl(CCtrlBase* parent, CCtrlBase::TCtrlType kind) = 0;
    // Lays the subtree of from (the whole form for null) out again.
    virtual void RefitPanel(CCtrlBase* from) = 0;
};

// A cursor over a parsed libxml2 document; owns nothing.
class CXMLTreeWrapper
{
public:
    explicit CXMLTreeWrapper(_xmlNode* node);

    bool GetFirstChild();
    bool GetNextChild();
    bool ChildIsOk() const { return m_pChild != nullptr; }
    bool GetChildByName(const VCM::CString& name);
    VCM::CString GetChildName() const;
    // The text of the current child's only child node; empty otherwise.
    VCM::CString GetChildValue() const;
    int GetChildValueAsInt() const;
    // "#RRGGBB" as a new colour (the caller's); null for any other length.
    wxColour* GetChildValueAsColour() const;
    void MakeCurrent();
    bool MakeFirstChildCurrent();
    void MakeParentCurrent();
    bool GetFirstProperty();
    bool GetNextProperty();
    bool PropertyIsOk() const { return m_pAttribute != nullptr; }
    bool GetPropertyByName(const VCM::CString& name);
    VCM::CString GetPropertyName() const;
    VCM::CString GetPropertyValue() const;
    _xmlNode* GetCurrentNode() const { return m_pNode; }

    // The text pieces of XRC, also used alone: a decimal number by the foundation's rule (0 for
    // anything else), a "#RRGGBB" colour (null unless seven characters long), and a "w,h" size
    // whose numbers above 0 are reported (false without a ",").
    static int TextAsInt(const VCM::CString& text);
    static wxColour* TextAsColour(const VCM::CString& text);
    static bool TextAsSize(const VCM::CString& text, int& width, int& height);

private:
    _xmlNode* m_pNode;      // the element being read
    _xmlNode* m_pChild;     // its child the child steps are on; never a text node once moved
    _xmlAttr* m_pAttribute; // its attribute the attribute steps are on
};

class CXRCReader : public VCM::CXMLParser
{
public:
    explicit CXRCReader(IXRCFormBuilder* builder);
    ~CXRCReader() override;

    // False when the text is not well-formed XML: nothing is made, and GetError says where.
    bool ParseXRC(const VCM::CString& text);
    // "line L, column C: message" of the last failed parse.
    const VCM::CString& GetError() const { return m_strError; }
    // The classes of the objects skipped with what they hold, each once, in document order.
    const VCM::CArray<VCM::CString>& GetSkippedClasses() const { return m_aSkipped; }

private:
    CCtrlBase* ProcessObject(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessDialog(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessBoxSizer(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessSizeritem(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessNotebookpage(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessPanel(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessTextCtrl(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    CCtrlBase* ProcessFlexGridSizer(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    // Every other window object: made as kind, named, its properties read and applied.
    CCtrlBase* ProcessWindow(CXMLTreeWrapper& wrapper, CCtrlBase* parent, CCtrlBase::TCtrlType kind,
                             bool prefixedName, bool nested, CCtrlBase* element = nullptr);
    // Reads the nested objects with parent; the element the last one made, or null.
    CCtrlBase* ProcessChildObjects(CXMLTreeWrapper& wrapper, CCtrlBase* parent);
    void CheckwxWindowProps(CXMLTreeWrapper& wrapper, CProperties& bag);
    void NoteSkipped(const VCM::CString& className);
    // The current object, of a class the reader knows, that the canvas refused to place: named
    // in the load warning like every object skipped, so that nobody saves the form unwarned.
    void NoteRefused(CXMLTreeWrapper& wrapper);

    IXRCFormBuilder* m_pBuilder;          // not owned
    VCM::CArray<VCM::CString> m_aSkipped; // classes skipped
    VCM::CString m_strError;              // where the last parse failed
    int m_nDepth = 0;                     // objects open in the walk
};

} // namespace TARNIX::VWE
