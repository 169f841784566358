#include "vwx/services/VWXChangesetPicker.h"

namespace TARNIX::VWX
{

namespace
{
TChangesetPicker& Picker()
{
    static TChangesetPicker picker;
    return picker;
}
TStreamChangesetPicker& StreamPicker()
{
    static TStreamChangesetPicker picker;
    return picker;
}
} // namespace

void SetChangesetPicker(TChangesetPicker picker)
{
    Picker() = std::move(picker);
}

const TChangesetPicker& GetChangesetPicker()
{
    return Picker();
}

void SetStreamChangesetPicker(TStreamChangesetPicker picker)
{
    StreamPicker() = std::move(picker);
}

const TStreamChangesetPicker& GetStreamChangesetPicker()
{
    return StreamPicker();
}

} // namespace TARNIX::VWX
