// POSIX file helpers behind the program's streams and writers: whole reads and
// writes over descriptors, the read-only attribute, and the one way a file the
// user keeps is written.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>

// The errno of this thread's last file failure that a stream or writer over
// these helpers reported by a code of its own (such codes carry no reason);
// whoever wants the reason clears it before the operation.
int GetLastFileError();
void SetLastFileError(int error);
// The reason for an errno value in words, as the C library has it
// (SystemErrorText).
std::string DescribeFileError(int error);

// Failures the file layer meets as if the system had reported them, for tests
// that cannot make a disk fill or a folder refuse root. A FileReplacer asks
// the installed object, if any, before it creates, writes and renames and
// before it reads its folder for leftovers of killed writers, StatOpenFile
// before it looks at a file opened for reading, and ReadFileFully before it
// reads one; each answer is 0 or the errno to fail with.
class FileFaults {
public:
  virtual ~FileFaults() = default;
  virtual int BeforeCreate(const std::string& target) = 0;
  virtual int BeforeWrite(const std::string& target, std::size_t count) = 0;
  virtual int BeforeReplace(const std::string& target) = 0;
  virtual int BeforeStat(const std::string&) { return 0; }
  // The answer of OpenFileForReading's first open, the one that may not
  // wait (EWOULDBLOCK: another process holds a lease on the file).
  virtual int BeforeOpenForReading(const std::string&) { return 0; }
  // A read of `count` bytes from `offset` (a failing disk or share: EIO).
  virtual int BeforeRead(const std::string&, std::uint64_t /*offset*/, std::size_t /*count*/) { return 0; }
  // A failed read of the folder finds no leftovers; the save goes on.
  virtual int BeforeList(const std::string&) { return 0; }
  // The answer of CheckFolderTakesFiles for `folder`; -1 leaves the
  // question to the system.
  virtual int FolderAccess(const std::string&) { return -1; }
  // Whether the file system of `folder` makes no file without a name, as
  // some network shares do not.
  virtual bool NamelessFilesRefused(const std::string&) { return false; }
  // The answer of removing the name of a file that is still open (EBUSY on
  // some network shares), or 0 to remove it.
  virtual int BeforeRemoveOpen(const std::string&) { return 0; }
};
// Installs `faults` (null removes it); the caller keeps it alive meanwhile.
void SetFileFaultsForTesting(FileFaults* faults);
// The installed object, or null.
FileFaults* InstalledFileFaults();

// Whether this process may create files in `folder`, judged on the folder
// itself rather than on any one name in it: 0, or the errno that says why not
// (EROFS, EACCES, ENOENT...).
int CheckFolderTakesFiles(const std::string& folder);
// Whether a new file in `folder` can take any bytes now, found by writing
// one to a file nobody sees, which goes again at once: 0, or the errno of the
// refusal (ENOSPC when the disk has no block left, EDQUOT when the user's
// quota there has none, which the file system's free space does not show).
// The installed FileFaults are asked as for a replacer's file.
int CheckFolderTakesData(const std::string& folder);

// Reads until `count` bytes have arrived or the file ends, retrying interrupted
// calls. Returns 0, or the errno of a failed read; `done` receives the bytes
// read either way.
int ReadFully(int fd, void* buffer, std::size_t count, std::size_t* done);
// ReadFully of a file opened for reading from `path`.
int ReadFileFully(int fd, const std::string& path, void* buffer, std::size_t count, std::size_t* done);
// Writes all `count` bytes, retrying interrupted calls and partial writes.
// Returns 0 or the errno of the failed write.
int WriteFully(int fd, const void* data, std::size_t count);

// fstat of `fd`, opened from `path`: 0, or the errno of the failure, after
// which `st` holds nothing to go by.
int StatOpenFile(int fd, const std::string& path, struct stat& st);

// The Windows read-only attribute is the owner's write bit here. False for a
// file that does not exist.
bool IsReadOnlyFile(const char* path);

// The machine part of a FileReplacer's temporary names, which tells whose
// process ids they carry: made of the host's name, the inode number of the
// process id space and the machine's own id (/etc/machine-id, empty where
// there is none).
std::string TemporaryMachineTag(const std::string& host, std::uint64_t pidSpace, const std::string& machineId);

// Removes the temporary files a FileReplacer of `target` left behind when its
// process was killed before Commit or Discard, whichever machine or run made
// them. Only for a target whose writers the caller has shut out (a lock),
// since a live writer's file goes too.
void RemoveTemporaryFilesOf(const std::string& target);

// A thread whose work may be disowned names the flag that says so: once it
// reads true, no FileReplacer on that thread replaces its target any more;
// the temporary file goes instead and Commit answers ECANCELED. A worker let
// go while it was held (in a read or a write that did not return) thus
// never lays an old result over a file that newer work has written since.
// Null (the default) for a thread whose writes always count.
void SetThreadCommitGate(const std::atomic<bool>* disowned);

// Writes a file the user keeps so that no failure leaves it truncated, emptied
// or half written: the bytes go to a temporary file beside the target, which is
// flushed to disk and renamed over the target on Commit. Until then the target
// keeps exactly what it had, and whatever ends the replacer without a Commit
// (Discard, destruction, a failure on the way) removes the temporary file.
//
// A write cut short by the end of its process leaves its temporary file;
// Begin removes those in the target's folder, of whatever name, whose
// process on this machine has gone. It reads
// a folder for them once a run, at the first Begin into it: only an earlier,
// killed run leaves them.
//
// The new file takes the permission bits of the file it replaces, so a
// read-only file stays read-only; a new file gets 0666 less the umask. A target
// that is a symbolic link has the file it points to replaced.
class FileReplacer {
public:
  FileReplacer() = default;
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;
  ~FileReplacer() { Discard(); }

  // Creates the temporary file, open for reading and writing at offset 0. With
  // `keepContents` it starts as a copy of the target (empty when the target
  // does not exist yet). Returns 0 or an errno value: the folder is missing or
  // not writable, the target is not a regular file, or the copy failed.
  int Begin(const std::string& target, bool keepContents = false);
  // The temporary file while it is being written, else -1.
  int Descriptor() const { return fd_; }
  // Appends to the temporary file (WriteFully). Returns 0 or an errno value.
  int Write(const void* data, std::size_t count);
  bool IsWriting() const { return fd_ >= 0; }
  // Finished and waiting for Commit.
  bool IsFinished() const { return fd_ < 0 && !tempPath_.empty(); }

  // Flushes the temporary file to disk, gives it its permission bits and
  // closes it; the target is still untouched. Returns 0 or an errno value, in
  // which case the temporary file is already gone.
  int Finish();
  // Finishes when that has not been done, then renames the temporary file over
  // the target. Returns 0 or an errno value; on failure the temporary file is
  // gone and the target keeps what it had.
  int Commit();
  // Drops the temporary file; the target keeps what it had.
  void Discard();

private:
  std::string target_;
  std::string tempPath_;
  int fd_ = -1;
  // Permission bits for the new file; -1 leaves those it was created with.
  int mode_ = -1;
};
