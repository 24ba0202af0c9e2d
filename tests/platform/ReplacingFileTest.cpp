// Files written through a fresh temporary and renamed into place: what
// stands under the final name decides whether it is replaced or refused,
// nothing is ever written through a link or waited on, and no temporary
// outlives a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/ReplacingFile.h"
#include "support/TestSupport.h"
#include "support/SkippedParts.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The temporaries left in a folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(kPartialFilePrefix))
      left.push_back(entry.path().filename().string());
  return left;
}

// Root meets permission bits as any owner does while its capabilities to
// override them are set aside (kept permitted, and given back at the end of
// the scope): the refusals an ordinary account meets are tested as root too.
class OwnerPermissionsOnly {
 public:
  OwnerPermissionsOnly() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
      lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~OwnerPermissionsOnly() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  OwnerPermissionsOnly(const OwnerPermissionsOnly&) = delete;
  OwnerPermissionsOnly& operator=(const OwnerPermissionsOnly&) = delete;
  // The permission bits hold for this thread.
  bool Hold() const { return lowered_ || ::geteuid() != 0; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

fs::file_type TypeOf(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type();
}

class ReplacingFileTest : public ::testing::Test {
 protected:
  ScratchFolder work;
  const fs::path target = work.path() / "result.dat";
  const fs::path outside = work.Write("outside.txt", "precious");
  const fs::path nowhere = work.path() / "nowhere.txt";
};

// Each thing that may stand under the final name: replaced when it is a
// plain file or nothing, otherwise refused with words naming it, left as
// it was, and nothing written where a link leads.
TEST_F(ReplacingFileTest, TheFinalNameIsReplacedOnlyWhenItIsAPlainFileOrFree) {
  const struct {
    const char* what;
    std::function<bool()> make;  // false: the system does not allow it here
    bool replaced;
    const char* why;
    fs::file_type left;
  } cases[] = {
      {"nothing", [] { return true; }, true, "", fs::file_type::regular},
      {"a plain file", [&] { return !work.Write("result.dat", "earlier").empty(); }, true, "",
       fs::file_type::regular},
      {"a link to a file",
       [&] {
         fs::create_symlink(outside, target);
         return true;
       },
       false, "it is a symbolic link (to ", fs::file_type::symlink},
      {"a link to nothing",
       [&] {
         fs::create_symlink(nowhere, target);
         return true;
       },
       false, "which is neither followed nor replaced", fs::file_type::symlink},
      {"a FIFO", [&] { return ::mkfifo(target.c_str(), 0644) == 0; }, false,
       "it is a FIFO (named pipe), not a plain file, and is left as it is", fs::file_type::fifo},
      {"a device", [&] { return ::mknod(target.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; },
       false, "it is a character device", fs::file_type::character},
      {"a folder", [&] { return fs::create_directory(target); }, false, "it is a folder",
       fs::file_type::directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(target, ec);
    if (!c.make()) {
      testsupport::SkipPart(std::string(c.what) + ": this account may not make one");
      continue;
    }
    std::string why;
    EXPECT_EQ(WriteFileReplacing(target.string(), "new", false, &why), c.replaced) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_EQ(TypeOf(target), c.left);
    if (c.replaced) {
      EXPECT_EQ(ReadWholeFile(target.string()), "new");
    }
    EXPECT_EQ(ReadWholeFile(outside.string()), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere, ec)));
    EXPECT_TRUE(Temporaries(work.path()).empty());
  }
}

// Until the commit the final name holds the earlier file; a file given up
// (destroyed without a commit) leaves neither a trace nor a change.
TEST_F(ReplacingFileTest, TheEarlierFileStaysUntilTheCommitAndAnAbandonedOneLeavesNoTrace) {
  work.Write("result.dat", "earlier");
  {
    ReplacingFile file(target.string());
    ASSERT_TRUE(file) << file.Why();
    const fs::path temporary = file.TemporaryPath();
    EXPECT_EQ(temporary.parent_path(), work.path());
    EXPECT_TRUE(temporary.filename().string().starts_with(".taluvo-partial-result.dat-"));
    EXPECT_TRUE(file.Write("half"));
    EXPECT_EQ(ReadWholeFile(target.string()), "earlier");
  }
  EXPECT_EQ(ReadWholeFile(target.string()), "earlier");
  EXPECT_TRUE(Temporaries(work.path()).empty());

  // Two files for one name at once get two temporaries; the later commit wins.
  ReplacingFile first(target.string()), second(target.string());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.TemporaryPath(), second.TemporaryPath());
  EXPECT_TRUE(first.Write("first") && first.Commit());
  EXPECT_TRUE(second.Write("second") && second.Commit());
  EXPECT_EQ(ReadWholeFile(target.string()), "second");
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// A disk that fills while the file is written (here: the process may make
// no file larger than 4 KB): the commit fails, the earlier file stays and
// the temporary goes.
TEST_F(ReplacingFileTest, AWriteThatFailsLeavesTheEarlierFileAndNoTemporary) {
  work.Write("result.dat", "earlier");
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ReplacingFile file(target.string());
  const bool opened = static_cast<bool>(file);
  file.Write(std::string(1 << 16, 'x'));
  const bool committed = file.Commit();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previousHandler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(committed);
  EXPECT_EQ(file.Why(), "File too large");
  EXPECT_EQ(ReadWholeFile(target.string()), "earlier");
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// A FIFO put under the final name between the writing and the rename (the
// flag is renamed into place only after the report) is left as it is.
TEST_F(ReplacingFileTest, ANodePutUnderTheNameBeforeTheRenameIsLeftAsItIs) {
  ReplacingFile file(target.string());
  ASSERT_TRUE(file.Write("flag") && file.Finish());
  ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
  EXPECT_FALSE(file.PutInPlace());
  EXPECT_NE(file.Why().find("a FIFO"), std::string::npos) << file.Why();
  EXPECT_EQ(TypeOf(target), fs::file_type::fifo);
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// Modes: a new file as fopen makes it (0666 less the umask); a replaced
// file keeps its own bits.
TEST_F(ReplacingFileTest, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
  const mode_t earlier = ::umask(027);
  const bool made = WriteFileReplacing(target.string(), "new");
  ::umask(earlier);
  ASSERT_TRUE(made);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_TRUE(WriteFileReplacing(target.string(), "again"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  EXPECT_EQ(ReadWholeFile(target.string()), "again");
}

// A file the account may not write is refused, as fopen refuses it,
// although the folder would let it be replaced.
TEST_F(ReplacingFileTest, AFileTheAccountMayNotWriteIsRefused) {
  const OwnerPermissionsOnly asOwner;
  if (!asOwner.Hold()) GTEST_SKIP() << "this account may write any file, and cannot set that aside";
  work.Write("result.dat", "kept");
  fs::permissions(target, fs::perms::owner_read);
  std::string why;
  EXPECT_FALSE(WriteFileReplacing(target.string(), "new", false, &why));
  EXPECT_EQ(why, "Permission denied");
  EXPECT_EQ(ReadWholeFile(target.string()), "kept");
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// In a kept folder a name the writer does not own is written only where
// nothing stands: a file there, also one put there after the temporary was
// made, stays as it is; an owned name is replaced, and a folder not kept
// is not concerned.
TEST_F(ReplacingFileTest, AKeptFolderReplacesOnlyTheNamesItsWriterOwns) {
  const fs::path kept = work.path() / "kept";
  fs::create_directories(kept);
  KeepFilesIn(kept.string());
  const struct Ending {
    ~Ending() { StopKeepingFiles(); }
  } ending;
  OwnFileName((kept / "owned.dat").string());
  work.Write("kept/owned.dat", "earlier");
  work.Write("kept/mine.dat", "my own notes");
  work.Write("elsewhere.dat", "earlier");
  std::string why;
  EXPECT_TRUE(WriteFileReplacing((kept / "owned.dat").string(), "new", false, &why)) << why;
  EXPECT_TRUE(WriteFileReplacing((kept / "free.dat").string(), "new", false, &why)) << why;
  EXPECT_TRUE(WriteFileReplacing((work.path() / "elsewhere.dat").string(), "new"));
  EXPECT_FALSE(WriteFileReplacing((kept / "mine.dat").string(), "new", false, &why));
  EXPECT_EQ(why,
            "a file stands under its name that this run did not write, and it is left as it is");
  EXPECT_EQ(KeptFileInTheWay((kept / "mine.dat").string()),
            "a file stands under its name that this run did not write");
  // Through another spelling of the folder, too.
  EXPECT_FALSE(WriteFileReplacing((kept / ".." / "kept" / "mine.dat").string(), "new"));
  ReplacingFile late((kept / "late.dat").string());
  ASSERT_TRUE(late);
  ASSERT_TRUE(late.Write("new"));
  work.Write("kept/late.dat", "put there meanwhile");
  EXPECT_FALSE(late.Commit());
  StopKeepingFiles();
  EXPECT_EQ(ReadWholeFile((kept / "owned.dat").string()), "new");
  EXPECT_EQ(ReadWholeFile((kept / "free.dat").string()), "new");
  EXPECT_EQ(ReadWholeFile((work.path() / "elsewhere.dat").string()), "new");
  EXPECT_EQ(ReadWholeFile((kept / "mine.dat").string()), "my own notes");
  EXPECT_EQ(ReadWholeFile((kept / "late.dat").string()), "put there meanwhile");
  EXPECT_TRUE(Temporaries(kept).empty());
  // Once no folder is kept, a name is replaced as anywhere.
  EXPECT_TRUE(WriteFileReplacing((kept / "mine.dat").string(), "new"));
}

// A kept folder renamed while files of it are written, and something put
// under its path: every file of it (one put in place, one whose temporary
// was open already, a log appended to, a temporary removed at once as a
// signal handler does) goes into the folder kept, none where the path
// leads now, and the move is told.
TEST_F(ReplacingFileTest, AKeptFolderIsWrittenWhereverItsPathLeads) {
  const fs::path kept = work.path() / "kept", moved = work.path() / "kept.old";
  const fs::path other = work.path() / "other";
  const struct {
    const char* what;
    std::function<void()> put;  // what is put under the kept folder's path
    const char* told;
  } cases[] = {
      {"a link to another folder", [&] { fs::create_directory_symlink(other, kept); },
       "a symbolic link (to "},
      {"another folder", [&] { fs::create_directory(kept); }, "another folder stands"},
      {"a file", [&] { work.Write("kept", "a file"); }, "a file stands"},
      {"nothing", [] {}, "nothing stands"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& p : {kept, moved, other}) fs::remove_all(p);
    fs::create_directories(kept);
    fs::create_directories(other);
    work.Write("other/result.dat", "another analysis: do not touch");
    KeepFilesIn(kept.string(), ::open(kept.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const struct Ending {
      ~Ending() { StopKeepingFiles(); }
    } ending;
    OwnFileName((kept / "result.dat").string());
    EXPECT_EQ(KeptFolderMoved(), "");
    ReplacingFile early((kept / "early.dat").string());
    ReplacingFile dropped((kept / "dropped.dat").string());
    ASSERT_TRUE(early && dropped);
    fs::rename(kept, moved);
    c.put();

    EXPECT_TRUE(early.Write("early") && early.Commit()) << early.Why();
    std::string why;
    EXPECT_TRUE(WriteFileReplacing((kept / "result.dat").string(), "new", false, &why)) << why;
    EXPECT_TRUE(AppendToLog((kept / "log.txt").string(), "line\n", false, &why)) << why;
    RemoveOpenTemporaries();
    dropped.Abandon();
    EXPECT_EQ(ReadWholeFile((moved / "early.dat").string()), "early");
    EXPECT_EQ(ReadWholeFile((moved / "result.dat").string()), "new");
    EXPECT_EQ(ReadWholeFile((moved / "log.txt").string()), "line\n");
    EXPECT_TRUE(Temporaries(moved).empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(other))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"result.dat"});
    EXPECT_EQ(ReadWholeFile((other / "result.dat").string()), "another analysis: do not touch");
    if (TypeOf(kept) == fs::file_type::directory) {
      EXPECT_TRUE(fs::is_empty(kept));
    }

    const std::string told = KeptFolderMoved();
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(told.find("the folder itself is now at " + moved.string()), std::string::npos)
        << told;
  }
}

// A kept folder named through a link and "..", with a trailing slash, or
// from the working folder: the folder kept is the one the system opened,
// nothing is told as moved, and a file beside the link's folder that the
// spelling would put "in" the folder is written where its path leads.
TEST_F(ReplacingFileTest, AKeptFolderIsTheOneItsPathLeadsToHoweverItIsSpelt) {
  const fs::path t = work.path() / "t", x = work.path() / "x";
  fs::create_directories(t / "y");
  fs::create_directories(x);
  fs::create_directory_symlink(t / "y", x / "link");
  const struct {
    const char* what;
    std::string folder;  // as the folder is named
    fs::path opened;     // what the system opens
  } cases[] = {
      {"link/..", (x / "link" / "..").string(), t},
      {"a trailing slash", t.string() + "/", t},
      {"relative", fs::relative(t, fs::current_path()).string(), t},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& p : {x / "beside.dat", t / "beside.dat", t / "result.dat"}) fs::remove(p);
    KeepFilesIn(c.folder, ::open(c.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const struct Ending {
      ~Ending() { StopKeepingFiles(); }
    } ending;
    const std::string result = (fs::path(c.folder) / "result.dat").string();
    OwnFileName(result);
    EXPECT_EQ(KeptFolderMoved(), "");
    EXPECT_NE(ReachFile(result).folder, AT_FDCWD);
    EXPECT_EQ(ReachFile((x / "beside.dat").string()).folder, AT_FDCWD);
    std::string why;
    EXPECT_TRUE(WriteFileReplacing(result, "new", false, &why)) << why;
    EXPECT_TRUE(WriteFileReplacing((x / "beside.dat").string(), "beside", false, &why)) << why;
    EXPECT_EQ(ReadWholeFile((c.opened / "result.dat").string()), "new");
    EXPECT_EQ(ReadWholeFile((x / "beside.dat").string()), "beside");
    EXPECT_FALSE(fs::exists(t / "beside.dat"));
  }
}

// A final name as long as a folder entry may be still gets a temporary.
TEST_F(ReplacingFileTest, ALongestNameIsWritten) {
  const fs::path longest = work.path() / (std::string(250, 'n') + ".dat");
  std::string why;
  EXPECT_TRUE(WriteFileReplacing(longest.string(), "long", false, &why)) << why;
  EXPECT_EQ(ReadWholeFile(longest.string()), "long");
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// What a signal handler calls: the temporaries open at that moment go.
TEST_F(ReplacingFileTest, OpenTemporariesCanBeRemovedAtOnce) {
  ReplacingFile file(target.string());
  ASSERT_TRUE(file);
  ASSERT_EQ(Temporaries(work.path()).size(), 1u);
  RemoveOpenTemporaries();
  EXPECT_TRUE(Temporaries(work.path()).empty());
  EXPECT_FALSE(fs::exists(target));
}

// A copy reads only a plain file (a FIFO would never end), takes its
// permission bits, and is written like any other file: never through a
// link under its name.
TEST_F(ReplacingFileTest, ACopyReadsOnlyAPlainFileAndWritesOnlyOne) {
  const std::string source = work.Write("source.txt", std::string(40000, 's'));
  std::string why;
  fs::permissions(source, fs::perms::owner_all);
  ASSERT_TRUE(CopyFileReplacing(source, target.string(), &why)) << why;
  EXPECT_EQ(ReadWholeFile(target.string()), std::string(40000, 's'));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_all);

  const fs::path fifo = work.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(CopyFileReplacing(fifo.string(), target.string(), &why));
  EXPECT_NE(why.find("not a plain file"), std::string::npos) << why;
  EXPECT_EQ(ReadWholeFile(target.string()).size(), 40000u);

  fs::remove(target);
  fs::create_symlink(outside, target);
  EXPECT_FALSE(CopyFileReplacing(source, target.string(), &why));
  EXPECT_NE(why.find("symbolic link"), std::string::npos) << why;
  EXPECT_EQ(ReadWholeFile(outside.string()), "precious");
  EXPECT_TRUE(Temporaries(work.path()).empty());
}

// Logs are appended to in place: only a plain file (or none, which is
// made), never a link, and a FIFO is refused without waiting for a reader.
TEST_F(ReplacingFileTest, AppendingTakesOnlyAPlainFile) {
  const struct {
    const char* what;
    std::function<bool()> make;
    const char* expected;  // the file's text afterwards; nullptr: refused
  } cases[] = {
      {"nothing", [] { return true; }, "line\n"},
      {"a plain file", [&] { return !work.Write("result.dat", "first\n").empty(); },
       "first\nline\n"},
      {"a link to a file",
       [&] {
         fs::create_symlink(outside, target);
         return true;
       },
       nullptr},
      {"a link to nothing",
       [&] {
         fs::create_symlink(nowhere, target);
         return true;
       },
       nullptr},
      {"a FIFO", [&] { return ::mkfifo(target.c_str(), 0644) == 0; }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(target, ec);
    ASSERT_TRUE(c.make());
    std::string why;
    std::FILE* f = OpenPlainFileForAppend(target.string(), &why);
    EXPECT_EQ(f != nullptr, c.expected != nullptr) << why;
    if (f != nullptr) {
      std::fputs("line\n", f);
      std::fclose(f);
      EXPECT_EQ(ReadWholeFile(target.string()), c.expected);
    } else {
      EXPECT_NE(why.find("it is a"), std::string::npos) << why;
    }
    EXPECT_EQ(ReadWholeFile(outside.string()), "precious");
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere, ec)));
  }
}

}  // namespace
}  // namespace platform
