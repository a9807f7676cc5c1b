// Replacing a file's whole content so that readers see either the old or the
// new text, never a part: the text goes to a fresh temporary file in the same
// folder, which is flushed to disk and renamed over the target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace plat {

// Writes `text` to `file` atomically. The temporary file gets a random name
// and is created exclusively without following links, so nothing planted at
// a predictable name can redirect the write. `mode` is the new file's mode
// (before the umask). False when any step fails, also when no random name
// can be had; the target is then unchanged and no temporary file is left.
bool writeFileAtomic(const std::string& file, const std::string& text, mode_t mode = 0600);

// Removes the temporary files that writes of `file` left behind (a writer
// killed mid-write). A live writer's temporary file looks the same, so this
// is only for a caller that keeps every other writer of `file` out, e.g.
// under the file's lock.
void removeLeftoverTemporaries(const std::string& file);

// Where the temporary names' random bytes come from: fills `size` bytes and
// answers true, or false when it cannot. By default the kernel's getrandom;
// when the source fails, the random device is read instead, and when that
// fails too the write fails. Tests replace the source to see it fail (null
// puts the default back); answers the source replaced.
using RandomSource = bool (*)(unsigned char* out, std::size_t size);
RandomSource setRandomSource(RandomSource source);

}  // namespace plat
