// Per-user store of keyed, typed values, standing in for the current user's
// registry. One human-readable file per key below $XDG_CONFIG_HOME:
//   "Software\brelm\lintara"  ->  ~/.config/brelm/lintara.reg
// Key and value names are case-insensitive; values are 32-bit integers or
// texts; reading a value of the other type fails; every write replaces the
// file atomically (temporary file and rename) under an advisory file lock,
// and a write that cannot take the lock fails (answers false) and writes
// nothing; a write that changes nothing leaves the file alone. Key and lock
// files are never reached through a link: a linked key file reads as empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class RegistryKey {
public:
    // Opens a key for reading (create == false: fails when the key does not
    // exist) or for writing (create == true: the key is made when missing).
    static std::optional<RegistryKey> open(const std::string& keyPath, bool create);
    static bool keyExists(const std::string& keyPath);
    // Removes the key's file under its lock; the lock file itself stays.
    static bool deleteKey(const std::string& keyPath);
    // The file that holds a key (exposed for tests and diagnostics).
    static std::string filePathFor(const std::string& keyPath);

    bool readInt(const std::string& name, int32_t& out) const;
    bool readString(const std::string& name, std::string& out) const;
    bool valueExists(const std::string& name) const;
    std::vector<std::string> valueNames() const;

    bool writeInt(const std::string& name, int32_t value);
    // Writes several integer values in one atomic replacement of the key,
    // in the given order (all or nothing).
    bool writeInts(const std::vector<std::pair<std::string, int32_t>>& values);
    bool writeString(const std::string& name, const std::string& value);
    bool deleteValue(const std::string& name);

    const std::string& path() const { return file_; }

private:
    explicit RegistryKey(std::string file) : file_(std::move(file)) {}
    std::string file_;
};

}  // namespace plat
