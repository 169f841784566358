#pragma once

// The changeset picker of a workspace, as the dialogs of other families reach it: the family
// that brings the picker registers it once at start-up. It runs modally on the parent and
// answers true with the chosen changeset's text in `changeset` (preset with the caller's
// text); false when the user cancelled. Without one registered there is no picker to offer.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRO
{
class CReposViewProxy;
}
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

using TChangesetPicker =
    std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repos,
                       VCM::TObjectRef<VRW::CWorkspace> workspace, VCM::CString& changeset)>;
// The registered picker (CChangesetPickers::m_fWorkspace); empty when none is.
const TChangesetPicker& GetChangesetPicker();

// The same picker over the submitted changesets of a stream on the server (the stream wizard's
// starting changeset).
using TStreamChangesetPicker = std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repos,
                                                  unsigned int streamID, VCM::CString& changeset)>;
const TStreamChangesetPicker& GetStreamChangesetPicker();

// The pickers, a group of the program's services (VWXServices.h) that the changesets' family
// fills.
struct CChangesetPickers
{
    TChangesetPicker m_fWorkspace;
    TStreamChangesetPicker m_fStream;
};

} // namespace TARNIX::VWX
