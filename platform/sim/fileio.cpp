// The file service of the stand-in over the host's files, with the device
// prefixes of the console.

// 64-bit directory offsets and file sizes in the 32-bit build too: a 32-bit
// readdir fails on host file systems whose offsets do not fit.
#define _FILE_OFFSET_BITS 64

#include "platform/sim/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/sim/calllog.h"
#include "platform/sim/iop.h"

namespace {

constexpr int MAX_SIM_PATH = 1024;

struct open_file {
  int host_fd;  // -1: free
  char path[MAX_SIM_PATH];
};

struct file_service {
  bool started;
  open_file files[FIO_MAX_FILES];  // descriptor = index + 1
  char mass_folder[MAX_SIM_PATH];
  bool mass_checked;  // the folder was looked at since it was chosen
  bool mass_noted;    // a missing folder under it was reported
  char failing_seek_path[MAX_SIM_PATH];
};

file_service fio;
std::mutex fio_lock;

void Start() {
  if (fio.started) return;
  fio.started = true;
  for (open_file& f : fio.files) f.host_fd = -1;
  const char* mass = std::getenv("KELVO_MASS");
  std::snprintf(fio.mass_folder, sizeof fio.mass_folder, "%s", mass && mass[0] ? mass : ".");
}

// A host path as the user would look for it: relative ones from the working directory.
std::string Absolute(const std::string& path) {
  char here[PATH_MAX];
  if (path.empty() || path[0] == '/' || !::getcwd(here, sizeof here)) return path;
  std::string rest = path;
  while (rest.size() >= 2 && rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return rest == "." ? std::string(here) : std::string(here) + "/" + rest;
}

// A run started without its game folder fails later with an error that names
// only the engine's file. Say once which folder "mass:" is when it does not
// exist, is no folder or holds nothing.
void CheckMassFolder() {
  if (fio.mass_checked) return;
  fio.mass_checked = true;
  std::string shown = Absolute(fio.mass_folder);
  struct stat info;
  const char* problem = nullptr;
  if (::stat(fio.mass_folder, &info) != 0) {
    problem = "does not exist";
  } else if (!S_ISDIR(info.st_mode)) {
    std::fprintf(stderr, "Sim: \"mass:\" is %s, which is not a folder (KELVO_MASS chooses it)\n",
                 shown.c_str());
  } else if (DIR* dir = ::opendir(fio.mass_folder)) {
    problem = "is empty";
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        problem = nullptr;
        break;
      }
    }
    if (errno != 0) problem = nullptr;  // the folder could not be read through: say nothing
    ::closedir(dir);
  }
  if (problem)
    std::fprintf(stderr, "Sim: \"mass:\" is the folder %s, which %s (KELVO_MASS chooses it)\n", shown.c_str(),
                 problem);
}

// An open under "mass:" that failed because the folder it names is missing (the
// game's folder, when the run started from the wrong place): said once.
void NoteMissingMassFolder(const char* path, const std::string& host) {
  if (fio.mass_noted || std::strncmp(path, "mass:", 5) != 0) return;
  std::string::size_type slash = host.rfind('/');
  if (slash == std::string::npos) return;
  std::string parent = host.substr(0, slash);
  struct stat info;
  if (::stat(parent.c_str(), &info) == 0) return;
  fio.mass_noted = true;
  std::fprintf(stderr,
               "Sim: \"%s\" cannot open: the folder %s does not exist (\"mass:\" is the folder %s; "
               "KELVO_MASS chooses it)\n",
               path, Absolute(parent).c_str(), Absolute(fio.mass_folder).c_str());
}

// The host path of a console path, or a negative error for a device that is
// not there.
int HostPath(const char* path, std::string& host) {
  if (std::strncmp(path, "mass:", 5) == 0) {
    if (!Sim_ModuleLoaded(sim_module::usbhdfsd)) return -ENODEV;
    CheckMassFolder();
    const char* rest = path + 5;
    while (*rest == '/') rest++;
    host = std::string(fio.mass_folder) + "/" + rest;
    return 0;
  }
  if (std::strncmp(path, "host:", 5) == 0) {
    host = path + 5;
    return 0;
  }
  const char* colon = std::strchr(path, ':');
  const char* slash = std::strchr(path, '/');
  if (colon && (!slash || colon < slash)) return -ENODEV;  // another device
  host = path;
  return 0;
}

open_file* File(int descriptor) {
  if (descriptor < 1 || descriptor > FIO_MAX_FILES) return nullptr;
  open_file* f = &fio.files[descriptor - 1];
  return f->host_fd < 0 ? nullptr : f;
}

int Clamp(long long value) { return value > INT_MAX ? -EOVERFLOW : static_cast<int>(value); }

}  // namespace

