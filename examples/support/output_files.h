// The files a program writes, put in place all together and only when all of them are complete.
//
// Each output is written to a temporary file beside its target (same directory, so the rename that
// puts it in place is atomic), flushed to disk, closed, and renamed over the target by `commit`,
// every step checked. The target is a new name or a regular file; a symbolic link is written
// through (the file it leads to is replaced, keeping its permissions, and the link stays). The
// checks that can be made before the work are made when an output is added: the directory can
// take a file (the temporary file is created then, under a name no longer than the directory
// takes), the path names no input and no other output, in whatever spelling. Until `commit`, and
// whenever a step fails, the destructor removes every temporary file: a failed run leaves nothing
// behind and no target touched.
#pragma once

#include <memory>
#include <string>
#include "absl/strings/string_view.h"
#include <vector>

namespace example_support {

class OutputFiles {
 public:
  // Starts with no output; `inputs` are the files that no output may name (missing ones are fine).
  explicit OutputFiles(std::vector<std::string> inputs);
  // Removes the temporary files that were not committed.
  ~OutputFiles();
  OutputFiles(OutputFiles&&) noexcept;
  OutputFiles& operator=(OutputFiles&&) noexcept;
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Plans an output at `path`, `what` naming it in messages ("vertex map"), and creates its
  // temporary file. Throws `InputError` naming `path` when it is empty, is an input or an output
  // already (compared by directory and name, and by inode when the file exists), names a
  // directory, a FIFO, a device or a socket, is a symbolic link that leads nowhere, or its
  // directory does not let a file be created.
  void add(const std::string& path, const std::string& what);

  // Writes `bytes` to the temporary file of the output `path`, flushes it to disk and closes it.
  // Throws `std::runtime_error` naming `path` when a step fails.
  // Requires: `path` was added and not written yet.
  void write(const std::string& path, absl::string_view bytes);

  // Renames every written output into place. Throws `std::runtime_error` naming the first target
  // that could not be replaced; the outputs not renamed yet are removed.
  // Requires: every added output was written.
  void commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace example_support
