#pragma once

// The sample's reports: report templates of every category the Report Wizard offers, each with
// a parameter kind of its own and stylesheets that turn the server's report data into the
// standard reports' intermediate table, a report made from each, an issue view for the reports
// that read issues, and report data made of the model itself at every generation.

#include <cstdint>
#include <string>

namespace TARNIX::TEST
{

class CPeerModel;

// The report data (resources/tarnix.xsd) of the model as it stands: one "issues" record per
// issue (its reference, state and field values), one "changesets" record per changeset and
// one "tasks" record per task of the repository's projects.
std::string ModelReportXML(CPeerModel& model);

// Adds the templates, their reports and the issue view of the issue type `bug` to the sample's
// model, and lets report generations send the model's data.
void AddSampleReports(CPeerModel& model, uint32_t bug);

} // namespace TARNIX::TEST
