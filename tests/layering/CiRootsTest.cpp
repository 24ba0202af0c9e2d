// CI's run roots (.ci/roots.sh, which .ci/run sources): a root's processes
// are found by its exact path, never by a pattern its name could hold, and a
// root is claimed with its lock already held, so that another run's cleanup
// never takes a live run's root for one left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

// What a bash line that sourced .ci/roots.sh printed.
std::string WithRoots(const ScratchFolder& work, const std::string& line) {
  const std::string roots = (SourceRoot() / ".ci" / "roots.sh").string();
  const std::string script = work.File("line.sh"), out = work.File("out.txt");
  work.Write("line.sh", ". '" + roots + "'\n" + line + "\n");
  const int status = std::system(("bash '" + script + "' >'" + out + "' 2>&1").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ReadWholeFile(out);
  return ReadWholeFile(out);
}

}  // namespace

TEST(CiRoots, AFoldersProcessesAreThoseWhoseRootIsExactlyIt) {
  ScratchFolder work;
  // The shell's own root is "/": it is found there, and by no pattern that
  // "/" would match.
  EXPECT_EQ(WithRoots(work, "processes_in / | grep -qx \"$$\" && echo found"), "found\n");
  for (const std::string pattern : {"/*", "[/]", "/?*", "*"})
    EXPECT_EQ(WithRoots(work, "processes_in '" + pattern + "' | wc -l"), "0\n") << pattern;
}

TEST(CiRoots, AClaimedRootStandsWithItsLockHeldAndNothingElseLeft) {
  ScratchFolder work;
  const std::string prefix = work.File("taluvo-ci-root");
  const std::string said = WithRoots(
      work, "claim_root '" + prefix +
                "' || exit 1\n"
                "[ -d \"$claimed_root\" ] && echo folder\n"
                "[ -f \"$claimed_root.lock\" ] && echo lock\n"
                "(exec 8>&-; flock -n \"$claimed_root.lock\" true) && echo free || echo held\n"
                "ls -A \"$(dirname \"$claimed_root\")\" | grep -c claim || true");
  EXPECT_EQ(said, "folder\nlock\nheld\n0\n");
}

// The lock is taken before the folder is made: the cleanup of another run,
// which removes a root whose lock it can take, must never find the folder
// with its lock free or missing. The folder's mkdir is watched: the lock
// stands under its name, held, when it is called.
TEST(CiRoots, ARootsLockIsHeldBeforeItsFolderIsMade) {
  ScratchFolder work;
  const std::string prefix = work.File("taluvo-ci-root");
  const std::string said =
      WithRoots(work,
                "mkdir() {\n"
                "  local folder=${!#}\n"
                "  if [ -f \"$folder.lock\" ] && ! (exec 8>&-; flock -n \"$folder.lock\" true); "
                "then echo held; else echo free; fi\n"
                "  command mkdir \"$@\"\n"
                "}\n"
                "claim_root '" +
                    prefix + "' || exit 1\n[ -d \"$claimed_root\" ] && echo folder");
  EXPECT_EQ(said, "held\nfolder\n");
}
