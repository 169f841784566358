/*
 * Creates a uniquely named folder, offers file helpers for tests and removes the tree on
 * destruction. The helpers that take a path are static and work outside the folder too.
 */
#include "common/TestTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace TARNIX::TEST
{

CTempDir::CTempDir()
{
    // mkdtemp overwrites the six X characters in place, so the template must be a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarnix-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = tmpl;
}

CTempDir::~CTempDir()
{
    // The error code overloads keep a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    // Tests may leave read-only files behind; make everything writable before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    {
        // Changing permissions through a link would alter its target, perhaps outside the folder.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

std::string CTempDir::WriteFile(const std::string& name, const std::string& content) const
{
    std::filesystem::path p = std::filesystem::path(m_path) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
}

std::string CTempDir::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // An unreadable or empty file inserts nothing, so the result is empty either way.
    ss << in.rdbuf();
    return ss.str();
}

bool CTempDir::Exists(const std::string& path)
{
    struct stat st;
    // lstat looks at a link itself, so a dangling one counts.
    return ::lstat(path.c_str(), &st) == 0;
}

bool CTempDir::Writable(const std::string& path)
{
    struct stat st;
    // This tests the owner's mode bit of a link's target, not whether this process could write.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

} // namespace TARNIX::TEST
