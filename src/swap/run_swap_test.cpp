// The whole procedure in process, over real temporary directories: names,
// contents and inode numbers of the files afterwards, and the closing screen.
#include "swap/run_swap.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/diagnostics.h"
#include "files/posix_file_calls.h"
#include "tests/support/bounded_capture.h"
#include "tests/support/fakes.h"

namespace nameswap {
namespace {

namespace fs = std::filesystem;

// What happened, in order: "hold", and "rename" for every rename call.
using EventLog = std::vector<std::string>;

// The real system calls, each forwarded: a double overrides only the calls
// it changes, as leveldb's EnvWrapper does.
class ForwardingCalls : public FileCalls {
 public:
  int lookUp(const char* name, Entry& entry) override { return real_.lookUp(name, entry); }
  int renameNoReplace(const char* from, const char* to) override {
    return real_.renameNoReplace(from, to);
  }
  int hardLink(const char* from, const char* to) override { return real_.hardLink(from, to); }
  int removeName(const char* name) override { return real_.removeName(name); }
  int renameReplacing(const char* from, const char* to) override {
    return real_.renameReplacing(from, to);
  }
  int openFolder(int& fd) override { return real_.openFolder(fd); }
  int lockFolder(int fd) override { return real_.lockFolder(fd); }
  int lockHolder(int fd, long& pid) override { return real_.lockHolder(fd, pid); }
  void closeFolder(int fd) override { real_.closeFolder(fd); }

 protected:
  PosixFileCalls real_;
};

// The real system calls, but for rename calls that fail on purpose: the
// `failingRename`th, and those in `alsoFailing`. With `foldCase`, as on a
// file system that ignores case: every name is taken in lower case.
// `beforeRename` runs before each rename call, with its number, as another
// process may act between two of them. The folder's lock answers
// `lockAnswers` in turn, then as the system does. As other file systems
// would: `linkAt`, a rename call refused for RENAME_NOREPLACE, made as a
// link and an unlink, whose unlinks are then refused; `renumber`, a file
// numbered anew each time it is renamed (sshfs); `lookUpFails`, lookups
// of a name that fail.
class FailingCalls final : public ForwardingCalls {
 public:
  FailingCalls(int failingRename, int error, EventLog& log, bool foldCase = false)
      : failingRename_(failingRename), error_(error), log_(log), foldCase_(foldCase) {}
  int lookUp(const char* name, Entry& entry) override {
    if (const auto fails = lookUpFails.find(name); fails != lookUpFails.end()) return fails->second;
    const int error = real_.lookUp(folded(name).c_str(), entry);
    if (error == 0 && renumber) entry.inode += shifts_[entry.inode] << 40;
    return error;
  }
  int renameNoReplace(const char* from, const char* to) override {
    log_.push_back("rename");
    if (beforeRename) beforeRename(renames_ + 1);
    ++renames_;
    if (renames_ == failingRename_ || alsoFailing.count(renames_) != 0) return error_;
    if (renames_ == linkAt) {
      refuseUnlinks_ = true;
      return EINVAL;
    }
    return renamed(to, real_.renameNoReplace(folded(from).c_str(), folded(to).c_str()));
  }
  int hardLink(const char* from, const char* to) override {
    return real_.hardLink(folded(from).c_str(), folded(to).c_str());
  }
  int removeName(const char* name) override {
    if (refuseUnlinks_) return EIO;
    return real_.removeName(folded(name).c_str());
  }
  int renameReplacing(const char* from, const char* to) override {
    return renamed(to, real_.renameReplacing(folded(from).c_str(), folded(to).c_str()));
  }
  int openFolder(int& fd) override {
    if (openAnswer != 0) return openAnswer;
    return real_.openFolder(fd);
  }
  int lockFolder(int fd) override {
    log_.push_back("lock");
    if (!lockAnswers.empty()) {
      const int answer = lockAnswers.front();
      lockAnswers.erase(lockAnswers.begin());
      return answer;
    }
    if (lockBusy) return EWOULDBLOCK;
    return real_.lockFolder(fd);
  }
  int lockHolder(int, long& pid) override {
    pid = 4321;
    return 0;
  }
  void closeFolder(int fd) override {
    log_.push_back("unlock");
    real_.closeFolder(fd);
  }
  std::function<void(int)> beforeRename;
  std::set<int> alsoFailing;
  int linkAt = 0;
  bool renumber = false;
  std::map<std::string, int> lookUpFails;
  int openAnswer = 0;
  std::vector<int> lockAnswers;
  bool lockBusy = false;  // once lockAnswers are used up

 private:
  int renamed(const char* to, int error) {
    struct stat st {};
    if (error == 0 && renumber && ::lstat(folded(to).c_str(), &st) == 0) ++shifts_[st.st_ino];
    return error;
  }
  std::string folded(const char* name) const {
    std::string text = name;
    if (foldCase_) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
  }
  int failingRename_;
  int error_;
  EventLog& log_;
  bool foldCase_;
  int renames_ = 0;
  bool refuseUnlinks_ = false;
  std::map<std::uint64_t, std::uint64_t> shifts_;
};

// Pauses on a clock of its own: each takes what it was asked for, unless
// `took` says otherwise (a wait cut short by a signal, a stop).
struct NoSignals final : SignalHold {
  explicit NoSignals(EventLog* log = nullptr) : log_(log) {}
  void pause(int milliseconds) override {
    if (log_ != nullptr) log_->push_back("pause");
    ++pauses;
    now += took ? took(pauses) : milliseconds;
  }
  std::int64_t monotonicMs() override { return now; }
  void hold() override {
    if (log_ != nullptr) log_->push_back("hold");
  }
  EventLog* log_;
  std::int64_t now = 1'000'000;
  int pauses = 0;
  // Given the pause's number (1 for the first), how long it took.
  std::function<std::int64_t(int)> took;
};

std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= TextScreen::columns; ++column) {
    text += static_cast<char>(screen.cell(row, column).ch);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A scratch directory that is the current directory while it lives.
class ScratchDirectory {
 public:
  ScratchDirectory() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "nameswap-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    fs::current_path(path_);
  }
  ~ScratchDirectory() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }

