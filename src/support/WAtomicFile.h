#ifndef ORVEX_SUPPORT_WATOMICFILE_H
#define ORVEX_SUPPORT_WATOMICFILE_H

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Replaces a file as a whole. The content goes to a temporary file in the
// target's folder (the target's name, ".tmp." and the process id, then ".1"
// to ".99" while a name is taken), created anew (never through a link in
// its place), flushed to the device, closed and renamed over the target
// (a link in the target's place is replaced, not followed). Until Commit
// succeeds the target keeps its old bytes: a full device, a kill or a failed
// rename leaves it as it was, and the temporary file is removed on failure
// and when the object is destroyed uncommitted.
class CWAtomicFile {
public:
    explicit CWAtomicFile(std::string target);
    ~CWAtomicFile();
    CWAtomicFile(const CWAtomicFile&) = delete;
    CWAtomicFile& operator=(const CWAtomicFile&) = delete;

    // False once anything failed; Error() then says what.
    bool IsGood() const { return fd >= 0 || closed; }
    bool Write(std::string_view bytes);
    // Flush to the device and close; the temporary file stays until Commit
    // renames it or the object goes. False (and the file removed) on failure.
    bool Close();
    // Close (unless closed already) and rename over the target; false (and
    // the temporary file removed) when any step failed.
    bool Commit();

    const std::string& Target() const { return target; }
    const std::string& TemporaryName() const { return temporary; }
    const std::string& Error() const { return error; }

private:
    friend bool CommitTogether(std::initializer_list<CWAtomicFile*> files, const CWAtomicFile** failed);
    void Fail(const char* step);

    std::string target;
    std::string temporary;
    std::string error;
    int fd;
    bool closed = false;  // written and closed, not yet renamed
};

// Replaces several files together: all or none. Every file is flushed and
// closed before any is renamed; then each is renamed over its target in the
// order given, the old target kept under a second name (TARGET.old.PID, a
// hard link) until all are renamed. When a step fails the targets renamed
// already get their old content back (or are removed when they did not
// exist), every temporary file is removed, failed (when given) points at
// the file whose step failed, and its Error() says what (and names a target
// that could not be restored, were the folder to refuse that too). A kill
// between the renames, which take microseconds, can leave the first targets
// new beside the old later ones, and an old copy under its second name.
bool CommitTogether(std::initializer_list<CWAtomicFile*> files, const CWAtomicFile** failed = nullptr);

// Replaces fileName by content; on failure the old file is unchanged, and
// reason (when given) tells why.
bool TryWriteWholeFile(const std::string& fileName, const std::string& content, std::string* reason = nullptr);

// The same; a failure is reported on standard error with the file's name and
// ends the run with status 1 (CWFatalStop), so that no result is lost
// without a word.
void WriteWholeFile(const std::string& fileName, const std::string& content);

// The whole of fileName into content; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& fileName, std::string& content);

// Whether fileName can be written in its folder as this program writes it:
// its longest name (for a file replaced whole, its temporary name with the
// widest process id) fits the file system, no folder is in its place (for
// a file written in place, inPlace, neither a link nor anything but a plain
// file), and a file without a name can be opened there (where the file
// system has none, a temporary file is created and removed again).
// fileName itself is not touched.
bool CanCreateFileBeside(const std::string& fileName, std::string* reason = nullptr, bool inPlace = false);
// The same for every file a command will write (names replaced whole, then
// those written in place), so that an unwritable folder or a title too long
// ends it in its first second; the first that cannot be created is named on
// standard error with the reason.
bool CanWriteAll(std::initializer_list<std::string> names, std::initializer_list<std::string> inPlace = {});

// Removes the temporary files of targets (TARGET.tmp.PID and
// TARGET.tmp.PID.K) that a process left which no longer exists on this
// machine (kill(PID, 0) fails with ESRCH); a link of such a name is removed
// itself, never what it leads to. Returns how many were removed. For the
// holder of the targets' lock, which no other live run writes.
int RemoveStaleTemporaryFiles(const std::vector<std::string>& targets);

#endif
