#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include "app_folders.h"
#include "atomic_file.h"
#include "backslash_escapes.h"

namespace plat {
namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct Value {
    bool isInt = false;
    int32_t i = 0;
    std::string s;
    std::string displayName;  // spelling of the first write, kept for humans

    bool operator==(const Value& o) const
    {
        return isInt == o.isInt && i == o.i && s == o.s && displayName == o.displayName;
    }
};

using ValueMap = std::map<std::string, Value>;  // keyed by lower-case name

// File format, one value a line:
//   name=dword:0000002a
//   name="text with \" \\ \n escapes"   (kRegistryValueEscapes)

// Names are written with "=" and line breaks escaped away: a name holding
// them cannot be stored.
bool validName(const std::string& n)
{
    return n.find_first_of("=\n\r") == std::string::npos;
}

// The whole key file, read without following a link: a link planted at the
// key's name must not hand another file's values to the user's key (the
// next write would copy them in).
std::string readKeyFile(const std::string& file)
{
    std::string text;
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

struct KeyFile {
    std::string header;  // the key's name as first written, from "[...]"
    ValueMap values;
};

KeyFile load(const std::string& file)
{
    KeyFile k;
    std::istringstream in(readKeyFile(file));
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.size() > 2 && line.front() == '[' && line.back() == ']')
            k.header = line.substr(1, line.size() - 2);
        first = false;
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        Value v;
        v.displayName = line.substr(0, eq);
        std::string rest = line.substr(eq + 1);
        if (rest.rfind("dword:", 0) == 0) {
            std::string hex = rest.substr(6);
            if (hex.empty() || hex.size() > 8 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                continue;
            v.isInt = true;
            v.i = static_cast<int32_t>(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
        } else if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
            auto text =
                unescapeBackslashes(std::string_view(rest).substr(1, rest.size() - 2), kRegistryValueEscapes);
            if (!text) continue;
            v.s = std::move(*text);
        } else {
            continue;
        }
        k.values[lower(v.displayName)] = v;
    }
    return k;
}

bool mkdirs(const std::string& dir)
{
    return ensureDirectory(dir);
}

// Holds an exclusive lock on "<file>.lock" for the life of the object. The
// lock file is never reached through a link, so a planted one cannot make a
// writer create a file elsewhere. Callers write only when held(): a write
// without the lock would race other writers and lose their values.
class FileLock {
public:
    explicit FileLock(const std::string& file)
    {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        int r;
        do {
            r = ::flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool held() const { return fd_ >= 0; }
    ~FileLock()
    {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// Under the key's lock, so no other writer of the key is at work and every
// temporary file of the key is one a killed writer left.
bool store(const std::string& file, const std::string& keyPath, const ValueMap& m)
{
    removeLeftoverTemporaries(file);
    std::ostringstream out;
    out << "[" << keyPath << "]\n";
    for (const auto& [k, v] : m) {
        out << v.displayName << '=';
        if (v.isInt) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.i));
            out << buf;
        } else {
            out << '"' << escapeBackslashes(v.s, kRegistryValueEscapes) << '"';
        }
        out << '\n';
    }
    return writeFileAtomic(file, out.str(), 0600);
}

template <typename F>
bool modify(const std::string& file, F&& change)
{
    FileLock lock(file);
    if (!lock.held()) return false;
    const KeyFile before = load(file);
    ValueMap m = before.values;
    if (!change(m)) return false;
    if (m == before.values) return true;
    return store(file, before.header, m);
}

}  // namespace

std::string RegistryKey::filePathFor(const std::string& keyPath)
{
    // Split on backslashes, drop empty parts and a leading "Software", and
    // refuse "." and ".." so a key name cannot climb out of the store.
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) parts.push_back(lower(cur));
        cur.clear();
    };
    for (char c : keyPath) {
        if (c == '\\' || c == '/')
            flush();
        else
            cur += c;
    }
    flush();
    if (!parts.empty() && parts.front() == "software") parts.erase(parts.begin());
    if (parts.empty()) return {};
    for (const auto& p : parts)
        if (p == "." || p == ".." || p.find('\0') != std::string::npos) return {};
    std::string path = configHome();
    if (path.empty()) return {};  // no home folder: no key, never a root-level file
    for (size_t i = 0; i + 1 < parts.size(); ++i) path += "/" + parts[i];
    path += "/" + parts.back() + ".reg";
    return path;
}

bool RegistryKey::keyExists(const std::string& keyPath)
{
    std::string f = filePathFor(keyPath);
    struct stat st {};
    return !f.empty() && ::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RegistryKey::deleteKey(const std::string& keyPath)
{
    std::string f = filePathFor(keyPath);
    if (f.empty()) return false;
    // The lock file stays: a process that holds it must keep excluding the
    // writers that come after the deletion.
    FileLock lock(f);
    if (!lock.held()) return false;
    removeLeftoverTemporaries(f);
    return ::unlink(f.c_str()) == 0;
}

std::optional<RegistryKey> RegistryKey::open(const std::string& keyPath, bool create)
{
    std::string f = filePathFor(keyPath);
    if (f.empty()) return std::nullopt;
    if (keyExists(keyPath)) return RegistryKey(f);
    if (!create) return std::nullopt;
    if (!mkdirs(f.substr(0, f.rfind('/')))) return std::nullopt;
    FileLock lock(f);
    if (!lock.held()) return std::nullopt;
    if (!keyExists(keyPath) && !store(f, keyPath, {})) return std::nullopt;
    return RegistryKey(f);
}

bool RegistryKey::readInt(const std::string& name, int32_t& out) const
{
    ValueMap m = load(file_).values;
    auto it = m.find(lower(name));
    if (it == m.end() || !it->second.isInt) return false;
    out = it->second.i;
    return true;
}

bool RegistryKey::readString(const std::string& name, std::string& out) const
{
    ValueMap m = load(file_).values;
    auto it = m.find(lower(name));
    if (it == m.end() || it->second.isInt) return false;
    out = it->second.s;
    return true;
}

bool RegistryKey::valueExists(const std::string& name) const
{
    ValueMap m = load(file_).values;
    return m.count(lower(name)) != 0;
}

std::vector<std::string> RegistryKey::valueNames() const
{
    std::vector<std::string> names;
    for (const auto& [k, v] : load(file_).values) names.push_back(v.displayName);
    return names;
}

bool RegistryKey::writeInt(const std::string& name, int32_t value)
{
    if (!validName(name)) return false;
    return modify(file_, [&](ValueMap& m) {
        Value& v = m[lower(name)];
        if (v.displayName.empty()) v.displayName = name;
        v.isInt = true;
        v.i = value;
        v.s.clear();
        return true;
    });
}

bool RegistryKey::writeInts(const std::vector<std::pair<std::string, int32_t>>& values)
{
    for (const auto& [name, v] : values)
        if (!validName(name)) return false;
    return modify(file_, [&](ValueMap& m) {
        for (const auto& [name, value] : values) {
            Value& v = m[lower(name)];
            if (v.displayName.empty()) v.displayName = name;
            v.isInt = true;
            v.i = value;
            v.s.clear();
        }
        return true;
    });
}

bool RegistryKey::writeString(const std::string& name, const std::string& value)
{
    if (!validName(name)) return false;
    return modify(file_, [&](ValueMap& m) {
        Value& v = m[lower(name)];
        if (v.displayName.empty()) v.displayName = name;
        v.isInt = false;
        v.s = value;
        return true;
    });
}

bool RegistryKey::deleteValue(const std::string& name)
{
    return modify(file_, [&](ValueMap& m) { return m.erase(lower(name)) != 0; });
}

}  // namespace plat
