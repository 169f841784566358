/*
 * Checks stream items, their history entries and the rights of users on them, mostly through
 * tables of hand-worked cases that one loop runs, with a trace that names the failing row. Small
 * helpers build items, one-group lists and message buffers. SampleRecord gives the record behind
 * the comparison, conversion, message and history tests, and PeerItem spells out by hand the bytes
 * which that same record must produce, so a change to one needs a change to the other. Message
 * tests run the layouts of versions 0 to 4 both ways, writing against the expected bytes and
 * reading those bytes back. The tests that need stored rows work on real tables inside a
 * transaction, once for each database engine.
 */
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataHistory.h"

#include "peer/PeerFrames.h"
#include "vcm/VCMBuffer.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBServerTables.h"
#include "vdb/VDBTestDatabase.h"
#include "vdb/VDBTransaction.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>

using namespace TARNIX::VRO;
using TARNIX::TEST::CPeerWriter;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CBuffer;
using TARNIX::VCM::CString;
using TARNIX::VCM::CTimestamp;
namespace VDB = TARNIX::VDB;

namespace
{

constexpr TStreamType kProject = VDB::STREAM_TYPE_PROJECT;
constexpr TStreamType kVersion = VDB::STREAM_TYPE_VERSION;
constexpr TStreamType kFeature = VDB::STREAM_TYPE_FEATURE;
constexpr TStreamType kTask = VDB::STREAM_TYPE_TASK;
constexpr TStreamType kRelease = VDB::STREAM_TYPE_RELEASE;
constexpr TStreamType kFolder = VDB::STREAM_TYPE_FOLDER;
constexpr TStreamType kNone = VDB::STREAM_TYPE_NONE;

// Returns a list with exactly one group, for the constructor of TStreamDataUser; users without
// groups are given an empty CArray instead.
CArray<unsigned> Groups(unsigned id)
{
    CArray<unsigned> groups;
    groups.Add(id);
    return groups;
}

// Leaves every field but type, ID and name at its default, so a test sets just what its case turns
// on. The default ID 0 stands for an item not yet stored, and several parent rules treat such an
// item differently from one with an ID.
TStreamData Item(TStreamType type, unsigned id = 0)
{
    TStreamData item;
    item.Type = type;
    item.ID = id;
    item.Name = L"item";
    return item;
}

// Returns what follows the first eight bytes of the buffer, which the expected strings do not
// contain. The length is passed explicitly so that zero bytes inside the message do not end the
// string. The buffer must hold at least eight bytes, or the subtraction has no meaningful result.
std::string BodyOf(const CBuffer& msg)
{
    return std::string(msg.GetBuffer() + 8, msg.GetLength() - 8);
}

// Turns hand-written bytes into a buffer ready for reading, the counterpart of BodyOf.
CBuffer MsgOf(const std::string& body)
{
    CBuffer msg;
    // A plain char may be signed, so a byte such as 0xC3 goes through unsigned char to be added as
    // 195 and not as a negative number.
    for (char byte : body)
        msg.Add(static_cast<unsigned char>(byte));
    // Adding moves through the buffer, so it is set back to the start before a reader takes its
    // first field.
    msg.Rewind();
    return msg;
}

// ---- copies and moves ----

// A record moved takes every field with it, the ones the comparison leaves out too, and its
// strings' storage rather than a copy of them; a copy leaves its source whole; a record moved
// from and assigned afresh holds what it was given (the listing reuses one so).
TEST(VROStreamData, MovesTakeEveryFieldAndCopiesLeaveTheSource)
{
    // The strings are long on purpose: a short one may live inside the string object itself, and
    // its address would then change even in a proper move, which would defeat the pointer checks
    // below.
    TStreamData full = Item(VDB::STREAM_TYPE_FEATURE, 7);
    full.Name = L"feature-100000 with a name longer than a short string";
    full.Description = L"the feature's description, long enough to live on the heap";
    full.URL = L"http://example.invalid/feature/100000";
    full.ParentID = 3;
    full.ProjectID = 1;
    full.VersionID = 3;
    full.OwnerID = 5;
    full.OwnerName = L"alice, the owner of the feature";
    full.IsActiveFlag = true;
    full.Units = 4;
    full.ExtraFlags[1] = true;
    // Equality ignores the owner name, so it is compared on its own. The active flag and the units
    // do take part in equality; checking them again names the field when one of them is lost.
    const auto same = [&full](const TStreamData& got)
    {
        EXPECT_TRUE(got == full);
        EXPECT_EQ(got.OwnerName, full.OwnerName);
        EXPECT_EQ(got.IsActiveFlag, full.IsActiveFlag);
        EXPECT_EQ(got.Units, full.Units);
    };
    enum class TWay
    {
        COPY,
        MOVE_CONSTRUCT,
        MOVE_ASSIGN,
        MOVE_THEN_REUSE,
    };
    const struct
    {
        const char* m_szWhat;
        TWay m_eWay;
    } cases[] = {
        {"copy", TWay::COPY},
        {"move construction", TWay::MOVE_CONSTRUCT},
        {"move assignment over another record", TWay::MOVE_ASSIGN},
        {"moved from, then assigned afresh", TWay::MOVE_THEN_REUSE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_szWhat);
        // Each case starts from a fresh copy, since the moves leave their source without its
        // contents.
        TStreamData source = full;
        // The address is taken before the move; finding the same address in the target afterwards
        // proves that the storage was handed over and not copied.
        const wchar_t* storage = source.Description.wc_str();
        switch (c.m_eWay)
        {
        case TWay::COPY:
        {
            const TStreamData copy = source;
            same(copy);
            same(source);
            break;
        }
        case TWay::MOVE_CONSTRUCT:
        {
            const TStreamData moved(std::move(source));
            same(moved);
            EXPECT_EQ(moved.Description.wc_str(), storage);
            break;
        }
        case TWay::MOVE_ASSIGN:
        {
            // The target already owns a description of its own, so the assignment has to replace
            // existing contents and not merely fill an empty record.
            TStreamData target = Item(VDB::STREAM_TYPE_TASK, 9);
            target.Description = L"another description that is to be replaced";
            target = std::move(source);
            same(target);
            EXPECT_EQ(target.Description.wc_str(), storage);
            break;
        }
        case TWay::MOVE_THEN_REUSE:
        {
            CArray<TStreamData> records;
            // The moved record lives on in the array while its source is filled again; both must
            // then equal the full record, which shows that the two no longer share anything.
            records.Add(std::move(source));
            source = full;
            same(source);
            same(records[0]);
            break;
        }
        }
    }
}

// ---- the type table ----

TEST(VROStreamData, DefaultsTypesAndTypeStates)
{
    // A default item has type none and is not OK, yet still answers with a type name, a priority
    // of 3 and the open state.
    const TStreamData none;
    EXPECT_EQ(kNone, none.Type);
    EXPECT_EQ(3, none.Priority);
    EXPECT_FALSE(none.IsOk());
    EXPECT_EQ(CString(L"NONE"), none.GetType());
    EXPECT_EQ(TStreamData::STATE_OPEN, none.GetState());
    EXPECT_EQ(CString(L"Open"), none.GetStateString());
    // Holding both admin rights does not help here, because type none belongs neither to the
    // project rights nor to the task rights.
    TStreamDataUser admin(7, CArray<unsigned>());
    admin.SetProjectAdmin(true);
    admin.SetTaskAdmin(true);
    EXPECT_FALSE(none.UserCanModify(admin, 1));

    // A feature with stream 0 and no request for a new stream counts as a folder: it is named
    // Folder, has type state 4 and IsFolder is true. Stream 9, or the create-new flag with stream
    // 0, makes it a Feature with type state 2. The real folder type shares the name but has type
    // state 0x8000, and IsFolder is false for it.
    const struct
    {
        TStreamType type;
        unsigned stream;
        bool createNew;
        const wchar_t* name;
        unsigned typeState;
        bool folder;
    } cases[] = {
        {kProject, 0, false, L"Project", 32, false}, {kVersion, 0, false, L"Version", 16, false},
        {kFeature, 0, false, L"Folder", 4, true},    {kFeature, 9, false, L"Feature", 2, false},
        {kFeature, 0, true, L"Feature", 2, false},   {kTask, 0, false, L"Task", 1, false},
        {kRelease, 0, false, L"Release", 8, false},  {kFolder, 0, false, L"Folder", 0x8000, false},
        {kNone, 0, false, L"NONE", 0, false},
    };
    for (const auto& c : cases)
    {
        TStreamData item = Item(c.type, 1);
        item.StreamID = c.stream;
        item.CreateNewStream = c.createNew;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CString(c.name), item.GetType());
        EXPECT_EQ(c.typeState, item.GetTypeState());
        EXPECT_EQ(c.folder, item.IsFolder());
    }
    // A value outside the type table gives an empty name, unlike type none, which is named NONE.
    EXPECT_EQ(CString(), Item(static_cast<TStreamType>(9)).GetType());
    EXPECT_EQ(CString(L"Versions"), TStreamData::GetFolderNameForType(kVersion));
    EXPECT_EQ(CString(L"Tasks"), TStreamData::GetFolderNameForType(kTask));
}

