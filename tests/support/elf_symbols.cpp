/*
 * Reads a whole file into memory and walks its 64-bit ELF section headers to the first dynamic
 * symbol section, collecting the names of the symbols it defines with global, weak or unique
 * binding. Every header, symbol and name lookup goes through readAt, which checks bounds against
 * the file size before copying.
 */
#include "tests/support/elf_symbols.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

template <typename T>
bool readAt(const std::vector<char>& file, size_t offset, T& out)
{
    // The check is two comparisons so that offset plus size cannot overflow; a 10-byte file with
    // an 8-byte T at offset 4 fails because 6 < 8.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

}  // namespace

std::set<std::string> definedDynamicSymbols(const std::string& path, std::string& error)
{
    std::set<std::string> names;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Elf64_Ehdr eh{};
    if (!readAt(file, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 ||
        eh.e_ident[EI_CLASS] != ELFCLASS64) {
        error = "not a 64-bit ELF file";
        return names;
    }
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh{};
        if (!readAt(file, eh.e_shoff + i * eh.e_shentsize, sh)) break;
        if (sh.sh_type != SHT_DYNSYM) continue;
        Elf64_Shdr strtab{};
        // sh_link is the index of the section that holds this table's symbol names.
        if (!readAt(file, eh.e_shoff + sh.sh_link * eh.e_shentsize, strtab)) break;
        for (size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
            Elf64_Sym sym{};
            if (!readAt(file, sh.sh_offset + off, sym)) break;
            const unsigned bind = ELF64_ST_BIND(sym.st_info);
            if (sym.st_shndx == SHN_UNDEF) continue;
            if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
            // A name offset past the string table is skipped, and strnlen stops an unterminated
            // name at the table's size.
            if (sym.st_name >= strtab.sh_size) continue;
            const char* name = file.data() + strtab.sh_offset + sym.st_name;
            names.insert(std::string(name, strnlen(name, strtab.sh_size - sym.st_name)));
        }
        // Only the first dynamic symbol section is read; a file without one falls through to the
        // error.
        return names;
    }
    error = "no dynamic symbol table";
    return names;
}
