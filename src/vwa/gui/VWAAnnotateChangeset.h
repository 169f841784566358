#pragma once
// The changeset dialog of an annotated line's change (the annotate view's "Launch Changeset
// Dialog"): the submitted changeset and its stream are looked up on the server with the
// connection's progress up, its waits ended by the progress dialog's Cancel; the stream's
// changeset-dialog node, which the stream browser's family makes, opens in a floating frame.
//
// A step that finds nothing (no online view, no such changeset, its stream not in the list)
// and a cancel end it silently; an error of the connection layers shows its message; with no
// stream windows registered to make the node, a message says that the dialog cannot be
// opened.

namespace TARNIX::VWX
{
class CFloatingFrame;
class CReposNodeFactory;
} // namespace TARNIX::VWX

class wxWindow;

namespace TARNIX::VWA
{

// The frame opened; null when none was.
VWX::CFloatingFrame* LaunchChangesetDlg(VWX::CReposNodeFactory* factory, unsigned changeNumber,
                                        wxWindow* parent);

} // namespace TARNIX::VWA