 private:
  fs::path previous_;
  fs::path path_;
};

// Setup entries: "name" a file holding its own name, "name/" a directory,
// "name->target" a symbolic link, "name=>target" a second hard link of the
// file "target", made before it.
struct Original {
  ino_t inode;
  std::string content;  // empty for a directory or a link
};

std::map<std::string, Original> create(const std::vector<std::string>& entries) {
  std::map<std::string, Original> made;
  for (const auto& entry : entries) {
    std::string name = entry;
    if (name.back() == '/') {
      name.pop_back();
      fs::create_directory(name);
    } else if (const auto arrow = name.find("->"); arrow != std::string::npos) {
      fs::create_symlink(name.substr(arrow + 2), name.substr(0, arrow));
      name = name.substr(0, arrow);
    } else if (const auto link = name.find("=>"); link != std::string::npos) {
      fs::create_hard_link(name.substr(link + 2), name.substr(0, link));
      name = name.substr(0, link);
      made[name] = made.at(entry.substr(link + 2));
      continue;
    } else {
      std::ofstream(name) << "contents of " << name;
    }
    struct stat st {};
    lstat(name.c_str(), &st);
    made[name] = {st.st_ino, S_ISREG(st.st_mode) ? "contents of " + name : ""};
  }
  return made;
}

std::vector<std::string> entriesNow() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    names.push_back(entry.path().lexically_normal().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

enum class Screen { success, notFound, fatal };

struct Outcome {
  const char* name;
  std::vector<std::string> entries;
  std::string first, second;
  // Afterwards: each name and the original name of the entry it now is.
  std::map<std::string, std::string> after;
  Screen screen;
  int fatalError = 0;
  int failingRename = 0;  // the Nth rename system call fails with failError
  int failError = 0;
};

constexpr const char* bannerLine = "--- nameswap: file name swap ---";

// The status the files afterwards call for: 0 for the swap; 2 when every
// name holds the file it held before, and only those names are there;
// else 3.
int statusOf(const Outcome& c, const std::map<std::string, Original>& originals) {
  if (c.screen == Screen::success) return 0;
  if (c.after.size() != originals.size()) return 3;
  for (const auto& [name, original] : c.after) {
    const auto before = originals.find(name);
    if (before == originals.end() || before->second.inode != originals.at(original).inode) {
      return 3;
    }
  }
  return 2;
}

// The files and the screen as the case says, the current directory being the
// case's scratch directory.
void expectOutcome(const Outcome& c, const std::map<std::string, Original>& originals,
                   const TextScreen& screen) {
  std::vector<std::string> expectedNames;
  for (const auto& [name, original] : c.after) {
    expectedNames.push_back(name);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0) {
      ADD_FAILURE() << name << " is missing";
      continue;
    }
    EXPECT_EQ(st.st_ino, originals.at(original).inode) << name << " should be " << original;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(name);
      const std::string content((std::istreambuf_iterator<char>(in)), {});
      EXPECT_EQ(content, originals.at(original).content) << name;
    }
  }
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(entriesNow(), expectedNames) << "no other entry is left";

  switch (c.screen) {
    case Screen::success:
      EXPECT_EQ(rowText(screen, 1), bannerLine);
      EXPECT_EQ(rowText(screen, 2), "Rename Successful !!!");
      EXPECT_EQ(screen.cursor(), (CursorPos{3, 1}));
      EXPECT_EQ(screen.cell(2, 1).attr, 0x0F);
      break;
    case Screen::notFound:
      EXPECT_EQ(rowText(screen, 1), "File(s) Not Found");
      EXPECT_EQ(rowText(screen, 2), "");
      EXPECT_EQ(screen.cursor(), (CursorPos{2, 1}));
      break;
    case Screen::fatal:
      EXPECT_EQ(rowText(screen, 1), "");
      EXPECT_EQ(rowText(screen, 2), "Error " + std::to_string(c.fatalError) + "  at pgm-ctr: 463");
      EXPECT_EQ(screen.cell(2, 1).attr, 0x07);
      break;
  }
}

