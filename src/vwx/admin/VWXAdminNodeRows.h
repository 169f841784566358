#pragma once

// The administration windows' kinds in the node factories: the lists the connection factory
// keeps one of (their access bit, place under the connection node and destruction rank, the
// policy sets' and file types' lists included), the records' rows in the connection's and the
// repository's tables, registered at start-up with their makers, and the getters over them.
// Each getter answers an empty handle when no maker is registered or the maker made nothing.

#include "vwxadmin/VWXAdminNodeTypes.h"

namespace TARNIX::VDB
{
class TMIMERecord;
} // namespace TARNIX::VDB

namespace TARNIX::VRO
{
struct TEvent;
struct TPolicySet;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CConnectionNodeFactory;
class CReposNodeFactory;
class CServices;

// Adds this family's kept kinds and record rows to the connection's and repository's factories.
void InstallAdminNodeRows(CServices& services);

// The server's event log and its scripts; one each, kept by the factory.
CEventLogNodePtr GetEventLogNode(CConnectionNodeFactory& factory);
CScriptsNodePtr GetScriptsNode(CConnectionNodeFactory& factory);

// The record nodes, one per key (the record's identifier; file types: the type's name, case
// counting); found again an event, a policy set or a file type takes the newer record, a
// script keeps its name. Events are made only while the connection node exists.
CEventNodePtr GetEventNode(CConnectionNodeFactory& factory, const VRO::TEvent& event);
CPolicySetNodePtr GetPolicySetNode(CConnectionNodeFactory& factory, const VRO::TPolicySet& set);
CScriptNodePtr GetScriptNode(CConnectionNodeFactory& factory, unsigned short id,
                             const wchar_t* name);
CMIMENodePtr GetMIMENode(CConnectionNodeFactory& factory, const VDB::TMIMERecord& type);
CMIMENodePtr GetMIMENode(CReposNodeFactory& factory, const VDB::TMIMERecord& type);

} // namespace TARNIX::VWX
