// Internal header, not installed: putting a fully written directory in
// place of another one so that a crash at any moment leaves one of the two,
// complete, at the target path.
//
// The new directory is written under a hidden temporary name beside the
// target (".NAME.tmp-PID@HOST-XXXXXX": the same file system, so that renames
// are atomic), every file and the directory are synced, and then:
//  - no target: one rename(2);
//  - a target: renameat2(RENAME_EXCHANGE) swaps the two names in one step;
//    the old tree, now under the temporary name, is removed afterwards;
//  - where the file system refuses the exchange: the target is renamed
//    aside (".NAME.old-PID@HOST-XXXXXX") and the new one onto the target. A crash
//    between the two renames leaves no target; RecoverLeftovers puts the old
//    one back.
// The parent directory is synced after each switch, so the switch itself
// reaches the disk before the old tree is removed.
//
// Leftovers of a process that is gone (a kill, a power cut) are found by the
// process id and host in their names; those of a live process (a save
// running at the same time) and those of other hosts are left alone.
#pragma once

#include <filesystem>

namespace tessaron::internal {

// The moments of a replace, for tests that kill the process at each.
enum class ReplaceStep {
  Written,    // the temporary tree is complete and synced
  MovedAside, // fallback only: the old target is under its aside name
  Switched,   // the new tree is at the target (exchanged or renamed)
  Removed,    // the old tree is gone
};
using ReplaceHook = void (*)(ReplaceStep step);

struct ReplaceTesting {
  ReplaceHook hook = nullptr;
  bool refuseExchange = false;  // behave as a file system without the exchange
};
ReplaceTesting& ReplaceTestingKnobs();

// A free, hidden name beside target for a new tree (not created).
std::filesystem::path TemporarySibling(const std::filesystem::path& target);

// fsync of every regular file in dir and of dir itself. Throws Error.
void SyncTree(const std::filesystem::path& dir, const std::filesystem::path& shownAs);

// Puts the synced tree `temporary` at `target` as described above. On
// failure the target is left as it was; throws Error naming shownAs. The
// caller removes whatever is left under the temporary name (after an
// exchange SwitchInto removes the old tree found there itself).
void SwitchInto(const std::filesystem::path& temporary, const std::filesystem::path& target,
                const std::filesystem::path& shownAs);

// When the target is missing and a complete old tree sits aside, puts it
// back; then removes the temporary and aside trees of processes that are
// gone. Errors are ignored: this only tidies.
void RecoverLeftovers(const std::filesystem::path& target);

}  // namespace tessaron::internal
