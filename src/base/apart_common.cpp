// What every system shares of work beside the caller: the work done in
// the caller where no process is started. Not named apart.cpp, which the
// browser's build would leave out in favour of apart_wasm.cpp.
#include "base/apart.h"

#include <utility>

namespace rzl {

namespace {

struct InPlace final : Apart::Result {
  std::string& bytes;
  explicit InPlace(std::string& b) : bytes(b) {}
  void add(std::string_view b) override { bytes.append(b); }
};

}  // namespace

Apart::~Apart() {
  sy_close_apart(say_);
  if (pid_ > 0 && !finished_) sy_stop_apart(pid_, file_);
  if (pid_ > 0 && finished_) sy_unmap_apart(map_, mapped_, file_);
}

void Apart::start(const Work& work, bool separately) {
  if (started_) return;
  started_ = true;
  if (separately && sy_start_apart(work, pid_, file_, say_)) return;
  pid_ = -1;
  InPlace here(result_);
  work(here);
}

void Apart::tell(bool yes) {
  if (pid_ > 0) sy_tell_apart(say_, yes);
}

bool Apart::finish(std::string_view& result, std::string& reason) {
  if (!started_ || finished_) {
    reason = !started_ ? "the work was never started" : "the work's result was taken already";
    return false;
  }
  finished_ = true;
  if (pid_ <= 0) {
    result = result_;
    return true;
  }
  sy_close_apart(say_);  // a process still waiting for a word hears none
  std::size_t length = 0;
  if (!sy_finish_apart(pid_, file_, map_, mapped_, length, reason)) return false;
  result = std::string_view(map_, length);
  return true;
}

}  // namespace rzl
