#pragma once

// Registers the issue tracker's lists that the server may create (connection message 6):
// types 13 to 23 (issues, templates, types, states, actions, fields, forms, form controls,
// history, views and requirements) and type 36 (attachments). Safe to call more than once.

namespace TARNIX::VRO
{

void RegisterIssueObjectTypes();

} // namespace TARNIX::VRO
