// Replacing a file's whole content so that readers see either the old or the
// new text, never a part: the text goes to a fresh temporary file in the same
// folder, which is flushed to disk and renamed over the target.
#pragma once

#include <sys/types.h>
#include <string>

namespace plat {

// Writes `text` to `file` atomically. The temporary file gets a random name
// and is created exclusively without following links, so nothing planted at
// a predictable name can redirect the write. `mode` is the new file's mode
// (before the umask). False when any step fails; the target is then
// unchanged and no temporary file is left.
bool writeFileAtomic(const std::string& file, const std::string& text, mode_t mode = 0600);

}  // namespace plat
