#include "tessaron/cxx/directory_replace_internal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tessaron/cxx/tin.h"
#include "testing/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using tessaron::internal::ReplaceStep;
using tessaron::internal::ReplaceTestingKnobs;

// A TIN of `side` x `side` points, so that the node count tells which one a
// directory holds.
tessaron::Tin GridTin(int side) {
  std::vector<DDDpoint> points;
  for (int i = 0; i < side; ++i)
    for (int j = 0; j < side; ++j) points.push_back({i * 1.0, j * 1.0 + (i % 2) * 0.25, static_cast<float>(i + j)});
  return tessaron::Tin::Build(points);
}

class DirectoryReplace : public tessaron::testing::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    m_target = m_dir / "site";
  }
  void TearDown() override {
    ReplaceTestingKnobs() = {};
    ScratchDir::TearDown();
  }

  // Saves the 5 x 5 TIN over the path in a child process that is killed
  // (SIGKILL: no unwinding, no cleanup) at `step`.
  void SaveKilledAt(ReplaceStep step, bool refuseExchange) {
    static ReplaceStep s_killAt;
    s_killAt = step;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ReplaceTestingKnobs().refuseExchange = refuseExchange;
      ReplaceTestingKnobs().hook = [](ReplaceStep at) {
        if (at == s_killAt) ::raise(SIGKILL);
      };
      try {
        GridTin(5).Save(m_target, tessaron::SaveMode::Replace);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);  // the step never came
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  }

  fs::path m_target;
};

TEST_F(DirectoryReplace, AKillAtAnyStepLeavesTheOldOrTheNewTinComplete) {
  const struct {
    ReplaceStep step;
    bool refuseExchange;
    bool targetPresent;  // before the next open recovers
    int nodes;           // what the path holds afterwards: 9 old, 25 new
  } cases[] = {
      {ReplaceStep::Written, false, true, 9},     {ReplaceStep::Switched, false, true, 25},
      {ReplaceStep::Removed, false, true, 25},    {ReplaceStep::Written, true, true, 9},
      {ReplaceStep::MovedAside, true, false, 9},  {ReplaceStep::Switched, true, true, 25},
      {ReplaceStep::Removed, true, true, 25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.step)) + (c.refuseExchange ? " two-step" : " exchange"));
    fs::remove_all(m_target);
    GridTin(3).Save(m_target);
    SaveKilledAt(c.step, c.refuseExchange);
    EXPECT_EQ(fs::exists(m_target), c.targetPresent);
    // The next open puts an old tree set aside back, and tidies.
    EXPECT_EQ(tessaron::Tin::Open(m_target).NodeCount(), c.nodes);
    EXPECT_EQ(Entries(), std::vector<std::string>{"site"});
  }
}

TEST_F(DirectoryReplace, TheNextSaveTidiesLeftovers) {
  GridTin(3).Save(m_target);
  SaveKilledAt(ReplaceStep::Switched, false);  // the old tree stays under a temporary name
  ASSERT_EQ(Entries().size(), 2u);
  GridTin(4).Save(m_target, tessaron::SaveMode::Replace);
  EXPECT_EQ(Entries(), std::vector<std::string>{"site"});
  EXPECT_EQ(tessaron::Tin::Open(m_target).NodeCount(), 16);
}

TEST_F(DirectoryReplace, AFirstSaveKilledBeforeTheSwitchLeavesNothingAtThePath) {
  SaveKilledAt(ReplaceStep::Written, false);
  EXPECT_FALSE(fs::exists(m_target));
  GridTin(3).Save(m_target);  // the leftover is no obstacle, and goes
  EXPECT_EQ(Entries(), std::vector<std::string>{"site"});
}

TEST_F(DirectoryReplace, LeftoversOfALiveProcessOrAnotherHostAreLeftAlone) {
  // A save running at the same moment owns its temporary tree, here or on
  // another host sharing the file system (whose process ids mean nothing here).
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const std::string live = ".site.tmp-" + std::to_string(::getppid()) + "@" + host + "-abcdef";
  const std::string elsewhere = ".site.tmp-999999999@another-host-abcdef";
  fs::create_directory(m_dir / live);
  fs::create_directory(m_dir / elsewhere);
  GridTin(3).Save(m_target);
  std::vector<std::string> expected = {elsewhere, live, "site"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(), expected);
}

TEST_F(DirectoryReplace, AFailedReplaceLeavesTheOldTin) {
  GridTin(3).Save(m_target);
  for (const bool refuseExchange : {false, true}) {
    SCOPED_TRACE(refuseExchange);
    ReplaceTestingKnobs().refuseExchange = refuseExchange;
    ReplaceTestingKnobs().hook = [](ReplaceStep at) {
      if (at == ReplaceStep::Written) throw std::runtime_error("disk gone");
    };
    EXPECT_THROW(GridTin(5).Save(m_target, tessaron::SaveMode::Replace), std::runtime_error);
    ReplaceTestingKnobs().hook = nullptr;
    EXPECT_EQ(Entries(), std::vector<std::string>{"site"});
    EXPECT_EQ(tessaron::Tin::Open(m_target).NodeCount(), 9);
  }
}

}  // namespace
