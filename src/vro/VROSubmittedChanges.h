#pragma once

// The identifiers of several submitted changesets, each named by the reference an issue's
// history entry holds. The repository view's call for one submitted changeset names one
// changeset (CReposView::EnumSubmittedChange), so there is one call per reference; they are
// sent together, each an asynchronous method call of its own (answered by its caller ID), and
// their replies are taken as they come, so that the wait is about one round trip and the
// server's work rather than one round trip per changeset.

#include "vcm/VCMString.h"

#include <vector>

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{

class CReposView;

// For each reference of references, in the same order, the identifier (TChange::m_strChangeID)
// of the first changeset of the list the server gives for EnumSubmittedChange(reference, 0,
// ""); empty where the server has none, refuses, or the wait ends early: the connection went,
// the thread's wait was cancelled (proxy, may be null: VRMCancellableWait.h), or no reply came
// within the method-call time limit of the last reply. connection is the view's connection.
std::vector<VCM::CString> SubmittedChangeIdentifiers(CReposView& view, VRM::CConnection& connection,
                                                     VRM::IConnectionProxyBase* proxy,
                                                     const std::vector<unsigned int>& references);

} // namespace TARNIX::VRO
