#pragma once

// Copies left behind by a run that was killed outright (SIGKILL, a crash, a power cut) before it
// could remove them.

#include <string_view>

namespace quillnet {

// The hidden names under which the program writes a file before it takes its place: the prefix
// and six letters or digits.
inline constexpr char kOutputCopyPrefix[] = ".quillnet-output-";
inline constexpr char kAccountCopyPrefix[] = ".quillnet-account-";
// The second name of a copy of a given name (the address book's "address.bkp") for the instant it
// takes the target's place.
inline constexpr char kRenameCopyPrefix[] = ".quillnet-rename-";

// Whether `name` is one of those names exactly.
bool IsCopyName(std::string_view name);

// Removes from an open folder the copies of killed runs: names of exactly that form that are
// regular files of the user running the program, last written more than a minute ago and not
// locked by a run still writing them. Nothing else is touched and no link is followed; a
// folder that cannot be listed is left alone.
void RemoveStaleCopies(int folder);

}  // namespace quillnet
