/*
 * Checks that output written through AtomicFile appears under its target name only once Commit is
 * called, and that dropping the object without Commit leaves the directory as it was. Entries() is
 * compared with the exact list of names, so a leftover temporary file would fail the test too.
 */
#include "atomic_file.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tool_test_dir.h"

namespace {

using tin::AtomicFile;

class AtomicFileTest : public tin::testing::ScratchDir {};

TEST_F(AtomicFileTest, CommitPutsTheWholeFileInPlace) {
  const auto target = m_dir / "out.geojson";
  {
    // The inner scope destroys the object before the directory is listed, so its cleanup is
    // covered as well.
    AtomicFile file(target);
    file.Stream() << "partial";
    EXPECT_FALSE(std::filesystem::exists(target));  // nothing under the real name yet
    file.Stream() << " and complete";
    file.Commit();
  }
  EXPECT_EQ(Slurp(target), "partial and complete");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.geojson"});
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::owner_read,
            std::filesystem::perms::owner_read);
}

TEST_F(AtomicFileTest, FailureLeavesNoFileAndKeepsTheOldOne) {
  const auto fresh = m_dir / "fresh.png";
  const auto old = m_dir / "old.png";
  { std::ofstream(old) << "previous"; }
  try {
    AtomicFile a(fresh);
    AtomicFile b(old);
    a.Stream() << "half";
    b.Stream() << "half";
    // Unwinding destroys both objects without a Commit, one with no earlier target and one with an
    // existing file to preserve.
    throw std::runtime_error("rendering failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(Slurp(old), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"old.png"});
}

TEST_F(AtomicFileTest, LargeOutputsPassTheBuffer) {
  const auto target = m_dir / "big.txt";
  // 3 MiB in one write, then one character and 1000 more: 3145728 + 1 + 1000 = 3146729 bytes
  // expected.
  const std::string chunk(3 << 20, 'x');
  AtomicFile file(target);
  file.Stream() << chunk << 'y';
  file.Stream().write(chunk.data(), 1000);
  file.Commit();
  EXPECT_EQ(std::filesystem::file_size(target), chunk.size() + 1 + 1000);
}

TEST_F(AtomicFileTest, UnwritablePlacesGiveOneMessage) {
  const auto missing = m_dir / "no" / "such" / "dir" / "out.png";
  try {
    AtomicFile file(missing);
    ADD_FAILURE() << "no error";
  } catch (const tin::Error& e) {
    EXPECT_EQ(std::string(e.what()), missing.string() + ": cannot create: No such file or directory");
  }
  try {
    AtomicFile file(m_dir);
    ADD_FAILURE() << "no error";
  } catch (const tin::Error& e) {
    EXPECT_EQ(std::string(e.what()), m_dir.string() + ": is a directory");
  }
}

}  // namespace
