// The entry point of the program Tarnix. Until the full main window lands, start-up opens a
// plain main window that offers the About box and exit.

#include "vwx/VWXAboutDlg.h"
#include "vwx/VWXApplication.h"
#include "vwx/VWXFrameBase.h"
#include "vwx/VWXImageFactory.h"

#include <wx/frame.h>
#include <wx/init.h>
#include <wx/menu.h>

namespace
{

class CShellFrame : public wxFrame, public TARNIX::VWX::CFrameBase
{
public:
    CShellFrame() : wxFrame(nullptr, wxID_ANY, L"Tarnix Client")
    {
        auto* file = new wxMenu;
        file->Append(wxID_EXIT, _("E&xit"));
        auto* help = new wxMenu;
        help->Append(wxID_ABOUT, _("&About Tarnix..."));
        auto* bar = new wxMenuBar;
        bar->Append(file, _("&File"));
        bar->Append(help, _("&Help"));
        SetMenuBar(bar);
        CreateStatusBar();
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, wxID_EXIT);
        Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&)
            {
                TARNIX::VWX::CAboutDlg about(this);
                about.ShowModal();
            },
            wxID_ABOUT);
        Bind(wxEVT_CLOSE_WINDOW,
             [this](wxCloseEvent& event)
             {
                 wxGetApp().SetFrame(nullptr);
                 event.Skip();
             });
    }

    wxWindow* GetFrameWindow() override { return this; }
    void Initialise() override
    {
        const wxIconBundle& icons = GetImageFactory()->GetTarnixIcon();
        if (!icons.IsEmpty())
            SetIcons(icons);
        SetSize(800, 600);
        Centre();
    }
};

TARNIX::VWX::CFrameBase* MakeShellFrame()
{
    return new CShellFrame;
}

} // namespace

int main(int argc, char** argv)
{
    TARNIX::VWX::CApplication::SetFrameFactory(&MakeShellFrame);
    return wxEntry(argc, argv);
}
