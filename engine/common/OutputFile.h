#pragma once
// A file replaced whole or not at all. The bytes go to a temporary file in
// the destination's folder, ".<name>.XXXXXX.part", which takes the file's
// name only once all of them are on disk. Until then, and whenever a step
// fails, the file that was there stays as it was and no temporary is left.
//
// The final file has the mode a plain open would give it: 0666 less the
// umask for a new file; an existing file keeps its permission bits and,
// where the system allows it, its owner and group (its other hard links go
// on naming the old content). An existing file that we may not write is
// refused, as a plain open refuses it. A path that names a symbolic link to
// a file replaces the file the link points to. A path that names something
// other than a file (a terminal, a pipe, /dev/stdout) is written directly:
// there is nothing there to keep.
//
// A process ended by a signal leaves its temporaries unless its handler
// calls removeOutputTemporaries(). One ended by SIGKILL or a power cut
// leaves them anyway: each temporary is locked (flock) while it is written,
// and the first commit of a process into a folder removes the files of our
// naming there that are unchanged for a minute and locked by no one.

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace teintelle {

// Removes every temporary that an OutputFile of this process is writing,
// for a signal handler that ends the process: async-signal-safe, lock-free,
// it only unlinks. The OutputFiles themselves are left as they are. From
// then on no OutputFile makes a temporary (it fails as interrupted), so that
// another thread cannot leave one behind while the process ends.
void removeOutputTemporaries() noexcept;

// For a program's start: interrupted by SIGINT, SIGTERM or SIGHUP (Ctrl-C,
// a kill, the end of a session), the process removes its temporaries, then
// ends by the signal as it would have (a shell sees 130, 143); a signal
// already ignored (nohup, a background job) stays ignored. Past a
// file-size limit (ulimit -f) a write fails with EFBIG, as on a full disk,
// instead of the process being killed with its temporary left.
void removeTemporariesWhenInterrupted();

// How long a temporary of our naming must have been unchanged before a
// later run takes it for the leftover of a process that died.
inline constexpr long kStaleTemporarySeconds = 60;

// What an output does with a file already at its path.
enum class ExistingFile {
    Replace, // renamed over, as described above
    Refuse,  // "Le fichier "<path>" existe déjà", when it is there at the
             // start or appears by the commit (another run's): the new
             // file takes the name with a rename that never replaces
};

// "Le fichier "<path>" existe déjà".
std::string alreadyExistsMessage(const std::string& path);
// "Impossible d'écrire le fichier "<path>". <reason>": a write that failed.
std::string writeErrorMessage(const std::string& path, const std::string& reason);

class OutputFile {
public:
    // Creates the temporary. Throws WriteError
    // "Impossible d'écrire le fichier "<path>". <system's reason>", or the
    // message above.
    explicit OutputFile(const std::string& path, ExistingFile existing = ExistingFile::Replace);
    // Removes the temporary unless commit() succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends the bytes; throws WriteError as above when they cannot be written.
    void write(const void* data, std::size_t size);
    // For a writer that wants a descriptor of its own to write into.
    int descriptor() const { return file_; }
    // The temporary's path, for a writer that reopens it by name (a library
    // that rewrites a file whole); empty when the file is written directly.
    std::string temporaryPath() const { return temporary_.empty() ? std::string() : folderPath_ + "/" + temporary_; }

    // Syncs the file to disk, gives it its mode and renames it over the
    // path. Throws WriteError as above, the old file then untouched.
    void commit();

private:
    [[noreturn]] void fail(int error) const;
    void openDirectly();
    void openBeside(const struct stat* existing); // existing: the file there, or null
    void createTemporary(const std::string& name);
    void release(); // the descriptors closed, the temporary removed unless committed
    void removeStaleTemporaries() const;
    void putInPlace(); // the rename, as existing_ asks

    std::string path_; // as the caller named it, for messages
    int folder_ = -1;  // the destination's folder
    std::string folderPath_;
    std::string name_;      // the final name in folder_
    std::string temporary_; // the temporary's name in folder_, empty when written directly
    int file_ = -1;
    bool keepOwner_ = false; // an existing file's mode, owner and group
    mode_t mode_ = 0;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool committed_ = false;
    ExistingFile existing_ = ExistingFile::Replace;
    int slot_ = -1; // in the process's list of temporaries in flight
};

} // namespace teintelle
