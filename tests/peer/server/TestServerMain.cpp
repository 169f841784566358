// tarnix-test-server: the stateful test server as a program, for the tests of the SDK, the
// Java binding and the desktop program. It listens on 127.0.0.1 at a port of the system's
// choice, prints that port on a line of its own and serves until SIGTERM or SIGINT.
//
//   tarnix-test-server [--user NAME:PASSWORD]... [--repos NAME]... [--access BITS]
//                      [--server-access BITS] [--tree FOLDER] [--content-on-demand]
//   tarnix-test-server --sample [--user NAME:PASSWORD] [--keep FILE]
//
// Without options it has the user alice (password secret) and the repository Main; every
// user's login gets the model's access bits for every repository, or BITS (a number, 0x for
// hexadecimal: 0x182 lets a user change files and use issues); the login's server-wide access
// word is 0xff, or the BITS of --server-access (0x3ff adds the file types and the issue
// administration); every
// repository has one stream, main. Issues have one type, Bug ("BUG-%d"), created by the
// action Create into the state Open, from which the action Close takes them to Closed; either
// action leaves the Bug with the user who took it or with its owner.
//
// --tree puts every folder and file below FOLDER into the first repository's stream main as
// one changeset of the first user before it serves (files named *.txt as text/plain, the
// others as application/generic; other kinds of entry are refused). --content-on-demand
// leaves the contents out of an update's change data, as for a workspace that keeps no
// history of its own: its sync fetches each.
//
// --sample serves the sample a newcomer tries the program on instead (PeerSample.h): the
// repository Sample with history on main and its child dev, the Bug type with its form and a
// few bugs, report templates, and one user who may open every perspective. Its user is the
// one --user names, else "sample" with a password made afresh from the system's random
// source; the line after the port says "user NAME password PASSWORD". The sample also knows
// the account the Register Server wizard's "I am evaluating" choice logs in with.
//
// --keep FILE keeps the sample's port, user and password from run to run, so that what was
// registered at the first run logs in at every later one: a run reads them from FILE when it
// holds them ("port N", "user NAME", "password PASSWORD", a line each), listens at that port
// when it is free (else, for this run only, at another, said on stderr: FILE keeps the first,
// where the registration points) and writes FILE, readable by its owner only. --user overrides the
// kept user. The work done on the sample (repositories, streams, files and changesets, issues,
// locks and shelvesets) is kept beside it, in FILE.work, written every few seconds when it changed
// and at the end, so that the next run starts where this one ended; a FILE.work that cannot be read
// is set aside as FILE.work.damaged, said on stderr, and the sample starts afresh. While one run
// serves (FILE.lock tells), another run of the same FILE starts from the work kept but keeps
// nothing of its own, and says so on stderr.

#include "peer/PeerModel.h"
#include "peer/PeerSample.h"
#include "peer/PeerServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace TARNIX::TEST;

// The items that add every entry below folder (path below the tree "/a/b"), in name order,
// each folder before what it holds; false with why set when an entry cannot be read or is
// neither a folder nor a file.
bool ReadTree(const std::string& folder, const std::string& path,
              std::vector<TModelSubmitItem>& items, std::string& why)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
    {
        why = folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        const std::string local = folder + "/" + name;
        struct stat st;
        if (::lstat(local.c_str(), &st) != 0)
        {
            why = local + ": " + std::strerror(errno);
            return false;
        }
        TModelSubmitItem item;
        item.m_strPath = path + "/" + name;
        if (S_ISDIR(st.st_mode))
        {
            item.m_eKind = TModelItemKind::ADD_FOLDER;
            items.push_back(item);
            if (!ReadTree(local, item.m_strPath, items, why))
                return false;
            continue;
        }
        if (!S_ISREG(st.st_mode))
        {
            why = local + ": neither a folder nor a file";
            return false;
        }
        std::ifstream in(local, std::ios::binary);
        item.m_strContent.assign(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
        {
            why = local + ": cannot be read";
            return false;
        }
        item.m_eKind = TModelItemKind::ADD_FILE;
        const bool text = name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0;
        item.m_strType = text ? "text/plain" : "application/generic";
        items.push_back(std::move(item));
    }
    return true;
}

