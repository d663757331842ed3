#include "common/OutputFile.h"

#include "common/Error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <set>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teintelle {

namespace {

// The file a symbolic link points to, so that it is that file which gets
// replaced; the path itself when it cannot be resolved.
std::string throughLinks(const std::string& path)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kRandomLetters = 6;
constexpr char kPartSuffix[] = ".part";

// The temporaries in flight, for removeOutputTemporaries: fixed slots that a
// signal handler reads without a lock. A slot is taken (Filling), filled,
// then published (InFlight); freed once its temporary is renamed or
// removed. More writers at once than slots go unlisted (their temporaries
// are then left to the stale clean-up).
enum SlotState : int { Free, Filling, InFlight };
struct InFlightSlot {
    std::atomic<int> state{Free};
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
constexpr std::size_t kSlots = 512;
std::array<InFlightSlot, kSlots> inFlight;
static_assert(std::atomic<int>::is_always_lock_free);

int listInFlight(int folder, const std::string& name)
{
    for (std::size_t i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (!inFlight[i].state.compare_exchange_strong(expected, Filling))
            continue;
        inFlight[i].folder = folder;
        const std::size_t size = std::min(name.size(), std::size_t(NAME_MAX));
        std::memcpy(inFlight[i].name, name.data(), size);
        inFlight[i].name[size] = '\0';
        inFlight[i].state.store(InFlight, std::memory_order_release);
        return int(i);
    }
    return -1;
}

// Set for good by removeOutputTemporaries; `creating` counts the threads
// between the decision to make a temporary and its listing.
std::atomic<bool> stopping{false};
std::atomic<int> creating{0};
static_assert(std::atomic<bool>::is_always_lock_free);

void unlistInFlight(int slot)
{
    if (slot >= 0)
        inFlight[std::size_t(slot)].state.store(Free, std::memory_order_release);
}

// ".NAME.XXXXXX.part": our temporaries' names, whatever the NAME.
bool isTemporaryName(const char* name)
{
    const std::size_t size = std::strlen(name), tail = 1 + kRandomLetters + sizeof kPartSuffix - 1;
    if (size < 2 + tail || name[0] != '.' || std::strcmp(name + size - (sizeof kPartSuffix - 1), kPartSuffix) != 0)
        return false;
    const char* letters = name + size - tail;
    if (letters[0] != '.')
        return false;
    for (std::size_t i = 1; i <= kRandomLetters; ++i)
        if (std::strchr(kLetters, letters[i]) == nullptr || letters[i] == '\0')
            return false;
    return true;
}

// A bound on the temporaries of our naming one clean-up examines (each is
// looked at and locked); the folder's names are listed once per run.
constexpr int kMostStaleExamined = 32;

// Removes name in folder if it is a leftover: a regular file (never a link)
// unchanged since before now - kStaleTemporarySeconds, whose lock no open
// file holds. The age is tested first, so that a fresh temporary is never
// locked, even for a moment, while its own writer takes its lock.
void removeIfStale(int folder, const char* name, time_t now)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat facts {};
    if (::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode) && facts.st_mtime <= now - kStaleTemporarySeconds
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

// Folders already cleaned by this process, by their path and identity:
// once each is enough, and a batch into one folder must not list it at
// every file.
std::mutex cleanedLock;
std::set<std::tuple<dev_t, ino_t, std::string>> cleanedFolders;

bool firstCleaningOf(int folder, const std::string& path)
{
    struct stat facts {};
    if (::fstat(folder, &facts) != 0)
        return false;
    const std::lock_guard<std::mutex> hold(cleanedLock);
    return cleanedFolders.insert({facts.st_dev, facts.st_ino, path}).second;
}

} // namespace

void removeOutputTemporaries() noexcept
{
    // Other threads go on while the handler runs: none may make a temporary
    // after the list is read. Those making one now are waited for (a few
    // system calls each), and later ones see the flag and make none.
    stopping.store(true);
    for (int wait = 0; creating.load() != 0 && wait < 1000; ++wait) {
        const timespec pause{0, 100000};
        ::nanosleep(&pause, nullptr);
    }
    for (InFlightSlot& slot : inFlight)
        if (slot.state.load(std::memory_order_acquire) == InFlight)
            ::unlinkat(slot.folder, slot.name, 0);
}

namespace {

extern "C" void removeTemporariesAndEnd(int signal)
{
    removeOutputTemporaries();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void removeTemporariesWhenInterrupted()
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller ignores stays ignored: nohup, a background job.
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        std::signal(signal, removeTemporariesAndEnd);
    }
}

std::string writeErrorMessage(const std::string& path, const std::string& reason)
{
    return "Impossible d'écrire le fichier \"" + path + "\". " + reason;
}

std::string alreadyExistsMessage(const std::string& path) { return "Le fichier \"" + path + "\" existe déjà"; }

OutputFile::OutputFile(const std::string& path, ExistingFile existing) : path_(path), existing_(existing)
{
    try {
        struct stat info {};
        const bool exists = ::stat(path.c_str(), &info) == 0;
        if (!exists && errno != ENOENT)
            fail(errno);
        if (exists && existing == ExistingFile::Refuse && S_ISREG(info.st_mode))
            throw WriteError(alreadyExistsMessage(path));
        if (exists && !S_ISREG(info.st_mode))
            openDirectly();
        else
            openBeside(exists ? &info : nullptr);
    } catch (...) {
        release();
        throw;
    }
}

void OutputFile::openDirectly()
{
    file_ = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (file_ < 0)
        fail(errno);
}

void OutputFile::openBeside(const struct stat* existing)
{
    std::string target = path_;
    if (existing != nullptr) {
        // The rename would replace a file that a plain open may not write.
        if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
            fail(errno);
        keepOwner_ = true;
        mode_ = existing->st_mode & 07777;
        owner_ = existing->st_uid;
        group_ = existing->st_gid;
        target = throughLinks(path_);
    }
    const std::size_t slash = target.rfind('/');
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name_.empty())
        fail(EISDIR);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    folderPath_ = folder;
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0)
        fail(errno);
    createTemporary(name_);
}

