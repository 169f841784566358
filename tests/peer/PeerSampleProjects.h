#pragma once

// The sample's project: a version on the stream main with features (one on the child stream
// dev) and tasks, so that a planner finds a plan to work in from the start.

#include <cstdint>

namespace TARNIX::TEST
{

class CPeerModel;

// Adds the project to the model; its tasks belong to the user `owner`.
void AddSampleProject(CPeerModel& model, uint32_t main, uint32_t dev, uint32_t owner);

} // namespace TARNIX::TEST