// A password of 16 letters and digits from the system's random source; empty when it cannot be
// read.
std::string RandomPassword()
{
    static const char letters[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string password;
    while (random && password.size() < 16)
    {
        const int byte = random.get();
        // Bytes beyond the last whole round of the alphabet are dropped, so that every letter
        // is as likely.
        const int span = static_cast<int>(sizeof letters - 1);
        if (byte >= 0 && byte < 256 - 256 % span)
            password += letters[byte % span];
    }
    return password.size() == 16 ? password : std::string();
}

// What a sample run keeps for the next: its port, user and password.
struct TKept
{
    unsigned short m_nPort = 0;
    std::string m_strUser;
    std::string m_strPassword;
};

// The kept values of file; false when it is not there or does not hold all three.
bool ReadKept(const std::string& file, TKept& kept)
{
    std::ifstream in(file);
    std::string line;
    TKept read;
    unsigned long port = 0;
    while (std::getline(in, line))
    {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            return false;
        const std::string key = line.substr(0, space), value = line.substr(space + 1);
        if (key == "port")
        {
            char* end = nullptr;
            errno = 0;
            port = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || errno != 0 || port == 0 || port > 65535)
                return false;
            read.m_nPort = static_cast<unsigned short>(port);
        }
        else if (key == "user")
            read.m_strUser = value;
        else if (key == "password")
            read.m_strPassword = value;
        else
            return false;
    }
    if (read.m_nPort == 0 || read.m_strUser.empty() || read.m_strPassword.empty())
        return false;
    kept = read;
    return true;
}

// Writes text to file, readable and writable by its owner only, through a temporary beside it
// (of this process alone: two runs may write at once) so that a reader never sees half of it;
// false with why when it fails, the file then as it was.
bool WriteWhole(const std::string& file, const std::string& text, std::string& why)
{
    const std::string temporary = file + ".new" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = true;
    for (size_t at = 0; written && at < text.size();)
    {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            at += static_cast<size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), file.c_str()) != 0)
    {
        why = file + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Writes the kept values to file (WriteWhole).
bool WriteKept(const std::string& file, const TKept& kept, std::string& why)
{
    return WriteWhole(file,
                      "port " + std::to_string(kept.m_nPort) + "\nuser " + kept.m_strUser +
                          "\npassword " + kept.m_strPassword + "\n",
                      why);
}

// Whether this run keeps the sample's files: true unless another run of them still serves and
// holds lock (a file beside them, locked for as long as the run lives). A lock that cannot be
// made at all does not stop the keeping.
bool HoldKeepLock(const std::string& lock)
{
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true; // held until the process ends
    ::close(fd);
    return false;
}

// The sample's work kept at the last run, in the place of what the sample made: a file that
// is not there leaves the sample as it is; one that cannot be taken is moved aside (FILE.damaged)
// with a word on stderr, and the fresh sample serves.
void LoadKeptWork(CPeerModel& model, const std::string& file, const char* program)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    std::vector<std::string> left;
    if (in.bad() || !model.LoadState(bytes, why, &left))
    {
        if (in.bad())
            why = std::strerror(errno);
        const std::string aside = file + ".damaged";
        const bool moved = ::rename(file.c_str(), aside.c_str()) == 0;
        std::fprintf(stderr,
                     "%s: the sample's work kept in %s could not be read (%s): a fresh sample "
                     "serves%s%s\n",
                     program, file.c_str(), why.c_str(), moved ? "; the old file is kept as " : "",
                     moved ? aside.c_str() : "");
        return;
    }
    if (!left.empty())
    {
        std::string refs;
        for (const std::string& ref : left)
            refs += (refs.empty() ? "" : ", ") + ref;
        std::fprintf(stderr,
                     "%s: issues of issue types this sample does not have were left out: %s\n",
                     program, refs.c_str());
    }
}

