#include "vwx/VWXFormEditorMakers.h"

namespace TARNIX::VWX
{

namespace
{

CFormEditorMakers::TXRCViewMaker& XRCViewMaker()
{
    static CFormEditorMakers::TXRCViewMaker s_oMaker;
    return s_oMaker;
}

CFormEditorMakers::TFormEditorMaker& FormEditorMaker()
{
    static CFormEditorMakers::TFormEditorMaker s_oMaker;
    return s_oMaker;
}

} // namespace

void CFormEditorMakers::SetXRCViewMaker(TXRCViewMaker maker)
{
    XRCViewMaker() = std::move(maker);
}

void CFormEditorMakers::SetFormEditorMaker(TFormEditorMaker maker)
{
    FormEditorMaker() = std::move(maker);
}

const CFormEditorMakers::TXRCViewMaker& CFormEditorMakers::GetXRCViewMaker()
{
    return XRCViewMaker();
}

const CFormEditorMakers::TFormEditorMaker& CFormEditorMakers::GetFormEditorMaker()
{
    return FormEditorMaker();
}

} // namespace TARNIX::VWX
