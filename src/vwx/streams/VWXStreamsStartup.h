#pragma once

#include "vwx/services/VWXServices.h"

// The stream browser's part of the program's start-up.

namespace TARNIX::VWX
{

// Registers the stream node factory's maker and the makers of the stream browser's nodes (the
// stream, its folders and files, the Streams root, the stream hierarchy, the placeholders of
// child streams), and the main window's creator of Streams perspectives; then the pickers and
// the windows of stream administration.
void InstallStreamsWindows(CServices& services);
// Registers the stream pickers (CStreamPickers): the selection panel, both folder trees and
// the stream and stream folder selection dialogs.
void InstallStreamPickers(CServices& services);
// Registers the windows of stream administration with CStreamOpeners (VWXStreamOpeners.h): the
// stream wizard, the move and delete dialogs, the property sheet.
void InstallStreamAdministration(CServices& services);

} // namespace TARNIX::VWX
