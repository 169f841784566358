#pragma once

// The "Custom Actions" page of the server's, a repository's and a stream's property sheets:
// the custom actions and custom properties of one scope (repository ID 0 and stream ID 0: the
// server; stream ID 0: a repository). The custom-action windows register the maker at
// start-up; a sheet without a maker shows no such page. The sheet owns the page once added;
// its edits live as long as the page, and at OK the sheet asks them whether anything changed
// and has them written.

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CPropertySheetBase;
class CPropertySheetPageBase;

class ICustomActionsEdits
{
public:
    virtual ~ICustomActionsEdits() = default;
    // An add, update or remove was confirmed since the page was made.
    virtual bool IsDirty() const = 0;
    // Writes what is not on the server yet; false, after telling the user why, keeps the
    // sheet open (what was written is not sent again).
    virtual bool DoChanges(VRM::IConnectionProxyBase* connection) = 0;
};

struct TCustomActionsPage
{
    CPropertySheetPageBase* page = nullptr;
    ICustomActionsEdits* edits = nullptr;
};

class CCustomActionsPageMaker
{
public:
    using TMaker = std::function<TCustomActionsPage(
        CPropertySheetBase* sheet, VRM::IConnectionProxyBase* connection, unsigned int reposID,
        unsigned int streamID, bool readOnly)>;

    static void SetMaker(TMaker maker);
    // Empty until the custom-action windows are installed.
    static const TMaker& GetMaker();
};

} // namespace TARNIX::VWX
