/*
 * Looks up the workspace and stream pickers in the program's services at each call, so a picker
 * registered after an earlier call is still found.
 */
#include "vwx/services/VWXChangesetPicker.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{
TChangesetPicker& Picker()
{
    return Services().Get<CChangesetPickers>().m_fWorkspace;
}
TStreamChangesetPicker& StreamPicker()
{
    return Services().Get<CChangesetPickers>().m_fStream;
}
} // namespace

const TChangesetPicker& GetChangesetPicker()
{
    return Picker();
}

const TStreamChangesetPicker& GetStreamChangesetPicker()
{
    return StreamPicker();
}

} // namespace TARNIX::VWX
