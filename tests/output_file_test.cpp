#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "screen/output_file.h"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/output_file_test.XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // The names in the folder: no temporary may be left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static bool WriteText(OutputFile& file, const std::string& text) {
    return file.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }

  std::string dir_;
};

TEST_F(OutputFileTest, NewFileAppearsWholeWithTheUmaskMode) {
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

TEST_F(OutputFileTest, ReplacesARegularFileKeepingItsModeAndFollowsLinks) {
  std::ofstream(Path("old.png")) << "old";
  chmod(Path("old.png").c_str(), 0640);
  symlink("old.png", Path("link.png").c_str());
  std::string error;
  auto file = OutputFile::Open(Path("link.png"), &error);
  ASSERT_NE(file, nullptr) << error;
  WriteText(*file, "new");
  ASSERT_TRUE(file->Commit());
  EXPECT_TRUE(fs::is_symlink(Path("link.png")));
  EXPECT_EQ(Read(Path("old.png")), "new");
  struct stat status {};
  stat(Path("old.png").c_str(), &status);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST_F(OutputFileTest, UncommittedFileLeavesNothing) {
  std::string error;
  { auto file = OutputFile::Open(Path("shot.png"), &error); WriteText(*file, "half"); }
  EXPECT_TRUE(Names().empty());
}

TEST_F(OutputFileTest, ReportsWhatCannotBeCreated) {
  std::string error;
  EXPECT_EQ(OutputFile::Open(Path("missing/shot.png"), &error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
  if (geteuid() != 0) {  // root writes through permissions
    std::ofstream(Path("read-only.png")) << "keep";
    chmod(Path("read-only.png").c_str(), 0444);
    EXPECT_EQ(OutputFile::Open(Path("read-only.png"), &error), nullptr);
    EXPECT_EQ(error, "Permission denied");
  }
}

TEST_F(OutputFileTest, DeviceIsWrittenDirectlyAndAFullDiskFails) {
  std::string error;
  auto file = OutputFile::Open("/dev/full", &error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_FALSE(WriteText(*file, "picture"));
  EXPECT_FALSE(file->Commit());
  EXPECT_EQ(file->Error(), "No space left on device");
  struct stat status {};
  ASSERT_EQ(stat("/dev/full", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));  // never replaced by a rename
}

}  // namespace
