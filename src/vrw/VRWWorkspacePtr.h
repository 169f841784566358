#pragma once

// The handle through which an operation holds a workspace while it works on its files and
// database: one workspace reference and one attach of the workspace database each.
//
// Counts moved by the handle (w: the workspace's reference count, a: its attach count):
//
//   operation                      w     a     notes
//   construct on a workspace       +1    +1    a failed attach gives the reference back and
//                                              throws
//   copy construct                 +1    +1    whatever the source's attached flag
//   Detach() while attached        0     -1    the handle keeps its reference
//   Attach() while detached        0     +1
//   destroy                        -1    -1    -1 for a only while attached; a failed detach
//                                              is reported, never thrown
//   assign (either form)           old: -1 and -1 while attached, then as construct for the
//                                  new one; a failed attach leaves the handle holding the new
//                                  workspace's reference, detached
//   assign the same handle         nothing
//
// The first attach of a workspace opens its database; the last detach detaches it.

#include "vcm/VCMException.h"
#include "vcm/VCMRefCounted.h"

namespace TARNIX::VRW
{

class CWorkspace;

// The workspace database could not be opened on the first attach.
class EWorkspaceNotInitialised : public EBaseException
{
public:
    // "Failed to open workspace database. Is another client using it?"
    VCM::CString GetErrorMessage() const override;
};

class CWorkspacePtr
{
public:
    CWorkspacePtr() {}
    // Take a reference and an attach; EWorkspaceNotInitialised (or any exception of the
    // attach) leaves them, with the reference given back.
    CWorkspacePtr(CWorkspace* workspace);
    CWorkspacePtr(const VCM::TObjectRef<CWorkspace>& workspace);
    CWorkspacePtr(const CWorkspacePtr& other);
    ~CWorkspacePtr();

    CWorkspacePtr& operator=(const CWorkspacePtr& other);
    // Without a self test: assigning the workspace already held detaches and attaches again.
    CWorkspacePtr& operator=(const VCM::TObjectRef<CWorkspace>& workspace);

    // A workspace is held and its database object exists and is usable.
    bool IsOk() const;
    // Take or give back this handle's attach while keeping the reference.
    void Attach();
    void Detach();
    bool IsAttached() const { return m_bAttached; }

    CWorkspace* operator->() const { return m_pWorkspace; }
    CWorkspace* GetObject() const { return m_pWorkspace; }

private:
    // Takes a reference and an attach on workspace (null: nothing); throws on a failed attach
    // with the reference kept and the handle detached.
    void Take(CWorkspace* workspace);
    // Detaches (exceptions pass) and releases what is held.
    void Drop();

    CWorkspace* m_pWorkspace = nullptr; // held with one reference while not null
    bool m_bAttached = false;           // holds one attach; implies m_pWorkspace
};

} // namespace TARNIX::VRW
