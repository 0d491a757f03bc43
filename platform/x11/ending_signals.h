// The signals that end a run from outside (a terminal's Ctrl+C, a closed terminal, kill), for a
// Linux entry point: they are taken by a thread of their own, so that the saves still on their
// way to the disk are finished first; then the signal ends the process as it would have.
#pragma once

namespace lumart::x11 {

class FilePreferences;

// Call before any other thread exists, so that every thread inherits the blocked signals and
// only the one started here takes them. Also ignores SIGPIPE (a broken display connection is
// seen as a failed write, not a silent death) and SIGXFSZ (a file-size limit fails a save
// instead of killing the agent).
void takeEndingSignals();

// From now on an ending signal first flushes `preferences`, which must outlive the process.
void flushWhenEnding(FilePreferences& preferences);

}  // namespace lumart::x11
