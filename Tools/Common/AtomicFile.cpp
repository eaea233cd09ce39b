/** @file
  Output files written whole or not at all (see AtomicFile.h).
**/
#include "AtomicFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

/** The signals that end a tool while it writes; the temporary file goes with it. **/
constexpr int CLEANUP_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };

/**
  The temporary file being written, for the signal handler: a fixed buffer,
  since the handler may only call functions safe in a signal handler
  (unlink, raise). Empty when no write is under way.
**/
char                  gTemporary[PATH_MAX + 32];
volatile sig_atomic_t gTemporaryLive = 0;

extern "C" void
RemoveTemporaryAndDie (
  int  Signal
  )
{
  if (gTemporaryLive != 0) {
    (void)unlink (gTemporary);
  }
  std::signal (Signal, SIG_DFL);
  (void)raise (Signal);
}

/** Handlers for the write: the cleanup signals remove the temporary file; SIGXFSZ turns into EFBIG. **/
class WRITE_SIGNALS {
public:
  WRITE_SIGNALS ()
  {
    struct sigaction Action {};
    Action.sa_handler = RemoveTemporaryAndDie;
    sigemptyset (&Action.sa_mask);
    for (size_t Index = 0; Index < std::size (CLEANUP_SIGNALS); Index++) {
      sigaction (CLEANUP_SIGNALS[Index], nullptr, &mOld[Index]);
      // A signal the caller ignores (nohup) stays ignored.
      if (mOld[Index].sa_handler != SIG_IGN) {
        sigaction (CLEANUP_SIGNALS[Index], &Action, nullptr);
      }
    }
    // Past a file-size limit the kernel sends SIGXFSZ, whose default ends the
    // process with the temporary file left behind; ignored, the write fails
    // with EFBIG and is cleaned up like any other failure.
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset (&Ignore.sa_mask);
    sigaction (SIGXFSZ, &Ignore, &mOldXfsz);
  }

  ~WRITE_SIGNALS ()
  {
    for (size_t Index = 0; Index < std::size (CLEANUP_SIGNALS); Index++) {
      sigaction (CLEANUP_SIGNALS[Index], &mOld[Index], nullptr);
    }
    sigaction (SIGXFSZ, &mOldXfsz, nullptr);
  }

  WRITE_SIGNALS (const WRITE_SIGNALS &)            = delete;
  WRITE_SIGNALS &operator= (const WRITE_SIGNALS &) = delete;

private:
  struct sigaction mOld[std::size (CLEANUP_SIGNALS)] {};
  struct sigaction mOldXfsz {};
};

std::string
Reason (
  const std::string  &Path,
  int                Code
  )
{
  return "cannot write '" + Path + "': " + std::strerror (Code);
}

/** Every byte to Descriptor; errno tells why when it fails. **/
bool
WriteAll (
  int          Descriptor,
  const void   *Data,
  size_t       Size
  )
{
  const char *Next = static_cast<const char *>(Data);
  while (Size > 0) {
    ssize_t Count = write (Descriptor, Next, Size);
    if (Count < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    Next += Count;
    Size -= static_cast<size_t>(Count);
  }
  return true;
}

/** Write in place: for outputs that are no regular file (a device, a pipe). **/
bool
WriteInPlace (
  const std::string  &Path,
  const void         *Data,
  size_t             Size,
  std::string        *Error
  )
{
  int Descriptor = open (Path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Descriptor < 0) {
    *Error = Reason (Path, errno);
    return false;
  }
  bool Written = WriteAll (Descriptor, Data, Size);
  int  Code    = errno;
  if (close (Descriptor) != 0 && Written) {
    Written = false;
    Code    = errno;
  }
  if (!Written) {
    *Error = Reason (Path, Code);
  }
  return Written;
}

/** The folder of Path ("." for a bare name). **/
std::string
FolderOf (
  const std::string  &Path
  )
{
  size_t Slash = Path.find_last_of ('/');
  if (Slash == std::string::npos) {
    return ".";
  }
  return Slash == 0 ? std::string ("/") : Path.substr (0, Slash);
}

} // namespace

bool
WriteFileAtomically (
  const std::string  &Path,
  const void         *Data,
  size_t             Size,
  std::string        *Error
  )
{
  //
  // The file to replace: a symbolic link's target, so that the link stays.
  //
  std::string Target = Path;
  struct stat Link {};
  if (lstat (Path.c_str (), &Link) == 0 && S_ISLNK (Link.st_mode)) {
    char *Resolved = realpath (Path.c_str (), nullptr);
    if (Resolved != nullptr) {
      Target = Resolved;
      std::free (Resolved);
    }
  }
  struct stat Existing {};
  bool        Exists = stat (Target.c_str (), &Existing) == 0;
  if (Exists && !S_ISREG (Existing.st_mode)) {
    return WriteInPlace (Path, Data, Size, Error);
  }
  mode_t Mode;
  if (Exists) {
    Mode = Existing.st_mode & 07777;
  } else {
    mode_t Mask = umask (0);
    umask (Mask);
    Mode = 0666 & ~Mask;
  }

  std::string Folder   = FolderOf (Target);
  size_t      Slash    = Target.find_last_of ('/');
  std::string Name     = Slash == std::string::npos ? Target : Target.substr (Slash + 1);
  std::string Template = (Folder == "/" ? std::string () : Folder) + "/." + Name + ".tmp-XXXXXX";
  if (Template.size () >= sizeof gTemporary) {
    *Error = Reason (Path, ENAMETOOLONG);
    return false;
  }

  WRITE_SIGNALS Signals;
  std::memcpy (gTemporary, Template.c_str (), Template.size () + 1);
  // mkstemp fills the name in place: from here a signal removes what it made.
  gTemporaryLive = 1;
  int Descriptor = mkstemp (gTemporary);
  if (Descriptor < 0) {
    int Code = errno;
    gTemporaryLive = 0;
    *Error = Reason (Path, Code);
    return false;
  }
  bool Written = fchmod (Descriptor, Mode) == 0 && WriteAll (Descriptor, Data, Size) && fsync (Descriptor) == 0;
  int  Code    = errno;
  if (close (Descriptor) != 0 && Written) {
    Written = false;
    Code    = errno;
  }
  if (Written && rename (gTemporary, Target.c_str ()) != 0) {
    Written = false;
    Code    = errno;
  }
  if (!Written) {
    (void)unlink (gTemporary);
    gTemporaryLive = 0;
    *Error = Reason (Path, Code);
    return false;
  }
  gTemporaryLive = 0;

  // The rename itself reaches the disk with its folder.
  int FolderDescriptor = open (Folder.c_str (), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FolderDescriptor >= 0) {
    (void)fsync (FolderDescriptor);
    (void)close (FolderDescriptor);
  }
  return true;
}

bool
OutputIsAnInput (
  const std::string               &Output,
  const std::vector<std::string>  &Inputs,
  std::string                     *Which
  )
{
  struct stat Out {};
  if (Output == "-" || stat (Output.c_str (), &Out) != 0) {
    return false;
  }
  for (const std::string &Input : Inputs) {
    struct stat In {};
    if (Input.empty () || Input == "-" || stat (Input.c_str (), &In) != 0) {
      continue;
    }
    if (In.st_dev == Out.st_dev && In.st_ino == Out.st_ino) {
      *Which = Input;
      return true;
    }
  }
  return false;
}

} // namespace tools
