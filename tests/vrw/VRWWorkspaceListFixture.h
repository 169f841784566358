/*
 * Sets up a workspace list over the base fixture's repository view and gives tests direct access
 * to the rows of the connection database. The writing helpers attach to that database, add one row
 * in a transaction and commit, so the list and the reading helpers find it stored. Definitions and
 * tasks share connection 1 and repository 7, and the reading helpers rely on the same keys.
 */
#pragma once

// The workspace fixture with the repository's workspace list: the connection proxy carries
// connection ID 1 (the ID the fixture's definitions use), and helpers make definitions of
// any root and stream name and fill the user's task list.

#include "VRWWorkspaceFixture.h"
#include "vrw/VRWWorkspaceEnum.h"

#include <sys/stat.h>

namespace TARNIX::TEST
{

class CWorkspaceListFixture : public CWorkspaceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because it provides the connection and the repository view used
        // below.
        CWorkspaceFixture::SetUp();
        VDB::TConnectionRecord row;
        row.ID = 1;
        m_pConnection->GetServerInfo().DoGet(row);
        m_pList = VCM::TObjectInvokeRef<VRW::CWorkspaceEnum>(
            new VRW::CWorkspaceEnum(m_pReposView.GetObject()));
    }
    void TearDown() override
    {
        // The list is released before the base tears down the view it was built on.
        m_pList = VCM::TObjectInvokeRef<VRW::CWorkspaceEnum>();
        CWorkspaceFixture::TearDown();
    }

    // A stored definition of one root with the stream name.
    VDB::TMappingRecord AddDefinition(const std::string& root, const wchar_t* stream,
                                      bool multiUser = false, bool inHome = false)
    {
        VDB::TMappingRecord definition;
        definition.ConnectionID = 1;
        definition.ReposID = 7;
        definition.StreamID = 5;
        definition.Stream = stream;
        definition.SetIsMultiUser(multiUser);
        definition.StoreDBInHomeDir(inHome);
        VCM::CArray<VCM::CFilePath> sources;
        VCM::CArray<VCM::CFilePath> roots;
        // The two arrays run in parallel: the empty source at index 0 belongs to the root at index
        // 0.
        sources.Add(VCM::CFilePath());
        roots.Add(PathOf(root));
        definition.SetMultiPathEntries(sources, roots);
        // The path is taken from the same root as the entry, so the two agree.
        definition.Path = roots[0].GeneratePath();
        // Declared before the transaction and the iterator. Locals are destroyed in reverse order,
        // so the database stays attached until both are gone.
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, &txn);
        it.Add(&definition);
        it.Close();
        txn.Commit();
        return definition;
    }
    // The ID alone is the key here, unlike tasks, which are looked up by connection, repository
    // and ID.
    bool DefinitionExists(unsigned int id)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TMappingRecord> it(&m_pConnectDB->m_oMappingTable, 0, nullptr);
        VDB::TMappingRecord stored;
        stored.ID = id;
        return it.GetEqual(&stored);
    }
    // A task row of the list (connection 1, repository 7).
    void AddTask(unsigned int id, unsigned int stream, unsigned int workspace, unsigned int change,
                 unsigned char priority = 0)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, &txn);
        VDB::TTaskRecord task;
        task.ConnectionID = 1;
        task.ReposID = 7;
        task.ID = id;
        task.StreamID = stream;
        task.WorkspaceID = workspace;
        task.ChangeID = change;
        task.Priority = priority;
        // Every task gets the same name, so tests have to tell them apart by ID.
        task.Name = L"task";
        it.Add(&task);
        it.Close();
        txn.Commit();
    }
    VDB::TTaskRecord LoadTask(unsigned int id)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CIterator<VDB::TTaskRecord> it(&m_pConnectDB->m_oTaskTable, 0, nullptr);
        VDB::TTaskRecord task;
        task.ConnectionID = 1;
        task.ReposID = 7;
        task.ID = id;
        // A missing row is recorded as a failure but does not stop the test, since a fatal
        // assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(it.GetEqual(&task));
        return task;
    }
    // Keeps the order of the texts; an empty list gives an empty array.
    static VCM::CArray<VCM::CFilePath> Paths(const std::vector<std::string>& texts)
    {
        VCM::CArray<VCM::CFilePath> paths;
        for (const std::string& text : texts)
        {
            VCM::CFilePath path;
            path.Parse(Wide(text));
            paths.Add(path);
        }
        return paths;
    }
    static bool FileThere(const std::string& path)
    {
        struct stat info;
        // lstat does not follow a symbolic link, so a link whose target is gone still counts as
        // there, and so does a folder.
        return ::lstat(path.c_str(), &info) == 0;
    }
    // The folder the home-folder databases go to.
    std::string HomeDBFolder() const { return m_tHome.Sub("db"); }

    VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> m_pList; // the repository's list
};

} // namespace TARNIX::TEST
