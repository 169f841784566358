#pragma once

// Hooks: behaviour of a higher layer that a lower layer calls through a function pointer or an
// interface, because it cannot name the higher layer. Each library installs all of its hooks in
// one file, called once where the library starts:
//   the core     src/mce/MCECoreHooks.cpp      (MCE::InstallCoreHooks)
//   the GUI      src/vrm/gui/VRMGUIHooks.cpp   (VRM::InstallGUIHooks, after the core's)
//   the SDK      sdk/SDKHooks.cpp              (the core's, when the library loads)
// and the program, the SDK and every test, fuzz and benchmark program call them. A layer that
// finds a hook empty calls CheckHook: before its library installed its hooks that is a program
// that forgot to, and a debug build says so at once instead of silently doing nothing.

namespace TARNIX::VCM
{

// The libraries whose hook files install hooks.
enum class EHookLibrary
{
    Core, // libtarnix-core
    GUI,  // libtarnix-gui
};

// Called by a library's hook file once every hook of it is installed.
void MarkHooksInstalled(EHookLibrary library);
bool AreHooksInstalled(EHookLibrary library);

// Where a hook of `library` is found empty (`present` false): a debug build throws
// std::logic_error naming the hook while the library's hooks were never installed. Once they
// were, an empty hook is one a test emptied on purpose and the lower layer goes on without it,
// as a release build always does.
void CheckHook(bool present, EHookLibrary library, const char* name);

} // namespace TARNIX::VCM
