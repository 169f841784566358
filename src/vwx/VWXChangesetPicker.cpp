/*
 * Holds one picker for the whole program; setting another replaces it, and readers get a
 * reference.
 */
#include "vwx/VWXChangesetPicker.h"

namespace TARNIX::VWX
{

namespace
{
TChangesetPicker& Picker()
{
    static TChangesetPicker picker;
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

} // namespace TARNIX::VWX
