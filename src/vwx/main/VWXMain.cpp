// The entry point of the program Tarnix: the window families register their windows with the
// application's services, then the application object starts with the main window.

#include "VWXMainStartup.h"

#include "vwx/app/VWXApplication.h"

#include <wx/init.h>

int main(int argc, char** argv)
{
    auto* app = new TARNIX::VWX::CApplication;
    TARNIX::VWX::InstallProgram(app->GetServices());
    // The toolkit's start-up takes the application made here and deletes it at its end.
    wxApp::SetInstance(app);
    return wxEntry(argc, argv);
}