std::FILE* Sim_OpenStream(const char* path, const char* mode) {
  std::string host;
  {
    std::lock_guard<std::mutex> guard(fio_lock);
    Start();
    if (HostPath(path, host) < 0) return nullptr;
  }
  return std::fopen(host.c_str(), mode);
}

int fioOpen(const char* path, int flags) {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  std::string host;
  int error = HostPath(path, host);
  if (error < 0) return error;
  int slot = 0;
  while (slot < FIO_MAX_FILES && fio.files[slot].host_fd >= 0) slot++;
  if (slot == FIO_MAX_FILES || std::strlen(path) >= MAX_SIM_PATH) return -EMFILE;

  int host_flags = 0;
  switch (flags & FIO_O_RDWR) {
    case FIO_O_WRONLY: host_flags = O_WRONLY; break;
    case FIO_O_RDWR: host_flags = O_RDWR; break;
    default: host_flags = O_RDONLY; break;
  }
  if (flags & FIO_O_CREAT) host_flags |= O_CREAT;
  if (flags & FIO_O_TRUNC) host_flags |= O_TRUNC;
  int fd = ::open(host.c_str(), host_flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) NoteMissingMassFolder(path, host);
    return -error;
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -EISDIR;
  }
  fio.files[slot].host_fd = fd;
  std::snprintf(fio.files[slot].path, MAX_SIM_PATH, "%s", path);
  return slot + 1;
}

int fioClose(int descriptor) {
  std::lock_guard<std::mutex> guard(fio_lock);
  open_file* f = File(descriptor);
  if (!f) return -EBADF;
  ::close(f->host_fd);
  f->host_fd = -1;
  return 0;
}

int fioRead(int descriptor, void* destination, int count) {
  std::lock_guard<std::mutex> guard(fio_lock);
  open_file* f = File(descriptor);
  if (!f) return -EBADF;
  if (count < 0) return -EINVAL;
  ssize_t got = ::read(f->host_fd, destination, static_cast<size_t>(count));
  return got < 0 ? -errno : static_cast<int>(got);
}

int fioWrite(int descriptor, const void* source, int count) {
  std::lock_guard<std::mutex> guard(fio_lock);
  open_file* f = File(descriptor);
  if (!f) return -EBADF;
  if (count < 0) return -EINVAL;
  ssize_t put = ::write(f->host_fd, source, static_cast<size_t>(count));
  return put < 0 ? -errno : static_cast<int>(put);
}

int fioLseek(int descriptor, int offset, int whence) {
  std::lock_guard<std::mutex> guard(fio_lock);
  open_file* f = File(descriptor);
  if (!f) return -EBADF;
  if (fio.failing_seek_path[0] && std::strcmp(f->path, fio.failing_seek_path) == 0) return -EIO;
  int host_whence = whence == FIO_SEEK_CUR ? SEEK_CUR : whence == FIO_SEEK_END ? SEEK_END : SEEK_SET;
  if (whence != FIO_SEEK_SET && whence != FIO_SEEK_CUR && whence != FIO_SEEK_END) return -EINVAL;
  off_t at = ::lseek(f->host_fd, offset, host_whence);
  return at < 0 ? -errno : Clamp(at);
}

int fioMkdir(const char* path) {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  std::string host;
  int error = HostPath(path, host);
  if (error < 0) return error;
  return ::mkdir(host.c_str(), 0777) < 0 ? -errno : 0;
}

void fioExit() { Sim_LogCall("fioExit"); }

void Sim_SetMassFolder(const char* folder) {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  std::snprintf(fio.mass_folder, sizeof fio.mass_folder, "%s", folder);
  fio.mass_checked = false;
  fio.mass_noted = false;
}

const char* Sim_MassFolder() {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  return fio.mass_folder;
}

int Sim_OpenFileCount() {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  int open = 0;
  for (const open_file& f : fio.files) open += f.host_fd >= 0;
  return open;
}

void Sim_CloseAllFiles() {
  std::lock_guard<std::mutex> guard(fio_lock);
  Start();
  for (open_file& f : fio.files) {
    if (f.host_fd >= 0) ::close(f.host_fd);
    f.host_fd = -1;
  }
}

void Sim_FailSeeksOn(const char* path) {
  std::lock_guard<std::mutex> guard(fio_lock);
  std::snprintf(fio.failing_seek_path, sizeof fio.failing_seek_path, "%s", path ? path : "");
}

void Sim_ResetFileService() {
  std::lock_guard<std::mutex> guard(fio_lock);
  for (open_file& f : fio.files) {
    if (fio.started && f.host_fd >= 0) ::close(f.host_fd);
  }
  fio = file_service{};
}
