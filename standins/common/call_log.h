// The record of the calls a host made into a stand-in, one line a call
// ("QV_Connect(1)=0"), kept in memory for tests and, when an environment
// variable names a file, appended to that file as well.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace standin {

class CallLog {
public:
    // `fileVariable`: the environment variable that may name a log file.
    explicit CallLog(std::string fileVariable) : fileVariable_(std::move(fileVariable)) {}

    void add(std::string line);
    void clear();
    // Every line followed by LF.
    std::string text() const;
    std::vector<std::string> lines() const;

private:
    std::string fileVariable_;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Renders the arguments of a logged call.
std::string ptrArg(const void* p);  // "null" or "ptr"
inline std::string numArg(int64_t v)
{
    return std::to_string(v);
}
template <class Fn>
std::string fnArg(Fn fn)
{
    return fn ? "cb" : "null";
}

}  // namespace standin
