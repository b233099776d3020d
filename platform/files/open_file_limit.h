#pragma once
// The number of files a program may hold open. Desktop sessions commonly start programs with a soft limit of 1,024
// descriptors under a much higher hard one; a run of many uploads needs a few for each session running at once
// (its connections, the file it sends, its remote file's lock), so both programs raise the soft limit to the hard
// one as they start.
namespace platform {

// Raises this process's soft limit of open files to its hard limit; false when the system refused.
bool RaiseOpenFileLimit();

} // namespace platform
