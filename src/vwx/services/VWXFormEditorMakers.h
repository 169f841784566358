#pragma once

// How the form editor's parts meet across modules. The form editor (src/vwe) shows the XRC text
// of a layout beside its design in a text view that the editors family brings; the issue
// administration opens the form editor of an issue type. Neither includes the other: each
// registers its maker here at start-up, and the text view reaches the design only through
// IXRCDesign.

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <functional>

class wxWindow;

namespace TARNIX::VWX
{

class CConnectionNodeFactory;

// The design a text view shows as XRC.
class IXRCDesign
{
public:
    virtual ~IXRCDesign() = default;
    // The XRC the design generates.
    virtual VCM::CString GetXRCText() = 0;
    // Rebuilds the design from the text; false (and nothing changed, the user told why) when
    // the text does not parse.
    virtual bool SetXRCText(const VCM::CString& text) = 0;
    // Stores the design on the server; false (the user told why) when nothing was stored.
    virtual bool Save() = 0;
};

// The XRC text view of a design (view kind IWndDetail::WND_XRC_EDITOR).
class IXRCTextView : public IWndDetail
{
public:
    IXRCTextView(CPerspectivePtr perspective, int type, bool extra)
        : IWndDetail(std::move(perspective), type, extra)
    {
    }
    // The text, with line feeds for line ends.
    virtual VCM::CString GetXRC() = 0;
    // Carries the text into the design and stores it; false when nothing was stored.
    virtual bool SaveFile() = 0;
    // The text was typed in since it was last shown or saved.
    virtual bool IsTextModified() = 0;
};

class CFormEditorMakers
{
public:
    using TXRCViewMaker =
        std::function<IXRCTextView*(wxWindow* parent, CPerspectivePtr, IXRCDesign* design)>;
    // The form editor of an issue type, its layout loaded from xrc (the stored text; empty for
    // a type without a form).
    using TFormEditorMaker = std::function<IWndDetail*(
        wxWindow* parent, CPerspectivePtr, unsigned int issueTypeId, CConnectionNodeFactory*,
        const VCM::CString& issueTypeName, const VCM::CString& xrc)>;

    // Filled in the program's services (VWXServices.h); an empty function: none.
    TXRCViewMaker m_fXRCView;
    TFormEditorMaker m_fFormEditor;
};

} // namespace TARNIX::VWX
