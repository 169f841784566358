/*
 * Builds one small project plan in the model, top down: the project, its version, two features and
 * three tasks, each added through one helper that fills in the links to what was added before.
 */
#include "peer/PeerSampleProjects.h"

#include "peer/PeerModel.h"
#include "peer/PeerProjects.h"

#include <string>

namespace TARNIX::TEST
{

void AddSampleProject(CPeerModel& model, uint32_t main, uint32_t dev, uint32_t owner)
{
    CPeerProjects& items = model.Projects();
    uint32_t project = 0;
    uint32_t version = 0;
    uint32_t tasks = 0;
    // Captures by reference, so each call sees the project and version set by then. The project
    // itself is added while both are 0, and the version carries only the project's ID.
    const auto item = [&](uint8_t type, const char* name, uint32_t parent, uint32_t stream)
    {
        TModelProjectItem entry;
        entry.m_nType = type;
        entry.m_strName = name;
        entry.m_strDescription = std::string("A sample ") +
                                 (type == 0   ? "project"
                                  : type == 1 ? "version"
                                  : type == 2 ? "feature"
                                              : "task") +
                                 ": " + name;
        entry.m_nParent = parent;
        entry.m_nStream = stream;
        entry.m_nProject = project;
        entry.m_nVersion = type <= 1 ? 0 : version;
        if (type == 3)
        {
            entry.m_nOwner = owner;
            // Numbered from 1 in the order added: 1, 2, 3.
            entry.m_nTaskNumber = ++tasks;
        }
        return items.Add(entry);
    };
    project = item(0, "Sample Project", 0, 0);
    version = item(1, "1.0", project, main);
    const uint32_t warnings = item(2, "Build warnings", version, dev);
    const uint32_t guide = item(2, "Guide", version, 0);
    item(3, "Stop at the first error only", warnings, 0);
    item(3, "Name the new folder in the guide", guide, 0);
    item(3, "Say what run() did", warnings, 0);
}

} // namespace TARNIX::TEST