TEST(Swap, OutcomeOfEveryPathOverRealFiles) {
  const std::string longName(128, 'n');
  const std::string zeroFirst("a\0x", 3), zeroSecond("b\0x", 3);
  const Outcome cases[] = {
      {"both exist: exchanged", {"a", "b"}, "a", "b", {{"a", "b"}, {"b", "a"}}, Screen::success},
      {"first missing: the undo fails too", {"b"}, "a", "b", {{"b", "b"}}, Screen::fatal, 53},
      {"second missing: the first is put back", {"a"}, "a", "b", {{"a", "a"}}, Screen::notFound},
      {"the third rename fails: the second is left as TEMP2.TMP",
       {"a", "b"},
       "a",
       "b",
       {{"a", "a"}, {"TEMP2.TMP", "b"}},
       Screen::notFound,
       0,
       3,
       EIO},
      {"the fourth rename fails: no TEMP1.TMP to undo",
       {"a", "b"},
       "a",
       "b",
       {{"b", "a"}, {"TEMP2.TMP", "b"}},
       Screen::fatal,
       53,
       4,
       EIO},
      {"TEMP1.TMP exists",
       {"a", "b", "TEMP1.TMP"},
       "a",
       "b",
       {{"a", "a"}, {"b", "b"}, {"TEMP1.TMP", "TEMP1.TMP"}},
       Screen::fatal,
       58},
      {"TEMP1.TMP exists and the first does not: TEMP1.TMP is not this run's, and never moved",
       {"b", "TEMP1.TMP"},
       "a",
       "b",
       {{"TEMP1.TMP", "TEMP1.TMP"}, {"b", "b"}},
       Screen::fatal,
       53},
      {"TEMP2.TMP exists",
       {"a", "b", "TEMP2.TMP"},
       "a",
       "b",
       {{"a", "a"}, {"b", "b"}, {"TEMP2.TMP", "TEMP2.TMP"}},
       Screen::notFound},
      {"the same name twice", {"a"}, "a", "a", {{"a", "a"}}, Screen::notFound},
      {"one file by two names", {"a"}, "a", "./a", {{"a", "a"}}, Screen::notFound},
      {"a wildcard in the second",
       {"a", "b"},
       "a",
       "b*",
       {{"a", "a"}, {"b", "b"}},
       Screen::notFound},
      {"a wildcard in the first",
       {"a", "b"},
       "a?",
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::fatal,
       64},
      {"128 bytes in the second", {"a"}, "a", longName, {{"a", "a"}}, Screen::notFound},
      {"128 bytes in the first", {"b"}, longName, "b", {{"b", "b"}}, Screen::fatal, 64},
      {"a directory first", {"d/", "b"}, "d", "b", {{"d", "d"}, {"b", "b"}}, Screen::fatal, 53},
      {"a directory second", {"a", "d/"}, "a", "d", {{"a", "a"}, {"d", "d"}}, Screen::notFound},
      // Cut at the zero, the names would be "a" and "b", which exist.
      {"the byte 0 in the first: refused whole",
       {"a", "b"},
       zeroFirst,
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::fatal,
       64},
      {"the byte 0 in the second: refused whole",
       {"a", "b"},
       "a",
       zeroSecond,
       {{"a", "a"}, {"b", "b"}},
       Screen::notFound},
      {"only the byte 0 first: refused, not taken for a missing file",
       {"a", "b"},
       std::string(1, '\0'),
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::fatal,
       64},
      {"across directories",
       {"sub/", "sub/a", "b"},
       "sub/a",
       "b",
       {{"sub", "sub"}, {"sub/a", "b"}, {"b", "sub/a"}},
       Screen::success},
      {"a dangling symbolic link is renamed as itself",
       {"link->nowhere", "b"},
       "link",
       "b",
       {{"link", "b"}, {"b", "link"}},
       Screen::success},
      {"the second on another file system",
       {"a", "b"},
       "a",
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::notFound,
       0,
       2,
       EXDEV},
      {"the first on another file system",
       {"a", "b"},
       "a",
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::fatal,
       53,
       1,
       EXDEV},
      {"a read-only file system",
       {"a", "b"},
       "a",
       "b",
       {{"a", "a"}, {"b", "b"}},
       Screen::fatal,
       53,
       1,
       EROFS},
  };
  for (const auto& c : cases) {
    // Typed at the form, and given as on the command line.
    for (const bool given : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (given ? ", given" : ", typed"));
      ScratchDirectory scratch;
      const auto originals = create(c.entries);

      RunControl control;
      TextScreen screen(control);
      screen.initScreen({22, 1});
      fakes::ScriptedKeys keyboard(given ? "" : c.first + "\r" + c.second + "\r");
      LineInput input(screen, keyboard, control);
      EventLog events;
      FailingCalls calls(c.failingRename, c.failError, events);
      FileRenamer files(calls, control);
      NoSignals signals(&events);
      const GivenNames names{c.first, c.second};
      EXPECT_EQ(runSwap({screen, &input, files, signals, control}, given ? &names : nullptr),
                statusOf(c, originals));
      ASSERT_GE(events.size(), 2u);
      EXPECT_EQ(events[0], "lock") << "the folder's turn is taken first";
      EXPECT_EQ(events[1], "hold") << "the signals are held before the first rename";
      EXPECT_EQ(events.back(), "unlock") << "the turn is given back after the last rename";
      EXPECT_EQ(std::count(events.begin(), events.end(), "unlock"), 1) << "and only there";
      expectOutcome(c, originals, screen);
    }
  }
}

