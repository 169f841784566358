#pragma once

// What the lists of other families read of issue tracking through the repository's Issue
// Views node (kind 58), which keeps the names: a state's name and image, a user's or group's
// name, an issue type's display field. The node of the issue views answers it; a list that
// finds no such node shows the numbers it has. The names are read from what was loaded; a
// list asks for them to be loaded (LoadNames) inside its own refresh's server call.

#include "vcm/VCMString.h"

namespace TARNIX::VWX
{

class IIssueViewsNames
{
public:
    // The field an issue type shows as its description: its ID, its value type (3 custom: the
    // value is an index into the ";"-joined custom values). False when the type is unknown.
    virtual bool GetDisplayField(unsigned int typeID, unsigned int& fieldID,
                                 unsigned int& valueType, VCM::CString& customValues) = 0;
    virtual VCM::CString GetStateName(unsigned int stateID) = 0;
    // A user's or a group's name.
    virtual VCM::CString GetUserName(unsigned int ownerID) = 0;
    // The issue image code of a state (CImageFactory::GetIssueImage).
    virtual int GetStateImage(unsigned int stateID) = 0;
    // Called inside a server call of the list (never while a row is drawn): fills the names
    // when nothing has loaded them yet, so that the list does not show "[UNKNOWN]" until
    // another issue list was refreshed.
    virtual void LoadNames() {}

protected:
    ~IIssueViewsNames() = default;
};

} // namespace TARNIX::VWX
