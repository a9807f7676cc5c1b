// The folders the system keeps its files in, after the XDG base-directory
// rules, and the folders of the running program and of a loaded library.
#pragma once

#include <string>

namespace plat {

// The user's home folder: $HOME when it is an absolute path, otherwise the
// folder of the user's passwd entry; "" when there is neither. Never a
// shared folder such as /tmp, where another user could make the files first.
std::string homeDir();
// Why homeDir() is "", as a message for the user; "" when there is a home.
std::string homeDirProblem();
// $XDG_CONFIG_HOME, or ~/.config; "" when neither is known (no home folder).
std::string configHome();
// $XDG_DATA_HOME, or ~/.local/share: the (common and per-user) application
// data folder; "" when neither is known (no home folder).
std::string dataHome();
std::string runtimeDir();  // $XDG_RUNTIME_DIR, or "" when unset

// Creates a folder and its parents (mode 0700 for the ones it makes).
bool ensureDirectory(const std::string& dir);

// Absolute path and folder of the running program's file, from
// /proc/self/exe: the real file, never the name it was started by (a bare
// name found through PATH, a link); "" when the kernel does not say.
std::string executablePath();
std::string executableDir();

// Absolute path and folder of the module (program or shared library) that
// holds the given address, e.g. a function of the calling library: for the
// program its executablePath(), for a library the path it was opened with
// (made absolute); "" when unknown.
std::string modulePathOf(const void* address);
std::string moduleDirOf(const void* address);

// The folder part of a path ("" for a bare name).
std::string dirName(const std::string& path);

}  // namespace plat
