#pragma once

// The base of the node factories. A factory makes the nodes of one part of the program (the
// servers, one connection, one repository, one workspace, ...) and alone owns and destroys
// them; it keeps them in its own indexes, keyed by node ID or by the key of what a node shows.

#include <wx/object.h>

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CNode;

class CNodeFactory : public wxObject
{
public:
    ~CNodeFactory() override = default;

    // Forgets the node in the factory's indexes and, as a rule, destroys it (called by the
    // node's deferred deletion).
    virtual void RemoveNode(CNode* node) = 0;
    // The connection's factory this one works under; null for the server factory.
    virtual CConnectionNodeFactory* GetConnectionFactory() = 0;
};

} // namespace TARNIX::VWX
