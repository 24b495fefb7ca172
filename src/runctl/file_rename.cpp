#include "runctl/file_rename.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <optional>

namespace nameswap {

namespace {

// PC system error code (index 00h-12h) to run error number; above 12h: 51.
constexpr std::array<std::uint16_t, 0x13> dosErrorMap = {51, 51, 53, 76, 67, 75, 51, 51, 7, 51,
                                                         51, 51, 51, 51, 51, 53, 75, 74, 53};

// PC critical disk error code (00h-0Fh) to run error number.
constexpr std::array<std::uint16_t, 16> criticalErrorMap = {70, 57, 71, 51, 72, 51, 72, 72,
                                                            72, 27, 72, 72, 57, 51, 51, 51};

constexpr std::uint8_t fileNotFound = 0x02, pathNotFound = 0x03, accessDenied = 0x05,
                       notSameDevice = 0x11, otherFailure = 0x1F;
constexpr std::uint8_t writeProtected = 0x00, driveNotReady = 0x02, dataError = 0x04,
                       unknownMedia = 0x07;

// The one table of Linux errors: each errno read as the PC code of the same
// meaning. Anything not listed is "some other failure" (51).
struct ErrnoMeaning {
  int errnoValue;
  bool critical;  // a critical disk error rather than a system error code
  std::uint8_t code;
};
constexpr ErrnoMeaning errnoMeanings[] = {
    {ENOENT, false, fileNotFound},  // renameFile tells a missing directory apart
    {ENOTDIR, false, pathNotFound},
    {EXDEV, false, notSameDevice},
    {EEXIST, false, accessDenied},
    {ENOTEMPTY, false, accessDenied},
    {EACCES, false, accessDenied},
    {EPERM, false, accessDenied},
    {EBUSY, false, accessDenied},
    {EROFS, true, writeProtected},
    {EIO, true, dataError},
    // No medium in the drive, or the device behind the name has gone.
    {ENOMEDIUM, true, driveNotReady},
    {ENXIO, true, driveNotReady},
    {ENODEV, true, driveNotReady},
    {EMEDIUMTYPE, true, unknownMedia},
};

std::uint16_t dosErrorNumber(std::uint8_t code) {
  return code < dosErrorMap.size() ? dosErrorMap[code] : 51;
}

// How many times the link made for a rename is unlinked again when the old
// name cannot be unlinked.
constexpr int undoAttempts = 3;

// Errors of link(2) that say only that the file system cannot make hard links.
bool cannotLink(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK;
}

// What renameWithoutReplacing returns when its own check found the new name
// taken: no errno has this value.
constexpr int newNameTaken = -1;

// The check a name fails, if any: its length, else the first "?", "*" or
// byte 0 in it.
std::optional<Refusal> nameFault(std::string_view name) {
  if (name.size() > maxFileNameLength) return Refusal::nameTooLong;
  constexpr std::string_view refused("?*\0", 3);
  const std::size_t at = name.find_first_of(refused);
  if (at == std::string_view::npos) return std::nullopt;
  return name[at] == '\0' ? Refusal::zeroByte : Refusal::wildcard;
}

}  // namespace

bool checkFileName(std::string_view name) {
  return !nameFault(name);
}

std::uint16_t osCall(int errnoValue) {
  if (errnoValue == 0) return 0;
  for (const ErrnoMeaning& meaning : errnoMeanings) {
    if (meaning.errnoValue != errnoValue) continue;
    return meaning.critical ? criticalErrorMap[meaning.code] : dosErrorNumber(meaning.code);
  }
  return dosErrorNumber(otherFailure);
}

void FileRenamer::refuse(std::uint16_t number, const RenameFailure& failure) {
  if (recorded_ < maxRecorded) failures_[recorded_++] = failure;
  errors_.raiseError(number);
}

std::optional<FileRenamer::Refused> FileRenamer::check(std::string_view oldName,
                                                       std::string_view newName, Path& oldPath,
                                                       Path& newPath, Entry& oldEntry) {
  Refused refused{errnum::badFileName, {.oldName = oldName, .newName = newName}};
  for (const bool isNew : {true, false}) {
    if (const auto fault = nameFault(isNew ? newName : oldName)) {
      refused.failure.refusal = *fault;
      refused.failure.newNameRefused = isNew;
      return refused;
    }
  }
  // Both fit, and hold no byte 0: the system sees them whole.
  oldName.copy(oldPath, oldName.size());
  oldPath[oldName.size()] = '\0';
  newName.copy(newPath, newName.size());
  newPath[newName.size()] = '\0';
  refused.number = errnum::fileNotFound;
  if (const int error = calls_.lookUp(oldPath, oldEntry); error != 0) {
    refused.failure.error = error;
    return refused;
  }
  if (oldEntry.kind == EntryKind::directory) {
    refused.failure.refusal = Refusal::isDirectory;
    return refused;
  }
  return std::nullopt;
}

namespace {

// The last component of `path`.
std::string_view lastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// The folder of `path`, a name of at most maxFileNameLength bytes, as
// FOLDER/. ("." for a name without one): the folder itself, whatever link
// led to it.
using FolderPath = char[maxFileNameLength + 3];
void folderOf(std::string_view path, FolderPath& folder) {
  const std::size_t slash = path.rfind('/');
  const std::string_view part = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  part.copy(folder, part.size());
  folder[part.size()] = '.';
  folder[part.size() + 1] = '\0';
}

}  // namespace

FileRenamer::Same FileRenamer::sameFolder(const char* a, const char* b) {
  FolderPath aFolder, bFolder;
  folderOf(a, aFolder);
  folderOf(b, bFolder);
  Entry aFolderEntry, bFolderEntry;
  if (calls_.lookUp(aFolder, aFolderEntry) != 0 || calls_.lookUp(bFolder, bFolderEntry) != 0) {
    return Same::unknown;
  }
  return sameFile(aFolderEntry, bFolderEntry) ? Same::yes : Same::no;
}

FileRenamer::Same FileRenamer::sameSpelling(const char* a, const char* b) {
  return lastComponent(a) == lastComponent(b) ? sameFolder(a, b) : Same::no;
}

FileRenamer::Same FileRenamer::oneEntry(const char* a, const Entry& aEntry, const char* b,
                                        const Entry& bEntry) {
  if (sameFile(aEntry, bEntry) && aEntry.links <= 1 && bEntry.links <= 1) return Same::yes;
  const std::string_view aName = lastComponent(a), bName = lastComponent(b);
  if (aName == bName) return sameFolder(a, b);
  if (!equalIgnoringCase(aName, bName)) return Same::no;
  // Names that differ in case: one entry where a case-folding file system
  // finds one file under both now, in one folder. `bEntry` may be from
  // before a rename that numbered the file anew: `b` is looked up again.
  Entry bNow;
  if (calls_.lookUp(b, bNow) != 0) return Same::unknown;
  return sameFile(aEntry, bNow) ? sameFolder(a, b) : Same::no;
}

void FileRenamer::refuseRename(std::string_view oldName, std::string_view newName) {
  Path oldPath, newPath;
  Entry entry;
  if (const auto refused = check(oldName, newName, oldPath, newPath, entry)) {
    errors_.raiseError(refused->number);
  }
  if (calls_.lookUp(newPath, entry) == 0) errors_.raiseError(errnum::accessDenied);
  errors_.raiseError(errnum::fileNotFound);
}

bool FileRenamer::renameFile(std::string_view oldName, std::string_view newName, OldName rule) {
  Path oldPath, newPath;
  Entry oldEntry;
  const bool notJustMade = rule == OldName::notJustMade && made_;
  if (auto refused = check(oldName, newName, oldPath, newPath, oldEntry)) {
    // Gone, because it was the file the last rename moved: one file named
    // twice. Asked only once the old name is found missing.
    if (notJustMade && refused->failure.refusal == Refusal::bySystem &&
        refused->failure.error == ENOENT && sameSpelling(oldPath, madeFromPath_) == Same::yes) {
      refused->failure.refusal = Refusal::sameAsBefore;
    }
    refuse(refused->number, refused->failure);
  }
  if (notJustMade && oneEntry(oldPath, oldEntry, madePath_, madeEntry_) != Same::no) {
    // The file the last rename moved, under the name it was given (a
    // lookup that failed leaves that in doubt, and is refused too); or, not
    // moved, under the very name it had.
    const Refusal refusal = sameSpelling(oldPath, madeFromPath_) == Same::yes
                                ? Refusal::sameAsBefore
                                : Refusal::runsOwnEntry;
    refuse(errnum::fileNotFound, {.oldName = oldName, .newName = newName, .refusal = refusal});
  }
  bool bothNames = false;
  int error = renameWithoutReplacing(oldPath, newPath, bothNames);
  // The system refuses a rename onto the same name; POSIX makes it one
  // that succeeds and changes nothing. Nothing has changed yet.
  Entry newEntry;
  const bool taken = error == EEXIST || error == newNameTaken;
  const bool alreadyThere = taken && calls_.lookUp(newPath, newEntry) == 0 &&
                            oneEntry(oldPath, oldEntry, newPath, newEntry) == Same::yes;
  if (error == 0 || alreadyThere) {
    made_ = true;
    madeEntry_ = oldEntry;
    std::copy(std::begin(oldPath), std::end(oldPath), std::begin(madeFromPath_));
    std::copy(std::begin(newPath), std::end(newPath), std::begin(madePath_));
    return !alreadyThere;
  }
  RenameFailure failure{
      .oldName = oldName,
      .newName = newName,
      .refusal = error == newNameTaken ? Refusal::newNameTaken : Refusal::bySystem,
      .error = error == newNameTaken ? EEXIST : error,
      .leftUnderBothNames = bothNames};
  std::uint16_t number = osCall(failure.error);
  Entry entry;
  if (failure.error == ENOENT && calls_.lookUp(oldPath, entry) == 0) {
    number = errnum::pathNotFound;  // the old entry is there: the new name's directory is not
  }
  // Access denied (75) is raised as 58, the number for a taken name too.
  refuse(number == dosErrorNumber(accessDenied) ? errnum::accessDenied : number, failure);
  return false;  // not reached
}

// Returns 0 or the errno of the failure (newNameTaken: the check found the
// new name taken); on failure both names are as before, but where
// `bothNames` is set.
int FileRenamer::renameWithoutReplacing(const char* oldName, const char* newName, bool& bothNames) {
  const int renamed = calls_.renameNoReplace(oldName, newName);
  // EINVAL and the like: this file system does not take RENAME_NOREPLACE.
  if (renamed != EINVAL && renamed != ENOSYS && renamed != EOPNOTSUPP) return renamed;

  // A hard link never replaces either; the old entry is not a directory.
  const int linked = calls_.hardLink(oldName, newName);
  if (linked == 0) {
    const int removed = calls_.removeName(oldName);
    if (removed != 0) {
      // The link is taken back; a failure that passes (an I/O error) may
      // let a second try through.
      bothNames = true;
      for (int attempt = 0; attempt < undoAttempts && bothNames; ++attempt) {
        bothNames = calls_.removeName(newName) != 0;
      }
    }
    return removed;
  }
  if (!cannotLink(linked)) return linked;

  // Neither is possible here (some network and FUSE file systems). Check,
  // then rename: an entry that another process creates under the new name
  // between these two calls is replaced. Nothing narrower is available.
  Entry entry;
  const int found = calls_.lookUp(newName, entry);
  if (found == 0) return newNameTaken;
  if (found != ENOENT) return found;
  return calls_.renameReplacing(oldName, newName);
}

}  // namespace nameswap