// TEMP1.TMP and TEMP2.TMP given as one of the files, typed and given: a
// second name that is the entry the first rename made names no file of the
// user's (53), and a rename whose two names are one entry succeeds and
// changes nothing. Two hard links of one file are never one entry.
TEST(Swap, ATemporaryNameGivenAsOneOfTheFiles) {
  struct Case {
    Outcome outcome;
    bool foldCase = false;  // a file system that ignores case
  };
  const Case cases[] = {
      {{"x TEMP1.TMP: x as it was, no TEMP file",
        {"x"},
        "x",
        "TEMP1.TMP",
        {{"x", "x"}},
        Screen::notFound}},
      {{"x ./TEMP1.TMP", {"x"}, "x", "./TEMP1.TMP", {{"x", "x"}}, Screen::notFound}},
      {{"x and TEMP1.TMP by the folder's full path",
        {"x"},
        "x",
        "{here}/TEMP1.TMP",
        {{"x", "x"}},
        Screen::notFound}},
      {{"x temp1.tmp where case is ignored",
        {"x"},
        "x",
        "temp1.tmp",
        {{"x", "x"}},
        Screen::notFound},
       true},
      {{"TEMP2.TMP x: exchanged",
        {"TEMP2.TMP", "x"},
        "TEMP2.TMP",
        "x",
        {{"TEMP2.TMP", "x"}, {"x", "TEMP2.TMP"}},
        Screen::success}},
      {{"TEMP1.TMP x: exchanged, the first rename one entry twice",
        {"TEMP1.TMP", "x"},
        "TEMP1.TMP",
        "x",
        {{"TEMP1.TMP", "x"}, {"x", "TEMP1.TMP"}},
        Screen::success}},
      {{"x TEMP2.TMP: TEMP2.TMP in use",
        {"x", "TEMP2.TMP"},
        "x",
        "TEMP2.TMP",
        {{"x", "x"}, {"TEMP2.TMP", "TEMP2.TMP"}},
        Screen::notFound}},
      {{"TEMP1.TMP TEMP2.TMP: nothing moved",
        {"TEMP1.TMP", "TEMP2.TMP"},
        "TEMP1.TMP",
        "TEMP2.TMP",
        {{"TEMP1.TMP", "TEMP1.TMP"}, {"TEMP2.TMP", "TEMP2.TMP"}},
        Screen::notFound}},
      {{"TEMP2.TMP TEMP1.TMP, only TEMP2.TMP: nothing moved",
        {"TEMP2.TMP"},
        "TEMP2.TMP",
        "TEMP1.TMP",
        {{"TEMP2.TMP", "TEMP2.TMP"}},
        Screen::notFound}},
      {{"x y, y a hard link of x: exchanged",
        {"x", "y=>x"},
        "x",
        "y",
        {{"x", "x"}, {"y", "x"}},
        Screen::success}},
      {{"x y, TEMP1.TMP a hard link of x: nothing moved",
        {"x", "y", "TEMP1.TMP=>x"},
        "x",
        "y",
        {{"x", "x"}, {"y", "y"}, {"TEMP1.TMP", "x"}},
        Screen::fatal,
        58}},
  };
  for (const auto& [c, foldCase] : cases) {
    for (const bool given : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (given ? ", given" : ", typed"));
      ScratchDirectory scratch;
      const auto originals = create(c.entries);
      const auto here = [](std::string name) {
        if (name.starts_with("{here}")) name.replace(0, 6, fs::current_path().string());
        return name;
      };
      const std::string first = here(c.first), second = here(c.second);
      RunControl control;
      TextScreen screen(control);
      screen.initScreen({22, 1});
      fakes::ScriptedKeys keyboard(given ? "" : first + "\r" + second + "\r");
      LineInput input(screen, keyboard, control);
      EventLog events;
      FailingCalls calls(0, 0, events, foldCase);
      FileRenamer files(calls, control);
      NoSignals signals;
      const GivenNames names{first, second};
      EXPECT_EQ(runSwap({screen, &input, files, signals, control}, given ? &names : nullptr),
                statusOf(c, originals));
      expectOutcome(c, originals, screen);
    }
  }
}

// A run of the procedure over the files a and b of the scratch folder,
// their names typed at the form or given: the screen, run control and the
// line input of such a run.
struct RunOverAAndB {
  explicit RunOverAAndB(bool given) : given(given), keyboard(given ? "" : "a\rb\r") {
    screen.initScreen({1, 1});
  }
  int run(FileRenamer& files, SignalHold& signals, SwapAccount& account,
          TurnNotice* notice = nullptr) {
    return runSwap({screen, &input, files, signals, control, notice}, given ? &names : nullptr,
                   &account);
  }
  bool given;
  RunControl control;
  TextScreen screen{control};
  fakes::ScriptedKeys keyboard;
  LineInput input{screen, keyboard, control};
  const GivenNames names{"a", "b"};
};