// Serves the model until SIGTERM or SIGINT, at port when it is free (0: any), the port printed
// first and then the extra line when not empty; started (when set) is told the port before.
// save (when set) is called every few seconds while it serves and once more at the end.
int Serve(CPeerModel& model, bool contentOnDemand, const sigset_t& stop, const char* program,
          const std::string& extra, unsigned short port = 0,
          const std::function<void(unsigned short)>& started = {},
          const std::function<void()>& save = {})
{
    try
    {
        CPeerServer server(model);
        server.SetContentOnDemand(contentOnDemand);
        server.Start(port);
        if (started)
            started(server.GetPort());
        std::printf("%u\n", static_cast<unsigned int>(server.GetPort()));
        if (!extra.empty())
            std::printf("%s\n", extra.c_str());
        std::fflush(stdout);
        const timespec every = {2, 0};
        for (;;)
        {
            int signal = 0;
            if (!save)
            {
                sigwait(&stop, &signal);
                break;
            }
            signal = sigtimedwait(&stop, nullptr, &every);
            if (signal > 0 || (errno != EAGAIN && errno != EINTR))
                break;
            save();
        }
        server.Stop();
        if (save)
            save();
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> users;
    std::vector<std::string> repositories;
    bool setAccess = false;
    unsigned long access = 0;
    bool setServerAccess = false;
    unsigned long serverAccess = 0;
    std::string tree;
    bool contentOnDemand = false;
    bool sample = false;
    std::string keep;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--content-on-demand")
        {
            contentOnDemand = true;
            continue;
        }
        if (option == "--sample")
        {
            sample = true;
            continue;
        }
        if (i + 1 >= argc ||
            (option != "--user" && option != "--repos" && option != "--access" &&
             option != "--server-access" && option != "--tree" && option != "--keep"))
        {
            std::fprintf(stderr,
                         "usage: %s [--user NAME:PASSWORD]... [--repos NAME]... [--access BITS] "
                         "[--server-access BITS] [--tree FOLDER] [--content-on-demand]\n"
                         "       %s --sample [--user NAME:PASSWORD] [--keep FILE]\n",
                         argv[0], argv[0]);
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--keep")
        {
            keep = value;
            continue;
        }
        if (option == "--tree")
        {
            tree = value;
            continue;
        }
        if (option == "--access" || option == "--server-access")
        {
            char* end = nullptr;
            errno = 0;
            const unsigned long bits = std::strtoul(value.c_str(), &end, 0);
            if (value.empty() || *end != '\0' || errno != 0 || bits > 0xFFFFFFFFul)
            {
                std::fprintf(stderr, "%s: access bits are a number, not '%s'\n", argv[0],
                             value.c_str());
                return 2;
            }
            if (option == "--access")
            {
                access = bits;
                setAccess = true;
            }
            else
            {
                serverAccess = bits;
                setServerAccess = true;
            }
            continue;
        }
        if (option == "--repos")
        {
            repositories.push_back(value);
            continue;
        }
        const size_t colon = value.find(':');
        if (colon == std::string::npos || colon == 0)
        {
            std::fprintf(stderr, "%s: a user is NAME:PASSWORD, not '%s'\n", argv[0], value.c_str());
            return 2;
        }
        users.emplace_back(value.substr(0, colon), value.substr(colon + 1));
    }
    // The signals are taken by sigwait only, whichever thread they reach.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    if (!keep.empty() && !sample)
    {
        std::fprintf(stderr, "%s: --keep goes with --sample\n", argv[0]);
        return 2;
    }
    if (sample)
    {
        if (users.size() > 1 || !repositories.empty() || setAccess || setServerAccess ||
            !tree.empty())
        {
            std::fprintf(stderr, "%s: --sample takes one --user at most and nothing else\n",
                         argv[0]);
            return 2;
        }
        TKept kept;
        const bool haveKept = !keep.empty() && ReadKept(keep, kept);
        if (users.empty() && haveKept)
            users.emplace_back(kept.m_strUser, kept.m_strPassword);
        if (users.empty())
        {
            const std::string password = RandomPassword();
            if (password.empty())
            {
                std::fprintf(stderr, "%s: no password could be made\n", argv[0]);
                return 1;
            }
            users.emplace_back("sample", password);
        }
        CPeerModel model;
        TSample made;
        std::string why;
        if (!BuildSample(model, users.front().first, users.front().second, made, why))
        {
            std::fprintf(stderr, "%s: the sample was not made: %s\n", argv[0], why.c_str());
            return 1;
        }
        std::function<void(unsigned short)> started;
        std::function<void()> save;
        // One run at a time keeps the files: a second run of them while the first still serves
        // would write its work over the first's, and the first over the second's, turn about.
        const bool keeper = keep.empty() || HoldKeepLock(keep + ".lock");
        if (!keeper)
            std::fprintf(stderr,
                         "%s: another run of the sample still serves from %s: this run starts "
                         "from the work kept there but keeps none of its own\n",
                         argv[0], keep.c_str());
        if (!keep.empty())
            LoadKeptWork(model, keep + ".work", argv[0]);
        if (!keep.empty() && keeper)
        {
            const std::string work = keep + ".work";
            // Written when it changed, so that a run that ends by surprise loses a few
            // seconds of work at most.
            save = [&model, work, last = model.SaveState(), failed = false,
                    program = argv[0]]() mutable
            {
                std::string state = model.SaveState();
                if (state == last && ::access(work.c_str(), F_OK) == 0)
                    return;
                std::string error;
                if (!WriteWhole(work, state, error))
                {
                    if (!failed)
                        std::fprintf(stderr, "%s: the sample's work was not kept: %s\n", program,
                                     error.c_str());
                    failed = true;
                    return;
                }
                failed = false;
                last = std::move(state);
            };
        }
        if (!keep.empty())
            started =
                [&keep, &users, haveKept, &kept, keeper, program = argv[0]](unsigned short port)
            {
                // The port kept is the one registered: a run that finds it taken (by an earlier
                // run still serving, say) serves elsewhere for once, and the next run that finds
                // it free is back where the registration points.
                const unsigned short registered = haveKept ? kept.m_nPort : port;
                if (registered != port)
                    std::fprintf(stderr,
                                 "%s: port %u, where the sample is registered, is taken (by an "
                                 "earlier run that still serves, perhaps): this run serves at "
                                 "port %u; the next run takes %u again when it is free\n",
                                 program, static_cast<unsigned int>(registered),
                                 static_cast<unsigned int>(port),
                                 static_cast<unsigned int>(registered));
                if (!keeper)
                    return;
                std::string failed;
                if (!WriteKept(keep, {registered, users.front().first, users.front().second},
                               failed))
                    std::fprintf(stderr,
                                 "%s: the sample's port, user and password were not kept: %s\n",
                                 program, failed.c_str());
            };
        return Serve(model, contentOnDemand, stop, argv[0],
                     "user " + users.front().first + " password " + users.front().second,
                     haveKept ? kept.m_nPort : 0, started, save);
    }
    if (users.empty())
        users.emplace_back("alice", "secret");
    if (repositories.empty())
        repositories.push_back("Main");

    CPeerModel model;
    for (const auto& user : users)
        model.AddUser(user.first, user.second);
    uint32_t firstMain = 0;
    for (const std::string& name : repositories)
    {
        const uint32_t repos = model.AddRepos(name);
        const uint32_t main = model.AddStream(repos, "main");
        if (firstMain == 0)
            firstMain = main;
        if (setAccess)
            model.SetReposAccess(repos, static_cast<uint32_t>(access));
    }
    if (setServerAccess)
        model.SetServerAccess(static_cast<uint32_t>(serverAccess));
    const uint32_t bug = model.AddIssueType("Bug", "BUG-%d");
    const uint32_t open = model.AddIssueState(bug, "Open");
    const uint32_t closed = model.AddIssueState(bug, "Closed", false);
    model.AddIssueAction(bug, "Create", 0, open);
    model.AddIssueAction(bug, "Close", open, closed);
    // Anyone may create and close a Bug, as on a server freshly set up; the Bug then belongs
    // to whoever acted on it or to its owner, the two choices a client can offer for it.
    for (TModelIssueAction action : model.GetIssueActions())
    {
        action.m_aOperators = {0};
        action.m_aEndUsers = {0xFFFFFFFFu, 0xFFFFFFFEu};
        model.UpdateIssueActionRecord(action);
    }
    // The file types a workspace learns at its first connection: without them a new
    // workspace would know no binary type.
    model.AddFileType({"application/generic", "", "*.bin", "b"});
    model.AddFileType({"text/plain", "", "*.txt", "ud"});
    model.AddFileType({"application/symlink", "", "", "sb"});
    if (!tree.empty())
    {
        std::vector<TModelSubmitItem> items;
        std::string why;
        TModelSubmitResult result;
        if (!ReadTree(tree, "", items, why) ||
            !model.Submit(firstMain, users.front().first, "the tree", items, result, why))
        {
            std::fprintf(stderr, "%s: the tree was not taken: %s\n", argv[0], why.c_str());
            return 1;
        }
    }
    return Serve(model, contentOnDemand, stop, argv[0], std::string());
}
