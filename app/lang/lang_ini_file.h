// The INI form of the language files, read as bytes: "[section]" lines and
// "key=value" lines; ";" starts a comment line; CR LF or LF line ends; a
// leading UTF-8 byte-order mark is skipped. Section and key names match
// without regard to ASCII letter case; the first occurrence of a key wins.
// Keys and values are trimmed, and a value wrapped in matching quotes loses
// them. A file that cannot be read, or one larger than kMaxFileSize, holds
// nothing (every read then gives "absent").
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TLangIniFile {
public:
    static constexpr size_t kMaxFileSize = 4u << 20;

    TLangIniFile() = default;  // no file: reads give nothing, writes fail
    explicit TLangIniFile(std::string path);
    // Parses text that is not tied to a file (writes then fail).
    static TLangIniFile fromText(std::string_view text);

    const std::string& path() const { return fPath; }
    // The value's bytes (trimmed, quotes removed), or nothing when absent.
    std::optional<std::string> read(std::string_view section, std::string_view key) const;
    // Replaces the key's line in place, or adds it at the end of its section
    // (the section is added at the end of the file when missing), and saves
    // the file (temporary file and rename). Line breaks in the value are
    // written as "[#13]". False when there is no file or it cannot be written.
    bool write(std::string_view section, std::string_view key, std::string_view value);

private:
    void parse(std::string_view text);
    bool save() const;

    struct Entry {
        size_t line;
        std::string value;
    };
    std::string fPath;
    bool fBom = false;
    bool fCrlf = true;
    std::vector<std::string> fLines;
    std::map<std::string, Entry> fValues;        // "section\nkey" in lower case
    std::map<std::string, size_t> fSectionLast;  // lower-case section -> its last line
};

}  // namespace velmora
