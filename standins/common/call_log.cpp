/*
 * Appends each call line to an in-memory list under one mutex and, when the named environment
 * variable is set and non-empty, also to that file; clear() empties only the list.
 */
#include "standins/common/call_log.h"

#include <cstdio>
#include <cstdlib>

namespace standin {

void CallLog::add(std::string line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The variable is read on each add; a file that cannot be opened only loses its copy of the
    // line.
    if (const char* path = std::getenv(fileVariable_.c_str()); path && *path) {
        if (std::FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    lines_.push_back(std::move(line));
}

void CallLog::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

std::string CallLog::text() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        out += '\n';
    }
    return out;
}

std::vector<std::string> CallLog::lines() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::string ptrArg(const void* p)
{
    return p ? "ptr" : "null";
}

}  // namespace standin