OutputFile::~OutputFile() { release(); }

void OutputFile::release()
{
    if (file_ >= 0)
        ::close(std::exchange(file_, -1));
    if (!committed_ && !temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    unlistInFlight(std::exchange(slot_, -1));
    temporary_.clear();
    if (folder_ >= 0)
        ::close(std::exchange(folder_, -1));
}

void OutputFile::createTemporary(const std::string& name)
{
    constexpr std::size_t kAround = 13; // "." NAME "." XXXXXX ".part"
    // A name near the longest the system takes is cut: only the temporary carries the cut.
    const std::string stem = "." + name.substr(0, std::min(name.size(), std::size_t(NAME_MAX) - kAround)) + ".";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem;
        for (std::size_t i = 0; i < kRandomLetters; ++i)
            candidate += kLetters[random() % (sizeof kLetters - 1)];
        candidate += kPartSuffix;
        // A new file gets the mode a plain creation would give it (the
        // system takes the umask off); a replacement is private until it
        // has the old file's mode.
        const mode_t mode = keepOwner_ ? 0600 : 0666;
        // Listed before it is made: a signal between the two steps would
        // otherwise leave a file that nobody lists. Once the process is
        // being ended by a signal, no temporary is made at all.
        creating.fetch_add(1);
        if (stopping.load()) {
            creating.fetch_sub(1);
            fail(EINTR);
        }
        slot_ = listInFlight(folder_, candidate);
        file_ = ::openat(folder_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        creating.fetch_sub(1);
        if (file_ >= 0) {
            temporary_ = candidate;
            // Held while the file is open, so that another run's clean-up
            // never takes it for a leftover; where locks are not supported
            // the temporary goes without one and is never removed by them.
            [[maybe_unused]] const int locked = ::flock(file_, LOCK_EX | LOCK_NB);
            return;
        }
        const int error = errno;
        unlistInFlight(std::exchange(slot_, -1));
        if (error != EEXIST)
            fail(error);
    }
    fail(EEXIST);
}

void OutputFile::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(file_, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(written < 0 ? errno : EIO);
        bytes += written;
        size -= std::size_t(written);
    }
}

void OutputFile::commit()
{
    if (temporary_.empty()) { // written directly
        if (::close(std::exchange(file_, -1)) != 0)
            fail(errno);
        committed_ = true;
        return;
    }
    if (keepOwner_) {
        // Owner first, since a change of owner clears the set-id bits. Only
        // root, or an owner switching among its own groups, may do it; the
        // file then goes on with our ownership.
        [[maybe_unused]] const int kept = ::fchown(file_, owner_, group_);
        if (::fchmod(file_, mode_) != 0)
            fail(errno);
    }
    if (::fsync(file_) != 0)
        fail(errno);
    if (::close(std::exchange(file_, -1)) != 0)
        fail(errno);
    putInPlace();
    committed_ = true;
    unlistInFlight(std::exchange(slot_, -1));
    // The rename to disk too. The new file is in place whatever this says
    // (some file systems refuse to sync a folder), so it reports nothing.
    [[maybe_unused]] const int synced = ::fsync(folder_);
    try {
        removeStaleTemporaries();
    } catch (const std::exception&) {
        // The file is in place: a clean-up that cannot be done waits for another run.
    }
}

void OutputFile::putInPlace()
{
    if (existing_ == ExistingFile::Replace) {
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
            fail(errno);
        return;
    }
    // Two runs may both have found the name free: the rename that never
    // replaces lets only the first take it.
    if (::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw WriteError(alreadyExistsMessage(path_));
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        fail(errno);
    // A file system without it: a second name, which never replaces
    // either, then the temporary's name taken away.
    if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) == 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        return;
    }
    if (errno == EEXIST)
        throw WriteError(alreadyExistsMessage(path_));
    if (errno != EPERM && errno != EOPNOTSUPP)
        fail(errno);
    // Nor hard links (a FAT volume): the check as close to the rename as
    // can be.
    if (::faccessat(folder_, name_.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        throw WriteError(alreadyExistsMessage(path_));
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
        fail(errno);
}

// The leftovers of processes that died writing into this folder. The clock
// is the file system's own, read from the file just written, so that a
// network file system's clock is compared with itself.
void OutputFile::removeStaleTemporaries() const
{
    struct stat written {};
    if (::fstatat(folder_, name_.c_str(), &written, 0) != 0 || !firstCleaningOf(folder_, folderPath_))
        return;
    const int listing = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing < 0 ? nullptr : ::fdopendir(listing);
    if (folder == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    int examined = 0;
    for (const dirent* entry; (entry = ::readdir(folder)) != nullptr && examined < kMostStaleExamined;) {
        if (!isTemporaryName(entry->d_name))
            continue;
        ++examined;
        removeIfStale(folder_, entry->d_name, written.st_mtime);
    }
    ::closedir(folder);
}

void OutputFile::fail(int error) const
{
    throw WriteError(writeErrorMessage(path_, std::strerror(error)));
}

} // namespace teintelle
