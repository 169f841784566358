#pragma once

// The pages that other window families add to the stream property sheet: the issue
// requirements of a stream (registered by the issue-permission windows) and its custom actions
// (registered by the custom-action windows). The sheet adds a page only when its maker is
// registered and the repository's access word allows it; at OK it runs each page's step, in
// the sheet's order, after the properties and the permissions, while every step before
// succeeded.

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TStream;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CPropertySheetBase;
class CPropertySheetPageBase;

// What OK asks of an added page.
class IStreamSheetStep
{
public:
    virtual ~IStreamSheetStep() = default;
    // The user changed something the step would send.
    virtual bool IsDirty() const = 0;
    // Sends it; false, after telling the user why, keeps the sheet open and skips later steps.
    virtual bool Apply() = 0;
};

// A made page: the page (handed to the sheet, which owns it from then on) and its step (the
// page itself, usually; lives as long as the page).
struct TStreamSheetPage
{
    CPropertySheetPageBase* page = nullptr;
    IStreamSheetStep* step = nullptr;
};

class CStreamSheetPages
{
public:
    // "Issue Requirements" (access bit 0x2), for the stream or stream folder.
    using TIssuePageMaker = std::function<TStreamSheetPage(
        CPropertySheetBase* sheet, VRO::CReposViewProxy* repos, const VRO::TStream& stream)>;
    // "Custom Actions" of a stream (access bit 0x20000); read only without bit 0x10000.
    using TCustomActionsPageMaker = std::function<TStreamSheetPage(
        CPropertySheetBase* sheet, VRM::IConnectionProxyBase* connection, unsigned int reposID,
        unsigned int streamID, bool readOnly)>;

    static void SetIssuePageMaker(TIssuePageMaker maker);
    static const TIssuePageMaker& GetIssuePageMaker();
    static void SetCustomActionsPageMaker(TCustomActionsPageMaker maker);
    static const TCustomActionsPageMaker& GetCustomActionsPageMaker();
};

} // namespace TARNIX::VWX