// One row per type for the questions that depend on the type alone. Type none may have children
// although every other answer for it is no, so CanHaveChildren is false just for tasks and
// releases.
TEST(VROStreamData, BehaviourOfEachType)
{
    // type: children, link to stream, link to folder, from parent, from sibling, submit with,
    // submit in parent, creation permissions
    const struct
    {
        TStreamType type;
        bool children, linkStream, linkFolder, fromParent, fromSibling, submitWith, inParent;
        unsigned permissions;
    } cases[] = {
        {kProject, true, false, true, true, false, false, false, 0x121},
        {kVersion, true, true, false, false, true, false, false, 0x322},
        {kFeature, true, true, false, true, false, false, true, 0x02E},
        {kTask, false, false, false, false, false, true, false, 0x0CE},
        {kRelease, false, true, false, true, false, false, false, 0x0AC},
        {kFolder, true, false, true, true, false, false, false, 0x123},
        {kNone, true, false, false, false, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        const TStreamData item = Item(c.type, 1);
        SCOPED_TRACE(item.GetType().ToUTF8());
        EXPECT_EQ(c.children, item.CanHaveChildren());
        EXPECT_EQ(c.linkStream, TStreamData::CanLinkToStream(c.type));
        EXPECT_EQ(c.linkFolder, TStreamData::CanLinkToFolder(c.type));
        EXPECT_EQ(c.fromParent, item.CreateFromParent());
        EXPECT_EQ(c.fromSibling, item.CreateFromSibling());
        EXPECT_EQ(c.submitWith, item.CanSubmitWith());
        EXPECT_EQ(c.inParent, item.CanSubmitInParent());
        EXPECT_EQ(c.permissions, item.GetTypeCreationPermissions());
    }
    // A feature starts without a stream of its own; asking for a new one is enough to make
    // HasOwnStream true, even while StreamID is still 0.
    TStreamData feature = Item(kFeature, 1);
    EXPECT_FALSE(feature.HasOwnStream());
    feature.CreateNewStream = true;
    EXPECT_TRUE(feature.HasOwnStream());
    TStreamData project = Item(kProject, 1);
    project.StreamID = 4;
    EXPECT_FALSE(project.HasOwnStream()); // a project links to stream folders only
}

// The displayed state is worked out from several fields and is not the stored State. A stored 1
// shows as Completed, 2 as Closed, and 3 or 7 as Rejected, whatever the rest says. With a stored
// 0, a task goes by version, then owner, then active flag: no version gives 64 even with owner 5
// and the flag set, version 2 without an owner gives 128, with owner 5 it gives 256, and with the
// flag as well 512. Features go by their stream instead.
TEST(VROStreamData, DisplayStates)
{
    // type, stored state, version, owner, active, stream, create new -> state, text
    const struct
    {
        TStreamType type;
        unsigned stored, version, owner;
        bool active;
        unsigned stream;
        bool createNew;
        unsigned state;
        const wchar_t* text;
    } cases[] = {
        {kTask, 0, 0, 5, true, 0, false, 64, L"Created"},
        {kTask, 0, 2, 0, true, 0, false, 128, L"Open"},
        {kTask, 0, 2, 5, false, 0, false, 256, L"Assigned"},
        {kTask, 0, 2, 5, true, 0, false, 512, L"In Progress"},
        {kTask, 3, 2, 5, true, 0, false, 4096, L"Rejected"},
        {kTask, 7, 2, 5, true, 0, false, 4096, L"Rejected"},
        {kTask, 1, 0, 0, false, 0, false, 1024, L"Completed"},
        {kFeature, 2, 0, 0, false, 0, false, 2048, L"Closed"},
        {kFeature, 0, 0, 0, false, 3, false, 512, L"In Progress"},
        {kFeature, 0, 0, 0, false, 0, true, 64, L"Created"},
        {kRelease, 0, 0, 5, true, 0, false, 128, L"Open"},
    };
    for (const auto& c : cases)
    {
        TStreamData item = Item(c.type, 1);
        item.State = c.stored;
        item.VersionID = c.version;
        item.OwnerID = c.owner;
        item.IsActiveFlag = c.active;
        item.StreamID = c.stream;
        item.CreateNewStream = c.createNew;
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.state, item.GetState());
        EXPECT_EQ(CString(c.text), item.GetStateString());
        // 0x3C0 is 64 + 128 + 256 + 512, the four states of unfinished items. IsActive therefore
        // follows the displayed state and not IsActiveFlag: the Assigned row has the flag off and
        // still counts as active.
        EXPECT_EQ((c.state & 0x3C0) != 0, item.IsActive());
        EXPECT_EQ(c.state == 512, item.IsWorking());
    }
    // GetStateString expects a displayed state such as 4096; the stored value 3 is not one, so it
    // has no text.
    EXPECT_EQ(CString(L"[UNKNOWN]"), TStreamData::GetStateString(3));

    // Version and owner are set first, since a task lacking either would show as Created or Open
    // and could not reach In Progress when work starts.
    TStreamData task = Item(kTask, 1);
    task.VersionID = 2;
    task.OwnerID = 5;
    task.StartWork();
    EXPECT_TRUE(task.IsWorking());
    task.StopWork();
    EXPECT_EQ(TStreamData::STATE_ASSIGNED, task.GetState());
    // The flag is already off after StopWork, so a flag still off below shows that StartWork did
    // nothing for the completed task.
    task.State = 1;
    task.StartWork(); // completed: no work starts
    EXPECT_FALSE(task.IsActiveFlag);
}

