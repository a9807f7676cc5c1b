// Result documents as the MRZ parsing library writes them (tests/mrz_client/data).
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

inline std::string readDoc(const std::string& name)
{
    std::ifstream in(std::string(MRZ_CLIENT_TEST_DATA) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing test document " + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
