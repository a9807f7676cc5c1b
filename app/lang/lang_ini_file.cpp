#include "app/lang/lang_ini_file.h"

#include <fstream>

#include "platform/atomic_file.h"

namespace velmora {

namespace {

std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string indexKey(std::string_view section, std::string_view key)
{
    return lower(trim(section)) + '\n' + lower(trim(key));
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

TLangIniFile::TLangIniFile(std::string path) : fPath(std::move(path))
{
    std::ifstream in(fPath, std::ios::binary | std::ios::ate);
    if (!in) return;
    const auto size = in.tellg();
    if (size <= 0 || static_cast<unsigned long long>(size) > kMaxFileSize) return;
    std::string text(static_cast<size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return;
    parse(text);
}

TLangIniFile TLangIniFile::fromText(std::string_view text)
{
    TLangIniFile f;
    if (text.size() <= kMaxFileSize) f.parse(text);
    return f;
}

void TLangIniFile::parse(std::string_view text)
{
    fLines.clear();
    fValues.clear();
    fSectionLast.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        fBom = true;
        text.remove_prefix(3);
    }
    bool sawLf = false, sawCrLf = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (nl != std::string_view::npos) {
            sawLf = true;
            if (!line.empty() && line.back() == '\r') sawCrLf = true;
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fLines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    fCrlf = sawCrLf || !sawLf;

    std::string section;
    bool inSection = false;
    for (size_t i = 0; i < fLines.size(); ++i) {
        std::string_view line = trim(fLines[i]);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string_view::npos) continue;
            section = lower(trim(line.substr(1, close - 1)));
            inSection = true;
            if (!fSectionLast.count(section)) fSectionLast[section] = i;
            continue;
        }
        if (!inSection) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        if (key.empty()) continue;
        fSectionLast[section] = i;
        fValues.emplace(section + '\n' + lower(key),
                        Entry{i, std::string(unquote(trim(line.substr(eq + 1))))});
    }
}

std::optional<std::string> TLangIniFile::read(std::string_view section, std::string_view key) const
{
    auto it = fValues.find(indexKey(section, key));
    if (it == fValues.end()) return std::nullopt;
    return it->second.value;
}

bool TLangIniFile::write(std::string_view section, std::string_view key, std::string_view value)
{
    if (fPath.empty()) return false;
    std::string sec(trim(section)), k(trim(key));
    if (sec.empty() || k.empty() || sec.find_first_of("[]\r\n") != std::string::npos ||
        k.find_first_of("=\r\n") != std::string::npos || k.front() == ';' || k.front() == '[')
        return false;

    // Line breaks become "[#13]"; a value that trimming or unquoting would
    // change is written in quotes so it reads back as it was.
    std::string v;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r') {
            v += "[#13]";
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        } else if (value[i] == '\n') {
            v += "[#13]";
        } else {
            v += value[i];
        }
    }
    if (trim(v) != v || unquote(v) != v) v = '"' + v + '"';

    auto it = fValues.find(indexKey(sec, k));
    if (it != fValues.end()) {
        std::string_view old = fLines[it->second.line];
        std::string_view oldKey = trim(old.substr(0, old.find('=')));
        fLines[it->second.line] = std::string(oldKey) + "=" + v;
    } else {
        auto s = fSectionLast.find(lower(sec));
        if (s != fSectionLast.end()) {
            fLines.insert(fLines.begin() + static_cast<std::ptrdiff_t>(s->second + 1), k + "=" + v);
        } else {
            while (!fLines.empty() && trim(fLines.back()).empty()) fLines.pop_back();
            if (!fLines.empty()) fLines.emplace_back();
            fLines.push_back("[" + sec + "]");
            fLines.push_back(k + "=" + v);
        }
    }
    // Re-index from the edited lines.
    std::string text;
    for (const auto& l : fLines) text += l + "\n";
    const bool bom = fBom, crlf = fCrlf;
    parse(text);
    fBom = bom;
    fCrlf = crlf;
    return save();
}

bool TLangIniFile::save() const
{
    std::string text = fBom ? "\xEF\xBB\xBF" : "";
    for (const auto& l : fLines) text += l + (fCrlf ? "\r\n" : "\n");
    return plat::writeFileAtomic(fPath, text, 0644);
}

}  // namespace velmora
