#pragma once

// The stream browser's part of the program's start-up.

namespace TARNIX::VWX
{

// Registers the stream node factory's maker and the makers of the stream browser's nodes (the
// stream, its folders and files, the Streams root, the stream hierarchy, the placeholders of
// child streams), and the main window's creator of Streams perspectives.
void InstallStreamsWindows();

} // namespace TARNIX::VWX