// Which parent types each child type accepts, by hand from the masks: P V F T R D(folder) N.
TEST(VROStreamData, ValidParentsOfEveryTypePair)
{
    // This order gives both the rows and the columns of the table below, so a type added here
    // needs a new row, a new column and higher loop limits.
    const TStreamType types[] = {kProject, kVersion, kFeature, kTask, kRelease, kFolder, kNone};
    // A folder parent with no project and no version takes a project or a folder, not a
    // version (which needs a project's folder).
    const char* const allowed[] = {
        // parent: PVFTRDN    child
        "0000011", // project: a folder or the root
        "1000100", // version: a project or a release
        "1110000", // feature: a project, a version or a feature
        "1110000", // task: the same
        "0110000", // release: a version or a feature
        "1000011", // folder: a project, a folder or the root
        "0000000", // none
    };
    for (int child = 0; child < 7; ++child)
        for (int parent = 0; parent < 7; ++parent)
        {
            // The child has no ID and no project, so the rules that tie an existing item to its
            // project stay out of the way and the type pair decides. The parent needs an ID, as a
            // parent that is not OK is treated as the root.
            TStreamData item = Item(types[child]); // new: no ID
            TStreamData parentItem = Item(types[parent], 10);
            // Example: child 1, a version, has the row 1000100, so parents 0 (project) and 4
            // (release) are accepted and the other five refused.
            const char* row = allowed[child];
            SCOPED_TRACE(testing::Message() << "child " << child << " parent " << parent);
            EXPECT_EQ(row[parent] == '1', item.IsValidParent(parentItem));
        }
    // No parent (not OK): the root bit decides.
    EXPECT_TRUE(Item(kProject).IsValidParent(TStreamData()));
    // The task row has no 1 in its last column, so a task cannot stand at the root, whereas a
    // project can.
    EXPECT_FALSE(Item(kTask).IsValidParent(TStreamData()));
}

// Type pairs that are allowed in general can still fail on the project or version that the two
// items carry. The cases change one field at a time, so each refusal differs from an accepted
// neighbour by that field.
TEST(VROStreamData, ParentConditionsOnProjectsAndVersions)
{
    const TStreamData project = Item(kProject, 10);
    TStreamData version = Item(kVersion, 20);
    version.ProjectID = 10;
    EXPECT_TRUE(version.IsValidParent(project));
    version.ProjectID = 11;
    EXPECT_FALSE(version.IsValidParent(project)); // an existing version stays in its project
    // With ID 0 the same mismatch, project 11 under project 10, is accepted, because a new version
    // has no project to leave yet.
    TStreamData newVersion = Item(kVersion);
    newVersion.ProjectID = 11;
    EXPECT_TRUE(newVersion.IsValidParent(project));

    // An existing folder moves freely inside its own project: 10 under 10 passes, and 12 under 10
    // does not.
    TStreamData folderInProject = Item(kFolder, 30);
    folderInProject.ProjectID = 10;
    TStreamData folder = Item(kFolder, 31);
    folder.ProjectID = 10;
    EXPECT_TRUE(folder.IsValidParent(folderInProject));
    folder.ProjectID = 12;
    EXPECT_FALSE(folder.IsValidParent(folderInProject));
    // Once the parent folder also carries a version, it refuses even a new folder.
    folderInProject.VersionID = 5;
    EXPECT_FALSE(Item(kFolder).IsValidParent(folderInProject));

    // A folder without a project is at the root level. It takes a project and refuses a version;
    // giving it project 10 turns both answers round.
    TStreamData rootFolder = Item(kFolder, 32);
    EXPECT_TRUE(Item(kProject, 40).IsValidParent(rootFolder));
    EXPECT_FALSE(Item(kVersion).IsValidParent(rootFolder)); // a version needs a project's folder
    rootFolder.ProjectID = 10;
    EXPECT_FALSE(Item(kProject, 40).IsValidParent(rootFolder));
    TStreamData versionIn12 = Item(kVersion, 21);
    versionIn12.ProjectID = 12;
    EXPECT_FALSE(versionIn12.IsValidParent(rootFolder));
    // Project 0 means that the version belongs nowhere yet, so it fits into a folder of project 10
    // even though it has an ID.
    versionIn12.ProjectID = 0;
    EXPECT_TRUE(versionIn12.IsValidParent(rootFolder));
    // A parent type outside the table is refused and not mistaken for the root.
    EXPECT_FALSE(Item(kProject).IsValidParent(Item(static_cast<TStreamType>(8), 3)));
}

// ---- rights ----

