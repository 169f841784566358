#pragma once

// What a stream switch needs of the server operations, which live in the module above this
// one (the update, the integration of what it brought, the sync and the unshelve). That module
// installs its implementation once at start-up; without one a switch is refused.

namespace TARNIX::VRW
{

class CWorkspace;

class IStreamSwitchServer
{
public:
    // Results of the restoring steps.
    enum TStepResult : int
    {
        STEP_DONE = 0,      // done (and committed)
        STEP_FAILED = 1,    // reported; nothing of this step is kept
        STEP_CONFLICTS = 2, // integrated with conflicts: the changeset stays pending (warned)
    };

    // Updates the workspace's installed database from the server to the latest state of
    // streamID and integrates what it brought; true on success.
    virtual bool UpdateAndIntegrate(CWorkspace& workspace, unsigned int streamID) = 0;
    // Brings the disk in line with the installed database; true on success.
    virtual bool SyncToLatest(CWorkspace& workspace) = 0;
    // Fetches the shelveset into the installed database as a pending changeset
    // ("unshelve/<n>", naming the shelveset) and commits it; done at once when that
    // changeset is there already.
    virtual TStepResult Unshelve(CWorkspace& workspace, unsigned int shelvesetID) = 0;
    // Integrates the changeset unshelved from the shelveset; done when there is none
    // (an earlier run integrated it).
    virtual TStepResult IntegrateUnshelved(CWorkspace& workspace, unsigned int shelvesetID) = 0;
    // A pending changeset unshelved from the shelveset is in the installed database.
    virtual bool IsUnshelvePending(CWorkspace& workspace, unsigned int shelvesetID) = 0;
    // Deletes the shelveset on the server; true when it is gone.
    virtual bool DeleteShelveset(CWorkspace& workspace, unsigned int shelvesetID) = 0;

    static void Install(IStreamSwitchServer* server);
    static IStreamSwitchServer* Get();

protected:
    ~IStreamSwitchServer() = default;
};

} // namespace TARNIX::VRW
