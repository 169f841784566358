// The entry point of the program Tarnix: the window families register their windows, then the
// application object starts with the main window.

#include "VWXMainStartup.h"

#include <wx/init.h>

int main(int argc, char** argv)
{
    TARNIX::VWX::InstallProgram();
    return wxEntry(argc, argv);
}