// The operations (of the ten bits 0x3FF) a user with one right may do on an item, by type
// and by who owns it: none, the user, one of the user's groups, someone else.
TEST(VROStreamData, AccessOfEveryRightTypeAndOwner)
{
    // These names serve the case table alone; the loop turns each into the setter calls for
    // exactly one right, or for none.
    enum TRight
    {
        NO_RIGHT,
        PROJECT_USER,
        PROJECT_ADMIN,
        TASK_USER,
        TASK_ADMIN,
        TASK_CREATOR
    };
    // The user's own ID, the group's ID and the stranger's ID must all differ, or two ownership
    // columns would test the same thing.
    const unsigned kMe = 7, kGroup = 70, kOther = 99;
    // The order matches the four columns of the allowed masks.
    const unsigned owners[] = {0, kMe, kGroup, kOther};
    struct TCase
    {
        TRight right;
        TStreamType type;
        unsigned allowed[4]; // by owner: none, me, group, other
    };
    // Each mask is the set of operations granted. For a project user, 0x24A is 0x200 + 0x40 + 0x08
    // + 0x02 on an item of their own, while an item of one of their groups gives all ten bits.
    // Tasks make no such difference: 0x25F applies to both. A feature owned by someone else gives
    // a project user nothing, although a project, version or folder still gives 0x200. A task
    // admin gets 0x1FF, all but that top bit.
    const TCase cases[] = {
        {NO_RIGHT, kProject, {0, 0, 0, 0}},
        {NO_RIGHT, kTask, {0, 0, 0, 0}},
        {PROJECT_ADMIN, kProject, {0x3FF, 0x3FF, 0x3FF, 0x3FF}},
        {PROJECT_ADMIN, kRelease, {0x3FF, 0x3FF, 0x3FF, 0x3FF}},
        {PROJECT_ADMIN, kTask, {0, 0, 0, 0}},
        {PROJECT_USER, kProject, {0x200, 0x24A, 0x3FF, 0x200}},
        {PROJECT_USER, kVersion, {0x200, 0x24A, 0x3FF, 0x200}},
        {PROJECT_USER, kFeature, {0x200, 0x24A, 0x3FF, 0}},
        {PROJECT_USER, kFolder, {0x200, 0x24A, 0x3FF, 0x200}},
        {PROJECT_USER, kTask, {0, 0, 0, 0}},
        {TASK_ADMIN, kTask, {0x1FF, 0x1FF, 0x1FF, 0x1FF}},
        {TASK_ADMIN, kFeature, {0, 0, 0, 0}},
        {TASK_CREATOR, kTask, {0x5F, 0x25F, 0x25F, 0}},
        {TASK_USER, kTask, {0, 0x25F, 0x25F, 0}},
        {TASK_USER, kProject, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases)
    {
        // A new user for each row, because the setters can add a right but not take it away.
        TStreamDataUser user(kMe, Groups(kGroup));
        // At most one of these five calls passes true; the others have no effect, so their order
        // does not matter.
        user.SetProjectUser(c.right == PROJECT_USER);
        user.SetProjectAdmin(c.right == PROJECT_ADMIN);
        user.SetTaskUser(c.right == TASK_USER);
        user.SetTaskAdmin(c.right == TASK_ADMIN);
        user.SetTaskCreator(c.right == TASK_CREATOR);
        // Bits are asked for one at a time, from 1 up to 0x200, so a failure names the single
        // operation and owner that went wrong.
        for (int o = 0; o < 4; ++o)
            for (unsigned bit = 1; bit <= 0x200; bit <<= 1)
            {
                SCOPED_TRACE(testing::Message() << "right " << c.right << " type " << c.type
                                                << " owner " << owners[o] << " op " << bit);
                EXPECT_EQ((c.allowed[o] & bit) != 0, user.HasAccess(c.type, owners[o], bit));
            }
        // Type none grants nothing whichever right the user holds, even when all ten operations
        // are asked for at once.
        for (unsigned o : owners)
            EXPECT_FALSE(user.HasAccess(kNone, o, 0x3FF));
    }

    // A user without an ID: project items only by bit 0x200, never features or tasks.
    TStreamDataUser nobody(0, CArray<unsigned>());
    // The table above grants both refused requests below to user 7 with the same rights and an
    // unowned item, so the missing ID alone makes the difference.
    nobody.SetProjectUser(true);
    nobody.SetTaskCreator(true);
    EXPECT_TRUE(nobody.HasAccess(kProject, 0, 0x200));
    EXPECT_FALSE(nobody.HasAccess(kFeature, 0, 0x200));
    EXPECT_FALSE(nobody.HasAccess(kTask, 0, 1));
}

// Rights come in two families, one for tasks and one for project items. The setters and queries
// that take a type map it to its family, so the admin right set through a version also answers for
// a feature.
TEST(VROStreamData, RightsSettersAndItemChecks)
{
    TStreamDataUser user(7, Groups(70));
    user.SetUser(kTask, true);
    user.SetAdmin(kVersion, true);
    user.SetUser(kNone, true); // a type with neither right grants nothing
    EXPECT_TRUE(user.IsTaskUser());
    EXPECT_TRUE(user.IsProjectAdmin());
    EXPECT_FALSE(user.IsProjectUser());
    user.SetTaskUser(false); // false changes nothing
    EXPECT_TRUE(user.IsUser(kTask));
    EXPECT_TRUE(user.IsAdmin(kFeature));
    EXPECT_FALSE(user.IsAdmin(kNone));
    EXPECT_TRUE(user.IsMe(7));
    EXPECT_TRUE(user.IsMe(70));
    // MyGroup looks at the group list alone, which holds just 70; IsMe accepts the user's own ID
    // as well.
    EXPECT_FALSE(user.MyGroup(7));

    // The item belongs to this plain project user, so the answers below show which actions
    // ownership opens and which still need more, such as moving and deleting.
    TStreamDataUser projectUser(7, CArray<unsigned>());
    projectUser.SetProjectUser(true);
    TStreamData feature = Item(kFeature, 1);
    feature.OwnerID = 7;
    EXPECT_TRUE(feature.UserCanAssign(projectUser, false));
    EXPECT_FALSE(feature.UserCanAssign(projectUser, true)); // not to the owner again
    EXPECT_FALSE(feature.UserCanCreateType(projectUser));
    EXPECT_FALSE(feature.UserCanMove(projectUser));
    EXPECT_TRUE(feature.UserCanSubmitWith(projectUser));
    EXPECT_TRUE(feature.UserCanUnassign(projectUser));
    EXPECT_FALSE(feature.UserCanDelete(projectUser));
    // Without an owner there is nobody to unassign, so the answer turns to no for the same user
    // and item.
    feature.OwnerID = 0;
    EXPECT_FALSE(feature.UserCanUnassign(projectUser));

    TStreamDataUser admin(7, CArray<unsigned>());
    admin.SetProjectAdmin(true);
    EXPECT_TRUE(feature.UserCanCreateType(admin));
    EXPECT_TRUE(feature.UserCanMove(admin));
    // A user with no ID and no rights is refused even on an item that nobody owns.
    EXPECT_FALSE(feature.UserCanModify(TStreamDataUser(0, CArray<unsigned>()), 1));
}

// IsValidUpdate compares the stored item with the wanted one and explains a refusal in the
// message. It may also change the item it is called on, so the order of these calls matters.
TEST(VROStreamData, UpdatesOfRejectedAndForeignItems)
{
    TStreamDataUser user(7, CArray<unsigned>());
    user.SetProjectUser(true);
    CString message;

    TStreamData rejected = Item(kFeature, 1);
    rejected.State = 3;
    rejected.OwnerID = 5;
    TStreamData update = rejected;
    // The update moves a rejected item from owner 5 to user 7, and that is refused whatever rights
    // the user has, with a message of its own.
    update.OwnerID = 7;
    EXPECT_FALSE(rejected.IsValidUpdate(update, user, message));
    EXPECT_EQ(CString(L"You cannot assign a user to a rejected item."), message);

    // The same owner: the rejected item gives up its owner, and the user needs the right.
    update.OwnerID = 5;
    // The text of the first refusal is removed, so the next check cannot pass on a leftover.
    message.clear();
    EXPECT_FALSE(rejected.IsValidUpdate(update, user, message));
    EXPECT_EQ(CString(L"You do not have permission to assign this item."), message);
    // The owner is gone although the update was refused, so a caller must not take the item to be
    // unchanged after a false result.
    EXPECT_EQ(0u, rejected.OwnerID);

    TStreamData open = Item(kFeature, 2);
    TStreamData mine = open;
    mine.OwnerID = 7;
    // An update equal to the item asks for no change and is accepted.
    EXPECT_TRUE(open.IsValidUpdate(open, user, message));
    EXPECT_TRUE(open.IsValidUpdate(mine, user, message)); // the user may assign its own item
}

// ---- texts, keys, order ----

int Cmp(int (*compare)(const TStreamData*, const TStreamData*), const TStreamData& a,
        const TStreamData& b)
{
    // The comparators take pointers; the temporaries passed in by the tests live until the whole
    // expression ends, so their addresses stay valid during the call.
    return compare(&a, &b);
}

// The short reference needs three things: a task, a project task number other than 0, and a prefix
// that is not empty. If one is missing, the type name and the item's ID are used, so T/5 becomes
// Task/12.
TEST(VROStreamData, ReferencesAndNodeKeys)
{
    TStreamData task = Item(kTask, 12);
    task.ProjectTaskID = 5;
    EXPECT_EQ(CString(L"T/5"), task.GetIDRef(L"T"));
    EXPECT_EQ(CString(L"Task/12"), task.GetIDRef(L""));
    task.ProjectTaskID = 0;
    EXPECT_EQ(CString(L"Task/12"), task.GetIDRef(L"T"));
    // 3000000000 does not fit a signed 32-bit number, so these keys come out right only if the ID
    // is formatted as unsigned.
    TStreamData version = Item(kVersion, 3000000000u);
    version.ProjectTaskID = 5;
    EXPECT_EQ(CString(L"Version/3000000000"), version.GetIDRef(L"T"));
    version.ProjectID = 4;
    version.ChangesetID = 9;
    EXPECT_EQ(CString(L"3000000000/9"), version.GetChangesetNodeKey());
    EXPECT_EQ(CString(L"4/3000000000"), version.GetProjectVersionNodeKey());
    TStreamData project = Item(kProject, 8);
    // For a project the key uses its own ID as the project part and 0 as the version, and ignores
    // ProjectID: 8/0, not 1/8.
    project.ProjectID = 1;
    EXPECT_EQ(CString(L"8/0"), project.GetProjectVersionNodeKey());
}

// With 32-bit IDs, 0x80000001 - 1 and 1 - 0x80000001 both give 0x80000000, which is negative as a
// signed number. A comparator that subtracted would thus claim that each ID comes before the
// other, and sorting would have no consistent order.
TEST(VROStreamData, ComparatorsOrderWithoutSubtracting)
{
    EXPECT_LT(Cmp(TStreamData::CompareByID, Item(kTask, 1), Item(kTask, 0x80000001u)), 0);
    EXPECT_GT(Cmp(TStreamData::CompareByID, Item(kTask, 0x80000001u), Item(kTask, 1)), 0);
    EXPECT_EQ(0, Cmp(TStreamData::CompareByID, Item(kTask, 4), Item(kTask, 4)));

    // Items are added in an order unlike the expected one, and each has its own ID, so the sorted
    // IDs show every position.
    CArray<TStreamData> items;
    auto add = [&items](TStreamType type, unsigned id, unsigned char priority, const wchar_t* name,
                        unsigned stream)
    {
        TStreamData item = Item(type, id);
        item.Priority = priority;
        item.Name = name;
        item.StreamID = stream;
        items.Add(item);
    };
    add(kFolder, 1, 1, L"f", 0);
    add(kTask, 2, 1, L"t", 0);
    add(kRelease, 3, 1, L"r", 0);
    add(kFeature, 4, 1, L"Item10", 7);
    // This must come before Item10: digits are compared as the number they form, 9 before 10, and
    // case is ignored. A plain character comparison would put Item10 first.
    add(kFeature, 5, 1, L"item9", 7);
    add(kFeature, 6, 9, L"z", 0); // a folder-like feature comes first however low its priority
    add(kProject, 7, 2, L"p", 0);
    add(kVersion, 8, 1, L"v", 0);
    add(static_cast<TStreamType>(20), 9, 0, L"x", 0); // counts as a folder
    items.Sort(TStreamData::CompareByPriority);
    std::vector<unsigned> order;
    for (int i = 0; i < items.GetCount(); ++i)
        order.push_back(items[i].ID);
    // The type ranks come first: project, version, folder-like feature, feature, release, task,
    // folder. Inside a rank the lower priority number leads, so item 9 with priority 0 comes
    // before item 1 with priority 1.
    EXPECT_EQ((std::vector<unsigned>{7, 8, 6, 5, 4, 3, 2, 9, 1}), order);

    // By type: within a type by priority, then by ID.
    TStreamData low = Item(kTask, 30);
    low.Priority = 1;
    // The lower ID goes with the higher priority number, so the first check can only pass on
    // priority. Once the priorities are equal, ID 20 sorts before 30.
    TStreamData high = Item(kTask, 20);
    high.Priority = 2;
    EXPECT_LT(Cmp(TStreamData::CompareByType, low, high), 0);
    high.Priority = 1;
    EXPECT_GT(Cmp(TStreamData::CompareByType, low, high), 0);
}

// ---- records ----

VDB::TStreamDataRecord SampleRecord()
{
    // The IDs and counts differ from one another, so a field stored in the wrong place shows up.
    // PeerItem repeats these values as literals.
    VDB::TStreamDataRecord record;
    record.ID = 41;
    record.StreamID = 2;
    record.CreateFromID = 3;
    record.ParentID = 4;
    // The accented letters take two bytes each in UTF-8, so the message tests notice a wrong
    // encoding or a length counted in characters.
    record.Name = L"Fix \u00e9t\u00e9";
    record.Description = L"desc";
    record.Type = kTask;
    record.ProjectID = 5;
    record.VersionID = 6;
    // Any nonzero value means active. With 2 the tests can see that the item keeps just the yes or
    // no, and writes 1 back.
    record.IsActive = 2;
    record.CreateNewStream = 1;
    record.OwnerID = 7;
    record.Units = 8;
    record.Priority = 9;
    record.State = 1;
    record.SetURL(L"http://host/x");
    record.SetProjectTaskID(11);
    record.SetCreationTime(CTimestamp(2012, 3, 4, 5, 6, 7, 0));
    record.SetFolderIDForType(kVersion, 101);
    record.SetFolderIDForType(kRelease, 104);
    record.SetFolderIDForType(kFeature, 102);
    record.SetFolderIDForType(kTask, 103);
    return record;
}

// A node takes a newer record only when it differs: every field but the task number, the
// changeset, the creation time and the owner-name cache makes two records differ.
TEST(VROStreamData, EveryComparedFieldMakesTwoRecordsDiffer)
{
    // Each case changes its own copy of this item, so the cases do not build on one another.
    const TStreamData item(SampleRecord());
    struct TCase
    {
        const char* field;
        std::function<void(TStreamData&)> change;
        bool differs;
    };
    const TCase cases[] = {
        {"ID", [](TStreamData& d) { ++d.ID; }, true},
        {"StreamID", [](TStreamData& d) { ++d.StreamID; }, true},
        {"CreateFromID", [](TStreamData& d) { ++d.CreateFromID; }, true},
        {"CreateNewStream", [](TStreamData& d) { d.CreateNewStream = !d.CreateNewStream; }, true},
        {"ParentID", [](TStreamData& d) { ++d.ParentID; }, true},
        {"Name", [](TStreamData& d) { d.Name += L"x"; }, true},
        {"Description", [](TStreamData& d) { d.Description += L"x"; }, true},
        {"URL", [](TStreamData& d) { d.URL += L"x"; }, true},
        {"Type", [](TStreamData& d) { d.Type = kRelease; }, true},
        {"ProjectID", [](TStreamData& d) { ++d.ProjectID; }, true},
        {"VersionID", [](TStreamData& d) { ++d.VersionID; }, true},
        {"Priority", [](TStreamData& d) { ++d.Priority; }, true},
        {"State", [](TStreamData& d) { ++d.State; }, true},
        {"VersionFolderID", [](TStreamData& d) { ++d.VersionFolderID; }, true},
        {"ReleaseFolderID", [](TStreamData& d) { ++d.ReleaseFolderID; }, true},
        {"FeatureFolderID", [](TStreamData& d) { ++d.FeatureFolderID; }, true},
        {"TaskFolderID", [](TStreamData& d) { ++d.TaskFolderID; }, true},
        {"ExtraFlags[0]", [](TStreamData& d) { d.ExtraFlags[0] = !d.ExtraFlags[0]; }, true},
        {"ExtraFlags[1]", [](TStreamData& d) { d.ExtraFlags[1] = !d.ExtraFlags[1]; }, true},
        {"ExtraFlags[2]", [](TStreamData& d) { d.ExtraFlags[2] = !d.ExtraFlags[2]; }, true},
        {"OwnerID", [](TStreamData& d) { ++d.OwnerID; }, true},
        {"IsActiveFlag", [](TStreamData& d) { d.IsActiveFlag = !d.IsActiveFlag; }, true},
        {"Units", [](TStreamData& d) { ++d.Units; }, true},
        {"ProjectTaskID", [](TStreamData& d) { ++d.ProjectTaskID; }, false},
        {"ChangesetID", [](TStreamData& d) { ++d.ChangesetID; }, false},
        {"CreationTime",
         [](TStreamData& d) { d.CreationTime = CTimestamp(2001, 1, 1, 0, 0, 0, 0); }, false},
        {"OwnerName", [](TStreamData& d) { d.OwnerName = L"someone"; }, false},
    };
    for (const TCase& test : cases)
    {
        TStreamData other = item;
        test.change(other);
        // Inequality is tried from both sides and equality beside it, since these operators could
        // disagree if a new field were added to just one of them.
        EXPECT_EQ(other != item, test.differs) << test.field;
        EXPECT_EQ(item != other, test.differs) << test.field;
        EXPECT_EQ(other == item, !test.differs) << test.field;
    }
}

// A record becomes an item, the item becomes a record again, and that record yields an equal item.
// The two records need not match exactly: the active value 2 comes back as 1.
TEST(VROStreamData, RecordsConvertBothWays)
{
    const VDB::TStreamDataRecord record = SampleRecord();
    TStreamData item(record);
    EXPECT_TRUE(item.IsOk());
    EXPECT_TRUE(item.IsActiveFlag);
    EXPECT_TRUE(item.CreateNewStream);
    EXPECT_EQ(CString(L"http://host/x"), item.URL);
    EXPECT_EQ(11u, item.ProjectTaskID);
    EXPECT_EQ(101u, item.GetFolderIDForType(kVersion));
    EXPECT_EQ(104u, item.GetFolderIDForType(kRelease));
    EXPECT_EQ(102u, item.GetFolderIDForType(kFeature));
    EXPECT_EQ(103u, item.GetFolderIDForType(kTask));
    // The item has folder IDs for four types; a project is not one of them and gives 0.
    EXPECT_EQ(0u, item.GetFolderIDForType(kProject));
    EXPECT_EQ(CTimestamp(2012, 3, 4, 5, 6, 7, 0), item.CreationTime);
    EXPECT_TRUE(item == record);

    // The argument goes into the record as its creation version ID, which the item itself does not
    // supply.
    const VDB::TStreamDataRecord back = item.GetRecord(77);
    EXPECT_EQ(77u, back.GetCreationVersionID());
    EXPECT_EQ(1, back.IsActive);
    EXPECT_TRUE(TStreamData(back) == item);
    // The creation time needs a check of its own, because equality does not look at it.
    EXPECT_EQ(item.CreationTime, TStreamData(back).CreationTime);

    // Equality leaves out the task number, changeset, time and owner name.
    TStreamData other = item;
    other.ProjectTaskID = 1;
    other.ChangesetID = 2;
    other.CreationTime = CTimestamp(2001, 1, 1, 0, 0, 0, 0);
    other.OwnerName = L"someone";
    EXPECT_EQ(item, other);
    other.ExtraFlags[2] = true;
    EXPECT_NE(item, other);

    // An item made from a nameless record does not compare equal even to that very record.
    VDB::TStreamDataRecord unnamed = record;
    unnamed.Name.clear();
    EXPECT_FALSE(TStreamData(unnamed) == unnamed);

    // The child takes the item's own ID 41 as its parent and inherits priority and owner; the type
    // comes from the argument.
    const TStreamData child = item.CreateChild(kFeature);
    EXPECT_EQ(41u, child.ParentID);
    EXPECT_EQ(kFeature, child.Type);
    EXPECT_EQ(9, child.Priority);
    EXPECT_EQ(7u, child.OwnerID);
    // The sibling stays under the same parent, 4, keeps the type, and points back to the item it
    // was made from, 41.
    const TStreamData sibling = item.CreateLinkedSibling();
    EXPECT_EQ(4u, sibling.ParentID);
    EXPECT_EQ(41u, sibling.CreateFromID);
    EXPECT_EQ(kTask, sibling.Type);
}

// ---- messages ----

TEST(VROStreamData, MessageVersionsByServerVersion)
{
    // Pairs of rows sit on both sides of each step: 2009.2.3 starts version 1, 2010.1.0 version 2,
    // 2010.1.4 version 3 and 2010.2.0 version 4. The parts must be compared in order, major first:
    // 2010.0.9 still gives 1 despite its high build, and 2016.1.0 gives 4 despite its low minor.
    const struct
    {
        unsigned major, minor, build, version;
    } cases[] = {
        {2009, 2, 2, 0}, {2009, 2, 3, 1}, {2010, 0, 9, 1}, {2010, 1, 0, 2}, {2010, 1, 3, 2},
        {2010, 1, 4, 3}, {2010, 1, 9, 3}, {2010, 2, 0, 4}, {2016, 1, 0, 4}, {2004, 4, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.version, TStreamData::GetMsgVersion(c.major, c.minor, c.build))
            << c.major << "." << c.minor << "." << c.build;
}

void PeerTimestamp(CPeerWriter& w, unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi,
                   unsigned s)
{
    // A timestamp takes seven 16-bit numbers, from year to second and then the last CTimestamp
    // argument, which is 0 in these tests.
    w.U16(static_cast<uint16_t>(y)).U16(static_cast<uint16_t>(mo)).U16(static_cast<uint16_t>(d));
    w.U16(static_cast<uint16_t>(h)).U16(static_cast<uint16_t>(mi)).U16(static_cast<uint16_t>(s));
    w.U16(0);
}

// The peer's own encoding of SampleRecord's item with owner name "Ann" and changeset 500.
std::string PeerItem(unsigned version, bool withURL = true)
{
    // The bytes are written from literals and not from an item, so a mistake in the tested code
    // cannot appear on both sides and cancel out. Fields follow in message order: ID, stream,
    // created-from, create-new, parent, name, description, then type, project, version, active,
    // owner, units and priority.
    CPeerWriter w;
    w.U32(41).U32(2).U32(3).U8(1).U32(4).Text("Fix \xc3\xa9t\xc3\xa9").Text("desc");
    w.U8(3).U32(5).U32(6).U8(1).U32(7).U8(8).U8(9);
    // Versions 0 and 1 have one more byte between priority and state; a reader that misses it
    // would take the state from the wrong place.
    if (version <= 1)
        w.U8(0);
    w.U8(1).U32(500);
    // Version 0 ends after the changeset; owner name, time, task number and folder IDs start with
    // version 1.
    if (version == 0)
        return w.Get();
    w.Text("Ann");
    PeerTimestamp(w, 2012, 3, 4, 5, 6, 7);
    // After task number 11 come the folder IDs in the order version, release, feature, task, which
    // is why 104 stands before 102.
    w.U32(11).U32(101).U32(104).U32(102).U32(103);
    if (version >= 4 && withURL)
        w.Text("http://host/x");
    return w.Get();
}

// Writing and reading are each checked against the hand-made bytes and not against each other, so
// a matching error in both would still be found.
TEST(VROStreamData, MessageLayoutsMatchThePeerByteForByte)
{
    TStreamData item(SampleRecord());
    // Owner name and changeset are not set by the sample record, but the layouts carry them.
    item.OwnerName = L"Ann";
    item.ChangesetID = 500;
    for (unsigned version = 0; version <= 4; ++version)
    {
        SCOPED_TRACE(version);
        CBuffer msg;
        item.PopulateMsg(msg, version);
        EXPECT_EQ(PeerItem(version), BodyOf(msg));

        CBuffer in = MsgOf(PeerItem(version));
        TStreamData read;
        read.PopulateFromMsg(in, version);
        // Nothing may be left over: unread bytes would mean that the reader and this version's
        // layout disagree, even if the fields looked right.
        EXPECT_TRUE(in.IsEndOfBuffer());
        if (version == 0)
        {
            // Fields that version 0 does not carry keep their defaults.
            EXPECT_EQ(0u, read.ProjectTaskID);
            EXPECT_EQ(CString(), read.URL);
            EXPECT_EQ(0u, read.VersionFolderID);
        }
        else
        {
            EXPECT_EQ(CString(L"Ann"), read.OwnerName);
            EXPECT_EQ(item.CreationTime, read.CreationTime);
            EXPECT_EQ(11u, read.ProjectTaskID);
            EXPECT_EQ(103u, read.TaskFolderID);
            EXPECT_EQ(version >= 4 ? CString(L"http://host/x") : CString(), read.URL);
        }
        // The changeset comes before the point where version 0 ends, so it arrives in each
        // version.
        EXPECT_EQ(500u, read.ChangesetID);
        EXPECT_EQ(CString(L"Fix \u00e9t\u00e9"), read.Name);
        EXPECT_EQ(kTask, read.Type);
        EXPECT_EQ(1u, read.State);
    }
}

// Trailing fields may be missing, in which case the item keeps what it held; the fixed part at the
// front may not.
TEST(VROStreamData, ShortMessagesKeepWhatTheyDoNotCarry)
{
    // A version-3 message that ends after the task number leaves the folder IDs as they were.
    const std::string full = PeerItem(3);
    // Sixteen bytes are the four 32-bit folder IDs at the end of a version-3 message.
    CBuffer in = MsgOf(full.substr(0, full.size() - 16));
    TStreamData read;
    read.PopulateFromMsg(in, 3);
    EXPECT_EQ(11u, read.ProjectTaskID);
    EXPECT_EQ(0u, read.VersionFolderID);
    // Version 4 without the URL.
    CBuffer noURL = MsgOf(PeerItem(4, false));
    // A value set beforehand tells a field left alone from one overwritten with an empty string.
    read.URL = L"kept";
    read.PopulateFromMsg(noURL, 4);
    EXPECT_EQ(CString(L"kept"), read.URL);
    EXPECT_EQ(103u, read.TaskFolderID);
    // Cut inside the fixed part: the buffer refuses.
    CBuffer cut = MsgOf(full.substr(0, 10));
    // Ten bytes hold the first two 32-bit numbers and half of the third, so the read of the
    // created-from ID runs out of data.
    EXPECT_ANY_THROW(read.PopulateFromMsg(cut, 3));
}

// ---- server-side placement, on real tables ----

class VROStreamDataTables : public testing::TestWithParam<const wchar_t*>
{
};

// A project row keeps the last task number it handed out. SetParentDetails reads that row through
// the iterator, raises the number, stores it and gives it to a task arriving from another project.
TEST_P(VROStreamDataTables, TaskMovedIntoAnotherProjectTakesItsNextTaskNumber)
{
    VDB::TEST::CTestDatabase db(GetParam());
    VDB::CStreamDataTable table;
    VDB::CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    ASSERT_TRUE(table.IsOpen());
    {
        VDB::CIterator<VDB::TStreamDataRecord> it(&table, 0, &txn);
        VDB::TStreamDataRecord project(10);
        project.Name = L"P";
        project.Type = kProject;
        // Number 4 is the last one used, so the next task must get 5.
        project.SetProjectTaskID(4);
        it.Add(&project);
        TStreamData parent(project); // the table gives the project its ID
        const unsigned projectID = project.ID;
        ASSERT_NE(0u, projectID);

        TStreamData task = Item(kTask, 50);
        // A project ID different from the parent's makes this a move between projects, the case
        // that needs a new number.
        task.ProjectID = projectID + 100; // another project
        task.SetParentDetails(parent, it);
        EXPECT_EQ(projectID, task.ParentID);
        EXPECT_EQ(projectID, task.ProjectID);
        EXPECT_EQ(0u, task.VersionID);
        EXPECT_EQ(5u, task.ProjectTaskID);
        EXPECT_FALSE(task.CreateNewStream);

        // The row is read again from the table, which shows that the raised number was stored and
        // not just given to the task. Otherwise the next task would get 5 as well.
        VDB::TStreamDataRecord stored(projectID);
        ASSERT_TRUE(it.GetEqual(&stored));
        EXPECT_EQ(5u, stored.GetProjectTaskID());

        // Moving within the same project hands out no number.
        task.SetParentDetails(parent, it);
        EXPECT_EQ(5u, task.ProjectTaskID);
        ASSERT_TRUE(it.GetEqual(&stored));
        EXPECT_EQ(5u, stored.GetProjectTaskID());

        // Below a version: project and version from the parent; a folder creates its stream.
        TStreamData version = Item(kVersion, 20);
        version.ProjectID = projectID;
        TStreamData folder = Item(kFolder, 60);
        folder.SetParentDetails(version, it);
        EXPECT_EQ(projectID, folder.ProjectID);
        EXPECT_EQ(20u, folder.VersionID);
        EXPECT_TRUE(folder.CreateNewStream);
    }
    txn.Commit();
}

// Runs each test of the fixture once per connection string, including the linked-item test further
// down, so both engines must give the same results.
INSTANTIATE_TEST_SUITE_P(Engines, VROStreamDataTables,
                         testing::Values(L"type=sqlite;path=%s;create=1",
                                         L"type=native;path=%s;create=1"));

// ---- history ----

TEST(VROStreamDataHistory, BuilderMarksEachChangeFromItsFieldAlone)
{
    // The sample record is the state before each change; every case alters one field in its own
    // copy.
    VDB::TStreamDataRecord old = SampleRecord();
    // Parent, project and version share the flag 0x0800. A change of units sets no flag, nor does
    // an active value going from 2 to 9, since both mean active.
    const struct
    {
        const char* field;
        void (*change)(VDB::TStreamDataRecord&);
        unsigned flag;
    } cases[] = {
        {"stream", [](VDB::TStreamDataRecord& r) { r.StreamID++; }, 0x0001},
        {"create from", [](VDB::TStreamDataRecord& r) { r.CreateFromID++; }, 0x0002},
        {"name", [](VDB::TStreamDataRecord& r) { r.Name += L"x"; }, 0x0004},
        {"description", [](VDB::TStreamDataRecord& r) { r.Description = L"new"; }, 0x0008},
        {"type", [](VDB::TStreamDataRecord& r) { r.Type = kFeature; }, 0x0010},
        {"create new", [](VDB::TStreamDataRecord& r) { r.CreateNewStream = 0; }, 0x0020},
        {"priority", [](VDB::TStreamDataRecord& r) { r.Priority++; }, 0x0040},
        {"state", [](VDB::TStreamDataRecord& r) { r.State = 2; }, 0x0080},
        {"active", [](VDB::TStreamDataRecord& r) { r.IsActive = 0; }, 0x0200},
        {"parent", [](VDB::TStreamDataRecord& r) { r.ParentID++; }, 0x0800},
        {"project", [](VDB::TStreamDataRecord& r) { r.ProjectID++; }, 0x0800},
        {"version", [](VDB::TStreamDataRecord& r) { r.VersionID++; }, 0x0800},
        {"owner", [](VDB::TStreamDataRecord& r) { r.OwnerID++; }, 0x1000},
        {"units", [](VDB::TStreamDataRecord& r) { r.Units++; }, 0},
        {"active value only", [](VDB::TStreamDataRecord& r) { r.IsActive = 9; }, 0},
    };
    for (const auto& c : cases)
    {
        VDB::TStreamDataRecord updated = old;
        c.change(updated);
        const TStreamDataHistory h = TStreamData::CreateHistory(old, updated, 3);
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.flag, h.ChangeFlags);
        EXPECT_EQ(41u, h.ID);
        EXPECT_EQ(3u, h.UserID);
        // The history entry carries the description only when the description is what changed; in
        // the other cases it stays empty.
        EXPECT_EQ(c.flag == 0x0008 ? CString(L"new") : CString(), h.Description);
    }

    // Two records with different IDs are not two states of one item, so the result is an empty
    // entry that is not OK.
    VDB::TStreamDataRecord other = old;
    other.ID = 42;
    const TStreamDataHistory none = TStreamData::CreateHistory(old, other, 3);
    EXPECT_EQ(0u, none.ID);
    EXPECT_FALSE(none.IsOk());

    // Starting from a default record marks the item as created. Just that bit is tested, as the
    // other fields differ too and set flags of their own.
    const TStreamDataHistory created = TStreamData::CreateHistory(VDB::TStreamDataRecord(), old, 3);
    EXPECT_NE(0u, created.ChangeFlags & 0x0400);

    // This form has no second record to compare: changeset, stream, user and flag are given
    // directly, and the flag is kept as it is.
    const TStreamDataHistory submit = TStreamData::CreateHistory(old, 900, 12, 3, 0x2000);
    EXPECT_EQ(0x2000u, submit.ChangeFlags);
    EXPECT_EQ(900u, submit.ChangesetID);
    EXPECT_EQ(12u, submit.StreamID);
    VDB::TStreamDataRecord fresh = old;
    fresh.ID = 0;
    // An item without an ID also gets the created flag: 0x8000 + 0x0400 = 0x8400.
    EXPECT_EQ(0x8400u, TStreamData::CreateHistory(fresh, 1, 2, 3, 0x8000).ChangeFlags);
}

// An entry may hold several change flags, but one is shown, chosen by rank and not by size: 0x0881
// shows 0x0001, while 0x0880 shows 0x0800. For 0x0204 the type matters: a task shows 0x0200, a
// feature 0x0004. A mask with just the copied flag 0x0100 shows nothing.
TEST(VROStreamDataHistory, DisplayChangeOrder)
{
    const struct
    {
        TStreamType type;
        unsigned mask, shown;
    } cases[] = {
        {kTask, 0x0404, 0x0400},
        {kTask, 0x0204, 0x0200},
        {kFeature, 0x0204, 0x0004},
        {kFeature, 0x0200, 0x0200},
        {kTask, 0x1000 | 0x0200, 0x1000},
        {kTask, 0x4010, 0x0010},
        {kTask, 0xA000, 0x8000},
        {kTask, 0x2001, 0x2000},
        {kTask, 0x0881, 0x0001},
        {kTask, 0x0880, 0x0800},
        {kTask, 0x0028, 0x0020},
        {kTask, 0x0042, 0x0040},
        {kTask, 0, 0},
        {kTask, 0x0100, 0},
    };
    for (const auto& c : cases)
    {
        TStreamDataHistory h;
        h.Type = c.type;
        h.ChangeFlags = c.mask;
        EXPECT_EQ(c.shown, h.GetDisplayChange()) << std::hex << c.mask;
    }
}

TEST(VROStreamDataHistory, CopiesAndRecords)
{
    TStreamDataHistory h;
    // The cast assigns the item part alone and leaves the history fields to be set below.
    static_cast<TStreamData&>(h) = TStreamData(SampleRecord());
    h.HistoryID = 8;
    h.UserID = 3;
    h.ChangeFlags = 0x0400;
    h.CopiedFromID = 17;
    h.LinkedItemID = 19;
    h.OwnerName = L"Ann";
    EXPECT_TRUE(h.IsOk());

    const TStreamDataHistory copy(h);
    // The copy has lost its URL and task number and still counts as equal, so equality between
    // history entries does not cover the URL as it does between plain items.
    EXPECT_EQ(h, copy);
    EXPECT_EQ(CString(L"Ann"), copy.OwnerName);
    EXPECT_EQ(CString(), copy.URL); // not carried by a copy
    EXPECT_EQ(0u, copy.ProjectTaskID);
    TStreamDataHistory target;
    // Assignment does not touch the target's URL, so the old value stays; it is neither copied nor
    // cleared.
    target.URL = L"mine";
    target = h;
    EXPECT_EQ(CString(L"mine"), target.URL);
    EXPECT_EQ(17u, target.CopiedFromID);

    const VDB::TStreamDataHistoryRecord record = h.GetRecord();
    EXPECT_EQ(41u, record.StreamDataID);
    EXPECT_EQ(8u, record.ID);
    EXPECT_EQ(0x0500u, record.GetChangeFlags()); // SetCopied adds the copied flag
    EXPECT_EQ(17u, record.GetCopiedFromID());
    TStreamDataHistory back(record);
    EXPECT_EQ(CString(), back.OwnerName);
    // The record came back with 0x0500 in place of 0x0400, so the flags and the linked item are
    // set to match before the two entries are compared.
    back.ChangeFlags = h.ChangeFlags;
    back.LinkedItemID = h.LinkedItemID;
    EXPECT_EQ(h, back);
    EXPECT_TRUE(TStreamDataHistory(record) == record);

    VDB::TStreamDataHistoryRecord none;
    // An ID of 0 means not copied, so the copied flag is not added.
    none.SetCopied(0);
    EXPECT_EQ(0u, none.GetChangeFlags());
    // Two empty objects do not count as equal here.
    EXPECT_FALSE(TStreamDataHistory() == none);
}

// A history message is the item's message followed by history ID and user ID, and then a tail that
// depends on the version.
TEST(VROStreamDataHistory, LayoutsPerVersionMatchThePeer)
{
    TStreamDataHistory h;
    static_cast<TStreamData&>(h) = TStreamData(SampleRecord());
    h.OwnerName = L"Ann";
    h.ChangesetID = 500;
    h.HistoryID = 8;
    h.UserID = 3;
    h.ChangeFlags = 0x0404;
    h.CopiedFromID = 17;
    h.LinkedItemID = 19;
    for (unsigned version = 0; version <= 4; ++version)
    {
        SCOPED_TRACE(version);
        // The history keeps no URL, task number or folder IDs of its own: the peer's item part
        // is written from a copy.
        TStreamDataHistory copy(h);
        CPeerWriter w;
        CBuffer item;
        // The qualified name selects the item's own layout, which has its own byte-for-byte test,
        // so this test adds just the history part by hand.
        copy.TStreamData::PopulateMsg(item, version);
        w.Bytes(BodyOf(item)).U32(8).U32(3);
        // The item part of version 0 carries no creation time, so the history tail supplies it.
        // Version 1 puts three zero bytes before the flags, version 2 has the flags alone, and
        // from version 3 on the copied-from and linked IDs follow.
        if (version == 0)
            PeerTimestamp(w, 2012, 3, 4, 5, 6, 7);
        else if (version == 1)
            w.U8(0).U8(0).U8(0).U32(0x0404);
        else if (version == 2)
            w.U32(0x0404);
        else
            w.U32(0x0404).U32(17).U32(19);
        CBuffer msg;
        copy.PopulateMsg(msg, version);
        EXPECT_EQ(w.Get(), BodyOf(msg));

        CBuffer in = MsgOf(w.Get());
        TStreamDataHistory read;
        read.PopulateFromMsg(in, version);
        EXPECT_TRUE(in.IsEndOfBuffer());
        EXPECT_EQ(8u, read.HistoryID);
        // A field that the version does not carry must stay at 0 after reading.
        EXPECT_EQ(version >= 1 ? 0x0404u : 0u, read.ChangeFlags);
        EXPECT_EQ(version >= 3 ? 19u : 0u, read.LinkedItemID);
        EXPECT_EQ(h.CreationTime, read.CreationTime);
    }
}

// The form of PopulateMsg that takes an iterator looks up the item linked to the entry's stream
// and stores its ID in the entry itself.
TEST_P(VROStreamDataTables, ServerSideHistoryFindsTheLinkedItem)
{
    VDB::TEST::CTestDatabase db(GetParam());
    VDB::CStreamXRefTable table;
    VDB::CTransaction txn(db.Get(), 60000);
    table.Open(db.Get(), nullptr, &txn, false);
    ASSERT_TRUE(table.IsOpen());
    VDB::CIterator<VDB::TStreamXRefRecord> it(&table, 1, &txn);
    // The wanted stream 5 is in the middle row, so taking simply the first or last row would give
    // 70 or 72 and fail.
    for (auto [item, stream] : {std::pair<unsigned, unsigned>{70, 4}, {71, 5}, {72, 6}})
    {
        VDB::TStreamXRefRecord xref;
        xref.StreamDataID = item;
        xref.StreamID = stream;
        it.Add(&xref);
    }
    TStreamDataHistory h;
    h.ID = 1;
    h.HistoryID = 2;
    h.StreamID = 5;
    CBuffer msg;
    h.PopulateMsg(msg, it, 3);
    EXPECT_EQ(71u, h.LinkedItemID);
    h.StreamID = 9; // no cross reference
    // The first call left 71 here; without the reset, a failed lookup could not be told from an
    // old result.
    h.LinkedItemID = 0;
    h.PopulateMsg(msg, it, 3);
    EXPECT_EQ(0u, h.LinkedItemID);
    txn.Commit();
}

} // namespace
