#pragma once
// Files that hold a person's contacts, messages and calendars, and the folders they go in:
// readable by the person alone, whatever the umask, and never reached through a link that
// someone planted where the file goes.

#include <functional>
#include <string>
#include <string_view>

namespace files {

// Writes text as the whole of path. The text goes into a new file of a name no one can have
// made beforehand (mkstemp, in path's own folder, so that the rename stays on one file
// system), which is then renamed over path: a reader sees the old file or the new one, never a
// part, and a link at path is replaced, not followed. The file is 0600, or path's own mode
// when that is stricter (a file the person made 0400 stays 0400). Throws std::system_error,
// "cannot write PATH: reason", and leaves no temporary file behind. beforeRename, when given,
// runs once the text is written and before it takes path's place; what it throws passes
// through, and the temporary file goes.
void WriteWhole(const std::string& path, std::string_view text, const std::function<void()>& beforeRename = {});

// Makes path, and each folder above it that is missing, with mode 0700. Throws
// std::system_error naming the folder that could not be made, or std::runtime_error when
// path is there but no folder.
void MakeDirectories(const std::string& path);

// Why the folder must not hold the person's data: another user owns it, or its group or
// everyone may write to it (and so replace or link any file in it); "" when it is fit.
// A folder that cannot be looked at is for whoever opens it to say.
std::string UnfitDirectory(const std::string& path);

// Throws std::runtime_error when path is a symbolic link: a file the program writes is never
// reached through one. Nothing at path is fine.
void RefuseLink(const std::string& path);

}  // namespace files
