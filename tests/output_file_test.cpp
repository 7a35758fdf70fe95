/*
 * Drives OutputFile against the real file system and kernel: a target is opened, written and
 * committed, then judged by what is left on disk or by the error text. Tests of files share a
 * fixture that gives each of them a fresh folder under /tmp, so a stray temporary shows up as an
 * extra name. What must end by a signal or run under a lowered memory limit happens in a forked
 * child, and the parent judges it by its wait status. The remaining tests cover how output paths
 * are recognised and compared, and how an output behaves when the reader of its pipe or socket
 * stalls or goes away.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "outputs/output_file.h"
#include "shell/signals.h"

namespace {

namespace fs = std::filesystem;

// Runs body in a child process; its wait status: exit code 0 when body returns, 70 when it
// throws, or the signal that ended it.
int StatusOfChild(const std::function<void()>& body) {
  // Text still in stdio buffers would be copied by the fork and could be printed a second time by
  // the child, so the buffers are emptied first.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    try {
      body();
    } catch (...) {
      // The child must end here in either case: returning would let it carry on with the parent's
      // remaining tests. _exit also skips static destructors and exit handlers, which belong to
      // the parent.
      _exit(70);
    }
    _exit(0);
  }
  // If fork fails this value is returned as it is; on Linux -1 reads as neither a normal exit nor
  // an end by signal, so the callers' checks fail.
  int status = -1;
  // A signal that arrives during the wait interrupts it without the child having ended, so the
  // wait is repeated; another error ends the loop.
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether the tests run under a user-mode emulator (qemu-aarch64 names the process), where a
// forked child that ends by a signal hangs instead.
bool UnderEmulator() {
  std::string name;
  // If the file cannot be read the name stays empty, and the answer is false. Searching backwards
  // from position 0 can match only at the start, which makes it a prefix test.
  std::ifstream("/proc/self/comm") >> name;
  return name.rfind("qemu-", 0) == 0;
}

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/output_file_test.XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    // Entries can be removed only from a folder its owner may write and search, so those rights
    // are put back first in case a test took them away.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    // The empty braces are the end-of-stream iterator. A missing file also reads as an empty
    // string, so tests that care whether it exists check the names as well.
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in the folder: no temporary may be left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // A directory is listed in no particular order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool WriteText(OutputFile& file, const std::string& text) {
    return file.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }

  std::string dir_;
};

TEST_F(OutputFileTest, NewFileAppearsWholeWithTheUmaskMode) {
  // The mask belongs to the whole process, so it is put back right after Open. A new file's usual
  // 0666 without the bits of 022 gives the 0644 checked below.
  const mode_t old = umask(022);
  std::string error;
  auto file = OutputFile::Open(Path("shot.png"), &error);
  umask(old);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_FALSE(fs::exists(Path("shot.png")));  // only the temporary exists until the end
  ASSERT_TRUE(WriteText(*file, "picture"));
  ASSERT_TRUE(file->Commit());
  EXPECT_EQ(Read(Path("shot.png")), "picture");
  struct stat status {};
  stat(Path("shot.png").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"});
}

// Until it is complete a file has no name at all where the file system allows it, else a
// hidden one beside it; either way it ends with the mode a new file gets or the one it replaces.
TEST_F(OutputFileTest, TemporaryWithNoNameOrAHiddenOne) {
  const struct {
    Temporary kind;
    bool replacing;
    size_t hiddenNames;  // while the file is written
    mode_t mode;
  } cases[] = {
      {Temporary::Unnamed, false, 0, 0644},
      {Temporary::Unnamed, true, 0, 0640},
      {Temporary::Named, false, 1, 0644},
      {Temporary::Named, true, 1, 0640},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.kind == Temporary::Unnamed ? "unnamed" : "named") +
                              (c.replacing ? ", replacing" : ", new");
    // The file committed by the previous case would turn a "new" case into a replacing one, so
    // every case starts with an empty folder.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    if (c.replacing) {
      std::ofstream(Path("shot.png")) << "old";
      // chmod ignores the umask, so the old file has exactly 0640. That differs from the 0644 of a
      // new file under mask 022, so a mode that was not carried over would show.
      chmod(Path("shot.png").c_str(), c.mode);
    }
    const mode_t old = umask(022);
    std::string error;
    auto file = OutputFile::Open(Path("shot.png"), &error, {}, c.kind);
    umask(old);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(WriteText(*file, "picture"));
    std::vector<std::string> hidden;
    for (const std::string& name : Names()) {
      if (name.rfind(".shot.png.", 0) == 0) hidden.push_back(name);
    }
    EXPECT_EQ(hidden.size(), c.hiddenNames) << label;
    // The old file must still stand beside the temporary until Commit. Replacing with a named
    // temporary gives 1 + 1 = 2 names; a new unnamed file gives 0.
    EXPECT_EQ(Names().size(), c.hiddenNames + (c.replacing ? 1 : 0)) << label;
    ASSERT_TRUE(file->Commit()) << label << ": " << file->Error();
    EXPECT_EQ(Names(), std::vector<std::string>{"shot.png"}) << label;
    EXPECT_EQ(Read(Path("shot.png")), "picture") << label;
    struct stat status {};
    stat(Path("shot.png").c_str(), &status);
    EXPECT_EQ(status.st_mode & 0777, c.mode) << label;
  }
}

TEST_F(OutputFileTest, ReplacesARegularFileKeepingItsModeAndFollowsLinks) {
  std::ofstream(Path("old.png")) << "old";
  chmod(Path("old.png").c_str(), 0640);
  // The link's target is relative, so it has to be resolved from the link's folder and not from
  // the working directory.
  symlink("old.png", Path("link.png").c_str());
  std::string error;
  auto file = OutputFile::Open(Path("link.png"), &error);
  ASSERT_NE(file, nullptr) << error;
  WriteText(*file, "new");
  ASSERT_TRUE(file->Commit());
  // Renaming over the given path would have put a regular file in place of the link; the new
  // content has to land in old.png instead.
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  EXPECT_EQ(Read(Path("old.png")), "new");
  struct stat status {};
  stat(Path("old.png").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(OutputFileTest, UncommittedFileLeavesNothing) {
  for (const Temporary kind : {Temporary::Unnamed, Temporary::Named}) {
    std::string error;
    { auto file = OutputFile::Open(Path("shot.png"), &error, {}, kind); WriteText(*file, "half"); }
    // The block above destroyed the file without a Commit, so neither the target nor a temporary
    // may remain. This also leaves the folder empty for the second kind.
    EXPECT_TRUE(Names().empty());
  }
}

TEST_F(OutputFileTest, ReportsWhatCannotBeCreated) {
  std::string error;
  EXPECT_EQ(OutputFile::Open(Path("missing/shot.png"), &error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
  if (geteuid() != 0) {  // root writes through permissions
    std::ofstream(Path("read-only.png")) << "keep";
    // The folder stays writable, so a rename over this file would be permitted. The refusal has to
    // come from the file's own mode.
    chmod(Path("read-only.png").c_str(), 0444);
    EXPECT_EQ(OutputFile::Open(Path("read-only.png"), &error), nullptr);
    EXPECT_EQ(error, "Permission denied");
  }
}

TEST_F(OutputFileTest, DeviceIsWrittenDirectlyAndAFullDiskFails) {
  std::string error;
  auto file = OutputFile::Open("/dev/full", &error);
  ASSERT_NE(file, nullptr) << error;
  // The device refuses the data with ENOSPC during the Write itself. Commit must then fail too and
  // keep the text of that first error.
  EXPECT_FALSE(WriteText(*file, "picture"));
  EXPECT_FALSE(file->Commit());
  EXPECT_EQ(file->Error(), "No space left on device");
  struct stat status {};
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));  // never replaced by a rename
}

TEST_F(OutputFileTest, LinkLoopsAreRefusedAndLeftAlone) {
  // Opening "a" leads to "b" and back to "a", while "self" leads to itself. symlink does not look
  // at its target, so such loops can be created.
  symlink("b", Path("a").c_str());
  symlink("a", Path("b").c_str());
  symlink("self", Path("self").c_str());
  for (const char* name : {"a", "self"}) {
    std::string error;
    EXPECT_EQ(OutputFile::Open(Path(name), &error), nullptr) << name;
    EXPECT_EQ(error, "Too many levels of symbolic links") << name;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "self"}));
  EXPECT_TRUE(fs::is_symlink(Path("a")) && fs::is_symlink(Path("self")));
}

TEST_F(OutputFileTest, ReplacedFileKeepsItsOwnerWherePermitted) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  std::ofstream(Path("theirs.png")) << "old";
  // Root creates files with owner 0, so a replacement that did not take over the owner would show
  // 0 instead of 65534.
  ASSERT_EQ(chown(Path("theirs.png").c_str(), 65534, 65534), 0);
  std::string error;
  auto file = OutputFile::Open(Path("theirs.png"), &error);
  ASSERT_NE(file, nullptr) << error;
  WriteText(*file, "new");
  ASSERT_TRUE(file->Commit());
  struct stat status {};
  ASSERT_EQ(stat(Path("theirs.png").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 65534u);
  EXPECT_EQ(status.st_gid, 65534u);
  EXPECT_EQ(Read(Path("theirs.png")), "new");
}

// A signal that ends the process at once removes the temporaries, then ends it by that same
// signal; a stop signal and an ignored one do not end it.
TEST_F(OutputFileTest, EndingSignalsLeaveNoTemporary) {
  if (UnderEmulator()) GTEST_SKIP() << "the emulator's forked children never end by a signal";
  const struct {
    int signal;
    bool ends;
  } cases[] = {
      {SIGUSR1, true}, {SIGUSR2, true}, {SIGALRM, true}, {SIGVTALRM, true}, {SIGPROF, true},
      {SIGXCPU, true}, {SIGTRAP, true}, {SIGABRT, true}, {SIGQUIT, true},  {SIGSEGV, true},
      {SIGSYS, true},  {SIGRTMIN, true}, {SIGTERM, false}, {SIGPIPE, false},
  };
  for (const auto& c : cases) {
    // Runs in the child and does not return: it ends by the signal or by _exit. The temporary is a
    // named one because an unnamed one could not be seen in the folder.
    const auto runUntil = [this](int signal) {
      // Several of these signals dump core by default; a limit of zero keeps core files from being
      // written.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      StopSignals signals;
      std::string error;
      auto file = OutputFile::Open(Path("shot.png"), &error, {}, Temporary::Named);
      // Code 3 matches neither expected outcome, so a failed set-up cannot pass for a signal that
      // was handled well.
      if (file == nullptr || Names().size() != 1) _exit(3);
      // raise returns when the signal does not end the process, and the child then leaves with 0,
      // which the cases marked false expect.
      raise(signal);
      _exit(0);
    };
    const int status = StatusOfChild([&] { runUntil(c.signal); });
    if (c.ends) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << strsignal(c.signal) << ": " << status;
      EXPECT_TRUE(Names().empty()) << strsignal(c.signal);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(c.signal) << ": " << status;
    }
    // A child that left by _exit did not run the file's destructor, so its temporary may still be
    // here. The next child expects exactly one name in the folder.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

TEST(OutputNames, DescriptorsOfTheProcess) {
  const std::string self = "/proc/" + std::to_string(getpid()) + "/fd/7";
  // The answer comes from the name alone: 7 and 12 are not opened here. Empty braces mean no
  // descriptor, as for a missing number or one followed by a letter. The folder of process 1
  // counts only if the test itself is process 1.
  const std::pair<std::string, std::optional<int>> cases[] = {
      {"-", 1},           {"/dev/stdout", 1},     {"/dev/stderr", 2},      {"/dev/stdin", 0},
      {"/dev/fd/2", 2},   {"/dev/fd/12", 12},     {"/proc/self/fd/1", 1},  {self, 7},
      {"/dev/fd/", {}},   {"/dev/fd/1x", {}},     {"/proc/1/fd/1", getpid() == 1 ? 1 : std::optional<int>{}},
      {"stdout", {}},     {"/dev/null", {}},      {"./-", {}},
  };
  for (const auto& [path, descriptor] : cases) EXPECT_EQ(DescriptorNamed(path), descriptor) << path;
}

TEST_F(OutputFileTest, SameOutputByInodeOrByRealFolderAndName) {
  // The folder has to exist for "d/../new.gif" to resolve. Its real folder is then dir_ and its
  // name new.gif, the same output as "new.gif" although neither file exists yet.
  fs::create_directory(Path("d"));
  std::ofstream(Path("there.gif")) << "x";
  symlink("there.gif", Path("link.gif").c_str());
  // A hard link has another name but the same inode, so comparing folders and names alone would
  // miss this pair.
  link(Path("there.gif").c_str(), Path("hard.gif").c_str());
  const std::string dir = dir_;
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir + "/new.gif", dir + "/./new.gif", true},
      {dir + "/new.gif", dir + "/d/../new.gif", true},
      {dir + "/there.gif", dir + "/link.gif", true},
      {dir + "/there.gif", dir + "/hard.gif", true},
      {dir + "/new.gif", dir + "/d/new.gif", false},
      {dir + "/new.gif", dir + "/new.png", false},
      {dir + "/there.gif", dir + "/new.gif", false},
      {"-", "/dev/stdout", true},
      {"/dev/null", "/dev/null", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameOutput(c.a, c.b), c.same) << c.a << " and " << c.b;
}

// Any number of outputs may write to the null device, by any name; it alone.
TEST_F(OutputFileTest, TheNullDeviceByAnyName) {
  std::ofstream(Path("file")) << "x";
  symlink("/dev/null", Path("null-link").c_str());
  // The system picks the descriptor's number, so its /dev/fd name is built at run time. /dev/zero
  // and /dev/full in the table show that being a character device is not enough.
  const int fd = open("/dev/null", O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::pair<std::string, bool> cases[] = {
      {"/dev/null", true},      {Path("null-link"), true}, {"/dev/fd/" + std::to_string(fd), true},
      {"/dev/zero", false},     {"/dev/full", false},      {Path("file"), false},
      {Path("missing"), false},
  };
  for (const auto& [path, null] : cases) EXPECT_EQ(IsNullDevice(path), null) << path;
  close(fd);
}

TEST_F(OutputFileTest, DescriptorIsWrittenThroughAppendingAndNeverReplaced) {
  const std::string log = Path("log");
  std::ofstream(log) << "LOG\n";
  // With O_APPEND the bytes go to the end of the log, although this descriptor starts at offset 0
  // and would otherwise overwrite "LOG".
  const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  std::string error;
  auto file = OutputFile::Open("/dev/fd/" + std::to_string(fd), &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_FALSE(file->IsStandardOutput());
  WriteText(*file, "picture");
  ASSERT_TRUE(file->Commit());
  // The file is destroyed before the checks so that they also cover its destructor. F_GETFD gives
  // 0 for an open descriptor without close-on-exec and -1 for a closed one.
  file.reset();
  EXPECT_EQ(Read(log), "LOG\npicture");
  EXPECT_EQ(Names(), std::vector<std::string>{"log"});
  EXPECT_EQ(fcntl(fd, F_GETFD), 0);  // the process's descriptor stays open
  close(fd);
}

// A pipe (or a socket) whose reader takes nothing.
class StalledPipe {
 public:
  // Both ends stay open in this process and nothing reads, so writes meet full buffers and not a
  // broken pipe. EXPECT is used because ASSERT returns from its function, which a constructor does
  // not allow.
  explicit StalledPipe(bool socket = false) {
    EXPECT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) : pipe(ends_), 0);
  }
  ~StalledPipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  std::string WriteEnd() const { return "/dev/fd/" + std::to_string(ends_[1]); }

 private:
  int ends_[2];
};

TEST(OutputQueue, AStalledReaderFailsTheOutputAtTheBoundWithoutBlocking) {
  for (const bool socket : {false, true}) {
    // Declared before the file, so it is destroyed after it and the ends stay open for as long as
    // the file may use them.
    StalledPipe pipe(socket);
    std::string error;
    auto file = OutputFile::Open(pipe.WriteEnd(), &error);
    ASSERT_NE(file, nullptr) << error;
    const std::vector<uint8_t> chunk(1 << 20, 7);
    size_t written = 0;
    while (file->Write(chunk)) written += chunk.size();
    // The refused chunk is not counted, so the sum grows in steps of 1 MiB. The equality therefore
    // needs the bound to be a whole number of MiB.
    EXPECT_EQ(written, kOutputQueueBound) << (socket ? "socket" : "pipe");
    EXPECT_TRUE(file->Failed());
    EXPECT_NE(file->Error().find("cut short"), std::string::npos) << file->Error();
  }
}

// Address space limited to what the process has plus 24 MiB: the queue cannot grow to the bound.
TEST(OutputQueue, AQueueThatCannotGrowFailsTheOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator ends the process instead of failing";
#endif
  if (UnderEmulator()) GTEST_SKIP() << "the emulator's own memory counts against the limit";
  const auto fillUnderLimit = [] {
    StalledPipe pipe;
    std::string error;
    auto file = OutputFile::Open(pipe.WriteEnd(), &error);
    const std::vector<uint8_t> chunk(1 << 20, 7);
    // The first field of statm is the process's total size in pages. It is read after the file and
    // the chunk exist, so both are included. For example, 5000 pages of 4096 bytes give 20,480,000
    // + 25,165,824 = 45,645,824 bytes.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{24} << 20);
    const rlimit addressSpace{limit, limit};
    if (file == nullptr || setrlimit(RLIMIT_AS, &addressSpace) != 0) _exit(3);
    size_t written = 0;
    while (file->Write(chunk)) written += chunk.size();
    // The failure has to come from memory, before the bound is reached. The 16 MiB vector below is
    // tried only in that case; if the queue still held its memory, the vector could throw and the
    // child would end with 70.
    const bool failedEarly = written < kOutputQueueBound && file->Error() == "Cannot allocate memory";
    // The queue was let go: there is room again.
    const bool roomAgain = failedEarly && std::vector<uint8_t>(16 << 20, 1).size() == (16 << 20);
    if (!roomAgain) std::fprintf(stderr, "%zu MiB queued, %s\n", written >> 20, file->Error().c_str());
    _exit(roomAgain ? 0 : 4);
  };
  const int status = StatusOfChild(fillUnderLimit);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(OutputQueue, AfterAStopAStalledReaderIsGivenUpOn) {
  StalledPipe pipe;
  bool stop = false;
  std::string error;
  // The callback refers to the local flag, so the flag is declared before the file and outlives
  // it.
  auto file = OutputFile::Open(pipe.WriteEnd(), &error, [&stop] { return stop; });
  ASSERT_NE(file, nullptr) << error;
  file->WaitForReader(true);
  // Set before the Write because this thread is the only one: once Write waited for the stalled
  // reader, nothing could raise the flag.
  stop = true;  // a waiting Write returns at once once a stop is requested
  ASSERT_TRUE(file->Write(std::vector<uint8_t>(1 << 20, 7)));
  EXPECT_FALSE(file->Commit());
  EXPECT_NE(file->Error().find("its reader stopped taking data"), std::string::npos) << file->Error();
}

TEST(OutputQueue, AGoneReaderFailsTheNextWrite) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string error;
  auto file = OutputFile::Open("/dev/fd/" + std::to_string(ends[1]), &error);
  ASSERT_NE(file, nullptr) << error;
  close(ends[0]);
  // By default a write to a pipe without a reader ends the process. With the signal ignored the
  // write fails with EPIPE, which is the error expected below.
  std::signal(SIGPIPE, SIG_IGN);  // as the programs do
  const uint8_t byte = 1;
  EXPECT_FALSE(file->Write({&byte, 1}));
  EXPECT_EQ(file->Error(), "Broken pipe");
  close(ends[1]);
}

}  // namespace
