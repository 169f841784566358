#pragma once

// The view a perspective hosts for a file opened in the program's own editor: the image
// editor when a registered image handler decodes the file, whatever its name, as a picture of
// a size the probe bounds first (VWXImageProbe.h), otherwise the text editor. It holds at most one
// of the two; Populate replaces it. Content given as a stream is copied to a private
// temporary file (mode 0600) to be tested, and the text editor then reads the stream from its
// start.

#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

class wxBoxSizer;
class wxImage;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CImageEditorWnd;
class CMappingNodeFactory;
class CTextEditorWnd;
struct TEditorRequest;

class CEditor : public wxPanel, public IWndDetail
{
public:
    // Style of a text editor window the first three forms make: a raised border.
    static constexpr long TEXT_STYLE = 0x04000000;

    // A local file in an encoding.
    CEditor(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString& name,
            const VCM::CString& path, VFH::TEncoding encoding, bool editable, bool largeIcons);
    // A workspace or server file, made in parent (null: the perspective's containing window).
    CEditor(CPerspectivePtr perspective, VRM::IConnectionProxyBase* proxy, const VCM::CString& name,
            const VCM::CString& path, const VDB::TMIMERecord& type, bool editable, bool largeIcons,
            VCM::TObjectRef<VRW::CWorkspace> workspace, const VCM::CFilePath& workspacePath,
            CMappingNodeFactory* factory, wxWindow* parent = nullptr);
    // A text, read-only; the name picks the highlighting.
    CEditor(CPerspectivePtr perspective, const VCM::CString& text, bool largeIcons,
            const VCM::CString& name);
    // Nothing shown until Populate.
    CEditor(wxWindow* parent, CPerspectivePtr perspective, long textStyle, bool largeIcons);

    // New content: with an empty path the stream's, else the file at path.
    void Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream,
                  const VCM::CString& path, const VCM::CString& secondPath,
                  const VCM::CString& name, const VDB::TMIMERecord& type, bool editable,
                  VCM::TObjectRef<VRW::CWorkspace> workspace, const VCM::CFilePath& workspacePath,
                  CMappingNodeFactory* factory);
    // A private copy of the stream's bytes; the path is empty when no copy could be made.
    static void CreateTempFile(VFH::CReadStream* stream, VCM::CString& path);
    void FindText(const VCM::CString& text, unsigned int line);
    // False when the user wanted the changes saved and the save failed.
    bool OnPreSubmit() override;
    void Populate() override;
    wxWindow* GetWxWnd() override { return this; }

    CTextEditorWnd* GetTextEditor() const { return m_pTextEditor; }
    CImageEditorWnd* GetImageEditor() const { return m_pImageEditor; }

    // The picture in the file when the editor shows it as one; invalid otherwise.
    static wxImage LoadPicture(const VCM::CString& path);

    // The maker the perspectives call (CViewMakers::m_fEditor).
    static IWndDetail* Make(const TEditorRequest& request);

private:
    void Place(wxWindow* window);
    void OnExit(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    CTextEditorWnd* m_pTextEditor = nullptr;   // child; null when none
    CImageEditorWnd* m_pImageEditor = nullptr; // child; null when none
    long m_nTextStyle = TEXT_STYLE;            // style of a text editor Populate makes
    wxBoxSizer* m_pSizer = nullptr;            // the panel's sizer
    bool m_bLargeIcons = false;                // large tool-bar pictures

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CEditor);
    CEditor() {}
};

} // namespace TARNIX::VWX