// The names under the scratch folder that hold the file `inode`, sorted.
std::vector<std::string> namesOf(ino_t inode) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_ino == inode) {
      names.push_back(entry.path().lexically_normal().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The failure points (each rename, the undo, a rename made as a link whose
// unlink was refused) by the ways of giving names: the status, the places
// the procedure recorded and the files found by inode agree.
TEST(Swap, TheStatusThePlacesAndTheFilesAgree) {
  using Place = SwapAccount::Place;
  const struct {
    const char* name;
    int failing;  // the rename call that fails with EIO
    std::set<int> alsoFailing;
    int linkAt;  // the rename call made as a link whose unlinks are refused
    int status;
  } cases[] = {
      {"no failure", 0, {}, 0, 0},
      {"the first rename", 1, {}, 0, 2},
      {"the second rename, undone", 2, {}, 0, 2},
      {"the second rename and the undo", 2, {3}, 0, 3},
      {"the third rename, undone", 3, {}, 0, 3},
      {"the third rename and the undo", 3, {4}, 0, 3},
      {"the fourth rename", 4, {}, 0, 3},
      {"the second rename left under both names, undone", 0, {}, 2, 3},
      {"the fourth rename left under both names", 0, {}, 4, 3},
  };
  for (const auto& c : cases) {
    for (const bool given : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (given ? ", given" : ", typed"));
      ScratchDirectory scratch;
      const auto originals = create({"a", "b"});
      RunOverAAndB stage(given);
      EventLog events;
      FailingCalls calls(c.failing, EIO, events);
      calls.alsoFailing = c.alsoFailing;
      calls.linkAt = c.linkAt;
      FileRenamer files(calls, stage.control);
      NoSignals signals;
      SwapAccount account;
      const int status = stage.run(files, signals, account);
      EXPECT_EQ(status, c.status);
      // Where each file is, found by its inode.
      const auto placeOf = [](const std::vector<std::string>& now, const std::string& own,
                              const std::string& other, const std::string& temp) {
        if (now.size() != 1) return std::optional<Place>();
        if (now[0] == own) return std::optional(Place::ownName);
        if (now[0] == other) return std::optional(Place::otherName);
        if (now[0] == temp) return std::optional(temp == "TEMP1.TMP" ? Place::temp1 : Place::temp2);
        return std::optional<Place>();
      };
      const auto aNow = namesOf(originals.at("a").inode), bNow = namesOf(originals.at("b").inode);
      const bool twice = aNow.size() > 1 || bNow.size() > 1;
      EXPECT_EQ(account.secondNameLeft, twice);
      if (const auto at = placeOf(aNow, "a", "b", "TEMP1.TMP")) {
        EXPECT_EQ(account.firstAt, *at);
      }
      if (const auto at = placeOf(bNow, "b", "a", "TEMP2.TMP")) {
        EXPECT_EQ(account.secondAt, *at);
      }
      const bool exchanged =
          aNow == std::vector<std::string>{"b"} && bNow == std::vector<std::string>{"a"};
      const bool asTheyWere =
          aNow == std::vector<std::string>{"a"} && bNow == std::vector<std::string>{"b"};
      EXPECT_EQ(status, exchanged ? 0 : asTheyWere ? 2 : 3) << "the status the files call for";
    }
  }
}

// One file named two ways, and TEMP1.TMP reached by other paths: the
// second name that is the entry the first rename made, or the first file
// under the name it had, is refused and said; entries that only look
// alike are not. Each row also on a file system that numbers a file anew
// when it is renamed (sshfs), where the inode alone cannot tell.
TEST(Swap, OneEntryNamedTwoWays) {
  const std::string onTheWay = "nameswap: '{second}' is the name the first file takes on the way\n";
  const std::string putBack = "nameswap: '{first}' has its own name again\n";
  const std::string same = "nameswap: '{first}' and '{second}' are the same file\n";
  const struct {
    const char* name;
    std::vector<std::string> entries;
    std::string first, second;
    int status;
    std::string lines;
    std::map<std::string, std::string> after;
    bool foldCase = false;
    std::map<std::string, int> lookUpFails = {};
  } cases[] = {
      {"a folder through a link",
       {"x", "here->."},
       "x",
       "here/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"here", "here"}}},
      {"a folder through a link, two links",
       {"x", "y=>x", "here->."},
       "x",
       "here/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"y", "x"}, {"here", "here"}}},
      {"/proc/self/cwd",
       {"x"},
       "x",
       "/proc/self/cwd/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}}},
      {"/proc/self/cwd, two links",
       {"x", "y=>x"},
       "x",
       "/proc/self/cwd/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"y", "x"}}},
      {".. back into the folder",
       {"x"},
       "x",
       "../{folder}/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}}},
      {".. back into the folder, two links",
       {"x", "y=>x"},
       "x",
       "../{folder}/TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"y", "x"}}},
      {"a link to another folder with a TEMP1.TMP: another entry",
       {"x", "other/", "other/TEMP1.TMP", "elsewhere->other"},
       "x",
       "elsewhere/TEMP1.TMP",
       0,
       "",
       {{"x", "other/TEMP1.TMP"},
        {"other", "other"},
        {"other/TEMP1.TMP", "x"},
        {"elsewhere", "elsewhere"}}},
      {"two hard links: two entries", {"x", "y=>x"}, "x", "y", 0, "", {{"x", "x"}, {"y", "x"}}},
      {"a failed lookup of the folder, two links",
       {"x", "y=>x"},
       "x",
       "TEMP1.TMP",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"y", "x"}},
       false,
       {{".", EIO}}},
      {"temp1.tmp where case is ignored, two links",
       {"x", "y=>x"},
       "x",
       "temp1.tmp",
       2,
       onTheWay + putBack,
       {{"x", "x"}, {"y", "x"}},
       true},
      {"x TEMP1.TMP", {"x"}, "x", "TEMP1.TMP", 2, onTheWay + putBack, {{"x", "x"}}},
      {"the same name twice", {"a"}, "a", "a", 2, same + putBack, {{"a", "a"}}},
      {"one file by two names", {"a"}, "a", "./a", 2, same + putBack, {{"a", "a"}}},
      {"x TEMP2.TMP: each file under its own name",
       {"x", "TEMP2.TMP"},
       "x",
       "TEMP2.TMP",
       2,
       "nameswap: cannot rename 'TEMP1.TMP' to 'TEMP2.TMP': File exists\n" + putBack,
       {{"x", "x"}, {"TEMP2.TMP", "TEMP2.TMP"}}},
      {"TEMP1.TMP TEMP2.TMP",
       {"TEMP1.TMP", "TEMP2.TMP"},
       "TEMP1.TMP",
       "TEMP2.TMP",
       2,
       "nameswap: cannot rename 'TEMP1.TMP' to 'TEMP2.TMP': File exists\n" + putBack,
       {{"TEMP1.TMP", "TEMP1.TMP"}, {"TEMP2.TMP", "TEMP2.TMP"}}},
  };
  for (const auto& c : cases) {
    for (const bool renumber : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (renumber ? ", numbered anew at each rename" : ""));
      ScratchDirectory scratch;
      const auto originals = create(c.entries);
      const auto fill = [](std::string text, const std::string& first, const std::string& second) {
        const std::pair<std::string, std::string> fields[] = {
            {"{folder}", fs::current_path().filename().string()},
            {"{first}", first},
            {"{second}", second}};
        for (const auto& [field, value] : fields) {
          for (std::size_t at; (at = text.find(field)) != std::string::npos;) {
            text.replace(at, field.size(), value);
          }
        }
        return text;
      };
      const std::string first = fill(c.first, "", ""), second = fill(c.second, "", "");
      RunControl control;
      TextScreen screen(control);
      screen.initScreen({1, 1});
      EventLog events;
      FailingCalls calls(0, 0, events, c.foldCase);
      calls.renumber = renumber;
      calls.lookUpFails = c.lookUpFails;
      FileRenamer files(calls, control);
      NoSignals signals;
      const GivenNames names{first, second};
      SwapAccount account;
      EXPECT_EQ(runSwap({screen, nullptr, files, signals, control}, &names, &account), c.status);
      fakes::BoundedCapture said;
      sayWhatWentWrong(Diagnostics(said.fd(), true), account, files.failures());
      EXPECT_EQ(said.text(), fill(c.lines, first, second));
      for (const auto& [name, original] : c.after) {
        struct stat st {};
        if (lstat(name.c_str(), &st) != 0) {
          ADD_FAILURE() << name << " is missing";
          continue;
        }
        EXPECT_EQ(st.st_ino, originals.at(original).inode) << name << " should be " << original;
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status("TEMP1.TMP")) &&
                   originals.count("TEMP1.TMP") == 0);
      EXPECT_FALSE(fs::exists(fs::symlink_status("TEMP2.TMP")) &&
                   originals.count("TEMP2.TMP") == 0);
    }
  }
}

// The undo moves TEMP1.TMP only while it holds the first file by this run's
// rename: a TEMP1.TMP that another process makes after the third rename is
// left as it was made when the fourth fails.
TEST(Swap, TheUndoLeavesATemp1MadeAfterTheThirdRename) {
  ScratchDirectory scratch;
  const auto originals = create({"a", "b"});
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  EventLog events;
  FailingCalls calls(4, EIO, events);
  calls.beforeRename = [](int number) {
    if (number == 4) std::ofstream("TEMP1.TMP") << "another run's";
  };
  FileRenamer files(calls, control);
  NoSignals signals;
  const GivenNames names{"a", "b"};
  EXPECT_EQ(runSwap({screen, nullptr, files, signals, control}, &names), 3);
  EXPECT_EQ(rowText(screen, 2), "Error 53  at pgm-ctr: 463");
  std::ifstream made("TEMP1.TMP");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "another run's");
  struct stat st {};
  ASSERT_EQ(lstat("b", &st), 0);
  EXPECT_EQ(st.st_ino, originals.at("a").inode) << "the first file keeps the second name";
  ASSERT_EQ(lstat("TEMP2.TMP", &st), 0);
  EXPECT_EQ(st.st_ino, originals.at("b").inode);
  EXPECT_EQ(entriesNow(), (std::vector<std::string>{"TEMP1.TMP", "TEMP2.TMP", "b"}));
}

// Runs in one folder take turns: the lock is asked for before the first
// rename, and each try that finds it taken is followed by a pause in which
// the signals act. The wait is measured by the clock, not by the tries: a
// pause cut short (a storm of signals) does not shorten it, and one that
// took long (a stop) is followed by one more try. A turn not had within
// turnWaitMs renames nothing and ends as a swap not made.
TEST(Swap, ARunWaitsForItsTurnByTheClock) {
  const struct {
    const char* name;
    int busyTries;  // -1: for ever
    std::function<std::int64_t(int)> took;
    bool swapped;
    int pauses;
    bool told;  // the wait told, once, when it had lasted turnNoticeMs
  } cases[] = {
      {"the turn comes free", 3, nullptr, true, 3, false},
      {"never free: the deadline", -1, nullptr, false, turnWaitMs / turnRetryMs, true},
      {"pauses cut short do not shorten the wait", -1,
       [](int pause) { return pause % 4 == 0 ? turnRetryMs : 0; }, false,
       4 * turnWaitMs / turnRetryMs, true},
      {"a stop past the deadline, then one more try that fails", -1,
       [](int pause) { return pause == 5 ? 3 * turnWaitMs : turnRetryMs; }, false, 5, false},
      {"a stop past the deadline, the turn free after it", 5,
       [](int pause) { return pause == 5 ? 3 * turnWaitMs : turnRetryMs; }, true, 5, false},
  };
  for (const auto& c : cases) {
    for (const bool given : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (given ? ", given" : ", typed"));
      ScratchDirectory scratch;
      const auto originals = create({"a", "b"});
      RunOverAAndB stage(given);
      EventLog events;
      FailingCalls calls(0, 0, events);
      calls.lockAnswers.assign(c.busyTries < 0 ? 0 : c.busyTries, EWOULDBLOCK);
      calls.lockBusy = c.busyTries < 0;
      FileRenamer files(calls, stage.control);
      NoSignals signals(&events);
      signals.took = c.took;
      const std::int64_t started = signals.now;
      struct Told final : TurnNotice {
        void stillWaiting() override { at.push_back(signals->now); }
        NoSignals* signals;
        std::vector<std::int64_t> at;
      } told;
      told.signals = &signals;
      SwapAccount account;
      const int status = stage.run(files, signals, account, &told);
      const auto count = [&](const char* what) {
        return std::count(events.begin(), events.end(), what);
      };
      EXPECT_EQ(signals.pauses, c.pauses);
      EXPECT_EQ(count("lock"), signals.pauses + 1) << "a try after every pause";
      EXPECT_EQ(count("unlock"), 1);
      const auto firstRename = std::find(events.begin(), events.end(), "rename");
      EXPECT_EQ(std::find(firstRename, events.end(), "pause"), events.end())
          << "no pause once the renames have begun";
      const std::int64_t waited = signals.now - started;
      if (c.swapped) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(account.turn, SwapAccount::Turn::taken);
        EXPECT_EQ(count("rename"), 4);
        expectOutcome({.after = {{"a", "b"}, {"b", "a"}}, .screen = Screen::success}, originals,
                      stage.screen);
      } else {
        EXPECT_EQ(status, 2);
        EXPECT_GE(waited, turnWaitMs);
        EXPECT_EQ(account.turn, SwapAccount::Turn::notHad);
        EXPECT_EQ(account.turnHolder, 4321);
        EXPECT_FALSE(account.renaming);
        EXPECT_EQ(account.undo, SwapAccount::Undo::none);
        EXPECT_EQ(count("rename"), 0) << "nothing renamed, no undo";
        expectOutcome({.after = {{"a", "a"}, {"b", "b"}}, .screen = Screen::notFound}, originals,
                      stage.screen);
      }
      if (c.told) {
        ASSERT_EQ(told.at.size(), 1u);
        EXPECT_EQ(told.at[0] - started, turnNoticeMs);
      } else {
        EXPECT_TRUE(told.at.empty());
      }
    }
  }
}

// What the lock call answers: busy (EWOULDBLOCK, or a signal cut it short)
// is waited for; any other failure, or a folder that cannot be opened,
// means the folder cannot be locked at all, and the run goes on at once.
TEST(Swap, TheLockCallsAnswers) {
  const struct {
    int openError, lockError;
    bool waits;
  } cases[] = {
      {0, EWOULDBLOCK, true}, {0, EINTR, true},   {0, ENOLCK, false},
      {0, EINVAL, false},     {0, EBADF, false},  {0, EOPNOTSUPP, false},
      {0, EMFILE, false},     {EACCES, 0, false}, {EMFILE, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("open: ") + std::strerror(c.openError) +
                 ", lock: " + std::strerror(c.lockError));
    ScratchDirectory scratch;
    create({"a", "b"});
    RunControl control;
    TextScreen screen(control);
    screen.initScreen({1, 1});
    EventLog events;
    FailingCalls calls(0, 0, events);
    calls.openAnswer = c.openError;
    if (c.lockError != 0) calls.lockAnswers = {c.lockError};
    FileRenamer files(calls, control);
    NoSignals signals(&events);
    const GivenNames names{"a", "b"};
    SwapAccount account;
    EXPECT_EQ(runSwap({screen, nullptr, files, signals, control}, &names, &account), 0);
    EXPECT_EQ(signals.pauses, c.waits ? 1 : 0);
    if (c.waits) {
      EXPECT_EQ(account.turn, SwapAccount::Turn::taken);
    } else {
      EXPECT_EQ(account.turn, SwapAccount::Turn::unavailable);
      EXPECT_EQ(account.turnError, c.openError != 0 ? c.openError : c.lockError);
    }
    EXPECT_EQ(std::count(events.begin(), events.end(), "rename"), 4);
  }
}

// The account of a run: how far the renames got and what the undo did, with
// the file service's record of each failure naming the account's own
// strings, so that they can be told after the run.
TEST(Swap, TheAccountSaysHowFarTheRenamesGotAndWhatTheUndoDid) {
  using Undo = SwapAccount::Undo;
  const struct {
    const char* name;
    std::vector<std::string> entries;
    int failingRename, failError;
    bool renaming;
    int renamesMade;
    Undo undo;
    std::vector<std::string> failedOldNames;
  } cases[] = {
      {"swapped", {"a", "b"}, 0, 0, true, 4, Undo::none, {}},
      {"the first missing: no undo to make", {"b"}, 0, 0, true, 0, Undo::notMade, {"a"}},
      {"the second missing: undone", {"a"}, 0, 0, true, 1, Undo::done, {"b"}},
      {"the third fails: undone", {"a", "b"}, 3, EIO, true, 2, Undo::done, {"TEMP1.TMP"}},
      {"the fourth fails: TEMP1.TMP no longer holds the first file, no undo",
       {"a", "b"},
       4,
       EIO,
       true,
       3,
       Undo::notMade,
       {"TEMP2.TMP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    create(c.entries);
    RunControl control;
    TextScreen screen(control);
    screen.initScreen({1, 1});
    EventLog events;
    FailingCalls calls(c.failingRename, c.failError, events);
    FileRenamer files(calls, control);
    NoSignals signals;
    const GivenNames names{"a", "b"};
    SwapAccount account;
    runSwap({screen, nullptr, files, signals, control}, &names, &account);
    EXPECT_EQ(account.firstName, "a");
    EXPECT_EQ(account.secondName, "b");
    EXPECT_EQ(account.renaming, c.renaming);
    EXPECT_EQ(account.renamesMade, c.renamesMade);
    EXPECT_EQ(account.undo, c.undo);
    std::vector<std::string> failed;
    for (const RenameFailure& failure : files.failures()) failed.emplace_back(failure.oldName);
    EXPECT_EQ(failed, c.failedOldNames);
    for (const RenameFailure& failure : files.failures()) {
      for (const std::string_view name : {failure.oldName, failure.newName}) {
        const bool accounts =
            name.data() == account.firstName.data() || name.data() == account.secondName.data();
        EXPECT_TRUE(accounts || name.starts_with("TEMP")) << name << ": a view of the account's";
      }
    }
  }
  // A cancelled run never began the renames.
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  fakes::ScriptedKeys keyboard("\r");
  LineInput input(screen, keyboard, control);
  PosixFileCalls calls;
  FileRenamer files(calls, control);
  NoSignals signals;
  SwapAccount account;
  EXPECT_EQ(runSwap({screen, &input, files, signals, control}, nullptr, &account), 1);
  EXPECT_FALSE(account.renaming);
  EXPECT_EQ(account.undo, Undo::none);
}

// Given names are taken as they are: the line editor's item rules (leading
// blanks skipped, a comma ending the name) do not apply, and nothing but the
// closing screen is written.
TEST(Swap, GivenNamesAreTakenAsTheyAre) {
  ScratchDirectory scratch;
  const auto originals = create({"  a,1", "\"b\""});
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  PosixFileCalls calls;
  FileRenamer files(calls, control);
  NoSignals signals;
  const GivenNames names{"  a,1", "\"b\""};
  EXPECT_EQ(runSwap({screen, nullptr, files, signals, control}, &names), 0);
  EXPECT_EQ(entriesNow(), (std::vector<std::string>{"  a,1", "\"b\""}));
  struct stat st {};
  lstat("  a,1", &st);
  EXPECT_EQ(st.st_ino, originals.at("\"b\"").inode);
  for (int row = 3; row <= TextScreen::rows; ++row) EXPECT_EQ(rowText(screen, row), "") << row;
}

// A failure during the name entry goes to the recovery too, whose undo rename
// must not be cut in half either.
TEST(Swap, TheRecoveryHoldsTheSignalsWhereverItIsEntered) {
  ScratchDirectory scratch;
  create({"TEMP1.TMP"});
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  // A keyboard that fails, as a service of the entry form may.
  struct FailingKeyboard final : Keyboard {
    explicit FailingKeyboard(ErrorSink& errors) : errors(errors) {}
    std::optional<Key> readKey() override {
      errors.raiseError(errnum::deviceFailure);
      return std::nullopt;  // not reached: raiseError never returns
    }
    ErrorSink& errors;
  } keyboard(control);
  LineInput input(screen, keyboard, control);
  EventLog events;
  FailingCalls calls(0, 0, events);
  FileRenamer files(calls, control);
  NoSignals signals(&events);
  // The first rename was never made: the TEMP1.TMP there is not this run's,
  // and the undo refuses it without a rename call: the fatal report, with
  // the files as they were.
  EXPECT_EQ(runSwap({screen, &input, files, signals, control}), 2);
  EXPECT_EQ(rowText(screen, 2), "Error 53  at pgm-ctr: 463");
  EXPECT_EQ(events, (EventLog{"hold"}));
}

// A first name long enough to reach row 17: the second prompt and its input
// are written over its echo there, from column 45 on.
TEST(Swap, TheSecondPromptStandsAtRow17WhateverTheFirstEchoDid) {
  RunControl control;
  TextScreen screen(control);
  screen.initScreen({1, 1});
  // Row 17 as it stands when the second input asks for its first key.
  struct Watch final : Keyboard {
    explicit Watch(const TextScreen& screen) : screen(screen) {}
    std::optional<Key> readKey() override {
      // 160 keys and Enter, then the second input's first key.
      if (++reads == 162) row17 = rowText(screen, 17);
      return keys.readKey();
    }
    const TextScreen& screen;
    fakes::ScriptedKeys keys{std::string(160, 'f') + "\r\r"};
    std::size_t reads = 0;
    std::string row17;
  } keyboard(screen);
  LineInput input(screen, keyboard, control);
  PosixFileCalls calls;
  FileRenamer files(calls, control);
  NoSignals signals;
  runSwap({screen, &input, files, signals, control});
  // The echo: 21 bytes on row 15, 80 on row 16, the last 59 on row 17; the
  // input's blank at column 59, then the rest of the echo.
  EXPECT_EQ(keyboard.row17, std::string(44, 'f') + "2nd Filename:");
}

}  // namespace
}  // namespace nameswap
