// Outputs appear all together, complete, or not at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "input_error.h"
#include "output_files.h"

namespace example_support {
namespace {

// The process id keeps test processes that run side by side off each other's files. TempDir() ends
// in a separator, so the name can follow it directly.
std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "outputs_" + std::to_string(getpid()) + "_" + name;
}

// A file that can't be opened reads as an empty string, so a missing output shows up as a mismatch
// with the expected text.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(OutputFiles, TargetsChangeOnlyOnCommit) {
  const std::string mesh = temp_path("mesh.obj"), map = temp_path("mesh.map");
  // The unnamed stream closes at the end of this statement, so "old" is in the file before
  // OutputFiles meets it.
  std::ofstream(mesh) << "old";
  {
    OutputFiles outputs({});
    outputs.add(mesh, "mesh");
    outputs.add(map, "vertex map");
    outputs.write(mesh, "new");
    EXPECT_EQ(contents(mesh), "old");
    outputs.write(map, "1\n");
    EXPECT_FALSE(exists(map));
    outputs.commit();
  }
  EXPECT_EQ(contents(mesh), "new");
  EXPECT_EQ(contents(map), "1\n");
}

TEST(OutputFiles, NothingIsLeftWithoutCommit) {
  const std::string mesh = temp_path("abandoned.obj");
  std::string temporary_dir = ::testing::TempDir();
  {
    OutputFiles outputs({});
    outputs.add(mesh, "mesh");
    outputs.write(mesh, "never");
  }
  EXPECT_FALSE(exists(mesh));
  // The search is for a dot and the start of the target's name, whatever follows. Without -a, ls
  // would skip names that begin with a dot and the test would pass with a file left behind.
  const std::string listing = [&] {
    std::FILE* ls = popen(("ls -a " + temporary_dir).c_str(), "r");
    std::string text;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, ls) != nullptr) text += buffer;
    pclose(ls);
    return text;
  }();
  EXPECT_EQ(listing.find(".outputs_" + std::to_string(getpid()) + "_abandoned"), std::string::npos);
}

TEST(OutputFiles, RefusesInputsDirectoriesAndRepeats) {
  const std::string input = temp_path("input.obj");
  std::ofstream(input) << "v 0 0 0\n";
  const std::string link = temp_path("link.obj");
  // symlink() fails on a name that exists, such as a leftover from a run with the same process id.
  unlink(link.c_str());
  ASSERT_EQ(symlink(input.c_str(), link.c_str()), 0);
  OutputFiles outputs({input});
  EXPECT_THROW(outputs.add(input, "mesh"), InputError);
  EXPECT_THROW(outputs.add(link, "mesh"), InputError);  // the same file by another name
  EXPECT_THROW(outputs.add(::testing::TempDir(), "mesh"), InputError);
  EXPECT_THROW(outputs.add(temp_path("missing/dir.obj"), "mesh"), InputError);
  // The refusals above leave the object usable: it takes this path once, then refuses it again
  // even under another label.
  outputs.add(temp_path("fine.obj"), "mesh");
  EXPECT_THROW(outputs.add(temp_path("fine.obj"), "vertex map"), InputError);
  EXPECT_EQ(contents(input), "v 0 0 0\n");
}

TEST(OutputFiles, ASymbolicLinkIsWrittenThrough) {
  const std::string target = temp_path("target.obj"), link = temp_path("through.obj");
  std::ofstream(target) << "old";
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement with
  // default permissions would be noticed below.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  unlink(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  {
    OutputFiles outputs({});
    outputs.add(link, "mesh");
    outputs.write(link, "new");
    outputs.commit();
  }
  struct stat status;
  // lstat() looks at the link itself, stat() below at the file it leads to. A new file renamed
  // over the link would fail here.
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(contents(target), "new");
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(OutputFiles, RefusesAnythingButARegularFileOrANewName) {
  const std::string fifo = temp_path("fifo.obj"), nowhere = temp_path("nowhere.obj");
  unlink(fifo.c_str());
  unlink(nowhere.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink(temp_path("missing/file.obj").c_str(), nowhere.c_str()), 0);
  const struct {
    std::string path;
    const char* error;
  } cases[] = {
      {fifo, "the mesh path is a FIFO"},
      {"/dev/null", "the mesh path is a device"},
      {nowhere, "the mesh path is a symbolic link that leads to no file"},
      {"", "the mesh path is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFiles outputs({});
    try {
      outputs.add(c.path, "mesh");
      ADD_FAILURE() << "no error";
    } catch (const InputError& error) {
      // rfind() from position 0 can match only at the start, so this is a starts-with test and the
      // message may go on. For the empty path it must begin with ": the mesh path is empty".
      EXPECT_EQ(std::string(error.what()).rfind(c.path + ": " + c.error, 0), 0u) << error.what();
    }
  }
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
  ASSERT_EQ(stat(fifo.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(OutputFiles, OneNewFileInTwoSpellingsIsRefused) {
  const std::string directory = ::testing::TempDir();
  const std::string name = "outputs_" + std::to_string(getpid()) + "_same.txt";
  const std::string sub = temp_path("sub");
  // The directory has to exist, or the path through "sub/.." wouldn't resolve.
  mkdir(sub.c_str(), 0700);
  const std::string spellings[] = {directory + "./" + name, directory + "/" + name,
                                   sub + "/../" + name};
  for (const std::string& other : spellings) {
    SCOPED_TRACE(other);
    OutputFiles outputs({});
    outputs.add(directory + name, "vertex map");
    EXPECT_THROW(outputs.add(other, "picture"), InputError);
  }
  EXPECT_FALSE(exists(directory + name));
  rmdir(sub.c_str());
}

TEST(OutputFiles, ANameAsLongAsTheDirectoryTakesHasATemporaryFile) {
  const std::string prefix = "outputs_" + std::to_string(getpid()) + "_";
  // File names on common file systems hold at most 255 bytes. With process id 1234 the prefix
  // takes 13, leaving 242 for the filler, so a temporary name made by adding to the target's would
  // be too long.
  const std::string path = ::testing::TempDir() + prefix + std::string(255 - prefix.size(), 'n');
  {
    OutputFiles outputs({});
    outputs.add(path, "mesh");
    outputs.write(path, "long");
    outputs.commit();
  }
  EXPECT_EQ(contents(path), "long");
  unlink(path.c_str());
}

TEST(OutputFiles, AFailedWriteIsReported) {
  // A file size limit makes the write fail as a full disk would; the signal it raises is ignored.
  const std::string mesh = temp_path("limited.obj");
  OutputFiles outputs({});
  outputs.add(mesh, "mesh");
  // The size limit holds for a whole process and would hit later tests, so a child takes it. The
  // child leaves through _exit(), which skips destructors and the test framework's exit work; code
  // 3 means the error was thrown, 0 that the write seemed to succeed.
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process; ignored, it lets the system call return an error
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      outputs.write(mesh, std::string(100, 'x'));
    } catch (const std::runtime_error&) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace example_support
